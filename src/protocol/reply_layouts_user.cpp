// Reply layouts of user records, fingerprint patterns, captured templates
// and smart-card data.
#include <cstring>

#include "protocol/cBioProtocol.h"
#include "protocol/record_sizes.h"
#include "protocol/reply_cursor.h"
#include "protocol/reply_results.h"

namespace tarvik {

namespace {

constexpr uint8_t kPattern3040Code = 0x8C;
constexpr size_t kHeader3040Bytes = 21;
constexpr size_t kDigits8ReplyLength = 28;
constexpr uint8_t kUserDataNoRecord = 1;
// A template capture skips four bytes before its 16-bit length.
constexpr size_t kCaptureLengthAt = ReplyCursor::kPayloadStart + 2 * 4;

}  // namespace

int32_t cBioProtocol::DecodePattern(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus != 0) {
    if (!ChecksumHolds(c)) return reply::kChecksumError;
    if (pattern3040Mode) {
      pattern3040Mode = 0;
      pattern3040Ready = 1;
      return kPattern3040Code;
    }
    patternReady = 1;
    return replyCommand;
  }

  if (capacitiveMode) return DecodeCapacitivePattern(c);

  extraByte = c.Byte();
  userCode = c.DecimalOfSecondDigits(userCodeDigits, sizeof userCodeDigits);
  if (!pattern3040Mode) return FinishPlainPattern(c);
  pattern3040Mode = 0;
  c.Bytes(patternHeader, kHeader3040Bytes);
  c.Bytes(template1, kTemplate3040Bytes);
  c.Bytes(template2, kTemplate3040Bytes);
  c.Bytes(patternTrailer3040, sizeof patternTrailer3040);
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  pattern3040Ready = 1;
  return kPattern3040Code;
}

// The capacitive layout, behind a status of 0.
int32_t cBioProtocol::DecodeCapacitivePattern(ReplyCursor& c) {
  capacitiveMode = 0;
  blockLength = c.Word();
  userCode = c.Word();
  wordA = c.Word();
  c.Bytes(userBlock16, sizeof userBlock16);
  wordC = c.Word();
  ReadInfoBytes(c);
  if (blockLength == kCapacitiveBlockWithExtras) {
    c.Bytes(patternBlock28, sizeof patternBlock28);
    wordB = c.Word();
  }
  const uint32_t length = c.Word();
  // A pattern longer than patternData is a bad frame, not a truncated
  // record handed out as whole.
  if (length > kPatternDataSize) return reply::kBadFrame;
  patternLength = length;
  std::memset(patternData, 0, sizeof patternData);
  c.Bytes(patternData, patternLength);
  return Accept(ChecksumHolds(c), patternReady);
}

// The plain layout behind the user code: header, two 404-byte templates,
// trailer.
int32_t cBioProtocol::FinishPlainPattern(ReplyCursor& c) {
  c.Bytes(patternHeader, sizeof patternHeader);
  c.Bytes(template1, sizeof template1);
  c.Bytes(template2, sizeof template2);
  c.Bytes(patternTrailer, sizeof patternTrailer);
  return Accept(ChecksumHolds(c), patternReady);
}

int32_t cBioProtocol::DecodePattern3040(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus == 0) {
    extraByte = c.Byte();
    userCode = c.DecimalOfSecondDigits(userCodeDigits, sizeof userCodeDigits);
    c.Bytes(patternHeader, kHeader3040Bytes);
    c.Bytes(template1, kTemplate3040Bytes);
    c.Bytes(template2, kTemplate3040Bytes);
  }
  return Accept(ChecksumHolds(c), pattern3040Ready);
}

int32_t cBioProtocol::DecodeSpecificData(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus == 0) {
    userCode = c.Word();
    wordA = c.Word();
    c.Bytes(userBlock16, sizeof userBlock16);
    wordC = c.Word();
    ReadInfoBytes(c);
  }
  return Accept(ChecksumHolds(c), specificDataReady);
}

int32_t cBioProtocol::DecodeUserSuperior(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus == 0) userCode = c.Word();
  return Accept(ChecksumHolds(c), userSuperiorReady);
}

