#include "command.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tarvik.h"

namespace cli {

int StatusOf(const char* what, uint8_t status) {
  if (status == 0) return kOk;
  std::fprintf(stderr, "tarvik: %s: the reader reported status %02X\n", what, status);
  return kReaderStatus;
}

int StatusRequest(Session& s, const char* what, const std::function<int32_t()>& request) {
  int rc = s.Exchange(what, request);
  if (rc != kOk) return rc;
  uint8_t address = 0, status = 0;
  GetDeleteLastEvent(&address, &status);  // the status getter, under any of its names
  rc = StatusOf(what, status);
  if (rc == kOk) std::printf("%s: done\n", what);
  return rc;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (bytes.size() != size) {
    std::fprintf(stderr, "tarvik: %s holds %zu bytes, not %zu\n", path.c_str(), bytes.size(), size);
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace cli
