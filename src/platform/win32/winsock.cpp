#include "platform/win32/winsock.h"

#include <winsock2.h>

#include <windows.h>

#include <mutex>

namespace tarvik::platform {

bool StartWinsock() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    // Winsock is never cleaned up (not allowed under the loader lock), so
    // the socket library must not be unloaded with us either: unloaded and
    // loaded again behind a started Winsock, it refuses to listen. Pinning
    // it keeps it for the life of the process, as a host that imports it
    // itself would.
    HMODULE winsock = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"ws2_32.dll", &winsock);
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

}  // namespace tarvik::platform
