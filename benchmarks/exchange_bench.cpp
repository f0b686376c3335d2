// Request/reply exchanges against the reader emulator, through the public
// exports: RequestEvent, BlockAvail until the reply, GetEvent. Prints the
// exchanges per second over TCP loopback and the round-trip latency over a
// pty.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvik.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Emulator {
  pid_t pid = -1;
  std::string serial, tcp;
  Emulator() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {TARVIK_EMULATOR, "--pty", "--tcp", "0", "--events", "0", nullptr};
    posix_spawn(&pid, TARVIK_EMULATOR, &actions, nullptr, const_cast<char**>(argv), environ);
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256];
    while ((serial.empty() || tcp.empty()) && std::fgets(line, sizeof line, f)) {
      std::string l(line);
      while (!l.empty() && l.back() == '\n') l.pop_back();
      if (l.rfind("serial ", 0) == 0) serial = l.substr(7);
      if (l.rfind("tcp ", 0) == 0) tcp = l.substr(4);
    }
  }
  ~Emulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// One exchange; its duration, or a negative value when it failed.
double Exchange() {
  const auto start = Clock::now();
  if (RequestEvent(1) != 1) return -1;
  int32_t code;
  while ((code = BlockAvail()) == -3) {
    if (Clock::now() - start > std::chrono::seconds(2)) return -1;
  }
  uint8_t address, type, info[4], extra;
  uint32_t user;
  if (code != 0 || GetEvent(&address, &type, &user, &info[0], &info[1], &info[2], &info[3], &extra) != 1) return -1;
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void Report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double total = 0;
  for (double u : us) total += u;
  std::printf("%-22s %6zu exchanges  %9.0f per second  p50 %7.1f us  p99 %7.1f us\n", what, us.size(),
              1e6 * static_cast<double>(us.size()) / total, us[us.size() / 2], us[us.size() * 99 / 100]);
}

bool Run(const char* what, int count) {
  std::vector<double> us;
  for (int i = 0; i < count; ++i) {
    const double t = Exchange();
    if (t < 0) return std::fprintf(stderr, "%s: exchange %d failed\n", what, i), false;
    us.push_back(t);
  }
  Report(what, us);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  Emulator emulator;
  if (emulator.tcp.empty()) return std::fprintf(stderr, "the emulator did not start\n"), 1;

  CommunicationSetType(1);
  const std::string host = emulator.tcp.substr(0, emulator.tcp.rfind(':'));
  const int port = std::atoi(emulator.tcp.c_str() + emulator.tcp.rfind(':') + 1);
  SocketClientConnect(host.c_str(), port, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (ClientConnectionStatus(0) != 1 && Clock::now() < deadline) {
  }
  SetActiveClientConnection(0);
  if (!Run("TCP loopback", count)) return 1;
  SocketClientDisconnect(0);

  CommunicationSetType(0);
  if (OpenPort(emulator.serial.c_str(), 115200) != 1) return std::fprintf(stderr, "cannot open the pty\n"), 1;
  if (!Run("pty (115200 baud set)", count / 5)) return 1;
  ClosePort();
  return 0;
}
