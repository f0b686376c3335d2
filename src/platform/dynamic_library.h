// A library loaded at run time (the fingerprint SDK's): loaded by the
// system loader's usual search, its functions found by name, unloaded.
#pragma once

#include <string>

namespace tarvik::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library of this stem ("NBioBSP": NBioBSP.dll on Windows,
  // libNBioBSP.so elsewhere); false when it cannot be loaded.
  bool Open(const std::string& stem);
  // The address of an exported function, or null.
  void* Symbol(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The file name the loader is asked for.
  static std::string FileName(const std::string& stem);

 private:
  void* handle_ = nullptr;
};

// A reference to this library itself, taken and given back on the host's
// thread: while it is held, the host's unload leaves the library loaded.
// Nothing gives it back on its own: a destructor runs only at an unload or
// at process exit, and neither is the moment to call the loader.
class SelfReference {
 public:
  // True when held afterwards; false also where this code is part of the
  // program itself, which is never unloaded.
  bool Take();
  void Release();
  bool Held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// Keeps this library in the process until the process ends: a thread of
// ours left inside another library must find our code when it comes back.
// Called on the host's thread.
void StayResident();
// Whether StayResident was called.
bool Resident();

}  // namespace tarvik::platform
