// Fuzzes the reply parser: any bytes as a complete reply in the receive
// buffer, under any mode flags, then every getter.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "transport/cMidiaController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static tarvik::cMidiaController media;
  static tarvik::cFIM fim;
  static auto protocol = [] {
    auto p = std::make_unique<tarvik::cBioProtocol>(&media);
    p->SetFIM(&fim);
    return p;
  }();
  tarvik::cBioProtocol& p = *protocol;
  const uint8_t modes = data[0];
  p.SetCapacitiveMode(modes & 1);
  p.SetPattern3040Mode(modes & 2);
  p.SetMobileMode(modes & 4);
  p.SetSchoolMode(modes & 8);
  ++data;
  --size;
  const size_t n = size < tarvik::FrameBuffer::kSize ? size : tarvik::FrameBuffer::kSize;
  p.ReceiveBuffer().Clear();
  p.ReceiveBuffer().Write(0, data, n);
  p.DecodeReply(n);

  // Every getter hands out what the reply left, within its outputs.
  static std::vector<uint8_t> block(160000);
  uint8_t* b = block.data();
  uint32_t w[8];
  p.GetStatusReply(b, b);
  p.GetEvent(b, b, w, b, b, b, b, b);
  p.GetRequestReaderStatus(b, b, b);
  p.GetRequestNumerousEvents(b, b);
  p.GetRequestMobileImage(b, b, w, b, b, b);
  p.GetRequestPatternCapacitive(b, b, w, w, b, w, b, b, b, b, b, w, b);
  p.GetTemplateCapture(b, w, b);
  p.GetFimTemplate(b, b, b);
  p.GetReadDataUser(b, b, w, b, b, b, b, b, b);
  return 0;
}
