// A substitute for the scanner vendor's fingerprint SDK, built from the
// project's own code with the SDK's exported names and binary interface.
// Templates are the 400-byte features of 8-bit images (the 404-byte form is
// the header 00 00 00 03 before the same 400 bytes); a simulated scanner
// presses synthetic fingers; an index-search database lives in memory per
// instance and in a versioned, checksummed file. Instances are separate,
// calls on a terminated one are refused, failures can be scripted, and
// every call is logged for tests. It lives in a folder of its own in the
// build tree and is never shipped.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biometrics/sdk_abi.h"
#include "simulated_finger.h"
#include "substitute_control.h"

using namespace tarvik::sdk;
using substitute::Features;

namespace {

constexpr Result kInvalidType = 0x003;
constexpr Result kDataProcessingFailed = 0x009;
constexpr Result kEngineInitFailed = 0x502;
constexpr uint8_t kFim01Header[4] = {0x00, 0x00, 0x00, 0x03};
constexpr uint32_t kScannerWidth = 260, kScannerHeight = 300;
// Eight bytes including the final zero; sizeof takes the whole array, and loading compares all
// eight.
constexpr char kDbMagic[8] = {'T', 'V', 'K', 'I', 'S', 'D', 'B', 0};
// Loading accepts only this number, so a change of the file's layout needs a new one.
constexpr uint32_t kDbVersion = 1;

// samples and qualities run in parallel: whatever adds a sample must add its quality, since
// GetQualityInfo reports them by the sample's index.
struct FingerSamples {
  // Stays 0 for a template imported from bare bytes, which name no finger.
  uint8_t fingerId = 0;
  std::vector<Features> samples;
  std::vector<uint8_t> qualities;  // 0-100, one a sample
};
using Fir = std::vector<FingerSamples>;

// User, finger and sample number together name an entry; removal of a sample looks for all three.
struct Entry {
  uint32_t user;
  uint8_t finger, sample;
  Features features;
};

struct Instance {
  // Set by InitIndexSearchEngine; adding a template is refused without it.
  bool engine = false;
  std::vector<Entry> database;
  // 0 means that no scanner is open; opening one replaces the previous id.
  uint16_t openDevice = 0;
};

// State shared by every instance and guarded by one lock. Templates and exports are held here and
// not in an Instance, so they outlive the instance that made them and can be released through
// another.
struct Substitute {
  std::mutex lock;
  // Counts upward and is not wound back, so the handle of a terminated instance is not given out
  // again; the first is 0x1001, 4097 in the log.
  Handle nextInstance = 0x1001;
  FirHandle nextFir = 0x5001;
  std::map<Handle, Instance> instances;
  std::map<FirHandle, Fir> firs;
  std::map<FingerEntry*, size_t> exported;  // arrays handed out, with their finger count
  // The array that EnumerateDevice hands out: the next enumeration, by whichever instance,
  // overwrites it.
  std::vector<uint16_t> deviceIds;
  std::map<std::string, int32_t> script;
  uint32_t presses = 0;
  std::vector<Features> queuedPresses;  // from raw images, taken before synthetic ones
  // SubstituteSdk_CallLog hands out logCopy, so lines added to log later do not move the caller's
  // text.
  std::string log, logCopy;

