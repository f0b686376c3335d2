// The request side of the protocol as data: every request export is a row
// of protocol/commands.toml, sent by one function that applies the row's address
// rule, mode flag, payload layout (or record builder) and result rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvik {

class cBioProtocol;

// An export's arguments as they arrived, one slot each: integers as their
// 32 bits, pointers whole (so that they survive on 64-bit Linux). Reading a
// slot that was not passed gives 0 or a null pointer.
class Slots {
 public:
  static constexpr size_t kMax = 32;

  Slots() = default;
  template <typename... Args>
  explicit Slots(Args... args) {
    static_assert(sizeof...(Args) <= kMax, "an export with more arguments than a Slots holds");
    (Push(args), ...);
  }

  size_t Count() const { return count_; }
  uint32_t Value(size_t i) const { return i < count_ ? static_cast<uint32_t>(slot_[i]) : 0; }
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(Value(i)); }
  uint32_t Word(size_t i) const { return Value(i) & 0xFFFF; }
  const uint8_t* Block(size_t i) const { return i < count_ ? reinterpret_cast<const uint8_t*>(slot_[i]) : nullptr; }

  // The same arguments without the first `n`.
  Slots Tail(size_t n) const;

 private:
  void Push(int32_t value) { Put(static_cast<uintptr_t>(static_cast<uint32_t>(value))); }
  void Push(const void* pointer) { Put(reinterpret_cast<uintptr_t>(pointer)); }
  void Put(uintptr_t value) {
    if (count_ < kMax) slot_[count_++] = value;
  }

  std::array<uintptr_t, kMax> slot_{};
  size_t count_ = 0;
};

// What a builder did: characters the transport accepted, characters the
// frame has.
struct FrameSent {
  int32_t sent;
  int32_t length;
};

namespace command {

enum AddressRule : uint8_t { kGiven, kZero, kBroadcast };
enum ResultRule : uint8_t { kWholeFrame, kCharacters };
enum ModeFlag : uint8_t { kNone, kCapacitive, kPattern3040, kMobile, kSchool };

constexpr uint8_t kBroadcastAddress = 254;

// A record with layout work of its own; args are those after the address.
using RecordBuilder = FrameSent (*)(cBioProtocol& protocol, uint8_t address, const Slots& args);

struct Row {
  const char* name;
  uint8_t code;
  AddressRule address;
  const char* layout;
  int32_t frameLength;
  ResultRule result;
  ModeFlag mode;
  RecordBuilder builder;
};

}  // namespace command

enum class Command : uint16_t {
#define TARVIK_COMMAND(name, ...) name,
#include "protocol/command_table.inc"
#undef TARVIK_COMMAND
  kCount
};

const command::Row& CommandRow(Command c);

// Payload bytes of a layout, or -1 when the layout text is malformed.
int32_t LayoutPayloadBytes(const char* layout);

// Sends the request of row c with the export's arguments; the export's
// result.
int32_t SendRequest(cBioProtocol& protocol, Command c, const Slots& args);

}  // namespace tarvik
