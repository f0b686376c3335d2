// A serial line for tests: one end for the library, the other played by the
// test as the reader. Linux: a pty pair (the library opens the pty, the test
// holds its master). Windows under Wine: two COM ports joined by socat,
// prepared by scripts/wine-run.sh.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvik::test {

class TestLine {
 public:
  TestLine();
  ~TestLine();
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;

  // False when this machine offers no line; Why() says what is missing.
  bool Available() const { return available_; }
  const std::string& Why() const { return why_; }

  // The name to give OpenPort.
  const std::string& LibraryPort() const { return libraryPort_; }

  // Writes bytes as the reader.
  void Write(const std::string& bytes);
  // Reads as the reader until `expected` bytes arrived or the time is up.
  std::string Read(size_t expected, std::chrono::milliseconds within = std::chrono::milliseconds(2000));

 private:
  bool available_ = false;
  std::string why_;
  std::string libraryPort_;
  intptr_t peer_ = -1;  // master fd, or the reader COM port's handle
};

}  // namespace tarvik::test

// Skips the current test when no line can be made here.
#define TARVIK_REQUIRE_LINE(line) \
  if (!(line).Available()) GTEST_SKIP() << (line).Why()
