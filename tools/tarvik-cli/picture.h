// An 8-bit grey picture as the bytes of a PGM or PNG file. The PNG is
// deflated with zlib in the tool, so the library needs no more DLLs.
#pragma once

#include <cstdint>
#include <vector>

namespace cli {

std::vector<uint8_t> PgmBytes(const uint8_t* pixels, int width, int height);
// Empty when zlib failed.
std::vector<uint8_t> PngBytes(const uint8_t* pixels, int width, int height);

}  // namespace cli
