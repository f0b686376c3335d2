// The 74-character display frame that puts 32 characters on a reader's
// display: "[" address 54 text final checksum "]". The host's answers to
// connected readers are display frames, byte for byte the frame of
// SendMessageToDisplay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/frame_encoder.h"

namespace tarvik {

constexpr size_t kDisplayTextLength = 32;
constexpr size_t kDisplayFrameLength = frame::EncodedLength(kDisplayTextLength + 1);
constexpr uint8_t kDisplayCode = 0x54;

// text32 holds exactly 32 bytes; out receives 74 characters.
inline void BuildDisplayFrame(uint8_t address, const uint8_t* text32, uint8_t finalByte, char* out) {
  uint8_t payload[kDisplayTextLength + 1];
  std::memcpy(payload, text32, kDisplayTextLength);
  payload[kDisplayTextLength] = finalByte;
  frame::EncodeRequest(address, kDisplayCode, payload, sizeof payload, reinterpret_cast<uint8_t*>(out));
}

}  // namespace tarvik
