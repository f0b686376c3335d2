// A substitute for the scanner vendor's fingerprint SDK, built from the
// project's own code with the SDK's exported names and binary interface:
// separate instances per NBioAPI_Init, calls on a terminated instance
// refused, scripted devices and failures, and a call log that tests read.
// It lives in a folder of its own in the build tree and is never shipped.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "biometrics/sdk_abi.h"
#include "substitute_control.h"

using namespace tarvik::sdk;

namespace {

struct Substitute {
  std::mutex lock;
  Handle nextInstance = 0x1001;
  std::set<Handle> instances;
  std::map<Handle, uint16_t> openDevice;  // per instance
  Result initResult = kOk;
  int devices = 1;
  std::vector<uint16_t> deviceIds;
  std::string log, logCopy;

  void Log(const std::string& line) { log += line + "\n"; }
  bool Known(Handle h) const { return instances.count(h) != 0; }
};

Substitute& S() {
  static Substitute* s = new Substitute();  // outlives every caller
  return *s;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

}  // namespace

#define SDK_EXPORT SUBSTITUTE_EXPORT

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Init(Handle* handle) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log("Init");
  if (handle == nullptr) return kInvalidPointer;
  if (s.initResult != kOk) return s.initResult;
  *handle = s.nextInstance++;
  s.instances.insert(*handle);
  return kOk;
}

#if defined(_WIN32)
SDK_EXPORT Bool TARVIK_SDK_CALL NBioAPI_SetSkinResource(const char* path) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log(std::string("SetSkinResource ") + (path ? path : "(null)"));
  return path != nullptr;
}
#endif

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Terminate(Handle h) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log("Terminate " + std::to_string(h));
  if (!s.Known(h)) return kInvalidHandle;
  s.instances.erase(h);
  s.openDevice.erase(h);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_SetInitInfo(Handle h, uint8_t selector, void* info) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string line = "SetInitInfo " + std::to_string(h) + " " + std::to_string(selector);
  if (info != nullptr && selector == 0) {
    const auto* i = static_cast<const InitInfo*>(info);
    for (uint32_t v : {i->structureType, i->maxFingers, i->samplesPerFinger, i->defaultTimeoutMs, i->enrollQuality,
                       i->verifyQuality, i->identifyQuality, i->securityLevel})
      line += " " + std::to_string(v);
  }
  s.Log(line);
  if (!s.Known(h)) return kInvalidHandle;
  if (info == nullptr) return kInvalidPointer;
  if (selector != 0 || static_cast<const InitInfo*>(info)->structureType != 0) return kStructureTypeMismatch;
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_EnumerateDevice(Handle h, uint32_t* count, uint16_t** ids) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log("EnumerateDevice " + std::to_string(h));
  if (!s.Known(h)) return kInvalidHandle;
  if (count == nullptr || ids == nullptr) return kInvalidPointer;
  // FDP02, instance 0; FDU01; a name outside the table; FDP02, instance 1.
  static const uint16_t kScripted[] = {0x0001, 0x0002, 0x0050, 0x0101};
  s.deviceIds.assign(kScripted, kScripted + s.devices);
  *count = static_cast<uint32_t>(s.deviceIds.size());
  *ids = s.deviceIds.empty() ? nullptr : s.deviceIds.data();  // the SDK's own array
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_OpenDevice(Handle h, uint16_t device) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log("OpenDevice " + std::to_string(h) + " " + Hex(device));
  if (!s.Known(h)) return kInvalidHandle;
  if (s.devices == 0) return kDeviceOpenFailed;
  s.openDevice[h] = device == kDeviceAuto ? 0x0001 : device;
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_CloseDevice(Handle h, uint16_t device) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log("CloseDevice " + std::to_string(h) + " " + Hex(device));
  if (!s.Known(h)) return kInvalidHandle;
  if (s.openDevice.erase(h) == 0) return kDeviceNotOpen;
  return kOk;
}

// What the substitute does not do yet: logged, refused.
#define SUBSTITUTE_NOT_YET(name, params)                       \
  SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_##name params {    \
    Substitute& s = S();                                       \
    std::lock_guard<std::mutex> hold(s.lock);                  \
    s.Log(std::string(#name " ") + std::to_string(h));         \
    return s.Known(h) ? kFunctionFailed : kInvalidHandle;      \
  }
SUBSTITUTE_NOT_YET(Enroll, (Handle h, const InputRecord*, FirHandle*, const Payload*, int32_t, FirHandle*, const void*))
SUBSTITUTE_NOT_YET(Verify, (Handle h, const InputRecord*, Bool*, Payload*, int32_t, FirHandle*, const void*))
SUBSTITUTE_NOT_YET(ImageToNBioBSPEx, (Handle h, const AuditRecord*, FirHandle*, Bool))
SUBSTITUTE_NOT_YET(Process, (Handle h, const InputRecord*, FirHandle*))
SUBSTITUTE_NOT_YET(GetQualityInfo, (Handle h, const InputRecord*, const InputRecord*, uint8_t, void*))
SUBSTITUTE_NOT_YET(FreeFIRHandle, (Handle h, FirHandle))
SUBSTITUTE_NOT_YET(NBioBSPToFDx, (Handle h, const InputRecord*, ExportData*, uint32_t))
SUBSTITUTE_NOT_YET(FDxToNBioBSP, (Handle h, const uint8_t*, uint32_t, uint32_t, uint16_t, FirHandle*))
SUBSTITUTE_NOT_YET(ImportDataToNBioBSP, (Handle h, const ExportData*, uint16_t, FirHandle*))
SUBSTITUTE_NOT_YET(FreeExportData, (Handle h, ExportData*))
SUBSTITUTE_NOT_YET(InitIndexSearchEngine, (Handle h))
SUBSTITUTE_NOT_YET(TerminateIndexSearchEngine, (Handle h))
SUBSTITUTE_NOT_YET(AddFIRToIndexSearchDB, (Handle h, const InputRecord*, uint32_t, SampleInfo*))
SUBSTITUTE_NOT_YET(RemoveDataFromIndexSearchDB, (Handle h, const FpInfo*))
SUBSTITUTE_NOT_YET(RemoveUserFromIndexSearchDB, (Handle h, uint32_t))
SUBSTITUTE_NOT_YET(IdentifyDataFromIndexSearchDB, (Handle h, const InputRecord*, uint32_t, FpInfo*, const CallbackInfo*))
SUBSTITUTE_NOT_YET(ClearIndexSearchDB, (Handle h))
SUBSTITUTE_NOT_YET(SaveIndexSearchDBToFile, (Handle h, const char*))
SUBSTITUTE_NOT_YET(LoadIndexSearchDBFromFile, (Handle h, const char*))
SUBSTITUTE_NOT_YET(GetDataCountFromIndexSearchDB, (Handle h, uint32_t*))
#undef SUBSTITUTE_NOT_YET

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Reset() {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.instances.clear();
  s.openDevice.clear();
  s.initResult = kOk;
  s.devices = 1;
  s.log.clear();
}

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Set(const char* key, int32_t value) {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (key == nullptr) return;
  if (std::strcmp(key, "init_result") == 0) s.initResult = static_cast<Result>(value);
  if (std::strcmp(key, "devices") == 0) s.devices = value < 0 ? 0 : value > 4 ? 4 : value;
}

SUBSTITUTE_EXPORT const char* TARVIK_SDK_CALL SubstituteSdk_CallLog() {
  Substitute& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.logCopy = s.log;
  return s.logCopy.c_str();
}
