// Which worker processes a configuration needs, and what each drives: the
// supervisor restarts on a reload only the workers whose part changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config.h"

namespace tarvikd {

struct WorkerPlan {
  enum class Kind { kReaders, kServer, kScanner };
  Kind kind = Kind::kReaders;
  std::vector<ReaderConfig> readers;  // the readers it polls
  // What else it depends on: the database, the times, the server's port.
  std::string settings;

  bool operator==(const WorkerPlan& o) const {
    return kind == o.kind && readers == o.readers && settings == o.settings;
  }
  bool operator!=(const WorkerPlan& o) const { return !(*this == o); }
};

// By worker name: "serial:<device>", "tcp:<group>", "server", "scanner".
std::map<std::string, WorkerPlan> PlanWorkers(const Config& config);

}  // namespace tarvikd
