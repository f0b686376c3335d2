// The machine's COM ports on Win32: the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, last value first.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/serial_line.h"

namespace tarvik::platform {

std::vector<std::string> ListSerialPorts() {
  std::vector<std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return ports;

  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[16384];  // the registry's limit on value names
    DWORD length = sizeof name;
    const LONG rc = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    names.emplace_back(name, length);
  }

  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, it->c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    // A value that is not text names no port: it is left out of the list
    // and out of the count.
    if (type != REG_SZ || size == 0) continue;
    std::string data(size, '\0');
    if (RegQueryValueExA(key, it->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS)
      continue;
    data.resize(std::min<size_t>(size, data.size()));
    while (!data.empty() && data.back() == '\0') data.pop_back();
    if (!data.empty()) ports.push_back(data);
  }
  RegCloseKey(key);
  return ports;
}

}  // namespace tarvik::platform
