// The reply getters: each hands a decoded reply out once, copying fields of
// the state record into the caller's outputs and clearing the reply's ready
// flag. An output passed as a null pointer is skipped.
#include "protocol/cBioProtocol.h"
#include "protocol/output_values.h"
#include "protocol/record_sizes.h"

namespace tarvik {

enum class cBioProtocol::Gate : uint8_t { kNone, kStatus, kAuxStatus, kEvent };

namespace {

// What a shut gate zeroes: the gated outputs, and the user codes.
struct Shut {
  bool gated;
  bool userCodes;
};

enum class Rule : uint8_t { kCopy, kGated, kUserCode };

template <typename T>
struct ValueOutput {
  T* out;
  T field;
  Rule rule;
  void Write(Shut shut) const {
    const bool zero = rule == Rule::kGated ? shut.gated : rule == Rule::kUserCode && shut.userCodes;
    Put(out, zero ? 0 : field);
  }
};

// A null field stands for a block the reply lacks: zeros as while shut.
struct BlockOutput {
  uint8_t* out;
  const uint8_t* field;
  size_t bytes, zerosWhileShut;
  void Write(Shut shut) const {
    if (shut.gated || field == nullptr) PutZeros(out, zerosWhileShut);
    else PutBlock(out, field, bytes);
  }
};

// The outputs of the rows of reply_getters.inc. A field and its output have
// the same type.
template <typename T>
ValueOutput<T> Copy(T* out, T field) {
  return {out, field, Rule::kCopy};
}
template <typename T>
ValueOutput<T> Gated(T* out, T field) {
  return {out, field, Rule::kGated};
}
template <typename T>
ValueOutput<T> UserCode(T* out, T field) {
  return {out, field, Rule::kUserCode};
}
BlockOutput Block(uint8_t* out, const uint8_t* field, size_t bytes, size_t zerosWhileShut) {
  return {out, field, bytes, zerosWhileShut};
}

}  // namespace

bool cBioProtocol::Take(uint8_t& flag) {
  if (!flag) return false;
  flag = 0;
  hostExchangeOpen_ = false;
  return true;
}

template <typename... Output>
int32_t cBioProtocol::HandOut(uint8_t& flag, Gate gate, uint8_t* address, const Output&... outputs) {
  if (!Take(flag)) return 0;
  Put(address, replyAddress);
  Shut shut{false, false};
  switch (gate) {
    case Gate::kNone: break;
    case Gate::kStatus: shut = {replyStatus != 0, replyStatus != 0}; break;
    case Gate::kAuxStatus: shut = {auxStatus != 0, auxStatus != 0}; break;
    case Gate::kEvent: shut = {eventType == 0, eventType == 0 || eventType == 6}; break;
  }
  (outputs.Write(shut), ...);
  return 1;
}

#define TARVIK_REPLY_GETTER(name, flag, gate, parameters, ...) \
  int32_t cBioProtocol::name parameters { return HandOut(flag, Gate::gate, address, __VA_ARGS__); }
#include "protocol/reply_getters.inc"
#undef TARVIK_REPLY_GETTER

int32_t cBioProtocol::GetRequestReaderStatus(uint8_t* address, uint8_t* status, uint8_t* block) {
  if (!Take(readerStatusReady)) return 0;
  Put(address, replyAddress);
  Put(status, replyStatus);
  PutBlock(block, blockData, blockLength < kBlockDataSize ? blockLength : kBlockDataSize);
  return blockLength != 0 ? 1 : 0;
}

int32_t cBioProtocol::GetRequestNumerousEvents(uint8_t* address, uint8_t* block) {
  if (!Take(numerousEventsReady)) return 0;
  Put(address, replyAddress);
  const uint32_t length = blockLength < kBlockDataSize ? blockLength : kBlockDataSize;
  PutBlock(block, blockData, length);
  return static_cast<int32_t>(length / 8);
}

// Only a block length of 56 carries the 28-byte block; the pattern is as
// long as the reply made it.
int32_t cBioProtocol::GetRequestPatternCapacitive(uint8_t* address, uint8_t* status, uint32_t* length,
                                                  uint32_t* code, uint8_t* block16, uint32_t* value, uint8_t* info1,
                                                  uint8_t* info2, uint8_t* info3, uint8_t* info4, uint8_t* block28,
                                                  uint32_t* patternBytes, uint8_t* pattern) {
  const uint8_t* extras = blockLength == kCapacitiveBlockWithExtras ? patternBlock28 : nullptr;
  const uint32_t bytes = patternLength < kPatternDataSize ? patternLength : kPatternDataSize;
  return HandOut(patternReady, Gate::kStatus, address, Copy(status, replyStatus), Gated(length, blockLength),
                 Gated(code, userCode), Block(block16, userBlock16, sizeof userBlock16, 1), Gated(value, wordC),
                 Gated(info1, infoByte1), Gated(info2, infoByte2), Gated(info3, infoByte3), Gated(info4, infoByte4),
                 Block(block28, extras, sizeof patternBlock28, 1), Gated(patternBytes, bytes),
                 Block(pattern, patternData, bytes, 1));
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

}  // namespace tarvik
