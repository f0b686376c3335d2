// Request/reply exchanges through the public exports beside the plainest
// client that could do the same work, in one run, against the same reader
// emulator:
//  - TCP loopback: RequestEvent + BlockAvail + GetEvent against a raw
//    blocking socket client, with a reader that answers at once and one
//    that answers after 10 ms, and the 78000-byte image unpaced;
//  - a pty: the same exchange against a raw termios ping-pong, and the
//    78000-byte image download at 115200 baud against a raw blocking reader;
//  - one BlockAvail call with nothing arriving, on TCP and on a pty, beside
//    a 2 ms poll of the same descriptor kind (p50, p99);
//  - a round over 20 TCP readers, 2 of them dead, each given 50 tries with
//    a 1 ms sleep between them, beside the same loop over raw sockets
//    that poll 2 ms a try.
// Each figure is the median of interleaved rounds; CPU is the calling
// thread's own (user + system). Prints Tarvik's figure, the anchor's, the
// ratio, each side's spread over the rounds, and the machine's load.
//
//   tarvik-exchange-bench [rounds=5] [row...]   (rows: tcp tcp-slow tcp-image pty
//                                               pty-image idle dead; all by default)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarvik.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A reader emulator in a process of its own; its serial side and TCP port.
struct Emulator {
  pid_t pid = -1;
  std::string serial;
  int port = 0;
  explicit Emulator(std::vector<std::string> extra) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {TARVIK_EMULATOR, "--pty", "--tcp", "0", "--events", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid, TARVIK_EMULATOR, &actions, nullptr, argv.data(), environ);
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256];
    while ((serial.empty() || port == 0) && std::fgets(line, sizeof line, f)) {
      std::string l(line);
      while (!l.empty() && l.back() == '\n') l.pop_back();
      if (l.rfind("serial ", 0) == 0) serial = l.substr(7);
      if (l.rfind("tcp ", 0) == 0) port = std::atoi(l.c_str() + l.rfind(':') + 1);
    }
  }
  ~Emulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
  double perSecond = 0;
  double cpuMicros = 0;  // per exchange
  double calls = 0;      // BlockAvail calls per exchange
};

// BlockAvail calls so far: each one that finds nothing is a wake-up.
long blockAvailCalls = 0;

// Runs `exchange` count times; nothing when one failed.
bool Measure(int count, const std::function<bool()>& exchange, Figures& out) {
  const double cpu0 = ThreadCpuSeconds();
  const long calls0 = blockAvailCalls;
  const auto t0 = Clock::now();
  for (int i = 0; i < count; ++i)
    if (!exchange()) return false;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  out.perSecond = count / wall;
  out.cpuMicros = 1e6 * (ThreadCpuSeconds() - cpu0) / count;
  out.calls = static_cast<double>(blockAvailCalls - calls0) / count;
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Figures of the rounds of one side.
struct Series {
  std::vector<double> rate, cpu, calls;
  void Add(const Figures& f) { rate.push_back(f.perSecond), cpu.push_back(f.cpuMicros), calls.push_back(f.calls); }
};

// The machine's load (1-minute average): the machines are shared.
double Load() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// One row: both medians, their ratio, and each side's spread over rounds.
void Row(const char* what, const std::vector<double>& t, const std::vector<double>& a, const char* unit) {
  const auto [tMin, tMax] = std::minmax_element(t.begin(), t.end());
  const auto [aMin, aMax] = std::minmax_element(a.begin(), a.end());
  const int digits = Median(t) < 10 ? 2 : 1;
  std::printf("  %-22s Tarvik %9.*f  anchor %9.*f  ratio %.2fx  (spread %.*f-%.*f, %.*f-%.*f) %s\n", what, digits,
              Median(t), digits, Median(a), Median(t) / Median(a), digits, *tMin, digits, *tMax, digits, *aMin, digits,
              *aMax, unit);
}

void Report(const char* what, const Series& t, const Series& a) {
  std::printf("%s (load %.2f)\n", what, Load());
  Row("exchanges per second", t.rate, a.rate, "");
  Row("CPU per exchange", t.cpu, a.cpu, "us, calling thread");
}

// One side's turn of a round: its figures, false when an exchange failed.
using Turn = std::function<bool(Figures&)>;

// Interleaved rounds of the sides (Tarvik, the anchor, and any reference
// besides), one series each. False when an exchange failed.
bool Rounds(const char* what, int rounds, const std::vector<Turn>& sides, std::vector<Series>& out) {
  out.assign(sides.size(), Series{});
  for (int r = 0; r < rounds; ++r) {
    // Each round starts with the next side, so that none always meets the
    // machine in the state another left it in.
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t side = (static_cast<size_t>(r) + k) % sides.size();
      Figures f;
      if (!sides[side](f))
        return std::fprintf(stderr, "%s: %s exchange failed\n", what, side == 0 ? "a Tarvik" : "an anchor"), false;
      out[side].Add(f);
    }
  }
  return true;
}

