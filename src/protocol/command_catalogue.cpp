/*
 * Turns a command and its argument slots into one request sent through the protocol object.
 * SendRequest looks up the command's row, settles the address, raises the mode flag, and then
 * either calls the row's own builder or has BuildLayout fill a payload for SendBlock. Layout text
 * is a string of letters with optional counts, which NextToken splits for both BuildLayout and
 * LayoutPayloadBytes, so the two must accept the same letters. The count of characters sent
 * finally becomes the caller's result by the row's rule.
 */
#include "protocol/command_catalogue.h"

#include <cctype>
#include <cstdlib>

#include "protocol/cBioProtocol.h"
#include "protocol/display_frame.h"
#include "protocol/record_builders.h"

namespace tarvik {

using namespace command;

namespace {

// Indexed by the Command value: the enum and these rows expand the same include, which keeps their
// order alike.
constexpr Row kCommands[] = {
#define TARVIK_COMMAND(name, code, address, layout, length, result, mode, builder) \
  {#name, code, address, layout, length, result, mode, builder},
#include "protocol/command_table.inc"
#undef TARVIK_COMMAND
};
static_assert(sizeof kCommands / sizeof kCommands[0] == static_cast<size_t>(Command::kCount));
// The server's answers are display frames: the display request's code.
static_assert(kCommands[static_cast<size_t>(Command::SendMessageToDisplay)].code == kDisplayCode);

// Requests whose payload is a secret (the smart-card PIN and reader keys):
// once sent, their frame is wiped from the transmit buffer rather than kept
// there in the clear for GetTransBf.
constexpr Command kSecretCommands[] = {Command::SetSmartCardPIN, Command::SetSmartCardReaderKey};

// Requests that change the reader's own address, whose reply may come from
// the new one.
constexpr Command kAnswersFromAnyAddress[] = {Command::SetNewMobileAddress, Command::SetBroadcastAddress};

template <size_t N>
bool IsOneOf(Command c, const Command (&list)[N]) {
  for (Command listed : list)
    if (c == listed) return true;
  return false;
}

// One step of a layout: its letter and count ("b6" is b with 6).
struct Token {
  char kind = 0;
  uint32_t count = 1;
};

// Needs p on a letter, not on the terminator; both callers test that in their loop condition.
// Returns the position after the token.
const char* NextToken(const char* p, Token& t) {
  t.kind = *p++;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    char* end = nullptr;
    t.count = static_cast<uint32_t>(std::strtoul(p, &end, 10));
    p = end;
  } else {
    t.count = 1;
  }
  return p;
}

constexpr size_t kMaxLayoutPayload = 256;

// Fills payload from args following layout; the payload size, or -1 when an
// argument is missing (a null block) or the layout is malformed.
int32_t BuildLayout(const char* layout, const Slots& args, uint8_t* payload) {
  size_t out = 0, arg = 0;
  auto room = [&](size_t n) { return out + n <= kMaxLayoutPayload; };
  for (const char* p = layout; *p;) {
    Token t;
    p = NextToken(p, t);
    switch (t.kind) {
      case 'b':
        if (!room(t.count)) return -1;
        for (uint32_t i = 0; i < t.count; ++i) payload[out++] = args.Byte(arg++);
        break;
      case 'w':
        if (!room(2 * t.count)) return -1;
        for (uint32_t i = 0; i < t.count; ++i) {
          const uint32_t w = args.Word(arg++);
          payload[out++] = static_cast<uint8_t>(w >> 8);
          payload[out++] = static_cast<uint8_t>(w);
        }
        break;
      case 'z':
        if (!room(t.count)) return -1;
        for (uint32_t i = 0; i < t.count; ++i) payload[out++] = 0;
        break;
      case 'B': {
        const uint8_t* block = args.Block(arg++);
        if (block == nullptr || !room(t.count)) return -1;
        for (uint32_t i = 0; i < t.count; ++i) payload[out++] = block[i];
        break;
      }
      case 'I': {
        const uint8_t* text = args.Block(arg++);
        if (text == nullptr || !room(kIdentifierBytes)) return -1;
        ConvertIdentifier(reinterpret_cast<const char*>(text), payload + out);
        out += kIdentifierBytes;
        break;
      }
      default:
        return -1;
    }
  }
  return static_cast<int32_t>(out);
}

// Only raises a flag; kNone leaves all of them as they are.
void SetModeFlag(cBioProtocol& protocol, ModeFlag mode) {
  switch (mode) {
    case kCapacitive: protocol.SetCapacitiveMode(1); break;
    case kPattern3040: protocol.SetPattern3040Mode(1); break;
    case kMobile: protocol.SetMobileMode(1); break;
    case kSchool: protocol.SetSchoolMode(1); break;
    case kNone: break;
  }
}

}  // namespace

Slots Slots::Tail(size_t n) const {
  Slots tail;
  for (size_t i = n; i < count_; ++i) tail.Put(slot_[i]);
  return tail;
}

// Does no range check: c must be below kCount, which SendRequest tests first.
const Row& CommandRow(Command c) { return kCommands[static_cast<size_t>(c)]; }

int32_t LayoutPayloadBytes(const char* layout) {
  size_t bytes = 0;
  for (const char* p = layout; *p;) {
    Token t;
    p = NextToken(p, t);
    switch (t.kind) {
      case 'b': case 'z': case 'B': bytes += t.count; break;
      case 'w': bytes += 2 * t.count; break;
      case 'I': bytes += kIdentifierBytes; break;
      default: return -1;
    }
  }
  return static_cast<int32_t>(bytes);
}

int32_t SendRequest(cBioProtocol& protocol, Command c, const Slots& args) {
  if (c >= Command::kCount) return 0;
  const Row& row = CommandRow(c);
  uint8_t address = 0;
  // Under kZero and kBroadcast no slot holds an address, so the layout starts at the first
  // argument.
  Slots rest = args;
  switch (row.address) {
    case kGiven:
      address = args.Byte(0);
      rest = args.Tail(1);
      break;
    case kZero: address = 0; break;
    case kBroadcast: address = kBroadcastAddress; break;
  }

  // Before the send, since the flag picks the layout by which the reply is decoded.
  SetModeFlag(protocol, row.mode);

  FrameSent f{0, 0};
  if (row.builder != nullptr) {
    f = row.builder(protocol, address, rest);
  } else {
    uint8_t payload[kMaxLayoutPayload];
    const int32_t n = BuildLayout(row.layout, rest, payload);
    if (n < 0) return 0;
    // Each payload byte takes two characters: 3 bytes make 8 + 6 = 14.
    f = {protocol.SendBlock(address, row.code, payload, n), cBioProtocol::kFrameOverhead + 2 * n};
  }
  // Only after the send, which builds the frame in that buffer.
  if (IsOneOf(c, kSecretCommands)) protocol.WipeTransmitBuffer();
  if (IsOneOf(c, kAnswersFromAnyAddress)) protocol.AcceptReplyFromAnyAddress();
  if (row.result == kCharacters) return f.sent;
  // A partly sent frame counts as failure, and so does length 0, even though sent then equals it.
  return f.length > 0 && f.sent == f.length ? 1 : 0;
}

}  // namespace tarvik
