/*
 * Loads the two SDK libraries, fills a table of function pointers and guards the calls made
 * through it. Bind does this once under lock_ and publishes success through bound_; the wrappers
 * generated from the function list read that flag without the lock, then forward to the table.
 * Unbind, run by the destructor, ends the instance before it lets the libraries go.
 */
#include "biometrics/cNBioBSP.h"

#include <cstring>

namespace tarvik {

namespace {

constexpr const char* kSdkLibrary = "NBioBSP";
constexpr const char* kImageConversionLibrary = "NImgConv";

// The plain name first; then the stdcall decorations: Microsoft's
// ("_name@bytes") and the GNU toolchain's ("name@bytes"), for an SDK
// built with either.
template <typename Fn>
void Find(const platform::DynamicLibrary& library, Fn& fn, const char* plain, const char* decorated) {
  void* address = library.Symbol(plain);
  if (address == nullptr) address = library.Symbol(decorated);
  // Skipping the first character turns "_NBioAPI_Init@4" into "NBioAPI_Init@4". If this lookup
  // fails too, fn ends up null, which is tested before a call.
  if (address == nullptr) address = library.Symbol(decorated + 1);
  fn = reinterpret_cast<Fn>(address);
}

}  // namespace

cNBioBSP::~cNBioBSP() { Unbind(); }

void cNBioBSP::Resolve() {
  Find(bsp_, fn_.Init, "NBioAPI_Init", "_NBioAPI_Init@4");
  Find(bsp_, fn_.SetSkinResource, "NBioAPI_SetSkinResource", "_NBioAPI_SetSkinResource@4");
#define TARVIK_SDK_FUNCTION(name, bytes, params, args) \
  Find(bsp_, fn_.name, "NBioAPI_" #name, "_NBioAPI_" #name "@" #bytes);
#include "biometrics/sdk_functions.inc"
#undef TARVIK_SDK_FUNCTION
}

bool cNBioBSP::Bind() {
  if (bound_.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> hold(lock_);
  // A failed first attempt is final: later calls return false here without loading anything again.
  if (tried_) return bound_.load();
  tried_ = true;
  if (!bsp_.Open(kSdkLibrary) || !imageConversion_.Open(kImageConversionLibrary)) {
    bsp_.Close();
    imageConversion_.Close();
    return false;
  }
  Resolve();
  sdk::Handle instance = 0;
  // Any result but success means there is no SDK to work with.
  if (fn_.Init == nullptr || fn_.Init(&instance) != sdk::kOk || instance == 0) {
    // Cleared along with the closing, so that no pointer into an unloaded library stays behind.
    fn_ = Functions{};
    bsp_.Close();
    imageConversion_.Close();
    return false;
  }
  instance_ = instance;
  if (fn_.SetSkinResource != nullptr) fn_.SetSkinResource(kSkinResource);  // a look, not a need
  // Stored last: a thread that reads true with acquire also sees fn_ and instance_ filled.
  bound_.store(true, std::memory_order_release);
  return true;
}

sdk::Handle cNBioBSP::Instance() const { return bound_.load(std::memory_order_acquire) ? instance_ : 0; }

void cNBioBSP::Unbind() {
  std::lock_guard<std::mutex> hold(lock_);
  // Terminate lives in the library, so it runs before the closing; the exchange skips it when no
  // instance was opened.
  if (bound_.exchange(false) && fn_.Terminate != nullptr) fn_.Terminate(instance_);
  instance_ = 0;
  fn_ = Functions{};
  bsp_.Close();
  imageConversion_.Close();
}

sdk::Result cNBioBSP::ApplyInitInfo(sdk::Handle h) {
  sdk::InitInfo info{0, 10, 2, 10000, 90, 80, 80, 8};
  return SetInitInfo(h, sdk::kInitInfoSelector, &info);
}

#define TARVIK_SDK_FUNCTION(name, bytes, params, args)                                        \
  sdk::Result cNBioBSP::name params {                                                         \
    if (!bound_.load(std::memory_order_acquire) || fn_.name == nullptr || h == 0) return sdk::kNotCalled; \
    return fn_.name args;                                                                     \
  }
#include "biometrics/sdk_functions.inc"
#undef TARVIK_SDK_FUNCTION

int32_t cNBioBSP::SetSkinResource(const char* path) {
  if (!bound_.load(std::memory_order_acquire)) return -1;
  return fn_.SetSkinResource != nullptr ? fn_.SetSkinResource(path) : 0;
}

}  // namespace tarvik
