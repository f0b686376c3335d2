// Fuzzes the server-frame decoder on a frame held in a buffer of exactly
// its size (so that a read past the frame is caught), under either mode
// flag. The connection's frame assembly is frame_assembler_fuzzer's.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "interface/cControlador.h"
#include "protocol/cBioProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::mutex frameLock, matchLock;
  static tarvik::cControlador controller(frameLock, matchLock);
  std::vector<uint8_t> exact(data, data + size);
  tarvik::ServerRequest request;
  controller.Protocol().SetCapacitiveMode(size % 2);
  controller.Protocol().DecodeServerFrame(exact.data(), exact.size(), exact.size(), request);
  return 0;
}
