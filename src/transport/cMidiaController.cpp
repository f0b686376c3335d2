#include "transport/cMidiaController.h"

#include <new>

namespace tarvik {

cMidiaController::cMidiaController() : serial_(std::make_unique<cSerialPort>()) {}

cMidiaController::~cMidiaController() {
  serial_->ClosePort();
  for (auto& connection : connections_)
    if (connection && connection->IsConnected()) connection->Close();
  connections_.clear();
  serial_.reset();
}

void cMidiaController::EnsureConnectionIndex(int32_t index) {
  if (!IsUsableIndex(index) || index < ConnectionCount()) return;
  // An entry that cannot be created is skipped: the loop still runs
  // index + 1 - count times, so the list may stay shorter than asked.
  for (int32_t missing = index + 1 - ConnectionCount(); missing > 0; --missing) {
    auto entry = std::unique_ptr<cClientSocket>(new (std::nothrow) cClientSocket());
    if (entry) connections_.push_back(std::move(entry));
  }
}

int32_t cMidiaController::SetActiveClientConnection(int32_t index) {
  if (!IsUsableIndex(index)) return 0;
  EnsureConnectionIndex(index);
  if (index >= ConnectionCount()) return 0;
  activeIndex_ = index;
  return 1;
}

cClientSocket* cMidiaController::Connection(int32_t index) {
  if (index < 0 || index >= ConnectionCount()) return nullptr;
  return connections_[static_cast<size_t>(index)].get();
}

cClientSocket* cMidiaController::ActiveConnection() { return Connection(activeIndex_); }

int32_t cMidiaController::SocketClientConnect(const char* host, int32_t port, int32_t index) {
  if (!IsUsableIndex(index)) return 0;
  EnsureConnectionIndex(index);
  cClientSocket* entry = Connection(index);
  return entry ? entry->Connect(host, port) : 0;
}

int32_t cMidiaController::ClientConnectionStatus(int32_t index) {
  cClientSocket* entry = Connection(index);
  if (entry == nullptr) return 0;
  if (entry->IsConnected()) return 1;
  if (entry->LastError() == 0) return 0;
  // A failed entry is discarded: the host connects again with host and port.
  auto fresh = std::unique_ptr<cClientSocket>(new (std::nothrow) cClientSocket());
  if (fresh) connections_[static_cast<size_t>(index)] = std::move(fresh);
  return 0;
}

int32_t cMidiaController::GetLastErrorCode(int32_t index) {
  cClientSocket* entry = Connection(index);
  return entry ? entry->LastError() : 0;
}

int32_t cMidiaController::SocketClientDisconnect(int32_t index) {
  if (!IsUsableIndex(index)) return 0;
  EnsureConnectionIndex(index);
  cClientSocket* entry = Connection(index);
  if (entry == nullptr) return 0;
  return entry->Close();
}

int32_t cMidiaController::Send(const uint8_t* frame, int32_t length) {
  if (frame == nullptr || length <= 0) return 0;
  switch (type_) {
    case kSerial: {
      if (!serial_->IsOpen()) return 0;
      lastTransfer_ = serial_->Write(frame, length);
      return lastTransfer_;
    }
    case kTcpClient: {
      cClientSocket* connection = ActiveConnection();
      return connection ? connection->Send(frame, length) : 0;
    }
    default:
      return 0;
  }
}

int32_t cMidiaController::ReadChunk() {
  int32_t n = 0;
  if (type_ == kSerial) {
    if (serial_->IsOpen()) n = serial_->Read(chunk_.data());
  } else if (type_ == kTcpClient) {
    if (cClientSocket* connection = ActiveConnection()) n = connection->TakeChunk(chunk_.data(), kChunkSize);
  }
  if (n < 0) n = 0;
  if (n > kChunkSize) n = kChunkSize;
  return n;
}

// The receive buffer holds exactly the chunk, followed by zero.
void cMidiaController::StartReply(FrameBuffer& rx, int32_t n) {
  rx.Write(0, chunk_.data(), static_cast<size_t>(n));
  rx.Put(static_cast<size_t>(n), 0);
  assembled_ = n;
}

int32_t cMidiaController::Receive(FrameBuffer& rx) {
  // Only the n bytes a read brings are ever looked at, so the chunk needs
  // no clearing between reads.
  const int32_t n = ReadChunk();
  lastTransfer_ = n;
  if (n == 0) return 0;

  // Only the chunk's first and last bytes decide: "{" starts a reply (and
  // replaces a partial one), a final "}" completes it.
  const bool opens = chunk_[0] == '{';
  const bool closes = chunk_[static_cast<size_t>(n - 1)] == '}';

  if (opens) {
    StartReply(rx, n);
    state_ = closes ? kIdle : kAssembling;
    return closes ? n : 0;
  }
  if (state_ == kIdle) return 0;  // not the start of a reply: lost

  if (!rx.Write(static_cast<size_t>(assembled_), chunk_.data(), static_cast<size_t>(n))) {
    // The reply would not fit the receive buffer: drop it. Its remaining
    // chunks arrive while idle and are dropped with it.
    state_ = kIdle;
    assembled_ = 0;
    return kReplyOverflow;
  }
  assembled_ += n;
  if (!closes) return 0;
  state_ = kIdle;
  return assembled_;
}

}  // namespace tarvik
