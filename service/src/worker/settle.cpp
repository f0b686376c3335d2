/*
 * Weighs the two witnesses in order: a front that differs settles it alone, and the counts matter
 * only when the bytes match.
 */
#include "settle.h"

namespace tarvikd {

Verdict Decide(const PendingPage& pending, const Witnesses& now) {
  const bool inFront = now.firstPage.compare(0, pending.events.size(), pending.events) == 0 &&
                       now.firstPage.size() >= pending.events.size();
  if (!inFront) return Verdict::kDeleted;
  if (now.heldNow < pending.heldBefore) return Verdict::kDeleted;
  return Verdict::kNotDeleted;
}

}  // namespace tarvikd
