// One line per event of note on stderr, for the journal: the process's own
// name first ("tarvikd" or "tarvikd[worker]").
#pragma once

#include <string>

namespace tarvikd {

void SetLogName(const std::string& name);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvikd
