// Tarvik's listening server beside the plainest thread-per-connection
// server of the same rules (minimal_server.h), under the same load, one
// server at a time in a process of its own, so that its CPU, memory and
// threads are its own. For 10, 100, 1000 and 3000 readers it prints, for
// both servers and as ratios:
//  - plain frames: answers per second and the latency from a reader's
//    frame to its answer (p50, p99);
//  - identification requests (answered by a host thread through the
//    server's queue): exchanges per second, p50, p99;
//  - CPU of the server process while every reader waits for the host;
//  - memory (RSS) per connection, connected and after frames, threads, and
//    the descriptors of a connection waiting for the host;
//  - the time to stop with every reader waiting.
//
//   tarvik-server-bench [rounds=3] [seconds=1] [readers...]
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "minimal_server.h"
#include "support/frames.h"
#include "tarvik.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kAnswerLength = 74;

// ---- the server process ----

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long StatusField(const char* name) {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key) {
    if (key == name) {
      long value = 0;
      f >> value;
      return value;
    }
    std::getline(f, key);
  }
  return 0;
}

long OpenDescriptors() {
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the listing's own
}

// The host's three calls, for either server.
struct Host {
  virtual ~Host() = default;
  virtual bool Ready() = 0;
  virtual bool Take(uint8_t& address) = 0;
  virtual void Answer(uint8_t address, const char* text32) = 0;
};

struct TarvikHost final : Host {
  bool Ready() override { return MatchReady() == 1; }
  bool Take(uint8_t& address) override {
    int32_t user, finger, sample, time;
    char remote[16] = {}, request[16] = {};
    uint8_t templ[404];
    return GetMatchData(&address, &user, &finger, &sample, &time, remote, templ, request) == 1;
  }
  void Answer(uint8_t address, const char* text32) override {
    SendMatchReply(address, reinterpret_cast<const uint8_t*>(text32), 0);
  }
};

struct MinimalHost final : Host {
  bench::MinimalServer& server;
  explicit MinimalHost(bench::MinimalServer& s) : server(s) {}
  bool Ready() override { return server.Ready(); }
  bool Take(uint8_t& address) override { return server.Take(address); }
  void Answer(uint8_t address, const char* text32) override { server.Answer(address, text32); }
};

// Runs one server and answers the load program's questions, one line each:
// 'm' memory (RSS kB, threads), 'd' open descriptors, 'c' CPU seconds so far, 'q' host stops
// answering, 's' stop (milliseconds it took), then the process ends.
int ServerProcess(bool tarvik, uint16_t port, int in, int out) {
  bench::MinimalServer minimal;
  if (tarvik ? StartServerListen(port) != 1 : !minimal.Start(port)) return 1;
  TarvikHost tarvikHost;
  MinimalHost minimalHost(minimal);
  Host& host = tarvik ? static_cast<Host&>(tarvikHost) : minimalHost;
  std::atomic<bool> answering{true}, done{false};
  std::thread hostThread([&] {
    const char* text = "ACCESS GRANTED                  ";
    while (!done) {
      uint8_t address = 0;
      // Polled without a pause, so that the rows measure the servers and
      // not the host's pace; paused only while the host does not answer.
      if (!answering) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      if (!host.Ready()) {
        std::this_thread::yield();
        continue;
      }
      if (host.Take(address)) host.Answer(address, text);
    }
  });
  FILE* reply = fdopen(out, "w");
  char command;
  while (read(in, &command, 1) == 1) {
    if (command == 'm') std::fprintf(reply, "%ld %ld\n", StatusField("VmRSS:"), StatusField("Threads:"));
    if (command == 'c') std::fprintf(reply, "%.6f\n", ProcessCpuSeconds());
    if (command == 'd') std::fprintf(reply, "%ld\n", OpenDescriptors());
    if (command == 'q') answering = false, std::fprintf(reply, "ok\n");
    if (command == 's') {
      done = true;
      hostThread.join();
      const auto t0 = Clock::now();
      if (tarvik) StopServerListen();
      else minimal.Stop();
      std::fprintf(reply, "%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      std::fflush(reply);
      return 0;
    }
    std::fflush(reply);
  }
  return 0;
}

// ---- the load program ----

struct Server {
  pid_t pid = -1;
  int to = -1;
  FILE* from = nullptr;
  std::string Ask(char command) {
    if (write(to, &command, 1) != 1) return {};
    char line[128] = {};
    return std::fgets(line, sizeof line, from) ? line : "";
  }
};

Server Launch(bool tarvik, uint16_t port) {
  int down[2], up[2];
  Server s;
  if (pipe(down) != 0 || pipe(up) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    close(down[1]);
    close(up[0]);
    _exit(ServerProcess(tarvik, port, down[0], up[1]));
  }
  close(down[0]);
  close(up[1]);
  s.to = down[1];
  s.from = fdopen(up[0], "r");
  return s;
}

struct Reader {
  int fd = -1;
  size_t pending = 0;  // answer characters seen
  Clock::time_point sent;
  int sequence = 0;
};

int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the server is still starting
  }
  return -1;
}

