// Windows: the serial port list comes from the registry's SERIALCOMM key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "transport/cSerialPort.h"

#if defined(_WIN32)
#include <windows.h>

namespace tarvik {
namespace {

// The registry lists the ports; the last value enumerated comes first, and a
// value that is not text names no port.
TEST(SerialPort, RegistryListingRunsLastValueFirstAndSkipsNonText) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    GTEST_SKIP() << "cannot write the SERIALCOMM key here";
  const DWORD notText = 7;
  RegSetValueExA(key, "\\Device\\TarvikTestA", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM21"), 6);
  RegSetValueExA(key, "\\Device\\TarvikTestB", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM23"), 6);
  RegSetValueExA(key, "\\Device\\TarvikTestC", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notText), sizeof notText);

  cSerialPort port;
  const std::string list = port.GetListPorts();
  RegDeleteValueA(key, "\\Device\\TarvikTestA");
  RegDeleteValueA(key, "\\Device\\TarvikTestB");
  RegDeleteValueA(key, "\\Device\\TarvikTestC");
  RegCloseKey(key);

  EXPECT_EQ(list.rfind("[COM23][COM21]", 0), 0u) << list;
  int32_t items = 0;
  for (char c : list) items += c == '[';
  EXPECT_EQ(port.GetNumPorts(), items) << list;
}

}  // namespace
}  // namespace tarvik
#endif
