// Host-side identification in server mode: readers push a template, the
// server identifies it through the SDK (the substitute, which answers at
// once), queues it for the host, the host answers, the answer goes back.
//
// First Tarvik beside an anchor that hands each search to one of as many
// threads as Tarvik's search pool may have and waits on a condition for it
// (minimal_server.h, searching the substitute directly), each server in a
// process of its own with the same host (match_host.h). For each number of
// readers it prints each side's median and spread over the rounds and the
// ratio of the medians, with the machine's load at the start and the end:
// identifications per second, p50 and p99 from request to answer, the
// share answered as the enrolled user, memory per connection and threads.
//
// Then Tarvik's own share on one connection: the identification exchange
// beside the plain frame answer of the same server (decode and retry
// answer), their difference and ratio.
//
// Needs the substitute SDK on the search path (scripts/bench.sh puts it
// there).
//
//   tarvik-identification-bench [rounds=3] [seconds=1] [readers...=10 1000 3000]
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "biometrics/sdk_abi.h"
#include "reader_load.h"
#include "round_rows.h"
#include "server_process.h"
#include "support/frames.h"
#include "tarvik.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Rounds;
using tarvik::test::ReplyFrame;
namespace sdk = tarvik::sdk;

constexpr int32_t kEnrolled = 1005;
constexpr int32_t kSecurityLevel = 5;  // set on both sides
constexpr size_t kSearchThreads = 64;  // the bound of Tarvik's search pool

// ---- the anchor's searches, straight through the substitute SDK ----

template <typename F>
F Bound(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

uint32_t TARVIK_SDK_CALL GoOn(sdk::CallbackParam*, void*) { return sdk::kCallbackGoOn; }

// One SDK instance with the enrolled user in its index-search database;
// each search imports the template, identifies it and frees it, as
// Tarvik's does.
class DirectSearch {
 public:
  DirectSearch(void* library, const uint8_t* enrolled)
      : init_(Bound<Init>(library, "NBioAPI_Init")),
        engine_(Bound<Engine>(library, "NBioAPI_InitIndexSearchEngine")),
        import_(Bound<Import>(library, "NBioAPI_FDxToNBioBSP")),
        add_(Bound<Add>(library, "NBioAPI_AddFIRToIndexSearchDB")),
        identify_(Bound<Identify>(library, "NBioAPI_IdentifyDataFromIndexSearchDB")),
        free_(Bound<Free>(library, "NBioAPI_FreeFIRHandle")) {
    if (!init_ || !engine_ || !import_ || !add_ || !identify_ || !free_ || init_(&h_) != sdk::kOk ||
        engine_(h_) != sdk::kOk)
      return;
    sdk::FirHandle fir = 0;
    if (import_(h_, enrolled, 404, sdk::kFormat404, sdk::kPurposeVerify, &fir) != sdk::kOk) return;
    sdk::InputRecord in{};
    in.form = sdk::kFormHandle;
    in.handle = &fir;
    sdk::SampleInfo info{};
    ready_ = add_(h_, &in, kEnrolled, &info) == sdk::kOk;
    free_(h_, fir);
  }
  bool ready() const { return ready_; }

  bench::Found operator()(const uint8_t* templ) const {
    bench::Found found;
    sdk::FirHandle fir = 0;
    if (import_(h_, templ, 404, sdk::kFormat404, sdk::kPurposeVerify, &fir) != sdk::kOk) return found;
    sdk::InputRecord in{};
    in.form = sdk::kFormHandle;
    in.handle = &fir;
    sdk::FpInfo match{};
    const sdk::CallbackInfo progress{0, &GoOn, nullptr};
    if (identify_(h_, &in, kSecurityLevel, &match, &progress) == sdk::kOk)
      found = {static_cast<int32_t>(match.userId), match.fingerId, match.sampleNumber};
    free_(h_, fir);
    return found;
  }

 private:
  using Init = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle*);
  using Engine = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle);
  using Import = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle, const uint8_t*, uint32_t, uint32_t, uint16_t,
                                               sdk::FirHandle*);
  using Add = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle, const sdk::InputRecord*, uint32_t, sdk::SampleInfo*);
  using Identify = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle, const sdk::InputRecord*, uint32_t, sdk::FpInfo*,
                                                 const sdk::CallbackInfo*);
  using Free = sdk::Result(TARVIK_SDK_CALL*)(sdk::Handle, sdk::FirHandle);
  Init init_;
  Engine engine_;
  Import import_;
  Add add_;
  Identify identify_;
  Free free_;
  sdk::Handle h_ = 0;
  bool ready_ = false;
};

// ---- many readers, Tarvik beside the anchor ----

struct Setup {
  void* substitute = nullptr;
  std::vector<uint8_t> enrolled, probe;  // two presses of the same finger, 404 bytes each
  std::string request;                   // the probe as a template request
};

bench::MakeServer MakeSide(Rounds::Side side, const Setup& setup) {
  if (side == Rounds::kTarvik)
    return [&setup] {
      char text[256];
      SetTxQuality(kSecurityLevel);
      if (ExportTemplateToIndexSearchDB(setup.enrolled.data(), kEnrolled, text) != 1)
        std::fprintf(stderr, "Tarvik cannot enrol the user\n");
      return bench::TarvikServer();
    };
  return [&setup] {
    auto search = std::make_shared<DirectSearch>(setup.substitute, setup.enrolled.data());
    if (!search->ready()) std::fprintf(stderr, "the anchor cannot enrol the user\n");
    return bench::AnchorServer([search](const uint8_t* t) { return (*search)(t); }, kSearchThreads);
  };
}

struct Result {
  int held = 0;
  long threads = 0;
};

