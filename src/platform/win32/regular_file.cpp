#include <windows.h>

#include <cstring>

#include "platform/regular_file.h"

namespace tarvik::platform {

bool IsRegularFile(const char* path) {
  // \\.\ names devices and pipes, \\?\ can name them too.
  if (path == nullptr || std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "\\\\?\\", 4) == 0) return false;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace tarvik::platform
