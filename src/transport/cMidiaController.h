// The single transport of the request/reply protocol: sends each request
// frame to the serial port or to the active TCP client connection, and
// assembles the reader's reply from the chunks that arrive until a complete
// "{...}" frame lies in the receive buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/cClientSocket.h"
#include "transport/cSerialPort.h"
#include "transport/frame_buffer.h"

namespace tarvik {

class cMidiaController {
 public:
  enum TransportType : uint32_t { kSerial = 0, kTcpClient = 1 };
  static constexpr int32_t kChunkSize = 2048;
  // Connection indexes run from 0 to this; a larger one is treated like a
  // negative one, so a stray index cannot grow the list without bound.
  static constexpr int32_t kMaxConnectionIndex = 1023;
  // Receive result for a reply that outgrew the receive buffer and was
  // dropped; reported once.
  static constexpr int32_t kReplyOverflow = -1;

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
  // 1 when connected; a failed entry is replaced by a fresh one (its error
  // is visible through GetLastErrorCode only before this query).
  int32_t ClientConnectionStatus(int32_t index);
  int32_t GetLastErrorCode(int32_t index);
  int32_t SocketClientDisconnect(int32_t index);
  cClientSocket* Connection(int32_t index);

  // Bytes the transport accepted (0 when there is none).
  int32_t Send(const uint8_t* frame, int32_t length);

  // One read. The length of the reply now complete in rx, 0 while none is,
  // or kReplyOverflow once when a reply that would not fit was dropped.
  int32_t Receive(FrameBuffer& rx);

  int32_t BioPing(int32_t) const { return 0; }
  const char* BioPingReply(int32_t) const { return ""; }

  cSerialPort& SerialPort() { return *serial_; }
  int32_t LastTransferCount() const { return lastTransfer_; }
  bool Assembling() const { return state_ == kAssembling; }

 private:
  enum AssemblyState : uint32_t { kIdle = 0, kAssembling = 1 };

  cClientSocket* ActiveConnection();
  int32_t ReadChunk();
  void StartReply(FrameBuffer& rx, int32_t n);

  uint32_t type_ = kTcpClient;
  int32_t activeIndex_ = 0;
  std::vector<std::unique_ptr<cClientSocket>> connections_;
  std::unique_ptr<cSerialPort> serial_;
  int32_t lastTransfer_ = 0;
  std::array<uint8_t, kChunkSize> chunk_{};
  AssemblyState state_ = kIdle;
  int32_t assembled_ = 0;
};

}  // namespace tarvik
