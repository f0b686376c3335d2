// Template conversions: between the two forms, from raw 8-bit images, and
// the one-to-one check of a template against the finger on the scanner.
// The conversions touch no database and hold only records of their own,
// so they take no lock; the check waits for the finger under the scanner
// lock.
#include <cstring>
#include <limits>
#include <new>

#include "biometrics/cMatchServer.h"
#include "biometrics/cNBioBSP.h"
#include "biometrics/sdk_records.h"
#include "biometrics/template_files.h"

namespace tarvik {

namespace {

constexpr uint8_t kImageFingerId = 1;

}  // namespace

// The template into the SDK in one form, out of it in the other; the
// output is written only when the SDK gave a sample of exactly its size.
int32_t cMatchServer::ConvertForm(const uint8_t* in, size_t inBytes, uint32_t inType, uint8_t* out, size_t outBytes,
                                  uint32_t outType) {
  if (in == nullptr || out == nullptr) return 0;
  if (!sdk_.Bind()) return 0;
  const sdk::Handle h = Instance();
  HeldFir fir(sdk_, h);
  if (!fir.Import(in, inBytes, inType)) return 0;
  HeldExport exported(sdk_, h);
  if (exported.From(fir, outType) != sdk::kOk) return 0;
  return exported.CopySample(0, 0, out, outBytes) ? 1 : 0;
}

int32_t cMatchServer::Fim01_To_Fim10(const uint8_t* fim01, uint8_t* fim10) {
  return ConvertForm(fim01, kFim01Bytes, sdk::kFormat404, fim10, kFim10Bytes, sdk::kFormat400);
}

int32_t cMatchServer::Fim10_To_Fim01(const uint8_t* fim10, uint8_t* fim01) {
  return ConvertForm(fim10, kFim10Bytes, sdk::kFormat400, fim01, kFim01Bytes, sdk::kFormat404);
}

int32_t cMatchServer::Identify_1To1(const uint8_t* fim01) {
  if (fim01 == nullptr) return 0;
  std::lock_guard<std::mutex> hold(scannerLock_);
  if (!sdk_.Bind()) return 0;
  const sdk::Handle h = Instance();
  HeldFir fir(sdk_, h);
  if (!fir.Import(fim01, kFim01Bytes, sdk::kFormat404)) return 0;
  if (!SelectDevice()) return 0;
  const sdk::InputRecord stored = fir.Input();
  sdk::Bool matched = 0;
  sdk::Payload payload{};
  const sdk::Result r = sdk_.Verify(DatabaseHandle(), &stored, &matched, &payload, -1, nullptr, nullptr);
  sdk_.CloseDevice(h, deviceCode_);
  return r == sdk::kOk && matched == 1 ? 1 : 0;
}

// An image into the SDK (audit data), processed, exported to the form
// asked for; written only at the form's exact size.
int32_t cMatchServer::ConvertImage(const uint8_t* image, uint32_t width, uint32_t height, uint8_t* out, Form form) {
  if (!sdk_.Bind()) return 0;
  const sdk::Handle h = Instance();
  sdk::ImageEntry picture{sizeof(sdk::ImageEntry), const_cast<uint8_t*>(image)};
  sdk::AuditFinger finger{sizeof(sdk::AuditFinger), kImageFingerId, &picture};
  sdk::AuditRecord record{};
  record.length = sizeof record;
  record.fingerCount = 1;
  record.samplesPerFinger = 1;
  record.width = width;
  record.height = height;
  record.fingers = &finger;
  HeldFir audit(sdk_, h), processed(sdk_, h);
  if (sdk_.ImageToNBioBSPEx(h, &record, audit.Place(), 0) != sdk::kOk) return 0;
  const sdk::InputRecord captured = audit.Input();
  if (sdk_.Process(h, &captured, processed.Place()) != sdk::kOk) return 0;
  HeldExport exported(sdk_, h);
  const bool fim10 = form == Form::k3040;
  if (exported.From(processed, fim10 ? sdk::kFormat400 : sdk::kFormat404) != sdk::kOk) return 0;
  return exported.CopySample(0, 0, out, fim10 ? kFim10Bytes : kFim01Bytes) ? 1 : 0;
}

namespace {

// width x height as a byte count, when both are positive and it fits.
bool PixelCount(int32_t width, int32_t height, size_t& count) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (n > std::numeric_limits<uint32_t>::max()) return false;
  count = static_cast<size_t>(n);
  return true;
}

}  // namespace

int32_t cMatchServer::ConvertRawFile(const char* path, int32_t width, int32_t height, uint8_t* out, Form form) {
  size_t pixels = 0;
  if (path == nullptr || out == nullptr || !PixelCount(width, height, pixels)) return 0;
  try {
    const auto bytes = files::ReadAll(path, pixels);
    // A file shorter than its picture is not a picture of that size.
    if (!bytes || bytes->size() < pixels) return 0;
    return ConvertImage(bytes->data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), out, form);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t cMatchServer::ConvertRawToFIM10(const char* path, int32_t width, int32_t height, uint8_t* fim10) {
  return ConvertRawFile(path, width, height, fim10, Form::k3040);
}

int32_t cMatchServer::ConvertRawToFIM01(const char* path, int32_t width, int32_t height, uint8_t* fim01) {
  return ConvertRawFile(path, width, height, fim01, Form::k2040);
}

int32_t cMatchServer::ConvertRawToWSQ(const char*, int32_t, int32_t, uint8_t*) { return 0; }

int32_t cMatchServer::ConvertRawBufferToFIM10(const uint8_t* image, int32_t width, int32_t height, uint8_t* fim10) {
  size_t pixels = 0;
  if (image == nullptr || fim10 == nullptr || !PixelCount(width, height, pixels)) return 0;
  return ConvertImage(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height), fim10, Form::k3040);
}

}  // namespace tarvik
