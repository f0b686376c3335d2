#include <dlfcn.h>
#include <link.h>

#include <atomic>

#include "platform/dynamic_library.h"

namespace tarvik::platform {

namespace {

std::atomic<bool> gResident{false};

// The file of the object that holds this code; null when that is the
// program itself.
const char* OwnPath() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnPath), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
    return nullptr;
  return map->l_name;
}

}  // namespace

bool SelfReference::Take() {
  if (handle_ != nullptr) return true;
  const char* path = OwnPath();
  handle_ = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  return handle_ != nullptr;
}

void SelfReference::Release() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void StayResident() {
  if (gResident.exchange(true)) return;
  const char* path = OwnPath();
  // A reference never given back, on an object that no dlclose unmaps.
  if (path != nullptr) dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool Resident() { return gResident.load(); }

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
