#include "live_feed.h"

#include <algorithm>
#include <cstdio>

#include "rows.h"

namespace tarvikd::http {

namespace {

constexpr int64_t kEventsPerLook = 500;
constexpr int64_t kLookBehind = 256;

}  // namespace

void LiveFeed::Start() {
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void LiveFeed::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LiveFeed::Run() {
  std::unique_ptr<db::Database> db;
  std::string lastError;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      if (!db) db = open_();
      Look(*db);
      lastError.clear();
    } catch (const std::exception& e) {
      // Said once, not at every look. The database went away: reopen on the next look.
      if (e.what() != lastError) std::fprintf(stderr, "tarvikd: live feed: %s\n", e.what());
      lastError = e.what();
      const auto* dbError = dynamic_cast<const db::Error*>(&e);
      if (dbError && dbError->unavailable()) db.reset();
    }
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

void LiveFeed::Look(db::Database& db) {
  const std::string select = "SELECT " + ColumnList(EventColumns()) + " FROM events WHERE id > ? ORDER BY id LIMIT ?";
  if (last_event_ < 0) {
    // What is there already is not news: only what comes after.
    last_event_ = db.Scalar("SELECT MAX(id) FROM events").Int();
    for (const db::Row& row : db.Query("SELECT id FROM events WHERE id > ?", {last_event_ - kLookBehind}))
      published_.insert(row[0].Int());
  }
  // A burst larger than one look is published over the next looks.
  const auto rows =
      db.Query(select, {last_event_ - kLookBehind, kEventsPerLook + static_cast<int64_t>(published_.size())});
  for (const db::Row& row : rows) {
    const int64_t id = row[0].Int();
    if (!published_.insert(id).second) continue;
    const nlohmann::json event = RowJson(EventColumns(), row);
    hub_.Publish(event.value("kind", "event") == "identification" ? "identification" : "event", JsonText(event));
    last_event_ = std::max(last_event_, id);
  }
  published_.erase(published_.begin(), published_.upper_bound(last_event_ - kLookBehind));
  // The whole list when readers came or went, else each reader that changed.
  const nlohmann::json list = ReadersJson(db);
  std::map<std::string, std::string> readers;
  for (const nlohmann::json& r : list) readers[r.value("name", "")] = JsonText(r);
  const bool sameNames = readers.size() == readers_.size() &&
                         std::equal(readers.begin(), readers.end(), readers_.begin(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; });
  if (!sameNames) hub_.Publish("readers", JsonText(list));
  for (const auto& [name, text] : readers)
    if (sameNames && readers_[name] != text) hub_.Publish("reader", text);
  readers_ = std::move(readers);
}

}  // namespace tarvikd::http
