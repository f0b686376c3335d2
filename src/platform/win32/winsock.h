// Winsock is started on first use, never while the library is being
// loaded (WSAStartup under the loader lock is not allowed).
#pragma once

namespace tarvik::platform {

// True once Winsock is up; later calls cost a flag test.
bool StartWinsock();

}  // namespace tarvik::platform
