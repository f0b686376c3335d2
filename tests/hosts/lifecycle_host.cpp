// A host program that ends and unloads Tarvik while the server is busy, as
// hosts do:
//   lifecycle_host LIBRARY exit PORT    a child loads the library, readers
//     connect (one waiting for the host, one whose search never calls back)
//     and the child exits; it must be gone within 2 s.
//   lifecycle_host LIBRARY cycles PORT N    N rounds of load, listen,
//     readers waiting and searches under way, unload; every eighth round
//     waits for the library to leave the process. Exit code 0 when nothing
//     crashed and every wait was met.
#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
#define CALL __stdcall
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#define CALL
#endif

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

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) (out += digits[b >> 4]) += digits[b & 15];
  return out;
}

// "{" 01 16 payload checksum "}"
std::string Frame(const std::vector<uint8_t>& payload) {
  uint32_t sum = 0x01 + 0x16;
  for (uint8_t b : payload) sum += b;
  return "{" + Hex({0x01, 0x16}) + Hex(payload) + Hex({static_cast<uint8_t>(sum)}) + "}";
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
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    return send(s, frame.data(), static_cast<int>(frame.size()), 0) == static_cast<int>(frame.size());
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
  int32_t(CALL* ready)() = nullptr;
  int32_t(CALL* convert)(const uint8_t*, int32_t, int32_t, uint8_t*) = nullptr;
  int32_t(CALL* add)(const uint8_t*, int32_t, char*) = nullptr;
  explicit Library(const char* name) : lib(Load(name)) {
    if (lib == nullptr) return;
    start = reinterpret_cast<decltype(start)>(Symbol(lib, "StartServerListen"));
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

// Exits with readers connected and a search under way; or, "unloaded",
// after a search has ended and the host has let go of the library, whose
// idle search thread still holds it.
int Child(const char* name, uint16_t port, bool unloaded) {
  Substitute sdk;
  Library t(name);
  if (t.lib == nullptr || sdk.set == nullptr || t.start(port) != 1) return 3;
  char text[4096];
  t.add(Enrol(t, sdk, 5, 0).data(), 500, text);
  if (!unloaded) sdk.set("identify_fixed_ms", 20000);  // never calls back, for 20 s
  Reader waiting, searching;
  if (!waiting.Push(port, Frame({0x01, 0x00, 0x00, 0x07})) || !searching.Push(port, TemplateRequest(Enrol(t, sdk, 5, 1))))
    return 4;
  for (int i = 0; i < 2000 && t.ready() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the search is inside the SDK, or done
  if (unloaded) {
    Unload(sdk.sdk);  // the library's reference to the SDK is then the last
    Unload(t.lib);
  }
  std::fprintf(stderr, "child: exiting with readers connected and %s\n",
               unloaded ? "the library unloaded by the host" : "a search under way");
#if defined(_WIN32)
  ExitProcess(0);
#else
  std::exit(0);
#endif
}

// Runs this program as the child and gives it 2 s to end.
int Exit(const char* self, const char* name, uint16_t port, bool unloaded) {
  const auto begin = Clock::now();
#if defined(_WIN32)
  std::string line = std::string("\"") + self + "\" \"" + name + "\" " + (unloaded ? "unloaded-child " : "exit-child ") +
                     std::to_string(port);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 5;
  // The child's own set-up first; then its exit must be quick.
  const DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
  const bool ended = waited == WAIT_OBJECT_0;
#else
  const pid_t child = fork();
  if (child == 0) _exit(Child(name, port, unloaded));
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
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::fprintf(stderr, "exit: child ended %d, code %d, after %.2f s in all\n", ended, static_cast<int>(code), seconds);
  // The child's set-up takes about half a second (the search is let run
  // 300 ms); its exit must add no more than a second and a half.
  return ended && code == 0 && seconds < 2.5 ? 0 : 1;
}

int Cycles(const char* name, uint16_t port, int rounds) {
  Substitute sdk;
  if (sdk.set == nullptr) return 3;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    Library t(name);
    if (t.lib == nullptr || t.start(port) != 1) {
      std::fprintf(stderr, "round %d: the library does not listen\n", round);
      return 4;
    }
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
    Unload(t.lib);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (seconds > 2.0) std::fprintf(stderr, "round %d: the unload took %.2f s\n", round, seconds), ++failures;
    if (round % 8 == 7) {
      // The searches end, their threads idle out and let go of the library.
      bool gone = false;
      for (int i = 0; i < 100 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = !InProcess(name);
      }
      if (!gone) std::fprintf(stderr, "round %d: the library stays in the process\n", round), ++failures;
    }
  }
  std::fprintf(stderr, "cycles: %d rounds, %d failures\n", rounds, failures);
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
  const std::string mode = argv[2];
  const auto port = static_cast<uint16_t>(std::atoi(argv[3]));
  if (mode == "exit" || mode == "exit-unloaded") return Exit(argv[0], argv[1], port, mode == "exit-unloaded");
  if (mode == "exit-child" || mode == "unloaded-child") return Child(argv[1], port, mode == "unloaded-child");
  if (mode == "cycles" && argc > 4) return Cycles(argv[1], port, std::atoi(argv[4]));
  return 2;
}
