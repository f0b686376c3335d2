/*
 * Builds a PGM or PNG file in memory from 8-bit grey pixels stored row after row without padding.
 * PGM takes a text header and the pixels as they are; for PNG the rows are deflated as one stream
 * and wrapped in checksummed chunks.
 */
#include "picture.h"

#include <zlib.h>

#include <string>

namespace cli {

namespace {

// Most significant byte first, as PNG requires: 640 becomes 00 00 02 80.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, so those two are joined
// first. An empty IEND has length 0 and a CRC over its four letters.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  Put32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::vector<uint8_t> PgmBytes(const uint8_t* pixels, int width, int height) {
  const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), pixels, pixels + static_cast<size_t>(width) * height);
  return bytes;
}

std::vector<uint8_t> PngBytes(const uint8_t* pixels, int width, int height) {
  // Raw scanlines, each behind filter byte 0.
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width);
  }
  // Deflated at zlib's best compression: a fingerprint image shrinks to
  // about half.
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(packed);
  if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  // compress2 has replaced the capacity in packed with the real length; uncut, IDAT would carry
  // unused bytes.
  z.resize(packed);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace cli
