// Host-side identification when the search pool is saturated: every reader
// pushes a template again as soon as it is answered, each search takes a
// second inside the SDK (the substitute, told to ignore the callback), and
// the host answers every request at once. Prints, for each number of
// readers, the successful identifications per second (the user found and
// queued within the wait) beside the pool's capacity, its threads divided
// by the search time, which is the most any server could do, and the
// ratio, with its spread over the rounds. Needs the substitute SDK on the
// search path (scripts/bench.sh puts it there).
//
//   tarvik-overload-bench [seconds=8] [rounds=3] [readers...=100 200 400]
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "support/frames.h"
#include "tarvik.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSearchMs = 1000;
constexpr int kPoolThreads = 64;  // the library's default bound
constexpr int kEnrolled = 1005;


// Successful identifications per second with this many readers pushing.
double Round(int readers, double seconds, const std::string& request) {
  const int port = bench::FreePort();
  if (StartServerListen(port) != 1) return -1;
  std::atomic<bool> running{true};
  std::atomic<long> found{0};
  std::atomic<bool> counting{false};
  std::thread host([&] {
    const std::string answer = "WELCOME" + std::string(25, ' ');
    while (running) {
      if (MatchReady() != 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      uint8_t address = 0, templ[404];
      int32_t user = 0, finger = 0, sample = 0, ms = 0;
      char remote[16] = {}, text[16] = {};
      if (GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text) != 1) continue;
      if (user == kEnrolled && counting) ++found;
      SendMatchReply(address, reinterpret_cast<const uint8_t*>(answer.data()), 0);
    }
  });
  std::vector<pollfd> fds;
  std::vector<size_t> got(static_cast<size_t>(readers), 0);
  for (int i = 0; i < readers; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) break;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    fds.push_back({fd, POLLIN, 0});
  }
  // A second to fill the pool, then the count.
  const auto start = Clock::now();
  const auto countFrom = start + std::chrono::seconds(1);
  const auto end = countFrom + std::chrono::duration<double>(seconds);
  char buffer[256];
  while (Clock::now() < end) {
    if (!counting && Clock::now() >= countFrom) counting = true;
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      got[i] += static_cast<size_t>(n);
      if (got[i] >= 74) {  // answered: at once the next one
        got[i] -= 74;
        send(fds[i].fd, request.data(), request.size(), MSG_NOSIGNAL);
      }
    }
  }
  counting = false;
  const long total = found.load();
  running = false;
  host.join();
  for (const pollfd& p : fds) close(p.fd);
  StopServerListen();
  return static_cast<double>(total) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 8;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 200, 400};
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  void* substitute = dlopen("libNBioBSP.so", RTLD_NOW);
  auto image = substitute ? reinterpret_cast<void (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*)>(
                                dlsym(substitute, "SubstituteSdk_FingerImage"))
                          : nullptr;
  auto set = substitute ? reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(substitute, "SubstituteSdk_Set"))
                        : nullptr;
  if (image == nullptr || set == nullptr) return std::fprintf(stderr, "the substitute SDK is not on the search path\n"), 1;
  std::vector<uint8_t> pixels(260 * 300), fim01(404, 0);
  image(5, 0, 260, 300, pixels.data());
  fim01[3] = 3;
  char text[256];
  if (ConvertRawBufferToFIM10(pixels.data(), 260, 300, fim01.data() + 4) != 1 ||
      ExportTemplateToIndexSearchDB(fim01.data(), kEnrolled, text) != 1)
    return std::fprintf(stderr, "cannot enrol the user\n"), 1;
  image(5, 1, 260, 300, pixels.data());  // another press of the same finger
  ConvertRawBufferToFIM10(pixels.data(), 260, 300, fim01.data() + 4);
  std::vector<uint8_t> payload = {0x00};
  payload.insert(payload.end(), fim01.begin(), fim01.end());
  payload.push_back(0x00);
  const std::string request = tarvik::test::ReplyFrame(1, 0x16, payload);
  set("identify_fixed_ms", kSearchMs);

  const double capacity = kPoolThreads * 1000.0 / kSearchMs;
  std::printf("successful identifications per second, %d ms searches, %d pool threads (capacity %.0f/s), "
              "%.0f s rounds\n", kSearchMs, kPoolThreads, capacity, seconds);
  for (int readers : counts) {
    std::vector<double> rates;
    for (int r = 0; r < rounds; ++r) rates.push_back(Round(readers, seconds, request));
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    std::printf("%5d readers  %6.1f/s (%.1f to %.1f)  capacity %5.1f/s  ratio %.2f (%.2f to %.2f)\n", readers,
                median, rates.front(), rates.back(), capacity, median / capacity, rates.front() / capacity,
                rates.back() / capacity);
  }
  return 0;
}
