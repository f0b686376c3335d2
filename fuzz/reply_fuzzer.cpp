// Fuzzes the reply parser: any bytes as a complete reply in the receive
// buffer, under any mode flags, then every reply getter of the export table
// (each row owned by the protocol object) with outputs large enough for any
// of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "transport/cMidiaController.h"

namespace {

// Outputs for any getter: every pointer parameter gets the same large,
// aligned area.
std::vector<uint32_t> gOutputs(160000 / sizeof(uint32_t));

struct Output {
  template <typename T>
  operator T*() const {
    return reinterpret_cast<T*>(gOutputs.data());
  }
};

tarvik::cBioProtocol* gProtocol = nullptr;

// One function per getter row of the export table, with the row's own
// parameter list, forwarding to the protocol object.
#define TARVIK_GETTER_protocol(name, params, args, method) \
  int32_t Fuzz##name params { return gProtocol->method args; }
#define TARVIK_GETTER_root(...)
#define TARVIK_GETTER_server(...)
#define TARVIK_GETTER_controller(...)
#define TARVIK_GETTER_match(...)
#define TARVIK_GETTER_request(...)
#define TARVIK_EXPORT(name, argc, result, failure, params, args, owner, method) \
  TARVIK_GETTER_##owner(name, params, args, method)
#include "interface/export_table.inc"
#undef TARVIK_EXPORT

template <typename... Parameters>
void CallWithOutputs(int32_t (*getter)(Parameters...)) {
  getter(((void)sizeof(Parameters), Output{})...);
}

#define TARVIK_CALL_protocol(name) CallWithOutputs(&Fuzz##name);
#define TARVIK_CALL_root(name)
#define TARVIK_CALL_server(name)
#define TARVIK_CALL_controller(name)
#define TARVIK_CALL_match(name)
#define TARVIK_CALL_request(name)

void CallEveryGetter(tarvik::cBioProtocol& p) {
  gProtocol = &p;
#define TARVIK_EXPORT(name, argc, result, failure, params, args, owner, method) TARVIK_CALL_##owner(name)
#include "interface/export_table.inc"
#undef TARVIK_EXPORT
}

}  // namespace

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
  CallEveryGetter(p);
  return 0;
}
