#include "server/cSocketThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "protocol/hex_codec.h"
#include "server/cReplyFIFO.h"
#include "server/match_exchange.h"

namespace tarvik {

namespace {

constexpr int32_t kIdentificationRequest = 0x16;
constexpr int32_t kDisplayReply = 0x54;
constexpr uint8_t kTemplateRequest = 0;
constexpr uint8_t kUserCodeRequest = 1;
// A thread waiting for the host's answer watches its connection too: a
// reader whose connection is reset or fails meanwhile takes its request
// back. A reader that only closes its sending side may still read the
// answer: it keeps its request for as long as a quiet reader keeps its
// connection, then takes it back.
class ConnectionWaiter final : public AnswerWaiter {
 public:
  ConnectionWaiter(platform::TcpConnection& connection, std::chrono::milliseconds answerAfterClose)
      : connection_(connection), answerAfterClose_(answerAfterClose) {}
  void Notify() override { connection_.Ring(); }
  bool Wait(std::unique_lock<std::mutex>& hold) override {
    using Clock = std::chrono::steady_clock;
    int waitMs = -1;
    if (closedAt_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*closedAt_ + answerAfterClose_ - Clock::now());
      waitMs = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    hold.unlock();
    const auto seen = connection_.WaitForRingOrHangup(waitMs);
    hold.lock();
    switch (seen) {
      case platform::TcpConnection::Watch::kPeerClosed:
        closedAt_ = Clock::now();
        return true;
      case platform::TcpConnection::Watch::kPeerGone:
      case platform::TcpConnection::Watch::kTimedOut:
        return false;
      default:
        return true;
    }
  }

 private:
  platform::TcpConnection& connection_;
  const std::chrono::milliseconds answerAfterClose_;
  std::optional<std::chrono::steady_clock::time_point> closedAt_;
};

}  // namespace

cSocketThread::cSocketThread(const ServerContext& context, std::unique_ptr<platform::TcpConnection> connection)
    : context_(context), connection_(std::move(connection)) {}

char cSocketThread::HexToAscii(uint8_t value) { return static_cast<char>(hex::EncodeNibble(value)); }

void cSocketThread::SetBuffer(uint8_t address, std::string_view text, uint8_t finalByte) {
  uint8_t text32[kDisplayTextLength];
  std::memset(text32, ' ', sizeof text32);
  std::memcpy(text32, text.data(), std::min(text.size(), sizeof text32));
  BuildDisplayFrame(address, text32, finalByte, frameBuffer_);
}

cSocketThread::Frame cSocketThread::Receiving(const uint8_t* piece, int32_t length) {
  if (length <= 0) return {};
  const auto n = static_cast<size_t>(length);
  if (assembler_.TakeWhole(assembly_, piece, n)) return {piece, n, n};
  if (assembler_.Feed(assembly_, piece, n) != FrameAssembler::Step::kComplete) return {};
  return {assembly_.Data(), assembler_.Length(), assembly_.Size()};
}

void cSocketThread::End() {
  connection_->Close();
  terminated_ = true;
}

void cSocketThread::Send(const char* frame, size_t length) {
  if (!connection_->Write(reinterpret_cast<const uint8_t*>(frame), static_cast<int32_t>(length), IdleMs()).ok()) End();
}

void cSocketThread::AnswerThroughHost(bool identify) {
  Reply reply;
  reply.readerAddress = request_.readerAddress;
  if (identify) {
    const Identification found = IdentifyOnHost(context_, request_.templateBlock, context_.txQuality.load());
    if (context_.Stopping()) {  // cut short: nothing the search decided
      End();
      return;
    }
    reply.userCode = found.userCode;
    reply.fingerId = found.fingerId;
    reply.sampleNumber = found.sampleNumber;
    reply.identificationTime = found.milliseconds;
  } else {
    reply.userCode = static_cast<int32_t>(request_.userCode);
  }
  reply.remoteAddress = connection_->PeerAddress();
  std::memcpy(reply.templateBlock, request_.templateBlock, sizeof reply.templateBlock);
  reply.requestText = request_.text;

  cReplyFIFO& queue = context_.queue;
  ConnectionWaiter waiter(*connection_, context_.times.readerIdle);
  const cReplyFIFO::Outcome outcome =
      queue.WaitForAnswer(queue.Append(std::move(reply), &waiter), frameBuffer_, waiter);
  if (outcome == cReplyFIFO::Outcome::kAnswered) Send(frameBuffer_, kDisplayFrameLength);
  else End();
}

void cSocketThread::ClientExecute() {
  // On the thread's own stack and not zeroed: only the bytes a read brings
  // are looked at, and the pages a short frame never reaches cost nothing.
  uint8_t readBuffer[kBufferSize];
  while (!terminated_) {
    const platform::IoResult read = connection_->Read(readBuffer, sizeof readBuffer, IdleMs());
    if (!read.ok()) {  // quiet for the idle time, hung up, failed, or the server stops
      End();
      break;
    }
    // The piece runs up to the first zero byte.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(readBuffer, 0, static_cast<size_t>(read.count)));
    const int32_t length = zero ? static_cast<int32_t>(zero - readBuffer) : read.count;
    const Frame frame = Receiving(readBuffer, length);
    if (frame.data == nullptr) continue;

    request_ = ServerRequest{};
    int32_t resultCode = 0;
    {
      std::lock_guard<std::mutex> hold(context_.frameLock);
      resultCode = context_.protocol.DecodeServerFrame(frame.data, frame.length, frame.bufferSize, request_);
    }

    if (resultCode == kIdentificationRequest) {
      if (request_.status == kTemplateRequest) AnswerThroughHost(true);
      else if (request_.status == kUserCodeRequest) AnswerThroughHost(false);
    } else if (resultCode == kDisplayReply) {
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
