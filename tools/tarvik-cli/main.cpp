// tarvik: drives fingerprint readers, real or emulated, through the
// library's public exports, as a host program does.
//
//   tarvik --serial /dev/ttyUSB0 --baud 19200 --address 3 events --format csv
//   tarvik --tcp 192.168.0.20:3001 user show 1000
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "session.h"
#include "tarvik.h"

namespace {

// The serial rates the library sets; any other would fall back to 19200.
const std::vector<int> kBaudRates = {TARVIK_BAUD_RATES};

// HOST:PORT with a port from 1 to 65535.
std::string CheckHostPort(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return "give the network reader as HOST:PORT, e.g. 192.168.0.20:3001";
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) < 1 || std::stoi(port) > 65535)
    return "the port of HOST:PORT is a number from 1 to 65535, not '" + port + "'";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Drives fingerprint readers through the Tarvik library."};
  app.require_subcommand(1);
  // Global options may also follow the command: `tarvik status --tcp ...`.
  app.fallthrough();
  // Options are --name only: on Windows too, "/tmp/x.png" is a path.
  app.allow_windows_style_options(false);
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", std::string("tarvik ") + TARVIK_VERSION_STRING);
  app.footer(cli::ExitCodes());
  cli::Options o;
  auto* serial = app.add_option("--serial", o.serial, "serial port (COM1, ttyUSB0, /dev/pts/3)");
  app.add_option("--baud", o.baud, "baud rate of the serial port")->check(CLI::IsMember(kBaudRates));
  app.add_option("--tcp", o.tcp, "network reader as HOST:PORT")->check(CLI::Validator(CheckHostPort, "HOST:PORT"))
      ->excludes(serial);
  app.add_option("--address", o.address, "reader address")->check(cli::ArgumentRange("RequestEvent", "address"));
  app.add_option("--timeout", o.timeoutMs,
                 "how long to wait for each reply, in milliseconds (on a serial line, plus the time the reply "
                 "takes at the baud rate)")
      ->check(CLI::Range(1, 600000));
  app.add_option("--retries", o.retries, "send a read again this many times when its reply is lost (never a delete)")
      ->check(CLI::Range(0, 100));
  app.add_flag("--trace", o.trace, "print every request and reply frame");
  app.add_option("--format", o.format, "how read commands print: table, csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}));

  cli::Commands commands;
  cli::AddReaderCommands(app, commands);
  cli::AddEventCommands(app, commands);
  cli::AddUserCommands(app, commands);
  cli::AddSettingsCommands(app, commands);
  cli::AddImageCommand(app, commands);
  cli::AddBiometricCommands(app, commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A word that names no command is called that, not "a subcommand is
    // required".
    const auto rest = app.remaining();
    if (e.get_exit_code() != 0 && app.get_subcommands().empty() && !rest.empty() && rest.front()[0] != '-') {
      std::fprintf(stderr, "tarvik: '%s' is not a command; see tarvik --help\n", rest.front().c_str());
      return cli::kUsage;
    }
    // --help and --version exit 0; every mistake on the command line 1.
    const int rc = app.exit(e);
    return rc == 0 ? 0 : cli::kUsage;
  }
  // Line by line, so that traced frames (stderr) and results (stdout) keep
  // their order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // An interrupted command leaves no half-written file behind, nor the
  // temporary file it was writing.
  cli::RemoveTemporariesOnSignal();

  for (const cli::Command& command : commands) {
    if (!*command.sub) continue;
    cli::Session s(o);
    if (command.needsReader) {
      if (int rc = s.Open(); rc != cli::kOk) return rc;
    }
    return command.run(s);
  }
  return cli::kUsage;
}
