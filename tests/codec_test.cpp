// Request frames, byte-exact, from the generic builders; the hexadecimal
// codec; the transmit buffer's contents between frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "protocol/hex_codec.h"
#include "protocol/reply_cursor.h"
#include "transport/cMidiaController.h"

namespace tarvik {
namespace {

// The protocol object keeps pointers to media and fim. Members are destroyed in reverse order, so
// declaring it last means it goes before the objects it points to. Sent reads the frame from the
// transmit buffer, where it stays even though no transport carries it away.
struct Protocol : ::testing::Test {
  cMidiaController media;  // no transport open: sends report 0
  cFIM fim;
  std::unique_ptr<cBioProtocol> protocol = std::make_unique<cBioProtocol>(&media);
  void SetUp() override { protocol->SetFIM(&fim); }
  std::string Sent() const { return protocol->TransmitBuffer().Text(); }
};

// One row gives the input for a builder and the frame expected from it. For kWord the value comes
// from word and the request holds only address and command; the other builders take their payload
// from request.
struct FrameCase {
  const char* what;
  std::vector<uint8_t> request;  // address, command, then the payload
  enum Builder { kCommand, kByte, kWord, kBlock } builder;
  uint32_t word;
  const char* frame;
  uint8_t checksum;
};

// A frame is '[', then address, command, payload and checksum as two hexadecimal digits per byte,
// then ']'. The checksum is the low 8 bits of the sum of the bytes before it: FE + 11 + 80 = 18F,
// which is sent as 8F.
const FrameCase kFrames[] = {
    {"address and command only", {0x01, 0x03}, FrameCase::kCommand, 0, "[010304]", 0x04},
    {"checksum keeps its low 8 bits", {0xFE, 0x11, 0x80}, FrameCase::kByte, 0, "[FE11808F]", 0x8F},
    {"16-bit value, high byte first", {0x02, 0x08}, FrameCase::kWord, 0x00FF, "[020800FF09]", 0x09},
    {"16-bit value above FFFF keeps its low 16 bits", {0x0A, 0x08}, FrameCase::kWord, 0x12345, "[0A0823457A]", 0x7A},
    {"text payload travels as ASCII codes", {0x03, 0x22, 'A', 'B', '7'}, FrameCase::kBlock, 0, "[0322414237DF]", 0xDF},
    {"empty block is the bare frame", {0x01, 0x03}, FrameCase::kBlock, 0, "[010304]", 0x04},
};

TEST_F(Protocol, BuildersWriteExactFrames) {
  for (const auto& c : kFrames) {
    SCOPED_TRACE(c.what);
    const uint8_t address = c.request[0], command = c.request[1];
    switch (c.builder) {
      case FrameCase::kCommand: protocol->SendCommand(address, command); break;
      case FrameCase::kByte: protocol->SendByte(address, command, c.request[2]); break;
      case FrameCase::kWord: protocol->SendWord(address, command, c.word); break;
      case FrameCase::kBlock:
        protocol->SendBlock(address, command, c.request.data() + 2, static_cast<int32_t>(c.request.size() - 2));
        break;
    }
    EXPECT_EQ(Sent(), c.frame);
    EXPECT_EQ(protocol->GetTransmitChecksum(), c.checksum);
    // The flag records that a request was built and handed over. It is true here although no
    // transport is open and the send itself reports 0.
    EXPECT_TRUE(protocol->GetRequestSent());
  }
}

// The 64-byte block takes 8 + 2 * 64 = 136 characters and the command after it only 8. Old digits
// left behind the closing bracket would become part of the text, so everything from index 8 on
// must be zero.
TEST_F(Protocol, ShorterFrameAfterLongerLeavesOnlyZerosBehind) {
  std::vector<uint8_t> banner(64, ' ');
  protocol->SendBlock(0x01, 0x26, banner.data(), 64);
  ASSERT_EQ(Sent().size(), 136u);
  protocol->SendCommand(0x07, 0xF1);
  EXPECT_EQ(Sent(), "[07F1F8]");
  const uint8_t* tx = protocol->TransmitBuffer().Data();
  for (size_t i = 8; i < FrameBuffer::kSize; ++i) ASSERT_EQ(tx[i], 0) << "at " << i;
}

TEST_F(Protocol, CapacitiveWordSetsItsModeFlagAndSendsTheSameFrame) {
  protocol->SendWordCapacitive(0x02, 0x12, 0x0102);
  EXPECT_EQ(Sent(), "[0212010217]");
  EXPECT_EQ(protocol->State().capacitiveMode, 1);
}

// A frame takes 8 characters plus two for each payload byte, and kMaxPayload is the payload that
// brings this to exactly kSize. The terminator that strlen finds therefore lies just past those
// characters.
TEST_F(Protocol, LargestFrameFillsTheBufferAndALargerOneIsRefused) {
  std::vector<uint8_t> payload(cBioProtocol::kMaxPayload + 1, 0x11);
  protocol->SendBlock(0x01, 0x13, payload.data(), cBioProtocol::kMaxPayload);
  const size_t full = std::strlen(protocol->TransmitBuffer().Text());
  EXPECT_EQ(full, FrameBuffer::kSize);
  EXPECT_EQ(protocol->TransmitBuffer().Text()[full - 1], ']');

  // A short, known frame goes first, so that any change made by the two refused calls would be
  // visible.
  protocol->SendCommand(0x01, 0x03);
  EXPECT_EQ(protocol->SendBlock(0x01, 0x13, payload.data(), cBioProtocol::kMaxPayload + 1), 0);
  EXPECT_EQ(protocol->SendBlock(0x01, 0x13, payload.data(), -1), 0);
  EXPECT_EQ(Sent(), "[010304]") << "a refused frame leaves the last one in place";
}

// A character that is not an upper-case digit counts as 0 for its own half only; the other half of
// the pair keeps its value.
TEST(HexCodec, DigitsPairsAndNibbles) {
  EXPECT_EQ(hex::DecodePair('3', 'f'), 0x30) << "lower case decodes as 0";
  EXPECT_EQ(hex::DecodePair('3', 'F'), 0x3F);
  EXPECT_EQ(hex::DecodePair('G', '1'), 0x01);
  EXPECT_EQ(hex::EncodeNibble(0x1A), 'A') << "only the low 4 bits count";
  EXPECT_EQ(hex::EncodeNibble(9), '9');
}

// A long run decodes in one pass: every character pair, in the buffer and
// running past its end, gives the bytes and the sum that byte-by-byte
// reading gives.
TEST(HexCodec, ARunDecodesAsItsBytesOneByOne) {
  std::vector<uint8_t> text = {'{'};
  // The second characters include the neighbours of the valid ranges: '/' and ':' on either side
  // of 0 to 9, '@' and 'G' on either side of A to F. With 12 for each of the 256 first characters,
  // the run is 3072 bytes long.
  for (int high = 0; high < 256; ++high)
    for (int low : std::initializer_list<int>{'0', '9', 'A', 'F', 'a', 'G', '/', ':', '@', 0x00, 0xFF, high}) {
      text.push_back(static_cast<uint8_t>(high));
      text.push_back(static_cast<uint8_t>(low));
    }
  const size_t bytes = (text.size() - 1) / 2;
  // The second pass asks for 3 bytes more than the text holds, so both ways of reading must also
  // agree on what the end yields and where the cursor stops.
  for (size_t beyond : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(beyond);
    // Starting the sums at 7 shows that a run adds to the sum so far and does not start it afresh.
    uint8_t sumRun = 7, sumOne = 7;
    std::vector<uint8_t> run(bytes + beyond), one(bytes + beyond);
    ReplyCursor a(text.data(), text.size(), sumRun), b(text.data(), text.size(), sumOne);
    a.Bytes(run.data(), run.size());
    for (uint8_t& out : one) out = b.Byte();
    EXPECT_EQ(run, one);
    EXPECT_EQ(sumRun, sumOne);
    EXPECT_EQ(a.Position(), b.Position());
  }
}

// A run of digits only, as frames are, and the same run with any one
// character in place of one of its digits, first, inside or last: each
// decodes, and sums, as byte-by-byte reading does.
TEST(HexCodec, ARunOfDigitsWithOneStrayCharacter) {
  // Every byte value appears once, giving 512 digits after the opening brace. Byte k has its
  // digits at 1 + 2k and 2 + 2k.
  std::vector<uint8_t> digits = {'{'};
  for (int value = 0; value < 256; ++value) {
    digits.push_back(hex::EncodeNibble(static_cast<uint32_t>(value) >> 4));
    digits.push_back(hex::EncodeNibble(static_cast<uint32_t>(value)));
  }
  const size_t bytes = (digits.size() - 1) / 2;
  const auto sameAsOneByOne = [&](const std::vector<uint8_t>& text) {
    uint8_t sumRun = 3, sumOne = 3;
    std::vector<uint8_t> run(bytes), one(bytes);
    ReplyCursor a(text.data(), text.size(), sumRun), b(text.data(), text.size(), sumOne);
    a.Bytes(run.data(), run.size());
    for (uint8_t& out : one) out = b.Byte();
    return run == one && sumRun == sumOne && a.Position() == b.Position();
  };
  EXPECT_TRUE(sameAsOneByOne(digits));
  // These are the high and low digit of the first byte, the high digit of byte 127 in the middle,
  // and the low digit of the last byte.
  for (size_t at : {size_t{1}, size_t{2}, size_t{255}, digits.size() - 1}) {
    for (int c = 0; c < 256; ++c) {
      std::vector<uint8_t> text = digits;
      text[at] = static_cast<uint8_t>(c);
      EXPECT_TRUE(sameAsOneByOne(text)) << "character " << c << " at " << at;
    }
  }
}

TEST_F(Protocol, HexTextIntoTheFimWorkArea) {
  const auto decode = [&](const std::string& text) {
    // Without clearing, bytes from the previous text could pass for the result of this one.
    fim.Clear();
    protocol->DecodeHexTextToFIM(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  };
  decode("0A1B");
  EXPECT_EQ(fim.Data()[0], 0x0A);
  EXPECT_EQ(fim.Data()[1], 0x1B);
  decode("0a1b");
  EXPECT_EQ(fim.Data()[0], 0x00);
  EXPECT_EQ(fim.Data()[1], 0x10);
  decode("ABC");
  EXPECT_EQ(fim.Data()[1], 0xC0) << "a missing second digit counts as 0";

  // A text longer than the area converts only what fits.
  decode(std::string(2000, 'F'));
  for (size_t i = 0; i < cFIM::kSize; ++i) ASSERT_EQ(fim.Data()[i], 0xFF);
}

}  // namespace
}  // namespace tarvik
