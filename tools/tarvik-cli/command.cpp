/*
 * Formats results as a table, CSV or JSON, converts bytes to and from text, and reads and writes
 * files for a command-line tool. Output goes to a temporary file beside its target, which replaces
 * the target only after it has been flushed and closed without error. A small table of temporary
 * names, shared with a signal handler, lets an interrupted run delete unfinished output once
 * RemoveTemporariesOnSignal has installed that handler. CSV lists are parsed line by line, and
 * wrong lines are collected for one report instead of ending the read.
 */
#include "command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarvik.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// A value as the table and CSV formats show it: a text as it is, a number
// in decimal, an array as its elements with spaces between.
std::string Plain(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string out;
    // The call recurses, so nested arrays come out flat: [1,[2,3]] gives "1 2 3".
    for (const Value& e : v) out += (out.empty() ? "" : " ") + Plain(e);
    return out;
  }
  return v.dump();
}

// Quotes a cell only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string CsvCell(const std::string& v) {
  if (v.find_first_of(",\"\n\r") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Invalid UTF-8 in a text is replaced with U+FFFD; the strict handler would throw instead. A name
// that occurs twice keeps its last value.
std::string Json(const Fields& fields) {
  Value object = Value::object();
  for (const auto& [name, value] : fields) object[name] = value;
  // ASCII only: control characters and everything above 0x7F escaped.
  return object.dump(-1, ' ', true, Value::error_handler_t::replace);
}

// The limits an SDK argument must keep, both ends included, looked up by export name and parameter
// name.
struct Range {
  const char* exportName;
  const char* parameter;
  int64_t lowest, highest;
};

// The included list is expanded with this macro, one row per entry. The macro turns the names into
// strings, so ArgumentRange finds a row only by the exact spelling used in the list.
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
      // Names are written without quoting, unlike the values, so a field name must not hold a
      // comma, a quote or a line break.
      header += (i ? "," : "") + fields[i].first;
      values += (i ? "," : "") + CsvCell(Plain(fields[i].second));
    }
    std::printf("%s\n%s\n", header.c_str(), values.c_str());
  } else {
    // The longest name sets the column width, which lines up all the values two spaces after it.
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
  // Output to a pipe or file is buffered in blocks; the flush lets a program that reads along see
  // each line as soon as it is printed.
  std::fflush(stdout);
}

// Converts Latin-1 to UTF-8. Each byte from 0x80 up becomes two: the top two bits go into the lead
// byte, the low six into the second. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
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
  // A pair that has no row is limited only to what a 32-bit integer holds.
  return CLI::Range(INT32_MIN, INT32_MAX);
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

// Sends a request whose only answer is a status byte. The lambda writes that byte into the local
// status, so it means something only once Exchange has returned kOk; a failed exchange returns its
// own code first. A nonzero status then becomes kReaderStatus.
int StatusRequest(Session& s, const char* what, const char* name, const std::function<int32_t()>& send) {
  uint8_t status = 0;
  // The status getter, under any of its names.
  int rc = s.Exchange(what, Request(name, send, [&] { return GetDeleteLastEvent(nullptr, &status) == 1; }));
  if (rc != kOk) return rc;
  rc = StatusOf(what, status);
  if (rc == kOk) std::printf("%s: done\n", what);
  return rc;
}

// Returns an empty string when the file can be read, otherwise the reason. An empty file is no
// problem: its first read returns 0 bytes without setting the stream's error flag.
std::string ReadProblem(const std::string& path) {
  errno = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::strerror(errno != 0 ? errno : ENOENT);
  // A folder opens on POSIX; its first read fails.
  char byte;
  errno = 0;
  const bool failed = std::fread(&byte, 1, 1, f) == 0 && std::ferror(f);
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(f);
  return failed ? std::strerror(error != 0 ? error : EIO) : std::string();
}

