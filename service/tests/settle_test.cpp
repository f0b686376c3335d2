// The settle decision for a delete whose reply never came, over the cases
// its two witnesses show.
#include <gtest/gtest.h>

#include <string>

#include "worker/settle.h"

namespace tarvikd {
namespace {

// Events as letters, one byte each standing for 8: the decision compares
// bytes and counts only.
std::string Events(const char* letters) {
  std::string out;
  for (const char* c = letters; *c != '\0'; ++c) out += std::string(8, *c);
  return out;
}

struct Case {
  const char* what;
  const char* pending;  // the stored page
  int64_t heldBefore;
  const char* firstPage;  // what the reader shows now
  int64_t heldNow;
  Verdict verdict;
};

const Case kCases[] = {
    {"delete never went out", "ABC", 10, "ABCDE", 10, Verdict::kNotDeleted},
    {"not deleted, new events came", "ABC", 10, "ABCDE", 12, Verdict::kNotDeleted},
    {"deleted, the rest in front", "ABC", 10, "DEFGH", 7, Verdict::kDeleted},
    {"deleted, new events came meanwhile", "ABC", 10, "DEFGH", 11, Verdict::kDeleted},
    {"deleted, the reader now empty", "ABC", 3, "", 0, Verdict::kDeleted},
    {"deleted, fewer left than the page", "ABC", 4, "D", 1, Verdict::kDeleted},
    {"deleted, next events repeat the page, count fell", "AB", 4, "AB", 2, Verdict::kDeleted},
    {"deleted, a repeat, count fell by less than the page", "AB", 4, "ABA", 3, Verdict::kDeleted},
    {"one-event page, deleted, count fell", "A", 5, "A", 4, Verdict::kDeleted},
    {"the page only begins the first page", "A", 1, "AB", 2, Verdict::kNotDeleted},
    {"a first page shorter than the pending one", "ABC", 3, "AB", 2, Verdict::kDeleted},
    {"the front differs in its last byte", "AB", 2, "AC", 2, Verdict::kDeleted},
    // Undecidable: deleted, and as many new events came as it removed, the
    // first of them equal to the page. Taken as not deleted.
    {"deleted, repeats and new events cover the fall", "A", 5, "AB", 5, Verdict::kNotDeleted},
};

TEST(SettleDecision, WitnessCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string pending = Events(c.pending);
    const Verdict v = Decide({pending, static_cast<int>(pending.size() / 8), c.heldBefore},
                             {Events(c.firstPage), c.heldNow});
    EXPECT_EQ(v, c.verdict);
  }
}

TEST(SettleDecision, ComparesWholeEventsNotOnlyTheirFirstBytes) {
  std::string pending = Events("A"), now = Events("A");
  now[7] = 'Z';  // the same type and user, another time
  EXPECT_EQ(Decide({pending, 1, 3}, {now, 3}), Verdict::kDeleted);
}

}  // namespace
}  // namespace tarvikd
