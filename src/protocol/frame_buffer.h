// Fixed areas that frames are built or assembled in: the protocol object's
// two 160000-byte buffers and each server connection's 4096-byte assembly
// buffer.
//
// An area remembers how far it has been written since it was last cleared,
// so that clearing costs what the last frame used rather than the whole
// area, while what it holds stays the same as after a full clear. In a
// fixed area one zero byte always follows the usable bytes, so the area
// reads as zero-terminated text even when a frame fills it; a page area is
// read by length only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/zeroed_pages.h"

namespace tarvik {

class ByteArea {
 public:
  ByteArea(const ByteArea&) = delete;
  ByteArea& operator=(const ByteArea&) = delete;

  size_t Size() const { return size_; }
  const uint8_t* Data() const { return bytes_; }
  const char* Text() const { return reinterpret_cast<const char*>(bytes_); }

  // The byte at pos, or 0 outside the area.
  uint8_t At(size_t pos) const { return pos < size_ ? bytes_[pos] : 0; }

  // Zero everything written since the last clear.
  void Clear() { Truncate(0); }

  // Zero what was written from end on; it no longer counts as written.
  void Truncate(size_t end) {
    if (end >= written_) return;
    std::memset(bytes_ + end, 0, written_ - end);
    written_ = end;
  }

  // The area behind the furthest byte written, all zeros: a read may fill
  // it in place (FreeRoom bytes at most) and then count what it brought
  // with Reserve.
  uint8_t* FreeSpace() { return bytes_ + written_; }
  size_t FreeRoom() const { return size_ - written_; }

  // Copy n bytes to pos; false, writing nothing, when they would not fit.
  bool Write(size_t pos, const uint8_t* src, size_t n) {
    if (pos > size_ || n > size_ - pos) return false;
    if (n > 0) std::memcpy(bytes_ + pos, src, n);
    Touch(pos + n);
    return true;
  }

  bool Put(size_t pos, uint8_t value) {
    if (pos >= size_) return false;
    bytes_[pos] = value;
    Touch(pos + 1);
    return true;
  }

  // n writable bytes at pos, counted as written; null when they would not
  // fit.
  uint8_t* Reserve(size_t pos, size_t n) {
    if (pos > size_ || n > size_ - pos) return nullptr;
    Touch(pos + n);
    return bytes_ + pos;
  }

  // Bytes from the start up to the furthest one written since the last
  // clear.
  size_t WrittenExtent() const { return written_; }

 protected:
  ByteArea(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  ~ByteArea() = default;

 private:
  void Touch(size_t end) {
    if (end > written_) written_ = end;
  }

  uint8_t* bytes_;
  size_t size_;
  size_t written_ = 0;
};

// The bytes of an area, a base of their own so that they exist before the
// area that points at them.
template <size_t N>
struct AreaStorage {
  std::array<uint8_t, N + 1> storage{};  // the last byte stays zero
};

template <size_t N>
class FixedByteArea : private AreaStorage<N>, public ByteArea {
 public:
  static constexpr size_t kSize = N;
  FixedByteArea() : ByteArea(AreaStorage<N>::storage.data(), N) {}
};

// The bytes of an area taken from the system zero-filled on demand: a page
// of the area costs memory only once a frame reaches it. That counts for
// the server's connections, thousands of which may hold an area each.
struct PageStorage {
  explicit PageStorage(size_t n) : bytes(n), storage(static_cast<uint8_t*>(platform::AllocateZeroedPages(n))) {
    if (!storage) throw std::bad_alloc();
  }
  ~PageStorage() { platform::FreeZeroedPages(storage, bytes); }
  PageStorage(const PageStorage&) = delete;
  PageStorage& operator=(const PageStorage&) = delete;
  size_t bytes;
  uint8_t* storage;
};

// No byte beyond the N usable ones: a page-sized area takes exactly its
// page. Its text is read by length, never up to a terminating zero.
template <size_t N>
class PageByteArea : private PageStorage, public ByteArea {
 public:
  static constexpr size_t kSize = N;
  PageByteArea() : PageStorage(N), ByteArea(PageStorage::storage, N) {}
};

// The transmit and the receive buffer.
using FrameBuffer = FixedByteArea<160000>;

}  // namespace tarvik
