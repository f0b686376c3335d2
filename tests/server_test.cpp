// Server mode with real sockets on 127.0.0.1: readers connect and push
// frames; the host answers their identification requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#endif

#include "interface/cControlador.h"
#include "protocol/command_catalogue.h"
#include "server/cReplyFIFO.h"
#include "server/cServerSocketThread.h"
#include "server/cSocketThread.h"
#include "server/search_pool.h"
#include "protocol/display_frame.h"
#include "support/frames.h"
#include "support/test_reader.h"

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Concat;
using test::PushingReader;
using test::Repeat;
using test::ReplyFrame;

// A plain wait on a condition: a waiter with no connection to watch.
class ConditionWaiter final : public AnswerWaiter {
 public:
  // One waiter object serves one thread: Wait() below builds a new one on the calling thread's
  // stack for each call, so waking a single thread is enough.
  void Notify() override { condition_.notify_one(); }
  bool Wait(std::unique_lock<std::mutex>& hold) override {
    // There is no predicate here, and a condition variable may wake without cause. The queue
    // therefore has to check for its answer again after each return. True means that the requester
    // is still there; GoneWaiter below returns false and its request is abandoned.
    condition_.wait(hold);
    return true;
  }

 private:
  std::condition_variable condition_;
};

// The retry answer for reader 1: "   POR  FAVOR   TENTE  NOVAMENTE", final 0.
const std::string kRetryForReader1 =
    "[0154202020504F5220204641564F5220202054454E544520204E4F56414D454E54450031]";

// Builds the expected frame of 74 characters: "[", two digits each for the address and 54, 64
// digits of text, two each for the final byte and the checksum, and "]". The resize pads shorter
// text with blanks and cuts longer text at 32. The result is built with an explicit length, so no
// terminator is needed.
std::string Display(uint8_t address, const std::string& text, uint8_t finalByte) {
  std::string padded = text;
  padded.resize(32, ' ');
  char frame[kDisplayFrameLength];
  BuildDisplayFrame(address, reinterpret_cast<const uint8_t*>(padded.data()), finalByte, frame);
  return std::string(frame, kDisplayFrameLength);
}

// The order of the members matters. The controller is built on the two locks and the server on
// what the controller hands out, and destruction runs the other way, so the server goes before the
// things it uses.
struct Server : ::testing::Test {
  std::mutex frameLock, matchLock;
  std::unique_ptr<cControlador> controller = std::make_unique<cControlador>(frameLock, matchLock);
  std::unique_ptr<cServerSocketThread> server = std::make_unique<cServerSocketThread>(controller->ServerSide());
  uint16_t port = test::TestReader::UnusedPort();

  void SetUp() override { ASSERT_TRUE(server->Start(port)); }
  // This also runs after tests that stopped the server themselves; it still holds there, because
  // stopping a stopped server reports success.
  void TearDown() override { EXPECT_TRUE(server->Stop()); }

