// BlockAvail's decoding step: delimiters, address and command, the error
// reply, and the dispatch of each command code to its layout decoder.
#include "protocol/cBioProtocol.h"
#include "protocol/decoder_map.h"
#include "protocol/reply_cursor.h"

namespace tarvik {

namespace {

constexpr uint8_t kErrorReply = 0xFF;
// The error reply carries one byte, its error code.
constexpr size_t kErrorReplyClose = ReplyCursor::kOneByteClose;

}  // namespace

bool cBioProtocol::ChecksumHolds(ReplyCursor& c) {
  receivedChecksum = c.Checksum();
  calculatedChecksum = checksumSum;
  return receivedChecksum == calculatedChecksum;
}

int32_t cBioProtocol::DecodeReply(size_t n) {
  const FrameBuffer& rx = receive_;
  if (n < 2 || n > rx.Size() || rx.At(0) != '{' || rx.At(n - 1) != '}') return -1;

  checksumSum = 0;
  ReplyCursor c(rx, checksumSum);
  replyAddress = c.Byte();
  replyCommand = c.Byte();

  if (replyCommand == kErrorReply && rx.At(kErrorReplyClose) == '}') {
    auxStatus = c.Byte();
    return ChecksumHolds(c) ? -4 : -2;
  }
  const Decoder decoder = DecoderMaps::Get().client[replyCommand];
  if (decoder == nullptr) return -1;
  return (this->*decoder)(c, n);
}

int32_t cBioProtocol::DecodeStatus(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  return Accept(ChecksumHolds(c), statusReady);
}

}  // namespace tarvik
