// The worker that runs the library's server for readers that push: the
// identification database comes from the templates table, the display text
// from the user's row, and every identification is stored as an event.
#pragma once

#include "config/config.h"

namespace tarvikd {

int RunServerWorker(const Config& config, int heartbeatFd);

}  // namespace tarvikd
