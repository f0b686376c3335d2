#include "match_host.h"

#include <chrono>

#include "tarvik.h"

namespace bench {

bool TarvikHost::Ready() { return MatchReady() == 1; }

bool TarvikHost::Take(MatchRequest& out) {
  return GetMatchData(&out.address, &out.userCode, &out.fingerId, &out.sampleNumber, &out.milliseconds, out.remote,
                      out.templ, out.text) == 1;
}

void TarvikHost::Answer(uint8_t address, const char* text32) {
  SendMatchReply(address, reinterpret_cast<const uint8_t*>(text32), 0);
}

HostLoop::HostLoop(Host& host, int32_t welcomed) : host_(host), welcomedUser_(welcomed) {
  thread_ = std::thread([this] { Run(); });
}

HostLoop::~HostLoop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  resumed_.notify_all();
  thread_.join();
}

void HostLoop::Pause() { paused_ = true; }

void HostLoop::Resume() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = false;
  }
  resumed_.notify_all();
}

void HostLoop::Run() {
  static const char kWelcome[] = "WELCOME                         ";
  static const char kUnknown[] = "UNKNOWN FINGER                  ";
  // This loop once polled without a pause, yielding after an empty poll, so
  // that the rows would show the servers and not the host's pace. They showed
  // the host: between an answer and the next request there is always an empty
  // poll (the next request is ready only once the answered thread has taken
  // its answer), and a spinning host then takes the lock that thread needs
  // again and again, a system call apart. Tarvik's MatchReady takes the
  // match lock, which every connection thread takes to queue its request and
  // to take its answer, and Tarvik's woken thread comes through two more locks
  // (its connection's, the server's stop lock) before it; the anchor's woken
  // thread needs one plain mutex. So the spinning host starved Tarvik's
  // hand-over most (a host that busy-waits between polls, touching no lock,
  // still finds Tarvik's hand-over the slower, by those locks; one that sleeps
  // does not). It also copied out Tarvik's whole request (template and texts)
  // but only the anchor's address. Now both hosts copy the same request out,
  // decide the same way and sleep after an empty poll, as host programs do:
  // both servers are driven at the pace a real host sets.
  for (;;) {
    if (paused_.load()) {
      std::unique_lock<std::mutex> hold(lock_);
      resumed_.wait(hold, [&] { return done_ || !paused_.load(); });
    }
    if (done_.load()) return;
    if (!host_.Ready()) {
      std::this_thread::sleep_for(std::chrono::microseconds(kEmptyPollPauseUs));
      continue;
    }
    MatchRequest request;
    if (!host_.Take(request)) continue;
    const bool known = request.userCode == welcomedUser_;
    if (known) ++welcomed_;
    host_.Answer(request.address, known ? kWelcome : kUnknown);
  }
}

}  // namespace bench
