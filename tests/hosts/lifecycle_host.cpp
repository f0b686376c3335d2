// A host program that ends, stops and unloads Tarvik while the server is
// busy, as hosts do. PORT 0 picks a free port for each server.
//   lifecycle_host LIBRARY exit PORT    a child loads the library, readers
//     connect (one waiting for the host, one whose search never calls back)
//     and the child exits; it must be gone within 2 s.
//   lifecycle_host LIBRARY exit-unloaded PORT [RUNS]    the same (RUNS times),
//     but the child unloads the library while it listens and readers connect
//     every 2 ms: the library stays loaded and goes on serving a new reader,
//     and the exit waits for nothing.
//   lifecycle_host LIBRARY hung PORT    a child stops the server while a
//     search never calls back: the stop returns within about the grace, the
//     library stays resident after the unload, and the exit is quick.
//   lifecycle_host LIBRARY handles PORT N TRIVIAL    the handles (descriptors
//     on Linux) the process holds after N such rounds, beside N loads of a
//     trivial library built the same way: no more per round.
//   lifecycle_host LIBRARY cycles PORT N    N rounds of load, listen,
//     readers waiting and searches under way, stop, unload: each stop
//     within the grace, the library gone within 0.5 s of the unload, and each
//     load fresh. Exit code 0 when nothing crashed and every wait was met.
#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
#define CALL __stdcall
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#define CALL
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void* Load(const char* name) {
#if defined(_WIN32)
  return LoadLibraryA(name);
#else
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
#endif
}
void Unload(void* lib) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(lib));
#else
  dlclose(lib);
#endif
}
void* Symbol(void* lib, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
  return dlsym(lib, name);
#endif
}
bool InProcess(const char* name) {
#if defined(_WIN32)
  return GetModuleHandleA(name) != nullptr;
#else
  void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
#endif
}

// A port nobody listens on now (asked of the system), or the one given.
uint16_t PortOr(uint16_t given) {
  if (given != 0) return given;
#if defined(_WIN32)
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
#else
  int s = socket(AF_INET, SOCK_STREAM, 0);
#endif
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
#if defined(_WIN32)
  int length = sizeof a;
#else
  socklen_t length = sizeof a;
#endif
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
#if defined(_WIN32)
  closesocket(s);
#else
  close(s);
#endif
  return port;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) (out += digits[b >> 4]) += digits[b & 15];
  return out;
}

// "{" 01 code payload checksum "}": code 16 is the identification request.
std::string Frame(const std::vector<uint8_t>& payload, uint8_t code = 0x16) {
  uint32_t sum = 0x01 + code;
  for (uint8_t b : payload) sum += b;
  return "{" + Hex({0x01, code}) + Hex(payload) + Hex({static_cast<uint8_t>(sum)}) + "}";
}

std::string TemplateRequest(const std::vector<uint8_t>& fim01) {
  std::vector<uint8_t> payload{0x00};
  payload.insert(payload.end(), fim01.begin(), fim01.end());
  payload.push_back(0x00);
  return Frame(payload);
}

// A reader: connects and pushes one frame; the socket stays open.
struct Reader {
#if defined(_WIN32)
  SOCKET s = INVALID_SOCKET;
#else
  int s = -1;
#endif
  bool Push(uint16_t port, const std::string& frame) {
    s = socket(AF_INET, SOCK_STREAM, 0);
#if defined(_WIN32)
    const DWORD waitMs = 5000;
#else
    const timeval waitMs{5, 0};
#endif
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    return send(s, frame.data(), static_cast<int>(frame.size()), 0) == static_cast<int>(frame.size());
  }
  // Whether something came back (the server answers a frame with a
  // display frame) within the receive time-out.
  bool Answered() {
    char c = 0;
    return recv(s, &c, 1, 0) == 1;
  }
  ~Reader() {
#if defined(_WIN32)
    if (s != INVALID_SOCKET) closesocket(s);
#else
    if (s >= 0) close(s);
#endif
  }
};

struct Library {
  void* lib = nullptr;
  int32_t(CALL* start)(int32_t) = nullptr;
  int32_t(CALL* stop)() = nullptr;
  int32_t(CALL* ready)() = nullptr;
  int32_t(CALL* convert)(const uint8_t*, int32_t, int32_t, uint8_t*) = nullptr;
  int32_t(CALL* add)(const uint8_t*, int32_t, char*) = nullptr;
  explicit Library(const char* name) : lib(Load(name)) {
    if (lib == nullptr) return;
    start = reinterpret_cast<decltype(start)>(Symbol(lib, "StartServerListen"));
    stop = reinterpret_cast<decltype(stop)>(Symbol(lib, "StopServerListen"));
    ready = reinterpret_cast<decltype(ready)>(Symbol(lib, "MatchReady"));
    convert = reinterpret_cast<decltype(convert)>(Symbol(lib, "ConvertRawBufferToFIM10"));
    add = reinterpret_cast<decltype(add)>(Symbol(lib, "ExportTemplateToIndexSearchDB"));
  }
};

