// Run-time binding of the scanner vendor's fingerprint SDK: NBioBSP and
// NImgConv (loaded, nothing called), found by the system loader's usual
// search.
//
// The binding happens on the first call that needs the SDK, once and
// thread-safely, never while the library is being loaded (on Windows that
// runs under the loader lock, where loading another library is not
// allowed); it is undone when the binding is destroyed. Each function is
// resolved by its plain name, else by its stdcall-decorated one. A missing
// library or function leaves the rest working: no wrapper calls a function
// that did not resolve, nor one that needs an instance without one; it
// reports kNotCalled instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "biometrics/sdk_abi.h"
#include "platform/dynamic_library.h"

namespace tarvik {

class cNBioBSP {
 public:
  static constexpr const char* kSkinResource = "NBSP2BioEng.dll";

  cNBioBSP() = default;
  ~cNBioBSP();
  cNBioBSP(const cNBioBSP&) = delete;
  cNBioBSP& operator=(const cNBioBSP&) = delete;

  // Binds on the first call: loads both libraries, resolves the functions,
  // opens an SDK instance (NBioAPI_Init; any result but 0 leaves the SDK
  // unbound) and hands it the skin resource. True when an instance is open.
  bool Bind();
  // The instance Bind opened; 0 before or without one.
  sdk::Handle Instance() const;

  // Init info of the library's enrolment: 10 fingers, 2 samples each, a
  // 10000 ms time-out, qualities 90/80/80, security level 8.
  sdk::Result ApplyInitInfo(sdk::Handle h);

  // One wrapper a function of the table, calling the SDK's when it
  // resolved and h is not 0.
#define TARVIK_SDK_FUNCTION(name, bytes, params, args) sdk::Result name params;
  using Handle = sdk::Handle;
  using FirHandle = sdk::FirHandle;
  using InputRecord = sdk::InputRecord;
  using Payload = sdk::Payload;
  using AuditRecord = sdk::AuditRecord;
  using ExportData = sdk::ExportData;
  using SampleInfo = sdk::SampleInfo;
  using FpInfo = sdk::FpInfo;
  using CallbackInfo = sdk::CallbackInfo;
  using Bool = sdk::Bool;
#include "biometrics/sdk_functions.inc"
#undef TARVIK_SDK_FUNCTION

  // NBioAPI_SetSkinResource (Windows only): its BOOL, -1 without an SDK,
  // 0 when the SDK has no such function.
  int32_t SetSkinResource(const char* path);

 private:
  void Resolve();
  void Unbind();

  struct Functions {
    sdk::Result(TARVIK_SDK_CALL* Init)(sdk::Handle* handle) = nullptr;
    sdk::Bool(TARVIK_SDK_CALL* SetSkinResource)(const char* path) = nullptr;
#define TARVIK_SDK_FUNCTION(name, bytes, params, args) sdk::Result(TARVIK_SDK_CALL* name) params = nullptr;
#include "biometrics/sdk_functions.inc"
#undef TARVIK_SDK_FUNCTION
  };

  mutable std::mutex lock_;
  bool tried_ = false;           // under lock_
  std::atomic<bool> bound_{false};  // the functions and the instance are set
  platform::DynamicLibrary bsp_;
  platform::DynamicLibrary imageConversion_;
  Functions fn_;
  sdk::Handle instance_ = 0;
};

}  // namespace tarvik
