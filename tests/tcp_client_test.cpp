// Network readers: TCP client connections on 127.0.0.1 through the media
// controller, with a test reader on the other end of each.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "interface/cControlador.h"
#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"
#include "support/frames.h"
#include "support/test_reader.h"
#include "platform/tcp_stream.h"
#include "transport/cMidiaController.h"

#if defined(_WIN32)
#include <winsock2.h>
constexpr int32_t kRefused = WSAECONNREFUSED;
#else
constexpr int32_t kRefused = ECONNREFUSED;
#endif

namespace tarvik {
namespace {

using test::ReplyFrame;
using test::TestReader;
using namespace std::chrono_literals;

// Polls about once a millisecond and stops at the first true, so a condition with side effects,
// such as one calling BlockAvail, is not run again after it succeeds. The check after the deadline
// catches a change that came during the last sleep.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds within = 3000ms) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

struct Network : ::testing::Test {
  // Declared before host, so the locks are built first and outlive it.
  std::mutex frameLock, matchLock;
  std::unique_ptr<cControlador> host = std::make_unique<cControlador>(frameLock, matchLock);
  void SetUp() override { host->CommunicationSetType(1); }

  // Connects entry index to the reader and waits until both sides see it.
  void Connect(TestReader& reader, int32_t index) {
    // A result of 1 means only that the attempt has started, as the refused connection test shows;
    // hence the wait for status 1 below.
    ASSERT_EQ(host->SocketClientConnect("127.0.0.1", reader.Port(), index), 1);
    ASSERT_TRUE(reader.Accept());
    ASSERT_TRUE(Eventually([&] { return host->ClientConnectionStatus(index) == 1; }));
  }

