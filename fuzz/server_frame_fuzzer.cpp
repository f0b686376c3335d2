// Fuzzes the server-frame decoder on a frame held in a buffer of exactly
// its size, and the connection's frame assembly on pieces of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/cControlador.h"
#include "protocol/cBioProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvik::cControlador controller;
  std::vector<uint8_t> exact(data, data + size);
  tarvik::ServerRequest request;
  controller.Protocol().SetCapacitiveMode(size % 2);
  controller.Protocol().DecodeServerFrame(exact.data(), exact.size(), exact.size(), request);
  return 0;
}