// Interleaved rounds of Tarvik and the anchor; prints both medians and the
// ratios. False when an exchange failed.
bool Compare(const char* what, int rounds, const Turn& tarvik, const Turn& anchor) {
  std::vector<Series> s;
  if (!Rounds(what, rounds, {tarvik, anchor}, s)) return false;
  Report(what, s[0], s[1]);
  return true;
}

// --- Tarvik through the exports ---

bool TarvikWait(int32_t& code) {
  const auto start = Clock::now();
  while (++blockAvailCalls, (code = BlockAvail()) == -3)
    if (Clock::now() - start > std::chrono::seconds(30)) return false;
  return true;
}

bool TarvikEvent() {
  int32_t code;
  if (RequestEvent(1) != 1 || !TarvikWait(code) || code != 0) return false;
  uint8_t address, type, info[4], extra;
  uint32_t user;
  return GetEvent(&address, &type, &user, &info[0], &info[1], &info[2], &info[3], &extra) == 1;
}

std::vector<uint8_t> image(78000);

bool TarvikImage() {
  int32_t code;
  if (RequestMobileImage(1) != 1 || !TarvikWait(code) || code < 0) return false;
  uint8_t status;
  uint32_t number;
  return GetRequestMobileImage(nullptr, &status, &number, nullptr, nullptr, image.data()) == 1;
}

// The frame Tarvik sends for a request, for the anchors to send alike.
std::string FrameOf(int32_t (*request)(int32_t)) {
  request(1);
  return GetTransBf();
}

// --- the anchors: plain blocking reads until the reply's final "}" ---

// The reply decoded as a plain client would: two digits a byte, summed;
// the image part is handed out as GetRequestMobileImage hands it out.
void PlainDecode(const char* reply, size_t n) {
  constexpr size_t kImageBytes = 78000, kBefore = 3;  // the address, the code and the status byte
  static uint8_t bytes[kBefore + kImageBytes + 16];
  const auto* text = reinterpret_cast<const uint8_t*>(reply) + 1;
  const auto digit = [](uint8_t c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
  const size_t count = n < 2 ? 0 : std::min((n - 2) / 2, sizeof bytes);
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto b = static_cast<uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
    bytes[i] = b;
    sum = static_cast<uint8_t>(sum + b);
  }
  if (count >= kBefore + kImageBytes && image.size() == kImageBytes) std::memcpy(image.data(), bytes + kBefore, kImageBytes);
  if (sum == 1) image[0] = sum;  // the sum is used
}

// How the anchor reads: blocking, polling before each read (as a client
// whose every wait has an exact bound must), or decoding what it got.
enum class Raw { kBlocking, kPolling, kDecoding };

