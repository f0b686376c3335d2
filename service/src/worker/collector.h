// One reader's events into the database, every event exactly once: a page
// is stored with its delete-pending mark in one transaction before its
// delete goes out, and the mark is cleared when the reader confirms. A mark
// left by a crash or a lost reply is settled first (settle.h).
#pragma once

#include <string>

#include "config/config.h"
#include "db/database.h"
#include "session.h"

namespace tarvikd {

struct TurnResult {
  int rc = 0;            // cli::kOk, or what failed on the line
  bool more = false;     // the reader holds more events than the turn took
  int64_t held = -1;     // its count at the last log status
  int exchanges = 0;
  int answered = 0;      // exchanges that succeeded
  int timeouts = 0;
  int stored = 0;
  // The last page's delete was confirmed and its mark is still there: it
  // goes with the turn's notes (or the next page), one commit fewer a page.
  bool confirmed = false;
};

class Collector {
 public:
  Collector(db::Database& db, cli::Session& session, const ReaderConfig& reader, const Config& config)
      : db_(db), s_(session), reader_(reader), config_(config) {}

  // Settles a pending mark, then takes up to `pages` pages. Throws
  // db::Error: nothing is deleted that is not stored.
  TurnResult Turn(int pages);

 private:
  bool Settle(TurnResult& r);
  int Count(TurnResult& r, int rc);

  db::Database& db_;
  cli::Session& s_;
  const ReaderConfig& reader_;
  const Config& config_;
};

}  // namespace tarvikd
