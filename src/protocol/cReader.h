// The reader state record: the last decoded reply, a union of slots shared
// by every reader address and by the client and server sides, with the
// ready flags that hand each reply out once and the mode flags that pick a
// reply's layout. Every field starts at zero, every flag at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvik {

class cReader {
 public:
  cReader() = default;
  cReader(const cReader&) = delete;
  cReader& operator=(const cReader&) = delete;

#define READER_ARRAY(type, field, count, Accessor)            \
  static constexpr size_t k##Accessor##Size = count;          \
  type* Get##Accessor() { return field; }                     \
  const type* Get##Accessor() const { return field; }
#define READER_VALUE(type, field, Accessor)                   \
  type Get##Accessor() const { return field; }                \
  void Set##Accessor(type value) { field = value; }
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE

#define READY_FLAG(flag, Accessor)                                      \
  uint8_t Get##Accessor() const { return flag; }                        \
  void Set##Accessor(uint8_t value) { flag = value ? 1 : 0; }
#define MODE_FLAG READY_FLAG
#include "protocol/reader_flags.inc"
#undef READY_FLAG
#undef MODE_FLAG

  // The captured-template block of a 0x18 reply. Allocating a new block
  // releases one that was never taken, so a second reply cannot leak the
  // first. The address is null while no block is held.
  uint8_t* AllocateCaptureData(size_t size);
  uint8_t* GetCaptureData() const { return captureData.get(); }
  void ReleaseCaptureData() { captureData.reset(); }

 protected:
#define READER_ARRAY(type, field, count, Accessor) type field[count] = {};
#define READER_VALUE(type, field, Accessor) type field = 0;
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE

  std::unique_ptr<uint8_t[]> captureData;

#define READY_FLAG(flag, Accessor) uint8_t flag = 0;
#define MODE_FLAG READY_FLAG
#include "protocol/reader_flags.inc"
#undef READY_FLAG
#undef MODE_FLAG
};

}  // namespace tarvik
