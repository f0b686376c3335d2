#include "command.h"

#include <algorithm>
#include <cstdio>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tarvik.h"

namespace cli {

namespace {

bool IsNumber(const std::string& v) {
  return !v.empty() && v.size() < 10 && v.find_first_not_of("0123456789") == std::string::npos;
}

std::string Quoted(const std::string& v, char quote) {
  std::string out(1, quote);
  for (char c : v) {
    if (c == quote || (quote == '"' && c == '\\')) out += quote == '"' ? '\\' : quote;
    out += c;
  }
  return out + quote;
}

}  // namespace

void PrintRecord(const std::string& format, const Fields& fields) {
  if (format == "json") {
    std::string line = "{";
    for (size_t i = 0; i < fields.size(); ++i)
      line += (i ? ", " : "") + Quoted(fields[i].first, '"') + ": " +
              (IsNumber(fields[i].second) ? fields[i].second : Quoted(fields[i].second, '"'));
    std::printf("%s}\n", line.c_str());
  } else if (format == "csv") {
    std::string header, values;
    for (size_t i = 0; i < fields.size(); ++i) {
      header += (i ? "," : "") + fields[i].first;
      const std::string& v = fields[i].second;
      values += (i ? "," : "") + (v.find_first_of(",\"\n") == std::string::npos ? v : Quoted(v, '"'));
    }
    std::printf("%s\n%s\n", header.c_str(), values.c_str());
  } else {
    size_t width = 0;
    for (const auto& f : fields) width = std::max(width, f.first.size());
    for (const auto& f : fields) std::printf("%-*s  %s\n", static_cast<int>(width), f.first.c_str(), f.second.c_str());
  }
}

void PrintLine(const std::string& format, const Fields& fields) {
  if (format == "json") {
    PrintRecord(format, fields);
  } else {
    std::string line;
    for (const auto& f : fields) line += (line.empty() ? "" : "  ") + f.first + " " + f.second;
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    out += two;
  }
  return out;
}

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
