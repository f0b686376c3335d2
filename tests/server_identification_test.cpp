// Identification in server mode against the substitute SDK: a reader
// pushes the template of a finger, the library identifies it against the
// database in use under the root's SDK instance, and the host sees the
// user found; an unknown finger is not found; a slow search stops at the
// budget; a stop ends a running search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biometrics/cMatchServer.h"
#include "interface/cControlador.h"
#include "server/cServerSocketThread.h"
#include "support/frames.h"
#include "support/substitute_sdk.h"
#include "support/test_reader.h"

namespace tarvik {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kWidth = 260, kHeight = 300;

void setenv_(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
void unsetenv_(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

struct ServerIdentification : ::testing::Test {
  test::SubstituteSdk substitute;
  std::mutex frameLock, matchLock;
  std::unique_ptr<cControlador> controller = std::make_unique<cControlador>(frameLock, matchLock);
  std::shared_ptr<cMatchServer> match = std::make_shared<cMatchServer>(controller->SDK());
  std::unique_ptr<cServerSocketThread> server;
  uint16_t port = test::TestReader::UnusedPort();

  // The server's times, shortened (the library's: 3700, 3500, 1000 and
  // 4700 ms), so that the waits below take a second or two.
  static constexpr auto kWait = 1500ms, kBudget = 1300ms, kGrace = 500ms, kChangeBound = 2000ms;

  void SetUp() override {
    ASSERT_TRUE(substitute.Present()) << "the substitute SDK is not on the search path";
    match->SetChangeBound(kChangeBound);
    StartServer();
  }
  void StartServer() {
    ServerContext context = controller->ServerSide();
    context.match = match;
    context.times.identificationWait = kWait;
    context.times.searchBudget = kBudget;
    context.times.stopGrace = kGrace;
    server = std::make_unique<cServerSocketThread>(context);
    ASSERT_TRUE(server->Start(port));
  }
  void TearDown() override {
    server.reset();
    match.reset();
  }

  test::Bytes Fim01Of(uint32_t finger, uint32_t press) {
    const auto image = substitute.FingerImage(finger, press, kWidth, kHeight);
    test::Bytes out(404, 0);
    out[3] = 3;
    EXPECT_EQ(match->ConvertRawBufferToFIM10(image.data(), kWidth, kHeight, out.data() + 4), 1);
    return out;
  }
  // The 820-character request: status 0, the template and one byte more.
  static std::string TemplateRequest(const test::Bytes& fim01) {
    return test::ReplyFrame(0x01, 0x16, test::Concat({{0x00}, fim01, {0x00}}));
  }
  struct Queued {
    int32_t user = -1, finger = -1, sample = -1, time = -1;
  };
  Queued Fetch(std::chrono::milliseconds within = 8000ms) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!server->MatchReady() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    Queued q;
    uint8_t address = 0;
    char remote[16] = {}, text[16] = {};
    uint8_t templ[404];
    EXPECT_EQ(server->GetMatchData(&address, &q.user, &q.finger, &q.sample, &q.time, remote, templ, text), 1);
    return q;
  }
  void Answer() {
    const std::string ok(32, ' ');
    server->SendMatchReply(1, reinterpret_cast<const uint8_t*>(ok.data()), 0);
  }
};

TEST_F(ServerIdentification, AnEnrolledFingerIsIdentifiedAnUnknownOneIsNot) {
  char text[128];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(21, 0).data(), 2021, text), 1);
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(22, 0).data(), 2022, text), 1);
  test::PushingReader reader(port);
  reader.Write(TemplateRequest(Fim01Of(22, 4)));
  Queued q = Fetch();
  EXPECT_EQ(q.user, 2022) << "filled by adds alone, identified under the root's instance";
  EXPECT_EQ(q.finger, 0);
  EXPECT_EQ(q.sample, 0);
  EXPECT_GE(q.time, 0);
  Answer();
  EXPECT_EQ(reader.Read(74).size(), 74u);

  reader.Write(TemplateRequest(Fim01Of(23, 0)));
  q = Fetch();
  EXPECT_EQ(q.user, 0) << "an unknown finger";
  Answer();
  EXPECT_EQ(reader.Read(74).size(), 74u);
  EXPECT_EQ(substitute.Log().find("Init\nInit"), std::string::npos) << "no instance of its own per identification";
}

TEST_F(ServerIdentification, ASlowSearchStopsAtTheBudgetAndAStopEndsOne) {
  char text[128];
  for (uint32_t user = 0; user < 10; ++user)
    ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(30 + user, 0).data(), static_cast<int32_t>(user), text), 1);
  substitute.Set("identify_delay_ms", 200);  // 2 s for all ten
  test::PushingReader reader(port);
  reader.Write(TemplateRequest(Fim01Of(99, 0)));
  const Queued q = Fetch();
  EXPECT_EQ(q.user, 0);
  EXPECT_GE(q.time, 1250) << "the search ran to its budget";
  EXPECT_LE(q.time, 1900) << "and no longer";
  Answer();
  reader.Read(74);

  reader.Write(TemplateRequest(Fim01Of(99, 1)));
  std::this_thread::sleep_for(300ms);  // the search is under way
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGrace) << "the stop ends the search";
  EXPECT_EQ(match->ClearLoadedFingKeyDataBase(), 1) << "the database is free again";
}