  // A connection thread queues the request some time after the reader has written it, so the test
  // polls instead of checking once. Polling takes nothing: a request stays ready until
  // GetMatchData fetches it. False means that none came in time.
  bool WaitForRequest(std::chrono::milliseconds within = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      if (server->MatchReady()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

TEST(DisplayFrame, RetryFrameAndSetBufferMatchTheDisplayCommand) {
  EXPECT_EQ(Display(1, cSocketThread::kRetryText, 0), kRetryForReader1);
  // The digit comes from the low four bits: 0x3C gives 'C', not '3'.
  EXPECT_EQ(cSocketThread::HexToAscii(0x3C), 'C');
  // The checksum is the sum of the bytes modulo 256. For HELLO that is 01 + 54, the five letters,
  // 27 blanks and the final 01, together 0x52A, which leaves 2A.
  EXPECT_EQ(Display(1, "HELLO", 1), "[015448454C4C4F202020202020202020202020202020202020202020202020202020012A]")
      << "the frame of SendMessageToDisplay";
}

TEST_F(Server, AFrameInOneReadOrTwoGetsOneRetryAnswer) {
  PushingReader reader(port);
  ASSERT_TRUE(reader.Connected());
  reader.Write(ReplyFrame(0x01, 0x20, {0x00}));
  EXPECT_EQ(reader.Read(74), kRetryForReader1);
  // The two parts join to "{01200021}", the same frame as above. The pause between the writes lets
  // the server read the first part alone, so it has to keep an unfinished frame from one read to
  // the next.
  reader.Write("{0120");
  std::this_thread::sleep_for(50ms);
  reader.Write("0021}");
  EXPECT_EQ(reader.Read(74), kRetryForReader1);
  EXPECT_EQ(reader.Read(1, 200ms), "") << "one answer per frame";
  EXPECT_EQ(controller->Protocol().State().statusReady, 1) << "decoded into the shared state record";
}

// Characters outside a frame are dropped without an answer and without closing the connection. The
// unfinished frame names reader 1 and the complete one reader 2, so an answer addressed to 2 shows
// that the first beginning was thrown away.
TEST_F(Server, GarbageAndRestartedFrames) {
  PushingReader reader(port);
  reader.Write("garbage while idle");
  EXPECT_EQ(reader.Read(1, 200ms), "");
  reader.Write("{01200");
  std::this_thread::sleep_for(50ms);
  reader.Write(ReplyFrame(0x02, 0x20, {0x00}));  // a new "{" while collecting starts again
  EXPECT_EQ(reader.Read(74), Display(2, cSocketThread::kRetryText, 0));
}

TEST_F(Server, AFrameThatFillsTheBufferIsTakenALongerOneIsDropped) {
  PushingReader reader(port);
  const std::string status = ReplyFrame(0x01, 0x20, {0x00});  // decoded by its first 10 characters
  // Nine characters, kBufferSize - 10 zeros and the "}" make exactly kBufferSize characters, the
  // longest frame that is taken.
  reader.Write(status.substr(0, 9) + std::string(cSocketThread::kBufferSize - 10, '0') + "}");
  EXPECT_EQ(reader.Read(74), kRetryForReader1);
  // This is 4096 characters without a "}", and 101 more follow. The frame gets no answer, but the
  // connection lives on: the ordinary frame sent after it is answered.
  reader.Write("{" + std::string(4095, '0'));
  std::this_thread::sleep_for(50ms);
  reader.Write(std::string(100, '0') + "}");
  EXPECT_EQ(reader.Read(1, 300ms), "");
  reader.Write(ReplyFrame(0x01, 0x20, {0x00}));
  EXPECT_EQ(reader.Read(74), kRetryForReader1);
}

// Each case needs a connection of its own, because the first one is closed by the server. A frame
// with code 0x54 is the reader's reply to a display command, so answering it with another display
// command would go on without end.
TEST_F(Server, DisplayReplyOrNoAddressEndsTheConnection) {
  PushingReader first(port);
  first.Write(ReplyFrame(0x01, 0x54, {0x00}));
  EXPECT_TRUE(first.ClosedByServer());
  PushingReader second(port);
  second.Write("{}");
  EXPECT_TRUE(second.ClosedByServer());
}

TEST_F(Server, QuietConnectionIsClosedAfterFiveSeconds) {
  PushingReader reader(port);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(reader.ClosedByServer(8000ms));
  // The lower bound leaves half a second for timer slack below the five seconds, and the 8 s above
  // keep a connection that is not closed from hanging the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
}

// Holds what one fetch returns. The numbers start at -1 and the template is filled with 0xEE
// before each fetch, so a zero in a result was written by GetMatchData and not left over from the
// start or from an earlier request.
struct Match {
  uint8_t address = 0;
  int32_t user = -1, finger = -1, sample = -1, time = -1;
  char remote[16] = {}, text[16] = {};
  uint8_t templ[404];
  int32_t Get(cServerSocketThread& s) {
    std::memset(templ, 0xEE, sizeof templ);
    return s.GetMatchData(&address, &user, &finger, &sample, &time, remote, templ, text);
  }
};

TEST_F(Server, UserCodeRequestIsAnsweredByTheHost) {
  PushingReader reader(port);
  // After the address and code come 01, which marks a request without a template, the code byte 07
  // and the user code 03 E8, which is 3 * 256 + 232 = 1000. Four data bytes give 1 + 4 + 8 + 2 + 1
  // = 16 characters.
  reader.Write(ReplyFrame(0x05, 0x16, {0x01, 0x07, 0x03, 0xE8}));  // 16 characters
  ASSERT_TRUE(WaitForRequest());
  Match m;
  ASSERT_EQ(m.Get(*server), 1);
  EXPECT_EQ(server->MatchReady(), 0) << "fetched";
  EXPECT_EQ(m.address, 5);
  EXPECT_EQ(m.user, 1000);
  EXPECT_EQ(m.time, 0);
  EXPECT_STREQ(m.remote, "127.0.0.1");
  // The 404 zeros have replaced the 0xEE filling: a request without a template still writes the
  // whole block.
  EXPECT_EQ(Bytes(m.templ, m.templ + 404), Bytes(404, 0));
  const std::string answer = "WELCOME" + std::string(25, ' ');
  server->SendMatchReply(5, reinterpret_cast<const uint8_t*>(answer.data()), 0);
  EXPECT_EQ(reader.Read(74), Display(5, "WELCOME", 0));
}

TEST_F(Server, DigitTextAndTemplateRequests) {
  PushingReader reader(port);
  // The same kind of request, but with eight ASCII digits where the user code would be. The
  // decoder tells the two apart by the frame's length, here 28 characters against 16, and the
  // digits reach the host as text with the user left at 0.
  reader.Write(ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}));
  ASSERT_TRUE(WaitForRequest());
  Match m;
  ASSERT_EQ(m.Get(*server), 1);
  EXPECT_STREQ(m.text, "12345678");
  EXPECT_EQ(m.user, 0);
  const std::string ok(32, ' ');
  server->SendMatchReply(1, reinterpret_cast<const uint8_t*>(ok.data()), 0);
  EXPECT_EQ(reader.Read(74).size(), 74u);

  Bytes templ(405);
  // The pattern repeats only after 256 bytes, so a template copied from the wrong offset would not
  // compare equal.
  for (size_t i = 0; i < templ.size(); ++i) templ[i] = static_cast<uint8_t>(i * 3);
  const std::string request = ReplyFrame(0x01, 0x16, Concat({{0x00}, templ}));
  ASSERT_EQ(request.size(), 820u);
  reader.Write(request);
  ASSERT_TRUE(WaitForRequest());
  ASSERT_EQ(m.Get(*server), 1);
  EXPECT_EQ(m.user, 0) << "no identification database: not found";
  EXPECT_EQ(m.finger, 0);
  EXPECT_EQ(m.sample, 0);
  EXPECT_GE(m.time, 0);
  // The request carries 405 bytes after its leading 00, but the host gets the first 404; the last
  // one is not part of the template.
  EXPECT_EQ(Bytes(m.templ, m.templ + 404), Bytes(templ.begin(), templ.begin() + 404));
  server->SendMatchReply(1, reinterpret_cast<const uint8_t*>(ok.data()), 0);
  EXPECT_EQ(reader.Read(74).size(), 74u);
}

TEST_F(Server, UnsupportedRequestLengthGetsTheRetryAnswer) {
  PushingReader reader(port);
  // Six data bytes fit neither the user code nor the eight digits. The decoder refuses the length,
  // so the reader gets the retry answer at once and nothing is queued for the host.
  reader.Write(ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));  // 20 characters
  EXPECT_EQ(reader.Read(74), kRetryForReader1);
  EXPECT_EQ(server->MatchReady(), 0);
}

