// The substitute SDK's own controls, reached through the library that the
// SDK binding loads (the loader hands out the same one): scripts, what it
// holds, the call log, and its synthetic finger images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "biometrics/sdk_abi.h"
#include "platform/dynamic_library.h"

namespace tarvik::test {

class SubstituteSdk {
 public:
  SubstituteSdk() {
    if (!library_.Open("NBioBSP")) return;
    reset_ = reinterpret_cast<decltype(reset_)>(library_.Symbol("SubstituteSdk_Reset"));
    set_ = reinterpret_cast<decltype(set_)>(library_.Symbol("SubstituteSdk_Set"));
    get_ = reinterpret_cast<decltype(get_)>(library_.Symbol("SubstituteSdk_Get"));
    log_ = reinterpret_cast<decltype(log_)>(library_.Symbol("SubstituteSdk_CallLog"));
    image_ = reinterpret_cast<decltype(image_)>(library_.Symbol("SubstituteSdk_FingerImage"));
    queue_ = reinterpret_cast<decltype(queue_)>(library_.Symbol("SubstituteSdk_QueuePress"));
    if (Present()) reset_();
  }
  bool Present() const { return reset_ && set_ && get_ && log_ && image_ && queue_; }
  // The next press on the scanner is this image.
  void QueuePress(const std::vector<uint8_t>& image, uint32_t width, uint32_t height) const {
    queue_(image.data(), width, height);
  }
  void Set(const char* key, int32_t value) const { set_(key, value); }
  int32_t Get(const char* key) const { return get_(key); }
  std::string Log() const { return log_(); }
  std::vector<uint8_t> FingerImage(uint32_t finger, uint32_t press, uint32_t width, uint32_t height) const {
    std::vector<uint8_t> image(static_cast<size_t>(width) * height);
    image_(finger, press, width, height, image.data());
    return image;
  }

 private:
  platform::DynamicLibrary library_;
  void(TARVIK_SDK_CALL* reset_)() = nullptr;
  void(TARVIK_SDK_CALL* set_)(const char*, int32_t) = nullptr;
  int32_t(TARVIK_SDK_CALL* get_)(const char*) = nullptr;
  const char*(TARVIK_SDK_CALL* log_)() = nullptr;
  void(TARVIK_SDK_CALL* image_)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*) = nullptr;
  void(TARVIK_SDK_CALL* queue_)(const uint8_t*, uint32_t, uint32_t) = nullptr;
};

}  // namespace tarvik::test
