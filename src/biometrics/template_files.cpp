/*
 * Reads and writes whole files, takes paths and .min names apart, and turns hexadecimal text and
 * template lists into bytes ready to store. Nothing here keeps state: each function works on its
 * arguments, and those that can fail return an empty optional or false. For a template list the
 * order is ReadAll for the header, FidListBytes for the full size, ReadAll again, then FidListing,
 * which checks the length once more.
 */
#include "biometrics/template_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/path.h"
#include "platform/regular_file.h"
#include "protocol/hex_codec.h"

namespace tarvik::files {

namespace {

constexpr size_t kListHeaderBytes = 8;
constexpr size_t kListRecordBytes = 408;

size_t NameStart(const std::string& path) {
  const size_t separator = path.find_last_of(platform::kPathSeparators);
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, size_t most) {
  // Only a regular file: a FIFO would block the open, a device never end.
  if (!platform::IsRegularFile(path.c_str())) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(most);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
  // A file shorter than most sets the fail and end flags, which is no error here; only bad() is,
  // and gcount() then gives the true length.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

size_t FidListBytes(const std::vector<uint8_t>& header) {
  if (header.size() < kListHeaderBytes) return kListHeaderBytes;
  // The count is little-endian in bytes 4 and 5: 3 and 1 mean 3 + 256 = 259 records, so 8 + 259 x
  // 408 = 105680 bytes.
  return kListHeaderBytes + static_cast<size_t>(header[4] | header[5] << 8) * kListRecordBytes;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still shows in fail(). A failed open ends up
  // there too.
  out.close();
  return !out.fail();
}

std::string Folder(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a folder, so the extension is then appended to the whole
  // path.
  const size_t cut = dot != std::string::npos && dot >= NameStart(path) ? dot : path.size();
  return path.substr(0, cut) + extension;
}

std::optional<std::vector<uint8_t>> DecodeHex(const std::vector<uint8_t>& text, size_t bytes) {
  if (text.size() < 2 * bytes) return std::nullopt;
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = hex::DecodePair(text[2 * i], text[2 * i + 1]);
  return out;
}

std::optional<MinName> ParseMinName(const std::string& path) {
  // For user_12_3.min the underscores are at 4 and 7, giving user 12 and finger 3. The text before
  // the first underscore is not checked, and each number ends at its first non-digit.
  const std::string name = WithExtension(path.substr(NameStart(path)), "");
  const size_t first = name.find('_');
  const size_t second = first == std::string::npos ? std::string::npos : name.find('_', first + 1);
  if (second == std::string::npos) return std::nullopt;
  auto number = [](const std::string& digits, size_t from, size_t to, uint32_t& out) {
    size_t n = 0;
    uint64_t v = 0;
    for (size_t i = from; i < to && i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i, ++n) {
      v = v * 10 + static_cast<uint64_t>(digits[i] - '0');
      if (v > 0x7FFFFFFF) return false;  // before it could wrap round to a small number
    }
    out = static_cast<uint32_t>(v);
    return n > 0;
  };
  uint32_t user = 0, finger = 0;
  if (!number(name, first + 1, second, user) || !number(name, second + 1, name.size(), finger) || finger > 10)
    return std::nullopt;
  return MinName{static_cast<int32_t>(user), static_cast<uint8_t>(finger)};
}

std::string MinFileName(int32_t userCode, uint8_t fingerId) {
  return "user_" + std::to_string(userCode) + "_" + std::to_string(fingerId) + ".min";
}

std::optional<std::vector<uint8_t>> FidListing(const std::vector<uint8_t>& list) {
  if (list.size() < kListHeaderBytes) return std::nullopt;
  const size_t count = static_cast<size_t>(list[4] | list[5] << 8);
  if (list.size() < kListHeaderBytes + count * kListRecordBytes) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = list.data() + kListHeaderBytes + i * kListRecordBytes;
    char line[48];
    // The longest line, 65535 with -128 twice, takes 17 characters, so the buffer never cuts one
    // and n is its true length.
    const int n = std::snprintf(line, sizeof line, "%u\t%d\t%d\r\n", static_cast<unsigned>(r[0] | r[1] << 8),
                                static_cast<int>(static_cast<int8_t>(r[4])), static_cast<int>(static_cast<int8_t>(r[5])));
    out.insert(out.end(), line, line + n);
  }
  return out;
}

}  // namespace tarvik::files
