/*
 * Hands published messages to stream clients that each keep their own place, with one mutex over
 * the ring, the count of clients and the stop flag. Publish and Stop wake the clients waiting in
 * Next.
 */
#include "stream_hub.h"

namespace tarvikd::http {

void StreamHub::Publish(const std::string& event, const std::string& data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++latest_;
    ring_.push_back("id: " + std::to_string(latest_) + "\nevent: " + event + "\ndata: " + data + "\n\n");
    if (ring_.size() > keep_) ring_.pop_front();
  }
  changed_.notify_all();
}

uint64_t StreamHub::Latest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

bool StreamHub::Next(uint64_t* seen, std::string* out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return stopped_ || latest_ > *seen; });
  if (stopped_) return false;
  // A client that fell further behind than the ring holds skips to its start.
  const uint64_t first = latest_ - ring_.size() + 1;
  // With latest_ at 10 and 4 messages kept, first is 7: a client at 3 moves to 6 and reads 7 to
  // 10.
  if (*seen + 1 < first) *seen = first - 1;
  for (uint64_t n = *seen + 1; n <= latest_; ++n) *out += ring_[n - first];
  *seen = latest_;
  // Also reached when the wait ran out: out is then unchanged, and true tells a quiet spell from
  // the end.
  return true;
}

bool StreamHub::Join() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || clients_ >= max_clients_) return false;
  ++clients_;
  return true;
}

void StreamHub::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --clients_;
}

int StreamHub::clients() {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_;
}

void StreamHub::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace tarvikd::http
