// The machine's serial ports on Linux: the entries of /sys/class/tty that a
// device backs. The legacy 8250 driver registers ttyS0... whether or not a
// UART is fitted, so those are kept only when the driver knows the UART.
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "platform/serial_line.h"

namespace tarvik::platform {

namespace {

std::string LinkTargetName(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  target[n] = '\0';
  const std::string path(target);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasUart(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return known;
}

// ttyUSB10 sorts after ttyUSB9: digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<std::string> ListSerialPorts() {
  std::vector<std::string> ports;
  DIR* dir = opendir("/sys/class/tty");
  if (dir == nullptr) return ports;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string base = "/sys/class/tty/" + name + "/device";
    const std::string driver = LinkTargetName(base + "/driver");
    if (driver.empty()) continue;  // virtual terminal, pty, console
    const std::string device = "/dev/" + name;
    if (driver == "serial8250" && !HasUart(device)) continue;
    ports.push_back(device);
  }
  closedir(dir);
  // Last name first, as the Windows listing puts the last registry value
  // first: [/dev/ttyUSB0][/dev/ttyS0][/dev/ttyACM0].
  std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) { return NaturalLess(b, a); });
  return ports;
}

}  // namespace tarvik::platform
