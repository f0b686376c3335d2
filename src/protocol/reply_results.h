// What decoding a reply gives besides its command code (0 to 255): the
// reply pump's results (the header's TARVIK_BLOCK_* constants) and the
// server side's one more.
#pragma once

#include <cstdint>

namespace tarvik::reply {

constexpr int32_t kBadFrame = -1;          // no frame, or a code without a decoder
constexpr int32_t kChecksumError = -2;     // the checksum did not hold
constexpr int32_t kNothingYet = -3;        // no complete reply
constexpr int32_t kErrorReply = -4;        // the reader's error reply
constexpr int32_t kUnsupportedLength = -5; // server: an identification request of a length not taken

}  // namespace tarvik::reply
