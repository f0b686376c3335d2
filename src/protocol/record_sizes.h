// Sizes of the records that requests and replies carry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

constexpr size_t kTemplateBytes = 404;      // FIM01
constexpr size_t kTemplate3040Bytes = 400;  // FIM10, the 3040 readers
constexpr size_t kImageBytes = 78000;
// A capacitive pattern whose block length is 56 carries a 28-byte block and
// a second 16-bit value.
constexpr uint32_t kCapacitiveBlockWithExtras = 56;

}  // namespace tarvik
