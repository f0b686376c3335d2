// Every reply getter's outputs, pinned. Each field of the state record holds
// a value of its own, so what an output receives names its source: a field,
// 0, or nothing ("-"); a block shows its source and how many bytes were
// written ("template1*404", "0*4"). Each getter runs with its gate open and
// shut, for an event type 0 and 6, with null outputs and with no reply.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/cBioProtocol.h"

namespace tarvik {
namespace {

// Room for the largest block a getter writes (the image).
constexpr size_t kOutputBytes = 80000;

// A protocol whose record the test fills in.
struct Record : cBioProtocol {
  // The null argument gives the protocol nothing to receive from; the getters work on the fields
  // the test writes into the record.
  Record() : cBioProtocol(nullptr) {}
  // Returns the protocol's own state part, not a copy, so what a test writes here is what the next
  // getter call reads.
  ReaderState& Fields() { return *this; }
};

// A view of one field of a live record: bytes points into the record, so a Field is only valid
// while that record is, and it shows later changes.
struct Field {
  const char* name;
  const uint8_t* bytes;
  size_t size;
  bool array;
};

// The list is built by expanding reader_fields.inc, so a field added there joins the search in
// Source without a change here. The order of the list decides which field is named if two hold
// equal bytes.
std::vector<Field> FieldsOf(const ReaderState& s) {
  return {
#define READER_ARRAY(type, field, count, Name) \
  {#field, reinterpret_cast<const uint8_t*>(s.field), sizeof s.field, true},
#define READER_VALUE(type, field, Name) \
  {#field, reinterpret_cast<const uint8_t*>(&s.field), sizeof s.field, false},
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE
  };
}

// Bytes of a value field from 0x40 up, one value per field; array a's byte
// i is 0x90 + a + 7i, so that arrays differ from their first byte.
void FillDistinct(ReaderState& s) {
  // Each kind of field has its own counter. wordValue is raised before it is used, so the first
  // wide field gets 0x20000 + 0x1234 = 0x21234 and the second 0x31234.
  uint32_t byteValue = 0x40, wordValue = 0x10000, array = 0;
// The third array (array = 2) starts 0x92, 0x99, 0xA0. The cast wraps long arrays round, which
// does no harm because Source compares from the first byte on.
#define READER_ARRAY(type, field, count, Name) \
  for (size_t i = 0; i < count; ++i) s.field[i] = static_cast<type>(0x90 + array + 7 * i); \
  ++array;
// Only the chosen side of the conditional runs, so a one-byte field advances byteValue alone and a
// wider one wordValue alone.
#define READER_VALUE(type, field, Name) \
  s.field = static_cast<type>(sizeof(type) == 1 ? byteValue++ : (wordValue += 0x10000) + 0x1234);
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE
}

// The fields that decide what a getter hands out.
struct Gate {
  // Used in the failure message only.
  const char* name;
  // These replace the distinct values of the fill, so a status of 0 shows up in a transcript as
  // "0" and not under its field's name.
  uint8_t eventType, replyStatus, auxStatus;
  // 2100 and 3000 exceed the 2048 bytes handed out of blockData and patternData, so the third gate
  // shows the clipping.
  uint32_t blockLength, patternLength;
};

// Open: a real event, both statuses 0, a capacitive block with extras.
// Shut: no event, both statuses set, no block. Type 6: the reply's status
// 0 but the auxiliary one set, lengths beyond the record's arrays.
constexpr Gate kGates[] = {{"open", 5, 0, 0, 56, 10}, {"shut", 0, 3, 4, 0, 2100}, {"type 6", 6, 0, 4, 2100, 3000}};

// Upper case without leading zeros: a pattern length clipped to 2048 reads "0x800", as the
// capacitive row expects.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// What n bytes written at out came from.
std::string Source(const ReaderState& s, const uint8_t* out, size_t n, bool word) {
  // The order of these tests matters: untouched outputs first, then words of a wrong size, then
  // zeros, and only then a search by content.
  if (n == 0) return "-";
  // A 32-bit output must be written whole; two bytes written would give "?2".
  if (word && n != 4) return "?" + std::to_string(n);
  // Zeros are settled before the fields are searched, since a field that a gate set to 0 could
  // otherwise be named as the source of a plain zero.
  bool zeros = true;
  for (size_t i = 0; i < n; ++i) zeros = zeros && out[i] == 0;
  // A zero word is "0" and four zero bytes in a block are "0*4". A block that got a single 0 byte
  // also reads "0".
  if (zeros) return word || n == 1 ? "0" : "0*" + std::to_string(n);
  const std::vector<Field> fields = FieldsOf(s);
  if (word || n == 1) {
    // The size must match as well as the bytes, so a one-byte output can't be taken for part of a
    // word field.
    for (const Field& f : fields)
      if (!f.array && f.size == n && std::memcmp(f.bytes, out, n) == 0) return f.name;
    // No field matches, so the value itself is shown. One byte is taken as it is; a word is copied
    // over it in full.
    uint32_t value = out[0];
    if (word) std::memcpy(&value, out, 4);
    return Hex(value);
  }
  // A block may be a leading part of its array: 56 bytes of blockData read "blockData*56". One
  // longer than the array can't match it.
  for (const Field& f : fields)
    if (f.array && n <= f.size && std::memcmp(f.bytes, out, n) == 0) return f.name + ("*" + std::to_string(n));
  return "?*" + std::to_string(n);
}

using Outputs = std::vector<std::vector<uint8_t>>;

// A getter called with one output buffer per parameter (or all null).
struct Call {
  // Number of output parameters, and so of buffers that run expects.
  size_t count;
  // True where the parameter is a uint32_t*, which tells Source to expect four bytes.
  std::vector<bool> words;
  // A null Outputs pointer stands for null in each parameter; otherwise the vector must hold count
  // buffers.
  std::function<int32_t(Record&, Outputs*)> run;
};

template <typename... Out, size_t... I>
int32_t Invoke(Record& r, int32_t (cBioProtocol::*getter)(Out...), Outputs* o, std::index_sequence<I...>) {
  return (r.*getter)((o == nullptr ? nullptr : reinterpret_cast<Out>((*o)[I].data()))...);
}

// Count and word flags are deduced from the getter's signature, so a changed parameter list needs
// no edit here but does change the expected row.
template <typename... Out>
Call Getter(int32_t (cBioProtocol::*getter)(Out...)) {
  // One comparison per parameter type; for (uint8_t*, uint32_t*) this gives {false, true}.
  return {sizeof...(Out), {std::is_same_v<Out, uint32_t*>...}, [getter](Record& r, Outputs* o) {
            return Invoke(r, getter, o, std::index_sequence_for<Out...>{});
          }};
}

struct Row {
  const char* name;
  Call call;
  // The ready flag the getter takes: set to 1 before a call and expected to be 0 after it. Rows
  // may share one, as the two image getters do.
  uint8_t ReaderState::*flag;
  // What the getter hands out under each gate of kGates: its result, then
  // each output's source. A single entry holds under every gate.
  std::vector<std::string> handed;
};

// The outputs' sources, or "!" for an output written with a gap.
std::string Transcript(Record& r, const Row& row, const Gate& gate, int32_t* nullResult) {
  ReaderState& s = r.Fields();
  // Needed before each call that should find a reply, because a getter takes its flag. The fill
  // comes first, or it would overwrite the gate's values.
  auto prepare = [&] {
    FillDistinct(s);
    s.eventType = gate.eventType;
    s.replyStatus = gate.replyStatus;
    s.auxStatus = gate.auxStatus;
    s.blockLength = gate.blockLength;
    s.patternLength = gate.patternLength;
    s.*row.flag = 1;
  };
  // The same call into buffers of two fillings: a byte was written where
  // the two agree.
  Outputs a(row.call.count, std::vector<uint8_t>(kOutputBytes, 0xEE));
  // The second filling differs from the first in each byte, so a byte nobody wrote can't agree by
  // chance.
  Outputs b(row.call.count, std::vector<uint8_t>(kOutputBytes, 0x11));
  prepare();
  const int32_t result = row.call.run(r, &a);
  EXPECT_EQ(s.*row.flag, 0) << row.name << ": the flag is taken";
  // The flag is now 0, so this call must leave b untouched; the comparison call below relies on b
  // still holding its filling.
  EXPECT_EQ(row.call.run(r, &b), 0) << row.name << ": handed out once";
  for (const auto& out : b) EXPECT_EQ(out[0], 0x11) << row.name << ": nothing written without a reply";
  prepare();
  // Same record, same gate, other filling: the result must not depend on what the buffers held.
  EXPECT_EQ(row.call.run(r, &b), result);
  prepare();
  *nullResult = row.call.run(r, nullptr);

  std::string text = std::to_string(result) + ":";
  for (size_t k = 0; k < row.call.count; ++k) {
    // n counts the written bytes from the start of the buffer up to the first one where the
    // fillings still differ.
    size_t n = 0;
    while (n < kOutputBytes && a[k][n] == b[k][n]) ++n;
    bool gap = false;
    // An agreeing byte beyond n means that the getter skipped some and wrote on, which a single
    // length can't describe.
    for (size_t i = n; i < kOutputBytes && !gap; ++i) gap = a[k][i] == b[k][i];
    text += " " + (gap ? std::string("!") : Source(s, a[k].data(), n, row.call.words[k]));
  }
  return text;
}

// Expands to two initialisers, the name and the Call, so that a row's name can't drift from the
// getter it runs.
#define GETTER(name) #name, Getter(&cBioProtocol::name)

// Entries follow the order of kGates. In the numerous events row the results 7 and 256 are 56 / 8
// and 2048 / 8, one for each 8 bytes of block.
const Row kRows[] = {
    {GETTER(GetStatusReply), &ReaderState::statusReady,
     {"1: replyAddress 0", "1: replyAddress replyStatus", "1: replyAddress 0"}},
    {GETTER(GetEvent), &ReaderState::eventReady,
     {"1: replyAddress eventType userCode infoByte1 infoByte2 infoByte3 infoByte4 extraByte",
      "1: replyAddress 0 0 0 0 0 0 0",
      "1: replyAddress eventType 0 infoByte1 infoByte2 infoByte3 infoByte4 extraByte"}},
    {GETTER(GetEventTamsu), &ReaderState::eventTamsuReady,
     {"1: replyAddress eventType userCode infoByte1 infoByte2 infoByte3 infoByte4 infoByte5 number32",
      "1: replyAddress 0 0 0 0 0 0 0 0",
      "1: replyAddress eventType 0 infoByte1 infoByte2 infoByte3 infoByte4 infoByte5 0"}},
    {GETTER(GetRequestMobileEvent), &ReaderState::mobileEventReady,
     {"1: replyAddress eventType infoByte1 infoByte2 infoByte5 infoByte6 infoByte3 infoByte4 userCode userCode2 "
      "mobileByte1 mobileByte2 mobileByte3 mobileByte4 mobileByte5",
      "1: replyAddress 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
      "1: replyAddress eventType infoByte1 infoByte2 infoByte5 infoByte6 infoByte3 infoByte4 0 0 mobileByte1 "
      "mobileByte2 mobileByte3 mobileByte4 mobileByte5"}},
    {GETTER(GetRequestMobileSchoolEvent), &ReaderState::mobileEventReady,
     {"1: replyAddress eventType schoolValue1 schoolValue2 schoolValue3 schoolValue4 schoolValue5 infoByte1 "
      "infoByte2 infoByte5 infoByte3 infoByte4",
      "1: replyAddress 0 0 0 0 0 0 0 0 0 0 0",
      "1: replyAddress eventType schoolValue1 schoolValue2 schoolValue3 schoolValue4 schoolValue5 infoByte1 "
      "infoByte2 infoByte5 infoByte3 infoByte4"}},
    {GETTER(GetRequestReaderStatus), &ReaderState::readerStatusReady,
     {"1: replyAddress 0 blockData*56", "0: replyAddress replyStatus -", "1: replyAddress 0 blockData*2048"}},
    {GETTER(GetLogStatus), &ReaderState::logStatusReady, {"1: replyAddress logValueA logValueB"}},
    {GETTER(GetRequestNumerousEvents), &ReaderState::numerousEventsReady,
     {"7: replyAddress blockData*56", "0: replyAddress -", "256: replyAddress blockData*2048"}},
    {GETTER(GetFirmwareVersion), &ReaderState::firmwareReady,
     {"1: replyAddress 0 versionHigh versionLow",
      "1: replyAddress replyStatus versionHigh versionLow",
      "1: replyAddress 0 versionHigh versionLow"}},
    {GETTER(GetRequestReaderParameters), &ReaderState::readerParametersReady,
     {"1: replyAddress readerParam1 readerParam2 readerParam3 readerParam4 readerParam5 readerParam6 readerParam7"}},
    {GETTER(GetRequestReaderParameter), &ReaderState::readerParameterReady,
     {"1: replyAddress 0 wordA", "1: replyAddress auxStatus 0", "1: replyAddress auxStatus 0"}},
    {GETTER(GetRequestReaderConfig), &ReaderState::readerConfigReady,
     {"1: replyAddress configByte1 configByte2 configByte3 configByte4 configByte5 configByte6 configByte7 "
      "configByte8 configByte9 configByte10 configByte11 configByte12 configByte13 configByte14 configByte15 "
      "configByte16 configByte17 configByte18 configByte19 configByte20 configByte21 configByte22 configByte23 "
      "configByte24 configByte25"}},
    {GETTER(GetRequestMobileConfig), &ReaderState::mobileConfigReady,
     {"1: replyAddress optionByte1 optionByte2 optionByte3 optionByte4 optionByte5 optionByte6 configByte2"}},
    {GETTER(GetRequestMobileImage), &ReaderState::imageReady,
     {"1: replyAddress 0 number32 imageByteA imageByteB imageData*78000",
      "1: replyAddress replyStatus 0 0 0 0*4",
      "1: replyAddress 0 number32 imageByteA imageByteB imageData*78000"}},
    {GETTER(GetMobileImageRaw), &ReaderState::imageReady,
     {"1: replyAddress 0 number32 imageData*78000",
      "1: replyAddress replyStatus 0 0*4",
      "1: replyAddress 0 number32 imageData*78000"}},
    {GETTER(GetRequestPattern), &ReaderState::patternReady,
     {"1: replyAddress 0 extraByte userCode patternHeader*22 template1*404 template2*404 patternTrailer*8",
      "1: replyAddress replyStatus 0 0 0 0 0 0",
      "1: replyAddress 0 extraByte userCode patternHeader*22 template1*404 template2*404 patternTrailer*8"}},
    {GETTER(GetRequestPatternCapacitive), &ReaderState::patternReady,
     {"1: replyAddress 0 blockLength userCode userBlock16*16 wordC infoByte1 infoByte2 infoByte3 infoByte4 "
      "patternBlock28*28 patternLength patternData*10",
      "1: replyAddress replyStatus 0 0 0 0 0 0 0 0 0 0 0",
      "1: replyAddress 0 blockLength userCode userBlock16*16 wordC infoByte1 infoByte2 infoByte3 infoByte4 0 0x800 "
      "patternData*2048"}},
    {GETTER(GetRequestPattern3040), &ReaderState::pattern3040Ready,
     {"1: replyAddress 0 userCode template1*400 template2*400",
      "1: replyAddress replyStatus 0 0 0",
      "1: replyAddress 0 userCode template1*400 template2*400"}},
    {GETTER(GetRequestSpecificData), &ReaderState::specificDataReady,
     {"1: replyAddress 0 userCode wordA userBlock16*16 wordC infoByte1 infoByte2 infoByte3 infoByte4",
      "1: replyAddress replyStatus 0 0 0*16 0 0 0 0 0",
      "1: replyAddress 0 userCode wordA userBlock16*16 wordC infoByte1 infoByte2 infoByte3 infoByte4"}},
    {GETTER(GetRequestUserSuperior), &ReaderState::userSuperiorReady,
     {"1: replyAddress 0 userCode", "1: replyAddress replyStatus 0", "1: replyAddress 0 userCode"}},
    {GETTER(GetReadDataUser), &ReaderState::userDataReady,
     {"1: replyAddress 0 userCode 0 userByte infoByte1 infoByte2 text20*20 userBlock16*16",
      "1: replyAddress replyStatus userCode auxStatus userByte infoByte1 infoByte2 text20*20 userBlock16*16",
      "1: replyAddress 0 userCode auxStatus userByte infoByte1 infoByte2 text20*20 userBlock16*16"}},
    {GETTER(GetFimTemplate), &ReaderState::fimTemplateReady,
     {"1: replyAddress 0 -", "1: replyAddress replyStatus -", "1: replyAddress 0 -"}},
    {GETTER(GetTemplateCapture), &ReaderState::templateCaptureReady, {"1: replyAddress captureLength 0*4"}},
    {GETTER(GetVerifyReadSmardCard), &ReaderState::smartCardDataReady,
     {"1: replyAddress 0 userCode userBlock16*16 wordC infoByte1 infoByte2 infoByte3 infoByte4 wordD wordE "
      "optionByte1 optionByte2 optionByte3 optionByte4 optionByte5 optionByte6",
      "1: replyAddress auxStatus 0 0*16 0 0 0 0 0 0 0 0 0 0 0 0 0",
      "1: replyAddress auxStatus 0 0*16 0 0 0 0 0 0 0 0 0 0 0 0 0"}},
    {GETTER(GetReadSmartCardNumber), &ReaderState::cardNumberReady,
     {"1: replyAddress 0 cardNumber", "1: replyAddress auxStatus cardNumber", "1: replyAddress auxStatus cardNumber"}},
};

TEST(ReplyGetters, EachOutputTakesItsFieldOrZeroUnderEachGate) {
  // On the heap because the record holds the image, at least 78000 bytes, inside itself.
  auto r = std::make_unique<Record>();
  for (const Row& row : kRows) {
    for (size_t g = 0; g < std::size(kGates); ++g) {
      // No row expects -1, so a result that was not filled in can't pass.
      int32_t nullResult = -1;
      const std::string handed = Transcript(*r, row, kGates[g], &nullResult);
      // A row has one entry or one for each gate; at() throws on a row that is too short instead
      // of reading past it.
      const std::string& expected = row.handed.size() == 1 ? row.handed[0] : row.handed.at(g);
      EXPECT_EQ(handed, expected) << row.name << ", gate " << kGates[g].name;
      // The transcript starts with the result and a colon, so the part before the colon is the
      // result of the call with buffers.
      EXPECT_EQ(std::to_string(nullResult), handed.substr(0, handed.find(':')))
          << row.name << ": null outputs are skipped, the result is the same";
    }
  }
}

}  // namespace
}  // namespace tarvik
