// The binary interface of the scanner vendor's fingerprint SDK, as far as
// Tarvik calls it: the calling convention, the handle and result types,
// the records (natural alignment, no packing), the constants, and the
// functions with their argument bytes on i686. Our own declarations; the
// sizes are checked below for both 32-bit and 64-bit targets.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define TARVIK_SDK_CALL __stdcall
#else
#define TARVIK_SDK_CALL
#endif

namespace tarvik::sdk {

// Pointer-sized: 4 bytes on i686, 8 on x86-64. 0 is no handle.
using Handle = uintptr_t;      // one SDK instance
using FirHandle = uintptr_t;   // one template held by the SDK
using Result = uint32_t;       // 0 success, else an error code
using Bool = int32_t;          // Windows BOOL / int

constexpr bool k32 = sizeof(void*) == 4;

// ---- records ---------------------------------------------------------------

// How a template is handed in.
enum InputForm : uint8_t { kFormHandle = 2, kFormFullRecord = 3, kFormText = 4 };
struct InputRecord {
  uint8_t form;
  union {
    const FirHandle* handle;  // form 2: the address of the handle variable
    const void* record;       // form 3
    const void* text;         // form 4
  };
};
static_assert(sizeof(InputRecord) == (k32 ? 8 : 16));

// SetInitInfo, selector 0.
struct InitInfo {
  uint32_t structureType;  // 0
  uint32_t maxFingers;
  uint32_t samplesPerFinger;
  uint32_t defaultTimeoutMs;
  uint32_t enrollQuality;
  uint32_t verifyQuality;
  uint32_t identifyQuality;
  uint32_t securityLevel;
};
static_assert(sizeof(InitInfo) == 32);

struct Payload {
  uint32_t length;
  uint8_t* data;
};
static_assert(sizeof(Payload) == (k32 ? 8 : 16));

// A sample of the new-style finger entry: the data's byte count (not the
// record's size) and the bytes, stored elsewhere.
struct SampleEntry {
  uint32_t length;
  uint8_t* data;
};
static_assert(sizeof(SampleEntry) == (k32 ? 8 : 16));

struct FingerEntry {
  uint32_t length;  // sizeof(FingerEntry)
  uint8_t fingerId;
  SampleEntry* samples;
};
static_assert(sizeof(FingerEntry) == (k32 ? 12 : 16));
static_assert(offsetof(FingerEntry, samples) == 8);

// The exchange-format record: NBioBSPToFDx fills it, ImportDataToNBioBSP
// reads it.
struct ExportData {
  uint32_t length;  // sizeof(ExportData)
  uint8_t formatType;
  uint8_t fingerCount;
  uint8_t defaultFingerId;
  uint8_t samplesPerFinger;
  void* oldStyleFingers;  // only for types 0-3; null here
  FingerEntry* fingers;
};
static_assert(sizeof(ExportData) == (k32 ? 16 : 24));
static_assert(offsetof(ExportData, fingers) == (k32 ? 12 : 16));

// Raw images, the input of ImageToNBioBSPEx.
struct ImageEntry {
  uint32_t length;  // sizeof(ImageEntry)
  uint8_t* data;    // width x height bytes, 8 bits a pixel
};
static_assert(sizeof(ImageEntry) == (k32 ? 8 : 16));

struct AuditFinger {
  uint32_t length;  // sizeof(AuditFinger)
  uint8_t fingerId;
  ImageEntry* images;
};
static_assert(sizeof(AuditFinger) == (k32 ? 12 : 16));

struct AuditRecord {
  uint32_t length;  // sizeof(AuditRecord)
  uint8_t fingerCount;
  uint8_t samplesPerFinger;
  uint32_t width;
  uint32_t height;
  AuditFinger* fingers;
  uint32_t reserved;
};
static_assert(sizeof(AuditRecord) == (k32 ? 24 : 32));
static_assert(offsetof(AuditRecord, width) == 8 && offsetof(AuditRecord, fingers) == 16);

constexpr size_t kFingerSlots = 11;  // finger ids 0 (unknown) to 10

// GetQualityInfo: the entry for finger f, sample s is quality[f][s].
struct QualityInfo {
  uint8_t structureType;
  uint8_t quality[kFingerSlots][2];
  uint32_t reserved[4];
};
static_assert(sizeof(QualityInfo) == 40 && offsetof(QualityInfo, reserved) == 24);

// AddFIRToIndexSearchDB's report: samples added per finger position.
struct SampleInfo {
  uint32_t userId;
  uint8_t samplesPerFinger[kFingerSlots];
};
static_assert(sizeof(SampleInfo) == 16);

// One sample of the index-search database.
struct FpInfo {
  uint32_t userId;
  uint8_t fingerId;
  uint8_t sampleNumber;
};
static_assert(sizeof(FpInfo) == 8);

// What the SDK hands the progress callback during an identification.
struct CallbackParam {
  uint32_t totalCount;
  uint32_t position;
  FpInfo comparing;
  uint32_t reserved[4];
  void* reservedPointer;
};
static_assert(sizeof(CallbackParam) == (k32 ? 36 : 40));

// The progress callback: 0 go on, 1 skip, 2 stop.
using IndexSearchCallback = uint32_t(TARVIK_SDK_CALL*)(CallbackParam* param, void* user);

struct CallbackInfo {
  uint32_t callbackType;  // 0
  IndexSearchCallback callback;
  void* user;
};
static_assert(sizeof(CallbackInfo) == (k32 ? 12 : 24));

// ---- constants ---------------------------------------------------------------

constexpr Result kOk = 0;
constexpr Result kInvalidHandle = 0x001;
constexpr Result kInvalidPointer = 0x002;
constexpr Result kFunctionFailed = 0x004;
constexpr Result kStructureTypeMismatch = 0x005;
constexpr Result kOutOfMemory = 0x024;
constexpr Result kDeviceOpenFailed = 0x101;
constexpr Result kInvalidDeviceId = 0x102;
constexpr Result kDeviceNotOpen = 0x105;
constexpr Result kUserCancelled = 0x201;
constexpr Result kCaptureTimeout = 0x203;
constexpr Result kSaveDbFailed = 0x503;
constexpr Result kLoadDbFailed = 0x504;
constexpr Result kUnknownDbVersion = 0x505;
constexpr Result kIdentifyFailed = 0x506;  // not found
constexpr Result kIdentifyStopped = 0x508;  // by the callback
// What a wrapper reports when it cannot call the SDK (not bound, the
// function missing, or no instance handle).
constexpr Result kNotCalled = 0xFFFFFFFF;

constexpr uint32_t kFormat400 = 5;  // FIM10, 400 bytes
constexpr uint32_t kFormat404 = 7;  // FIM01, the 4-byte header and 400 bytes
constexpr uint16_t kPurposeVerify = 1;
constexpr uint16_t kDeviceAuto = 0x00FF;
constexpr uint32_t kCallbackGoOn = 0, kCallbackSkip = 1, kCallbackStop = 2;
constexpr uint8_t kInitInfoSelector = 0;

}  // namespace tarvik::sdk
