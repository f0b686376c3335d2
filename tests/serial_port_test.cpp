// The serial port on a real line: settings read back from the driver,
// open/close rules, reads that do not wait, frames that reach the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "protocol/cBioProtocol.h"
#include "support/test_line.h"
#include "tarvik.h"
#include "transport/cMidiaController.h"
#include "transport/cSerialPort.h"

namespace tarvik {
namespace {

platform::LineSettings Settings(const cSerialPort& port) {
  platform::LineSettings s;
  EXPECT_TRUE(port.Line().QuerySettings(s));
  return s;
}

struct BaudCase {
  int32_t requested;
  uint32_t configured;
};

TEST(SerialPort, ConfiguresTheProtocolLineSettings) {
  const BaudCase cases[] = {
      {20000, 19200}, {115200, 115200}, {9600, 9600}, {-1, 19200},
#if !defined(_WIN32)
      // Rates outside the classic termios table go through BOTHER.
      {14400, 14400}, {56000, 56000}, {128000, 128000}, {256000, 256000},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    test::TestLine line;
    TARVIK_REQUIRE_LINE(line);
    cSerialPort port;
    ASSERT_EQ(port.OpenPort(line.LibraryPort().c_str(), c.requested), 1);
    const auto s = Settings(port);
    EXPECT_EQ(s.baud, c.configured);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_FALSE(s.parity);
    EXPECT_FALSE(s.twoStopBits);
    EXPECT_FALSE(s.flowControl);
    // DTR and RTS are not read back: a pty has no modem lines to report.
  }
}

TEST(SerialPort, BaudTableAcceptsExactlyTheProtocolRates) {
  for (int32_t baud : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
    EXPECT_EQ(cSerialPort::SelectBaud(baud), static_cast<uint32_t>(baud));
  for (int32_t baud : {0, 20000, 230400, 921600, -9600}) EXPECT_EQ(cSerialPort::SelectBaud(baud), 19200u);
  // The header's list, which the tool checks --baud against, is the same.
  const int32_t published[] = {TARVIK_BAUD_RATES};
  for (int32_t baud : published) EXPECT_EQ(cSerialPort::SelectBaud(baud), static_cast<uint32_t>(baud));
  EXPECT_EQ(sizeof published / sizeof published[0], 15u);
}

TEST(SerialPort, SecondOpenIsRefusedAndKeepsTheFirstSettings) {
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cSerialPort port;
  ASSERT_EQ(port.OpenPort(line.LibraryPort().c_str(), 115200), 1);
  EXPECT_EQ(port.OpenPort(line.LibraryPort().c_str(), 9600), 0);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(Settings(port).baud, 115200u);
}

TEST(SerialPort, APortHeldByAnotherOpenerCannotBeOpened) {
#if defined(_WIN32)
  // The port is opened without sharing; Windows' serial driver then refuses
  // a second opener, but Wine does not enforce sharing on COM devices.
  if (std::getenv("WINEPREFIX") != nullptr) GTEST_SKIP() << "Wine does not enforce exclusive COM ports";
#endif
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cSerialPort first, second;
  ASSERT_EQ(first.OpenPort(line.LibraryPort().c_str(), 115200), 1);
  EXPECT_EQ(second.OpenPort(line.LibraryPort().c_str(), 115200), 0);
  EXPECT_EQ(first.ClosePort(), 1);
  EXPECT_EQ(second.OpenPort(line.LibraryPort().c_str(), 115200), 1) << "free again after close";
}

TEST(SerialPort, CloseReportsWhetherAPortWasOpen) {
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cSerialPort port;
  EXPECT_EQ(port.ClosePort(), 0);
  ASSERT_EQ(port.OpenPort(line.LibraryPort().c_str(), 19200), 1);
  EXPECT_EQ(port.ClosePort(), 1);
  EXPECT_EQ(port.ClosePort(), 0);
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, NamesThatAreNoSerialLineAreRefused) {
  cSerialPort port;
  EXPECT_EQ(port.OpenPort(nullptr, 9600), 0);
  EXPECT_EQ(port.OpenPort("", 9600), 0);
  EXPECT_EQ(port.OpenPort("TARVIK-NO-SUCH-PORT", 9600), 0);
#if !defined(_WIN32)
  EXPECT_EQ(port.OpenPort("/etc/hostname", 9600), 0);
#endif
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, AReadWithNothingOnTheLineReturnsAtOnce) {
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cSerialPort port;
  ASSERT_EQ(port.OpenPort(line.LibraryPort().c_str(), 115200), 1);
  uint8_t buffer[cSerialPort::kReadSize];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, cSerialPort::kReadSize, 2), 0);
  // About 2 ms by design; the bound only says that a read never hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(SerialPort, ListingIsStableAndCounted) {
  cSerialPort port;
  EXPECT_EQ(port.GetNumPorts(), 0) << "no listing yet";
  const std::string first = port.GetListPorts();
  const std::string second = port.GetListPorts();
  EXPECT_EQ(first, second) << "a second listing replaces the first";
  int32_t items = 0;
  for (char c : first) items += c == '[';
  EXPECT_EQ(port.GetNumPorts(), items);
}

TEST(SerialPort, FramesGoOutOnTheLineAndRepliesComeBack) {
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cMidiaController media;
  cBioProtocol protocol(&media);
  media.CommunicationSetType(cMidiaController::kSerial);
  EXPECT_EQ(protocol.SendCommand(0x03, 0x00), 0) << "no port open yet";
  ASSERT_EQ(media.SerialPort().OpenPort(line.LibraryPort().c_str(), 115200), 1);

  EXPECT_EQ(protocol.SendCommand(0x03, 0x00), 8);
  EXPECT_EQ(line.Read(8), "[030003]");
  const uint8_t time[6] = {0x23, 0x59, 0x10, 0x18, 0x12, 0x25};
  EXPECT_EQ(protocol.SendBlock(0x01, 0x23, time, 6), 20);
  EXPECT_EQ(line.Read(20), "[0123235910181225FF]");

  line.Write("{0100FF}");
  int32_t n = 0;
  for (int i = 0; i < 1000 && n == 0; ++i) n = protocol.ReceiveReply();
  EXPECT_EQ(n, 8);
  EXPECT_STREQ(protocol.ReceiveBuffer().Text(), "{0100FF}");
}

}  // namespace
}  // namespace tarvik
