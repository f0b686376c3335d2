// Whether a path names a regular file: a folder, a FIFO or a device is
// none, and reading one could block or never end.
#pragma once

namespace tarvik::platform {

bool IsRegularFile(const char* path);

}  // namespace tarvik::platform