  // A scripted value; the finger pressed can also come from the
  // environment (TARVIK_SUBSTITUTE_FINGER), for programs that cannot script.
  int32_t Script(const char* key, int32_t otherwise = 0) const {
    // A scripted value wins over the environment, and that over the default; a scripted 0 counts
    // as set.
    const auto it = script.find(key);
    if (it != script.end()) return it->second;
    if (std::strcmp(key, "finger") == 0)
      if (const char* env = std::getenv("TARVIK_SUBSTITUTE_FINGER")) return std::atoi(env);
    return otherwise;
  }
  void Log(const std::string& line) { log += line + "\n"; }
  Instance* Find(Handle h) {
    // A map keeps its elements in place, so the pointer holds until that instance is terminated;
    // adding others does not move it.
    const auto it = instances.find(h);
    return it == instances.end() ? nullptr : &it->second;
  }
  // Null for every form but a handle and for a handle not held; callers report both as an invalid
  // pointer.
  const Fir* FirOf(const InputRecord* in) const {
    if (in == nullptr || in->form != kFormHandle || in->handle == nullptr) return nullptr;
    const auto it = firs.find(*in->handle);
    return it == firs.end() ? nullptr : &it->second;
  }
  // The caller owns the new handle until FreeFIRHandle erases it; the counter moves on, so that no
  // two records share a number.
  FirHandle Keep(Fir fir) {
    firs[nextFir] = std::move(fir);
    return nextFir++;
  }
  // One press of the scripted finger on the simulated scanner.
  Features Press(uint32_t finger) {
    // A queued press ignores the finger asked for and leaves the press counter alone. Synthetic
    // ones count up, so the same finger looks slightly different each time.
    if (!queuedPresses.empty()) {
      Features f = std::move(queuedPresses.front());
      queuedPresses.erase(queuedPresses.begin());
      return f;
    }
    const auto image = substitute::FingerImage(finger, presses++, kScannerWidth, kScannerHeight);
    return substitute::FeaturesOf(image.data(), kScannerWidth, kScannerHeight);
  }
};

// One per load of the library; it goes when the library is unloaded, or
// at the process's exit, where callers (a host's own static objects) may
// still come after it: they find it gone and are refused.
bool gAlive = false;
// The destructor's body runs before state is destroyed, so gAlive is already false while the
// members go; gAlive is a plain global that needs no destruction and can still be read afterwards.
struct Holder {
  Substitute state;
  Holder() {
    // Presses can start later than the first (TARVIK_SUBSTITUTE_PRESS), so
    // that separate programs press the same finger differently.
    if (const char* env = std::getenv("TARVIK_SUBSTITUTE_PRESS")) state.presses = static_cast<uint32_t>(std::atoi(env));
    gAlive = true;
  }
  ~Holder() { gAlive = false; }
};

Substitute* S() {
  // Built on the first call, with the language guaranteeing one construction even from several
  // threads.
  static Holder holder;
  return gAlive ? &holder.state : nullptr;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Every export: the lock, the log line, the instance check.
#define SUBSTITUTE_ENTER(line)              \
  Substitute* state = S();                  \
  if (state == nullptr) return kInvalidHandle; \
  Substitute& s = *state;                   \
  std::lock_guard<std::mutex> hold(s.lock); \
  s.Log(line);                              \
  Instance* instance = s.Find(h);           \
  if (instance == nullptr) return kInvalidHandle;

// The reverse of FeaturesOfSample: the 404-byte form gets the four header bytes in front, the
// other is the features alone.
std::vector<uint8_t> SampleBytes(const Features& f, uint32_t type) {
  std::vector<uint8_t> bytes;
  if (type == kFormat404) bytes.assign(kFim01Header, kFim01Header + 4);
  bytes.insert(bytes.end(), f.begin(), f.end());
  return bytes;
}

// A template of either form as features; empty when it is neither.
Features FeaturesOfSample(const uint8_t* data, uint32_t length) {
  if (data == nullptr) return {};
  // The length alone decides the form, and the four header bytes are skipped, not compared.
  if (length == 404) return Features(data + 4, data + 404);
  if (length == 400) return Features(data, data + 400);
  return {};
}

// Each step multiplies the sum by 31, modulo 2^32, so the order counts: bytes 1, 2 give 33 while
// 2, 1 give 63.
uint32_t Checksum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum = sum * 31 + b;
  return sum;
}

}  // namespace

#define SDK_EXPORT SUBSTITUTE_EXPORT

// Written out without SUBSTITUTE_ENTER, because that macro looks up an instance and here none
// exists yet.
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Init(Handle* handle) {
  if (S() == nullptr) return kFunctionFailed;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Logged before the checks, so refused calls appear in the log too.
  s.Log("Init");
  if (handle == nullptr) return kInvalidPointer;
  // A scripted failure returns before a handle is issued, leaving both the counter and the
  // caller's variable as they were.
  if (const int32_t scripted = s.Script("init_result")) return static_cast<Result>(scripted);
  *handle = s.nextInstance++;
  // operator[] creates the instance: engine off, empty database, no scanner open.
  s.instances[*handle];
  return kOk;
}