// Succeeds only if the file holds exactly size bytes. After a failure, bytes may hold part of the
// content, so callers must go by the return value.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size) {
  errno = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return std::fprintf(stderr, "tarvik: cannot read %s: %s\n", path.c_str(), std::strerror(errno)), false;
  bytes.clear();
  uint8_t chunk[4096];
  // One byte more than asked shows a file that is too long.
  while (bytes.size() <= size) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (error != 0)
    return std::fprintf(stderr, "tarvik: cannot read %s: %s\n", path.c_str(), std::strerror(error)), false;
  if (bytes.size() != size) {
    std::fprintf(stderr, "tarvik: %s holds %s%zu bytes, not %zu\n", path.c_str(), bytes.size() > size ? "more than " : "",
                 bytes.size() > size ? size : bytes.size(), size);
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  OutputFile out;
  if (!out.Open(path)) return false;
  // On a short write the early return is enough: the destructor of out discards the temporary
  // file, and the target keeps its old content.
  if (std::fwrite(bytes, 1, size, out.Stream()) != size) {
    std::fprintf(stderr, "tarvik: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return out.Commit();
}

std::string ExitCodes() {
  return ExitCodeTable() + "  9  the scanner SDK (" + kSdkFile + ") cannot be loaded\n";
}

// The printable form that BlockBytes reads back: a backslash is doubled, and a byte outside 0x20
// to 0x7E becomes \xHH. The bytes 41 5C 00 give A\\\x00.
std::string BlockText(const std::string& bytes) {
  std::string out;
  char escape[5];
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

// Reverses BlockText. On failure wrong holds the reason, and bytes keeps what was decoded up to
// that point.
bool BlockBytes(const std::string& text, std::string& bytes, std::string& wrong) {
  bytes.clear();
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", c);
      wrong = std::string("byte ") + hex + " is not printable ASCII; write it as \\x" + hex;
      return false;
    }
    if (c != '\\') {
      bytes += static_cast<char>(c);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      // Skips the second backslash, which would otherwise start an escape of its own.
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && digit(text[i + 2]) >= 0 && digit(text[i + 3]) >= 0) {
      // Both digits are already known to be valid here: \x4F gives 4 * 16 + 15 = 79, the letter O.
      // Either case is accepted for the digits, but the x must be small.
      bytes += static_cast<char>(digit(text[i + 2]) * 16 + digit(text[i + 3]));
      i += 3;
    } else {
      wrong = "a backslash starts \\\\ (a backslash) or \\xHH (a byte in hexadecimal), not '" + text.substr(i, 4) + "'";
      return false;
    }
  }
  return true;
}

namespace {

// The temporary files a signal handler removes: names copied into fixed
// room, since the handler may not allocate.
constexpr int kSlots = 4;
constexpr size_t kNameRoom = 1024;
char slotNames[kSlots][kNameRoom];
volatile std::sig_atomic_t slotUsed[kSlots];

// Returns the slot that now holds the name, or -1 when the name is too long or all slots are
// taken. With -1 the file is still written, but a signal does not remove it.
int TakeSlot(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (!slotUsed[i]) {
      // The name goes in before the flag is set, because the handler takes a set flag to mean a
      // complete name. The extra byte is the terminating zero.
      std::memcpy(slotNames[i], name.c_str(), name.size() + 1);
      slotUsed[i] = 1;
      return i;
    }
  return -1;
}

extern "C" void RemoveTemporaries(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i]) {
#if defined(_WIN32)
      _unlink(slotNames[i]);
#else
      unlink(slotNames[i]);
#endif
    }
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the true cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

long ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

}  // namespace

