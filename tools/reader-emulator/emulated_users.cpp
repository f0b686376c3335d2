// The emulated reader's users, their templates and its cards.
#include <cstdio>
#include <string>

#include "emulated_reader.h"
#include "protocol/hex_codec.h"
#include "reply_frame.h"

namespace emulator {

namespace {

constexpr uint8_t kTrailer[8] = {0x20, 0x04, 0x01, 0x01, 0x02, 0x13, 0x48, 0x05};
constexpr uint8_t kNoSuchUser = 0x01;
constexpr size_t kTemplateBytes = 404, kTemplate3040Bytes = 400;
// Pattern records: the plain one (00, five digits, 22 zeros, two 404-byte
// templates, the trailer) and the mobile one (two digits, one, six, and
// 400-byte templates).
constexpr size_t kPatternRecordBytes = 844, kMobileRecordBytes = 827;
constexpr size_t kPatternTemplatesAt = 28, kMobileTemplatesAt = 27;
// AddUser: the 33-byte user header, then a pattern record without trailer.
constexpr size_t kUserHeaderBytes = 33;

// Pads with zeros, so 42 becomes "00042". A 16-bit code has at most five digits, which the buffer
// holds with its terminator.
std::string Digits5(uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%05u", code);
  return text;
}

}  // namespace

// A user who exists but has no template gets the same status as one who does not exist.
std::string EmulatedReader::PatternReply(uint16_t userCode) const {
  const auto it = users_.find(userCode);
  if (it == users_.end() || it->second.template1.empty()) return Status(0x12, kNoSuchUser);
  const User& u = it->second;
  Reply r(address_, 0x12);
  r.Byte(0).Byte(0);
  for (char c : Digits5(userCode)) r.Byte(static_cast<uint8_t>(c));
  // The size of the stored template picks the layout. After the status byte both come to 844
  // bytes: 1 + 5 + 22 + 808 + 8 here, and 1 + 5 + 21 + 800 + 17 in the other branch. The templates
  // start at 28 or 27, the offsets at which OnRecordPattern reads them.
  if (u.template1.size() == kTemplateBytes) {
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
  if (it == users_.end()) return Status(0x87, kNoSuchUser);
  const User& u = it->second;
  Reply r(address_, 0x87);
  r.Byte(0).Word(userCode).Block(u.attributes.data(), 4);
  std::string identifier;
  // The ten bytes go out as twenty hex digits, high nibble first.
  for (uint8_t b : u.identifier) {
    identifier += static_cast<char>(tarvik::hex::EncodeNibble(b >> 4));
    identifier += static_cast<char>(tarvik::hex::EncodeNibble(b));
  }
  r.Text(identifier).Block(u.block.data(), u.block.size());
  return r.Frame();
}

// Adds a user or overwrites one with the same code. A payload too short for both templates still
// sets the header fields, and templates stored earlier stay.
void EmulatedReader::AddUser(const Payload& p, bool model3040) {
  const uint16_t code = WordAt(p, 1);
  User& u = users_[code];
  u.mode = ByteAt(p, 0);
  for (size_t i = 0; i < 4; ++i) u.attributes[i] = ByteAt(p, 3 + i);
  for (size_t i = 0; i < 10; ++i) u.identifier[i] = ByteAt(p, 7 + i);
  for (size_t i = 0; i < 16; ++i) u.block[i] = ByteAt(p, 17 + i);
  const size_t size = model3040 ? kTemplate3040Bytes : kTemplateBytes;
  // The templates start at 33 + 28 = 61, so 869 bytes are needed for the pair. For model3040 they
  // start at 60 and 860 bytes are enough.
  const size_t first = kUserHeaderBytes + (model3040 ? kMobileTemplatesAt : kPatternTemplatesAt);
  if (p.size() >= first + 2 * size) {
    u.template1.assign(p.begin() + first, p.begin() + first + size);
    u.template2.assign(p.begin() + first + size, p.begin() + first + 2 * size);
  }
}

std::string EmulatedReader::OnDeleteMobileUser(uint8_t code, const Payload& p) {
  // A payload of another length removes nobody, and the reply carries status 0 in either case.
  if (p.size() == 2) users_.erase(WordAt(p, 0));
  return Status(code);
}

std::string EmulatedReader::OnDeleteAllUsers(uint8_t code, const Payload&) {
  users_.clear();
  return Status(code);
}

std::string EmulatedReader::OnRequestPattern(uint8_t, const Payload& p) { return PatternReply(WordAt(p, 0)); }

std::string EmulatedReader::OnRecordPattern(uint8_t code, const Payload& p) {
  // The length alone tells the two records apart. A record of any other length stores nothing and
  // is still answered with status 0.
  if (p.size() == kPatternRecordBytes || p.size() == kMobileRecordBytes) {
    const bool mobileRecord = p.size() == kMobileRecordBytes;
    // The low four bits of an ASCII digit are its value, so the mobile digits "42" (0x34, 0x32)
    // give 4 * 10 + 2 = 42.
    const uint16_t user = mobileRecord ? static_cast<uint16_t>((p[1] & 15) * 10 + (p[2] & 15)) : DigitsAt(p, 1);
    const size_t size = mobileRecord ? kTemplate3040Bytes : kTemplateBytes;
    const size_t first = mobileRecord ? kMobileTemplatesAt : kPatternTemplatesAt;
    // An unknown code creates a user with blank attributes here. For a known one only the
    // templates change.
    User& u = users_[user];
    u.template1.assign(p.begin() + first, p.begin() + first + size);
    u.template2.assign(p.begin() + first + size, p.begin() + first + 2 * size);
  }
  return Status(code);
}

std::string EmulatedReader::OnSpecificData(uint8_t code, const Payload& p) {
  const auto it = users_.find(WordAt(p, 0));
  if (it == users_.end()) return Status(code, kNoSuchUser);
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

std::string EmulatedReader::OnUserSuperior(uint8_t code, const Payload&) {
  return Reply(address_, code).Byte(0).Word(1).Frame();
}

std::string EmulatedReader::OnTemplateCapture(uint8_t code, const Payload&) {
  Reply r(address_, code);
  r.Long(0).Word(kTemplateBytes);
  // A made-up template: the product is cut to its low byte, so byte 9 is 279 - 256 = 23, and the
  // sequence repeats after 256 bytes.
  for (size_t i = 0; i < kTemplateBytes; ++i) r.Byte(static_cast<uint8_t>(i * 31));
  return r.Frame();
}

std::string EmulatedReader::OnDeleteCard(uint8_t code, const Payload& p) {
  // Erasing a number that is not there does nothing, and adding one twice keeps a single entry, so
  // both requests can be repeated.
  cards_.erase(WordAt(p, 0));
  return Status(code);
}

std::string EmulatedReader::OnAddCard(uint8_t code, const Payload& p) {
  cards_.insert(WordAt(p, 0));
  return Status(code);
}

std::string EmulatedReader::OnAddUser(uint8_t code, const Payload& p) {
  AddUser(p, false);
  return Status(code);
}

std::string EmulatedReader::OnAddUser3040(uint8_t code, const Payload& p) {
  AddUser(p, true);
  return Status(code);
}

std::string EmulatedReader::OnDeleteUser(uint8_t code, const Payload& p) {
  // The user code follows a leading byte here, as it does in AddUser, while OnDeleteMobileUser has
  // it at offset 0.
  users_.erase(WordAt(p, 1));
  return Status(code);
}

std::string EmulatedReader::OnReadUser(uint8_t, const Payload& p) { return UserDataReply(WordAt(p, 0)); }

std::string EmulatedReader::OnChangeUser(uint8_t code, const Payload& p) {
  // A code not yet known creates the user. There is no mode byte in front, so each field sits one
  // byte earlier than in AddUser, and the mode and templates keep their values.
  User& u = users_[WordAt(p, 0)];
  for (size_t i = 0; i < 4; ++i) u.attributes[i] = ByteAt(p, 2 + i);
  for (size_t i = 0; i < 10; ++i) u.identifier[i] = ByteAt(p, 6 + i);
  for (size_t i = 0; i < 16; ++i) u.block[i] = ByteAt(p, 16 + i);
  return Status(code);
}

}  // namespace emulator