void Push(Reader& r, bool identification) {
  const uint8_t address = static_cast<uint8_t>(1 + r.sequence % 200);
  const std::string f = identification
                            ? tarvik::test::ReplyFrame(address, 0x16, {0x01, 0x00, 0x00, static_cast<uint8_t>(r.sequence)})
                            : tarvik::test::ReplyFrame(address, 0x20, {0x00});
  r.sent = Clock::now();
  r.pending = 0;
  ++r.sequence;
  if (send(r.fd, f.data(), f.size(), MSG_NOSIGNAL) < 0) r.fd = -1;
}

// Reads what arrived; true when a whole answer is in.
bool Answered(Reader& r) {
  char buffer[512];
  for (;;) {
    const ssize_t n = recv(r.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    r.pending += static_cast<size_t>(n);
  }
  return r.pending >= kAnswerLength;
}

struct Phase {
  double perSecond = 0, p50 = 0, p99 = 0;
};

// Every reader pushes a frame, waits for its answer and pushes the next,
// for `seconds`.
Phase Load(std::vector<Reader>& readers, bool identification, double seconds) {
  const int ep = epoll_create1(0);
  for (size_t i = 0; i < readers.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = i;
    epoll_ctl(ep, EPOLL_CTL_ADD, readers[i].fd, &e);
  }
  std::vector<double> latencies;
  for (auto& r : readers) Push(r, identification);
  const auto start = Clock::now();
  std::vector<epoll_event> events(readers.size());
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
    for (int i = 0; i < n; ++i) {
      Reader& r = readers[events[i].data.u64];
      if (r.fd < 0 || !Answered(r)) continue;
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - r.sent).count());
      Push(r, identification);
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The answers still on their way are taken before the next phase.
  const auto drain = Clock::now() + std::chrono::seconds(3);
  for (auto& r : readers)
    while (r.fd >= 0 && !Answered(r) && Clock::now() < drain) epoll_wait(ep, events.data(), 1, 5);
  close(ep);
  std::sort(latencies.begin(), latencies.end());
  Phase p;
  p.perSecond = static_cast<double>(latencies.size()) / elapsed;
  if (!latencies.empty()) {
    p.p50 = latencies[latencies.size() / 2];
    p.p99 = latencies[latencies.size() * 99 / 100];
  }
  return p;
}

struct Result {
  Phase plain, identification;
  double waitingCpu = 0;  // share of one core
  double kbPerConnection = 0;   // after frames
  double kbIdleConnection = 0;  // connected, before any frame
  long threads = 0;
  double descriptors = 0;  // a waiting connection's
  double stopMs = 0;
  int held = 0;
};

