// Serial device on Win32: CreateFileA on \\.\NAME (which also reaches COM10
// and above), the device-control block and COMMTIMEOUTS of the protocol.
#include <windows.h>

#include "platform/serial_line.h"

namespace tarvik::platform {

// The timeouts block also serves as the record of the values last sent, which lets Read skip the
// driver call when its bound is unchanged.
struct SerialLine::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DCB lineSettings{};      // as last read from the driver, then changed
  COMMTIMEOUTS timeouts{};  // likewise
  bool lost = false;        // a read or write failed and the driver no longer answers
};

SerialLine::SerialLine() : state_(std::make_unique<State>()) {}

SerialLine::~SerialLine() { Close(); }

bool SerialLine::OpenDevice(const std::string& name) {
  // Whatever handle is held goes first, answering or not: the open below shares the device with
  // nobody, so a second open of the same one would fail.
  if (state_->handle != INVALID_HANDLE_VALUE) Close();
  if (name.empty()) return false;
  const std::string path = "\\\\.\\" + name;
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  state_->handle = h;
  state_->lost = false;
  return true;
}

bool SerialLine::Configure(uint32_t baud) {
  State& s = *state_;
  if (s.handle == INVALID_HANDLE_VALUE) return false;
  s.lineSettings = DCB{};
  s.lineSettings.DCBlength = sizeof(DCB);
  if (!GetCommState(s.handle, &s.lineSettings)) return false;
  s.lineSettings.BaudRate = baud;
  s.lineSettings.ByteSize = 8;
  s.lineSettings.Parity = NOPARITY;
  s.lineSettings.StopBits = ONESTOPBIT;
  s.lineSettings.fDtrControl = DTR_CONTROL_DISABLE;
  s.lineSettings.fRtsControl = RTS_CONTROL_DISABLE;
  if (!SetCommState(s.handle, &s.lineSettings)) return false;
  if (!GetCommTimeouts(s.handle, &s.timeouts)) return false;
  // With the multiplier at 0 a read's total bound does not grow with the buffer size. The interval
  // ends a read once bytes have begun to arrive and then pause; the constant holds until Read sets
  // its own.
  s.timeouts.ReadIntervalTimeout = kSerialCharacterTimeoutMs;
  s.timeouts.ReadTotalTimeoutMultiplier = 0;
  s.timeouts.ReadTotalTimeoutConstant = kSerialCharacterTimeoutMs;
  // The bound is 5 ms per byte plus 5 ms: 10 bytes get 10 * 5 + 5 = 55 ms.
  s.timeouts.WriteTotalTimeoutMultiplier = 5;
  s.timeouts.WriteTotalTimeoutConstant = 5;
  return SetCommTimeouts(s.handle, &s.timeouts) != 0;
}

bool SerialLine::IsOpen() const {
  if (state_->handle == INVALID_HANDLE_VALUE) return false;
  DCB probe{};
  probe.DCBlength = sizeof(DCB);
  return GetCommState(state_->handle, &probe) != 0;
}

bool SerialLine::Held() const { return state_->handle != INVALID_HANDLE_VALUE && !state_->lost; }

// A failure the driver survives leaves Held() true. Once set, lost stays set until the next
// successful OpenDevice.
void SerialLine::NoteFailure() {
  if (!IsOpen()) state_->lost = true;
}

bool SerialLine::Close() {
  if (state_->handle == INVALID_HANDLE_VALUE) return false;
  const HANDLE h = state_->handle;
  // Cleared before the close, so even a failed CloseHandle leaves no handle behind that a second
  // Close would close again.
  state_->handle = INVALID_HANDLE_VALUE;
  return CloseHandle(h) != 0;
}

IoResult SerialLine::Write(const uint8_t* data, int32_t count) {
  if (state_->handle == INVALID_HANDLE_VALUE) return IoResult::Failed(ERROR_INVALID_HANDLE);
  if (data == nullptr || count <= 0) return IoResult::Ok(0);
  DWORD written = 0;
  if (!WriteFile(state_->handle, data, static_cast<DWORD>(count), &written, nullptr)) {
    // Taken before NoteFailure, whose driver query may overwrite the thread's last error.
    const auto error = static_cast<int32_t>(GetLastError());
    NoteFailure();
    return IoResult::Failed(error, static_cast<int32_t>(written));
  }
  // A write that runs into its time-out still succeeds in WriteFile, so written may be less than
  // count here.
  return IoResult::Ok(static_cast<int32_t>(written));
}

// Needs Configure after each open: the cached timeouts are sent whole, so without it the interval
// would be left over from an earlier device, or be 0, which sets no limit on pauses. Two reads
// with waitMs 50 cost one SetCommTimeouts at most; waitMs 0 becomes a bound of 1 ms.
IoResult SerialLine::Read(uint8_t* buffer, int32_t capacity, int waitMs) {
  State& s = *state_;
  if (s.handle == INVALID_HANDLE_VALUE) return IoResult::Failed(ERROR_INVALID_HANDLE);
  if (buffer == nullptr || capacity <= 0) return IoResult::NothingYet();
  // The read's whole bound is the wait asked for; the driver is told only
  // when it changes. 0 would mean "no bound" to the driver: the least is 1.
  const DWORD bound = waitMs < 1 ? 1 : static_cast<DWORD>(waitMs);
  if (s.timeouts.ReadTotalTimeoutConstant != bound) {
    s.timeouts.ReadTotalTimeoutConstant = bound;
    SetCommTimeouts(s.handle, &s.timeouts);
  }
  DWORD got = 0;
  if (!ReadFile(state_->handle, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
    const auto error = static_cast<int32_t>(GetLastError());
    NoteFailure();
    return IoResult::Failed(error);
  }
  // A time-out is a success with got at 0, which is how silence is told from a failure.
  return got > 0 ? IoResult::Ok(static_cast<int32_t>(got)) : IoResult::NothingYet();
}

void SerialLine::DiscardInput() {
  if (state_->handle != INVALID_HANDLE_VALUE) PurgeComm(state_->handle, PURGE_RXCLEAR);
}

// On false, out is left untouched.
bool SerialLine::QuerySettings(LineSettings& out) const {
  if (state_->handle == INVALID_HANDLE_VALUE) return false;
  DCB d{};
  d.DCBlength = sizeof(DCB);
  if (!GetCommState(state_->handle, &d)) return false;
  out.baud = d.BaudRate;
  out.dataBits = d.ByteSize;
  out.parity = d.Parity != NOPARITY;
  // One and a half stop bits also count as two here.
  out.twoStopBits = d.StopBits != ONESTOPBIT;
  out.flowControl = d.fOutxCtsFlow || d.fOutxDsrFlow || d.fOutX || d.fInX;
  return true;
}

}  // namespace tarvik::platform
