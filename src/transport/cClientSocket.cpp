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

bool cClientSocket::Pump() {
  if (!stream_.IsOpen() || inbox_.size() != kInboxSize) return false;
  if (connecting_) {
    const platform::IoResult progress = stream_.PollConnect();
    if (progress.status == platform::Io::kNothingYet) return false;
    if (!progress.ok()) {
      Fail(progress.error);
      return false;
    }
    connecting_ = false;
    connected_ = 1;
  }
  while (inboxLength_ < kInboxSize) {
    // Read into the free run behind the bytes waiting (the inbox wraps).
    const size_t end = (inboxStart_ + inboxLength_) % kInboxSize;
    const size_t run = std::min(kInboxSize - inboxLength_, kInboxSize - end);
    const platform::IoResult r = stream_.Receive(inbox_.data() + end, static_cast<int32_t>(run));
    switch (r.status) {
      case platform::Io::kOk: inboxLength_ += static_cast<size_t>(r.count); continue;
      case platform::Io::kPeerClosed: Close(); return false;  // disconnected; what arrived stays to be taken
      case platform::Io::kError: Fail(r.error); return false;
      default: return false;
    }
  }
  return true;
}

void cClientSocket::DiscardInput() {
  // Each pass empties the inbox; another is needed only when the socket
  // still had more than the inbox holds.
  bool more = true;
  while (more) {
    more = Pump();
    inboxStart_ = inboxLength_ = 0;
  }
}

int32_t cClientSocket::Write(const uint8_t* data, int32_t count) {
  // A connection under way is advanced first. A connected one is written to
  // at once: that the reader closed it shows on the reply path (and in the
  // next status query), as it does to any client, and an extra look at the
  // socket per request would cost a system call.
  if (connecting_) Pump();
  if (!connected_ || data == nullptr || count <= 0) return 0;
  const platform::IoResult r = stream_.Send(data, count);
  if (r.status == platform::Io::kError) {
    Fail(r.error);
    return -1;
  }
  return r.count;
}

int32_t cClientSocket::Read(uint8_t* chunk, int32_t capacity, int waitMs) {
  if (chunk != nullptr && capacity > 0 && inboxLength_ == 0 && connected_) return ReceiveDirect(chunk, capacity, waitMs);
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

// Nothing waits in the inbox: the next bytes go straight into the chunk,
// and when none are there yet the socket is waited on.
int32_t cClientSocket::ReceiveDirect(uint8_t* chunk, int32_t capacity, int waitMs) {
  const platform::IoResult r = stream_.Receive(chunk, capacity, waitMs);
  switch (r.status) {
    case platform::Io::kOk: return r.count;
    case platform::Io::kPeerClosed: Close(); return 0;
    case platform::Io::kError: Fail(r.error); return 0;
    default: return 0;
  }
}

}  // namespace tarvik
