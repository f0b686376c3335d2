// Reply assembly from the chunks that come back on a real serial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/arrival_pace.h"
#include "support/serial_fixture.h"

namespace tarvik {
namespace {

using Assembly = test::SerialFixture;

struct ChunkCase {
  const char* what;
  std::vector<std::string> chunks;
  std::vector<int32_t> results;  // of the read that took each chunk's last byte
  const char* received;          // the receive buffer as text afterwards
};

const ChunkCase kChunkCases[] = {
    {"a reply in three reads", {"{0103", "0004", "08}"}, {0, 0, 12}, "{0103000408}"},
    {"a reply in one read", {"{0103000408}"}, {12}, "{0103000408}"},
    {"a line ending after the reply keeps the assembly going",
     {"{0103000408}\r\n", "{01"},
     {0, 0},
     "{01"},
    {"a chunk without { while idle is dropped, even a reply's tail", {"0004", "08}"}, {0, 0}, ""},
    {"a chunk that starts with { replaces the partial reply",
     {"{0103AAAA", "{0103", "000509}"},
     {0, 0, 12},
     "{0103000509}"},
    {"a reply that starts over a longer partial one ends at its own length",
     {"{0103AAAAAAAAAA", "{01", "03", "000408}"},
     {0, 0, 0, 12},
     "{0103000408}"},
    {"a } inside a chunk does not end the reply", {"{01}03", "0004", "08}"}, {0, 0, 13}, "{01}030004" "08}"},
};

// When the next piece of a frame is due: as long after the last piece as
// that one came after the one before; a frame's first piece sets no pace.
struct PaceCase {
  const char* what;
  std::vector<std::pair<int, bool>> pieces;  // arrival (ms), opens a frame
  int deadlineMs;
  bool dueAfter;
};

const PaceCase kPaceCases[] = {
    {"a first piece alone: the next may come at once", {{0, true}}, 16, false},
    {"bursts 5 ms apart, the next due at 10 ms, before the deadline", {{0, true}, {5, false}}, 16, false},
    {"bursts 5 ms apart, the next due at 10 ms, after the deadline", {{0, true}, {5, false}}, 8, true},
    {"the latest gap counts", {{0, true}, {9, false}, {10, false}}, 12, false},
    {"a new frame forgets the last one's pace", {{0, true}, {1, false}, {20, true}}, 25, false},
    {"a piece late against its pace: the next is due after it", {{0, true}, {4, false}, {12, false}}, 16, true},
};

TEST(ArrivalPace, TheNextPieceIsDueAfterTheLastGap) {
  for (const auto& c : kPaceCases) {
    SCOPED_TRACE(c.what);
    const ArrivalPace::Clock::time_point start{};
    ArrivalPace pace;
    for (const auto& [ms, opens] : c.pieces) pace.Arrived(start + std::chrono::milliseconds(ms), opens);
    EXPECT_EQ(pace.DueAfter(start + std::chrono::milliseconds(c.deadlineMs)), c.dueAfter);
  }
}

TEST_F(Assembly, ChunksBecomeReplies) {
  for (const auto& c : kChunkCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(FeedLast("{}"), 2);        // back to idle
    protocol->SendCommand(0x01, 0x03);  // the next read starts from a clear buffer
    line.Read(8);
    std::vector<int32_t> results;
    for (const auto& chunk : c.chunks) results.push_back(FeedLast(chunk));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(Received(), c.received);
  }
}

// A late reply and the answer right behind it, in one read: two replies,
// one a call; a request drops the second when it was not taken.
TEST_F(Assembly, TwoRepliesInOneReadAreTwoReplies) {
  for (bool takeBoth : {true, false}) {
    SCOPED_TRACE(takeBoth);
    protocol->SendCommand(0x01, 0x03);
    line.Read(8);
    line.Write("{0103000408}{0103000509}");
    int32_t first = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (first == 0 && std::chrono::steady_clock::now() < deadline) first = protocol->ReceiveReply();
    EXPECT_EQ(first, 12);
    EXPECT_EQ(Received(), "{0103000408}");
    if (takeBoth) {
      EXPECT_EQ(protocol->ReceiveReply(), 12) << "the second, without a read";
      EXPECT_EQ(Received(), "{0103000509}");
    }
  }
  protocol->SendCommand(0x01, 0x03);
  line.Read(8);
  EXPECT_EQ(protocol->ReceiveReply(), 0) << "what came before the request is gone";
}

TEST_F(Assembly, NothingOnTheLineReadsAsNothing) {
  EXPECT_EQ(protocol->ReceiveReply(), 0);
  EXPECT_EQ(link.taken, 0);
}

TEST_F(Assembly, ReplyThatOutgrowsTheReceiveBufferIsDroppedAndReportedOnce) {
  protocol->SendCommand(0x01, 0x26);
  const std::string block(cMidiaController::kChunkSize, 'A');
  std::vector<int32_t> results = Feed("{" + block.substr(1));
  size_t sent = cMidiaController::kChunkSize;
  while (sent + block.size() <= FrameBuffer::kSize + block.size()) {
    for (int32_t r : Feed(block)) results.push_back(r);
    sent += block.size();
  }
  for (int32_t r : Feed("00}")) results.push_back(r);  // the tail arrives while idle

  EXPECT_EQ(std::count(results.begin(), results.end(), cBioProtocol::kReplyOverflow), 1);
  EXPECT_EQ(std::count_if(results.begin(), results.end(), [](int32_t r) { return r > 0; }), 0);
  EXPECT_LE(protocol->ReceiveBuffer().WrittenExtent(), FrameBuffer::kSize);

  // The next reply assembles normally.
  EXPECT_EQ(FeedLast("{0103000408}"), 12);
  EXPECT_EQ(std::string(Received(), 0, 12), "{0103000408}");
}

TEST_F(Assembly, ReplyThatFillsTheReceiveBufferExactlyIsKept) {
  protocol->SendCommand(0x00, 0x26);  // its address, 00, is the reply's
  std::string reply = "{" + std::string(FrameBuffer::kSize - 2, '0') + "}";
  int32_t last = 0;
  for (size_t at = 0; at < reply.size(); at += cMidiaController::kChunkSize)
    last = FeedLast(reply.substr(at, cMidiaController::kChunkSize));
  EXPECT_EQ(last, static_cast<int32_t>(FrameBuffer::kSize));
  EXPECT_EQ(std::string(Received()), reply);
}

TEST_F(Assembly, OtherTransportTypesReceiveNothing) {
  media.CommunicationSetType(7);
  line.Write("{0103000408}");
  EXPECT_EQ(protocol->ReceiveReply(), 0);
  EXPECT_EQ(protocol->SendCommand(0x01, 0x03), 0);
  media.CommunicationSetType(cMidiaController::kTcpClient);  // empty list
  EXPECT_EQ(protocol->SendCommand(0x01, 0x03), 0);
  EXPECT_EQ(protocol->ReceiveReply(), 0);
  media.CommunicationSetType(cMidiaController::kSerial);
  EXPECT_EQ(protocol->ReceiveReply(), 12) << "the reply waited on the line";
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// What waits on the line when a request goes out answers nothing asked now
// (a reply the host gave up on): the request drops it.
TEST_F(Assembly, ARequestDropsWhatWaitedOnTheLine) {
  line.Write("{0129002A}");  // late, for an earlier request
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(protocol->SendCommand(0x01, 0x2B), 8);
  EXPECT_EQ(line.Read(8), "[012B2C]");
  EXPECT_EQ(FeedLast("{012B002C}"), 10);
  EXPECT_EQ(Received(), "{012B002C}");
}

}  // namespace
}  // namespace tarvik
