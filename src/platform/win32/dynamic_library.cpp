/*
 * Keeps the module that contains this code loaded, either by a counted reference that can be given
 * back or by a pin, and loads other DLLs by stem to look up their symbols.
 */
#include <windows.h>

#include <atomic>

#include "platform/dynamic_library.h"

namespace tarvik::platform {

namespace {

std::atomic<bool> gResident{false};

// Finds the module by the address of this function, so its file name does not matter. With flags 0
// the reference count goes up and FreeLibrary must give it back.
HMODULE Self(DWORD flags) {
  HMODULE self = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, reinterpret_cast<LPCWSTR>(&Self), &self)
             ? self
             : nullptr;
}

}  // namespace

bool SelfReference::Take() {
  // A repeated Take adds no second reference, so one Release is enough.
  if (handle_ == nullptr) handle_ = Self(0);
  return handle_ != nullptr;
}

void SelfReference::Release() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void StayResident() {
  if (!gResident.exchange(true)) Self(GET_MODULE_HANDLE_EX_FLAG_PIN);
}

bool Resident() { return gResident.load(); }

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
