// Tarvik's own share of a host-side identification in server mode: a
// reader pushes a template, the library decodes it, identifies it through
// the SDK (the substitute, which answers at once), queues it, the host
// answers, the answer goes back. Measured beside the plain frame answer of
// the same server (decode and retry answer) in the same run; prints both,
// their difference and ratio. Needs the substitute SDK on the search path
// (scripts/bench.sh puts it there).
//
//   tarvik-identification-bench [exchanges=2000]
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

#include "support/frames.h"
#include "tarvik.h"

namespace {

using Clock = std::chrono::steady_clock;

using tarvik::test::ReplyFrame;

// Microseconds of each request/answer round trip on one connection.
std::vector<double> RoundTrips(int fd, const std::string& request, int count) {
  std::vector<double> us;
  char answer[128];
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) break;
    size_t got = 0;
    while (got < 74) {
      const ssize_t n = recv(fd, answer, sizeof answer, 0);
      if (n <= 0) return us;
      got += static_cast<size_t>(n);
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return us;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  // One enrolled user, from the substitute's synthetic finger 5.
  void* substitute = dlopen("libNBioBSP.so", RTLD_NOW);
  auto image = substitute ? reinterpret_cast<void (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*)>(
                                dlsym(substitute, "SubstituteSdk_FingerImage"))
                          : nullptr;
  if (image == nullptr) return std::fprintf(stderr, "the substitute SDK is not on the search path\n"), 1;
  std::vector<uint8_t> pixels(260 * 300), fim01(404, 0);
  image(5, 0, 260, 300, pixels.data());
  fim01[3] = 3;
  char text[256];
  if (ConvertRawBufferToFIM10(pixels.data(), 260, 300, fim01.data() + 4) != 1 ||
      ExportTemplateToIndexSearchDB(fim01.data(), 1005, text) != 1)
    return std::fprintf(stderr, "cannot enrol the user\n"), 1;

  const int port = 20000 + static_cast<int>(getpid() % 20000);
  if (StartServerListen(port) != 1) return std::fprintf(stderr, "cannot listen on %d\n", port), 1;
  std::atomic<bool> running{true};
  std::thread host([&] {
    const std::string welcome = "WELCOME" + std::string(25, ' ');
    while (running) {
      if (MatchReady() != 1) continue;
      uint8_t address = 0;
      int32_t user = 0, finger = 0, sample = 0, ms = 0;
      char remote[16] = {}, requestText[16] = {};
      uint8_t templ[404];
      GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, requestText);
      SendMatchReply(address, reinterpret_cast<const uint8_t*>(welcome.data()), 0);
    }
  });

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return std::fprintf(stderr, "cannot connect\n"), 1;

  std::vector<uint8_t> payload = {0x00};
  payload.insert(payload.end(), fim01.begin(), fim01.end());
  payload.push_back(0x00);
  const std::string identification = ReplyFrame(1, 0x16, payload);
  const std::string plain = ReplyFrame(1, 0x00, {0x05, 0x00, 0x2A, 1, 2, 3, 4});
  RoundTrips(fd, plain, 100);  // warm up
  std::vector<double> plainUs, identifyUs;
  for (int round = 0; round < 4; ++round) {  // interleaved, against drift of the machine
    auto p = RoundTrips(fd, plain, count / 4);
    auto i = RoundTrips(fd, identification, count / 4);
    plainUs.insert(plainUs.end(), p.begin(), p.end());
    identifyUs.insert(identifyUs.end(), i.begin(), i.end());
  }
  close(fd);
  running = false;
  host.join();
  StopServerListen();

  const double p = Median(plainUs), i = Median(identifyUs);
  std::printf("plain frame answered          %zu exchanges  p50 %8.1f us\n", plainUs.size(), p);
  std::printf("identification exchange       %zu exchanges  p50 %8.1f us (found, queued, answered)\n",
              identifyUs.size(), i);
  std::printf("identification beyond plain   %8.1f us, ratio %.2fx\n", i - p, p > 0 ? i / p : 0);
  return 0;
}
