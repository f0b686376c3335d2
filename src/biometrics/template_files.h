// The template files of the identification database: whole files read and
// written, paths split, hexadecimal template text decoded, .min names
// parsed, and the .FID listing of a template list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::files {

// The whole file; nothing when it cannot be opened.
// At most `most` bytes from the start of a regular file; nothing for
// anything else (a folder, a FIFO, a device) or a file that cannot be read.
std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, size_t most);
// The bytes a template list has in all, from its header's count.
size_t FidListBytes(const std::vector<uint8_t>& header);
// True when every byte was written.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

// The drive and folder of a path, with its last separator ("" for none).
std::string Folder(const std::string& path);
// The path with its extension (after the last "." of the name) replaced.
std::string WithExtension(const std::string& path, const std::string& extension);

// `bytes` bytes from the first 2 x bytes characters of a hexadecimal text
// (any other character counts as 0); nothing when the text is shorter.
std::optional<std::vector<uint8_t>> DecodeHex(const std::vector<uint8_t>& text, size_t bytes);

// "user_<code>_<finger>.min": the user code and finger ID of a .min file's
// name (folder and extension aside); nothing when the name does not say.
struct MinName {
  int32_t userCode;
  uint8_t fingerId;
};
std::optional<MinName> ParseMinName(const std::string& path);
std::string MinFileName(int32_t userCode, uint8_t fingerId);

// The .FID listing of a template list: one "%u\t%d\t%d\r\n" line a record;
// nothing when the list is shorter than its header or than the records its
// count announces.
std::optional<std::vector<uint8_t>> FidListing(const std::vector<uint8_t>& list);

}  // namespace tarvik::files
