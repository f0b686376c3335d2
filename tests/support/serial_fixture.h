// A media controller on the serial transport with a test line open, and a
// protocol object on it: what a host has after CommunicationSetType(0) and
// OpenPort.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "support/test_line.h"
#include "transport/cMidiaController.h"

namespace tarvik::test {

// The media controller as the protocol's link, counting what the reads took.
struct CountingLink final : ByteLink {
  explicit CountingLink(ByteLink& inner) : inner(inner) {}
  int32_t Write(const uint8_t* data, int32_t count) override { return inner.Write(data, count); }
  int32_t Read(uint8_t* chunk, int32_t capacity, int waitMs) override {
    const int32_t n = inner.Read(chunk, capacity, waitMs);
    if (n > 0) taken += n;
    return n;
  }
  void DiscardInput() override { inner.DiscardInput(); }
  ByteLink& inner;
  int32_t taken = 0;  // bytes read since the fixture last looked
};

struct SerialFixture : ::testing::Test {
  TestLine line;
  cMidiaController media;
  CountingLink link{media};
  cFIM fim;
  std::unique_ptr<cBioProtocol> protocol = std::make_unique<cBioProtocol>(&link);

  void SetUp() override {
    TARVIK_REQUIRE_LINE(line);
    protocol->SetFIM(&fim);
    media.CommunicationSetType(cMidiaController::kSerial);
    ASSERT_EQ(media.SerialPort().OpenPort(line.LibraryPort().c_str(), 115200), 1) << line.LibraryPort();
  }

  // The reader sends one chunk; the host calls the reply pump until all of
  // it was taken. The results of the calls that took bytes.
  std::vector<int32_t> Feed(const std::string& chunk) {
    line.Write(chunk);
    std::vector<int32_t> results;
    size_t taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (taken < chunk.size() && std::chrono::steady_clock::now() < deadline) {
      link.taken = 0;
      const int32_t r = protocol->ReceiveReply();
      taken += static_cast<size_t>(link.taken);
      if (link.taken > 0) results.push_back(r);
    }
    return results;
  }

  // The result of the call that took the chunk's last byte.
  int32_t FeedLast(const std::string& chunk) {
    const auto results = Feed(chunk);
    return results.empty() ? -100 : results.back();
  }

  std::string Received() const { return protocol->ReceiveBuffer().Text(); }
};

}  // namespace tarvik::test
