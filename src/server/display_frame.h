// The 74-character display frame that puts 32 characters on a reader's
// display: "[" address 54 text final checksum "]". The host's answers to
// connected readers are display frames, byte for byte the frame of
// SendMessageToDisplay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

constexpr size_t kDisplayFrameLength = 74;
constexpr size_t kDisplayTextLength = 32;
constexpr uint8_t kDisplayCode = 0x54;

// text32 holds exactly 32 bytes; out receives 74 characters.
void BuildDisplayFrame(uint8_t address, const uint8_t* text32, uint8_t finalByte, char* out);

}  // namespace tarvik
