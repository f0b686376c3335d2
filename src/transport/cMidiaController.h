// The single transport of the request/reply protocol: a byte link that
// hands each request frame to the serial port or to the active TCP client
// connection, and reads what the reader sends back from the same one (the
// protocol object assembles the chunks into replies).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transport/cClientSocket.h"
#include "transport/cSerialPort.h"

namespace tarvik {

class cMidiaController final : public ByteLink {
 public:
  enum TransportType : uint32_t { kSerial = 0, kTcpClient = 1 };
  static constexpr int32_t kChunkSize = ByteLink::kChunkSize;
  // Connection indexes run from 0 to this; a larger one is treated like a
  // negative one, so a stray index cannot grow the list without bound.
  static constexpr int32_t kMaxConnectionIndex = 1023;

  cMidiaController();
  ~cMidiaController();
  cMidiaController(const cMidiaController&) = delete;
  cMidiaController& operator=(const cMidiaController&) = delete;

  // Any value is accepted and returned; it takes effect at the next send or
  // receive. 0 serial, 1 TCP client, anything else no transport.
  uint32_t CommunicationSetType(uint32_t type) {
    type_ = type;
    return type;
  }

  // 1 when index is now the active connection, else 0.
  int32_t SetActiveClientConnection(int32_t index);
  // Grows the connection list so that index is inside it.
  void EnsureConnectionIndex(int32_t index);
  int32_t ConnectionCount() const { return static_cast<int32_t>(connections_.size()); }
  static bool IsUsableIndex(int32_t index) { return index >= 0 && index <= kMaxConnectionIndex; }

  // The connection exports. A negative index, or one above
  // kMaxConnectionIndex, returns 0 and changes nothing.
  int32_t SocketClientConnect(const char* host, int32_t port, int32_t index);
  // Both advance the connection first. 1 when connected; a failed entry is
  // replaced by a fresh one (its error is visible through GetLastErrorCode
  // only before this query).
  int32_t ClientConnectionStatus(int32_t index);
  int32_t GetLastErrorCode(int32_t index);
  int32_t SocketClientDisconnect(int32_t index);
  cClientSocket* Connection(int32_t index);

  // The transport in use as a byte link; with none, nothing is written or
  // read (0).
  int32_t Write(const uint8_t* frame, int32_t length) override;
  int32_t Read(uint8_t* chunk, int32_t capacity, int waitMs) override;
  void DiscardInput() override;

  int32_t BioPing(int32_t) const { return 0; }
  const char* BioPingReply(int32_t) const { return ""; }

  cSerialPort& SerialPort() { return *serial_; }
  // The serial port's opening, through the controller, which then treats
  // the line as new.
  int32_t OpenPort(const char* name, int32_t baud);

 private:
  // The serial port while the type is serial and it is open, the active
  // connection while the type is TCP; null otherwise.
  ByteLink* ActiveLink();

  uint32_t type_ = kTcpClient;
  int32_t activeIndex_ = 0;
  std::vector<std::unique_ptr<cClientSocket>> connections_;
  std::unique_ptr<cSerialPort> serial_;
  // A link (re)opened or replaced is new to the exchanges: it is drained
  // before its first request, and a new object at a freed one's address
  // is never taken for it.
  void Forget(const ByteLink* link) {
    if (link == lastLink_) lastLink_ = nullptr;
  }

  // The link the last request went out on. The protocol drops a link's
  // stale input only when its last exchange ended badly; a link that
  // another one served in between may hold anything, and is drained
  // before it sends.
  ByteLink* lastLink_ = nullptr;
};

}  // namespace tarvik
