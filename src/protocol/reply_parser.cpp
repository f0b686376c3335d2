// BlockAvail's decoding step: delimiters, address and command, the error
// reply, and the dispatch of each command code to its layout decoder.
#include "protocol/cBioProtocol.h"
#include "protocol/decoder_map.h"
#include "protocol/reply_cursor.h"
#include "protocol/reply_results.h"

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

int32_t cBioProtocol::DecodeReplyFrame(size_t n) {
  const FrameBuffer& rx = receive_;
  if (n < 2 || n > rx.Size() || rx.At(0) != '{' || rx.At(n - 1) != '}') return reply::kBadFrame;

  checksumSum = 0;
  ReplyCursor c(rx, checksumSum);
  replyAddress = c.Byte();
  replyCommand = c.Byte();

  if (replyCommand == kErrorReply && rx.At(kErrorReplyClose) == '}') {
    auxStatus = c.Byte();
    return ChecksumHolds(c) ? reply::kErrorReply : reply::kChecksumError;
  }
  const Decoder decoder = DecoderMaps::Get().client[replyCommand];
  if (decoder == nullptr) return reply::kBadFrame;
  return (this->*decoder)(c, n);
}

int32_t cBioProtocol::DecodeStatus(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  return Accept(ChecksumHolds(c), statusReady);
}

}  // namespace tarvik
