// The live page's server-sent events: messages published once, kept in a
// short ring, and read by every stream client from where it got to. The
// number of clients is capped so that they never hold every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace tarvikd::http {

class StreamHub {
 public:
  explicit StreamHub(int maxClients, size_t keep = 2048) : max_clients_(maxClients), keep_(keep) {}

  // `event` names the message type; `data` is one line of JSON.
  void Publish(const std::string& event, const std::string& data);

  // The sequence number of the newest message: a client starts after it.
  uint64_t Latest();
  // Waits at most `wait` for messages after `*seen`, appends them to `out`
  // in the wire form and moves `*seen` on. False once the hub stops.
  bool Next(uint64_t* seen, std::string* out, std::chrono::milliseconds wait);

  // Takes a client's place; false when all are taken.
  bool Join();
  void Leave();
  int clients();

  // Wakes every client to end its stream.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int max_clients_;
  const size_t keep_;
  int clients_ = 0;
  bool stopped_ = false;
  uint64_t latest_ = 0;
  std::deque<std::string> ring_;  // the wire form of messages latest_ - size + 1 .. latest_
};

}  // namespace tarvikd::http
