// The command table against the frames it produces: every row's code,
// address rule, frame length and mode flag, with no transport open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"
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
      case command::kCapacitive: EXPECT_EQ(protocol->GetCapacitiveMode(), 1); break;
      case command::kPattern3040: EXPECT_EQ(protocol->GetPattern3040Mode(), 1); break;
      case command::kMobile: EXPECT_EQ(protocol->GetMobileMode(), 1); break;
      case command::kSchool: EXPECT_EQ(protocol->GetSchoolMode(), 1); break;
      case command::kNone:
        EXPECT_EQ(protocol->GetCapacitiveMode() + protocol->GetPattern3040Mode() + protocol->GetMobileMode() +
                      protocol->GetSchoolMode(),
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
  EXPECT_EQ(protocol->GetCapacitiveMode(), 1);
  EXPECT_STREQ(protocol->TransmitBuffer().Text(), "");
}

}  // namespace
}  // namespace tarvik