Result RunOne(bool tarvik, int count, double seconds, uint16_t port) {
  Result res;
  Server s = Launch(tarvik, port);
  const std::string before = s.Ask('m');
  const long descriptorsBefore = std::atol(s.Ask('d').c_str());
  const long rssBefore = std::atol(before.c_str());
  std::vector<Reader> readers(static_cast<size_t>(count));
  for (auto& r : readers) r.fd = Connect(port);
  readers.erase(std::remove_if(readers.begin(), readers.end(), [](const Reader& r) { return r.fd < 0; }),
                readers.end());
  res.held = static_cast<int>(readers.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every connection has its thread
  res.kbIdleConnection = static_cast<double>(std::atol(s.Ask('m').c_str()) - rssBefore) / std::max(1, res.held);
  res.plain = Load(readers, false, seconds);
  long rssAfter = 0;
  std::sscanf(s.Ask('m').c_str(), "%ld %ld", &rssAfter, &res.threads);
  res.kbPerConnection = static_cast<double>(rssAfter - rssBefore) / std::max(1, res.held);
  res.identification = Load(readers, true, seconds);

  // Every reader waits for a host that does not answer.
  s.Ask('q');
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (auto& r : readers) Push(r, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpu0 = std::atof(s.Ask('c').c_str());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu1 = std::atof(s.Ask('c').c_str());
  res.waitingCpu = (cpu1 - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
  res.descriptors = static_cast<double>(std::atol(s.Ask('d').c_str()) - descriptorsBefore) / std::max(1, res.held);
  res.stopMs = std::atof(s.Ask('s').c_str());
  for (auto& r : readers) close(r.fd);
  waitpid(s.pid, nullptr, 0);
  fclose(s.from);
  close(s.to);
  return res;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Row(const char* what, const std::vector<double>& t, const std::vector<double>& a, const char* unit) {
  const double tm = Median(t), am = Median(a);
  std::printf("  %-34s Tarvik %10.1f  anchor %10.1f  ratio %5.2fx  %s\n", what, tm, am, am != 0 ? tm / am : 0.0, unit);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10, 100, 1000, 3000};

  std::printf("%ld cores online; the anchor is a minimal thread-per-connection server of the same rules\n",
              sysconf(_SC_NPROCESSORS_ONLN));
  uint16_t port = 17100;
  for (int count : counts) {
    std::map<std::string, std::vector<double>> t, a;
    int held = 0;
    long threads[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
      for (int kind = 0; kind < 2; ++kind) {
        const Result r = RunOne(kind == 0, count, seconds, port++);
        auto& m = kind == 0 ? t : a;
        m["plain"].push_back(r.plain.perSecond);
        m["plain50"].push_back(r.plain.p50);
        m["plain99"].push_back(r.plain.p99);
        m["id"].push_back(r.identification.perSecond);
        m["id50"].push_back(r.identification.p50);
        m["id99"].push_back(r.identification.p99);
        m["cpu"].push_back(100 * r.waitingCpu);
        m["kb"].push_back(r.kbPerConnection);
        m["kbIdle"].push_back(r.kbIdleConnection);
        m["stop"].push_back(r.stopMs);
        m["fd"].push_back(r.descriptors);
        threads[kind] = r.threads;
        held = r.held;
      }
    }
    std::printf("\n%d readers (%d connected), medians of %d interleaved rounds\n", count, held, rounds);
    Row("plain frames answered per second", t["plain"], a["plain"], "");
    Row("plain frame to answer, p50", t["plain50"], a["plain50"], "us");
    Row("plain frame to answer, p99", t["plain99"], a["plain99"], "us");
    Row("identification exchanges per second", t["id"], a["id"], "");
    Row("identification request to answer, p50", t["id50"], a["id50"], "us");
    Row("identification request to answer, p99", t["id99"], a["id99"], "us");
    Row("CPU while every reader waits", t["cpu"], a["cpu"], "% of a core");
    Row("memory per connection", t["kb"], a["kb"], "kB RSS");
    Row("  of it before any frame", t["kbIdle"], a["kbIdle"], "kB RSS");
    Row("descriptors per waiting connection", t["fd"], a["fd"], "");
    Row("StopServerListen, all waiting", t["stop"], a["stop"], "ms");
    std::printf("  %-34s Tarvik %10ld  anchor %10ld\n", "threads", threads[0], threads[1]);
  }
  return 0;
}
