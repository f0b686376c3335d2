// Command code to decoder, for the reply parser and for the server-frame
// decoder, both derived from the one table of reply codes.
#pragma once

#include <array>

#include "protocol/cBioProtocol.h"

namespace tarvik {

struct DecoderMaps {
  std::array<cBioProtocol::Decoder, 256> client{};
  std::array<cBioProtocol::Decoder, 256> server{};

  DecoderMaps() {
    using P = cBioProtocol;
#define TARVIK_REPLY_CODE(code, clientDecoder, serverDecoder) \
  client[code] = clientDecoder;                               \
  server[code] = serverDecoder;
#include "protocol/reply_codes.inc"
#undef TARVIK_REPLY_CODE
  }

  static const DecoderMaps& Get() {
    static const DecoderMaps maps;
    return maps;
  }
};

}  // namespace tarvik
