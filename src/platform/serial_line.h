// One serial device, seen through the operating system's own interface.
//
// The transport above (cSerialPort) is platform-free; this is the whole of
// what it needs from the platform. posix/serial_line.cpp implements it on
// termios, win32/serial_line.cpp on the Win32 communications API.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_result.h"

namespace tarvik::platform {

// Line settings as the driver reports them, for diagnostics and tests.
struct LineSettings {
  uint32_t baud = 0;
  uint8_t dataBits = 0;
  bool parity = false;       // any parity enabled
  bool twoStopBits = false;
  bool flowControl = false;  // any hardware or software flow control
};

class SerialLine {
 public:
  SerialLine();
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the named device for exclusive read-write use. False when it
  // could not be opened. A handle left over from an earlier open that no
  // longer answers is closed first.
  bool OpenDevice(const std::string& name);

  // Raw 8N1, receiver on, no flow control, DTR and RTS off, at the given
  // rate, with reads that end when the line pauses for 2 ms and writes that give up after about
  // 5 ms per byte plus 5 ms. False when the driver refused; the device then
  // stays open.
  bool Configure(uint32_t baud);

  // A handle is held and the driver still answers a query of its settings.
  bool IsOpen() const;
  // A handle is held and no read or write has found the device gone since
  // it was opened. Asks nothing of the driver: the reply path checks this
  // on every call, and a device that goes away shows up as a failed read
  // or write, which then asks the driver (IsOpen) once.
  bool Held() const;

  // Releases the handle; true when a held handle was closed successfully.
  bool Close();

  // The bytes written within the write's bound (kOk, possibly fewer than
  // count), or kError with what went out before the failure.
  IoResult Write(const uint8_t* data, int32_t count);

  // Bytes read into buffer, at most capacity (kOk); kNothingYet when
  // nothing arrived within waitMs; kError when the read failed.
  IoResult Read(uint8_t* buffer, int32_t capacity, int waitMs);

  // Drops what the line received and nobody read.
  void DiscardInput();

  // The settings the driver reports now; false when it cannot be asked.
  bool QuerySettings(LineSettings& out) const;

 private:
  // After a failed read or write: asks the driver whether the device is
  // still there, and remembers when it is not.
  void NoteFailure();

  struct State;
  std::unique_ptr<State> state_;
};

// The machine's serial ports, in the order in which they are listed to the
// host: names to pass to SerialLine::OpenDevice.
std::vector<std::string> ListSerialPorts();

}  // namespace tarvik::platform