#if defined(_WIN32)
// Returns Bool, not Result, and has no instance to check, so the macro does not fit; the path is
// only logged and tested for null.
SDK_EXPORT Bool TARVIK_SDK_CALL NBioAPI_SetSkinResource(const char* path) {
  if (S() == nullptr) return 0;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.Log(std::string("SetSkinResource ") + (path ? path : "(null)"));
  return path != nullptr;
}
#endif

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Terminate(Handle h) {
  SUBSTITUTE_ENTER("Terminate " + std::to_string(h))
  (void)instance;
  // The instance's database and open scanner go with it; its templates and exports stay until they
  // are freed through a live handle.
  s.instances.erase(h);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_SetInitInfo(Handle h, uint8_t selector, void* info) {
  std::string line = "SetInitInfo " + std::to_string(h) + " " + std::to_string(selector);
  // info is read as an InitInfo only for selector 0, the one selector accepted below. The line is
  // built before the macro because the macro logs it at once.
  if (info != nullptr && selector == 0) {
    const auto* i = static_cast<const InitInfo*>(info);
    for (uint32_t v : {i->structureType, i->maxFingers, i->samplesPerFinger, i->defaultTimeoutMs, i->enrollQuality,
                       i->verifyQuality, i->identifyQuality, i->securityLevel})
      line += " " + std::to_string(v);
  }
  SUBSTITUTE_ENTER(line)
  (void)instance;
  if (info == nullptr) return kInvalidPointer;
  // The selector is tested first, so the structure is not read for another selector.
  if (selector != 0 || static_cast<const InitInfo*>(info)->structureType != 0) return kStructureTypeMismatch;
  return kOk;
}

// ---- the simulated scanner ---------------------------------------------------

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_EnumerateDevice(Handle h, uint32_t* count, uint16_t** ids) {
  SUBSTITUTE_ENTER("EnumerateDevice " + std::to_string(h))
  (void)instance;
  if (count == nullptr || ids == nullptr) return kInvalidPointer;
  // FDP02 instance 0, FDU01, a name outside the table, FDP02 instance 1.
  static const uint16_t kScripted[] = {0x0001, 0x0002, 0x0050, 0x0101};
  // A scripted number outside 0 to 4 is brought into range.
  const int32_t devices = std::min<int32_t>(4, std::max<int32_t>(0, s.Script("devices", 1)));
  // The list starts at first_device and runs to the end of the table without wrapping:
  // first_device 1 with devices 2 gives 0002 and 0050, while first_device 3 leaves at most one
  // scanner, however many are asked for.
  s.deviceIds.assign(kScripted + s.Script("first_device", 0) % 4, kScripted + 4);
  // The smaller size is taken, since growing the list would add ids of 0.
  s.deviceIds.resize(std::min<size_t>(s.deviceIds.size(), static_cast<size_t>(devices)));
  *count = static_cast<uint32_t>(s.deviceIds.size());
  // A faulty SDK's count, beyond its own array of 64 entries.
  if (const int32_t reported = s.Script("devices_reported")) {
    // The list gets 64 real entries, so only the count is wrong and a host that stops at 64 reads
    // valid memory.
    s.deviceIds.assign(64, 0x0001);
    *count = static_cast<uint32_t>(reported);
  }
  *ids = s.deviceIds.empty() ? nullptr : s.deviceIds.data();  // the SDK's own array
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_OpenDevice(Handle h, uint16_t device) {
  SUBSTITUTE_ENTER("OpenDevice " + std::to_string(h) + " " + Hex(device))
  if (s.Script("devices", 1) == 0) return kDeviceOpenFailed;
  // The automatic choice is resolved to a real id here, because openDevice must be non-zero while
  // a scanner is open.
  instance->openDevice = device == kDeviceAuto ? 0x0001 : device;
  return kOk;
}

// The id passed in is only logged: whichever scanner is open gets closed.
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_CloseDevice(Handle h, uint16_t device) {
  SUBSTITUTE_ENTER("CloseDevice " + std::to_string(h) + " " + Hex(device))
  if (instance->openDevice == 0) return kDeviceNotOpen;
  instance->openDevice = 0;
  return kOk;
}

// Two presses of each enrolled finger (scripted: "finger", the first
// finger's number; "enroll_fingers", 1 or 2; "enroll_result", a failure;
// "quality1"/"quality2", the qualities of first and second presses).
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Enroll(Handle h, const InputRecord*, FirHandle* enrolled, const Payload*,
                                                 int32_t timeout, FirHandle* audit, const void*) {
  SUBSTITUTE_ENTER("Enroll " + std::to_string(h) + " " + std::to_string(timeout))
  if (enrolled == nullptr) return kInvalidPointer;
  if (instance->openDevice == 0) return kDeviceNotOpen;
  // Returns before a press is taken, so the press counter and the queue stay where they were.
  if (const int32_t scripted = s.Script("enroll_result")) return static_cast<Result>(scripted);
  // The time the user takes to press the finger; other calls go on.
  if (const int32_t delayMs = s.Script("enroll_delay_ms")) {
    // The guard still counts the mutex as held and unlocks it on return, so it must be locked
    // again before any exit. Another call may terminate the instance meanwhile, so nothing after
    // the wait may use instance.
    s.lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    s.lock.lock();
  }
  Fir fir;
  // Any value but 2 means one finger.
  const int32_t fingers = s.Script("enroll_fingers", 1) == 2 ? 2 : 1;
  for (int32_t i = 0; i < fingers; ++i) {
    FingerSamples f;
    f.fingerId = static_cast<uint8_t>(1 + i);  // right thumb, right index
    for (int press = 0; press < 2; ++press) {
      // With finger scripted as 3 and two fingers enrolled, the first record holds presses of
      // finger 3 and the second of finger 4, unless queued images come first.
      f.samples.push_back(s.Press(static_cast<uint32_t>(s.Script("finger", 1) + i)));
      const int32_t scripted = s.Script(press == 0 ? "quality1" : "quality2");
      // A scripted 0 reads as not scripted, so the quality is then computed.
      f.qualities.push_back(scripted ? static_cast<uint8_t>(scripted) : substitute::Quality(f.samples.back()));
    }
    fir.push_back(std::move(f));
  }
  // Copied before the move below empties fir. The two handles are separate records, each to be
  // freed.
  if (audit != nullptr) *audit = s.Keep(fir);
  *enrolled = s.Keep(std::move(fir));
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Verify(Handle h, const InputRecord* stored, Bool* matched, Payload*,
                                                 int32_t timeout, FirHandle*, const void*) {
  SUBSTITUTE_ENTER("Verify " + std::to_string(h) + " " + std::to_string(timeout))
  const Fir* fir = s.FirOf(stored);
  if (fir == nullptr || matched == nullptr) return kInvalidPointer;
  if (instance->openDevice == 0) return kDeviceNotOpen;
  // Verification shares this script with enrolment and fails before the press.
  if (const int32_t scripted = s.Script("enroll_result")) return static_cast<Result>(scripted);
  // One press is compared with every stored sample, and one within the limit of 20 for level 5 is
  // enough; no match is still kOk, with matched 0.
  const Features press = s.Press(static_cast<uint32_t>(s.Script("finger", 1)));
  *matched = 0;
  for (const FingerSamples& f : *fir)
    for (const Features& sample : f.samples)
      if (substitute::Distance(sample, press) <= substitute::Threshold(5)) *matched = 1;
  return kOk;
}

// ---- records -----------------------------------------------------------------

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_ImageToNBioBSPEx(Handle h, const AuditRecord* image, FirHandle* audit,
                                                           Bool watermark) {
  SUBSTITUTE_ENTER("ImageToNBioBSPEx " + std::to_string(h) + " " + std::to_string(watermark))
  (void)instance;
  // Tested from the outside in, so that no pointer is followed before it is known to be set.
  if (image == nullptr || audit == nullptr || image->fingers == nullptr || image->fingers->images == nullptr ||
      image->fingers->images->data == nullptr)
    return kInvalidPointer;
  if (image->width == 0 || image->height == 0 || image->fingerCount != 1 || image->samplesPerFinger != 1)
    return kDataProcessingFailed;
  FingerSamples f;
  f.fingerId = image->fingers->fingerId;
  // Reads width * height bytes, which the caller's buffer must hold.
  f.samples.push_back(substitute::FeaturesOf(image->fingers->images->data, image->width, image->height));
  f.qualities.push_back(substitute::Quality(f.samples.back()));
  *audit = s.Keep({f});
  return kOk;
}

// Records hold computed features already, so processing is just a copy under a new handle; the
// input record stays and is freed on its own.
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_Process(Handle h, const InputRecord* captured, FirHandle* processed) {
  SUBSTITUTE_ENTER("Process " + std::to_string(h))
  (void)instance;
  const Fir* fir = s.FirOf(captured);
  if (fir == nullptr || processed == nullptr) return kInvalidPointer;
  *processed = s.Keep(*fir);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_GetQualityInfo(Handle h, const InputRecord* audit, const InputRecord*,
                                                         uint8_t selector, void* quality) {
  SUBSTITUTE_ENTER("GetQualityInfo " + std::to_string(h) + " " + std::to_string(selector))
  (void)instance;
  const Fir* fir = s.FirOf(audit);
  if (fir == nullptr || quality == nullptr) return kInvalidPointer;
  if (s.Script("quality_fails")) return kFunctionFailed;
  auto* q = static_cast<QualityInfo*>(quality);
  // Finger positions without a sample read 0.
  std::memset(q, 0, sizeof *q);
  // At most the first two samples of each finger are reported, at the finger's number. Selector 1
  // gives the 0-100 scale, any other divides by 20: 87 becomes 4, 100 becomes 5.
  for (const FingerSamples& f : *fir)
    for (size_t i = 0; i < f.qualities.size() && i < 2 && f.fingerId < kFingerSlots; ++i)
      q->quality[f.fingerId][i] = selector == 1 ? f.qualities[i] : static_cast<uint8_t>(f.qualities[i] / 20);
  // A faulty SDK's values, outside the scale asked for.
  if (const int32_t raw = s.Script("quality_raw")) std::memset(q->quality, static_cast<uint8_t>(raw), sizeof q->quality);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_FreeFIRHandle(Handle h, FirHandle fir) {
  SUBSTITUTE_ENTER("FreeFIRHandle " + std::to_string(h))
  (void)instance;
  // A second release of the same handle erases nothing and is reported as an invalid handle.
  return s.firs.erase(fir) ? kOk : kInvalidHandle;
}

// ---- exchange formats ----------------------------------------------------------

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_NBioBSPToFDx(Handle h, const InputRecord* in, ExportData* out, uint32_t type) {
  SUBSTITUTE_ENTER("NBioBSPToFDx " + std::to_string(h) + " " + std::to_string(type))
  (void)instance;
  const Fir* fir = s.FirOf(in);
  if (fir == nullptr || out == nullptr) return kInvalidPointer;
  if (type != kFormat400 && type != kFormat404) return kInvalidType;
  // Cleared first, so that the empty export leaves fingers null and FreeExportData has nothing to
  // release.
  std::memset(out, 0, sizeof *out);
  if (s.Script("export_empty")) return kOk;  // an export of length 0
  out->length = sizeof(ExportData);
  out->formatType = static_cast<uint8_t>(type);
  out->fingerCount = static_cast<uint8_t>(fir->size());
  // One count serves all fingers and is taken from the first, so each finger of the record must
  // have the same number of samples.
  out->samplesPerFinger = fir->empty() ? 0 : static_cast<uint8_t>(fir->front().samples.size());
  out->fingers = new FingerEntry[fir->size()];
  for (size_t i = 0; i < fir->size(); ++i) {
    const FingerSamples& f = (*fir)[i];
    FingerEntry& e = out->fingers[i];
    e.length = sizeof(FingerEntry);
    e.fingerId = f.fingerId;
    e.samples = new SampleEntry[f.samples.size()];
    for (size_t k = 0; k < f.samples.size(); ++k) {
      const std::vector<uint8_t> bytes = SampleBytes(f.samples[k], type);
      e.samples[k].length = static_cast<uint32_t>(bytes.size());
      // Each sample has its own block, released one by one in FreeExportData.
      e.samples[k].data = new uint8_t[bytes.size()];
      std::memcpy(e.samples[k].data, bytes.data(), bytes.size());
    }
  }
  // Remembered by the array's address: FreeExportData releases only arrays found here, and takes
  // the finger count from here and not from the caller's structure.
  s.exported[out->fingers] = fir->size();
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_FreeExportData(Handle h, ExportData* data) {
  SUBSTITUTE_ENTER("FreeExportData " + std::to_string(h))
  (void)instance;
  if (data == nullptr) return kInvalidPointer;
  const auto it = s.exported.find(data->fingers);
  if (it != s.exported.end()) {
    for (size_t i = 0; i < it->second; ++i) {
      // Every finger of an export has the export's samples-per-finger count.
      for (size_t k = 0; k < data->samplesPerFinger; ++k) delete[] data->fingers[i].samples[k].data;
      delete[] data->fingers[i].samples;
    }
    delete[] data->fingers;
    s.exported.erase(it);
  }
  // Clears the pointer as well, so freeing the same structure twice does nothing the second time
  // and still gives kOk.
  std::memset(data, 0, sizeof *data);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_FDxToNBioBSP(Handle h, const uint8_t* data, uint32_t length, uint32_t type,
                                                       uint16_t purpose, FirHandle* fir) {
  SUBSTITUTE_ENTER("FDxToNBioBSP " + std::to_string(h) + " " + std::to_string(length) + " " + std::to_string(type) +
                   " " + std::to_string(purpose))
  (void)instance;
  if (data == nullptr || fir == nullptr) return kInvalidPointer;
  // Type and length must agree. After these two tests the length is 400 or 404, so
  // FeaturesOfSample cannot return an empty set.
  if ((type == kFormat404 && length != 404) || (type == kFormat400 && length != 400)) return kInvalidType;
  if (type != kFormat404 && type != kFormat400) return kInvalidType;
  FingerSamples f;
  f.samples.push_back(FeaturesOfSample(data, length));
  f.qualities.push_back(substitute::Quality(f.samples.back()));
  *fir = s.Keep({f});
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_ImportDataToNBioBSP(Handle h, const ExportData* data, uint16_t purpose,
                                                              FirHandle* fir) {
  SUBSTITUTE_ENTER("ImportDataToNBioBSP " + std::to_string(h) + " " + std::to_string(purpose) +
                   (data ? " " + std::to_string(data->length) + " " + std::to_string(data->formatType) + " " +
                               std::to_string(data->fingerCount) + " " + std::to_string(data->samplesPerFinger)
                         : std::string()))
  (void)instance;
  if (data == nullptr || fir == nullptr || data->fingers == nullptr) return kInvalidPointer;
  if (s.Script("import_fails")) return kFunctionFailed;
  // Collected here and kept only at the end, so an import refused halfway leaves no handle behind.
  Fir imported;
  for (size_t i = 0; i < data->fingerCount; ++i) {
    const FingerEntry& e = data->fingers[i];
    if (e.samples == nullptr) return kInvalidPointer;
    FingerSamples f;
    f.fingerId = e.fingerId;
    for (size_t k = 0; k < data->samplesPerFinger; ++k) {
      // Each sample's own length decides its form; formatType is only logged.
      Features features = FeaturesOfSample(e.samples[k].data, e.samples[k].length);
      // Empty means a null pointer or a length other than 400 and 404.
      if (features.empty()) return kInvalidType;
      f.qualities.push_back(substitute::Quality(features));
      f.samples.push_back(std::move(features));
    }
    imported.push_back(std::move(f));
  }
  *fir = s.Keep(std::move(imported));
  return kOk;
}

// ---- the index-search database ---------------------------------------------------

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_InitIndexSearchEngine(Handle h) {
  SUBSTITUTE_ENTER("InitIndexSearchEngine " + std::to_string(h))
  if (s.Script("engine_fails")) return kEngineInitFailed;
  instance->engine = true;
  // Starting the engine again also empties the database.
  instance->database.clear();
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_TerminateIndexSearchEngine(Handle h) {
  SUBSTITUTE_ENTER("TerminateIndexSearchEngine " + std::to_string(h))
  instance->engine = false;
  instance->database.clear();
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_AddFIRToIndexSearchDB(Handle h, const InputRecord* in, uint32_t userId,
                                                                SampleInfo* info) {
  SUBSTITUTE_ENTER("AddFIRToIndexSearchDB " + std::to_string(h) + " " + std::to_string(userId))
  const Fir* fir = s.FirOf(in);
  if (fir == nullptr || info == nullptr) return kInvalidPointer;
  if (!instance->engine) return kEngineInitFailed;
  if (s.Script("add_fails")) return kFunctionFailed;
  std::memset(info, 0, sizeof *info);
  info->userId = userId;
  for (const FingerSamples& f : *fir) {
    if (f.fingerId >= kFingerSlots) return kInvalidType;
    // The next number is one above the highest in use, not the count: with sample 0 removed and 1
    // left, the next is 2 and does not collide.
    uint8_t next = 0;
    for (const Entry& e : instance->database)
      if (e.user == userId && e.finger == f.fingerId && e.sample >= next) next = static_cast<uint8_t>(e.sample + 1);
    for (const Features& sample : f.samples) {
      instance->database.push_back({userId, f.fingerId, next++, sample});
      // Counts the samples this call added, not the finger's total.
      ++info->samplesPerFinger[f.fingerId];
    }
  }
  // A faulty SDK's report: this many samples at every finger position.
  if (const int32_t reported = s.Script("sample_count"))
    std::memset(info->samplesPerFinger, static_cast<uint8_t>(reported), sizeof info->samplesPerFinger);
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_RemoveDataFromIndexSearchDB(Handle h, const FpInfo* sample) {
  SUBSTITUTE_ENTER("RemoveDataFromIndexSearchDB " + std::to_string(h))
  if (sample == nullptr) return kInvalidPointer;
  auto& db = instance->database;
  const size_t before = db.size();
  for (auto it = db.begin(); it != db.end();)
    it = it->user == sample->userId && it->finger == sample->fingerId && it->sample == sample->sampleNumber
             ? db.erase(it)
             : std::next(it);
  // The size tells whether anything matched; unlike removing a user, finding nothing is a failure.
  return db.size() < before ? kOk : kFunctionFailed;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_RemoveUserFromIndexSearchDB(Handle h, uint32_t userId) {
  SUBSTITUTE_ENTER("RemoveUserFromIndexSearchDB " + std::to_string(h) + " " + std::to_string(userId))
  auto& db = instance->database;
  // erase returns the following element, so the loop steps on by itself only when it keeps one.
  for (auto it = db.begin(); it != db.end();) it = it->user == userId ? db.erase(it) : std::next(it);
  return kOk;
}

// Compares the template with every sample, calling the progress callback
// for each ("identify_delay_ms" slows each comparison down).
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_IdentifyDataFromIndexSearchDB(Handle h, const InputRecord* in,
                                                                        uint32_t securityLevel, FpInfo* found,
                                                                        const CallbackInfo* progress) {
  SUBSTITUTE_ENTER("IdentifyDataFromIndexSearchDB " + std::to_string(h) + " " + std::to_string(securityLevel))
  const Fir* fir = s.FirOf(in);
  if (fir == nullptr || found == nullptr) return kInvalidPointer;
  const std::vector<Entry> candidates = instance->database;  // a copy: the lock is let go while waiting
  // Copied too, since another thread may free the template during the search.
  const Fir probe = *fir;
  const int32_t delayMs = s.Script("identify_delay_ms");
  const int32_t fixedMs = s.Script("identify_fixed_ms");
  // The mutex is not recursive, so a callback that calls an export on the same thread would hang
  // if it were still held. The scripts were read before this, and instance is not used after it.
  s.lock.unlock();
  // A search of a set time that never calls back, as an SDK may do.
  if (fixedMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fixedMs));
  // The result when the database is empty or the loop ends without a match.
  Result result = kIdentifyFailed;
  uint32_t position = 0;
  for (const Entry& e : candidates) {
    CallbackParam param{};
    param.totalCount = static_cast<uint32_t>(candidates.size());
    param.position = position++;
    param.comparing = {e.user, e.finger, e.sample};
    if (fixedMs <= 0 && progress != nullptr && progress->callback != nullptr) {
      // Asked before the comparison, so a skip costs neither the delay nor the comparison, and a
      // stop leaves found untouched.
      const uint32_t answer = progress->callback(&param, progress->user);
      if (answer == kCallbackStop) {
        result = kIdentifyStopped;
        break;
      }
      if (answer == kCallbackSkip) continue;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    bool match = false;
    for (const FingerSamples& f : probe)
      for (const Features& sample : f.samples)
        match = match || substitute::Distance(sample, e.features) <= substitute::Threshold(securityLevel);
    // The first match in the database's order ends the search, even if a later sample would be
    // closer.
    if (match) {
      *found = {e.user, e.finger, e.sample};
      result = kOk;
      break;
    }
  }
  // Locked again because the guard's destructor will unlock it.
  s.lock.lock();
  return result;
}

// Only the entries go; the engine flag is left as it is, so adding can continue.
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_ClearIndexSearchDB(Handle h) {
  SUBSTITUTE_ENTER("ClearIndexSearchDB " + std::to_string(h))
  instance->database.clear();
  return kOk;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_GetDataCountFromIndexSearchDB(Handle h, uint32_t* count) {
  SUBSTITUTE_ENTER("GetDataCountFromIndexSearchDB " + std::to_string(h))
  if (count == nullptr) return kInvalidPointer;
  *count = static_cast<uint32_t>(instance->database.size());
  return kOk;
}

// The file: magic, version, count, the entries (user, finger, sample, 400
// bytes), a checksum of everything before it.
SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_SaveIndexSearchDBToFile(Handle h, const char* path) {
  SUBSTITUTE_ENTER(std::string("SaveIndexSearchDBToFile ") + std::to_string(h) + " " + (path ? path : "(null)"))
  if (path == nullptr) return kInvalidPointer;
  std::vector<uint8_t> bytes(kDbMagic, kDbMagic + sizeof kDbMagic);
  // Lowest byte first, whatever the machine's own order: 1 is written 01 00 00 00.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(kDbVersion);
  put32(static_cast<uint32_t>(instance->database.size()));
  for (const Entry& e : instance->database) {
    put32(e.user);
    bytes.push_back(e.finger);
    bytes.push_back(e.sample);
    bytes.insert(bytes.end(), e.features.begin(), e.features.end());
  }
  // The checksum is computed before put32 appends it, so it covers all earlier bytes and not
  // itself. Two entries make a file of 16 + 2 * 406 + 4 = 832 bytes.
  put32(Checksum(bytes));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? kOk : kSaveDbFailed;
}

SDK_EXPORT Result TARVIK_SDK_CALL NBioAPI_LoadIndexSearchDBFromFile(Handle h, const char* path) {
  SUBSTITUTE_ENTER(std::string("LoadIndexSearchDBFromFile ") + std::to_string(h) + " " + (path ? path : "(null)"))
  if (path == nullptr) return kInvalidPointer;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kHead = sizeof kDbMagic + 8, kEntry = 6 + substitute::kFeatureBytes;
  // The iterators read the buffer directly and set no flags at its end, so a failed stream here
  // means the open failed. The least size, 20, is an empty database and lets the header and
  // checksum be read.
  if (!in || bytes.size() < kHead + 4 || std::memcmp(bytes.data(), kDbMagic, sizeof kDbMagic) != 0)
    return kLoadDbFailed;
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
  };
  // Tested before the size and checksum, so a file of another version is reported as such and not
  // as damaged.
  if (get32(sizeof kDbMagic) != kDbVersion) return kUnknownDbVersion;
  const uint32_t count = get32(sizeof kDbMagic + 4);
  // The count must account for the whole file exactly; the reads in the loop below rely on it.
  if (bytes.size() != kHead + count * kEntry + 4) return kLoadDbFailed;
  if (get32(bytes.size() - 4) != Checksum(std::vector<uint8_t>(bytes.begin(), bytes.end() - 4))) return kLoadDbFailed;
  std::vector<Entry> loaded;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kHead + i * kEntry;
    loaded.push_back({get32(at), bytes[at + 4], bytes[at + 5],
                      Features(bytes.begin() + static_cast<long>(at + 6), bytes.begin() + static_cast<long>(at + kEntry))});
  }
  // Replaced only after every check passed, so a failed load leaves the old entries in place.
  instance->database = std::move(loaded);
  return kOk;
}

// ---- the substitute's own controls ---------------------------------------------

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Reset() {
  if (S() == nullptr) return;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.script.clear();
  // Presses restart at 0 even when the environment started them later. Instances, templates and
  // exports are not touched, so handles remain valid across a reset.
  s.presses = 0;
  s.queuedPresses.clear();
  s.log.clear();
}

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_Set(const char* key, int32_t value) {
  if (S() == nullptr) return;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Unknown keys are stored without effect. Setting 0 equals not setting for keys whose default is
  // 0, but not for devices or finger.
  if (key != nullptr) s.script[key] = value;
}

SUBSTITUTE_EXPORT int32_t TARVIK_SDK_CALL SubstituteSdk_Get(const char* key) {
  if (S() == nullptr) return -1;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (key == nullptr) return -1;
  if (std::strcmp(key, "firs") == 0) return static_cast<int32_t>(s.firs.size());
  if (std::strcmp(key, "exports") == 0) return static_cast<int32_t>(s.exported.size());
  if (std::strcmp(key, "instances") == 0) return static_cast<int32_t>(s.instances.size());
  // -1 marks an unknown key, as it marks a null one or a library already torn down.
  return -1;
}

SUBSTITUTE_EXPORT const char* TARVIK_SDK_CALL SubstituteSdk_CallLog() {
  if (S() == nullptr) return "";
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.logCopy = s.log;
  return s.logCopy.c_str();
}

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_QueuePress(const uint8_t* image, uint32_t width, uint32_t height) {
  if (S() == nullptr || image == nullptr || width == 0 || height == 0) return;
  Substitute& s = *S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Reduced to features at once, so the caller may release the image on return.
  s.queuedPresses.push_back(substitute::FeaturesOf(image, width, height));
}

SUBSTITUTE_EXPORT void TARVIK_SDK_CALL SubstituteSdk_FingerImage(uint32_t finger, uint32_t press, uint32_t width,
                                                                 uint32_t height, uint8_t* out) {
  if (out == nullptr) return;
  const auto image = substitute::FingerImage(finger, press, width, height);
  // out must have room for width * height bytes. No shared state is touched, so no lock is taken
  // and the presses do not advance.
  std::memcpy(out, image.data(), image.size());
}
