// What separates the folders of a path: on Windows "/", "\" and the
// drive's ":"; elsewhere only "/" ("\" and ":" are characters of a name).
#pragma once

namespace tarvik::platform {

#if defined(_WIN32)
constexpr const char* kPathSeparators = "/\\:";
#else
constexpr const char* kPathSeparators = "/";
#endif

}  // namespace tarvik::platform