int32_t cBioProtocol::DecodeSpecificDataChangeOrFim(ReplyCursor& c, size_t n) {
  replyStatus = c.Byte();
  if (capacitiveMode) {
    capacitiveMode = 0;  // the reply to ChangeSpecificData
    return Accept(ChecksumHolds(c), statusReady);
  }
  // The checksum sits at n-3; shorter frames put it where a status reply
  // has it.
  const size_t checksumAt =
      n >= ReplyCursor::kOneByteLength ? n - ReplyCursor::kChecksumFromEnd : ReplyCursor::kAfterFirstByte;

  if (replyStatus == 0) {
    // FIM template: the text runs from 7 up to and including the
    // checksum's first digit.
    const size_t textStart = ReplyCursor::kAfterFirstByte;
    const size_t textLength = checksumAt + 1 - textStart;
    while (c.Position() < checksumAt) c.Byte();
    c.Seek(checksumAt);
    if (!ChecksumHolds(c)) return reply::kChecksumError;
    fimTemplateReady = 1;
    // Only what the work area holds is converted (810 characters).
    if (textStart + textLength <= c.Size())
      DecodeHexTextToFIM(c.Data() + textStart, static_cast<int32_t>(textLength));
    return replyCommand;
  }

  configByte10 = c.Byte();
  if (n == kDigits8ReplyLength) {
    for (size_t i = 0; i < sizeof digits8; ++i) {
      const uint8_t second = hex::DecodeDigit(c.CharAt(c.Position() + 1));
      c.Byte();
      digits8[i] = second < 10 ? second : 0xFF;
    }
  } else {
    userCode = c.Word();
    c.Seek(checksumAt);
  }
  // No ready flag belongs to this reply: the code says what it was.
  return ChecksumHolds(c) ? replyCommand : -2;
}

int32_t cBioProtocol::DecodeTemplateCapture(ReplyCursor& c, size_t) {
  c.Seek(kCaptureLengthAt);
  checksumSum = static_cast<uint8_t>(checksumSum + 1);  // in place of the four bytes skipped
  captureLength = c.Word();
  // A block not taken by GetTemplateCapture is released by the next one.
  uint8_t* block = AllocateCaptureData(captureLength);
  if (block == nullptr) return reply::kBadFrame;
  c.Bytes(block, captureLength);
  return Accept(ChecksumHolds(c), templateCaptureReady);
}

int32_t cBioProtocol::DecodeSmartCardData(ReplyCursor& c, size_t) {
  auxStatus = c.Byte();
  if (auxStatus == 0) {
    userCode = c.Word();
    c.Bytes(userBlock16, sizeof userBlock16);
    wordC = c.Word();
    ReadInfoBytes(c);
    wordD = c.Word();
    wordE = c.Word();
    ReadOptionBytes(c);
  }
  return Accept(ChecksumHolds(c), smartCardDataReady);
}

int32_t cBioProtocol::DecodeSmartCardNumber(ReplyCursor& c, size_t) {
  auxStatus = c.Byte();
  if (auxStatus == 0) cardNumber = c.Long();
  return Accept(ChecksumHolds(c), cardNumberReady);
}

int32_t cBioProtocol::DecodeUserData(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (replyStatus != kUserDataNoRecord) {
    userCode = c.Word();
    auxStatus = c.Byte();
    userByte = c.Byte();
    infoByte1 = c.Byte();
    infoByte2 = c.Byte();
    // Twenty characters: summed as ten bytes, kept one per byte with the
    // decimal digits as their values.
    const size_t textAt = c.Position();
    c.SkipBytes(sizeof text20 / 2);
    for (size_t i = 0; i < sizeof text20; ++i) {
      const uint8_t ch = c.CharAt(textAt + i);
      text20[i] = ch >= '0' && ch <= '9' ? static_cast<uint8_t>(ch - '0') : ch;
    }
    c.Bytes(userBlock16, sizeof userBlock16);
  }
  return Accept(ChecksumHolds(c), userDataReady);
}

}  // namespace tarvik
