// The reply getters: each hands a decoded reply out once, copying fields of
// the state record into the caller's outputs and clearing the reply's ready
// flag. An output passed as a null pointer is skipped.
#include <cstring>

#include "protocol/cBioProtocol.h"
#include "protocol/output_values.h"
#include "protocol/record_sizes.h"

namespace tarvik {

namespace {

}  // namespace

bool cBioProtocol::Take(uint8_t& flag) {
  if (!flag) return false;
  flag = 0;
  hostExchangeOpen_ = false;
  return true;
}

void cBioProtocol::PutInfoBytes(bool copy, uint8_t* info1, uint8_t* info2, uint8_t* info3, uint8_t* info4) const {
  Put(info1, copy ? infoByte1 : 0);
  Put(info2, copy ? infoByte2 : 0);
  Put(info3, copy ? infoByte3 : 0);
  Put(info4, copy ? infoByte4 : 0);
}

int32_t cBioProtocol::GetStatusReply(uint8_t* address, uint8_t* status) {
  if (!Take(statusReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  return 1;
}

// Event type 0 hands out zeros; type 6 carries no user code.
int32_t cBioProtocol::GetEvent(uint8_t* address, uint8_t* type, uint32_t* code, uint8_t* info1, uint8_t* info2,
                               uint8_t* info3, uint8_t* info4, uint8_t* extra) {
  if (!Take(eventReady)) return 0;
  Put(address, replyAddress);
  Put(type, eventType);
  const bool none = eventType == 0;
  Put(code, none || eventType == 6 ? 0 : userCode);
  PutInfoBytes(!none, info1, info2, info3, info4);
  Put(extra, none ? 0 : extraByte);
  return 1;
}

int32_t cBioProtocol::GetEventTamsu(uint8_t* address, uint8_t* type, uint32_t* code, uint8_t* info1, uint8_t* info2,
                                    uint8_t* info3, uint8_t* info4, uint8_t* info5, uint32_t* number) {
  if (!Take(eventTamsuReady)) return 0;
  Put(address, replyAddress);
  Put(type, eventType);
  const bool none = eventType == 0, noCode = none || eventType == 6;
  Put(code, noCode ? 0 : userCode);
  PutInfoBytes(!none, info1, info2, info3, info4);
  Put(info5, none ? 0 : infoByte5);
  Put(number, noCode ? 0 : number32);
  return 1;
}

int32_t cBioProtocol::GetRequestMobileEvent(uint8_t* address, uint8_t* type, uint8_t* info1, uint8_t* info2,
                                            uint8_t* info5, uint8_t* info6, uint8_t* info3, uint8_t* info4,
                                            uint32_t* code, uint32_t* code2, uint8_t* m1, uint8_t* m2, uint8_t* m3,
                                            uint8_t* m4, uint8_t* m5) {
  if (!Take(mobileEventReady)) return 0;
  Put(address, replyAddress);
  Put(type, eventType);
  const bool none = eventType == 0, noCode = none || eventType == 6;
  Put(info1, none ? 0 : infoByte1);
  Put(info2, none ? 0 : infoByte2);
  Put(info5, none ? 0 : infoByte5);
  Put(info6, none ? 0 : infoByte6);
  Put(info3, none ? 0 : infoByte3);
  Put(info4, none ? 0 : infoByte4);
  Put(code, noCode ? 0 : userCode);
  Put(code2, noCode ? 0 : userCode2);
  Put(m1, none ? 0 : mobileByte1);
  Put(m2, none ? 0 : mobileByte2);
  Put(m3, none ? 0 : mobileByte3);
  Put(m4, none ? 0 : mobileByte4);
  Put(m5, none ? 0 : mobileByte5);
  return 1;
}

int32_t cBioProtocol::GetRequestMobileSchoolEvent(uint8_t* address, uint8_t* type, uint32_t* v1, uint32_t* v2,
                                                  uint32_t* v3, uint32_t* v4, uint32_t* v5, uint8_t* info1,
                                                  uint8_t* info2, uint8_t* info5, uint8_t* info3, uint8_t* info4) {
  if (!Take(mobileEventReady)) return 0;
  Put(address, replyAddress);
  Put(type, eventType);
  const bool none = eventType == 0;  // type 6 has no rule here: all copied
  Put(v1, none ? 0 : schoolValue1);
  Put(v2, none ? 0 : schoolValue2);
  Put(v3, none ? 0 : schoolValue3);
  Put(v4, none ? 0 : schoolValue4);
  Put(v5, none ? 0 : schoolValue5);
  Put(info1, none ? 0 : infoByte1);
  Put(info2, none ? 0 : infoByte2);
  Put(info5, none ? 0 : infoByte5);
  Put(info3, none ? 0 : infoByte3);
  Put(info4, none ? 0 : infoByte4);
  return 1;
}

int32_t cBioProtocol::GetRequestReaderStatus(uint8_t* address, uint8_t* status, uint8_t* block) {
  if (!Take(readerStatusReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  PutBlock(block, blockData, blockLength < kBlockDataSize ? blockLength : kBlockDataSize);
  return blockLength != 0 ? 1 : 0;
}

int32_t cBioProtocol::GetLogStatus(uint8_t* address, uint32_t* valueA, uint32_t* valueB) {
  if (!Take(logStatusReady)) return 0;
  Put(address, replyAddress);
  Put(valueA, logValueA);
  Put(valueB, logValueB);
  return 1;
}

int32_t cBioProtocol::GetRequestNumerousEvents(uint8_t* address, uint8_t* block) {
  if (!Take(numerousEventsReady)) return 0;
  Put(address, replyAddress);
  const uint32_t length = blockLength < kBlockDataSize ? blockLength : kBlockDataSize;
  PutBlock(block, blockData, length);
  return static_cast<int32_t>(length / 8);
}

int32_t cBioProtocol::GetFirmwareVersion(uint8_t* address, uint8_t* status, uint8_t* high, uint8_t* low) {
  if (!Take(firmwareReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  Put(high, versionHigh);
  Put(low, versionLow);
  return 1;
}

int32_t cBioProtocol::GetRequestReaderParameters(uint8_t* address, uint32_t* p1, uint32_t* p2, uint32_t* p3,
                                                 uint32_t* p4, uint32_t* p5, uint32_t* p6, uint32_t* p7) {
  if (!Take(readerParametersReady)) return 0;
  Put(address, replyAddress);
  Put(p1, readerParam1);
  Put(p2, readerParam2);
  Put(p3, readerParam3);
  Put(p4, readerParam4);
  Put(p5, readerParam5);
  Put(p6, readerParam6);
  Put(p7, readerParam7);
  return 1;
}

int32_t cBioProtocol::GetRequestReaderParameter(uint8_t* address, uint8_t* status, uint32_t* value) {
  if (!Take(readerParameterReady)) return 0;
  Put(address, replyAddress);
  Put(status, auxStatus);
  Put(value, auxStatus == 0 ? wordA : 0);
  return 1;
}

int32_t cBioProtocol::GetRequestReaderConfig(uint8_t* address, uint8_t* c1, uint8_t* c2, uint8_t* c3, uint8_t* c4,
                                             uint8_t* c5, uint8_t* c6, uint8_t* c7, uint8_t* c8, uint8_t* c9,
                                             uint8_t* c10, uint8_t* c11, uint8_t* c12, uint8_t* c13, uint8_t* c14,
                                             uint8_t* c15, uint8_t* c16, uint8_t* c17, uint8_t* c18, uint8_t* c19,
                                             uint8_t* c20, uint8_t* c21, uint8_t* c22, uint8_t* c23, uint8_t* c24,
                                             uint8_t* c25) {
  if (!Take(readerConfigReady)) return 0;
  Put(address, replyAddress);
  uint8_t* const out[25] = {c1,  c2,  c3,  c4,  c5,  c6,  c7,  c8,  c9,  c10, c11, c12, c13,
                            c14, c15, c16, c17, c18, c19, c20, c21, c22, c23, c24, c25};
  const uint8_t values[25] = {configByte1,  configByte2,  configByte3,  configByte4,  configByte5,
                              configByte6,  configByte7,  configByte8,  configByte9,  configByte10,
                              configByte11, configByte12, configByte13, configByte14, configByte15,
                              configByte16, configByte17, configByte18, configByte19, configByte20,
                              configByte21, configByte22, configByte23, configByte24, configByte25};
  for (size_t i = 0; i < 25; ++i) Put(out[i], values[i]);
  return 1;
}

int32_t cBioProtocol::GetRequestMobileConfig(uint8_t* address, uint8_t* o1, uint8_t* o2, uint8_t* o3, uint8_t* o4,
                                             uint8_t* o5, uint8_t* o6, uint8_t* config2) {
  if (!Take(mobileConfigReady)) return 0;
  Put(address, replyAddress);
  Put(o1, optionByte1);
  Put(o2, optionByte2);
  Put(o3, optionByte3);
  Put(o4, optionByte4);
  Put(o5, optionByte5);
  Put(o6, optionByte6);
  Put(config2, configByte2);
  return 1;
}

// A non-zero status hands out no image: zero number and bytes, and only the
// image block's first 4 bytes zeroed.
int32_t cBioProtocol::GetRequestMobileImage(uint8_t* address, uint8_t* status, uint32_t* number, uint8_t* byteA,
                                            uint8_t* byteB, uint8_t* image) {
  if (!Take(imageReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  const bool ok = replyStatus == 0;
  Put(number, ok ? number32 : 0);
  Put(byteA, ok ? imageByteA : 0);
  Put(byteB, ok ? imageByteB : 0);
  if (ok) PutBlock(image, imageData, kImageBytes);
  else PutZeros(image, 4);
  return 1;
}

int32_t cBioProtocol::GetMobileImageRaw(uint8_t* address, uint8_t* status, uint32_t* number, uint8_t* image) {
  if (!Take(imageReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  const bool ok = replyStatus == 0;
  Put(number, ok ? number32 : 0);
  if (ok) PutBlock(image, imageData, kImageBytes);
  else PutZeros(image, 4);
  return 1;
}

// For the pattern getters a non-zero status writes 0 to every further
// output and a single 0 byte at the start of every block.
int32_t cBioProtocol::GetRequestPattern(uint8_t* address, uint8_t* status, uint8_t* extra, uint32_t* code,
                                        uint8_t* header22, uint8_t* t1, uint8_t* t2, uint8_t* trailer8) {
  if (!Take(patternReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  if (replyStatus != 0) {
    Put(extra, 0);
    Put(code, 0);
    for (uint8_t* block : {header22, t1, t2, trailer8}) PutZeros(block, 1);
    return 1;
  }
  Put(extra, extraByte);
  Put(code, userCode);
  PutBlock(header22, patternHeader, sizeof patternHeader);
  PutBlock(t1, template1, kTemplateBytes);
  PutBlock(t2, template2, kTemplateBytes);
  PutBlock(trailer8, patternTrailer, sizeof patternTrailer);
  return 1;
}

int32_t cBioProtocol::GetRequestPatternCapacitive(uint8_t* address, uint8_t* status, uint32_t* length,
                                                  uint32_t* code, uint8_t* block16, uint32_t* value, uint8_t* info1,
                                                  uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* block28,
                                                  uint32_t* patternBytes, uint8_t* pattern) {
  if (!Take(patternReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  const bool ok = replyStatus == 0;
  Put(length, ok ? blockLength : 0);
  Put(code, ok ? userCode : 0);
  if (ok) PutBlock(block16, userBlock16, sizeof userBlock16);
  else PutZeros(block16, 1);
  Put(value, ok ? wordC : 0);
  PutInfoBytes(ok, info1, info2, info3, info4);
  if (ok && blockLength == kCapacitiveBlockWithExtras) PutBlock(block28, patternBlock28, sizeof patternBlock28);
  else PutZeros(block28, 1);
  const uint32_t bytes = patternLength < kPatternDataSize ? patternLength : kPatternDataSize;
  Put(patternBytes, ok ? bytes : 0);
  if (ok) PutBlock(pattern, patternData, bytes);
  else PutZeros(pattern, 1);
  return 1;
}

int32_t cBioProtocol::GetRequestPattern3040(uint8_t* address, uint8_t* status, uint32_t* code, uint8_t* t1,
                                            uint8_t* t2) {
  if (!Take(pattern3040Ready)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  const bool ok = replyStatus == 0;
  Put(code, ok ? userCode : 0);
  if (ok) {
    PutBlock(t1, template1, kTemplate3040Bytes);
    PutBlock(t2, template2, kTemplate3040Bytes);
  } else {
    PutZeros(t1, 1);
    PutZeros(t2, 1);
  }
  return 1;
}

int32_t cBioProtocol::GetRequestSpecificData(uint8_t* address, uint8_t* status, uint32_t* code, uint32_t* valueA,
                                             uint8_t* block16, uint32_t* valueC, uint8_t* info1, uint8_t* info2,
                                             uint8_t* info3, uint8_t* info4) {
  if (!Take(specificDataReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  const bool ok = replyStatus == 0;
  Put(code, ok ? userCode : 0);
  Put(valueA, ok ? wordA : 0);
  if (ok) PutBlock(block16, userBlock16, sizeof userBlock16);
  else PutZeros(block16, sizeof userBlock16);
  Put(valueC, ok ? wordC : 0);
  PutInfoBytes(ok, info1, info2, info3, info4);
  return 1;
}

int32_t cBioProtocol::GetRequestUserSuperior(uint8_t* address, uint8_t* status, uint32_t* code) {
  if (!Take(userSuperiorReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  Put(code, replyStatus == 0 ? userCode : 0);
  return 1;
}

int32_t cBioProtocol::GetReadDataUser(uint8_t* address, uint8_t* status, uint32_t* code, uint8_t* a1, uint8_t* a2,
                                      uint8_t* a3, uint8_t* a4, uint8_t* text, uint8_t* block16) {
  if (!Take(userDataReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  Put(code, userCode);
  Put(a1, auxStatus);
  Put(a2, userByte);
  Put(a3, infoByte1);
  Put(a4, infoByte2);
  PutBlock(text, text20, sizeof text20);
  PutBlock(block16, userBlock16, sizeof userBlock16);
  return 1;
}

int32_t cBioProtocol::GetFimTemplate(uint8_t* address, uint8_t* status, uint8_t* template404) {
  if (!Take(fimTemplateReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  if (fim_ != nullptr) PutBlock(template404, fim_->Data(), kTemplateBytes);
  return 1;
}

int32_t cBioProtocol::GetTemplateCapture(uint8_t* address, uint32_t* length, uint8_t* block) {
  if (!Take(templateCaptureReady)) return 0;
  Put(address, replyAddress);
  Put(length, captureLength);
  PutZeros(block, 4);
  if (GetCaptureData() != nullptr) PutBlock(block, GetCaptureData(), captureLength);
  ReleaseCaptureData();
  return 1;
}

int32_t cBioProtocol::GetVerifyReadSmardCard(uint8_t* address, uint8_t* status, uint32_t* code, uint8_t* block16,
                                             uint32_t* valueC, uint8_t* info1, uint8_t* info2, uint8_t* info3,
                                             uint8_t* info4, uint32_t* valueD, uint32_t* valueE, uint8_t* o1,
                                             uint8_t* o2, uint8_t* o3, uint8_t* o4, uint8_t* o5, uint8_t* o6) {
  if (!Take(smartCardDataReady)) return 0;
  Put(address, replyAddress);
  Put(status, auxStatus);
  const bool ok = auxStatus == 0;
  Put(code, ok ? userCode : 0);
  if (ok) PutBlock(block16, userBlock16, sizeof userBlock16);
  else PutZeros(block16, sizeof userBlock16);
  Put(valueC, ok ? wordC : 0);
  PutInfoBytes(ok, info1, info2, info3, info4);
  Put(valueD, ok ? wordD : 0);
  Put(valueE, ok ? wordE : 0);
  Put(o1, ok ? optionByte1 : 0);
  Put(o2, ok ? optionByte2 : 0);
  Put(o3, ok ? optionByte3 : 0);
  Put(o4, ok ? optionByte4 : 0);
  Put(o5, ok ? optionByte5 : 0);
  Put(o6, ok ? optionByte6 : 0);
  return 1;
}

int32_t cBioProtocol::GetReadSmartCardNumber(uint8_t* address, uint8_t* status, uint32_t* number) {
  if (!Take(cardNumberReady)) return 0;
  Put(address, replyAddress);
  Put(status, auxStatus);
  Put(number, cardNumber);
  return 1;
}

}  // namespace tarvik