bool RawExchange(int fd, const std::string& request, bool socket, Raw how = Raw::kBlocking) {
  const ssize_t sent = socket ? send(fd, request.data(), request.size(), MSG_NOSIGNAL)
                              : write(fd, request.data(), request.size());
  if (sent != static_cast<ssize_t>(request.size())) return false;
  static char reply[200000];
  size_t have = 0;
  for (;;) {
    if (how == Raw::kPolling) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 16);
    }
    const ssize_t n = socket ? recv(fd, reply + have, sizeof reply - have, 0) : read(fd, reply + have, sizeof reply - have);
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
    if (reply[have - 1] == '}' || have == sizeof reply) {
      if (how == Raw::kDecoding) PlainDecode(reply, have);
      return true;
    }
  }
}

int RawConnect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

int RawOpenTty(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

bool ConnectTarvik(int port) {
  CommunicationSetType(1);
  if (SocketClientConnect("127.0.0.1", port, 0) != 1) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (ClientConnectionStatus(0) != 1)
    if (Clock::now() > deadline) return false;
  return SetActiveClientConnection(0) == 1;
}

void WaitPoll(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 2);
}

// What a TCP row shows besides Tarvik and the anchor.
enum class Besides {
  kNothing,
  // The anchor decoding the reply as well, as a plain client would.
  kDecodingAnchor,
  // What the wake-ups alone cost: while nothing arrives a BlockAvail call
  // is one 2 ms poll that times out, so Tarvik's CPU is at least the
  // anchor's plus one such poll for every call but the last.
  kWakeUpFloor,
};

bool TcpRun(const char* what, int port, int rounds, int count, const std::string& request,
            const std::function<bool()>& tarvik = TarvikEvent, Besides besides = Besides::kNothing) {
  if (!ConnectTarvik(port)) return std::fprintf(stderr, "%s: Tarvik did not connect\n", what), false;
  const int raw = RawConnect(port);
  if (raw < 0) return std::fprintf(stderr, "%s: the anchor did not connect\n", what), false;
  std::vector<Turn> sides = {
      [&](Figures& f) { return Measure(count, tarvik, f); },
      [&](Figures& f) { return Measure(count, [&] { return RawExchange(raw, request, true); }, f); }};
  if (besides == Besides::kDecodingAnchor)
    sides.push_back([&](Figures& f) { return Measure(count, [&] { return RawExchange(raw, request, true, Raw::kDecoding); }, f); });
  if (besides == Besides::kWakeUpFloor)
    sides.push_back([&](Figures& f) { return Measure(100, [&] { return WaitPoll(raw), true; }, f); });
  std::vector<Series> s;
  const bool ok = Rounds(what, rounds, sides, s);
  if (ok) Report(what, s[0], s[1]);
  if (ok && besides == Besides::kDecodingAnchor)
    Row("CPU, anchor decoding", s[0].cpu, s[2].cpu, "us, the anchor decoding the image as well");
  if (ok && besides == Besides::kWakeUpFloor) {
    const double calls = Median(s[0].calls), poll = Median(s[2].cpu), floor = Median(s[1].cpu) + (calls - 1) * poll;
    const auto [pMin, pMax] = std::minmax_element(s[2].cpu.begin(), s[2].cpu.end());
    std::printf("  %-22s %.2f BlockAvail calls an exchange; anchor + %.2f x a 2 ms poll's CPU (%.1f us, spread "
                "%.1f-%.1f) = %.1f us, ratio %.2fx\n",
                "floor from wake-ups", calls, calls - 1, poll, *pMin, *pMax, floor, floor / Median(s[1].cpu));
  }
  close(raw);
  SocketClientDisconnect(0);
  return ok;
}

