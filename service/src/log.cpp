#include "log.h"

#include <cstdarg>
#include <cstdio>

namespace tarvikd {

namespace {
std::string logName = "tarvikd";
}

void SetLogName(const std::string& name) { logName = name; }

void Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // One write, so that lines of several processes do not interleave.
  std::fprintf(stderr, "%s: %s\n", logName.c_str(), text);
  std::fflush(stderr);
}

}  // namespace tarvikd
