// The command table against the frames it produces: every row's code,
// address rule, frame length and mode flag, with no transport open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"
#include "protocol/record_builders.h"
#include "transport/cMidiaController.h"

namespace tarvik {
namespace {

uint8_t HexByte(const std::string& s, size_t at) {
  return static_cast<uint8_t>(std::stoi(s.substr(at, 2), nullptr, 16));
}

TEST(CommandCatalogue, EveryRowBuildsTheFrameItDeclares) {
  cMidiaController media;  // no transport: every request reports 0
  auto protocol = std::make_unique<cBioProtocol>(&media);
  std::vector<uint8_t> scratch(FrameBuffer::kSize, 0);
  const uint8_t* block = scratch.data();
  // Every argument a pointer to zeros; integer arguments read its low bits.
  Slots args;
  {
    Slots all(block, block, block, block, block, block, block, block, block, block, block, block, block, block,
              block, block, block, block, block, block, block, block, block, block, block, block, block, block);
    args = all;
  }
  const uint8_t lowByte = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(block));

  for (size_t i = 0; i < static_cast<size_t>(Command::kCount); ++i) {
    const auto c = static_cast<Command>(i);
    const command::Row& row = CommandRow(c);
    SCOPED_TRACE(row.name);
    protocol = std::make_unique<cBioProtocol>(&media);
    EXPECT_EQ(SendRequest(*protocol, c, args), 0) << "nothing went out";
    const std::string frame = protocol->TransmitBuffer().Text();
    if (c == Command::SetSmartCardPIN || c == Command::SetSmartCardReaderKey) {
      EXPECT_EQ(frame, "") << "a secret is not kept";
      continue;
    }
    // Their block length is an argument: a pointer's low bits here, far
    // beyond what a frame holds, so nothing is built.
    if (c == Command::RecordPatternCapacitive || c == Command::RecordSmartCard) continue;
    ASSERT_GE(frame.size(), 8u) << "the frame stays in the transmit buffer";
    EXPECT_EQ(HexByte(frame, 3), row.code);
    const uint8_t address = row.address == command::kGiven ? lowByte : row.address == command::kZero ? 0 : 254;
    EXPECT_EQ(HexByte(frame, 1), address);
    if (row.builder == nullptr) {
      EXPECT_EQ(2 * LayoutPayloadBytes(row.layout) + 8, row.frameLength) << row.layout;
    }
    if (row.frameLength > 0) {
      EXPECT_EQ(static_cast<int32_t>(frame.size()), row.frameLength);
    }
    switch (row.mode) {
      case command::kCapacitive: EXPECT_EQ(protocol->State().capacitiveMode, 1); break;
      case command::kPattern3040: EXPECT_EQ(protocol->State().pattern3040Mode, 1); break;
      case command::kMobile: EXPECT_EQ(protocol->State().mobileMode, 1); break;
      case command::kSchool: EXPECT_EQ(protocol->State().schoolMode, 1); break;
      case command::kNone:
        EXPECT_EQ(protocol->State().capacitiveMode + protocol->State().pattern3040Mode + protocol->State().mobileMode +
                      protocol->State().schoolMode,
                  0);
        break;
    }
  }
}

TEST(CommandCatalogue, ModeFlagIsSetEvenWhenTheFrameCannotBeBuilt) {
  cMidiaController media;
  auto protocol = std::make_unique<cBioProtocol>(&media);
  // ChangeSpecificData without its blocks: nothing is built, the flag is up.
  EXPECT_EQ(SendRequest(*protocol, Command::ChangeSpecificData, Slots(1, 1000)), 0);
  EXPECT_EQ(protocol->State().capacitiveMode, 1);
  EXPECT_STREQ(protocol->TransmitBuffer().Text(), "");
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

// A long capacitive pattern or smart-card block goes out at exactly the
// length given (its 16-bit field carries the low bits); one whose frame
// would not fit builds nothing.
TEST(CommandCatalogue, LongRecordsKeepTheirWholeLength) {
  cMidiaController media;
  cBioProtocol protocol(&media);
  const std::vector<uint8_t> block(cBioProtocol::kMaxPayload, 0x5A);
  const uint8_t attributes[4] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    std::function<FrameSent(uint32_t)> send;
    size_t header;
  };
  const Case cases[] = {
      {"capacitive pattern",
       [&](uint32_t n) {
         return SendRecordPatternCapacitive(protocol, 1, 1000, block.data(), 5, attributes, block.data(), 6, n,
                                            block.data());
       },
       60},
      {"smart card",
       [&](uint32_t n) { return SendRecordSmartCard(protocol, 1, 2, block.data(), 3, attributes, n, block.data()); },
       31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameSent sent = c.send(70000);
    EXPECT_EQ(sent.length, static_cast<int32_t>(8 + 2 * (c.header + 70000)));
    const std::string frame = protocol.TransmitBuffer().Text();
    ASSERT_EQ(frame.size(), static_cast<size_t>(sent.length));
    EXPECT_EQ(frame.substr(5 + 2 * (c.header - 2), 4), "1170") << "the length field: 70000's low 16 bits";

    const uint32_t tooLong = static_cast<uint32_t>(cBioProtocol::kMaxPayload - c.header + 1);
    EXPECT_EQ(c.send(tooLong).sent, 0);
    EXPECT_EQ(protocol.TransmitBuffer().Text(), frame) << "nothing built";
    EXPECT_EQ(c.send(tooLong - 1).length, static_cast<int32_t>(FrameBuffer::kSize)) << "the longest that fits";
  }
}

}  // namespace
}  // namespace tarvik