bool SerialRun(const char* what, const std::string& path, int rounds, int count, const std::function<bool()>& tarvik,
               const std::string& request, bool pollingAnchor = false) {
  // The line is opened by one of the two at a time: it is exclusive.
  auto tarvikTurn = [&](Figures& f) {
    CommunicationSetType(0);
    if (OpenPort(path.c_str(), 115200) != 1) return false;
    const bool ok = Measure(count, tarvik, f);
    ClosePort();
    return ok;
  };
  auto anchorTurn = [&](Raw how) {
    return [&, how](Figures& f) {
      const int fd = RawOpenTty(path);
      if (fd < 0) return false;
      const bool ok = Measure(count, [&] { return RawExchange(fd, request, false, how); }, f);
      close(fd);
      return ok;
    };
  };
  std::vector<Turn> sides = {tarvikTurn, anchorTurn(Raw::kBlocking)};
  if (pollingAnchor) sides.push_back(anchorTurn(Raw::kPolling));
  std::vector<Series> s;
  if (!Rounds(what, rounds, sides, s)) return false;
  Report(what, s[0], s[1]);
  if (pollingAnchor) Row("CPU, anchor polling", s[0].cpu, s[2].cpu, "us, the anchor polling 16 ms before each read");
  return true;
}


// --- a call with nothing arriving, and a round with dead readers ---

// Rounds of n calls: each round's p50, p99 (ms) and CPU per call (us, the
// calling thread's).
struct Calls {
  std::vector<double> p50, p99, cpu;
};
void TimeRound(int n, const std::function<void()>& call, Calls& out) {
  std::vector<double> ms;
  const double cpu0 = ThreadCpuSeconds();
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  out.cpu.push_back((ThreadCpuSeconds() - cpu0) * 1e6 / n);
  std::sort(ms.begin(), ms.end());
  out.p50.push_back(ms[ms.size() / 2]);
  out.p99.push_back(ms[ms.size() * 99 / 100]);
}

void ReportIdle(const char* what, const Calls& t, const Calls& a) {
  std::printf("%s (load %.2f)\n", what, Load());
  Row("p50", t.p50, a.p50, "ms");
  Row("p99", t.p99, a.p99, "ms");
  Row("CPU per call", t.cpu, a.cpu, "us, calling thread");
}

// A call with nothing arriving, in rounds of `calls`, the two sides taking
// turns.
bool IdleRows(const Emulator& e, int rounds, int calls) {
  Calls t, a;
  if (!ConnectTarvik(e.port)) return false;
  const int raw = RawConnect(e.port);
  if (raw < 0) return false;
  for (int r = 0; r < rounds; ++r) {
    TimeRound(calls, [] { BlockAvail(); }, t);
    TimeRound(calls, [&] { WaitPoll(raw); }, a);
  }
  ReportIdle("one BlockAvail call, nothing arriving, TCP (anchor: a 2 ms poll)", t, a);
  close(raw);
  SocketClientDisconnect(0);

  Calls ts, as;
  for (int r = 0; r < rounds; ++r) {
    CommunicationSetType(0);
    if (OpenPort(e.serial.c_str(), 115200) != 1) return false;
    TimeRound(calls, [] { BlockAvail(); }, ts);
    ClosePort();
    const int tty = RawOpenTty(e.serial);
    if (tty < 0) return false;
    TimeRound(calls, [&] { WaitPoll(tty); }, as);
    close(tty);
  }
  ReportIdle("one BlockAvail call, nothing arriving, pty (anchor: a 2 ms poll)", ts, as);
  return true;
}

// 20 readers on connections of their own, the last two at an address
// nobody plays: each is asked for its event and given 50 tries, 1 ms apart.
constexpr int kRoundReaders = 20, kDeadReaders = 2, kTries = 50;

