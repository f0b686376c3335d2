// The exported functions, one wrapper per row of the export table. Each
// wrapper forwards to its owner in the root object and turns anything that
// goes wrong inside (no root, an exception) into the export's failure
// result: nothing ever escapes into the host.
#if defined(_WIN32)
#define TARVIK_API
#else
#define TARVIK_API __attribute__((visibility("default")))
#endif
#include "tarvik.h"

#include <cstdint>
#include <iterator>

#include "biometrics/cMatchServer.h"
#include "interface/cControlador.h"
#include "interface/cInterface.h"
#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"
#include "protocol/record_sizes.h"
#include "protocol/reply_results.h"
#include "server/cServerSocketThread.h"
#include "transport/cSerialPort.h"

// The header's sizes and rates are the library's own.
static_assert(tarvik::cMatchServer::kSampleTextBytes == TARVIK_SAMPLE_TEXT_BYTES);
static_assert(tarvik::cMatchServer::kMaxDevices == TARVIK_MAX_SCANNERS);
static_assert(tarvik::kTemplateBytes == TARVIK_TEMPLATE_BYTES && tarvik::kTemplate3040Bytes == TARVIK_TEMPLATE3040_BYTES);
static_assert(tarvik::kImageBytes == TARVIK_IMAGE_BYTES);
static_assert(tarvik::reply::kBadFrame == TARVIK_BLOCK_BAD_FRAME &&
              tarvik::reply::kChecksumError == TARVIK_BLOCK_CHECKSUM_ERROR &&
              tarvik::reply::kNothingYet == TARVIK_BLOCK_NOTHING_YET &&
              tarvik::reply::kErrorReply == TARVIK_BLOCK_ERROR_REPLY);

namespace {

constexpr uint32_t kHeaderBauds[] = {TARVIK_BAUD_RATES};

constexpr bool SameBauds() {
  if (std::size(kHeaderBauds) != tarvik::cSerialPort::kAcceptedBauds.size()) return false;
  for (size_t i = 0; i < std::size(kHeaderBauds); ++i)
    if (kHeaderBauds[i] != tarvik::cSerialPort::kAcceptedBauds[i]) return false;
  return true;
}
static_assert(SameBauds());

}  // namespace

namespace {

template <typename Result, typename Work>
Result Forward(Result failure, Work&& work) noexcept {
  try {
    tarvik::cInterface* root = tarvik::cInterface::Instance();
    return root ? work(*root) : failure;
  } catch (...) {
    return failure;
  }
}

}  // namespace

// How each owner of the table is reached from the root.
#define TARVIK_FORWARD_root(method, args) root.method args
#define TARVIK_FORWARD_server(method, args) root.server().method args
#define TARVIK_FORWARD_controller(method, args) root.controller().method args
#define TARVIK_FORWARD_match(method, args) root.match().method args
#define TARVIK_FORWARD_protocol(method, args) \
  root.controller().Framed([&](tarvik::cBioProtocol& protocol) { return protocol.method args; })
#define TARVIK_FORWARD_request(method, args) root.controller().Request(tarvik::Command::method, tarvik::Slots args)

#define TARVIK_EXPORT(name, argc, result, failure, params, args, owner, method)                            \
  extern "C" result TARVIK_CALL name params {                                                              \
    return Forward<result>(failure,                                                                        \
                           [&](tarvik::cInterface& root) -> result { return TARVIK_FORWARD_##owner(method, args); }); \
  }
#include "interface/export_table.inc"
#undef TARVIK_EXPORT
