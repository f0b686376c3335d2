// Tarvik's listening server beside the plainest thread-per-connection
// server of the same rules (minimal_server.h), under the same load, one
// server at a time in a process of its own, so that its CPU, memory and
// threads are its own; in each the same host (match_host.h) answers the
// identification requests. For 10, 100, 1000 and 3000 readers it prints,
// for both servers, each side's median and spread over the rounds and the
// ratio of the medians, with the machine's load at the start and the end:
//  - plain frames: answers per second and the latency from a reader's
//    frame to its answer (p50, p99);
//  - identification requests (a user code, answered by the host):
//    exchanges per second, p50, p99;
//  - CPU of the server process while every reader waits for a host that
//    has stopped polling;
//  - memory (RSS) per connection, connected and after frames, threads, and
//    the descriptors of a connection waiting for the host;
//  - the time to stop with every reader waiting.
//
//   tarvik-server-bench [rounds=3] [seconds=1] [readers...]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reader_load.h"
#include "round_rows.h"
#include "server_process.h"
#include "support/frames.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Rounds;

std::string PlainFrame(uint8_t address, int) { return tarvik::test::ReplyFrame(address, 0x20, {0x00}); }

// A user-code identification request: status 1, the user in the last byte.
std::string UserCodeRequest(uint8_t address, int sequence) {
  return tarvik::test::ReplyFrame(address, 0x16, {0x01, 0x00, 0x00, static_cast<uint8_t>(sequence)});
}

constexpr int32_t kWelcomed = 7;  // one user in 256 is welcomed, on both sides

struct Result {
  int held = 0;
  long threads = 0;
};

Result RunOne(Rounds::Side side, int count, double seconds, Rounds& rounds) {
  Result res;
  bench::ServerProcess s(side == Rounds::kTarvik ? bench::MakeServer(bench::TarvikServer)
                                                 : bench::MakeServer([] { return bench::AnchorServer(); }),
                         kWelcomed);
  if (!s.listening()) return std::fprintf(stderr, "no port to listen on\n"), res;
  const long rssBefore = s.RssKb();
  const long descriptorsBefore = std::atol(s.Ask('d').c_str());
  std::vector<bench::Reader> readers = bench::ConnectReaders(s.port(), count);
  res.held = static_cast<int>(readers.size());
  const double held = std::max(1, res.held);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every connection has its thread
  rounds.Add(side, "kbIdle", static_cast<double>(s.RssKb() - rssBefore) / held);
  const bench::Phase plain = bench::Load(readers, PlainFrame, seconds);
  long rssAfter = 0;
  std::sscanf(s.Ask('m').c_str(), "%ld %ld", &rssAfter, &res.threads);
  rounds.Add(side, "kb", static_cast<double>(rssAfter - rssBefore) / held);
  const bench::Phase id = bench::Load(readers, UserCodeRequest, seconds);

  // Every reader waits for a host that has stopped polling: the CPU is the
  // server's own.
  s.Ask('p');
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  bench::PushAll(readers, UserCodeRequest);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpu0 = std::atof(s.Ask('c').c_str());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu1 = std::atof(s.Ask('c').c_str());
  rounds.Add(side, "cpu", 100 * (cpu1 - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count());
  rounds.Add(side, "fd", static_cast<double>(std::atol(s.Ask('d').c_str()) - descriptorsBefore) / held);
  rounds.Add(side, "stop", std::atof(s.Ask('s').c_str()));
  bench::CloseReaders(readers);

  rounds.Add(side, "plain", plain.perSecond);
  rounds.Add(side, "plain50", plain.p50);
  rounds.Add(side, "plain99", plain.p99);
  rounds.Add(side, "id", id.perSecond);
  rounds.Add(side, "id50", id.p50);
  rounds.Add(side, "id99", id.p99);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  bench::RaiseDescriptorLimit();
  const bench::RunArguments args = bench::ParseRunArguments(argc, argv, {10, 100, 1000, 3000});
  const int rounds = args.rounds;
  const double seconds = args.seconds;
  const std::vector<int>& counts = args.counts;

  std::printf("%ld cores online; the anchor is a minimal thread-per-connection server of the same rules; "
              "the host pauses %d us after a poll that finds nothing\n",
              sysconf(_SC_NPROCESSORS_ONLN), bench::HostLoop::kEmptyPollPauseUs);
  for (int count : counts) {
    const std::string loadBefore = bench::LoadAverage();
    Rounds r;
    Result last[2];
    for (int round = 0; round < rounds; ++round)
      for (Rounds::Side side : {Rounds::kTarvik, Rounds::kAnchor}) last[side] = RunOne(side, count, seconds, r);
    bench::PrintHeading(count, last[0].held, rounds, loadBefore);
    r.Row("plain", "plain frames answered per second", "");
    r.Row("plain50", "plain frame to answer, p50", "us");
    r.Row("plain99", "plain frame to answer, p99", "us");
    r.Row("id", "identification exchanges per second", "");
    r.Row("id50", "identification request to answer, p50", "us");
    r.Row("id99", "identification request to answer, p99", "us");
    r.Row("cpu", "CPU while every reader waits", "% of a core");
    r.Row("kb", "memory per connection", "kB RSS");
    r.Row("kbIdle", "  of it before any frame", "kB RSS");
    r.Row("fd", "descriptors per waiting connection", "");
    r.Row("stop", "StopServerListen, all waiting", "ms");
    std::printf("  %-40s Tarvik %-30ld anchor %ld\n", "threads", last[0].threads, last[1].threads);
  }
  return 0;
}
