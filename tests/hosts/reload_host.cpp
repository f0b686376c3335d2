// A host program that does not import the socket library itself: it loads
// Tarvik, lets the library's own server accept a connection (made by the
// library's own client), unloads and loads it again, and checks that the
// server starts once more. Exit code 0 when it does.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

template <typename Fn>
Fn Get(HMODULE lib, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

using StartFn = int32_t(__stdcall*)(int32_t);
using StopFn = int32_t(__stdcall*)();
using IntFn = int32_t(__stdcall*)(int32_t);
using ConnectFn = int32_t(__stdcall*)(const char*, int32_t, int32_t);

// One round: listen, connect to ourselves, have the connection accepted.
bool Round(const char* dll, int32_t port, bool stopFirst) {
  HMODULE lib = LoadLibraryA(dll);
  if (lib == nullptr) return std::fprintf(stderr, "cannot load %s\n", dll), false;
  const bool started = Get<StartFn>(lib, "StartServerListen")(port) == 1;
  bool connected = false;
  if (started) {
    Get<IntFn>(lib, "CommunicationSetType")(1);
    Get<ConnectFn>(lib, "SocketClientConnect")("127.0.0.1", port, 0);
    for (int i = 0; i < 2000 && !connected; ++i) {
      connected = Get<IntFn>(lib, "ClientConnectionStatus")(0) == 1;
      if (!connected) Sleep(1);
    }
    Sleep(100);  // the server accepts it and starts the connection's thread
    if (stopFirst) Get<StopFn>(lib, "StopServerListen")();
  }
  FreeLibrary(lib);
  std::fprintf(stderr, "port %d: started %d, connected %d\n", static_cast<int>(port), started, connected);
  return started && connected;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int32_t port = std::atoi(argv[2]);
  bool ok = true;
  for (int round = 0; round < 3; ++round) ok = Round(argv[1], port + round, round % 2 == 0) && ok;
  return ok ? 0 : 1;
}
