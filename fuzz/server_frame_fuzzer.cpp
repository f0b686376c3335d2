// Fuzzes the server-frame decoder on a frame held in a buffer of exactly
// its size (so that a read past the frame is caught), under either mode
// flag. The connection's frame assembly is frame_assembler_fuzzer's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/cBioProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The server's protocol object: a FIM for the templates, no link.
  static tarvik::cFIM fim;
  static const auto protocol = [] {
    auto p = std::make_unique<tarvik::cBioProtocol>(nullptr);
    p->SetFIM(&fim);
    return p;
  }();
  std::vector<uint8_t> exact(data, data + size);
  tarvik::ServerRequest request;
  protocol->SetCapacitiveMode(size % 2);
  protocol->DecodeServerFrame(exact.data(), exact.size(), exact.size(), request);
  return 0;
}
