#include "command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tarvik.h"

namespace cli {

namespace {

// A value as the table and CSV formats show it: a text as it is, a number
// in decimal, an array as its elements with spaces between.
std::string Plain(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string out;
    for (const Value& e : v) out += (out.empty() ? "" : " ") + Plain(e);
    return out;
  }
  return v.dump();
}

std::string CsvCell(const std::string& v) {
  if (v.find_first_of(",\"\n\r") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Json(const Fields& fields) {
  Value object = Value::object();
  for (const auto& [name, value] : fields) object[name] = value;
  // ASCII only: control characters and everything above 0x7F escaped.
  return object.dump(-1, ' ', true, Value::error_handler_t::replace);
}

struct Range {
  const char* exportName;
  const char* parameter;
  int64_t lowest, highest;
};

constexpr Range kRanges[] = {
#define TARVIK_ARGUMENT(e, p, lo, hi) {#e, #p, lo, hi},
#include "argument_ranges.inc"
#undef TARVIK_ARGUMENT
};

}  // namespace

void PrintRecord(const std::string& format, const Fields& fields) {
  if (format == "json") {
    std::printf("%s\n", Json(fields).c_str());
  } else if (format == "csv") {
    std::string header, values;
    for (size_t i = 0; i < fields.size(); ++i) {
      header += (i ? "," : "") + fields[i].first;
      values += (i ? "," : "") + CsvCell(Plain(fields[i].second));
    }
    std::printf("%s\n%s\n", header.c_str(), values.c_str());
  } else {
    size_t width = 0;
    for (const auto& f : fields) width = std::max(width, f.first.size());
    for (const auto& f : fields)
      std::printf("%-*s  %s\n", static_cast<int>(width), f.first.c_str(), Plain(f.second).c_str());
  }
}

void PrintLine(const std::string& format, const Fields& fields) {
  if (format == "json") {
    std::printf("%s\n", Json(fields).c_str());
  } else {
    std::string line;
    for (const auto& f : fields) line += (line.empty() ? "" : "  ") + f.first + " " + Plain(f.second);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

std::string Latin1(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

CLI::Validator ArgumentRange(const char* exportName, const char* parameter) {
  for (const Range& r : kRanges)
    if (std::string(r.exportName) == exportName && std::string(r.parameter) == parameter)
      return CLI::Range(r.lowest, r.highest);
  return CLI::Range(INT32_MIN, INT32_MAX);
}

int CheckAscii(const char* what, const std::string& text, size_t size) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) {
      std::fprintf(stderr, "tarvik: %s: only printable ASCII reaches the reader as typed; byte %02X is not\n", what, c);
      return kUsage;
    }
  if (text.size() > size) {
    std::fprintf(stderr, "tarvik: %s: at most %zu characters, not %zu\n", what, size, text.size());
    return kUsage;
  }
  return kOk;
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

int StatusRequest(Session& s, const char* what, const char* name, const std::function<int32_t()>& send) {
  uint8_t status = 0;
  // The status getter, under any of its names.
  int rc = s.Exchange(what, Request(name, send, [&] { return GetDeleteLastEvent(nullptr, &status) == 1; }));
  if (rc != kOk) return rc;
  rc = StatusOf(what, status);
  if (rc == kOk) std::printf("%s: done\n", what);
  return rc;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::fprintf(stderr, "tarvik: cannot read %s\n", path.c_str()), false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::fprintf(stderr, "tarvik: cannot read %s\n", path.c_str()), false;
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
