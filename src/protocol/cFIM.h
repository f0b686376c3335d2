// The FIM work area: 405 bytes into which a fingerprint template written as
// hexadecimal text is decoded (a 404-byte template fills the first 404).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvik {

class cFIM {
 public:
  static constexpr size_t kSize = 405;
  // The longest hexadecimal text the area can take.
  static constexpr size_t kMaxTextLength = 2 * kSize;

  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

 private:
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace tarvik
