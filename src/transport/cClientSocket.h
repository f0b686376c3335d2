// One entry of the media controller's list of TCP client connections to
// network readers.
//
// Notifications (connected, data, disconnected, error) are pumped by
// Advance, which the connection exports call before they look, and by the
// reads and writes of the reply path. The state queries only look.
// Everything stays on the host's thread, with no lock and no thread of the
// library's own.
//
// What Advance finds on the socket is kept, in order, in a 64 KiB inbox and
// handed out as far as a read's buffer takes; when the inbox is full the
// rest waits in the operating system. A read with the inbox empty reads
// straight into the caller's buffer and waits on the socket when nothing
// is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tcp_stream.h"
#include "transport/byte_link.h"

namespace tarvik {

class cClientSocket final : public ByteLink {
 public:
  static constexpr size_t kInboxSize = 64 * 1024;

  // 1 when the attempt started (its outcome arrives later: a host name is
  // looked up in the background, and a name that cannot be looked up
  // arrives as an error), 0 when the socket refused it. On an open
  // entry another host or port is refused (0); the same ones are kept (1).
  int32_t Connect(const char* host, int32_t port);
  // Closes the connection; connected := 0. Always 1.
  int32_t Close();

  // The connection as a byte link. Write: 0 when it is not connected,
  // negative when the socket failed. Read moves up to capacity received
  // bytes into chunk; with nothing received yet it waits on the socket.
  int32_t Write(const uint8_t* data, int32_t count) override;
  int32_t Read(uint8_t* chunk, int32_t capacity, int waitMs) override;
  // Drops what arrived and was never taken, the bytes still waiting in the
  // operating system included.
  void DiscardInput() override;

  // Delivers what happened on the socket since the last look: the
  // connection completing or failing, bytes arriving, the peer closing.
  void Advance() { Pump(); }
  bool IsConnected() const { return connected_ != 0; }
  int32_t LastError() const { return lastError_; }
  // Connecting or connected.
  bool IsOpen() const { return stream_.IsOpen(); }
  int32_t Port() const { return port_; }

 private:
  // Delivers what happened on the socket since the last look; true when
  // the inbox filled up before the socket ran dry.
  bool Pump();
  void Fail(int32_t error);
  int32_t ReceiveDirect(uint8_t* chunk, int32_t capacity, int waitMs);

  platform::TcpStream stream_;
  int32_t connected_ = 0;
  int32_t lastError_ = 0;
  std::string host_;
  int32_t port_ = 0;
  bool connecting_ = false;
  std::vector<uint8_t> inbox_;  // allocated by the first connect
  size_t inboxStart_ = 0;
  size_t inboxLength_ = 0;
};

}  // namespace tarvik
