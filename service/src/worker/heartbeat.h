// A worker's sign of life to its supervisor: a byte on a pipe, at most one a
// second, written from the worker's own loop so that a hung loop falls silent.
#pragma once

#include <atomic>
#include <chrono>

namespace tarvikd {

class Heartbeat {
 public:
  explicit Heartbeat(int fd) : fd_(fd) {}
  void Beat();

 private:
  int fd_;
  std::chrono::steady_clock::time_point last_{};
};

// Set by SIGTERM: finish or abandon the exchange at hand and exit.
extern std::atomic<bool> stopRequested;
void InstallStopHandler();

// Sleeps up to `ms`, beating, and returns early when asked to stop.
void Pause(Heartbeat& beat, int ms);

}  // namespace tarvikd
