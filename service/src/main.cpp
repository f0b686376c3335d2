// tarvikd: the site service. The supervisor (--config) starts itself again
// as each worker (--worker); --check reads a configuration and says what is
// wrong with it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "log.h"
#include "supervisor/supervisor.h"
#include "worker/heartbeat.h"
#include "worker/reader_worker.h"
#include "worker/scanner_worker.h"
#include "worker/server_worker.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarvikd --config FILE     run the service (the supervisor and its workers)\n"
    "       tarvikd --check FILE      check a configuration: FILE:LINE: reason for each mistake\n"
    "       tarvikd --help\n";

// The path the supervisor starts its workers from. The link gives the full path of the running
// binary, which holds even if argv[0] was a bare name found through PATH; argv0 serves only when
// the link cannot be read.
std::string Self(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  // readlink writes no terminator; the size passed to it left a byte free for this one.
  path[n] = '\0';
  return path;
}

int Check(const std::string& file) {
  std::vector<tarvikd::ConfigError> errors;
  tarvikd::LoadConfig(file, errors);
  if (!errors.empty()) {
    std::fputs(tarvikd::FormatConfigErrors(file, errors).c_str(), stderr);
    return 1;
  }
  std::printf("ok\n");
  return 0;
}

// Runs in a process the supervisor started. "server" and "scanner" are fixed names; any other name
// is taken for a reader worker and passed on to it.
int Worker(const std::string& name, const std::string& file, int heartbeatFd) {
  tarvikd::SetLogName("tarvikd[" + name + "]");
  std::vector<tarvikd::ConfigError> errors;
  const tarvikd::Config config = tarvikd::LoadConfig(file, errors);
  if (!errors.empty()) {
    std::fputs(tarvikd::FormatConfigErrors(file, errors).c_str(), stderr);
    return 1;
  }
  tarvikd::InstallStopHandler();
  if (name == "server") return tarvikd::RunServerWorker(config, heartbeatFd);
  if (name == "scanner") return tarvikd::RunScannerWorker(config, heartbeatFd);
  return tarvikd::RunReaderWorker(config, name, heartbeatFd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string config, check, worker;
  int heartbeatFd = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The options from here on need a value, so a last word without one ends the loop: "tarvikd
    // --config" alone leaves config empty and ends with the usage and status 2.
    if (!hasValue) break;
    if (a == "--config") config = argv[++i];
    else if (a == "--check") check = argv[++i];
    else if (a == "--worker") worker = argv[++i];
    else if (a == "--heartbeat-fd") heartbeatFd = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "tarvikd: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (!check.empty()) return Check(check);
  if (config.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A worker is given --config as well, so its name must be tested before falling through to the
  // supervisor.
  if (!worker.empty()) return Worker(worker, config, heartbeatFd);
  return tarvikd::RunSupervisor(config, Self(argv[0]));
}