// A search that outlives its wait keeps its worker; the next
// identification on the same connection is searched all the same.
TEST_F(ServerIdentification, ASearchOutlivingItsWaitLeavesTheNextOneAWorker) {
  char text[128];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(41, 0).data(), 4041, text), 1);
  substitute.Set("identify_delay_ms", 1800);  // one candidate, slower than the wait
  test::PushingReader reader(port);
  reader.Write(TemplateRequest(Fim01Of(41, 2)));
  Queued q = Fetch();
  EXPECT_EQ(q.user, 0) << "not found within the wait";
  EXPECT_GE(q.time, 1400);
  Answer();
  reader.Read(74);

  substitute.Set("identify_delay_ms", 0);
  reader.Write(TemplateRequest(Fim01Of(41, 3)));
  q = Fetch();
  EXPECT_EQ(q.user, 4041) << "searched by a worker of its own while the first still runs";
  Answer();
  EXPECT_EQ(reader.Read(74).size(), 74u);
  std::this_thread::sleep_for(600ms);  // the first search ends before the database goes
}

// Five readers at once, each search long inside the SDK: all are
// searched side by side and found well within the wait, also with fewer
// pool threads than readers.
TEST_F(ServerIdentification, SlowSearchesOfSeveralReadersRunSideBySide) {
  struct Case {
    const char* bound;
    std::chrono::milliseconds within;
  };
  for (const Case& c : {Case{nullptr, 1200ms}, Case{"3", 1400ms}}) {
    SCOPED_TRACE(c.bound ? c.bound : "default bound");
    server.reset();
    if (c.bound) setenv_("TARVIK_SEARCH_THREADS", c.bound);
    StartServer();
    unsetenv_("TARVIK_SEARCH_THREADS");
    char text[128];
    ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(51, 0).data(), 5051, text), 1);
    substitute.Set("identify_fixed_ms", c.bound ? 400 : 500);  // two rounds of 400 with three threads
    std::vector<std::unique_ptr<test::PushingReader>> readers;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < 5; ++i) {
      readers.push_back(std::make_unique<test::PushingReader>(port));
      readers.back()->Write(TemplateRequest(Fim01Of(51, 1 + i)));
    }
    for (int i = 0; i < 5; ++i) {
      const Queued q = Fetch(3000ms);
      EXPECT_EQ(q.user, 5051) << "request " << i;
      Answer();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.within);
    for (auto& r : readers) EXPECT_EQ(r->Read(74).size(), 74u);
    EXPECT_LE(server->SearchThreads(), c.bound ? 3u : 5u);
    substitute.Set("identify_fixed_ms", 0);
    ASSERT_EQ(match->ClearLoadedFingKeyDataBase(), 1);
  }
}

// With two pool threads, one held by a search that does not call back for
// longer than its wait: the others are searched on the thread left, the held one is queued
// as not found when its wait ends, and a stop returns within about a
// second while a search ignores it.
TEST_F(ServerIdentification, AHungSearchHoldsOneThreadAndNothingElse) {
  server.reset();
  setenv_("TARVIK_SEARCH_THREADS", "2");
  StartServer();
  unsetenv_("TARVIK_SEARCH_THREADS");
  char text[128];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(61, 0).data(), 6061, text), 1);
  substitute.Set("identify_fixed_ms", 2000);
  test::PushingReader hung(port);
  hung.Write(TemplateRequest(Fim01Of(61, 1)));
  std::this_thread::sleep_for(300ms);  // inside the SDK now
  substitute.Set("identify_fixed_ms", 0);
  for (uint32_t i = 0; i < 3; ++i) {
    test::PushingReader reader(port);
    reader.Write(TemplateRequest(Fim01Of(61, 2 + i)));
    const Queued q = Fetch(3000ms);
    EXPECT_EQ(q.user, 6061) << "reader " << i << " on the thread left";
    Answer();
    EXPECT_EQ(reader.Read(74).size(), 74u);
  }
  const Queued q = Fetch(3000ms);
  EXPECT_EQ(q.user, 0) << "the held search: not found when its wait ended";
  EXPECT_GE(q.time, 1400);
  Answer();
  EXPECT_EQ(hung.Read(74).size(), 74u);

  substitute.Set("identify_fixed_ms", 1500);
  hung.Write(TemplateRequest(Fim01Of(61, 9)));
  std::this_thread::sleep_for(300ms);  // both threads inside the SDK
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGrace + 500ms) << "whatever the SDK does";
  EXPECT_LE(server->SearchThreads(), 2u);
  substitute.Set("identify_fixed_ms", 0);
  // The searches return and let go of their templates.
  const auto deadline = std::chrono::steady_clock::now() + 8s;
  while (substitute.Get("firs") != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(substitute.Get("firs"), 0);
}

