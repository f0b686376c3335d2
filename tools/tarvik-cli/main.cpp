// tarvik: drives fingerprint readers, real or emulated, through the
// library's public exports, as a host program does.
//
//   tarvik --serial /dev/ttyUSB0 --baud 19200 --address 3 events --format csv
//   tarvik --tcp 192.168.0.20:3001 user show 1000
#include <CLI/CLI.hpp>
#include <cstdio>

#include "command.h"
#include "session.h"
#include "tarvik.h"

int main(int argc, char** argv) {
  CLI::App app{"Drives fingerprint readers through the Tarvik library."};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarvik ") + TARVIK_VERSION_STRING);
  cli::Options o;
  app.add_option("--serial", o.serial, "serial port (COM1, ttyUSB0, /dev/pts/3)");
  app.add_option("--baud", o.baud, "baud rate of the serial port");
  app.add_option("--tcp", o.tcp, "network reader as HOST:PORT");
  app.add_option("--address", o.address, "reader address")->check(CLI::Range(0, 255));
  app.add_option("--timeout", o.timeoutMs, "how long to wait for each reply, in milliseconds");
  app.add_flag("--trace", o.trace, "print every request and reply frame");

  cli::Commands commands;
  cli::AddReaderCommands(app, commands);
  cli::AddEventCommands(app, commands);
  cli::AddUserCommands(app, commands);
  cli::AddSettingsCommands(app, commands);
  cli::AddImageCommand(app, commands);
  cli::AddBiometricCommands(app, commands);

  CLI11_PARSE(app, argc, argv);
  // Line by line, so that traced frames (stderr) and results (stdout) keep
  // their order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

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
