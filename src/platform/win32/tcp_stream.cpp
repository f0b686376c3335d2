// TCP client connections on Winsock. Error numbers are Winsock's
// (WSAECONNREFUSED 10061, WSAHOST_NOT_FOUND 11001, ...). Winsock is started
// on the first connection, never while the library is being loaded.
//
// A host name is looked up on a thread of its own that holds a reference to
// this module and ends through FreeLibraryAndExitThread: a host that unloads
// the library during a slow lookup only delays the unload until the lookup
// ends, and no thread ever runs in unmapped code.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/bounded_write.h"
#include "platform/tcp_stream.h"
#include "platform/win32/winsock.h"

namespace tarvik::platform {

namespace {

// Shared by the stream and its lookup thread; the last one to let go frees
// it.
struct Lookup {
  LONG references = 2;
  std::string host, service;
  volatile LONG done = 0;
  int32_t error = 0;
  addrinfo* result = nullptr;
};

void Release(Lookup* lookup) {
  if (InterlockedDecrement(&lookup->references) != 0) return;
  if (lookup->result) freeaddrinfo(lookup->result);
  delete lookup;
}

DWORD WINAPI LookUp(void* argument) {
  auto* lookup = static_cast<Lookup*>(argument);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) lookup->error = rc == WSATRY_AGAIN ? kTryAgain : kHostNotFound;
  lookup->result = found;
  InterlockedExchange(&lookup->done, 1);
  Release(lookup);
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LookUp), &self);
  FreeLibraryAndExitThread(self, 0);  // the reference taken when the lookup started
  return 0;
}

// Starts the lookup thread, with a reference to this module for it.
bool StartLookup(Lookup* lookup) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&LookUp), &self))
    return false;
  const HANDLE thread = CreateThread(nullptr, 64 * 1024, LookUp, lookup, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    FreeLibrary(self);
    return false;
  }
  CloseHandle(thread);
  return true;
}

}  // namespace

struct TcpStream::State {
  SOCKET s = INVALID_SOCKET;
  Lookup* lookup = nullptr;

  Start ConnectTo(const sockaddr* address, int length, int32_t& error) {
    const SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c == INVALID_SOCKET) {
      error = WSAGetLastError();
      return Start::kRefused;
    }
    u_long nonBlocking = 1;
    ioctlsocket(c, FIONBIO, &nonBlocking);
    const BOOL on = TRUE;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (connect(c, address, length) != 0) {
      const int e = WSAGetLastError();
      if (e != WSAEWOULDBLOCK) {
        closesocket(c);
        error = e;
        return Start::kFailed;
      }
    }
    s = c;
    return Start::kStarted;
  }
};

TcpStream::TcpStream() : state_(std::make_unique<State>()) {}

TcpStream::~TcpStream() { Close(); }

TcpStream::Start TcpStream::Connect(const std::string& host, uint16_t port, int32_t& error) {
  Close();
  if (!StartWinsock()) {
    error = WSASYSNOTREADY;
    return Start::kRefused;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
    return state_->ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, error);

  auto* lookup = new Lookup();
  lookup->host = host;
  lookup->service = std::to_string(port);
  if (!StartLookup(lookup)) {
    delete lookup;
    error = static_cast<int32_t>(GetLastError());
    return Start::kRefused;
  }
  state_->lookup = lookup;
  return Start::kStarted;
}

IoResult TcpStream::PollConnect() {
  int32_t error = 0;
  State& st = *state_;
  if (st.lookup != nullptr) {
    if (InterlockedCompareExchange(&st.lookup->done, 0, 0) == 0) return IoResult::NothingYet();
    Lookup* done = st.lookup;
    st.lookup = nullptr;
    Start started = Start::kFailed;
    if (done->error != 0 || done->result == nullptr) error = done->error != 0 ? done->error : kHostNotFound;
    else started = st.ConnectTo(done->result->ai_addr, static_cast<int>(done->result->ai_addrlen), error);
    Release(done);
    if (started != Start::kStarted) return IoResult::Failed(error);
  }
  if (st.s == INVALID_SOCKET) return IoResult::Failed(WSAENOTSOCK);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(st.s, &writable);
  FD_SET(st.s, &failed);
  timeval now{0, 0};
  if (select(0, nullptr, &writable, &failed, &now) <= 0) return IoResult::NothingYet();
  int soError = 0;
  int length = sizeof soError;
  getsockopt(st.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
  if (FD_ISSET(st.s, &failed) || soError != 0) {
    return IoResult::Failed(soError != 0 ? soError : WSAECONNREFUSED);
  }
  return IoResult::Ok(0);
}

IoResult TcpStream::Receive(uint8_t* buffer, int32_t capacity, int waitMs) {
  if (state_->s == INVALID_SOCKET || capacity <= 0) return IoResult::NothingYet();
  if (waitMs > 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(state_->s, &readable);
    timeval wait{0, waitMs * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) == 0) return IoResult::NothingYet();
  }
  const int n = recv(state_->s, reinterpret_cast<char*>(buffer), capacity, 0);
  if (n > 0) return IoResult::Ok(n);
  if (n == 0) return IoResult::PeerClosed();
  const int e = WSAGetLastError();
  if (e == WSAEWOULDBLOCK) return IoResult::NothingYet();
  return IoResult::Failed(e);
}

IoResult TcpStream::Send(const uint8_t* data, int32_t count) {
  const SOCKET s = state_->s;
  if (s == INVALID_SOCKET || count <= 0) return IoResult::Ok(0);
  return WriteWithinBound(
      count,
      [&](int32_t offset, int32_t n) {
        const int moved = send(s, reinterpret_cast<const char*>(data) + offset, n, 0);
        if (moved >= 0) return IoResult::Ok(moved);
        const int e = WSAGetLastError();
        return e == WSAEWOULDBLOCK ? IoResult::NothingYet() : IoResult::Failed(e);
      },
      [&](int waitMs) {
        // A failure shows in the next send, with its own error number.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
        select(0, nullptr, &writable, nullptr, &wait);
        return IoResult::NothingYet();
      });
}

void TcpStream::Close() {
  if (state_->lookup != nullptr) Release(state_->lookup);  // the thread frees it when it ends
  state_->lookup = nullptr;
  if (state_->s != INVALID_SOCKET) closesocket(state_->s);
  state_->s = INVALID_SOCKET;
}

bool TcpStream::IsOpen() const { return state_->s != INVALID_SOCKET || state_->lookup != nullptr; }

}  // namespace tarvik::platform