// A host enrolment waits for the finger under the scanner lock only: a
// reader's identification meanwhile is answered at once.
TEST_F(ServerIdentification, AnEnrolmentWaitingForTheFingerDelaysNoIdentification) {
  char text[256];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(71, 0).data(), 7071, text), 1);
  substitute.Set("finger", 72);
  substitute.Set("enroll_delay_ms", 2500);
  int32_t enrolled = -1;
  uint8_t t1[404], t2[404];
  char samples[4096];
  std::thread host([&] { enrolled = match->RegisterUserInHamsterFingkey(7072, samples, t1, t2); });
  std::this_thread::sleep_for(200ms);  // the scanner waits for the finger
  const auto start = std::chrono::steady_clock::now();
  test::PushingReader reader(port);
  reader.Write(TemplateRequest(Fim01Of(71, 3)));
  const Queued q = Fetch(2000ms);
  EXPECT_EQ(q.user, 7071);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "not behind the enrolment";
  uint32_t count = 0;
  EXPECT_EQ(match->GetDataCountFromIndexSearchDB(&count), 1) << "counting waits for no finger either";
  Answer();
  reader.Read(74);
  host.join();
  EXPECT_EQ(enrolled, 1);
  EXPECT_EQ(match->GetDataCountFromIndexSearchDB(&count), 1);
  EXPECT_EQ(count, 3u) << "the enrolment's two samples were added";
  substitute.Set("enroll_delay_ms", 0);
}

// Stops while searches are under way and the host keeps fetching and
// answering: a search cut short by the stop is no "not found"; nothing
// reaches the host and no reader is answered.
TEST_F(ServerIdentification, AStopQueuesAndSendsNothingASearchDidNotDecide) {
  char text[128];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(81, 0).data(), 8081, text), 1);
  substitute.Set("identify_delay_ms", 400);  // a comparison outlasts the time to the stop
  std::atomic<bool> hostRuns{true};
  std::atomic<int> fetched{0};
  std::mutex serverSwap;
  std::thread host([&] {
    while (hostRuns) {
      {
        std::lock_guard<std::mutex> hold(serverSwap);
        if (server->MatchReady()) {
          Queued q;
          uint8_t address = 0, templ[404];
          char remote[16] = {}, words[16] = {};
          if (server->GetMatchData(&address, &q.user, &q.finger, &q.sample, &q.time, remote, templ, words) == 1) {
            ++fetched;
            Answer();
          }
        }
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      std::lock_guard<std::mutex> hold(serverSwap);
      StartServer();
    }
    std::vector<std::unique_ptr<test::PushingReader>> readers;
    for (uint32_t i = 0; i < 4; ++i) {
      readers.push_back(std::make_unique<test::PushingReader>(port));
      readers.back()->Write(TemplateRequest(Fim01Of(82, i)));
    }
    std::this_thread::sleep_for(150ms);  // the searches are inside the SDK
    EXPECT_TRUE(server->Stop());
    for (auto& r : readers) EXPECT_EQ(r->Read(74, 300ms).size(), 0u) << "no answer the search did not decide";
  }
  hostRuns = false;
  host.join();
  EXPECT_EQ(fetched.load(), 0) << "requests the stop cut short reached the host";
  substitute.Set("identify_delay_ms", 0);
}

// A search that never calls back holds the database's shared side: a
// change gives up within its bound and fails, counts wait behind the change
// but not beyond it, and the change after the search is made.
TEST_F(ServerIdentification, AChangeBesideAHungSearchFailsWithinItsBound) {
  char text[128];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(91, 0).data(), 9091, text), 1);
  substitute.Set("identify_fixed_ms", 3000);  // longer than the change's bound
  test::PushingReader reader(port);
  reader.Write(TemplateRequest(Fim01Of(91, 1)));
  std::this_thread::sleep_for(300ms);  // inside the SDK now
  const auto begin = std::chrono::steady_clock::now();
  uint32_t count = 0;
  std::thread counter([&] {
    std::this_thread::sleep_for(200ms);  // behind the waiting change
    EXPECT_EQ(match->GetDataCountFromIndexSearchDB(&count), 1);
  });
  EXPECT_EQ(match->ClearLoadedFingKeyDataBase(), 0) << "no database within the bound";
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, kChangeBound - 100ms);
  EXPECT_LT(waited, kChangeBound + 1000ms);
  counter.join();
  EXPECT_EQ(count, 1u) << "the count came after the change gave up";
  substitute.Set("identify_fixed_ms", 0);
  Fetch(8000ms);
  Answer();
  EXPECT_EQ(match->ClearLoadedFingKeyDataBase(), 1) << "the search has let go";
}

}  // namespace
}  // namespace tarvik
