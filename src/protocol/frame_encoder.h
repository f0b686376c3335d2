// The one encoder of outgoing frames: "[" address command payload checksum
// "]", every byte as two upper-case hexadecimal digits, the checksum the low
// 8 bits of the sum of address, command and payload bytes. Requests and the
// display frames that the server sends back to connected readers are both
// written here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/hex_codec.h"

namespace tarvik::frame {

// "[", two address digits, two command digits, two checksum digits, "]".
constexpr size_t kOverhead = 8;

constexpr size_t EncodedLength(size_t payloadBytes) { return kOverhead + 2 * payloadBytes; }

// Writes EncodedLength(count) characters to out (no terminator) and returns
// the checksum.
inline uint8_t EncodeRequest(uint8_t address, uint8_t command, const uint8_t* payload, size_t count, uint8_t* out) {
  size_t pos = 0;
  uint32_t sum = 0;
  auto put = [&](uint8_t value) {
    out[pos++] = hex::EncodeNibble(value >> 4);
    out[pos++] = hex::EncodeNibble(value);
  };
  out[pos++] = '[';
  put(address);
  put(command);
  sum = static_cast<uint32_t>(address) + command;
  for (size_t i = 0; i < count; ++i) {
    put(payload[i]);
    sum += payload[i];
  }
  const auto checksum = static_cast<uint8_t>(sum);
  put(checksum);
  out[pos] = ']';
  return checksum;
}

}  // namespace tarvik::frame
