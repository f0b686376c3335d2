// Command code to decoder, filled in a dispatch order: the first decoder
// that claims a code keeps it. The reply parser and the server-frame
// decoder each fill one.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tarvik {

template <typename Decoder>
struct DecoderMap {
  std::array<Decoder, 256> byCode{};

  void Add(std::initializer_list<uint8_t> codes, Decoder decoder) {
    for (uint8_t code : codes)
      if (byCode[code] == nullptr) byCode[code] = decoder;
  }
};

}  // namespace tarvik
