#include "emulated_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reply_frame.h"

namespace emulator {

namespace {

constexpr uint8_t kBroadcast = 254;
constexpr uint8_t kErrorReply = 0xFF;
constexpr uint8_t kUnknownCommand = 0x01;
constexpr size_t kImageBytes = 78000;
constexpr uint8_t kFirmware[2] = {0x02, 0x15};
constexpr uint8_t kTrailer[8] = {0x20, 0x04, 0x01, 0x01, 0x02, 0x13, 0x48, 0x05};

uint16_t WordAt(const std::vector<uint8_t>& p, size_t at) {
  return at + 1 < p.size() ? static_cast<uint16_t>(p[at] << 8 | p[at + 1]) : 0;
}
uint8_t ByteAt(const std::vector<uint8_t>& p, size_t at) { return at < p.size() ? p[at] : 0; }

// The user code of a pattern record: five ASCII digits.
uint16_t DigitsAt(const std::vector<uint8_t>& p, size_t at) {
  uint32_t code = 0;
  for (size_t i = 0; i < 5; ++i) code = code * 10 + (ByteAt(p, at + i) & 0x0F);
  return static_cast<uint16_t>(code);
}

std::string Digits5(uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%05u", code);
  return text;
}

}  // namespace

EmulatedReader::EmulatedReader(uint8_t address, bool mobile, int events) : address_(address), mobile_(mobile) {
  for (int i = 0; i < events; ++i) {
    Event e;
    e.type = static_cast<uint8_t>(1 + i % 3);
    e.user = static_cast<uint16_t>(1000 + i % 7);
    e.info = {static_cast<uint8_t>(1 + i / 24 % 28), static_cast<uint8_t>(i % 24), static_cast<uint8_t>(i * 7 % 60),
              static_cast<uint8_t>(i * 13 % 60)};
    e.extra = static_cast<uint8_t>(i);
    events_.push_back(e);
    log_.push_back(e);
  }
  for (size_t i = 0; i < config_.size(); ++i) config_[i] = static_cast<uint8_t>(i);
  parameters_ = {1, 2, 3, 4, 5, 6, 7};
  // A picture to look at: ridges around a core, on a 300 x 260 image.
  image_.resize(kImageBytes);
  for (size_t y = 0; y < 260; ++y)
    for (size_t x = 0; x < 300; ++x) {
      const double dx = static_cast<double>(x) - 150, dy = (static_cast<double>(y) - 150) * 1.3;
      image_[y * 300 + x] = static_cast<uint8_t>(128 + 110 * std::sin(std::sqrt(dx * dx + dy * dy) / 2.5));
    }
}

std::string EmulatedReader::Status(uint8_t code, uint8_t status) const {
  return Reply(address_, code).Byte(status).Frame();
}

std::string EmulatedReader::EventReply(uint8_t code, const Event* e) const {
  if (e == nullptr) return Reply(address_, code).Byte(0xFF).Frame();
  Reply r(address_, code);
  r.Byte(e->type);
  if (mobile_ && code == 0x00) {
    // The 40-character mobile layout.
    r.Byte(e->info[0]).Byte(e->info[1]).Byte(0).Byte(0).Byte(e->info[2]).Byte(e->info[3]);
    r.Word(e->user).Word(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0);
  } else {
    r.Word(e->user).Byte(e->info[0]).Byte(e->info[1]).Byte(e->info[2]).Byte(e->info[3]).Byte(e->extra);
  }
  return r.Frame();
}

std::string EmulatedReader::PatternReply(uint16_t userCode) const {
  const auto it = users_.find(userCode);
  if (it == users_.end() || it->second.template1.empty()) return Status(0x12, 0x01);
  const User& u = it->second;
  Reply r(address_, 0x12);
  r.Byte(0).Byte(0);
  for (char c : Digits5(userCode)) r.Byte(static_cast<uint8_t>(c));
  if (u.template1.size() == 404) {
    for (int i = 0; i < 22; ++i) r.Byte(0);
    r.Block(u.template1).Block(u.template2).Block(kTrailer, sizeof kTrailer);
  } else {
    for (int i = 0; i < 21; ++i) r.Byte(0);
    r.Block(u.template1).Block(u.template2);
    for (int i = 0; i < 17; ++i) r.Byte(0);
  }
  return r.Frame();
}

std::string EmulatedReader::UserDataReply(uint16_t userCode) const {
  const auto it = users_.find(userCode);
  if (it == users_.end()) return Status(0x87, 0x01);
  const User& u = it->second;
  Reply r(address_, 0x87);
  r.Byte(0).Word(userCode).Block(u.attributes.data(), 4);
  std::string identifier;
  for (uint8_t b : u.identifier) {
    identifier += static_cast<char>(tarvik::hex::EncodeNibble(b >> 4));
    identifier += static_cast<char>(tarvik::hex::EncodeNibble(b));
  }
  r.Text(identifier).Block(u.block.data(), u.block.size());
  return r.Frame();
}

std::string EmulatedReader::ImageReply() const {
  Reply r(address_, 0x04);
  r.Byte(0).Block(image_);
  for (char c : std::string("000000001")) r.Byte(static_cast<uint8_t>(c));
  r.Byte(0x01).Byte(0x02);
  return r.Frame();
}

void EmulatedReader::AddUser(const std::vector<uint8_t>& p, bool model3040) {
  const uint16_t code = WordAt(p, 1);
  User& u = users_[code];
  u.mode = ByteAt(p, 0);
  for (size_t i = 0; i < 4; ++i) u.attributes[i] = ByteAt(p, 3 + i);
  for (size_t i = 0; i < 10; ++i) u.identifier[i] = ByteAt(p, 7 + i);
  for (size_t i = 0; i < 16; ++i) u.block[i] = ByteAt(p, 17 + i);
  const size_t size = model3040 ? 400 : 404, first = model3040 ? 33 + 27 : 33 + 28;
  if (p.size() >= first + 2 * size) {
    u.template1.assign(p.begin() + first, p.begin() + first + size);
    u.template2.assign(p.begin() + first + size, p.begin() + first + 2 * size);
  }
}

std::optional<std::string> EmulatedReader::Handle(uint8_t address, uint8_t code, const std::vector<uint8_t>& p) {
  if (address == kBroadcast) {
    if (code == 0xF0) std::copy_n(p.begin(), std::min<size_t>(6, p.size()), clock_.begin());
    return std::nullopt;  // many readers hear a broadcast: none answers
  }
  if (address != address_ && !(address == 0 && answersZero_)) return std::nullopt;
  if (unknown_.count(code)) return Reply(address_, kErrorReply).Byte(kUnknownCommand).Frame();

  switch (code) {
    case 0x00: return EventReply(code, events_.empty() ? nullptr : &events_.front());
    case 0x01:
      if (!events_.empty()) events_.pop_front();
      return Status(code);
    case 0x02:
      events_.clear();
      return Status(code);
    case 0x03:
      if (!p.empty()) return Status(code);  // new mobile address
      return Reply(address_, code)
          .Byte(locked_ ? 1 : 0)
          .Word(static_cast<uint32_t>(events_.size()))
          .Byte(static_cast<uint8_t>(users_.size()))
          .Frame();
    case 0x04:
      if (mobile_) return ImageReply();
      return Reply(address_, code).Word(static_cast<uint32_t>(events_.size())).Word(10000).Frame();
    case 0x06: {
      if (mobile_) return Status(code);
      const size_t k = std::min<size_t>({ByteAt(p, 0), events_.size(), 255});
      Reply r(address_, code);
      r.Byte(static_cast<uint8_t>(k));
      for (size_t i = 0; i < k; ++i) {
        const Event& e = events_[i];
        r.Byte(e.type).Word(e.user).Byte(e.info[0]).Byte(e.info[1]).Byte(e.info[2]).Byte(e.info[3]).Byte(e.extra);
      }
      return r.Frame();
    }
    case 0x07:
      for (int i = 0; i < ByteAt(p, 0) && !events_.empty(); ++i) events_.pop_front();
      return Status(code);
    case 0x08:
    case 0x0C: {
      const uint16_t at = WordAt(p, 0);
      Event none;
      none.type = 0;
      const Event& e = at < log_.size() ? log_[at] : none;
      return Reply(address_, code)
          .Byte(e.type)
          .Word(e.user)
          .Byte(e.info[0])
          .Byte(e.info[1])
          .Byte(e.info[2])
          .Byte(e.info[3])
          .Byte(e.extra)
          .Frame();
    }
    case 0x09: return EventReply(code, log_.empty() ? nullptr : &log_.back());
    case 0x10:
      if (p.size() == 2) users_.erase(WordAt(p, 0));
      return Status(code);
    case 0x11:
      users_.clear();
      return Status(code);
    case 0x12: return PatternReply(WordAt(p, 0));
    case 0x13:
      if (p.size() == 844 || p.size() == 827) {
        const bool mobileRecord = p.size() == 827;
        const uint16_t user = mobileRecord ? static_cast<uint16_t>((p[1] & 15) * 10 + (p[2] & 15)) : DigitsAt(p, 1);
        const size_t size = mobileRecord ? 400 : 404, first = mobileRecord ? 27 : 28;
        User& u = users_[user];
        u.template1.assign(p.begin() + first, p.begin() + first + size);
        u.template2.assign(p.begin() + first + size, p.begin() + first + 2 * size);
      }
      return Status(code);
    case 0x14: {
      const auto it = users_.find(WordAt(p, 0));
      if (it == users_.end()) return Status(code, 1);
      const User& u = it->second;
      return Reply(address_, code)
          .Byte(0)
          .Word(it->first)
          .Word(0)
          .Block(u.block.data(), 16)
          .Word(0)
          .Block(u.attributes.data(), 4)
          .Frame();
    }
    case 0x15: return Reply(address_, code).Byte(0).Word(1).Frame();
    case 0x18: {
      Reply r(address_, code);
      r.Long(0).Word(404);
      for (int i = 0; i < 404; ++i) r.Byte(static_cast<uint8_t>(i * 31));
      return r.Frame();
    }
    case 0x19: cards_.erase(WordAt(p, 0)); return Status(code);
    case 0x1A: cards_.insert(WordAt(p, 0)); return Status(code);
    case 0x1D: {
      Reply r(address_, code);
      for (uint16_t v : parameters_) r.Word(v);
      return r.Frame();
    }
    case 0x1E:
      std::copy_n(p.begin(), std::min(p.size(), config_.size()), config_.begin());
      return Status(code);
    case 0x1F: return Reply(address_, code).Block(config_.data(), config_.size()).Frame();
    case 0x20: locked_ = true; return Status(code);
    case 0x21:
    case 0x22: locked_ = false; return Status(code);
    case 0x23:
      std::copy_n(p.begin(), std::min<size_t>(6, p.size()), clock_.begin());
      return Status(code);
    case 0x25:
      if (!p.empty()) return Status(code);  // operation mode
      return Reply(address_, code).Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Byte(6).Byte(config_[2]).Frame();
    case 0x28: return Reply(address_, code).Byte(kFirmware[0]).Byte(kFirmware[1]).Frame();
    case 0x37: {
      Reply r(address_, code);
      r.Byte(0).Word(1000);
      for (int i = 0; i < 16; ++i) r.Byte(0x20);
      r.Word(0).Byte(1).Byte(2).Byte(3).Byte(4).Word(5).Word(6);
      for (int i = 1; i <= 6; ++i) r.Byte(static_cast<uint8_t>(i));
      return r.Frame();
    }
    case 0x3A: return Reply(address_, code).Byte(0).Long(0x12345678).Frame();
    case 0x54:
      display_.assign(p.begin(), p.begin() + static_cast<long>(std::min<size_t>(32, p.size())));
      return Status(code);
    case 0x60:
      parameter_[ByteAt(p, 0)] = ByteAt(p, 1);
      return Status(code);
    case 0x61: return Reply(address_, code).Byte(0).Word(parameter_[ByteAt(p, 0)]).Frame();
    case 0x85: AddUser(p, false); return Status(code);
    case 0x86: users_.erase(WordAt(p, 1)); return Status(code);
    case 0x87: return UserDataReply(WordAt(p, 0));
    case 0x88: {
      User& u = users_[WordAt(p, 0)];
      for (size_t i = 0; i < 4; ++i) u.attributes[i] = ByteAt(p, 2 + i);
      for (size_t i = 0; i < 10; ++i) u.identifier[i] = ByteAt(p, 6 + i);
      for (size_t i = 0; i < 16; ++i) u.block[i] = ByteAt(p, 16 + i);
      return Status(code);
    }
    case 0x8D: AddUser(p, true); return Status(code);
    case 0x05: case 0x0A: case 0x0B: case 0x0D: case 0x16: case 0x17: case 0x1B: case 0x1C: case 0x24:
    case 0x26: case 0x27: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x30: case 0x31:
    case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x38: case 0x39: case 0x55: case 0x62:
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x89: case 0x8A: case 0x8B: case 0xF1:
      return Status(code);
    default:
      return Reply(address_, kErrorReply).Byte(kUnknownCommand).Frame();
  }
}

}  // namespace emulator
