// The tool's commands: each file under commands/ adds the subcommands of
// one family to the application, with the work each one does once chosen.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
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
// Bytes from a reader (a name block) as text: each byte one character of
// ISO 8859-1, so that every byte survives into JSON.
std::string Latin1(const std::string& bytes);
// The range the export table gives an export's integer parameter, as a
// CLI11 check; the whole int range when the table gives none.
CLI::Validator ArgumentRange(const char* exportName, const char* parameter);
// Refuses (message and kUsage) a text that is not printable ASCII or longer
// than `size`; kOk otherwise.
int CheckAscii(const char* what, const std::string& text, size_t size);
// Reads a file that must hold exactly `size` bytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size);
bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size);

}  // namespace cli
