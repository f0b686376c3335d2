// The serial port of the media controller: port listing, opening at the
// protocol's line settings, raw reads and writes. Only one port is open at a
// time. Platform-free; the device itself is platform::SerialLine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/serial_line.h"
#include "transport/byte_link.h"

namespace tarvik {

class cSerialPort final : public ByteLink {
 public:
  // One read takes at most the media controller's chunk.
  static constexpr int32_t kReadSize = ByteLink::kChunkSize;

  // The rates the protocol accepts (the header's TARVIK_BAUD_RATES).
  static constexpr std::array<uint32_t, 15> kAcceptedBauds = {
      110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

  // The baud rate that OpenPort configures for a requested one: the
  // requested rate when the protocol accepts it, else 19200.
  static uint32_t SelectBaud(int32_t requested);

  // Rebuilds and returns the port list text "[name][name]..." (never null,
  // owned by this object, valid until the next call).
  const char* GetListPorts();
  // Ports found by the last GetListPorts; 0 before the first.
  int32_t GetNumPorts() const { return portCount_; }

  // 1 when the port is open and configured, else 0. A second open while a
  // port is open returns 0 and changes nothing.
  int32_t OpenPort(const char* name, int32_t baud);
  // 1 when an open port was closed, else 0.
  int32_t ClosePort();

  // Asks the driver: for opening and closing.
  bool IsOpen() const { return line_.IsOpen(); }
  // Asks nothing: for the reply path (see SerialLine::Held).
  bool Held() const { return line_.Held(); }

  // The line as a byte link: bytes written, bytes read (at most kReadSize
  // a read), and the line's unread input dropped.
  int32_t Write(const uint8_t* data, int32_t count) override;
  int32_t Read(uint8_t* chunk, int32_t capacity, int waitMs) override;
  void DiscardInput() override { line_.DiscardInput(); }

  const platform::SerialLine& Line() const { return line_; }

 private:
  platform::SerialLine line_;
  std::string portList_;
  int32_t portCount_ = 0;
};

}  // namespace tarvik
