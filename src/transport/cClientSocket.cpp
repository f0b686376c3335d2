#include "transport/cClientSocket.h"

#include <algorithm>
#include <cctype>

namespace tarvik {

namespace {

bool SameHost(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

int32_t cClientSocket::Connect(const char* host, int32_t port) {
  if (host == nullptr || port <= 0 || port > 65535) return 0;
  Pump();
  if (IsOpen()) return port == port_ && SameHost(host_, host) ? 1 : 0;

  port_ = port;
  host_ = host;
  connected_ = 0;
  lastError_ = 0;
  inboxStart_ = inboxLength_ = 0;
  inbox_.resize(kInboxSize);
  int32_t error = 0;
  switch (stream_.Connect(host_, static_cast<uint16_t>(port), error)) {
    case platform::TcpStream::Start::kStarted:
      connecting_ = true;
      return 1;
    case platform::TcpStream::Start::kFailed:
      Fail(error);  // as an error notification: recorded, closed
      return 1;
    case platform::TcpStream::Start::kRefused:
    default:
      return 0;
  }
}

int32_t cClientSocket::Close() {
  stream_.Close();
  connected_ = 0;
  connecting_ = false;
  return 1;
}

void cClientSocket::Fail(int32_t error) {
  lastError_ = error;
  Close();
}

void cClientSocket::Pump() {
  if (!stream_.IsOpen() || inbox_.size() != kInboxSize) return;
  int32_t error = 0;
  if (connecting_) {
    switch (stream_.PollConnect(error)) {
      case platform::TcpStream::Progress::kPending: return;
      case platform::TcpStream::Progress::kFailed: Fail(error); return;
      case platform::TcpStream::Progress::kConnected:
        connecting_ = false;
        connected_ = 1;
        break;
    }
  }
  while (inboxLength_ < kInboxSize) {
    // Read into the free run behind the bytes waiting (the inbox wraps).
    const size_t end = (inboxStart_ + inboxLength_) % kInboxSize;
    const size_t run = std::min(kInboxSize - inboxLength_, kInboxSize - end);
    const int32_t n = stream_.Receive(inbox_.data() + end, static_cast<int32_t>(run), error);
    if (n > 0) {
      inboxLength_ += static_cast<size_t>(n);
      continue;
    }
    if (n == platform::TcpStream::kPeerClosed) {
      Close();  // disconnected; what arrived stays to be taken
    } else if (n == platform::TcpStream::kError) {
      Fail(error);
    }
    return;
  }
}

int32_t cClientSocket::Send(const uint8_t* data, int32_t count) {
  Pump();
  if (!connected_ || data == nullptr || count <= 0) return 0;
  int32_t error = 0;
  const int32_t sent = stream_.Send(data, count, error);
  if (sent == platform::TcpStream::kError) {
    Fail(error);
    return -1;
  }
  return sent;
}

int32_t cClientSocket::TakeChunk(uint8_t* chunk, int32_t capacity) {
  Pump();
  if (chunk == nullptr || capacity <= 0) return 0;
  size_t taken = 0;
  const size_t want = std::min(static_cast<size_t>(capacity), inboxLength_);
  while (taken < want) {
    const size_t run = std::min(want - taken, kInboxSize - inboxStart_);
    std::copy_n(inbox_.data() + inboxStart_, run, chunk + taken);
    taken += run;
    inboxStart_ = (inboxStart_ + run) % kInboxSize;
    inboxLength_ -= run;
  }
  return static_cast<int32_t>(taken);
}

bool cClientSocket::IsConnected() {
  Pump();
  return connected_ != 0;
}

int32_t cClientSocket::LastError() {
  Pump();
  return lastError_;
}

}  // namespace tarvik
