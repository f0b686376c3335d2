#include "collector.h"

#include <algorithm>

#include "db/store.h"
#include "heartbeat.h"
#include "log.h"
#include "reader_requests.h"
#include "settle.h"

namespace tarvikd {

int Collector::Count(TurnResult& r, int rc) {
  ++r.exchanges;
  if (rc == cli::kOk) ++r.answered;
  if (rc == cli::kNoReply) ++r.timeouts;
  r.rc = rc;
  return rc;
}

bool Collector::Settle(TurnResult& r) {
  const auto pending = db::PendingDelete(db_, reader_.name);
  if (!pending) return true;
  int64_t held = 0;
  if (Count(r, EventsHeld(s_, held)) != cli::kOk) return false;
  std::string first;
  if (Count(r, ReadPage(s_, std::max(pending->count, 1), first)) != cli::kOk) return false;
  const Verdict v = Decide({pending->events, pending->count, pending->heldBefore}, {first, held});
  if (v == Verdict::kDeleted) {
    db::ClearPendingDelete(db_, reader_.name);
    Log("reader %s: the last delete of %d events took place (count %lld, was %lld): mark cleared",
        reader_.name.c_str(), pending->count, static_cast<long long>(held),
        static_cast<long long>(pending->heldBefore));
    r.held = held;
    return true;
  }
  Log("reader %s: the last delete of %d events did not take place (count %lld, was %lld): sent again",
      reader_.name.c_str(), pending->count, static_cast<long long>(held), static_cast<long long>(pending->heldBefore));
  if (Count(r, DeletePage(s_, pending->count)) != cli::kOk) return false;
  db::ClearPendingDelete(db_, reader_.name);
  r.held = held - pending->count;
  return true;
}

TurnResult Collector::Turn(int pages) {
  TurnResult r;
  s_.SetAddress(reader_.address);
  if (!Settle(r)) return r;
  // The count is asked once a turn; after a confirmed delete it is known
  // less what was deleted, at most below the truth by what arrived since,
  // and a count below the truth only makes the settling surer: without a
  // delete the reader's count is never below it.
  int64_t held = 0;
  if (Count(r, EventsHeld(s_, held)) != cli::kOk) return r;
  r.held = held;
  for (int page = 0; page < pages && !stopRequested; ++page) {
    if (held == 0) return r;
    const int asked = static_cast<int>(std::min<int64_t>(config_.pageEvents, held));
    std::string events;
    if (Count(r, ReadPage(s_, asked, events)) != cli::kOk) return r;
    const int count = static_cast<int>(events.size() / 8);
    if (count == 0) return r;
    db::StorePage(db_, reader_.name, reader_.address, {events, count, held}, r.confirmed);
    r.confirmed = false;
    r.stored += count;
    if (Count(r, DeletePage(s_, count)) != cli::kOk) {
      // The mark stays: the next turn settles it from what the reader shows.
      if (r.rc == cli::kReaderStatus)
        Log("reader %s: it refused to delete %d stored events: they stay marked", reader_.name.c_str(), count);
      return r;
    }
    r.confirmed = true;
    held -= count;
    r.held = held;
  }
  r.more = r.held > 0;
  return r;
}

}  // namespace tarvikd
