/*
 * Encodes the frame's bytes as hexadecimal digit pairs between brackets, summing them for the
 * checksum.
 */
#include "server/display_frame.h"

#include "protocol/hex_codec.h"

namespace tarvik {

void BuildDisplayFrame(uint8_t address, const uint8_t* text32, uint8_t finalByte, char* out) {
  size_t pos = 0;
  uint32_t sum = 0;
  auto put = [&](uint8_t b) {
    out[pos++] = static_cast<char>(hex::EncodeNibble(b >> 4));
    out[pos++] = static_cast<char>(hex::EncodeNibble(b));
  };
  out[pos++] = '[';
  put(address);
  put(kDisplayCode);
  sum = address + kDisplayCode;
  for (size_t i = 0; i < kDisplayTextLength; ++i) {
    put(text32[i]);
    sum += text32[i];
  }
  put(finalByte);
  sum += finalByte;
  // Only the sum's low byte: address 1, 32 spaces and final 0 give 0x455, sent as 55.
  put(static_cast<uint8_t>(sum));
  // Character 74; no terminating zero follows.
  out[pos++] = ']';
}

}  // namespace tarvik
