#include <dlfcn.h>

#include "platform/dynamic_library.h"

namespace tarvik::platform {

std::string DynamicLibrary::FileName(const std::string& stem) { return "lib" + stem + ".so"; }

bool DynamicLibrary::Open(const std::string& stem) {
  Close();
  handle_ = dlopen(FileName(stem).c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace tarvik::platform
