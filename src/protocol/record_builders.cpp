/*
 * Lays out the request payloads whose fields need converting, packing or checking, and sends each
 * as one frame. A Build function takes the fields out of the command table's argument slots and
 * passes them to its Send counterpart. That one refuses missing blocks before it builds anything,
 * appends the fields in wire order to a local Record and hands the bytes to the protocol object
 * with the command's code. Nothing is kept between calls, and the order of the append calls is the
 * record's layout, so moving one changes what goes out.
 */
#include "protocol/record_builders.h"

#include <cstring>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"

namespace tarvik {

namespace {


// Closes the records that carry 404-byte templates; those with 400-byte templates go out without
// it.
constexpr uint8_t kPatternTrailer[8] = {0x20, 0x04, 0x01, 0x01, 0x02, 0x13, 0x48, 0x05};
constexpr size_t kSirenEntries = 100;
// The fixed fields ahead of a variable-length block, and the longest block
// whose frame still fits the transmit buffer.
constexpr uint32_t kCapacitiveHeaderBytes = 60;
// 1 + 2 + 2 + 2 + 16 + 2 + 4 + 2, as SendRecordSmartCard appends them; a field added there must be
// counted here too, or the length limit below no longer matches the record.
constexpr uint32_t kSmartCardHeaderBytes = 31;
constexpr uint32_t kMaxCapacitivePattern = cBioProtocol::kMaxPayload - kCapacitiveHeaderBytes;
constexpr uint32_t kMaxSmartCardData = cBioProtocol::kMaxPayload - kSmartCardHeaderBytes;

// Appends big-endian fields to a record.
class Record {
 public:
  // The reserve only saves reallocations; what is sent follows from the bytes actually appended.
  explicit Record(size_t reserve = 0) { bytes_.reserve(reserve); }
  // Keeps the low 8 bits, which Word relies on: 0x11234 goes out as 12 34, its upper bits dropped.
  Record& Byte(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Record& Word(uint32_t v) { return Byte(v >> 8).Byte(v); }
  Record& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Copies n bytes at once, so p need not outlive the call. A null p is acceptable only with n 0,
  // as for an empty capacitive pattern.
  Record& Block(const uint8_t* p, size_t n) {
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  // Pairs SendBlock's result with the frame's length in characters, two for each payload byte plus
  // the overhead. The length is worked out from the record alone, whatever SendBlock returns.
  FrameSent Send(cBioProtocol& p, uint8_t address, uint8_t code) const {
    const int32_t n = static_cast<int32_t>(bytes_.size());
    return {p.SendBlock(address, code, bytes_.data(), n), cBioProtocol::kFrameOverhead + 2 * n};
  }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr FrameSent kNothingSent{0, 0};

// Appends 33 bytes: 1 mode, 2 user code, 4 attributes, 10 identifier, 16 user block. The pointers
// are used unchecked, so callers test the identifier and the user block first. The code's word
// holds only its low 16 bits: 70000 is written as 4464, while the digits of a pattern record still
// read "70000".
void AppendUserHeader(Record& r, uint8_t recordMode, uint32_t userCode, const uint8_t attributes[4],
                      const uint8_t* identifier20, const uint8_t* userBlock16) {
  uint8_t identifier[kIdentifierBytes];
  ConvertIdentifier(reinterpret_cast<const char*>(identifier20), identifier);
  r.Byte(recordMode).Word(userCode).Block(attributes, 4).Block(identifier, kIdentifierBytes).Block(userBlock16, 16);
}

// 00, the user code's five digits, zero bytes, the two templates.
void AppendPatternRecord(Record& r, uint32_t userCode, size_t zeros, const uint8_t* t1, const uint8_t* t2,
                         size_t templateBytes) {
  uint8_t digits[5];
  UserCodeDigits(userCode, digits);
  r.Byte(0).Block(digits, 5).Zeros(zeros).Block(t1, templateBytes).Block(t2, templateBytes);
}

// Gathers four consecutive argument slots, one byte from each, into the array form that the Send
// functions take.
void Attributes(const Slots& a, size_t first, uint8_t out[4]) {
  for (size_t i = 0; i < 4; ++i) out[i] = a.Byte(first + i);
}


}  // namespace

// Reads exactly 20 characters and needs no terminator. "1A" gives 0x1A, but "1a" gives 0x11, since
// lower-case "a" is 0x61 and keeps only its low four bits. hex::DecodeDigit would read that "a" as
// 0, so the two are not interchangeable.
void ConvertIdentifier(const char* text20, uint8_t* out10) {
  auto value = [](char c) -> uint8_t {
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return static_cast<uint8_t>(c & 0x0F);
  };
  for (size_t i = 0; i < kIdentifierBytes; ++i)
    out10[i] = static_cast<uint8_t>(value(text20[2 * i]) * 16 + value(text20[2 * i + 1]));
}

void UserCodeDigits(uint32_t userCode, uint8_t* out5) {
  // The one digit without a modulo: 123456 gives '0' + 12, the character "<", and so "<3456".
  // Codes up to 99999 give plain digits, 42 becoming "00042".
  out5[0] = static_cast<uint8_t>('0' + userCode / 10000);
  out5[1] = static_cast<uint8_t>('0' + userCode / 1000 % 10);
  out5[2] = static_cast<uint8_t>('0' + userCode / 100 % 10);
  out5[3] = static_cast<uint8_t>('0' + userCode / 10 % 10);
  out5[4] = static_cast<uint8_t>('0' + userCode % 10);
}

// Modes 1 and 2 add the pattern record; any other mode sends the 33-byte header alone and may
// leave the templates null. With patterns the record is 33 + 836 + 8 = 877 bytes, and each
// template must have 404 readable bytes.
FrameSent SendAddUser(cBioProtocol& p, uint8_t address, uint8_t recordMode, uint32_t userCode,
                      const uint8_t attributes[4], const uint8_t* identifier20, const uint8_t* userBlock16,
                      const uint8_t* template1, const uint8_t* template2) {
  const bool withPattern = recordMode == 1 || recordMode == 2;
  if (!identifier20 || !userBlock16 || (withPattern && (!template1 || !template2))) return kNothingSent;
  Record r(877);
  AppendUserHeader(r, recordMode, userCode, attributes, identifier20, userBlock16);
  if (withPattern) {
    AppendPatternRecord(r, userCode, 22, template1, template2, kTemplateBytes);
    r.Block(kPatternTrailer, sizeof kPatternTrailer);
  }
  return r.Send(p, address, CommandRow(Command::AddUser).code);
}

// Unlike SendAddUser, only mode 1 brings the patterns here; mode 2 sends just the header. The full
// record is 33 + 1 + 5 + 21 + 2 * 400 = 860 bytes.
FrameSent SendAddUser3040(cBioProtocol& p, uint8_t address, uint8_t recordMode, uint32_t userCode,
                          const uint8_t attributes[4], const uint8_t* identifier20, const uint8_t* userBlock16,
                          const uint8_t* template1, const uint8_t* template2) {
  const bool withPattern = recordMode == 1;
  if (!identifier20 || !userBlock16 || (withPattern && (!template1 || !template2))) return kNothingSent;
  Record r(860);
  AppendUserHeader(r, recordMode, userCode, attributes, identifier20, userBlock16);
  if (withPattern) AppendPatternRecord(r, userCode, 21, template1, template2, kTemplate3040Bytes);
  return r.Send(p, address, CommandRow(Command::AddUser3040).code);
}

// The same 844 bytes that follow the header in SendAddUser: 1 + 5 + 22 + 2 * 404, then the 8-byte
// trailer.
FrameSent SendRecordPattern(cBioProtocol& p, uint8_t address, uint32_t userCode, const uint8_t* template1,
                            const uint8_t* template2) {
  if (!template1 || !template2) return kNothingSent;
  Record r(844);
  AppendPatternRecord(r, userCode, 22, template1, template2, kTemplateBytes);
  r.Block(kPatternTrailer, sizeof kPatternTrailer);
  return r.Send(p, address, CommandRow(Command::RecordPattern).code);
}

FrameSent SendRecordPatternCapacitive(cBioProtocol& p, uint8_t address, uint32_t userCode,
                                      const uint8_t* userBlock16, uint32_t value1, const uint8_t attributes[4],
                                      const uint8_t* block28, uint32_t value2, uint32_t patternLength,
                                      const uint8_t* pattern) {
  // Exactly the length given goes out while the frame fits (its 16-bit
  // field carries the low 16 bits); a longer one builds nothing.
  const uint32_t length = patternLength;
  // The length is tested on its own before it is added to the header size, so the sum below cannot
  // wrap. A length of 0 is valid and needs no pattern.
  if (length > kMaxCapacitivePattern || !userBlock16 || !block28 || (length > 0 && !pattern)) return kNothingSent;
  Record r(kCapacitiveHeaderBytes + length);
  // 56 counts the bytes between this word and the length word: 2 + 2 + 16 + 2 + 4 + 28 + 2.
  // GetRequestPatternCapacitive tests for the same number in replies before it hands out the
  // 28-byte block.
  r.Word(56).Word(userCode).Zeros(2).Block(userBlock16, 16).Word(value1).Block(attributes, 4).Block(block28, 28);
  r.Word(value2).Word(length).Block(pattern, length);
  return r.Send(p, address, CommandRow(Command::RecordPattern).code);
}

// Packs 100 entries of 11 bytes into 4 bytes each, 400 in all, so the table must have 1100
// readable bytes.
FrameSent SendSirenTable(cBioProtocol& p, uint8_t address, const uint8_t* table1100) {
  if (!table1100) return kNothingSent;
  Record r(4 * kSirenEntries);
  for (size_t k = 0; k < kSirenEntries; ++k) {
    const uint8_t* entry = table1100 + 11 * k;
    uint32_t packed = 0;
    // Bytes 2 to 9 become one byte, the first of them in bit 0: ones at entry[2] and entry[4] give
    // 1 + 4 = 5. They are added, not masked, so a value above 1 carries into the higher bits.
    for (size_t j = 0; j < 8; ++j) packed += static_cast<uint32_t>(entry[2 + j]) << j;
    r.Byte(entry[0]).Byte(entry[1]).Byte(packed).Byte(entry[10]);
  }
  return r.Send(p, address, CommandRow(Command::SetSirenTable).code);
}

FrameSent SendRecordSmartCard(cBioProtocol& p, uint32_t value1, uint32_t value2, const uint8_t* userBlock16,
                              uint32_t value3, const uint8_t attributes[4], uint32_t dataLength,
                              const uint8_t* data) {
  const uint32_t length = dataLength;  // as for the capacitive pattern
  if (length > kMaxSmartCardData || !userBlock16 || (length > 0 && !data)) return kNothingSent;
  Record r(kSmartCardHeaderBytes + length);
  r.Byte(0).Word(value1).Word(value2).Zeros(2).Block(userBlock16, 16).Word(value3).Block(attributes, 4);
  r.Word(length).Block(data, length);
  // This record goes to address 0, which is why the function takes no address.
  return r.Send(p, 0, CommandRow(Command::RecordSmartCard).code);
}

namespace {

// The mobile user key: user code modulo 100 as two digits, the second byte
// modulo 10 as one, then the 6-byte block.
void AppendMobileKey(Record& r, uint32_t userCode, uint8_t secondByte, const uint8_t* block6) {
  // Code 1234 with second byte 57 gives "34" and "7", so codes that differ by a multiple of 100
  // share a key. Recording and deleting both build the key here, which keeps them naming the same
  // user.
  const uint32_t code = userCode % 100;
  r.Byte('0' + code / 10).Byte('0' + code % 10).Byte('0' + secondByte % 10).Block(block6, 6);
}

}  // namespace

FrameSent SendRecordMobileUser(cBioProtocol& p, uint8_t address, uint32_t userCode, uint8_t secondByte,
                               const uint8_t* block6, const uint8_t* template1, const uint8_t* template2) {
  if (!block6 || !template1 || !template2) return kNothingSent;
  Record r(827);
  r.Byte(0);
  AppendMobileKey(r, userCode, secondByte, block6);
  // 1 + 9 + 17 puts the templates at offset 27, where the 3040 pattern record has them after 1 + 5
  // + 21.
  r.Zeros(17).Block(template1, kTemplate3040Bytes).Block(template2, kTemplate3040Bytes);
  return r.Send(p, address, CommandRow(Command::RecordPattern).code);
}

FrameSent SendDeleteMobileUser(cBioProtocol& p, uint8_t address, uint32_t userCode, uint8_t secondByte,
                               const uint8_t* block6) {
  if (!block6) return kNothingSent;
  Record r(9);
  AppendMobileKey(r, userCode, secondByte, block6);
  return r.Send(p, address, CommandRow(Command::DeleteMobileUser).code);
}

// ---- as the command table calls them ---------------------------------------

namespace {

// Where each record's fields stand among the export's arguments after the
// reader address (the order of the export table's parameters).
namespace user {
// Each enumerator is a slot index, and the attributes take four slots: kAttributes is 2, so
// kIdentifier is 6 and kTemplate2 is 9. A changed parameter order in the export must be matched
// here.
enum : size_t { kMode, kCode, kAttributes, kIdentifier = kAttributes + 4, kBlock, kTemplate1, kTemplate2 };
}
namespace capacitive {
enum : size_t { kCode, kBlock, kValue1, kAttributes, kBlock28 = kAttributes + 4, kValue2, kLength, kPattern };
}
namespace smartcard {
enum : size_t { kValue1, kValue2, kBlock, kValue3, kAttributes, kLength = kAttributes + 4, kData };
}

}  // namespace

FrameSent BuildAddUser(cBioProtocol& p, uint8_t address, const Slots& a) {
  uint8_t attributes[4];
  Attributes(a, user::kAttributes, attributes);
  return SendAddUser(p, address, a.Byte(user::kMode), a.Value(user::kCode), attributes, a.Block(user::kIdentifier),
                     a.Block(user::kBlock), a.Block(user::kTemplate1), a.Block(user::kTemplate2));
}

FrameSent BuildAddUser3040(cBioProtocol& p, uint8_t address, const Slots& a) {
  uint8_t attributes[4];
  Attributes(a, user::kAttributes, attributes);
  return SendAddUser3040(p, address, a.Byte(user::kMode), a.Value(user::kCode), attributes,
                         a.Block(user::kIdentifier), a.Block(user::kBlock), a.Block(user::kTemplate1),
                         a.Block(user::kTemplate2));
}

FrameSent BuildRecordPattern(cBioProtocol& p, uint8_t address, const Slots& a) {
  return SendRecordPattern(p, address, a.Value(0), a.Block(1), a.Block(2));
}

FrameSent BuildRecordPatternCapacitive(cBioProtocol& p, uint8_t address, const Slots& a) {
  using namespace capacitive;
  uint8_t attributes[4];
  Attributes(a, kAttributes, attributes);
  return SendRecordPatternCapacitive(p, address, a.Value(kCode), a.Block(kBlock), a.Value(kValue1), attributes,
                                     a.Block(kBlock28), a.Value(kValue2), a.Value(kLength), a.Block(kPattern));
}

FrameSent BuildSirenTable(cBioProtocol& p, uint8_t address, const Slots& a) {
  return SendSirenTable(p, address, a.Block(0));
}

// The address is accepted for the signature shared with the other Build functions and then
// ignored.
FrameSent BuildRecordSmartCard(cBioProtocol& p, uint8_t, const Slots& a) {
  using namespace smartcard;
  uint8_t attributes[4];
  Attributes(a, kAttributes, attributes);
  return SendRecordSmartCard(p, a.Value(kValue1), a.Value(kValue2), a.Block(kBlock), a.Value(kValue3), attributes,
                             a.Value(kLength), a.Block(kData));
}

FrameSent BuildRecordMobileUser(cBioProtocol& p, uint8_t address, const Slots& a) {
  return SendRecordMobileUser(p, address, a.Value(0), a.Byte(1), a.Block(2), a.Block(3), a.Block(4));
}

FrameSent BuildDeleteMobileUser(cBioProtocol& p, uint8_t address, const Slots& a) {
  return SendDeleteMobileUser(p, address, a.Value(0), a.Byte(1), a.Block(2));
}

}  // namespace tarvik
