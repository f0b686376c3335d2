#include "server/cSocketThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "interface/cControlador.h"
#include "protocol/hex_codec.h"
#include "server/cReplyFIFO.h"
#include "server/cServerSocketThread.h"
#include "server/match_exchange.h"

namespace tarvik {

namespace {

constexpr int32_t kIdentificationRequest = 0x16;
constexpr int32_t kDisplayReply = 0x54;
constexpr uint8_t kTemplateRequest = 0;
constexpr uint8_t kUserCodeRequest = 1;

}  // namespace

cSocketThread::cSocketThread(cServerSocketThread& server, std::unique_ptr<platform::TcpConnection> connection)
    : server_(server), connection_(std::move(connection)) {}

char cSocketThread::HexToAscii(uint8_t value) { return static_cast<char>(hex::EncodeNibble(value)); }

void cSocketThread::SetBuffer(uint8_t address, const std::string& text, uint8_t finalByte) {
  uint8_t text32[kDisplayTextLength];
  std::memset(text32, ' ', sizeof text32);
  std::memcpy(text32, text.data(), std::min(text.size(), sizeof text32));
  std::memset(frameBuffer_, 0, sizeof frameBuffer_);
  BuildDisplayFrame(address, text32, finalByte, frameBuffer_);
}

bool cSocketThread::Receiving(const uint8_t* piece, int32_t length) {
  if (piece == nullptr || length <= 0) return false;
  const size_t n = static_cast<size_t>(length);
  const bool opens = piece[0] == '{', closes = piece[n - 1] == '}';
  if (opens) {
    // A new frame, in either state; it may not be longer than the buffer.
    std::memset(assembly_, 0, sizeof assembly_);
    const size_t kept = std::min(n, sizeof assembly_);
    std::memcpy(assembly_, piece, kept);
    assembledLength_ = static_cast<int32_t>(kept);
    assemblyState_ = closes ? 0 : 1;
    return closes;
  }
  if (assemblyState_ == 0) return false;  // not the start of a frame: dropped
  if (static_cast<size_t>(assembledLength_) + n > sizeof assembly_) {
    // The frame outgrows the assembly buffer: drop it, back to idle.
    assemblyState_ = 0;
    assembledLength_ = 0;
    return false;
  }
  std::memcpy(assembly_ + assembledLength_, piece, n);
  assembledLength_ += length;
  if (!closes) return false;
  assemblyState_ = 0;
  return true;
}

void cSocketThread::End() {
  connection_->Close();
  terminated_ = true;
}

bool cSocketThread::Send(const char* frame, size_t length) {
  if (connection_->Write(reinterpret_cast<const uint8_t*>(frame), static_cast<int32_t>(length), kIdleTimeoutMs))
    return true;
  End();
  return false;
}

bool cSocketThread::AnswerThroughHost(bool identify) {
  Reply reply;
  reply.readerAddress = request_.readerAddress;
  if (identify) {
    cControlador& controller = server_.Controller();
    const Identification found = IdentifyOnHost(controller, request_.templateBlock, controller.TxQuality());
    identificationResult_ = found.result;
    identificationTime_ = found.milliseconds;
    reply.userCode = found.userCode;
    reply.fingerId = found.fingerId;
    reply.sampleNumber = found.sampleNumber;
    reply.identificationTime = found.milliseconds;
  } else {
    reply.userCode = static_cast<int32_t>(request_.userCode);
  }
  reply.remoteAddress = remoteAddress_;
  std::memcpy(reply.templateBlock, request_.templateBlock, sizeof reply.templateBlock);
  reply.requestText = request_.text;

  cReplyFIFO& queue = server_.Queue();
  const uint64_t ticket = queue.Append(std::move(reply));
  if (!queue.WaitForAnswer(ticket, frameBuffer_)) {
    End();  // the server stops
    return false;
  }
  return Send(frameBuffer_, kDisplayFrameLength);
}

void cSocketThread::ClientExecute() {
  while (!terminated_) {
    const int32_t n = connection_->Read(readBuffer_, sizeof readBuffer_, kIdleTimeoutMs);
    if (n <= 0) {  // quiet for 5000 ms, hung up, or the server stops
      End();
      break;
    }
    // The piece runs up to the first zero byte.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(readBuffer_, 0, static_cast<size_t>(n)));
    const int32_t length = zero ? static_cast<int32_t>(zero - readBuffer_) : n;
    if (!Receiving(readBuffer_, length)) continue;

    request_ = ServerRequest{};
    remoteAddress_ = connection_->PeerAddress();
    {
      std::lock_guard<std::mutex> hold(server_.FrameLock());
      resultCode_ = server_.Controller().Protocol().DecodeServerFrame(assembly_, static_cast<size_t>(assembledLength_),
                                                                      sizeof assembly_, request_);
    }

    if (resultCode_ == kIdentificationRequest) {
      if (request_.status == kTemplateRequest) AnswerThroughHost(true);
      else if (request_.status == kUserCodeRequest) AnswerThroughHost(false);
    } else if (resultCode_ == kDisplayReply) {
      End();
    } else if (request_.readerAddress != 0) {
      SetBuffer(request_.readerAddress, kRetryText, 0);
      Send(frameBuffer_, kDisplayFrameLength);
    } else {
      End();
    }
  }
}

}  // namespace tarvik
