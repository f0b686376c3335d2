// Load on the listening server: many readers connect at once through the
// public exports' server, push frames and identification requests, and a
// host thread answers. Prints connections held, answers per second, the
// latency from a reader's frame to its answer, match exchanges per second,
// and the process's CPU use while every reader waits for the host.
//
//   tarvik-server-load [readers=1000] [seconds=5]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pushed_frame.h"
#include "tarvik.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::PushedFrame;

// One simulated connection with at most one frame outstanding during the measured run: the next
// goes out only after the last is answered, so the rate follows the server's speed. An fd of -1
// marks a reader that did not connect, and the loops after connecting skip it.
struct Reader {
  int fd = -1;
  std::string pending;
  Clock::time_point sent;
  bool waiting = false;
  bool identification = false;
  int sequence = 0;
};

// User plus system time of the whole process, so the server's threads, the host thread and the
// load loop all count.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

void Send(Reader& r, bool identification) {
  // Addresses run from 1 to 200 and wrap: sequence 199 gives 200, sequence 200 gives 1 again.
  const uint8_t address = static_cast<uint8_t>(1 + r.sequence % 200);
  const std::string f = identification ? PushedFrame(address, 0x16, {0x01, 0x00, 0x00, static_cast<uint8_t>(r.sequence)})
                                       : PushedFrame(address, 0x20, {0x00});
  r.identification = identification;
  r.waiting = true;
  // Stamped before the write, so the latency includes the time spent in it.
  r.sent = Clock::now();
  // After a failed write the measured loop skips this reader; the idle phase in main tries it once
  // more.
  if (write(r.fd, f.data(), f.size()) < 0) r.waiting = false;
  ++r.sequence;
}

// Reads what arrived; true when a whole 74-character answer is in.
bool Answered(Reader& r) {
  char buffer[512];
  // The socket is non-blocking, so read returns -1 once nothing more is there, and 0 at the end of
  // the stream. Pieces collect in pending across calls: 50 characters and then 24 complete an
  // answer on the second call.
  for (;;) {
    const ssize_t n = read(r.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    r.pending.append(buffer, static_cast<size_t>(n));
  }
  if (r.pending.size() < 74) return false;
  // Takes one answer only; characters after the 74th stay for the next call.
  r.pending.erase(0, 74);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int readers = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  // The server runs in this process too, so each connection takes a descriptor at both ends: 1000
  // readers need at least 2000. The soft limit is therefore raised to the hard one.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const uint16_t port = 17001;
  if (StartServerListen(port) != 1) return std::fprintf(stderr, "cannot listen on %u\n", port), 1;

  std::atomic<bool> hostAnswers{true}, stop{false};
  std::atomic<long> matches{0};
  std::thread host([&] {
    // 14 characters and 18 spaces make 32; the reply call below gets the pointer without a length.
    const std::string text = "ACCESS GRANTED" + std::string(18, ' ');
    while (!stop) {
      if (!hostAnswers) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (!MatchReady()) {
        // Keeps the host from spinning on a whole core, at the price of up to about this much
        // added latency per exchange.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      uint8_t address = 0;
      int32_t user, finger, sample, time;
      char remote[16] = {}, request[16] = {};
      uint8_t templ[404];
      if (GetMatchData(&address, &user, &finger, &sample, &time, remote, templ, request) == 1) {
        SendMatchReply(address, reinterpret_cast<const uint8_t*>(text.data()), 0);
        ++matches;
      }
    }
  });

  std::vector<Reader> all(static_cast<size_t>(readers));
  const auto connectStart = Clock::now();
  int held = 0;
  for (auto& r : all) {
    r.fd = Connect(port);
    held += r.fd >= 0;
  }
  const double connectMs = std::chrono::duration<double, std::milli>(Clock::now() - connectStart).count();

  // Every reader pushes frames; one in four is an identification request.
  std::vector<double> latencies;
  long answers = 0;
  const auto start = Clock::now();
  for (auto& r : all)
    if (r.fd >= 0) Send(r, r.sequence % 4 == 3);
  std::vector<pollfd> watch;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    watch.clear();
    for (auto& r : all)
      if (r.fd >= 0) watch.push_back({r.fd, POLLIN, 0});
    // The 100 ms limit lets the loop see its deadline even when no answer comes. The poll results
    // are not consulted: each waiting reader is simply tried, which its non-blocking socket
    // allows.
    poll(watch.data(), watch.size(), 100);
    for (auto& r : all) {
      if (r.fd < 0 || !r.waiting || !Answered(r)) continue;
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r.sent).count());
      ++answers;
      Send(r, r.sequence % 4 == 3);
    }
  }
  // The last pass can overrun the requested seconds, so the rates divide by the time really taken.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // Read before the host is paused, so that later exchanges do not enter the rate.
  const long exchanged = matches.load();

  // Every reader waits for the host, which does not answer for a while.
  hostAnswers = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // answers in flight arrive
  for (auto& r : all) {
    if (r.fd < 0) continue;
    if (r.waiting && !r.identification && !Answered(r)) continue;  // retry answer still on its way
    // A reader still marked as waiting on an identification request is left alone; one whose plain
    // frame was answered, or whose write failed, sends a request now.
    if (!r.waiting || !r.identification) Send(r, true);
  }
  // Lets the requests reach the server, so that their handling stays out of the CPU figure.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpuBefore = CpuSeconds();
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // CPU seconds per second of real time: 0.05 s used over 2 s gives 0.025, printed as 2.5 %.
  const double idleCpu = (CpuSeconds() - cpuBefore) / std::chrono::duration<double>(Clock::now() - idleStart).count();

  // The host thread is joined before the stop is timed, so it makes no library calls meanwhile and
  // its own ending, up to about 20 ms when paused, is not counted.
  stop = true;
  host.join();
  const auto stopStart = Clock::now();
  StopServerListen();
  const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopStart).count();
  for (auto& r : all)
    if (r.fd >= 0) close(r.fd);

  std::sort(latencies.begin(), latencies.end());
  // Takes the element at the rounded-down rank of the sorted list: with 1000 latencies, p99 is
  // index 989 (0.99 * 999 = 989.01). With no answers it gives 0.
  auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  std::printf("readers connected and held   %d of %d (connecting took %.0f ms)\n", held, readers, connectMs);
  std::printf("answers per second           %.0f (%ld in %.1f s)\n", answers / elapsed, answers, elapsed);
  std::printf("frame to answer latency      p50 %.0f us, p99 %.0f us\n", at(0.50), at(0.99));
  std::printf("match exchanges per second   %.0f\n", exchanged / elapsed);
  std::printf("CPU while all wait for host  %.1f %% of one core (the load program's own loop included)\n",
              100 * idleCpu);
  std::printf("StopServerListen with %d waiting threads: %.0f ms\n", held, stopMs);
  return 0;
}
