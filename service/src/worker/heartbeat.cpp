/*
 * Ties a worker's loop to its supervisor: the stop signals only raise a flag, and the pause that
 * watches the flag also sends the beats.
 */
#include "heartbeat.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace tarvikd {

std::atomic<bool> stopRequested{false};

void Heartbeat::Beat() {
  const auto now = std::chrono::steady_clock::now();
  if (fd_ < 0 || now - last_ < std::chrono::seconds(1)) return;
  last_ = now;
  const char b = 'b';
  if (write(fd_, &b, 1) < 0) {
    // A full pipe only means the supervisor is behind; a closed one that it is gone.
  }
}

void InstallStopHandler() {
  struct sigaction a {};
  a.sa_handler = [](int) { stopRequested = true; };
  sigaction(SIGTERM, &a, nullptr);
  sigaction(SIGINT, &a, nullptr);
  signal(SIGHUP, SIG_IGN);
  // Without this, a write to a pipe whose reader is gone would kill the worker; now it just
  // returns -1.
  signal(SIGPIPE, SIG_IGN);
}

void Pause(Heartbeat& beat, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopRequested && std::chrono::steady_clock::now() < end) {
    beat.Beat();
    // Slices of at most 20 ms keep a stop request from waiting out a long pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
  }
}

}  // namespace tarvikd
