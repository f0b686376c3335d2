// A host program that does not import the socket library itself: it loads
// Tarvik, lets the library's own server accept a connection (made by the
// library's own client), stops the server, unloads the library and loads it
// again, three times on ports the system gives; each load must start afresh.
// A last round unloads while the server listens: the library then stays
// loaded, as it must while it serves. Exit code 0 when all holds.
#include <winsock2.h>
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

// A port nobody listens on now: the system's pick, through Winsock loaded
// by hand so that the host itself imports none of it.
int32_t FreePort() {
  HMODULE ws = LoadLibraryA("ws2_32.dll");
  if (ws == nullptr) return 0;
  auto startup = Get<int(WINAPI*)(WORD, WSADATA*)>(ws, "WSAStartup");
  auto open = Get<SOCKET(WINAPI*)(int, int, int)>(ws, "socket");
  auto bindTo = Get<int(WINAPI*)(SOCKET, const sockaddr*, int)>(ws, "bind");
  auto name = Get<int(WINAPI*)(SOCKET, sockaddr*, int*)>(ws, "getsockname");
  auto shut = Get<int(WINAPI*)(SOCKET)>(ws, "closesocket");
  WSADATA data;
  startup(MAKEWORD(2, 2), &data);
  SOCKET s = open(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1, network order
  int length = sizeof a;
  int32_t port = 0;
  if (bindTo(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && name(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = (a.sin_port & 0xFF) << 8 | a.sin_port >> 8;
  shut(s);
  return port;  // Winsock stays loaded: the library loads it too
}

// One round: listen, connect to ourselves, have the connection accepted.
bool Round(const char* dll, bool stopFirst) {
  const int32_t port = FreePort();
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
  const bool loaded = GetModuleHandleA(dll) != nullptr;
  std::fprintf(stderr, "port %d: started %d, connected %d, loaded after the unload %d\n", static_cast<int>(port),
               started, connected, loaded);
  return started && connected && loaded != stopFirst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool ok = true;
  for (int round = 0; round < 3; ++round) ok = Round(argv[1], true) && ok;
  ok = Round(argv[1], false) && ok;
  return ok ? 0 : 1;
}