// The substitute SDK's controls (the same library the binding loads).
struct Substitute {
  void* sdk = nullptr;
  void(CALL* set)(const char*, int32_t) = nullptr;
  void(CALL* image)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*) = nullptr;
  Substitute() {
#if defined(_WIN32)
    sdk = Load("NBioBSP.dll");
#else
    sdk = Load("libNBioBSP.so");
#endif
    if (sdk == nullptr) return;
    set = reinterpret_cast<decltype(set)>(Symbol(sdk, "SubstituteSdk_Set"));
    image = reinterpret_cast<decltype(image)>(Symbol(sdk, "SubstituteSdk_FingerImage"));
  }
};

// An enrolled finger's template, through the library's own conversion.
std::vector<uint8_t> Enrol(Library& t, Substitute& sdk, uint32_t finger, uint32_t press) {
  std::vector<uint8_t> picture(260 * 300), fim01(404, 0);
  sdk.image(finger, press, 260, 300, picture.data());
  fim01[3] = 3;
  t.convert(picture.data(), 260, 300, fim01.data() + 4);
  return fim01;
}

enum class Ending { kExit, kUnloadListening, kStopHung };

// A stop ends within the grace (1 s) and what the threads take to leave;
// the rest is room for a loaded machine.
constexpr double kStopBound = 1.5;

double SecondsSince(Clock::time_point begin) { return std::chrono::duration<double>(Clock::now() - begin).count(); }