TEST_F(Server, TwoReadersOnOneAddressEachGetTheirOwnAnswer) {
  PushingReader first(port), second(port);
  first.Write(ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x00, 0x01}));
  ASSERT_TRUE(WaitForRequest());
  second.Write(ReplyFrame(0x02, 0x16, {0x01, 0x00, 0x00, 0x02}));
  std::this_thread::sleep_for(100ms);
  for (int round = 0; round < 2; ++round) {
    // In the second round this turns true only when the first reader's thread has taken its answer
    // and the second request has moved to the front.
    ASSERT_TRUE(WaitForRequest());
    Match m;
    ASSERT_EQ(m.Get(*server), 1);
    EXPECT_STREQ(m.remote, "127.0.0.1");
    // The 32 blanks make sure that at least 32 characters can be read, whatever the length of the
    // number; those beyond 32 do not reach the frame.
    const std::string answer = "USER " + std::to_string(m.user) + std::string(32, ' ');
    server->SendMatchReply(m.address, reinterpret_cast<const uint8_t*>(answer.data()), 0);
  }
  EXPECT_EQ(first.Read(74), Display(1, "USER 1", 0));
  EXPECT_EQ(second.Read(74), Display(2, "USER 2", 0));
}

// The connection thread is waiting for an answer that nobody will give, so Stop has to wake it
// instead of waiting for the host. Starting again on the same port shows that the listener was
// closed as well.
TEST_F(Server, StoppingReleasesAThreadThatWaitsForTheHost) {
  PushingReader reader(port);
  reader.Write(ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x00, 0x01}));
  ASSERT_TRUE(WaitForRequest());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(reader.ClosedByServer(1000ms));
  EXPECT_EQ(server->MatchReady(), 0) << "the abandoned request is withdrawn";
  EXPECT_TRUE(server->Start(port)) << "the port is free again";
}

