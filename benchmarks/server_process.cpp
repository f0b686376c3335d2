/*
 * Runs a server in a forked child and lets the parent question it over two pipes. The child first
 * writes the port it listens on, or 0, and the parent's constructor waits for that line. After
 * that each question is one byte down and one line back, so the two sides stay in step. The child
 * ends on 's' or when the parent closes its pipe, and either way the host loop goes before the
 * server stops.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "tarvik.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPortTries = 20;  // another program may take a free port before the server does

class Tarvik final : public ServerUnderTest {
 public:
  bool Start(uint16_t port) override { return StartServerListen(port) == 1; }
  void Stop() override { StopServerListen(); }
  Host& host() override { return host_; }

 private:
  TarvikHost host_;
};

class Anchor final : public ServerUnderTest {
 public:
  Anchor(Search search, size_t threads) : host_(server_) { server_.SetSearch(std::move(search), threads); }
  bool Start(uint16_t port) override { return server_.Start(port); }
  void Stop() override { server_.Stop(); }
  Host& host() override { return host_; }

 private:
  // Must stay declared before host_, which is constructed from it: members are built in this order
  // and destroyed in reverse.
  MinimalServer server_;
  MinimalHost host_;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The name includes the colon, as in "VmRSS:", because it is compared with the first word of each
// line. The rest of a line that does not match is dropped; 0 means the field was not found.
long StatusField(const char* name) {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key) {
    if (key == name) {
      long value = 0;
      f >> value;
      return value;
    }
    std::getline(f, key);
  }
  return 0;
}

long OpenDescriptors() {
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  // With five descriptors open the loop counts eight entries, and 8 - 3 = 5.
  return n - 3;  // ".", ".." and the listing's own
}

// The server's process: starts the server, says on which port, answers
// the questions until told to stop.
int Serve(const MakeServer& make, int32_t welcomed, int in, int out) {
  FILE* reply = fdopen(out, "w");
  std::unique_ptr<ServerUnderTest> server = make();
  uint16_t bound = 0;
  for (int i = 0; i < kPortTries && bound == 0; ++i) {
    const uint16_t port = FreePort();
    if (port != 0 && server->Start(port)) bound = port;
  }
  std::fprintf(reply, "%u\n", bound);
  std::fflush(reply);
  if (bound == 0) return 1;
  auto host = std::make_unique<HostLoop>(server->host(), welcomed);
  char command;
  // Ask blocks until a line comes back, so a new command must print exactly one. The read returns
  // 0 once the parent has closed its end, which leads to the orderly stop below.
  while (read(in, &command, 1) == 1) {
    if (command == 'm') std::fprintf(reply, "%ld %ld\n", StatusField("VmRSS:"), StatusField("Threads:"));
    if (command == 'c') std::fprintf(reply, "%.6f\n", CpuSeconds());
    if (command == 'd') std::fprintf(reply, "%ld\n", OpenDescriptors());
    if (command == 'p') host->Pause(), std::fprintf(reply, "ok\n");
    if (command == 'r') host->Resume(), std::fprintf(reply, "ok\n");
    if (command == 'w') std::fprintf(reply, "%ld\n", host->Welcomed());
    if (command == 's') {
      // Done before the clock starts, so that only the server's own stop is timed.
      host.reset();
      const auto t0 = Clock::now();
      server->Stop();
      std::fprintf(reply, "%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // The child leaves through _exit, which does not flush stdio: without this the parent would
      // never get the time.
      std::fflush(reply);
      return 0;
    }
    std::fflush(reply);
  }
  host.reset();
  server->Stop();
  return 0;
}

}  // namespace

std::unique_ptr<ServerUnderTest> TarvikServer() { return std::make_unique<Tarvik>(); }

std::unique_ptr<ServerUnderTest> AnchorServer(Search search, size_t threads) {
  return std::make_unique<Anchor>(std::move(search), threads);
}

// Binding to port 0 makes the system choose a port, which getsockname reads back. The socket is
// closed again so that the server can bind the port itself.
uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  uint16_t port = 0;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) close(s);
  return port;
}

ServerProcess::ServerProcess(const MakeServer& make, int32_t welcomed) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // While the child held this write end, its read could never see the end of the questions.
    close(down[1]);
    close(up[0]);
    // Ends the child here, without returning into the caller's code or flushing stdio buffers
    // copied from the parent.
    _exit(Serve(make, welcomed, down[0], up[1]));
  }
  close(down[0]);
  // With the parent's copy closed, fgets sees the end of file if the child dies, and port_ stays
  // 0.
  close(up[1]);
  to_ = down[1];
  from_ = fdopen(up[0], "r");
  char line[32] = {};
  if (std::fgets(line, sizeof line, from_)) port_ = static_cast<uint16_t>(std::atoi(line));
}

ServerProcess::~ServerProcess() {
  if (to_ >= 0) close(to_);  // a process not told to stop ends at the end of its questions
  // Must follow the close: a child still waiting for questions would otherwise never end.
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (from_ != nullptr) fclose(from_);
}

// The line keeps its newline; the result is empty when the process has gone. The caller should
// ignore SIGPIPE, as server_bench does, or writing to an ended process kills it.
std::string ServerProcess::Ask(char command) {
  if (write(to_, &command, 1) != 1) return {};
  char line[128] = {};
  return std::fgets(line, sizeof line, from_) ? line : "";
}

// atol stops at the space: "51200 12" gives 51200.
long ServerProcess::RssKb() { return std::atol(Ask('m').c_str()); }

}  // namespace bench
