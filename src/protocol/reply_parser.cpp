// BlockAvail's decoding step: delimiters, address and command, the error
// reply, and the dispatch of each command code to its layout decoder.
#include <array>

#include "protocol/cBioProtocol.h"
#include "protocol/decoder_map.h"
#include "protocol/reply_cursor.h"

namespace tarvik {

namespace {

constexpr uint8_t kErrorReply = 0xFF;

// Codes whose reply is a status byte alone. 0x19, the reply to DeleteCard,
// is read the same way, so that its status getter can hand it out.
constexpr uint8_t kStatusOnlyCodes[] = {
    0x01, 0x02, 0x05, 0x07, 0x0A, 0x0B, 0x0D, 0x10, 0x11, 0x13, 0x17, 0x19, 0x1A, 0x1B, 0x1C, 0x1E, 0x20, 0x21,
    0x22, 0x23, 0x24, 0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x38, 0x39,
    0x54, 0x55, 0x60, 0x62, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x89, 0x8A, 0x8B, 0x8D, 0xF1};

}  // namespace

// Command code to decoder, filled in the protocol's dispatch order; the
// first decoder that claims a code keeps it.
struct DecoderTable : DecoderMap<cBioProtocol::Decoder> {
  DecoderTable() {
    using P = cBioProtocol;
    Add({0x00, 0x09}, &P::DecodeEvent);
    Add({0x25}, &P::DecodeMobileConfig);
    for (uint8_t code : kStatusOnlyCodes) Add({code}, &P::DecodeStatus);
    Add({0x03}, &P::DecodeReaderStatus);
    Add({0x04}, &P::DecodeLogStatusOrImage);
    Add({0x06}, &P::DecodeNumerousEvents);
    Add({0x08, 0x0C}, &P::DecodeLogMemoryEvent);
    Add({0x12}, &P::DecodePattern);
    Add({0x14}, &P::DecodeSpecificData);
    Add({0x15}, &P::DecodeUserSuperior);
    Add({0x16}, &P::DecodeSpecificDataChangeOrFim);
    Add({0x18}, &P::DecodeTemplateCapture);
    Add({0x1D}, &P::DecodeReaderParameters);
    Add({0x1F}, &P::DecodeReaderConfig);
    Add({0x37}, &P::DecodeSmartCardData);
    Add({0x3A}, &P::DecodeSmartCardNumber);
    Add({0x28}, &P::DecodeFirmwareVersion);
    Add({0x61}, &P::DecodeReaderParameter);
    Add({0x87}, &P::DecodeUserData);
    Add({0x8C}, &P::DecodePattern3040);
    Add({0x26}, &P::DecodeRawImage);
  }
};

bool cBioProtocol::ChecksumHolds(ReplyCursor& c) {
  receivedChecksum = c.Checksum();
  calculatedChecksum = checksumSum;
  return receivedChecksum == calculatedChecksum;
}

int32_t cBioProtocol::DecodeReply(size_t n) {
  static const DecoderTable kDecoders;
  const FrameBuffer& rx = receive_;
  if (n < 2 || n > rx.Size() || rx.At(0) != '{' || rx.At(n - 1) != '}') return -1;

  checksumSum = 0;
  ReplyCursor c(rx, checksumSum);
  replyAddress = c.Byte();
  replyCommand = c.Byte();

  if (replyCommand == kErrorReply && rx.At(9) == '}') {
    auxStatus = c.Byte();
    return ChecksumHolds(c) ? -4 : -2;
  }
  const Decoder decoder = kDecoders.byCode[replyCommand];
  if (decoder == nullptr) return -1;
  return (this->*decoder)(c, n);
}

int32_t cBioProtocol::DecodeStatus(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  return Accept(ChecksumHolds(c), statusReady);
}

}  // namespace tarvik