// While the host decides, a reader whose connection is reset takes its
// request back at once; one that closes its sending side keeps it for the
// reader's idle time and reads the answer, or, when it closed the whole
// socket and nobody answered by then, takes it back.
TEST_F(Server, AReaderThatHangsUpWhileTheHostDecidesIsAnsweredOnlyWhileItCanRead) {
  // The fixture's server holds the port and runs with the library's times, so it is stopped and
  // replaced by one with a shorter idle time.
  server->Stop();
  ServerContext context = controller->ServerSide();
  // The cases below are built around this time: the half-closed reader is answered after 300 ms,
  // before it runs out, and the closed one has 1500 ms to be withdrawn, well after it.
  context.times.readerIdle = 600ms;
  server = std::make_unique<cServerSocketThread>(context);
  ASSERT_TRUE(server->Start(port));
  using Hangup = PushingReader::Hangup;
  const std::string text = "STILL HERE" + std::string(22, ' ');
  struct Case {
    const char* name;
    Hangup how;
    bool answered;  // the host answers after 300 ms
    // Used by the cases without an answer; the half-closed case leaves the loop body before the
    // check, so its 0 ms is not compared.
    std::chrono::milliseconds withdrawnWithin;
  };
#if defined(_WIN32)
  const auto resetWithin = 1500ms;  // Wine tells a reset as a close: it is withdrawn as one
#else
  const auto resetWithin = 200ms;
#endif
  for (const Case& c : {Case{"reset", Hangup::kReset, false, resetWithin},
                        Case{"half-closed", Hangup::kSendingSide, true, 0ms},
                        Case{"closed", Hangup::kClose, false, 1500ms}}) {
    SCOPED_TRACE(c.name);
    PushingReader reader(port);
    reader.Write(ReplyFrame(0x01, 0x16, {0x01, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(WaitForRequest());
    // Taken before the hang-up, so that the measured time includes all of it.
    const auto hungUp = std::chrono::steady_clock::now();
    reader.HangUp(c.how);
    if (c.answered) {
      std::this_thread::sleep_for(300ms);
      ASSERT_EQ(server->MatchReady(), 1) << "still queued";
      // The host answers without having fetched the request; an answer for the request at the
      // front is accepted all the same.
      EXPECT_EQ(server->SendMatchReply(1, reinterpret_cast<const uint8_t*>(text.data()), 0), 1);
      EXPECT_EQ(reader.Read(74), Display(1, "STILL HERE", 0));
      EXPECT_TRUE(reader.ClosedByServer(1000ms)) << "then the connection ends";
      continue;
    }
    while (server->MatchReady() && std::chrono::steady_clock::now() < hungUp + 3s) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server->MatchReady(), 0) << "withdrawn";
    EXPECT_LT(std::chrono::steady_clock::now() - hungUp, c.withdrawnWithin);
    EXPECT_EQ(server->SendMatchReply(1, reinterpret_cast<const uint8_t*>(text.data()), 0), 0) << "nobody to answer";
  }

  // The next reader gets its own answer, not a stale one.
  PushingReader next(port);
  next.Write(ReplyFrame(0x02, 0x16, {0x01, 0x00, 0x00, 0x02}));
  ASSERT_TRUE(WaitForRequest());
  Match m;
  ASSERT_EQ(m.Get(*server), 1);
  EXPECT_EQ(m.address, 2);
  const std::string answer = "HELLO" + std::string(27, ' ');
  EXPECT_EQ(server->SendMatchReply(2, reinterpret_cast<const uint8_t*>(answer.data()), 0), 1);
  EXPECT_EQ(next.Read(74), Display(2, "HELLO", 0));
}

#if !defined(_WIN32)
// Out of file descriptors, a waiting connection cannot be accepted and the
// listener stays readable: the accepting thread must wait rather than spin,
// and serve the readers once descriptors are free again.
TEST_F(Server, OutOfDescriptorsTheAcceptLoopWaitsAndRecovers) {
  constexpr int kReaders = 8;
  std::vector<int> sockets;
  // The client sockets are opened before the limit is lowered, since connecting them later needs
  // no new descriptor.
  for (int i = 0; i < kReaders; ++i) sockets.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // dup returns the lowest free number. If 0 to 19 are taken it gives 20, and a limit of 20 then
  // allows just those numbers, so accept finds none free. Descriptors that are already open keep
  // working.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(lowestFree);  // every descriptor below it is taken
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // These succeed although the server cannot accept: the kernel completes a connection while it
  // waits in the listener's backlog.
  for (int fd : sockets) EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  timespec before{}, after{};
  // This clock counts the processor time of the whole process. The test's own thread sleeps
  // meanwhile, so a spinning accept loop would show up as nearly the full 500 ms, against the 200
  // ms allowed.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(500ms);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  // Put back before anything is judged. The checks made under the low limit do not end the test,
  // so a failure among them cannot leave later tests short of descriptors.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s it is 1000 -
  // 800 = 200 ms.
  const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
  EXPECT_LT(cpuMs, 200.0) << "the accepting thread spins";

  const std::string frame = ReplyFrame(0x01, 0x20, {0x00});
  for (int fd : sockets) {
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    std::string answer;
    char chunk[128];
    timeval wait{3, 0};
    // Without a timeout, recv would block for good on a reader that is not served. With it, recv
    // fails after 3 s, the loop ends and the comparison reports the short answer.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // TCP keeps no message borders, so the 74 characters may come in several pieces.
    while (answer.size() < 74) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      answer.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(answer, kRetryForReader1) << "served once descriptors are free";
    close(fd);
  }
}
#endif

// The host's thread runs requests, the reply pump, getters and SetTxQuality
// while connection threads decode pushed frames into the same state record
// and read the Tx quality (run under ThreadSanitizer by the test command).
TEST_F(Server, HostCallsAndPushedFramesShareTheStateRecordSafely) {
  std::atomic<bool> running{true};
  std::thread host([&] {
    uint8_t address = 0, status = 0;
    for (int i = 0; running; ++i) {
      // With no port open, what these calls return does not matter here. They are made for their
      // access to the shared record while the connection threads decode into it.
      controller->Request(Command::ActiveFirstRelay, Slots(1));
      controller->BlockAvail();
      controller->Framed([&](cBioProtocol& p) { return p.GetStatusReply(&address, &status); });
      controller->SetTxQuality(i % 9);
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      PushingReader reader(port);
      for (int i = 0; i < 50; ++i) {
        reader.Write(ReplyFrame(static_cast<uint8_t>(r + 1), 0x00, {0x05, 0x00, 0x2A, 1, 2, 3, 4}));
        // Reading the answer before the next write keeps one frame at a time on each connection,
        // so every one of the 50 is decoded and answered.
        EXPECT_EQ(reader.Read(74).size(), 74u);
      }
      // The host thread never fetches this template request, and the reader leaves after 20 ms. So
      // the test also covers an identification whose request is given up while the other threads
      // are busy.
      reader.Write(ReplyFrame(static_cast<uint8_t>(r + 1), 0x16, Concat({{0x00}, Repeat(0x42, 405)})));
      std::this_thread::sleep_for(20ms);
    });
  }
  // The readers are joined first, so the host's calls overlap all of their frames.
  for (auto& t : readers) t.join();
  running = false;
  host.join();
}

TEST_F(Server, StartAndStopRules) {
  EXPECT_TRUE(server->Start(port)) << "the same port again: still listening";
  EXPECT_FALSE(server->Start(port + 1)) << "another port while active";
  EXPECT_TRUE(server->Stop());
  EXPECT_TRUE(server->Stop()) << "stopping a stopped server";

  cServerSocketThread other(controller->ServerSide());
  // The first server must listen again before the other one tries, or the port would be free. Port
  // 0, which asks the system for any port, is refused.
  EXPECT_TRUE(server->Start(port));
  EXPECT_FALSE(other.Start(port)) << "a port already in use";
  EXPECT_FALSE(other.Start(0));
}

// Waits on the calling thread with a waiter that does not give up, so it returns when the request
// is answered or the queue is stopped.
cReplyFIFO::Outcome Wait(cReplyFIFO& queue, const cReplyFIFO::Ticket& ticket, char* frame) {
  ConditionWaiter waiter;
  return queue.WaitForAnswer(ticket, frame, waiter);
}

// A waiter whose reader is gone.
struct GoneWaiter final : AnswerWaiter {
  void Notify() override {}
  // Returning false tells the queue that nobody can read the answer any more; it then withdraws
  // the request and reports kAbandoned.
  bool Wait(std::unique_lock<std::mutex>&) override { return false; }
};

// With its only thread held by a search that does not return, tasks whose
// wait has ended leave the queue as new ones come: nothing piles up.
TEST(SearchQueue, TasksNobodyWaitsForLeaveTheQueue) {
  struct Task final : PoolTask {
    std::atomic<bool>* release = nullptr;  // a task that holds its thread until released
    std::atomic<bool> expired{false};
    std::atomic<bool> ran{false};
    // Claim is asked before a run and refuses a task whose requester gave up; Expired lets the
    // pool drop such a task while it is still queued.
    bool Claim() override { return !expired; }
    bool Expired() const override { return expired; }
    void Run() override {
      // Set before the task starts to hold its thread, so that the test can wait until the pool's
      // only thread is really taken.
      ran = true;
      while (release != nullptr && !*release) std::this_thread::sleep_for(1ms);
    }
  };
  SearchPool pool(1);
  std::atomic<bool> release{false};
  auto holder = std::make_shared<Task>();
  holder->release = &release;
  ASSERT_TRUE(pool.Submit(holder));
  while (!holder->ran) std::this_thread::sleep_for(1ms);
  // Weak pointers do not keep the tasks alive. The loop's own pointer ends with each round, so a
  // task that still exists afterwards is held by the pool.
  std::vector<std::weak_ptr<Task>> waited;
  for (int i = 0; i < 200; ++i) {
    auto t = std::make_shared<Task>();
    waited.push_back(t);
    ASSERT_TRUE(pool.Submit(t));
    // Marked after its own Submit, so the earliest chance to drop a task is the Submit of the next
    // one. The last of the 200 has no successor yet, which is why one may remain.
    t->expired = true;  // its requester gave up
  }
  const auto kept = std::count_if(waited.begin(), waited.end(), [](const auto& w) { return !w.expired(); });
  EXPECT_LE(kept, 1) << "tasks nobody waits for stayed queued";
  auto last = std::make_shared<Task>();
  ASSERT_TRUE(pool.Submit(last));
  // The holding task must be let go first: the last task needs the only thread, and Shutdown waits
  // for it no longer than its deadline.
  release = true;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!last->ran && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(last->ran) << "the task still wanted is run";
  EXPECT_TRUE(pool.Shutdown(std::chrono::steady_clock::now() + 1s));
}

TEST(ReplyQueue, HandOverRules) {
  std::mutex lock;
  cReplyFIFO queue(lock);
  EXPECT_FALSE(queue.ReadyForHost());
  uint8_t address = 9;
  // Outputs the caller does not want may be null. The 9 in the address is there to show that an
  // empty queue writes nothing.
  EXPECT_FALSE(queue.CopyOutFront(&address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(address, 9) << "nothing written when nothing is queued";

  Reply a;
  a.readerAddress = 1;
  a.remoteAddress = "  192.168.10.1 ";
  const auto first = queue.Append(a);
  a.readerAddress = 2;
  const auto second = queue.Append(a);
  EXPECT_TRUE(queue.ReadyForHost());
  char remote[16] = {};
  EXPECT_TRUE(queue.CopyOutFront(&address, nullptr, nullptr, nullptr, nullptr, remote, nullptr, nullptr));
  EXPECT_STREQ(remote, "192.168.10.1") << "trimmed; 12 characters, no terminator of its own";
  EXPECT_FALSE(queue.ReadyForHost()) << "taken, still queued";
  const std::string text(32, ' ');
  // Answers the request at the front, which the host has just fetched. As the answer is already
  // stored, the wait below returns without another thread.
  queue.StoreAnswer(1, reinterpret_cast<const uint8_t*>(text.data()), 0);
  char frame[74];
  EXPECT_EQ(Wait(queue, first, frame), cReplyFIFO::Outcome::kAnswered);
  EXPECT_EQ(std::string(frame, 74), Display(1, "", 0));
  EXPECT_TRUE(queue.ReadyForHost()) << "the second request is next";
  EXPECT_EQ(queue.Count(), 1u);
  queue.Stop();
  EXPECT_EQ(Wait(queue, second, frame), cReplyFIFO::Outcome::kStopped);
  EXPECT_EQ(queue.Count(), 0u);
  // A stopped queue still hands out a ticket, but one that stands for no request. Waiting on it
  // reports kStopped even after Resume, instead of blocking for an answer that cannot come.
  const auto whileStopped = queue.Append(a);
  EXPECT_EQ(queue.Count(), 0u) << "nothing is queued while stopped";
  queue.Resume();
  EXPECT_EQ(Wait(queue, whileStopped, frame), cReplyFIFO::Outcome::kStopped);
  EXPECT_FALSE(queue.ReadyForHost());
}

// An answer belongs to a request: it is dropped when none is queued, when
// the fetched request it answers was withdrawn, and on stop and restart;
// one stored before the host fetched the front request stays for it.
TEST(ReplyQueue, AnswersThatAnswerNoRequestAreDropped) {
  std::mutex lock;
  cReplyFIFO queue(lock);
  const std::string late = "LATE" + std::string(28, ' '), mine = "MINE" + std::string(28, ' ');
  // Returns whether the queue kept the answer. Both texts are 4 + 28 = 32 characters, the full
  // length of the display.
  auto store = [&](const std::string& text) {
    return queue.StoreAnswer(1, reinterpret_cast<const uint8_t*>(text.data()), 0);
  };
  char frame[74];
  Reply r;
  r.readerAddress = 1;

  EXPECT_FALSE(store(late)) << "nothing queued";
  auto ticket = queue.Append(r);
  EXPECT_TRUE(store(mine)) << "stored before the copy-out: it stays";
  EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kAnswered);
  EXPECT_EQ(std::string(frame, 74), Display(1, "MINE", 0));
  EXPECT_FALSE(store(late)) << "the same request answered twice";

  // The fetched request is withdrawn (its reader hung up) before the host
  // answers: that answer is not the next reader's.
  ticket = queue.Append(r);
  // Fetching makes the host owe one answer. When the fetched request is withdrawn, the next answer
  // stored is taken as that one and dropped, even though a new request is queued by then; the one
  // after it counts.
  ASSERT_TRUE(queue.CopyOutFront(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  GoneWaiter gone;
  EXPECT_EQ(queue.WaitForAnswer(ticket, frame, gone), cReplyFIFO::Outcome::kAbandoned);
  EXPECT_EQ(queue.Count(), 0u);
  ticket = queue.Append(r);
  EXPECT_FALSE(store(late)) << "the answer to the withdrawn request";
  EXPECT_TRUE(store(mine));
  EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kAnswered);
  EXPECT_EQ(std::string(frame, 74), Display(1, "MINE", 0));

  // Stop and restart empty the slot.
  ticket = queue.Append(r);
  // This request was answered but not fetched. Stopping clears the stored answer, and as the host
  // owes nothing, the first answer after the restart is accepted.
  EXPECT_TRUE(store(late));
  queue.Stop();
  EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kStopped);
  queue.Resume();
  ticket = queue.Append(r);
  EXPECT_TRUE(queue.ReadyForHost());
  // This wait needs its own thread, since no answer is stored yet. If the old one had survived the
  // stop, the waiter would take it within the 100 ms and the count would drop to 0. The frame is
  // read only after the join.
  std::thread waiter([&] { EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kAnswered); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(queue.Count(), 1u) << "no answer left over from before the stop";
  EXPECT_TRUE(store(mine));
  waiter.join();
  EXPECT_EQ(std::string(frame, 74), Display(1, "MINE", 0));

  // The server stops while the host decides on a fetched request; the
  // host's late answer is not the first request after the restart's.
  ticket = queue.Append(r);
  // Unlike the stop above, this one meets a fetched request, so the owed answer is remembered
  // across Resume and the first one stored afterwards is dropped.
  ASSERT_TRUE(queue.CopyOutFront(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  queue.Stop();
  EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kStopped);
  queue.Resume();
  ticket = queue.Append(r);
  EXPECT_FALSE(store(late)) << "the answer to the request the stop withdrew";
  EXPECT_TRUE(store(mine));
  EXPECT_EQ(Wait(queue, ticket, frame), cReplyFIFO::Outcome::kAnswered);
  EXPECT_EQ(std::string(frame, 74), Display(1, "MINE", 0));
}

// Each waiting thread takes the answer to its own request only: with two
// readers waiting, the answer for the first is not taken by the second,
// even when the second is waiting before the first.
TEST(ReplyQueue, EachThreadTakesTheAnswerToItsOwnTicket) {
  std::mutex lock;
  cReplyFIFO queue(lock);
  Reply r;
  r.readerAddress = 1;
  const auto first = queue.Append(r);
  r.readerAddress = 2;
  const auto second = queue.Append(r);
  char secondFrame[74] = {};
  std::atomic<bool> secondDone{false};
  std::thread secondWaiter([&] {
    EXPECT_EQ(Wait(queue, second, secondFrame), cReplyFIFO::Outcome::kAnswered);
    secondDone = true;
  });
  // Gives the second waiter time to be waiting before the first answer is stored.
  std::this_thread::sleep_for(50ms);
  const std::string one = "ONE" + std::string(29, ' '), two = "TWO" + std::string(29, ' ');
  ASSERT_TRUE(queue.CopyOutFront(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(queue.StoreAnswer(1, reinterpret_cast<const uint8_t*>(one.data()), 0));
  // Time for the second thread to take the wrong answer, if it would.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(secondDone) << "the first request's answer is not the second's";
  char firstFrame[74] = {};
  EXPECT_EQ(Wait(queue, first, firstFrame), cReplyFIFO::Outcome::kAnswered);
  EXPECT_EQ(std::string(firstFrame, 74), Display(1, "ONE", 0));
  // The second request reaches the front only after the first waiter has taken its answer, so this
  // fetch must follow that wait.
  ASSERT_TRUE(queue.CopyOutFront(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(queue.StoreAnswer(2, reinterpret_cast<const uint8_t*>(two.data()), 0));
  secondWaiter.join();
  EXPECT_EQ(std::string(secondFrame, 74), Display(2, "TWO", 0));
}

TEST(TxQuality, IsStoredAsGiven) {
  std::mutex frameLock, matchLock;
  cControlador controller(frameLock, matchLock);
  EXPECT_EQ(controller.TxQuality(), 5);
  // A negative value is neither refused nor moved into a range; the call returns what it stored.
  EXPECT_EQ(controller.SetTxQuality(-3), -3);
  EXPECT_EQ(controller.TxQuality(), -3);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// The server-frame decoder on frames held in buffers of exactly their size:
// whatever a layout would read past the "}", nothing is read outside.
int32_t DecodePushed(cBioProtocol& p, const std::string& frame, ServerRequest& request) {
  // The copy has no spare bytes behind the "}", so a read beyond the frame leaves the allocation,
  // where a memory checker can see it.
  std::vector<uint8_t> exact(frame.begin(), frame.end());
  return p.DecodeServerFrame(exact.data(), exact.size(), exact.size(), request);
}

// The host's exchange comes first: a frame pushed while the host waits for
// its reply, or before it fetched it, neither completes nor alters it; once
// the reply is handed out, pushed frames are readable again.
TEST(ServerFrames, APushedFrameLeavesTheHostsReplyAlone) {
  std::mutex frameLock, matchLock;
  cControlador controller(frameLock, matchLock);
  cBioProtocol& p = controller.Protocol();
  ServerRequest r;
  // Plays the reader's part: puts a reply into the receive buffer as if it had come over the line
  // and decodes it. The buffer is cleared first so that nothing of an earlier reply follows it.
  const auto answer = [&](const std::string& reply) {
    FrameBuffer& rx = p.ReceiveBuffer();
    rx.Clear();
    rx.Write(0, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    return p.DecodeReply(reply.size());
  };
  uint8_t address = 0, status = 0;
  // Starts the exchange. From here until GetStatusReply hands out the reply, pushed frames are
  // decoded but leave the host's values alone.
  controller.Request(Command::DeleteLastEvent, Slots(1));
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x02, 0x01, {0x00}), r), 0x01) << "waiting: answered, not kept";
  EXPECT_EQ(p.GetStatusReply(&address, &status), 0) << "nothing completed for the host";
  EXPECT_EQ(answer(ReplyFrame(0x01, 0x01, {0x05})), 0x01);
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x02, 0x01, {0x00}), r), 0x01) << "decoded, not fetched";
  // The host's reply sums to 01 + 01 + 05 = 07, while the pushed frame would have left 02 + 01 +
  // 00 = 03.
  EXPECT_EQ(p.GetReceivedChecksum(), 0x07) << "the host's checksum";
  ASSERT_EQ(p.GetStatusReply(&address, &status), 1);
  EXPECT_EQ(address, 1);
  EXPECT_EQ(status, 5) << "the reader's own status";
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x02, 0x01, {0x00}), r), 0x01);
  ASSERT_EQ(p.GetStatusReply(&address, &status), 1) << "between exchanges a pushed frame is readable";
  EXPECT_EQ(address, 2);
  EXPECT_EQ(status, 0);
}

TEST(ServerFrames, DecodingRules) {
  std::mutex frameLock, matchLock;
  cControlador controller(frameLock, matchLock);
  cBioProtocol& p = controller.Protocol();
  ServerRequest r;
  EXPECT_EQ(p.DecodeServerFrame(nullptr, 0, 0, r), -3);
  // A frame without its "}" is refused with the same result as the error reply below.
  EXPECT_EQ(DecodePushed(p, "{0120", r), -1);
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0xFF, {0x05}), r), -1) << "no error reply here";
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x54, {0x00}), r), 0x54);
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x26, {0x00}), r), 0x26) << "status-only here";
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x25, {0x00}), r), 0x25);
  // After the type come the user code 00 2A, which is 42, and four more bytes.
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x03, 0x00, {0xFF, 0x00, 0x2A, 1, 2, 3, 4}), r), 0x00)
      << "type 0xFF is an ordinary event";
  EXPECT_EQ(p.State().userCode, 42u);
  EXPECT_EQ(r.readerAddress, 3);

  // Layouts much longer than their frame stay inside the frame's buffer.
  for (uint8_t code : {0x03, 0x04, 0x08, 0x12, 0x14, 0x18, 0x1D, 0x1F, 0x87}) {
    SCOPED_TRACE(static_cast<int>(code));
    // Each frame carries a single data byte where the layout expects more. It is refused with -2,
    // the result that a wrong checksum also gives.
    EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, code, {0x00}), r), -2);
  }
}

