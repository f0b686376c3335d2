// Looks at the database for what the live page shows, on a connection of
// its own: events newer than the last one seen, and the readers' states;
// publishes what is new to the stream hub. Each look is its own short
// statement, so no transaction stays open across the pause.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "connection_pool.h"
#include "stream_hub.h"

namespace tarvikd::http {

class LiveFeed {
 public:
  LiveFeed(DatabaseFactory open, StreamHub& hub, std::chrono::milliseconds interval)
      : open_(std::move(open)), hub_(hub), interval_(interval) {}
  ~LiveFeed() { Stop(); }

  void Start();
  void Stop();

 private:
  void Run();
  void Look(db::Database& db);

  DatabaseFactory open_;
  StreamHub& hub_;
  const std::chrono::milliseconds interval_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Ids are handed out at insert but become visible at commit, which on
  // PostgreSQL need not come in id order: each look reaches back a window
  // of ids behind the newest seen and skips those already published.
  int64_t last_event_ = -1;  // -1 until the first look: the feed starts after the newest
  std::set<int64_t> published_;  // the ids within the window
  std::map<std::string, std::string> readers_;  // each reader's row as last published, by name
};

}  // namespace tarvikd::http
