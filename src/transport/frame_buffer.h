// One of the protocol object's two 160000-byte frame buffers.
//
// The buffer remembers how far it has been written since it was last
// cleared, so that clearing costs what the last frame used rather than the
// whole buffer, while what it holds stays the same as after a full clear.
// One zero byte always follows the usable area, so the buffer reads as
// zero-terminated text even when a frame fills it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik {

class FrameBuffer {
 public:
  static constexpr size_t kSize = 160000;

  size_t Size() const { return kSize; }
  const uint8_t* Data() const { return bytes_.data(); }
  const char* Text() const { return reinterpret_cast<const char*>(bytes_.data()); }

  // The byte at pos, or 0 outside the buffer.
  uint8_t At(size_t pos) const { return pos < kSize ? bytes_[pos] : 0; }

  // Zero everything written since the last clear.
  void Clear() {
    std::memset(bytes_.data(), 0, written_);
    written_ = 0;
  }

  // Copy n bytes to pos; false, writing nothing, when they would not fit.
  bool Write(size_t pos, const uint8_t* src, size_t n) {
    if (pos > kSize || n > kSize - pos) return false;
    if (n > 0) std::memcpy(bytes_.data() + pos, src, n);
    Touch(pos + n);
    return true;
  }

  bool Put(size_t pos, uint8_t value) {
    if (pos >= kSize) return false;
    bytes_[pos] = value;
    Touch(pos + 1);
    return true;
  }

  // Bytes from the start up to the furthest one written since the last
  // clear.
  size_t WrittenExtent() const { return written_; }

 private:
  void Touch(size_t end) {
    if (end > written_) written_ = end;
  }

  std::array<uint8_t, kSize + 1> bytes_{};
  size_t written_ = 0;
};

}  // namespace tarvik
