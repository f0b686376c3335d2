// The tool's commands: each file under commands/ adds the subcommands of
// one family to the application, with the work each one does once chosen.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "session.h"

namespace cli {

struct Command {
  CLI::App* sub;                     // the (innermost) subcommand
  std::function<int(Session&)> run;  // its work; the exit code
  bool needsReader = true;           // false: runs without opening a transport
};
using Commands = std::vector<Command>;

void AddReaderCommands(CLI::App& app, Commands& commands);    // status, clock, relays, display, ...
void AddEventCommands(CLI::App& app, Commands& commands);     // events, log-status
void AddUserCommands(CLI::App& app, Commands& commands);      // user, pattern, card
void AddSettingsCommands(CLI::App& app, Commands& commands);  // config, param
void AddImageCommand(CLI::App& app, Commands& commands);      // image
void AddBiometricCommands(CLI::App& app, Commands& commands); // scanner, enrol, capture, verify, database, convert, serve

// Helpers the commands share.
// kOk for status 0, else kReaderStatus with a message.
int StatusOf(const char* what, uint8_t status);
// A request answered by a status-only reply: sent through the export
// `name`, waited for, checked.
int StatusRequest(Session& s, const char* what, const char* name, const std::function<int32_t()>& send);
// Byte outputs of a getter are pre-filled with this, so that a getter that
// wrote nothing shows: no reader answers from 255, the broadcast address.
constexpr uint8_t kUnwritten = 0xFF;
// One record a read command prints: its fields' names and values (numbers,
// texts, arrays of numbers), as a table of lines, a CSV header and line, or
// a JSON object. The same names in every format.
using Value = nlohmann::ordered_json;
using Fields = std::vector<std::pair<std::string, Value>>;
void PrintRecord(const std::string& format, const Fields& fields);
// One record of a stream on one line: "name value" pairs, or a JSON object
// (JSON lines).
void PrintLine(const std::string& format, const Fields& fields);
std::string Hex(const uint8_t* bytes, size_t n);
// Bytes of a system's text (a port's name) as UTF-8: each byte one
// character of ISO 8859-1, so that every byte survives into JSON.
std::string Latin1(const std::string& bytes);
// The range the export table gives an export's integer parameter, as a
// CLI11 check; the whole int range when the table gives none.
CLI::Validator ArgumentRange(const char* exportName, const char* parameter);
// Reads a file that must hold exactly `size` bytes; false with a message
// naming the file and the system's reason.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size);
// Writes a whole file through an OutputFile; false with a message.
bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size);

// Exit code of a command that needs the scanner vendor's SDK when the SDK
// cannot be loaded, and the SDK's library as the Tarvik library looks for
// it.
constexpr int kNoSdk = 9;
#if defined(_WIN32)
constexpr const char* kSdkFile = "NBioBSP.dll";
#else
constexpr const char* kSdkFile = "libNBioBSP.so";
#endif
// The exit codes and their meanings, as --help and the manual list them.
std::string ExitCodes();

// The user block's bytes as text, one rule in every format (table, CSV,
// JSON) and in what import and --name read back: printable ASCII as it
// is, a backslash as \\, any other byte as \xHH.
std::string BlockText(const std::string& bytes);
// The reverse; false with what is wrong (a byte beyond printable ASCII, a
// backslash that starts no \\ or \xHH).
bool BlockBytes(const std::string& text, std::string& bytes, std::string& wrong);

// A file written beside its name (NAME.tmp-PID in the same folder) and
// renamed over it once complete, so that a failure or an interruption
// leaves what was there before. Open it before the work that fills it: a
// folder that cannot be written is found before a finger is pressed or a
// reader is read.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  // Makes the temporary file; false with a message naming `path`.
  bool Open(const std::string& path);
  FILE* Stream() const { return stream_; }
  // The temporary file's name, for a writer that takes a path (the SDK's
  // database); call CloseStream first.
  const std::string& TemporaryPath() const { return temporary_; }
  void CloseStream();
  // Flushes and closes the stream, then renames the temporary file over
  // the path; false with a message (and the temporary file removed).
  bool Commit();

 private:
  void Discard();
  std::string path_, temporary_;
  FILE* stream_ = nullptr;
  int slot_ = -1;  // where a signal handler finds the temporary name
};
// Renames `from` over `to`, replacing it: the one place that knows how each
// system does that. False with errno / the last error set.
bool ReplaceFile(const std::string& from, const std::string& to);
// From now on SIGINT, SIGTERM (and SIGHUP) first remove the temporary
// files of OutputFiles still open.
void RemoveTemporariesOnSignal();

// A file's problem in the system's words ("No such file or directory");
// empty when it opens and reads.
std::string ReadProblem(const std::string& path);

// The lines of a CSV list, as user import and serve --users read them: a
// UTF-8 byte-order mark, CR LF or LF, ',' or ';' between fields (';' when
// a header line "code;..." says so), fields in double quotes with "" for
// a quote, blank lines and header lines (first field "code") passed over.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};
class CsvList {
 public:
  // Reads the file: kOk, or kFile with a message naming it. Lines that are
  // no CSV (a quote not closed, text after a closing quote) become problems.
  int Read(const char* what, const std::string& path);
  std::vector<CsvRecord> records;
  // A wrong line, in words.
  void Problem(int line, const std::string& text);
  // Prints the problems, the first kShown of them and then how many more;
  // true when there was any.
  bool Report(const char* what, const std::string& path) const;
  static constexpr size_t kShown = 20;

 private:
  std::vector<std::pair<int, std::string>> problems_;
};

}  // namespace cli
