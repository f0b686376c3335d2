// Frames that readers push to the server: the same grammar, digits and
// checksum as replies, most layouts shared with the reply parser, a few
// forms of their own, and the identification request, whose data goes back
// to the connection thread rather than into the state record.
#include <array>
#include <cstring>
#include <new>

#include "protocol/cBioProtocol.h"
#include "protocol/decoder_map.h"
#include "protocol/reply_cursor.h"
#include "protocol/reply_results.h"

namespace tarvik {

namespace {

// Identification requests: the lengths that carry a template or a user
// code, and the length of the digit-text form with its eight digit bytes.
constexpr size_t kShortCodeLength = 16;
constexpr size_t kLongCodeLength = 18;
constexpr size_t kTemplateRequestLength = 820;
constexpr size_t kDigitTextLength = 28;
constexpr int kDigitTextBytes = 8;
constexpr size_t kChecksumFromEnd = ReplyCursor::kChecksumFromEnd;
constexpr size_t kAfterStatus = ReplyCursor::kAfterFirstByte;
// User data pushed to the server: ten pairs of characters for text20.
constexpr size_t kServerTextPairs = 10;

bool TemplateOrCodeLength(size_t n) { return n == kShortCodeLength || n == kLongCodeLength || n == kTemplateRequestLength; }

}  // namespace

int32_t cBioProtocol::DecodeServerFrame(const uint8_t* frame, size_t n, size_t bufferSize, ServerRequest& request) {
  if (!hostExchangeOpen_) return DecodePushedFrame(frame, n, bufferSize, request);
  if (!beforePushed_) beforePushed_.reset(new (std::nothrow) ReaderState());
  if (!beforePushed_) return reply::kBadFrame;  // no room to keep the host's reply apart: not decoded
  ReaderState& record = *this;
  *beforePushed_ = record;
  const uint8_t checks[2] = {receivedChecksum, calculatedChecksum};
  const int32_t result = DecodePushedFrame(frame, n, bufferSize, request);
  record = *beforePushed_;
  receivedChecksum = checks[0];
  calculatedChecksum = checks[1];
  return result;
}

int32_t cBioProtocol::DecodePushedFrame(const uint8_t* frame, size_t n, size_t bufferSize, ServerRequest& request) {
  if (n == 0) return reply::kNothingYet;
  if (frame == nullptr || n > bufferSize || frame[0] != '{' || frame[n - 1] != '}') return reply::kBadFrame;

  checksumSum = 0;
  ReplyCursor c(frame, bufferSize, checksumSum);
  replyAddress = c.Byte();
  request.readerAddress = replyAddress;
  replyCommand = c.Byte();
  const ServerDecoder decoder = DecoderMaps::Get().server[replyCommand];
  if (decoder == nullptr) return reply::kBadFrame;
  return (this->*decoder)(c, n, request);
}

// No no-event shortcut, no length rules: type 0 is a bare status.
int32_t cBioProtocol::DecodeServerEvent(ReplyCursor& c, size_t) {
  eventType = c.Byte();
  if (eventType == 0) {
    if (!ChecksumHolds(c)) return reply::kChecksumError;
    SetEventFlags();
    blockLength = 1;
    return replyCommand;
  }
  c.Bytes(blockData, 6);
  EventFieldsFromBlock();
  return FinishShortEvent(c);
}

int32_t cBioProtocol::DecodeServerReaderStatus(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  c.Bytes(blockData, 3);
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  readerStatusReady = 1;
  blockLength = 15;
  return replyCommand;
}

int32_t cBioProtocol::DecodeServerPattern(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus != 0) return Accept(ChecksumHolds(c), patternReady);
  if (capacitiveMode) return DecodeCapacitivePattern(c);
  extraByte = c.Byte();
  userCode = c.DecimalOfSecondDigits(userCodeDigits, sizeof userCodeDigits);
  return FinishPlainPattern(c);
}

int32_t cBioProtocol::DecodeIdentificationRequest(ReplyCursor& c, size_t n, ServerRequest& out) {
  replyStatus = c.Byte();
  out.status = replyStatus;

  if (TemplateOrCodeLength(n)) {
    const size_t checksumAt = n - kChecksumFromEnd;
    if (replyStatus == 0) {
      // The template's digits run from behind the status byte up to the
      // checksum; the reader's checksum is kept, not the sum.
      while (c.Position() < checksumAt) c.Byte();
      c.Seek(checksumAt);
      receivedChecksum = c.Checksum();
      if (receivedChecksum != checksumSum) return reply::kChecksumError;
      // Only the digits the frame carries are decoded, never the checksum:
      // everything a short request does not carry is zero, so nothing of an
      // earlier request's template survives in the block.
      if (fim_ != nullptr) {
        fim_->Clear();
        DecodeHexTextToFIM(c.Data() + kAfterStatus, static_cast<int32_t>(checksumAt - kAfterStatus));
        std::memcpy(out.templateBlock, fim_->Data(), kTemplateBytes);
      }
      return replyCommand;
    }
    configByte10 = c.Byte();
    userCode = c.Word();
    c.Seek(checksumAt);
    receivedChecksum = c.Checksum();
    if (receivedChecksum != checksumSum) return reply::kChecksumError;
    out.codeByte = configByte10;
    out.userCode = userCode;
    return replyCommand;
  }

  if (n == kDigitTextLength) {
    configByte10 = c.Byte();
    std::string text;
    for (int i = 0; i < kDigitTextBytes; ++i) {
      const uint8_t second = hex::DecodeDigit(c.CharAt(c.Position() + 1));
      c.Byte();
      if (second < 10) text += std::to_string(second);
    }
    if (!ChecksumHolds(c)) return reply::kChecksumError;
    out.codeByte = configByte10;
    out.userCode = 0;
    out.text = text;
    return replyCommand;
  }

  out.codeByte = 0;
  out.userCode = 0;
  out.text.clear();
  std::memset(out.templateBlock, 0, sizeof out.templateBlock);
  return reply::kUnsupportedLength;
}

// The 20 characters as ten bytes, a letter "A"-"F" worth its low four bits.
int32_t cBioProtocol::DecodeServerUserData(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus != 1) {
    userCode = c.Word();
    auxStatus = c.Byte();
    userByte = c.Byte();
    infoByte1 = c.Byte();
    infoByte2 = c.Byte();
    auto value = [](uint8_t ch) -> uint32_t {
      if (ch >= 'A' && ch <= 'F') return ch & 0x0F;
      return hex::DecodeDigit(ch) < 10 ? hex::DecodeDigit(ch) : 0;
    };
    for (size_t i = 0; i < kServerTextPairs; ++i) {
      const uint8_t first = c.CharAt(c.Position()), second = c.CharAt(c.Position() + 1);
      text20[i] = static_cast<uint8_t>(16 * value(first) + value(second));
      checksumSum = static_cast<uint8_t>(checksumSum + 16 * (first & 0x0F) + (second & 0x0F));
      c.Seek(c.Position() + 2);
    }
    c.Bytes(userBlock16, sizeof userBlock16);
  }
  return Accept(ChecksumHolds(c), userDataReady);
}

}  // namespace tarvik
