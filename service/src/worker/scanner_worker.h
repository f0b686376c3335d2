// The worker that enrols on the host's scanner when asked: the templates go
// into the database and the user into every reader's outbox.
#pragma once

#include "config/config.h"

namespace tarvikd {

int RunScannerWorker(const Config& config, int heartbeatFd);

}  // namespace tarvikd
