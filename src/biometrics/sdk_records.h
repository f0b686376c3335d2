// Holding SDK records safely: template handles released and export records
// freed on every path, and samples copied out only at their exact size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "biometrics/cNBioBSP.h"

namespace tarvik {

// A template handle of the SDK, released when it goes.
class HeldFir {
 public:
  HeldFir(cNBioBSP& sdk, sdk::Handle h) : sdk_(sdk), h_(h) {}
  ~HeldFir() { Release(); }
  HeldFir(const HeldFir&) = delete;
  HeldFir& operator=(const HeldFir&) = delete;
  sdk::FirHandle* Place() {
    Release();
    return &fir_;
  }
  bool Held() const { return fir_ != 0; }
  // A template of `bytes` in form `type` (kFormat404, kFormat400) into the
  // SDK, held here: true when the SDK took it.
  bool Import(const uint8_t* data, size_t bytes, uint32_t type) {
    return sdk_.FDxToNBioBSP(h_, data, static_cast<uint32_t>(bytes), type, sdk::kPurposeVerify, Place()) == sdk::kOk;
  }
  // The handle as an input record (form 2).
  sdk::InputRecord Input() const {
    sdk::InputRecord in{};
    in.form = sdk::kFormHandle;
    in.handle = &fir_;
    return in;
  }
  void Release() {
    if (fir_ != 0) sdk_.FreeFIRHandle(h_, fir_);
    fir_ = 0;
  }

 private:
  cNBioBSP& sdk_;
  sdk::Handle h_;
  sdk::FirHandle fir_ = 0;
};

// An export record the SDK fills, freed when it goes.
class HeldExport {
 public:
  HeldExport(cNBioBSP& sdk, sdk::Handle h) : sdk_(sdk), h_(h) { std::memset(&data_, 0, sizeof data_); }
  ~HeldExport() { Free(); }
  HeldExport(const HeldExport&) = delete;
  HeldExport& operator=(const HeldExport&) = delete;

  // Exports a template into the record (freed first): the SDK's result.
  sdk::Result From(const HeldFir& fir, uint32_t type) {
    Free();
    data_.length = sizeof data_;
    const sdk::InputRecord in = fir.Input();
    return sdk_.NBioBSPToFDx(h_, &in, &data_, type);
  }
  const sdk::ExportData& Data() const { return data_; }
  size_t Fingers() const { return data_.length != 0 && data_.fingers != nullptr ? data_.fingerCount : 0; }
  uint8_t FingerId(size_t finger) const { return finger < Fingers() ? data_.fingers[finger].fingerId : 0; }
  // Copies sample `sample` of finger `finger` into out when it holds
  // exactly `bytes` bytes; false, writing nothing, otherwise.
  bool CopySample(size_t finger, size_t sample, uint8_t* out, size_t bytes) const {
    if (out == nullptr || finger >= Fingers() || sample >= data_.samplesPerFinger) return false;
    const sdk::FingerEntry& f = data_.fingers[finger];
    if (f.samples == nullptr || f.samples[sample].data == nullptr || f.samples[sample].length != bytes) return false;
    std::memcpy(out, f.samples[sample].data, bytes);
    return true;
  }

 private:
  void Free() {
    if (data_.length != 0 || data_.fingers != nullptr) sdk_.FreeExportData(h_, &data_);
    std::memset(&data_, 0, sizeof data_);
  }
  cNBioBSP& sdk_;
  sdk::Handle h_;
  sdk::ExportData data_;
};

}  // namespace tarvik
