// A reader that connects to the host's server and pushes an identification
// request with a template, as readers do for host-side identification, then
// prints what the host puts on its display.
#pragma once

#include <string>

namespace emulator {

// Connects to host:port, sends the 820-character request (status 0, the
// 404-byte template of `templateFile`) from reader `address`, and prints the
// display answer. The exit code: 0 answered, 1 otherwise.
int PushTemplate(const std::string& hostPort, const std::string& templateFile, int address);

}  // namespace emulator
