// Frames that readers push to the server: the same grammar, digits and
// checksum as replies, most layouts shared with the reply parser, a few
// forms of their own, and the identification request, whose data goes back
// to the connection thread rather than into the state record.
#include <array>
#include <cstring>

#include "protocol/cBioProtocol.h"
#include "protocol/decoder_map.h"
#include "protocol/reply_cursor.h"

namespace tarvik {

namespace {

constexpr uint8_t kServerStatusCodes[] = {
    0x01, 0x02, 0x05, 0x07, 0x0A, 0x0B, 0x0D, 0x10, 0x11, 0x13, 0x17, 0x1A, 0x1C, 0x1E, 0x20,
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x30, 0x31, 0x54,
    0x55, 0x60, 0x62, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x89, 0x8A, 0x8B, 0xF1};

constexpr size_t kDigitTextLength = 28;

bool TemplateOrCodeLength(size_t n) { return n == 16 || n == 18 || n == 820; }

}  // namespace

struct ServerDecoderTable : DecoderMap<cBioProtocol::Decoder> {
  ServerDecoderTable() {
    using P = cBioProtocol;
    Add({0x00, 0x09}, &P::DecodeServerEvent);
    for (uint8_t code : kServerStatusCodes) Add({code}, &P::DecodeStatus);
    Add({0x03}, &P::DecodeServerReaderStatus);
    Add({0x04}, &P::DecodeLogStatus);
    Add({0x06}, &P::DecodeNumerousEventList);
    Add({0x08, 0x0C}, &P::DecodeLogMemoryEvent);
    Add({0x12}, &P::DecodeServerPattern);
    Add({0x14}, &P::DecodeSpecificData);
    Add({0x15}, &P::DecodeUserSuperior);
    Add({0x16}, &P::DecodeIdentificationRequest);
    Add({0x18}, &P::DecodeTemplateCapture);
    Add({0x1B}, &P::DecodeStatus);
    Add({0x1D}, &P::DecodeReaderParameters);
    Add({0x1F}, &P::DecodeReaderConfig);
    Add({0x28}, &P::DecodeFirmwareVersion);
    Add({0x61}, &P::DecodeReaderParameter);
    Add({0x87}, &P::DecodeServerUserData);
  }
};

int32_t cBioProtocol::DecodeServerFrame(const uint8_t* frame, size_t n, size_t bufferSize, ServerRequest& request) {
  static const ServerDecoderTable kDecoders;
  if (n == 0) return -3;
  if (frame == nullptr || n > bufferSize || frame[0] != '{' || frame[n - 1] != '}') return -1;

  checksumSum = 0;
  ReplyCursor c(frame, bufferSize, checksumSum);
  replyAddress = c.Byte();
  request.readerAddress = replyAddress;
  replyCommand = c.Byte();
  const Decoder decoder = kDecoders.byCode[replyCommand];
  if (decoder == nullptr) return -1;
  serverRequest_ = &request;
  const int32_t result = (this->*decoder)(c, n);
  serverRequest_ = nullptr;
  return result;
}

// No no-event shortcut, no length rules: type 0 is a bare status.
int32_t cBioProtocol::DecodeServerEvent(ReplyCursor& c, size_t) {
  eventType = c.Byte();
  if (eventType == 0) {
    if (!ChecksumHolds(c)) return -2;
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
  if (!ChecksumHolds(c)) return -2;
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

int32_t cBioProtocol::DecodeIdentificationRequest(ReplyCursor& c, size_t n) {
  ServerRequest& out = *serverRequest_;
  replyStatus = c.Byte();
  out.status = replyStatus;

  if (TemplateOrCodeLength(n)) {
    const size_t checksumAt = n - 3;
    if (replyStatus == 0) {
      // The template text runs from 7 up to and including the checksum's
      // first digit; the reader's checksum is kept, not the sum.
      while (c.Position() < checksumAt) c.Byte();
      c.Seek(checksumAt);
      receivedChecksum = c.Checksum();
      if (receivedChecksum != checksumSum) return -2;
      DecodeHexTextToFIM(c.Data() + 7, static_cast<int32_t>(checksumAt + 1 - 7));
      if (fim_ != nullptr) std::memcpy(out.templateBlock, fim_->Data(), kTemplateBytes);
      return replyCommand;
    }
    configByte10 = c.Byte();
    userCode = c.Word();
    c.Seek(checksumAt);
    receivedChecksum = c.Checksum();
    if (receivedChecksum != checksumSum) return -2;
    out.codeByte = configByte10;
    out.userCode = userCode;
    return replyCommand;
  }

  if (n == kDigitTextLength) {
    configByte10 = c.Byte();
    std::string text;
    for (int i = 0; i < 8; ++i) {
      const uint8_t second = hex::DecodeDigit(c.CharAt(c.Position() + 1));
      c.Byte();
      if (second < 10) text += std::to_string(second);
    }
    if (!ChecksumHolds(c)) return -2;
    out.codeByte = configByte10;
    out.userCode = 0;
    out.text = text;
    return replyCommand;
  }

  out.codeByte = 0;
  out.userCode = 0;
  out.text.clear();
  std::memset(out.templateBlock, 0, sizeof out.templateBlock);
  return -5;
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
    for (size_t i = 0; i < 10; ++i) {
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
