// The controller: the facade behind the exported functions. It owns the
// media controller, the protocol object, the FIM work area, the SDK binding
// and the reply queue, and never hands their ownership on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/cFIM.h"
#include "protocol/command_catalogue.h"
#include "server/server_context.h"

namespace tarvik {

class cMidiaController;
class cBioProtocol;
class cNBioBSP;
class cReplyFIFO;

class cControlador {
 public:
  static constexpr int32_t kDefaultTxQuality = 5;

  // frameLock serialises everything that touches the shared state record;
  // the reply queue hands requests over under matchLock. Both belong to
  // the owner (the root), and outlive the controller.
  cControlador(std::mutex& frameLock, std::mutex& matchLock);
  ~cControlador();
  cControlador(const cControlador&) = delete;
  cControlador& operator=(const cControlador&) = delete;

  cMidiaController& Media() { return *media_; }
  cBioProtocol& Protocol() { return *protocol_; }
  cFIM& FIM() { return fim_; }
  // Shared: a search still inside the SDK keeps the binding.
  const std::shared_ptr<cNBioBSP>& SDK() { return sdk_; }
  // What the listening server is given: the protocol object, the frame
  // lock, the reply queue and the Tx quality.
  ServerContext ServerSide() {
    return {*protocol_, *frameLock_, *replies_, txQuality_, nullptr, nullptr, nullptr, ServerTimes{}};
  }
  // Read by connection threads while the host may set it.
  int32_t TxQuality() const { return txQuality_.load(); }
  int32_t SetTxQuality(int32_t value) {
    txQuality_.store(value);
    return value;
  }

  // Transport exports.
  int32_t CommunicationSetType(int32_t type);
  const char* GetListPorts();
  int32_t GetNumPorts();
  int32_t OpenPort(const char* port, int32_t baud);
  int32_t ClosePort();
  int32_t SetActiveClientConnection(int32_t index);
  int32_t SocketClientConnect(const char* host, int32_t port, int32_t index);
  int32_t ClientConnectionStatus(int32_t index);
  int32_t GetLastErrorCode(int32_t index);
  int32_t SocketClientDisconnect(int32_t index);
  int32_t BioPing(int32_t value);
  const char* BioPingReply(int32_t value);

  // The reply pump: one read, then the decoding of a complete reply under
  // the frame lock (the read itself, which may wait, runs outside it).
  int32_t BlockAvail();

  // One request of the command table, under the frame lock.
  int32_t Request(Command command, const Slots& args);

  // A call on the protocol object under the frame lock (the getters).
  template <typename Call>
  auto Framed(Call&& call) {
    std::lock_guard<std::mutex> lock(*frameLock_);
    return call(*protocol_);
  }

  // Frame diagnostics.
  const char* GetTransBf();
  const char* GetRecvBf();
  int32_t GetRcvCheck();
  int32_t GetTransCheck();
  int32_t GetCalcCheck();

 private:
  std::unique_ptr<cMidiaController> media_;
  std::unique_ptr<cBioProtocol> protocol_;
  cFIM fim_;
  std::shared_ptr<cNBioBSP> sdk_;
  std::unique_ptr<cReplyFIFO> replies_;
  std::atomic<int32_t> txQuality_{kDefaultTxQuality};
  std::mutex* frameLock_;
};

}  // namespace tarvik
