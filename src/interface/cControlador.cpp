/*
 * Joins the media controller, the protocol object, the SDK binding and the reply queue, and passes
 * the host's calls to them. Connection calls go to the media controller or its serial port.
 * Requests go out through the protocol object and replies come back when the host calls
 * BlockAvail; both use the frame lock around the shared state.
 */
#include "interface/cControlador.h"

#include "biometrics/cNBioBSP.h"
#include "protocol/cBioProtocol.h"
#include "protocol/reply_results.h"
#include "server/cReplyFIFO.h"
#include "transport/cMidiaController.h"

namespace tarvik {

cControlador::cControlador(std::mutex& frameLock, std::mutex& matchLock) : frameLock_(&frameLock) {
  // The media controller comes first because the protocol object is built on its raw pointer.
  media_ = std::make_unique<cMidiaController>();
  protocol_ = std::make_unique<cBioProtocol>(media_.get());
  sdk_ = std::make_shared<cNBioBSP>();
  replies_ = std::make_unique<cReplyFIFO>(matchLock);
  protocol_->SetFIM(&fim_);
}

cControlador::~cControlador() {
  // The protocol object goes first, while the media controller and fim_ it was given still exist;
  // by declaration order alone, fim_ would go before it. Resetting sdk_ drops only this share of
  // the binding.
  protocol_.reset();
  media_.reset();
  sdk_.reset();
  replies_.reset();
}

int32_t cControlador::CommunicationSetType(int32_t type) {
  return static_cast<int32_t>(media_->CommunicationSetType(static_cast<uint32_t>(type)));
}

const char* cControlador::GetListPorts() { return media_->SerialPort().GetListPorts(); }

int32_t cControlador::GetNumPorts() { return media_->SerialPort().GetNumPorts(); }

int32_t cControlador::OpenPort(const char* port, int32_t baud) { return media_->OpenPort(port, baud); }

int32_t cControlador::ClosePort() { return media_->SerialPort().ClosePort(); }

int32_t cControlador::SetActiveClientConnection(int32_t index) { return media_->SetActiveClientConnection(index); }

int32_t cControlador::SocketClientConnect(const char* host, int32_t port, int32_t index) {
  return media_->SocketClientConnect(host, port, index);
}

int32_t cControlador::ClientConnectionStatus(int32_t index) { return media_->ClientConnectionStatus(index); }

int32_t cControlador::GetLastErrorCode(int32_t index) { return media_->GetLastErrorCode(index); }

int32_t cControlador::SocketClientDisconnect(int32_t index) { return media_->SocketClientDisconnect(index); }

int32_t cControlador::BioPing(int32_t value) { return media_->BioPing(value); }

const char* cControlador::BioPingReply(int32_t value) { return media_->BioPingReply(value); }

int32_t cControlador::BlockAvail() {
  const int32_t n = protocol_->ReceiveReply();
  // Tested before n <= 0, which would report a negative overflow code as nothing yet.
  if (n == cBioProtocol::kReplyOverflow) return reply::kBadFrame;  // a reply too long to keep
  if (n <= 0) return reply::kNothingYet;
  std::lock_guard<std::mutex> lock(*frameLock_);
  return protocol_->DecodeReply(static_cast<size_t>(n));
}

int32_t cControlador::Request(Command command, const Slots& args) {
  // The mutex is not recursive, so calling this from inside Framed would deadlock.
  std::lock_guard<std::mutex> lock(*frameLock_);
  return SendRequest(*protocol_, command, args);
}

const char* cControlador::GetTransBf() { return protocol_->TransmitBuffer().Text(); }

const char* cControlador::GetRecvBf() { return protocol_->ReceiveBuffer().Text(); }

int32_t cControlador::GetRcvCheck() { return protocol_->GetReceivedChecksum(); }

int32_t cControlador::GetTransCheck() { return protocol_->GetTransmitChecksum(); }

int32_t cControlador::GetCalcCheck() { return protocol_->GetCalculatedChecksum(); }

}  // namespace tarvik
