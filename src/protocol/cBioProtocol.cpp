#include "protocol/cBioProtocol.h"

#include <chrono>
#include <cstring>

#include "platform/io_result.h"
#include "protocol/command_catalogue.h"
#include "protocol/hex_codec.h"

namespace tarvik {

cBioProtocol::cBioProtocol(ByteLink* link) : link_(link) {}

int32_t cBioProtocol::SendFrame(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count) {
  if (count < 0 || count > kMaxPayload || (count > 0 && payload == nullptr)) return 0;

  // Zero what the previous frame used: the buffer then holds this frame
  // followed by zeros, at a cost in proportion to the frames.
  transmit_.Clear();
  const size_t length = frame::EncodedLength(static_cast<size_t>(count));
  transmitChecksum = frame::EncodeRequest(address, command, payload, static_cast<size_t>(count),
                                          transmit_.Reserve(0, length));
  requestSent = true;
  // A broadcast is answered by no reader: nothing for pushed frames to spare.
  hostExchangeOpen_ = address < command::kBroadcastAddress;
  replyFrom_ = address == 0 || address >= command::kBroadcastAddress ? kAnyAddress : address;
  if (link_ == nullptr) return 0;
  // What arrived before this request, and was never taken, answers nothing
  // that is asked now: a late reply to an earlier request, the rest of one
  // the host gave up on. After a reply taken whole nothing of the kind can
  // be there, and the look is saved.
  if (inputMayBeStale_) link_->DiscardInput();
  inputMayBeStale_ = true;
  carried_ = 0;  // it came before this request
  assembler_.Reset();
  return link_->Write(transmit_.Data(), static_cast<int32_t>(length));
}

int32_t cBioProtocol::SendCommand(uint8_t address, uint8_t command) {
  return SendFrame(address, command, nullptr, 0);
}

int32_t cBioProtocol::SendByte(uint8_t address, uint8_t command, uint8_t value) {
  return SendFrame(address, command, &value, 1);
}

int32_t cBioProtocol::SendWord(uint8_t address, uint8_t command, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return SendFrame(address, command, bytes, 2);
}

int32_t cBioProtocol::SendWordCapacitive(uint8_t address, uint8_t command, uint32_t value) {
  capacitiveMode = 1;
  return SendWord(address, command, value);
}

int32_t cBioProtocol::SendBlock(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count) {
  return SendFrame(address, command, payload, count);
}

void cBioProtocol::DecodeHexTextToFIM(const uint8_t* text, int32_t count) {
  if (fim_ == nullptr || text == nullptr || count <= 0) return;
  const size_t n = static_cast<size_t>(count) < cFIM::kMaxTextLength ? static_cast<size_t>(count) : cFIM::kMaxTextLength;
  uint8_t* area = fim_->Data();
  for (size_t i = 0; 2 * i < n; ++i) {
    const uint8_t low = 2 * i + 1 < n ? text[2 * i + 1] : '0';
    area[i] = hex::DecodePair(text[2 * i], low);
  }
}

int32_t cBioProtocol::ReceiveReply() {
  const bool fresh = requestSent;
  if (requestSent) {
    requestSent = false;
    receive_.Clear();
  }
  if (link_ == nullptr) return 0;
  // A read waits a character time-out for a reply to begin; once a frame
  // has begun (in this call or an earlier one), the call reads on until it
  // is complete, up to the call's cap.
  using Clock = ArrivalPace::Clock;
  const auto cap = Clock::now() + std::chrono::milliseconds(platform::kReplyCallCapMs);
  int waitMs = !fresh && assembler_.Collecting() ? platform::kReplyCallCapMs : platform::kReplyWaitMs;
  for (;;) {
    // A piece is read straight into the receive buffer behind the frame
    // begun there, when it may go there; otherwise into the chunk, and fed.
    const uint8_t* piece = chunk_.data();
    uint8_t* inPlace = nullptr;
    size_t n = 0;
    if (carried_ > 0) {
      std::memcpy(chunk_.data(), carry_.data(), carried_);
      n = carried_;
      carried_ = 0;
    } else {
      size_t room = chunk_.size();
      inPlace = assembler_.Space(receive_, chunk_.size(), room);
      uint8_t* const into = inPlace != nullptr ? inPlace : chunk_.data();
      const int32_t got = link_->Read(into, static_cast<int32_t>(room), waitMs);
      if (got <= 0) return 0;
      piece = into;
      n = static_cast<size_t>(got);
      pace_.Arrived(Clock::now(), !assembler_.Collecting());
    }
    const size_t read = n;
    // One frame's end and the next one's start ("}{") end this piece; the
    // rest waits for the next read.
    const uint8_t* at = piece;
    const uint8_t* const last = piece + n - 1;  // a "}" here has nothing behind it
    while (at < last) {
      const auto* close = static_cast<const uint8_t*>(std::memchr(at, '}', static_cast<size_t>(last - at)));
      if (close == nullptr) break;
      if (close[1] == '{') {
        const auto end = static_cast<size_t>(close + 1 - piece);
        carried_ = n - end;
        std::memcpy(carry_.data(), close + 1, carried_);
        n = end;
        break;
      }
      at = close + 1;
    }
    const FrameAssembler::Step step =
        inPlace != nullptr ? assembler_.Placed(receive_, n, read) : assembler_.Feed(receive_, piece, n);
    switch (step) {
      case FrameAssembler::Step::kComplete: {
        const size_t length = assembler_.Length();
        if (!FromAnotherReader(length)) return static_cast<int32_t>(length);
        // Another reader's frame on a shared line (a late reply to a
        // request given up on): the reply asked for may still come.
        inputMayBeStale_ = true;
        return 0;
      }
      case FrameAssembler::Step::kOverflowed: inputMayBeStale_ = true; return kReplyOverflow;
      default: break;
    }
    if (carried_ > 0) continue;
    if (!assembler_.Collecting()) return 0;
    // Within a frame the next read waits for the rest up to the call's cap:
    // a reader that writes its reply in bursts costs one wake-up a burst.
    // When the next burst is not due before the cap, the call ends now
    // rather than wake at the cap to find nothing; the host's next call
    // waits for it.
    if (pace_.DueAfter(cap)) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(cap - Clock::now());
    if (left.count() <= 0) return 0;
    waitMs = static_cast<int>(left.count());
  }
}

bool cBioProtocol::FromAnotherReader(size_t n) const {
  if (replyFrom_ == kAnyAddress || n < 3) return false;
  return hex::DecodePair(receive_.At(1), receive_.At(2)) != replyFrom_;
}

int32_t cBioProtocol::DecodeReply(size_t n) {
  const int32_t result = DecodeReplyFrame(n);
  inputMayBeStale_ = result < 0;
  return result;
}

}  // namespace tarvik
