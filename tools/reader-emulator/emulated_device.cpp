// The emulated reader as a device: its status, parameters, configuration,
// lock, clock, display and smart-card answers.
#include <algorithm>
#include <string>

#include "emulated_reader.h"
#include "reply_frame.h"

namespace emulator {

namespace {

constexpr uint8_t kFirmware[2] = {0x02, 0x15};
constexpr size_t kClockBytes = 6;
constexpr size_t kDisplayCharacters = 32;
constexpr uint32_t kCardNumber = 0x12345678;

}  // namespace

// One code serves two requests, told apart by the payload. With data it is only acknowledged and
// nothing is stored; without data the reply gives the lock flag followed by the event and user
// counts.
std::string EmulatedReader::OnReaderStatus(uint8_t code, const Payload& p) {
  if (!p.empty()) return Status(code);  // a new mobile address
  return Reply(address_, code)
      .Byte(locked_ ? 1 : 0)
      .Word(static_cast<uint32_t>(events_.size()))
      .Byte(static_cast<uint8_t>(users_.size()))
      .Frame();
}

std::string EmulatedReader::OnReaderParameters(uint8_t code, const Payload&) {
  Reply r(address_, code);
  for (uint16_t v : parameters_) r.Word(v);
  return r.Frame();
}

std::string EmulatedReader::OnSetConfig(uint8_t code, const Payload& p) {
  // A short payload changes only the leading bytes and keeps the rest; bytes beyond the size of
  // config_ are ignored.
  std::copy_n(p.begin(), std::min(p.size(), config_.size()), config_.begin());
  return Status(code);
}

std::string EmulatedReader::OnReaderConfig(uint8_t code, const Payload&) {
  return Reply(address_, code).Block(config_.data(), config_.size()).Frame();
}

std::string EmulatedReader::OnLock(uint8_t code, const Payload&) {
  // Seen by the host as the first byte of the OnReaderStatus reply.
  locked_ = true;
  return Status(code);
}

std::string EmulatedReader::OnUnlock(uint8_t code, const Payload&) {
  locked_ = false;
  return Status(code);
}

std::string EmulatedReader::OnSetClock(uint8_t code, const Payload& p) {
  // Takes at most six bytes. With fewer, the remaining ones keep their earlier values.
  std::copy_n(p.begin(), std::min(kClockBytes, p.size()), clock_.begin());
  return Status(code);
}

std::string EmulatedReader::OnMobileConfig(uint8_t code, const Payload& p) {
  if (!p.empty()) return Status(code);  // the operation mode
  // The last byte comes from config_, so an OnSetConfig with three or more bytes changes this
  // otherwise fixed reply.
  return Reply(address_, code).Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Byte(6).Byte(config_[2]).Frame();
}

std::string EmulatedReader::OnFirmware(uint8_t code, const Payload&) {
  return Reply(address_, code).Byte(kFirmware[0]).Byte(kFirmware[1]).Frame();
}

std::string EmulatedReader::OnSmartCardData(uint8_t code, const Payload&) {
  Reply r(address_, code);
  r.Byte(0).Word(1000);
  for (int i = 0; i < 16; ++i) r.Byte(0x20);
  r.Word(0).Byte(1).Byte(2).Byte(3).Byte(4).Word(5).Word(6);
  for (int i = 1; i <= 6; ++i) r.Byte(static_cast<uint8_t>(i));
  return r.Frame();
}

std::string EmulatedReader::OnSmartCardNumber(uint8_t code, const Payload&) {
  return Reply(address_, code).Byte(0).Long(kCardNumber).Frame();
}

std::string EmulatedReader::OnDisplay(uint8_t code, const Payload& p) {
  // Replaces the whole text, unlike the clock, so a shorter message leaves nothing of the old one.
  // From 40 characters the first 32 are kept.
  display_.assign(p.begin(), p.begin() + static_cast<long>(std::min(kDisplayCharacters, p.size())));
  return Status(code);
}

std::string EmulatedReader::OnSetParameter(uint8_t code, const Payload& p) {
  // Kept apart from parameters_, so OnReaderParameters does not show it. After a payload of 7, 9,
  // OnParameter for 7 answers a status byte of 0 and the word 9.
  parameter_[ByteAt(p, 0)] = ByteAt(p, 1);
  return Status(code);
}

std::string EmulatedReader::OnParameter(uint8_t code, const Payload& p) {
  return Reply(address_, code).Byte(0).Word(parameter_[ByteAt(p, 0)]).Frame();
}

}  // namespace emulator
