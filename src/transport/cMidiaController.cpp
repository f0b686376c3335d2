/*
 * Routes each request frame to one of two kinds of link and reads the answer from the same place.
 * The transport type and active index are looked up afresh on every call, so a change between a
 * write and its read moves the read to the other link. The list of TCP entries grows on demand,
 * and lastLink_ ties the calls together: connecting, opening or replacing a link clears it, which
 * makes the next write drain that link first.
 */
#include "transport/cMidiaController.h"

#include <new>

namespace tarvik {

cMidiaController::cMidiaController() : serial_(std::make_unique<cSerialPort>()) {}

cMidiaController::~cMidiaController() {
  serial_->ClosePort();
  for (auto& connection : connections_)
    if (connection) connection->Close();
  connections_.clear();
  serial_.reset();
}

void cMidiaController::EnsureConnectionIndex(int32_t index) {
  // With 2 entries and index 4 the loop runs 3 times, adding entries 2, 3 and 4.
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
  // The list may have stayed short for want of memory; the previous active index is then kept.
  if (index >= ConnectionCount()) return 0;
  activeIndex_ = index;
  return 1;
}

// The list keeps ownership: growth leaves the pointer valid, but a status query that replaces a
// failed entry frees it.
cClientSocket* cMidiaController::Connection(int32_t index) {
  if (index < 0 || index >= ConnectionCount()) return nullptr;
  return connections_[static_cast<size_t>(index)].get();
}

ByteLink* cMidiaController::ActiveLink() {
  switch (type_) {
    case kSerial: return serial_->Held() ? serial_.get() : nullptr;
    case kTcpClient: return Connection(activeIndex_);
    default: return nullptr;
  }
}

int32_t cMidiaController::SocketClientConnect(const char* host, int32_t port, int32_t index) {
  if (!IsUsableIndex(index)) return 0;
  EnsureConnectionIndex(index);
  cClientSocket* entry = Connection(index);
  Forget(entry);
  return entry ? entry->Connect(host, port) : 0;
}

int32_t cMidiaController::ClientConnectionStatus(int32_t index) {
  cClientSocket* entry = Connection(index);
  if (entry == nullptr) return 0;
  entry->Advance();
  if (entry->IsConnected()) return 1;
  // No error means never connected, still connecting or closed in the ordinary way, so the entry
  // is kept.
  if (entry->LastError() == 0) return 0;
  // A failed entry is discarded: the host connects again with host and port.
  auto fresh = std::unique_ptr<cClientSocket>(new (std::nothrow) cClientSocket());
  if (fresh) {
    Forget(entry);
    connections_[static_cast<size_t>(index)] = std::move(fresh);
  }
  return 0;
}

int32_t cMidiaController::GetLastErrorCode(int32_t index) {
  cClientSocket* entry = Connection(index);
  if (entry == nullptr) return 0;
  entry->Advance();
  return entry->LastError();
}

int32_t cMidiaController::SocketClientDisconnect(int32_t index) {
  if (!IsUsableIndex(index)) return 0;
  // An index past the end gets a fresh entry first, so closing one that never connected also
  // returns 1.
  EnsureConnectionIndex(index);
  cClientSocket* entry = Connection(index);
  if (entry == nullptr) return 0;
  return entry->Close();
}

int32_t cMidiaController::OpenPort(const char* name, int32_t baud) {
  Forget(serial_.get());
  return serial_->OpenPort(name, baud);
}

int32_t cMidiaController::Write(const uint8_t* frame, int32_t length) {
  if (frame == nullptr || length <= 0) return 0;
  ByteLink* link = ActiveLink();
  if (link == nullptr) return 0;
  // Draining can find that the peer has closed; the write below then returns 0.
  if (link != lastLink_) link->DiscardInput();
  lastLink_ = link;
  return link->Write(frame, length);
}

void cMidiaController::DiscardInput() {
  ByteLink* link = ActiveLink();
  if (link == nullptr) return;
  link->DiscardInput();
  lastLink_ = link;
}

int32_t cMidiaController::Read(uint8_t* chunk, int32_t capacity, int waitMs) {
  ByteLink* link = ActiveLink();
  if (link == nullptr || chunk == nullptr || capacity <= 0) return 0;
  const int32_t n = link->Read(chunk, capacity, waitMs);
  return n < 0 ? 0 : n > capacity ? capacity : n;
}

}  // namespace tarvik
