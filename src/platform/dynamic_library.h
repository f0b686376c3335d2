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

}  // namespace tarvik::platform