TEST(ServerFrames, IdentificationRequests) {
  std::mutex frameLock, matchLock;
  cControlador controller(frameLock, matchLock);
  cBioProtocol& p = controller.Protocol();
  ServerRequest r;
  // The filling shows that a refused length still clears the template block, so the caller finds
  // zeros there and no old bytes.
  std::memset(r.templateBlock, 0xEE, sizeof r.templateBlock);
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x16, {0x01, 0, 0, 0, 0, 0}), r), -5) << "20 characters";
  EXPECT_EQ(Bytes(r.templateBlock, r.templateBlock + 404), Bytes(404, 0));

  ServerRequest wrong;
  // The extra argument spoils the checksum. If the template were copied before the check, 0x42
  // would show up in the block.
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x16, Concat({{0x00}, Repeat(0x42, 405)}), 1), wrong), -2);
  EXPECT_EQ(Bytes(wrong.templateBlock, wrong.templateBlock + 404), Bytes(404, 0)) << "the caller's zeros stay";

  ServerRequest digits;
  // 0x3A is 0x30 + 10 and no decimal digit, so seven of the eight characters remain in the text.
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x16, {0x01, 0x09, 0x31, 0x32, 0x3A, 0x34, 0x35, 0x36, 0x37, 0x38}), digits),
            0x16);
  EXPECT_EQ(digits.text, "1245678") << "a second digit of 10 or more is left out, and still summed";
  EXPECT_EQ(digits.codeByte, 0x09);

  ServerRequest code;
  // A fifth data byte makes 18 characters. It is accepted and does not change the user code, which
  // is again 03 E8 = 1000.
  EXPECT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x16, {0x01, 0x07, 0x03, 0xE8, 0x00}), code), 0x16) << "18 characters";
  EXPECT_EQ(code.userCode, 1000u);
}