  // Returns the first BlockAvail result other than -3, or -3 when the time runs out. Any other
  // negative result also ends the wait.
  int32_t Pump(std::chrono::milliseconds within = 3000ms) {
    int32_t result = -3;
    Eventually([&] { return (result = host->BlockAvail()) != -3; }, within);
    return result;
  }
};

TEST_F(Network, ExchangeWithOneReader) {
  TestReader reader;
  Connect(reader, 0);
  ASSERT_EQ(host->SetActiveClientConnection(0), 1);
  EXPECT_EQ(host->Request(Command::RequestEvent, Slots(3)), 1);
  // Address 03, code 00, then the sum of the two as a checksum. "[01292A]" further down shows that
  // it is a sum: 01 + 29 = 2A.
  EXPECT_EQ(reader.Read(8), "[030003]");
  reader.Write(ReplyFrame(0x03, 0x00, {0x05, 0x03, 0xE8, 1, 2, 3, 4}));
  EXPECT_EQ(Pump(), 0x00);
  uint32_t user = 0;
  EXPECT_EQ(host->Protocol().GetEvent(nullptr, nullptr, &user, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  // The user number travels high byte first: 0x03, 0xE8 is 3 * 256 + 232 = 1000.
  EXPECT_EQ(user, 1000u);
}

TEST_F(Network, TwoReadersAtTwoIndexes) {
  TestReader first, second;
  Connect(first, 2);
  Connect(second, 5);
  // The second round returns to a connection that has been inactive in the meantime, so switching
  // is tested in both directions.
  for (int round = 0; round < 2; ++round) {
    for (auto [index, reader, address] : {std::tuple{2, &first, 0x01}, std::tuple{5, &second, 0x02}}) {
      ASSERT_EQ(host->SetActiveClientConnection(index), 1);
      host->Request(Command::LockReader, Slots(address));
      EXPECT_EQ(reader->Read(8), address == 1 ? "[012021]" : "[022022]");
      reader->Write(ReplyFrame(static_cast<uint8_t>(address), 0x20, {0x00}));
      EXPECT_EQ(Pump(), 0x20);
      uint8_t from = 0;
      EXPECT_EQ(host->Protocol().GetStatusReply(&from, nullptr), 1);
      EXPECT_EQ(from, address) << "the reply came from the active connection";
    }
  }
  // The list reaches up to the highest index used: index 5 makes six entries.
  EXPECT_EQ(host->Media().ConnectionCount(), 6);
  EXPECT_EQ(host->ClientConnectionStatus(3), 0) << "entries in between stay unopened";
}

TEST_F(Network, RefusedConnectionShowsItsErrorOnceThenIsDiscarded) {
  ASSERT_EQ(host->SocketClientConnect("127.0.0.1", TestReader::UnusedPort(), 0), 1) << "the attempt starts";
  // Waits on the error code and not on the status, because the status query discards a failed
  // entry and would take the error with it.
  ASSERT_TRUE(Eventually([&] { return host->GetLastErrorCode(0) != 0; }));
  EXPECT_EQ(host->GetLastErrorCode(0), kRefused);
  EXPECT_EQ(host->ClientConnectionStatus(0), 0);
  EXPECT_EQ(host->GetLastErrorCode(0), 0) << "the status query discarded the failed entry";
}

// A name is looked up in the background: the call returns at once and the
// outcome arrives like a connection's.
TEST_F(Network, HostNamesAreLookedUpInTheBackground) {
  ASSERT_EQ(host->SocketClientConnect("no-such-host.invalid", 3001, 0), 1);
  // The .invalid domain is reserved and never resolves. The long limit allows for a slow resolver.
  ASSERT_TRUE(Eventually([&] { return host->GetLastErrorCode(0) != 0; }, 20000ms));
  EXPECT_EQ(host->GetLastErrorCode(0), platform::kHostNotFound);
  EXPECT_EQ(host->ClientConnectionStatus(0), 0);
  EXPECT_EQ(host->GetLastErrorCode(0), 0) << "discarded like a refused connection";

  TestReader reader;
  ASSERT_EQ(host->SocketClientConnect("localhost", reader.Port(), 1), 1);
  // The host is the same and only the port differs, so the refusal shows that the entry counts as
  // taken before any connection exists.
  EXPECT_EQ(host->SocketClientConnect("localhost", reader.Port() + 1, 1), 0) << "a lookup under way is open";
  // The connection starts once the host looks again after the lookup.
  ASSERT_TRUE(Eventually([&] { return host->ClientConnectionStatus(1) == 1; }, 5000ms));
  ASSERT_TRUE(reader.Accept());

  ASSERT_EQ(host->SocketClientConnect("no-such-host.invalid", 3001, 2), 1);
  EXPECT_EQ(host->SocketClientDisconnect(2), 1) << "a lookup can be abandoned";
  EXPECT_EQ(host->ClientConnectionStatus(2), 0);
}

TEST_F(Network, DisconnectAndReconnect) {
  TestReader reader;
  Connect(reader, 1);
  EXPECT_EQ(host->SocketClientConnect("127.0.0.1", reader.Port(), 1), 1) << "same host and port: kept";
  // Hosts are compared as given: a name for the same machine still counts as another host.
  EXPECT_EQ(host->SocketClientConnect("LOCALHOST", reader.Port(), 1), 0) << "another host on an open entry";
  EXPECT_EQ(host->SocketClientConnect("127.0.0.1", reader.Port() + 1, 1), 0) << "another port on an open entry";
  EXPECT_EQ(host->SocketClientDisconnect(1), 1);
  EXPECT_EQ(host->ClientConnectionStatus(1), 0);
  EXPECT_EQ(host->GetLastErrorCode(1), 0);
  EXPECT_EQ(host->Media().Connection(1)->Port(), reader.Port()) << "the entry keeps its host and port";
  // Closes the old accepted socket before Connect accepts a new one into the same reader.
  reader.Hangup();
  Connect(reader, 1);
  host->SetActiveClientConnection(1);
  EXPECT_EQ(host->Request(Command::ActiveFirstRelay, Slots(1)), 1);
  EXPECT_EQ(reader.Read(8), "[01292A]");
}

TEST_F(Network, ReplySplitOverSegmentsAndBurstsIsKeptWhole) {
  TestReader reader;
  Connect(reader, 0);
  host->SetActiveClientConnection(0);
  host->Request(Command::RequestFirmwareVersion, Slots(1));
  reader.Read(8);
  // Several segments arrive before the host looks: nothing is lost.
  const std::string reply = ReplyFrame(0x01, 0x28, {0x02, 0x11});
  // One character per write with a pause between them, to spread the reply over many segments.
  // Pump starts only after the last one, so all of it is waiting by then.
  for (char c : reply) {
    reader.Write(std::string(1, c));
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(Pump(), 0x28);

  // A reply much longer than one chunk, written at once.
  host->Request(Command::RequestMobileImage, Slots(1));
  reader.Read(8);
  // A status byte, 78000 image bytes, nine ASCII digits and two closing bytes, 78012 in all. The
  // digits are all '1' (0x31), which gives the number 111111111 checked below.
  const test::Bytes payload =
      test::Concat({{0x00}, test::Repeat(0x5A, 78000), test::Repeat(0x31, 9), {0xAA, 0xBB}});
  // Written from another thread because a blocking send can stall once the socket buffers are
  // full, and only the Pump on this thread empties them. Doing both on one thread could hang.
  std::thread writer([&] { reader.Write(ReplyFrame(0x01, 0x04, payload)); });
  EXPECT_EQ(Pump(10000ms), 0x04);
  writer.join();
  uint32_t number = 0;
  EXPECT_EQ(host->Protocol().GetRequestMobileImage(nullptr, nullptr, &number, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(number, 111111111u);
}

TEST_F(Network, ReaderHangingUpMidReply) {
  TestReader reader;
  Connect(reader, 0);
  host->SetActiveClientConnection(0);
  host->Request(Command::RequestReaderStatus, Slots(1));
  reader.Read(8);
  reader.Write("{0103");
  // Pumping before the hangup lets the host take in the fragment first, so what follows tests a
  // reply that has been started and not merely an idle connection.
  EXPECT_EQ(Pump(200ms), -3);
  reader.Hangup();
  ASSERT_TRUE(Eventually([&] { return host->ClientConnectionStatus(0) == 0; }));
  EXPECT_EQ(host->GetLastErrorCode(0), 0) << "closed without error";
  EXPECT_EQ(Pump(100ms), -3) << "the half reply never completes";
  EXPECT_EQ(host->Request(Command::RequestReaderStatus, Slots(1)), 0) << "nothing to send on";
}

TEST_F(Network, IndexRules) {
  cMidiaController& media = host->Media();
  EXPECT_EQ(host->SetActiveClientConnection(-1), 0);
  // Selecting an entry that was never opened succeeds and grows the list up to it: index 3 gives
  // four entries.
  EXPECT_EQ(host->SetActiveClientConnection(3), 1);
  EXPECT_EQ(media.ConnectionCount(), 4);
  EXPECT_EQ(host->GetLastErrorCode(9), 0);
  EXPECT_EQ(media.ConnectionCount(), 4) << "GetLastErrorCode never grows the list";
  // Disconnecting an unused entry also succeeds and creates it, so the count goes from 4 to 7.
  EXPECT_EQ(host->SocketClientDisconnect(6), 1);
  EXPECT_EQ(media.ConnectionCount(), 7);
  // The values just outside both ends of the range. Each call must refuse them, and the count
  // after the loop shows that none of them grew the list.
  for (int32_t index : {-1, cMidiaController::kMaxConnectionIndex + 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(host->SocketClientConnect("127.0.0.1", 3001, index), 0);
    EXPECT_EQ(host->ClientConnectionStatus(index), 0);
    EXPECT_EQ(host->GetLastErrorCode(index), 0);
    EXPECT_EQ(host->SocketClientDisconnect(index), 0);
    EXPECT_EQ(host->SetActiveClientConnection(index), 0);
  }
  EXPECT_EQ(media.ConnectionCount(), 7);
  EXPECT_EQ(host->SocketClientConnect(nullptr, 3001, 0), 0);
  EXPECT_EQ(host->SocketClientConnect("127.0.0.1", 0, 0), 0);
  // An empty list, or an entry that is not connected: nothing goes out.
  EXPECT_EQ(host->Request(Command::RequestEvent, Slots(1)), 0);
  EXPECT_EQ(host->BlockAvail(), -3);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

using namespace std::chrono_literals;

// What the next request gets after an exchange went wrong. The first
// request is ActiveFirstRelay (code 0x29), the next one
// ActiveBuzzerWithAmount (0x2B): a reply with the first code answering
// the second request is the fault.
struct ExchangeFault {
  const char* what;
  // Runs once the reader has taken the first request and before the host sends the next one.
  std::function<void(test::TestReader&, cControlador&)> afterFirstRequest;
  // Runs after the next request went out, or after it failed to.
  std::function<void(test::TestReader&)> afterNextRequest;
  // 1 when the whole request is sent, 0 when there is no connection to send it on.
  int32_t nextSent;    // the next request's result
  // A reply code, or -3 when no complete reply is expected.
  int32_t nextResult;  // what BlockAvail then reports
};

// At namespace scope, so the capture-free lambdas in the fault table can use them.
const std::string kFirstReply = test::ReplyFrame(0x01, 0x29, {0x00});
const std::string kNextReply = test::ReplyFrame(0x01, 0x2B, {0x00});

TEST_F(Network, WhatTheNextRequestGetsAfterAFault) {
  const ExchangeFault faults[] = {
      {"the reply comes after the host gave up on it",
       [](test::TestReader& r, cControlador&) {
         // BlockAvail is not called in this case, so the late reply is still waiting when the next
         // request is made, which has to drop it.
         r.Write(kFirstReply);
         std::this_thread::sleep_for(50ms);  // here before the next request
       },
       [](test::TestReader& r) { r.Write(kNextReply); }, 1, 0x2B},
      {"two replies in one read",
       [](test::TestReader& r, cControlador& host) {
         // Both copies arrive together and only the first is reported. The second must not answer
         // the next request, unlike the later case where the extra frame is sent after the first
         // was taken.
         r.Write(kFirstReply + kFirstReply);
         EXPECT_TRUE(Eventually([&] { return host.BlockAvail() == 0x29; }));
       },
       [](test::TestReader& r) { r.Write(kNextReply); }, 1, 0x2B},
      {"a partial reply, then the next request, then its tail and the next reply",
       [](test::TestReader& r, cControlador& host) {
         r.Write(kFirstReply.substr(0, 5));
         // Comparing the receive buffer proves that the host has taken in the five characters; -3
         // alone would also be true before they arrived.
         EXPECT_TRUE(Eventually([&] { return host.BlockAvail() == -3 && std::string(host.GetRecvBf()) == kFirstReply.substr(0, 5); }));
       },
       [](test::TestReader& r) {
         // The tail carries no opening brace of its own. The host must neither join it to the old
         // fragment nor let it spoil the reply sent 20 ms later.
         r.Write(kFirstReply.substr(5));
         std::this_thread::sleep_for(20ms);
         r.Write(kNextReply);
       },
       1, 0x2B},
      {"after a reply taken whole, the request does not look back: a frame the reader sent unasked in "
       "between is taken for the next reply",
       [](test::TestReader& r, cControlador& host) {
         r.Write(kFirstReply);
         EXPECT_TRUE(Eventually([&] { return host.BlockAvail() == 0x29; }));
         r.Write(kFirstReply);
         std::this_thread::sleep_for(50ms);
       },
       [](test::TestReader& r) { r.Write(kNextReply); }, 1, 0x29},
      {"the reader hangs up mid-reply",
       [](test::TestReader& r, cControlador& host) {
         r.Write(kFirstReply.substr(0, 5));
         EXPECT_TRUE(Eventually([&] { return host.BlockAvail() == -3 && std::string(host.GetRecvBf()) == kFirstReply.substr(0, 5); }));
         r.Hangup();
         EXPECT_TRUE(Eventually([&] { return host.ClientConnectionStatus(0) == 0; }));
       },
       [](test::TestReader&) {}, 0, -3},
  };
  for (const ExchangeFault& f : faults) {
    SCOPED_TRACE(f.what);
    // A fresh host for each case, so that no buffered bytes or connection state carry over from
    // the fault before.
    host = std::make_unique<cControlador>(frameLock, matchLock);
    host->CommunicationSetType(1);
    TestReader reader;
    Connect(reader, 0);
    host->SetActiveClientConnection(0);
    ASSERT_EQ(host->Request(Command::ActiveFirstRelay, Slots(1)), 1);
    reader.Read(8);
    f.afterFirstRequest(reader, *host);
    EXPECT_EQ(host->Request(Command::ActiveBuzzerWithAmount, Slots(1, 2)), f.nextSent);
    // The amount adds one byte, two hex digits, to the eight characters of a request without data.
    // When nothing was sent, reading would only wait out its timeout.
    if (f.nextSent == 1) reader.Read(10);
    f.afterNextRequest(reader);
    // Expecting -3 means waiting for the whole limit, so that case gets a short one.
    EXPECT_EQ(Pump(f.nextResult == -3 ? 200ms : 3000ms), f.nextResult);
    if (f.nextResult == 0x2B) {
      EXPECT_EQ(std::string(host->GetRecvBf()), kNextReply);
    } else if (f.nextResult == 0x29) {
      // The unasked frame and the reply came in one read: the frame first
      // (a host passes over its code), then the reply.
      EXPECT_EQ(std::string(host->GetRecvBf()), kFirstReply);
      EXPECT_EQ(Pump(3000ms), 0x2B);
      EXPECT_EQ(std::string(host->GetRecvBf()), kNextReply);
    }
  }
}

// A clean exchange on one connection says nothing of another: one that
// served no request meanwhile is drained before it sends.
TEST_F(Network, AConnectionSwitchedToDropsWhatWaitedOnIt) {
  TestReader first, second;
  Connect(first, 0);
  Connect(second, 1);
  // The buffer check at the end shows that the reply is exactly the expected one, not merely one
  // with the right code.
  const auto exchange = [&](int32_t index, TestReader& reader) {
    ASSERT_EQ(host->SetActiveClientConnection(index), 1);
    ASSERT_EQ(host->Request(Command::ActiveBuzzerWithAmount, Slots(1, 2)), 1);
    reader.Read(10);
    reader.Write(kNextReply);
    EXPECT_EQ(Pump(), 0x2B);
    EXPECT_EQ(std::string(host->GetRecvBf()), kNextReply);
  };
  // The second reader is served first, so its last exchange ended cleanly. The exchange with the
  // first reader in between is what makes the final switch drain the late frame; without draining,
  // Pump would return 0x29 instead of 0x2B.
  exchange(1, second);
  exchange(0, first);
  second.Write(kFirstReply);  // late, while the host talked to the first reader
  std::this_thread::sleep_for(50ms);
  exchange(1, second);
}

}  // namespace
}  // namespace tarvik
