/*
 * Gives an emulated reader its starting memory and routes each request to the handler that answers
 * it. The constructor fills the state the handlers share, using fixed formulas, so two readers
 * built with the same arguments start out alike. Handle then filters by address and by code, and
 * calls the handler through a table of member function pointers.
 */
#include "emulated_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "reply_frame.h"

namespace emulator {

namespace {

constexpr uint8_t kBroadcast = 254;
constexpr uint8_t kSetDateTimeBroadcast = 0xF0;
constexpr uint8_t kErrorReply = 0xFF;
constexpr uint8_t kUnknownCommand = 0x01;
constexpr size_t kImageWidth = 300, kImageHeight = 260;

}  // namespace

// Request code to handler, from the table of requests.
struct HandlerTable {
  // Value-initialised, so a code without a table entry stays null and Handle answers it with the
  // error reply.
  std::array<EmulatedReader::Handler, 256> byCode{};
  HandlerTable() {
    using R = EmulatedReader;
#define EMULATED_REQUEST(code, handler) byCode[code] = &R::handler;
#include "emulated_requests.inc"
#undef EMULATED_REQUEST
  }
};

EmulatedReader::EmulatedReader(uint8_t address, bool mobile, int events) : address_(address), mobile_(mobile) {
  for (int i = 0; i < events; ++i) {
    Event e;
    e.type = static_cast<uint8_t>(1 + i % 3);
    e.user = static_cast<uint16_t>(1000 + i % 7);
    // Event 25, for example, gets day 2, hour 1, minute 55 (175 % 60) and second 25 (325 % 60).
    e.info = {static_cast<uint8_t>(1 + i / 24 % 28), static_cast<uint8_t>(i % 24), static_cast<uint8_t>(i * 7 % 60),
              static_cast<uint8_t>(i * 13 % 60)};
    e.extra = static_cast<uint8_t>(i);
    events_.push_back(e);
    log_.push_back(e);
  }
  for (size_t i = 0; i < config_.size(); ++i) config_[i] = static_cast<uint8_t>(i);
  parameters_ = {1, 2, 3, 4, 5, 6, 7};
  // A picture to look at: ridges around a core.
  image_.resize(kImageWidth * kImageHeight);
  for (size_t y = 0; y < kImageHeight; ++y)
    for (size_t x = 0; x < kImageWidth; ++x) {
      const double dx = static_cast<double>(x) - 150, dy = (static_cast<double>(y) - 150) * 1.3;
      // The sine keeps each pixel between 18 and 238, so the cast to a byte cannot overflow.
      image_[y * kImageWidth + x] = static_cast<uint8_t>(128 + 110 * std::sin(std::sqrt(dx * dx + dy * dy) / 2.5));
    }
}

std::string EmulatedReader::Status(uint8_t code, uint8_t status) const {
  return Reply(address_, code).Byte(status).Frame();
}

std::string EmulatedReader::OnAccepted(uint8_t code, const Payload&) { return Status(code); }

std::optional<std::string> EmulatedReader::Handle(uint8_t address, uint8_t code, const Payload& p) {
  static const HandlerTable kHandlers;
  if (address == kBroadcast) {
    // A payload shorter than six bytes leaves the rest of the clock as it was.
    if (code == kSetDateTimeBroadcast) std::copy_n(p.begin(), std::min<size_t>(6, p.size()), clock_.begin());
    return std::nullopt;  // many readers hear a broadcast: none answers
  }
  if (address != address_ && !(address == 0 && answersZero_)) return std::nullopt;
  const Handler handler = kHandlers.byCode[code];
  if (unknown_.count(code) || handler == nullptr) return Reply(address_, kErrorReply).Byte(kUnknownCommand).Frame();
  return (this->*handler)(code, p);
}

}  // namespace emulator
