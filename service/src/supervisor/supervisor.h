// tarvikd's first process: it starts one worker process per serial line,
// per TCP group, for the server and for the scanner, restarts one that died
// (after a pause that grows) or fell silent (killed first), stops them all
// on SIGTERM and re-reads the configuration on SIGHUP.
#pragma once

#include <string>

#include "config/config.h"

namespace tarvikd {

// `self` is the program to exec as a worker. The exit code.
int RunSupervisor(const std::string& configPath, const std::string& self);

}  // namespace tarvikd
