#include <windows.h>

#include "platform/dynamic_library.h"

namespace tarvik::platform {

std::string DynamicLibrary::FileName(const std::string& stem) { return stem + ".dll"; }

bool DynamicLibrary::Open(const std::string& stem) {
  Close();
  // No message box for a library that is missing or broken.
  const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  handle_ = LoadLibraryA(FileName(stem).c_str());
  SetErrorMode(before);
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

}  // namespace tarvik::platform
