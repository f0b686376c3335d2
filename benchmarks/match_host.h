// The host side of the server benchmarks: the three calls a host makes on
// either server, and the host thread of a server process, which answers
// every identification request the way a host program does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "minimal_server.h"

namespace bench {

struct Host {
  virtual ~Host() = default;
  virtual bool Ready() = 0;
  virtual bool Take(MatchRequest& out) = 0;
  virtual void Answer(uint8_t address, const char* text32) = 0;
};

// Through MatchReady, GetMatchData and SendMatchReply.
struct TarvikHost final : Host {
  bool Ready() override;
  bool Take(MatchRequest& out) override;
  void Answer(uint8_t address, const char* text32) override;
};

struct MinimalHost final : Host {
  MinimalServer& server;
  explicit MinimalHost(MinimalServer& s) : server(s) {}
  bool Ready() override { return server.Ready(); }
  bool Take(MatchRequest& out) override { return server.Take(out); }
  void Answer(uint8_t address, const char* text32) override { server.Answer(address, text32); }
};

// One thread that polls the server's queue and answers each request by its
// user: `welcomed` gets a welcome, anyone else is unknown.
class HostLoop {
 public:
  // Between two polls that find nothing waiting.
  static constexpr int kEmptyPollPauseUs = 50;

  HostLoop(Host& host, int32_t welcomed);
  ~HostLoop();
  // While paused the host neither polls nor answers: every reader waits.
  void Pause();
  void Resume();
  // Requests of the welcomed user answered so far.
  long Welcomed() const { return welcomed_.load(); }

 private:
  void Run();

  Host& host_;
  const int32_t welcomedUser_;
  std::atomic<long> welcomed_{0};
  std::mutex lock_;
  std::condition_variable resumed_;
  std::atomic<bool> paused_{false}, done_{false};
  std::thread thread_;
};

}  // namespace bench
