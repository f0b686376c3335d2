// Command code to decoder, for the reply parser and for the server-frame
// decoder, both derived from the one table of reply codes.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "protocol/cBioProtocol.h"

namespace tarvik {

struct DecoderMaps {
  std::array<cBioProtocol::Decoder, 256> client{};
  std::array<cBioProtocol::ServerDecoder, 256> server{};

  // The server column holds server decoders and reply layouts' decoders
  // alike; the latter are wrapped.
  template <auto D>
  static cBioProtocol::ServerDecoder ForServer() {
    if constexpr (std::is_same_v<decltype(D), cBioProtocol::Decoder>)
      return &cBioProtocol::Pushed<D>;
    else if constexpr (std::is_same_v<decltype(D), std::nullptr_t>)
      return nullptr;
    else
      return D;
  }

  DecoderMaps() {
    using P = cBioProtocol;
#define TARVIK_REPLY_CODE(code, clientDecoder, serverDecoder) \
  client[code] = clientDecoder;                               \
  server[code] = ForServer<serverDecoder>();
#include "protocol/reply_codes.inc"
#undef TARVIK_REPLY_CODE
  }

  static const DecoderMaps& Get() {
    static const DecoderMaps maps;
    return maps;
  }
};

}  // namespace tarvik
