#include "transport/cSerialPort.h"

#include <array>

namespace tarvik {

namespace {

constexpr uint32_t kDefaultBaud = 19200;

}  // namespace

uint32_t cSerialPort::SelectBaud(int32_t requested) {
  for (uint32_t baud : kAcceptedBauds)
    if (requested >= 0 && static_cast<uint32_t>(requested) == baud) return baud;
  return kDefaultBaud;
}

const char* cSerialPort::GetListPorts() {
  portList_.clear();
  const auto ports = platform::ListSerialPorts();
  for (const auto& port : ports) portList_ += "[" + port + "]";
  portCount_ = static_cast<int32_t>(ports.size());
  return portList_.c_str();
}

int32_t cSerialPort::OpenPort(const char* name, int32_t baud) {
  if (name == nullptr || IsOpen()) return 0;
  if (!line_.OpenDevice(name)) return 0;
  // When configuring fails the device stays open: it counts as open until
  // ClosePort, as the port it names is now taken by us.
  return line_.Configure(SelectBaud(baud)) ? 1 : 0;
}

int32_t cSerialPort::ClosePort() {
  if (!IsOpen()) {
    line_.Close();  // a handle whose device went away
    return 0;
  }
  return line_.Close() ? 1 : 0;
}

int32_t cSerialPort::Write(const uint8_t* data, int32_t count) {
  return line_.Write(data, count).count;  // what went out, also before a failure
}

int32_t cSerialPort::Read(uint8_t* chunk, int32_t capacity, int waitMs) {
  const platform::IoResult r = line_.Read(chunk, capacity < kReadSize ? capacity : kReadSize, waitMs);
  return r.status == platform::Io::kOk ? r.count : 0;
}

}  // namespace tarvik
