// The match service's lifecycle, its device selection and the enrolment
// on the local scanner: registrations and captures in both template forms.
#include "biometrics/cMatchServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "biometrics/cNBioBSP.h"
#include "biometrics/sdk_records.h"

namespace tarvik {

namespace {

// Device names by the name ID of an SDK device (its low byte).
struct DeviceName {
  uint8_t id;
  const char* name;
};
constexpr DeviceName kDeviceNames[] = {{1, "FDP02"}, {2, "FDU01"},  {3, "OSU02"},        {4, "FDU11"},
                                       {5, "FSC01"}, {6, "FDU03"},  {161, "NND_URU4KB"}, {162, "NND_FPC6410"}};
constexpr const char* kAutoDetect = "Auto_Detect";
constexpr int32_t kEnrollTimeout = -1;  // the SDK's default
// The quality record's scale: 0 (none) to 5 (best).
constexpr uint8_t kMaxQuality = 5;

std::string DeviceLabel(uint16_t id) {
  const uint8_t nameId = static_cast<uint8_t>(id & 0xFF);
  std::string name;
  for (const DeviceName& d : kDeviceNames)
    if (d.id == nameId) name = d.name;
  // A scanner outside the table keeps its name ID in the list, and opens
  // by its own device ID like any other.
  if (name.empty()) name = "Device" + std::to_string(nameId);
  char label[64];
  std::snprintf(label, sizeof label, "%s (ID:%02d)", name.c_str(), id >> 8);
  return label;
}

size_t TemplateBytes(bool fim10) { return fim10 ? cMatchServer::kFim10Bytes : cMatchServer::kFim01Bytes; }

}  // namespace

// What one enrolment leaves: the enrolled template, its audit data and the
// template exported to the form asked for.
struct cMatchServer::Enrolled {
  Enrolled(cNBioBSP& sdk, sdk::Handle h) : fir(sdk, h), audit(sdk, h), exported(sdk, h) {}
  HeldFir fir;
  HeldFir audit;
  HeldExport exported;
};

cMatchServer::cMatchServer(std::shared_ptr<cNBioBSP> sdk) : keep_(std::move(sdk)), sdk_(*keep_) {}

// The last owner goes: no search can be under way any more.
cMatchServer::~cMatchServer() {
  if (engineTried_ && engineResult_ == sdk::kOk) sdk_.TerminateIndexSearchEngine(Instance());
}

bool cMatchServer::Ready() {
  if (!sdk_.Bind()) return false;
  std::lock_guard<std::mutex> hold(engineLock_);
  if (!engineTried_) {
    engineTried_ = true;
    engineResult_ = sdk_.InitIndexSearchEngine(Instance());
  }
  return engineResult_ == sdk::kOk;
}

sdk::Handle cMatchServer::Instance() const { return sdk_.Instance(); }

sdk::Handle cMatchServer::DatabaseHandle() const { return Instance(); }

std::vector<std::string> cMatchServer::Devices() const {
  std::lock_guard<std::mutex> hold(devicesLock_);
  return devices_;
}

// The first scanner found is opened, and the init info set. Under the
// scanner lock. The SDK's count is read no further than kMaxDevices.
bool cMatchServer::SelectDevice() {
  const sdk::Handle h = Instance();
  uint32_t count = 0;
  uint16_t* ids = nullptr;
  if (sdk_.EnumerateDevice(h, &count, &ids) != sdk::kOk || count == 0 || ids == nullptr) return false;
  count = std::min(count, kMaxDevices);
  std::vector<std::string> found(1, kAutoDetect);
  for (uint32_t i = 0; i < count; ++i) found.push_back(DeviceLabel(ids[i]));
  {
    std::lock_guard<std::mutex> hold(devicesLock_);
    devices_ = std::move(found);
  }
  sdk_.CloseDevice(h, deviceCode_);
  deviceCode_ = ids[0];
  if (sdk_.OpenDevice(h, deviceCode_) != sdk::kOk) return false;
  sdk_.ApplyInitInfo(h);
  return true;
}

int32_t cMatchServer::VerifyHamster() {
  std::lock_guard<std::mutex> hold(scannerLock_);
  if (!sdk_.Bind() || !SelectDevice()) return 0;
  sdk_.CloseDevice(Instance(), deviceCode_);
  return 1;
}

int32_t cMatchServer::SetSkinResource(const char* path) {
  if (!sdk_.Bind()) return -1;  // without an SDK, whatever the path
  if (path == nullptr) return 0;
  return sdk_.SetSkinResource(path);
}

// The enrolment core: the scanner captures, the device is closed again
// whatever it gave, and the template is exported to the form asked for.
sdk::Result cMatchServer::Enroll(Form form, Enrolled& out) {
  const sdk::Handle h = Instance();
  const sdk::Result enrolled = sdk_.Enroll(h, nullptr, out.fir.Place(), nullptr, kEnrollTimeout, out.audit.Place(), nullptr);
  sdk_.CloseDevice(h, deviceCode_);
  if (enrolled != sdk::kOk) return enrolled;
  return out.exported.From(out.fir, form == Form::k2040 ? sdk::kFormat404 : sdk::kFormat400);
}

// The two templates of an enrolment: the first finger's two samples, or
// the first sample of each of two fingers. Each is copied only at its
// exact size.
static bool TwoTemplates(const HeldExport& e, size_t bytes, uint8_t* template1, uint8_t* template2) {
  if (e.Fingers() == 0) return false;
  const bool oneFinger = e.Fingers() == 1;
  return e.CopySample(0, 0, template1, bytes) && e.CopySample(oneFinger ? 0 : 1, oneFinger ? 1 : 0, template2, bytes);
}

template <typename Use>
int32_t cMatchServer::WithEnrolment(Form form, Use&& use) {
  std::unique_lock<std::mutex> hold(scannerLock_);
  if (!Ready() || !SelectDevice()) return 0;
  Enrolled e(sdk_, Instance());
  const sdk::Result r = Enroll(form, e);
  // The scanner is free again: what follows (a change to the database,
  // which may wait for searches) holds up no other use of it.
  hold.unlock();
  if (r != sdk::kOk) return form == Form::k3040 && r != 1 ? static_cast<int32_t>(r) : 0;
  return use(e);
}

int32_t cMatchServer::Capture(Form form, uint8_t* template1, uint8_t* template2) {
  if (template1 == nullptr || template2 == nullptr) return 0;
  return WithEnrolment(form, [&](Enrolled& e) -> int32_t {
    return TwoTemplates(e.exported, TemplateBytes(form == Form::k3040), template1, template2) ? 1 : 0;
  });
}

int32_t cMatchServer::Register(Form form, int32_t userCode, char* sampleText, uint8_t* template1,
                               uint8_t* template2) {
  if (sampleText == nullptr || template1 == nullptr || template2 == nullptr) return 0;
  return WithEnrolment(form, [&](Enrolled& e) -> int32_t {
    if (!TwoTemplates(e.exported, TemplateBytes(form == Form::k3040), template1, template2)) return 0;
    sdk::SampleInfo info{};
    const sdk::InputRecord in = e.fir.Input();
    {
      // Only the change to the database waits for the searches under way.
      DatabaseChange change(databaseLock_);
      if (!change.Held() || sdk_.AddFIRToIndexSearchDB(DatabaseHandle(), &in, static_cast<uint32_t>(userCode), &info) != sdk::kOk)
        return 0;
    }
    WriteSampleText(sampleText, SampleText(info, "ID:", "FPID:", "SampleNumber:"));
    return 1;
  });
}

// The finger IDs come from the exported template, the qualities from the
// enrolment's audit data; the identification database is not touched.
int32_t cMatchServer::CaptureWithQuality(Form form, uint8_t* template1, uint8_t* finger1, uint8_t* quality1,
                                         uint8_t* template2, uint8_t* finger2, uint8_t* quality2) {
  if (!template1 || !finger1 || !quality1 || !template2 || !finger2 || !quality2) return 0;
  return WithEnrolment(form, [&](Enrolled& e) -> int32_t {
    return CopyBestSamples(form, e, template1, finger1, quality1, template2, finger2, quality2);
  });
}

int32_t cMatchServer::CopyBestSamples(Form form, Enrolled& e, uint8_t* template1, uint8_t* finger1,
                                      uint8_t* quality1, uint8_t* template2, uint8_t* finger2, uint8_t* quality2) {
  const HeldExport& x = e.exported;
  if (x.Fingers() == 0) return 0;
  sdk::QualityInfo quality{};
  const sdk::InputRecord audit = e.audit.Input();
  if (sdk_.GetQualityInfo(Instance(), &audit, nullptr, 0, &quality) != sdk::kOk) return 0;
  const size_t bytes = TemplateBytes(form == Form::k3040);
  const uint8_t id1 = x.FingerId(0), id2 = x.Fingers() > 1 ? x.FingerId(1) : id1;
  if (id1 >= sdk::kFingerSlots || id2 >= sdk::kFingerSlots) return 0;
  // The SDK's qualities are kept within the record's own scale.
  const auto q = [&](uint8_t finger, size_t sample) { return std::min(quality.quality[finger][sample], kMaxQuality); };
  if (x.Fingers() == 1) {
    if (!x.CopySample(0, 0, template1, bytes) || !x.CopySample(0, 1, template2, bytes)) return 0;
    *quality1 = q(id1, 0);
    *quality2 = q(id1, 1);
  } else {
    // Each finger's better sample (the first when they are equal).
    const size_t best1 = q(id1, 1) > q(id1, 0) ? 1 : 0;
    const size_t best2 = q(id2, 1) > q(id2, 0) ? 1 : 0;
    if (!x.CopySample(0, best1, template1, bytes) || !x.CopySample(1, best2, template2, bytes)) return 0;
    *quality1 = q(id1, best1);
    *quality2 = q(id2, best2);
  }
  *finger1 = id1;
  *finger2 = id2;
  return 1;
}

std::string cMatchServer::SampleText(const sdk::SampleInfo& info, const char* id, const char* finger,
                                     const char* sample) {
  std::string text;
  for (size_t f = 0; f < sdk::kFingerSlots; ++f)
    for (uint32_t s = 0; s < info.samplesPerFinger[f]; ++s) {
      const std::string entry = std::string(id) + "[" + std::to_string(info.userId) + "]" + finger + "[" +
                                std::to_string(f) + "]" + sample + "[" + std::to_string(s) + "]";
      // Whole entries only, and never more than the host's buffer holds.
      if (text.size() + entry.size() + 1 > kSampleTextBytes) return text;
      text += entry;
    }
  return text;
}

void cMatchServer::WriteSampleText(char* out, const std::string& text) {
  const size_t n = std::min(text.size(), kSampleTextBytes - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int32_t cMatchServer::RegisterUserInHamsterFingkey(int32_t userCode, char* sampleText, uint8_t* template1,
                                                   uint8_t* template2) {
  return Register(Form::k2040, userCode, sampleText, template1, template2);
}

int32_t cMatchServer::RegisterUserInHamsterFingkey3040(int32_t userCode, char* sampleText, uint8_t* template1,
                                                       uint8_t* template2) {
  return Register(Form::k3040, userCode, sampleText, template1, template2);
}

int32_t cMatchServer::GetTemplate2040ByHamster(uint8_t* template1, uint8_t* template2) {
  return Capture(Form::k2040, template1, template2);
}

int32_t cMatchServer::GetTemplate3040ByHamster(uint8_t* template1, uint8_t* template2) {
  return Capture(Form::k3040, template1, template2);
}

int32_t cMatchServer::GetTemplate2040ByHamster_2(uint8_t* template1, uint8_t* finger1, uint8_t* quality1,
                                                 uint8_t* template2, uint8_t* finger2, uint8_t* quality2) {
  return CaptureWithQuality(Form::k2040, template1, finger1, quality1, template2, finger2, quality2);
}

int32_t cMatchServer::GetTemplate3040ByHamster_2(uint8_t* template1, uint8_t* finger1, uint8_t* quality1,
                                                 uint8_t* template2, uint8_t* finger2, uint8_t* quality2) {
  return CaptureWithQuality(Form::k3040, template1, finger1, quality1, template2, finger2, quality2);
}

}  // namespace tarvik
