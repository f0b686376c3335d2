// Writes an 8-bit grey picture as PGM or PNG. The PNG is uncompressed
// (stored deflate blocks), which every viewer reads and needs no library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

bool WritePgm(const std::string& path, const uint8_t* pixels, int width, int height);
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height);

}  // namespace cli
