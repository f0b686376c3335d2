// The few things the tool asks of the operating system.
#pragma once

#include <ctime>

#if defined(_WIN32)
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace cli {

// Progress is shown only to a person watching.
inline bool ErrorsGoToTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// A question is asked only of a person at the keyboard.
inline bool InputFromTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

inline void LocalTime(std::time_t now, std::tm& out) {
#if defined(_WIN32)
  localtime_s(&out, &now);
#else
  localtime_r(&now, &out);
#endif
}

}  // namespace cli
