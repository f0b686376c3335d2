// Whether a delete whose reply never came took place, from two witnesses:
// the reader's first page read again, and its event count.
#pragma once

#include <cstdint>
#include <string>

namespace tarvikd {

// A page stored with its delete-pending mark.
struct PendingPage {
  std::string events;  // 8 bytes an event, as read
  int count = 0;
  int64_t heldBefore = 0;  // the reader's count, asked before the page was read
};

// What the reader shows now.
struct Witnesses {
  std::string firstPage;  // its oldest events, at least the pending page's count when it holds them
  int64_t heldNow = 0;
};

enum class Verdict {
  kDeleted,     // clear the mark: the page is stored and gone from the reader
  kNotDeleted,  // send the delete again, store nothing
};

// The reader's memory is first in, first out and only this service deletes
// from it, so:
//   - a first page that does not begin with the pending page: deleted;
//   - a count below the one before: deleted (without a delete it only grows);
//   - else the pending page is still in front: not deleted. Undecidable
//     here: the delete took place and at least as many new events came as
//     it removed, the first of them byte for byte the pending page's. The
//     delete then goes out again and those repeats are lost (their first
//     occurrence is stored); one-event pages make it likeliest.
Verdict Decide(const PendingPage& pending, const Witnesses& now);

}  // namespace tarvikd