// std::signal returns the handler it replaces, which is how an ignored signal is noticed and put
// back. SIGTERM is taken over without that check.
void RemoveTemporariesOnSignal() {
  // A signal ignored when the tool started (a background job's SIGINT)
  // stays ignored.
  if (std::signal(SIGINT, RemoveTemporaries) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, RemoveTemporaries);
#if !defined(_WIN32)
  if (std::signal(SIGHUP, RemoveTemporaries) == SIG_IGN) std::signal(SIGHUP, SIG_IGN);
#endif
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  // rename refuses an existing target on Windows.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
  Discard();
  // A file that is there must be one this user may write (not a folder,
  // not read-only): found now, not at the rename.
  errno = 0;
  // Mode r+b tests for write access without creating or emptying the file. Only ENOENT may pass as
  // a failure, since the target need not exist yet.
  if (FILE* existing = std::fopen(path.c_str(), "r+b")) {
    std::fclose(existing);
  } else if (errno != ENOENT) {
    std::fprintf(stderr, "tarvik: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  path_ = path;
  // The temporary file lies in the target's own folder because a rename cannot cross file systems.
  // For out.bin in process 4321 the name is out.bin.tmp-4321.
  temporary_ = path + ".tmp-" + std::to_string(ProcessId());
  // The slot is taken before the file is created, so that the file is registered from the moment
  // it exists. If fopen fails, the slot is given back.
  slot_ = TakeSlot(temporary_);
  errno = 0;
  stream_ = std::fopen(temporary_.c_str(), "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    if (slot_ >= 0) slotUsed[slot_] = 0;
    slot_ = -1;
    temporary_.clear();
    std::fprintf(stderr, "tarvik: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return false;
  }
#if !defined(_WIN32)
  // The file replaced keeps its permissions.
  struct stat existing;
  // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and
  // sticky bits.
  if (stat(path.c_str(), &existing) == 0) chmod(temporary_.c_str(), existing.st_mode & 07777);
#endif
  return true;
}

void OutputFile::CloseStream() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
}

// Puts the finished file in place of the target. Any failure discards the temporary file and
// leaves the target as it was. After success there is no temporary name left, so the destructor
// has nothing to remove and a second Commit returns false.
bool OutputFile::Commit() {
  if (temporary_.empty()) return false;
  errno = 0;
  bool ok = true;
  if (stream_ != nullptr) {
    ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // A full disk may show only at the flush or the close, so both results count. fclose stands
    // first in the condition so that it runs even after a failed flush.
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
  }
  if (!ok) {
    std::fprintf(stderr, "tarvik: cannot write %s: %s\n", path_.c_str(), std::strerror(errno != 0 ? errno : EIO));
    Discard();
    return false;
  }
  if (!ReplaceFile(temporary_, path_)) {
#if defined(_WIN32)
    const std::string reason = ErrorText(LastSystemError());
#else
    // The reason is taken before Discard, whose own calls may change errno.
    const std::string reason = std::strerror(errno);
#endif
    std::fprintf(stderr, "tarvik: cannot replace %s: %s\n", path_.c_str(), reason.c_str());
    Discard();
    return false;
  }
  if (slot_ >= 0) slotUsed[slot_] = 0;
  slot_ = -1;
  temporary_.clear();
  return true;
}

// May be called at any time and more than once. The stream is closed first because Windows does
// not remove an open file, and the slot is freed last, so a signal that arrives before then still
// finds the name.
void OutputFile::Discard() {
  CloseStream();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  if (slot_ >= 0) slotUsed[slot_] = 0;
  slot_ = -1;
  temporary_.clear();
}

// Adds the records of one file to the list. It returns kFile only when the file cannot be read;
// wrong lines still give kOk, so the caller must also ask Report.
int CsvList::Read(const char* what, const std::string& path) {
  errno = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return std::fprintf(stderr, "tarvik: %s: cannot read %s: %s\n", what, path.c_str(), std::strerror(errno)), kFile;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (error != 0)
    return std::fprintf(stderr, "tarvik: %s: cannot read %s: %s\n", what, path.c_str(), std::strerror(error)), kFile;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a UTF-8 byte-order mark

  char separator = ',';
  size_t start = 0;
  // Blank lines and headers count too, so the number matches the one an editor shows. Lines are
  // split before quotes are looked at, so a quoted field cannot run over a line break.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // A header: the first field names the code. Its separator is the
    // list's.
    std::string head = line.substr(0, line.find_first_of(",;"));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head == "code" || head == "\"code\"") {
      // For "Code;Name" the head is "code", four characters long, and line[4] gives the semicolon.
      // A header with a single column leaves the separator unchanged.
      if (head.size() < line.size()) separator = line[head.size()];
      continue;
    }
    // The record starts with one empty field, so fields.back() is valid from the first character
    // on, and "a," yields two fields, the second empty.
    CsvRecord r{number, {std::string()}};
    bool quoted = false, closed = false;
    std::string wrong;
    for (size_t i = 0; i < line.size() && wrong.empty(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c != '"') {
          r.fields.back() += c;
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          // Two quotes inside a quoted field stand for one: "a""b",c gives the fields a"b and c.
          r.fields.back() += '"';
          ++i;
        } else {
          quoted = false;
          // From here only a separator or the end of the line may follow, until the next field
          // begins.
          closed = true;
        }
      } else if (c == separator) {
        r.fields.emplace_back();
        closed = false;
      } else if (closed) {
        wrong = "text after the closing quote of field " + std::to_string(r.fields.size());
      } else if (c == '"' && r.fields.back().empty()) {
        quoted = true;
      } else if (c == '"') {
        wrong = "a quote inside field " + std::to_string(r.fields.size()) + ", which does not begin with one";
      } else {
        r.fields.back() += c;
      }
    }
    if (wrong.empty() && quoted) wrong = "the quote that opens field " + std::to_string(r.fields.size()) + " is not closed";
    if (!wrong.empty()) {
      Problem(number, wrong);
      continue;
    }
    records.push_back(std::move(r));
  }
  return kOk;
}

void CsvList::Problem(int line, const std::string& text) { problems_.emplace_back(line, text); }

// Returns true if there were wrong lines. Sorting a copy brings problems added after the read into
// line order, and the stable sort keeps several problems of one line in the order they were found.
// The total counts problems, including those not shown.
bool CsvList::Report(const char* what, const std::string& path) const {
  std::vector<std::pair<int, std::string>> sorted = problems_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < sorted.size() && i < kShown; ++i)
    std::fprintf(stderr, "tarvik: %s: %s, line %d: %s\n", what, path.c_str(), sorted[i].first, sorted[i].second.c_str());
  if (sorted.size() > kShown)
    std::fprintf(stderr, "tarvik: %s: %s: %zu more wrong lines not shown\n", what, path.c_str(), sorted.size() - kShown);
  if (!sorted.empty())
    std::fprintf(stderr, "tarvik: %s: %zu wrong line%s in %s\n", what, sorted.size(), sorted.size() == 1 ? "" : "s",
                 path.c_str());
  return !sorted.empty();
}

}  // namespace cli
