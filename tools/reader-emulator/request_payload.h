// Reading the fields of a request's payload, past its end as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emulator {

using Payload = std::vector<uint8_t>;

inline uint8_t ByteAt(const Payload& p, size_t at) { return at < p.size() ? p[at] : 0; }

inline uint16_t WordAt(const Payload& p, size_t at) {
  return at + 1 < p.size() ? static_cast<uint16_t>(p[at] << 8 | p[at + 1]) : 0;
}

// The user code of a pattern record: five ASCII digits.
inline uint16_t DigitsAt(const Payload& p, size_t at) {
  uint32_t code = 0;
  for (size_t i = 0; i < 5; ++i) code = code * 10 + (ByteAt(p, at + i) & 0x0F);
  return static_cast<uint16_t>(code);
}

}  // namespace emulator
