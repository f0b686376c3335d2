// Reply layouts of events, logs, images and the reader's own data. Each
// decoder reads its fields in one forward pass, writes them as it goes and
// compares the checksum last; mode flags are cleared before the fields are
// read.
#include "protocol/cBioProtocol.h"
#include "protocol/record_sizes.h"
#include "protocol/reply_cursor.h"
#include "protocol/reply_results.h"

namespace tarvik {

namespace {

constexpr uint8_t kNoEvent = 0xFF;
constexpr size_t kMobileEventLength = 40;
constexpr size_t kTamsuEventLength = 36;
constexpr size_t kImageNumberDigits = 9;
// Events carry their type, then six or seven bytes (a type-0 event with
// data seven or eight); a "}" where the last optional byte would start
// says it is absent.
constexpr size_t kShortEventClose = ReplyCursor::CloseAfter(1 + 6);
constexpr size_t kTypeZeroEventClose = ReplyCursor::CloseAfter(1 + 7);
constexpr size_t kStatusOnlyLength = ReplyCursor::kOneByteLength;
constexpr size_t kStatusOnlyClose = ReplyCursor::kOneByteClose;

}  // namespace

void cBioProtocol::EventFieldsFromBlock() {
  userCode = (uint32_t{blockData[0]} << 8) | blockData[1];
  infoByte1 = blockData[2];
  infoByte2 = blockData[3];
  infoByte3 = blockData[4];
  infoByte4 = blockData[5];
}

void cBioProtocol::ReadInfoBytes(ReplyCursor& c) {
  infoByte1 = c.Byte();
  infoByte2 = c.Byte();
  infoByte3 = c.Byte();
  infoByte4 = c.Byte();
}

void cBioProtocol::ReadOptionBytes(ReplyCursor& c) {
  optionByte1 = c.Byte();
  optionByte2 = c.Byte();
  optionByte3 = c.Byte();
  optionByte4 = c.Byte();
  optionByte5 = c.Byte();
  optionByte6 = c.Byte();
}

int32_t cBioProtocol::DecodeEvent(ReplyCursor& c, size_t n) {
  eventType = c.Byte();

  if (eventType == kNoEvent) {
    // No event: taken as it is, without its checksum.
    userCode = 0xFFFF;
    infoByte1 = infoByte2 = infoByte3 = infoByte4 = 0xFF;
    blockLength = 1;
    SetEventFlags();
    return replyCommand;
  }

  if (eventType == 0) {
    if (n <= kStatusOnlyLength) {
      if (!ChecksumHolds(c)) return reply::kChecksumError;
      SetEventFlags();
      blockLength = 1;
      return replyCommand;
    }
    // A type-0 event with data is reported as type 0xFF; its checksum is
    // kept but not compared.
    eventType = kNoEvent;
    c.Bytes(blockData, 7);
    size_t stored = 7;
    EventFieldsFromBlock();
    if (c.CharAt(kTypeZeroEventClose) != '}') {
      blockData[7] = extraByte = c.Byte();
      stored = 8;
    }
    ChecksumHolds(c);
    SetEventFlags();
    blockLength = static_cast<uint32_t>(stored);
    return replyCommand;
  }

  if (n == kMobileEventLength && !schoolMode) {
    infoByte1 = c.Byte();
    infoByte2 = c.Byte();
    infoByte5 = c.Byte();
    infoByte6 = c.Byte();
    infoByte3 = c.Byte();
    infoByte4 = c.Byte();
    userCode = c.Word();
    userCode2 = c.Word();
    mobileByte1 = c.Byte();
    mobileByte2 = c.Byte();
    mobileByte3 = c.Byte();
    mobileByte4 = c.Byte();
    mobileByte5 = c.Byte();
    return Accept(ChecksumHolds(c), mobileEventReady);
  }

  if (n == kMobileEventLength) {
    schoolMode = 0;
    schoolValue1 = c.Word();
    schoolValue2 = c.Word();
    schoolValue3 = c.Word();
    schoolValue4 = c.Word();
    schoolValue5 = c.Word();
    infoByte1 = c.Byte();
    infoByte2 = c.Byte();
    infoByte5 = c.Byte();
    infoByte3 = c.Byte();
    infoByte4 = c.Byte();
    return Accept(ChecksumHolds(c), mobileEventReady);
  }

  c.Bytes(blockData, 6);
  EventFieldsFromBlock();
  if (n != kTamsuEventLength) return FinishShortEvent(c);
  c.Byte();  // summed, not kept
  infoByte5 = c.Byte();
  number32 = c.Long();
  c.Byte();  // summed, not kept
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  SetEventFlags();
  return replyCommand;
}

// The short event behind its six bytes: an optional seventh, the checksum.
int32_t cBioProtocol::FinishShortEvent(ReplyCursor& c) {
  if (c.CharAt(kShortEventClose) != '}') {
    blockData[6] = extraByte = c.Byte();
    blockLength = 7;
  } else {
    blockLength = 6;
  }
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  SetEventFlags();
  return replyCommand;
}

int32_t cBioProtocol::DecodeLogMemoryEvent(ReplyCursor& c, size_t) {
  eventType = c.Byte();
  c.Bytes(blockData, 7);
  EventFieldsFromBlock();
  extraByte = blockData[6];
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  SetEventFlags();
  return replyCommand;
}

int32_t cBioProtocol::DecodeMobileConfig(ReplyCursor& c, size_t n) {
  if (!mobileMode) return DecodeStatus(c, n);  // the reply to SetOperationMode
  mobileMode = 0;
  ReadOptionBytes(c);
  configByte2 = c.Byte();
  return Accept(ChecksumHolds(c), mobileConfigReady);
}

int32_t cBioProtocol::DecodeReaderStatus(ReplyCursor& c, size_t) {
  replyStatus = c.Byte();
  if (c.CharAt(kStatusOnlyClose) == '}') return Accept(ChecksumHolds(c), statusReady);
  c.Bytes(blockData, 3);
  if (!ChecksumHolds(c)) return reply::kChecksumError;
  readerStatusReady = 1;
  blockLength = 15;  // the position just past the checksum, as readers count it
  return replyCommand;
}

int32_t cBioProtocol::DecodeLogStatus(ReplyCursor& c, size_t) {
  logValueA = c.Word();
  logValueB = c.Word();
  return Accept(ChecksumHolds(c), logStatusReady);
}

int32_t cBioProtocol::DecodeLogStatusOrImage(ReplyCursor& c, size_t n) {
  if (!mobileMode) return DecodeLogStatus(c, n);
  mobileMode = 0;
  replyStatus = c.Byte();
  if (replyStatus == 0) {
    c.Bytes(imageData, kImageBytes);
    number32 = c.DecimalOfSecondCharacters(kImageNumberDigits);
    imageByteA = c.Byte();
    imageByteB = c.Byte();
  }
  return Accept(ChecksumHolds(c), imageReady);
}

int32_t cBioProtocol::DecodeNumerousEvents(ReplyCursor& c, size_t n) {
  if (mobileMode) {
    mobileMode = 0;
    return DecodeStatus(c, n);  // the reply to DeleteAllMobileImages
  }
  return DecodeNumerousEventList(c, n);
}

int32_t cBioProtocol::DecodeNumerousEventList(ReplyCursor& c, size_t n) {
  const uint8_t count = c.Byte();
  blockData[0] = count;
  if (count == 0) {
    blockLength = 1;
    return Accept(ChecksumHolds(c), numerousEventsReady);
  }
  // m payload bytes: the count byte and the events behind it. A frame too
  // short to hold its own count keeps the count byte alone.
  const size_t m = n / 2 > 5 ? n / 2 - 4 : 1;
  if (m > kBlockDataSize) return reply::kBadFrame;  // would not fit blockData: a bad frame
  c.Bytes(blockData + 1, m - 1);
  blockLength = static_cast<uint32_t>(m);
  return Accept(ChecksumHolds(c), numerousEventsReady);
}

int32_t cBioProtocol::DecodeReaderParameters(ReplyCursor& c, size_t) {
  readerParam1 = c.Word();
  readerParam2 = c.Word();
  readerParam3 = c.Word();
  readerParam4 = c.Word();
  readerParam5 = c.Word();
  readerParam6 = c.Word();
  readerParam7 = c.Word();
  return Accept(ChecksumHolds(c), readerParametersReady);
}

int32_t cBioProtocol::DecodeReaderConfig(ReplyCursor& c, size_t) {
  uint8_t* const bytes[26] = {&configByte0,  &configByte1,  &configByte2,  &configByte3,  &configByte4,
                              &configByte5,  &configByte6,  &configByte7,  &configByte8,  &configByte9,
                              &configByte10, &configByte11, &configByte12, &configByte13, &configByte14,
                              &configByte15, &configByte16, &configByte17, &configByte18, &configByte19,
                              &configByte20, &configByte21, &configByte22, &configByte23, &configByte24,
                              &configByte25};
  for (uint8_t* b : bytes) *b = c.Byte();
  return Accept(ChecksumHolds(c), readerConfigReady);
}

int32_t cBioProtocol::DecodeFirmwareVersion(ReplyCursor& c, size_t) {
  versionHigh = c.Byte();
  versionLow = c.Byte();
  return Accept(ChecksumHolds(c), firmwareReady);
}

int32_t cBioProtocol::DecodeReaderParameter(ReplyCursor& c, size_t) {
  auxStatus = c.Byte();
  if (auxStatus == 0) wordA = c.Word();
  return Accept(ChecksumHolds(c), readerParameterReady);
}

int32_t cBioProtocol::DecodeRawImage(ReplyCursor& c, size_t n) {
  // 0x26 also answers SetBanner, with a status byte alone.
  if (n == kStatusOnlyLength) return DecodeStatus(c, n);
  replyStatus = c.Byte();
  number32 = c.DecimalOfSecondCharacters(kImageNumberDigits);
  if (replyStatus == 0) c.Bytes(imageData, kImageBytes);
  return Accept(ChecksumHolds(c), imageReady);
}

}  // namespace tarvik