double TarvikRound() {
  const auto t0 = Clock::now();
  for (int i = 0; i < kRoundReaders; ++i) {
    SetActiveClientConnection(i);
    RequestEvent(i < kRoundReaders - kDeadReaders ? 1 : 9);
    for (int tries = 0; tries < kTries && BlockAvail() == -3; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double RawRound(const std::vector<int>& fds, const std::string& live, const std::string& dead) {
  const auto t0 = Clock::now();
  static char reply[4096];
  for (int i = 0; i < kRoundReaders; ++i) {
    const std::string& request = i < kRoundReaders - kDeadReaders ? live : dead;
    if (send(fds[static_cast<size_t>(i)], request.data(), request.size(), MSG_NOSIGNAL) < 0) return 0;
    for (int tries = 0; tries < kTries; ++tries) {
      WaitPoll(fds[static_cast<size_t>(i)]);
      const ssize_t n = recv(fds[static_cast<size_t>(i)], reply, sizeof reply, MSG_DONTWAIT);
      if (n > 0 && reply[n - 1] == '}') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool DeadReaderRows(const Emulator& e, int rounds) {
  CommunicationSetType(1);
  std::vector<int> fds;
  for (int i = 0; i < kRoundReaders; ++i) {
    if (SocketClientConnect("127.0.0.1", e.port, i) != 1) return false;
    fds.push_back(RawConnect(e.port));
  }
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  for (int i = 0; i < kRoundReaders; ++i)
    while (ClientConnectionStatus(i) != 1)
      if (Clock::now() > deadline) return false;
  RequestEvent(9);
  const std::string dead = GetTransBf();
  const std::string live = FrameOf(RequestEvent);
  std::vector<double> t, a;
  for (int r = 0; r < rounds; ++r) {
    t.push_back(1000 * TarvikRound());
    a.push_back(1000 * RawRound(fds, live, dead));
  }
  std::printf("a round over %d TCP readers, %d dead, %d tries 1 ms apart (load %.2f)\n", kRoundReaders, kDeadReaders,
              kTries, Load());
  Row("milliseconds a round", t, a, "");
  for (int i = 0; i < kRoundReaders; ++i) {
    SocketClientDisconnect(i);
    close(fds[static_cast<size_t>(i)]);
  }
  return true;
}

// The rows by name, in the order they run; a row that takes an emulator of
// its own starts it only when it runs.
struct RowEntry {
  const char* name;
  std::function<bool(int rounds)> run;
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  std::printf("%ld cores online\n\n", sysconf(_SC_NPROCESSORS_ONLN));
  Emulator instant({});
  Emulator slow({"--delay-ms", "10"});
  // The image at the line's own rate: a fast pace would hide what each
  // arrival of bytes costs.
  Emulator paced({"--mobile", "1", "--pace-baud", "115200"});
  Emulator unpaced({"--mobile", "1"});
  if (instant.port == 0 || slow.port == 0 || paced.serial.empty() || unpaced.port == 0)
    return std::fprintf(stderr, "the emulator did not start\n"), 1;

  const std::string eventRequest = FrameOf(RequestEvent);
  const std::string imageRequest = FrameOf(RequestMobileImage);

  const RowEntry rows[] = {
      {"tcp", [&](int n) {
         return TcpRun("TCP loopback, reader answers at once (RequestEvent + BlockAvail + GetEvent)", instant.port, n,
                       4000, eventRequest);
       }},
      {"tcp-slow", [&](int n) {
         return TcpRun("TCP loopback, reader answers after 10 ms", slow.port, n, 200, eventRequest, TarvikEvent,
                       Besides::kWakeUpFloor);
       }},
      {"tcp-image", [&](int n) {
         return TcpRun("TCP loopback, 78000-byte image unpaced (156032 characters)", unpaced.port, n, 50,
                       imageRequest, TarvikImage, Besides::kDecodingAnchor);
       }},
      {"pty", [&](int n) {
         return SerialRun("pty, reader answers at once (115200 set)", instant.serial, n, 2000, TarvikEvent,
                          eventRequest);
       }},
      // 13.5 s an image at 115200 baud: three rounds at most.
      {"pty-image", [&](int n) {
         return SerialRun("pty, 78000-byte image paced at 115200 baud (156032 characters)", paced.serial,
                          std::min(n, 3), 1, TarvikImage, imageRequest, true);
       }},
      {"idle", [&](int n) { return IdleRows(instant, n, 200); }},
      {"dead", [&](int n) { return DeadReaderRows(instant, n); }},
  };
  bool ok = true;
  for (const RowEntry& row : rows)
    if (only.empty() || std::find(only.begin(), only.end(), row.name) != only.end()) ok = ok && row.run(rounds);
  return ok ? 0 : 1;
}
