/*
 * Tells ordinary files from folders and devices.
 */
#include "platform/regular_file.h"

#include <sys/stat.h>

namespace tarvik::platform {

bool IsRegularFile(const char* path) {
  struct stat st {};
  // stat follows symbolic links, so the target decides.
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tarvik::platform