Result RunOne(Rounds::Side side, const Setup& setup, int count, double seconds, Rounds& rounds) {
  Result res;
  bench::ServerProcess s(MakeSide(side, setup), kEnrolled);
  if (!s.listening()) return std::fprintf(stderr, "no port to listen on\n"), res;
  const bench::RequestFor request = [&setup](uint8_t, int) { return setup.request; };
  const long rssBefore = s.RssKb();
  std::vector<bench::Reader> readers = bench::ConnectReaders(s.port(), count);
  res.held = static_cast<int>(readers.size());
  bench::Load(readers, request, 0);  // one identification each: every thread has searched and waited
  long rss = 0;
  std::sscanf(s.Ask('m').c_str(), "%ld %ld", &rss, &res.threads);
  rounds.Add(side, "kb", static_cast<double>(rss - rssBefore) / std::max(1, res.held));
  const long welcomedBefore = std::atol(s.Ask('w').c_str());
  const bench::Phase p = bench::Load(readers, request, seconds);
  const long welcomed = std::atol(s.Ask('w').c_str()) - welcomedBefore;
  s.Ask('s');
  bench::CloseReaders(readers);
  rounds.Add(side, "id", p.perSecond);
  rounds.Add(side, "p50", p.p50);
  rounds.Add(side, "p99", p.p99);
  rounds.Add(side, "found", p.answers > 0 ? 100.0 * static_cast<double>(welcomed) / static_cast<double>(p.answers) : 0);
  return res;
}

void ManyReaders(const Setup& setup, int rounds, double seconds, const std::vector<int>& counts) {
  std::printf("identification of a template, Tarvik beside a thread-per-connection server that hands each search "
              "to one of %zu threads and waits on a condition; the host pauses %d us after a poll that finds "
              "nothing\n",
              kSearchThreads, bench::HostLoop::kEmptyPollPauseUs);
  for (int count : counts) {
    const std::string loadBefore = bench::LoadAverage();
    Rounds r;
    Result last[2];
    for (int round = 0; round < rounds; ++round)
      for (Rounds::Side side : {Rounds::kTarvik, Rounds::kAnchor})
        last[side] = RunOne(side, setup, count, seconds, r);
    bench::PrintHeading(count, last[0].held, rounds, loadBefore);
    r.Row("id", "identifications per second", "");
    r.Row("p50", "template to answer, p50", "us");
    r.Row("p99", "template to answer, p99", "us");
    r.Row("found", "answered as the enrolled user", "%");
    r.Row("kb", "memory per connection", "kB RSS");
    std::printf("  %-40s Tarvik %-30ld anchor %ld\n", "threads", last[0].threads, last[1].threads);
  }
}

// ---- one connection, Tarvik alone ----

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

int OneConnection(const Setup& setup, int count) {
  char text[256];
  if (ExportTemplateToIndexSearchDB(setup.enrolled.data(), kEnrolled, text) != 1)
    return std::fprintf(stderr, "cannot enrol the user\n"), 1;
  const uint16_t port = bench::FreePort();
  if (port == 0 || StartServerListen(port) != 1) return std::fprintf(stderr, "no port to listen on\n"), 1;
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

  const std::string plain = ReplyFrame(1, 0x00, {0x05, 0x00, 0x2A, 1, 2, 3, 4});
  RoundTrips(fd, plain, 100);  // warm up
  std::vector<double> plainUs, identifyUs;
  for (int round = 0; round < 4; ++round) {  // interleaved, against drift of the machine
    auto p = RoundTrips(fd, plain, count / 4);
    auto i = RoundTrips(fd, setup.request, count / 4);
    plainUs.insert(plainUs.end(), p.begin(), p.end());
    identifyUs.insert(identifyUs.end(), i.begin(), i.end());
  }
  close(fd);
  running = false;
  host.join();
  StopServerListen();

  const double p = Median(plainUs), i = Median(identifyUs);
  std::printf("\none connection, Tarvik alone (its host polls without a pause)\n");
  std::printf("plain frame answered          %zu exchanges  p50 %8.1f us\n", plainUs.size(), p);
  std::printf("identification exchange       %zu exchanges  p50 %8.1f us (found, queued, answered)\n",
              identifyUs.size(), i);
  std::printf("identification beyond plain   %8.1f us, ratio %.2fx\n", i - p, p > 0 ? i / p : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  bench::RaiseDescriptorLimit();
  const bench::RunArguments args = bench::ParseRunArguments(argc, argv, {10, 1000, 3000});
  const int rounds = args.rounds;
  const double seconds = args.seconds;
  const std::vector<int>& counts = args.counts;

  Setup setup;
  setup.substitute = dlopen("libNBioBSP.so", RTLD_NOW);
  auto image = setup.substitute ? Bound<void (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*)>(
                                      setup.substitute, "SubstituteSdk_FingerImage")
                                : nullptr;
  if (image == nullptr) return std::fprintf(stderr, "the substitute SDK is not on the search path\n"), 1;
  std::vector<uint8_t> pixels(260 * 300);
  for (auto* fim01 : {&setup.enrolled, &setup.probe}) {
    image(5, fim01 == &setup.enrolled ? 0 : 1, 260, 300, pixels.data());  // finger 5, first and second press
    fim01->assign(404, 0);
    (*fim01)[3] = 3;
    if (ConvertRawBufferToFIM10(pixels.data(), 260, 300, fim01->data() + 4) != 1)
      return std::fprintf(stderr, "cannot make the templates\n"), 1;
  }
  std::vector<uint8_t> payload = {0x00};
  payload.insert(payload.end(), setup.probe.begin(), setup.probe.end());
  payload.push_back(0x00);
  setup.request = ReplyFrame(1, 0x16, payload);

  // Every server process is forked before this process starts a server.
  ManyReaders(setup, rounds, seconds, counts);
  return OneConnection(setup, 2000);
}
