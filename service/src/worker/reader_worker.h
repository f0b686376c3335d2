// A worker process that polls the readers of one serial line or of one TCP
// group, one exchange at a time, and carries out their commands and outbox.
#pragma once

#include <string>

#include "config/config.h"

namespace tarvikd {

// Runs until SIGTERM; the exit code.
int RunReaderWorker(const Config& config, const std::string& worker, int heartbeatFd);

}  // namespace tarvikd