// kExit: exits with readers connected and a search under way. kUnloadListening:
// the host unloads the library while it listens, which leaves it loaded and
// serving, then exits. kStopHung: the host stops the server while a search
// never calls back, which makes the library resident, unloads it, exits.
int Child(const char* name, uint16_t port, Ending ending) {
  Substitute sdk;
  Library t(name);
  if (t.lib == nullptr || sdk.set == nullptr || t.start(port) != 1) return 3;
  char text[4096];
  t.add(Enrol(t, sdk, 5, 0).data(), 500, text);
  if (ending != Ending::kUnloadListening) sdk.set("identify_fixed_ms", 600000);  // never calls back
  Reader waiting, searching;
  if (!waiting.Push(port, Frame({0x01, 0x00, 0x00, 0x07})) || !searching.Push(port, TemplateRequest(Enrol(t, sdk, 5, 1))))
    return 4;
  for (int i = 0; i < 2000 && t.ready() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the search is inside the SDK, or done
  if (ending == Ending::kUnloadListening) {
    // Readers keep connecting, one every 2 ms, across the unload: each new
    // connection starts a thread of the server's as the host lets go.
    std::atomic<bool> connecting{true};
    std::thread crowd([&] {
      while (connecting) {
        Reader r;
        r.Push(port, Frame({0x01, 0x00, 0x00, 0x07}, 0x00));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Unload(sdk.sdk);
    Unload(t.lib);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connecting = false;
    crowd.join();
    Reader late;
    if (!InProcess(name) || !late.Push(port, Frame({0x01, 0x00, 0x00, 0x08}, 0x00)) || !late.Answered())
      return std::fprintf(stderr, "child: after the unload the library is not serving\n"), 5;
  } else if (ending == Ending::kStopHung) {
    const auto begin = Clock::now();
    t.stop();
    const double seconds = SecondsSince(begin);
    Unload(t.lib);
    std::fprintf(stderr, "child: stopped in %.2f s beside a hung search\n", seconds);
    if (seconds > kStopBound) return 6;
    if (!InProcess(name)) return std::fprintf(stderr, "child: the library left with a thread in the SDK\n"), 7;
  }
  std::fprintf(stderr, "child: exiting\n");
#if defined(_WIN32)
  ExitProcess(0);
#else
  std::exit(0);
#endif
}

const char* ChildMode(Ending ending) {
  return ending == Ending::kExit ? "exit-child" : ending == Ending::kUnloadListening ? "unloaded-child" : "hung-child";
}

// Runs this program as the child and gives it 2.5 s in all.
int Exit(const char* self, const char* name, uint16_t port, Ending ending) {
  const auto begin = Clock::now();
#if defined(_WIN32)
  std::string line = std::string("\"") + self + "\" \"" + name + "\" " + ChildMode(ending) + " " + std::to_string(port);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 5;
  // The child's own set-up first; then its exit must be quick.
  const DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const bool ended = waited == WAIT_OBJECT_0;
#else
  const pid_t child = fork();
  if (child == 0) _exit(Child(name, port, ending));
  int status = 0;
  bool ended = false;
  while (Clock::now() - begin < std::chrono::seconds(30) && !ended) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) kill(child, SIGKILL);
  const int code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  (void)self;
#endif
  const double seconds = SecondsSince(begin);
  std::fprintf(stderr, "%s: child ended %d, code %d, after %.2f s in all\n", ChildMode(ending), ended,
               static_cast<int>(code), seconds);
  // The child's set-up takes about half a second (the search is let run
  // 300 ms); a stop, or readers and an unload, take up to a second more
  // (beside a slow loader, more again); the exit must add little.
  const double budget = ending == Ending::kExit ? 2.5 : 4.0;
  return ended && code == 0 && seconds < budget ? 0 : 1;
}

// Handles the process holds now (open descriptors on Linux).
long HandlesHeld() {
#if defined(_WIN32)
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<long>(count);
#else
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
#endif
}

int Cycles(const char* name, uint16_t given, int rounds);

// This program's own path, for the rounds run in a child.
const char* gSelf = nullptr;

// One round of each first (what a first load sets up once), then the
// handles that `rounds` more leave behind.
int Handles(const char* name, uint16_t given, int rounds, const char* trivial) {
  gSelf = nullptr;  // every round here, none in a child
  if (Cycles(name, given, 1) != 0) return 3;
  long before = HandlesHeld();
  if (Cycles(name, given, rounds) != 0) return 4;
  const double ours = static_cast<double>(HandlesHeld() - before) / rounds;
  for (int round = 0; round <= rounds; ++round) {
    if (round == 1) before = HandlesHeld();
    void* lib = Load(trivial);
    auto call = lib != nullptr ? reinterpret_cast<int(CALL*)()>(Symbol(lib, "Trivial")) : nullptr;
    if (call == nullptr || call() != 1) return std::fprintf(stderr, "handles: cannot use %s\n", trivial), 5;
    Unload(lib);
  }
  const double theirs = static_cast<double>(HandlesHeld() - before) / rounds;
  std::fprintf(stderr, "handles: %.2f a round of Tarvik, %.2f a load of the trivial library (%d rounds)\n", ours,
               theirs, rounds);
  return ours <= theirs ? 0 : 1;
}

int Cycles(const char* name, uint16_t given, int rounds) {
  Substitute sdk;
  if (sdk.set == nullptr) return 3;
  int failures = 0;
  double slowestStop = 0, slowestExit = 0;
  for (int round = 0; round < rounds; ++round) {
    const uint16_t port = PortOr(given);
    if (round % 10 == 9 && gSelf != nullptr) {
      // A search that never calls back makes the library resident: such a
      // round runs in a child, and the next one here still loads afresh.
      if (Exit(gSelf, name, port, Ending::kStopHung) != 0)
        std::fprintf(stderr, "round %d: the child with a hung search failed\n", round), ++failures;
      continue;
    }
    Library t(name);
    if (t.lib == nullptr || t.start(port) != 1) {
      std::fprintf(stderr, "round %d: the library does not listen on %u\n", round, static_cast<unsigned>(port));
      return 4;
    }
    if (t.ready() != 0) std::fprintf(stderr, "round %d: a request from before the unload\n", round), ++failures;
    char text[4096];
    t.add(Enrol(t, sdk, 7, 0).data(), 700, text);
    // Searches that ignore the callback for 400 ms, and one reader waiting
    // for the host's answer.
    sdk.set("identify_fixed_ms", 400);
    std::vector<Reader> readers(4);
    readers[0].Push(port, Frame({0x01, 0x00, 0x00, 0x09}));
    for (size_t i = 1; i < readers.size(); ++i)
      readers[i].Push(port, TemplateRequest(Enrol(t, sdk, 7, static_cast<uint32_t>(round * 4 + i))));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto begin = Clock::now();
    t.stop();
    const double stopped = SecondsSince(begin);
    Unload(t.lib);
    bool gone = !InProcess(name);
    for (int i = 0; i < 50 && !gone; ++i) {  // half a second
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gone = !InProcess(name);
    }
    const double left = SecondsSince(begin) - stopped;
    slowestStop = std::max(slowestStop, stopped);
    slowestExit = std::max(slowestExit, left);
    if (stopped > kStopBound) std::fprintf(stderr, "round %d: the stop took %.2f s\n", round, stopped), ++failures;
    if (!gone) std::fprintf(stderr, "round %d: the library stays in the process\n", round), ++failures;
  }
  std::fprintf(stderr, "cycles: %d rounds, %d failures; slowest stop %.2f s, slowest unload %.2f s\n", rounds,
               failures, slowestStop, slowestExit);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
#if defined(_WIN32)
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#else
  signal(SIGPIPE, SIG_IGN);
#endif
  gSelf = argv[0];
  const std::string mode = argv[2];
  const auto given = static_cast<uint16_t>(std::atoi(argv[3]));
  const Ending endings[] = {Ending::kExit, Ending::kUnloadListening, Ending::kStopHung};
  const char* parents[] = {"exit", "exit-unloaded", "hung"};
  for (int i = 0; i < 3; ++i) {
    if (mode == parents[i]) {
      // As many runs as asked (a crash may need several to show).
      const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
      for (int run = 0; run < runs; ++run)
        if (Exit(argv[0], argv[1], PortOr(given), endings[i]) != 0) return 1;
      return 0;
    }
    if (mode == ChildMode(endings[i])) return Child(argv[1], given, endings[i]);
  }
  if (mode == "cycles" && argc > 4) return Cycles(argv[1], given, std::atoi(argv[4]));
  if (mode == "handles" && argc > 5) return Handles(argv[1], given, std::atoi(argv[4]), argv[5]);
  return 2;
}