// A short template request carries three or four bytes: exactly those are
// the template, never the checksum digit, and nothing of the template of an
// earlier request stays behind them.
TEST(ServerFrames, ShortTemplateRequestsCarryOnlyTheirOwnBytes) {
  std::mutex frameLock, matchLock;
  cControlador controller(frameLock, matchLock);
  cBioProtocol& p = controller.Protocol();
  ServerRequest full;
  // Decoded first so that a full template of 0x77 has gone through the same protocol object; any
  // of it left behind would show after the short ones.
  ASSERT_EQ(DecodePushed(p, ReplyFrame(0x01, 0x16, Concat({{0x00}, Repeat(0x77, 405)})), full), 0x16);
  const struct {
    Bytes carried;
    size_t length;
  } cases[] = {{{0x11, 0x22, 0x33}, 16}, {{0x11, 0x22, 0x33, 0x44}, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // These have the lengths of the user code requests, 16 and 18 characters; the leading 00
    // instead of 01 is what makes the rest a template.
    const std::string frame = ReplyFrame(0x01, 0x16, Concat({{0x00}, c.carried}));
    ASSERT_EQ(frame.size(), c.length);
    ServerRequest r;
    ASSERT_EQ(DecodePushed(p, frame, r), 0x16);
    // Everything behind the three or four carried bytes must be zero, up to the full 404.
    Bytes expected(404, 0);
    std::copy(c.carried.begin(), c.carried.end(), expected.begin());
    EXPECT_EQ(Bytes(r.templateBlock, r.templateBlock + 404), expected);
  }
}

}  // namespace
}  // namespace tarvik
