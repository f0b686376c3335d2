// The reader state record: the last decoded reply, a union of slots shared
// by every reader address and by the client and server sides, with the
// ready flags that hand each reply out once and the mode flags that pick a
// reply's layout. Every field starts at zero, every flag at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvik {

// The record's fields and flags. The decoders write them; everyone else
// reads them through cReader::State().
struct ReaderState {
#define READER_ARRAY(type, field, count, Name) \
  static constexpr size_t k##Name##Size = count; \
  type field[count] = {};
#define READER_VALUE(type, field, Name) type field = 0;
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE

#define READY_FLAG(flag, Name) uint8_t flag = 0;
#define MODE_FLAG READY_FLAG
#include "protocol/reader_flags.inc"
#undef READY_FLAG
#undef MODE_FLAG
};

class cReader : protected ReaderState {
 public:
  cReader() = default;
  cReader(const cReader&) = delete;
  cReader& operator=(const cReader&) = delete;

  // What the last replies left, to read.
  const ReaderState& State() const { return *this; }

  // A request sets the mode flag of the layout its reply has, before it
  // sends.
  void SetCapacitiveMode(bool on) { capacitiveMode = on ? 1 : 0; }
  void SetPattern3040Mode(bool on) { pattern3040Mode = on ? 1 : 0; }
  void SetMobileMode(bool on) { mobileMode = on ? 1 : 0; }
  void SetSchoolMode(bool on) { schoolMode = on ? 1 : 0; }

  // The captured-template block of a 0x18 reply. Allocating a new block
  // releases one that was never taken, so a second reply cannot leak the
  // first. The address is null while no block is held.
  uint8_t* AllocateCaptureData(size_t size);
  uint8_t* GetCaptureData() const { return captureData.get(); }
  void ReleaseCaptureData() { captureData.reset(); }

 protected:
  std::unique_ptr<uint8_t[]> captureData;
};

}  // namespace tarvik
