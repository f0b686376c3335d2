// A network reader for tests: a TCP server on 127.0.0.1 that the library
// connects to and that the test drives by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvik::test {

class TestReader {
 public:
  TestReader();  // listens on an ephemeral port
  ~TestReader();
  TestReader(const TestReader&) = delete;
  TestReader& operator=(const TestReader&) = delete;

  uint16_t Port() const { return port_; }
  // Waits for the library's connection.
  bool Accept(std::chrono::milliseconds within = std::chrono::milliseconds(3000));
  void Write(const std::string& bytes);
  std::string Read(size_t expected, std::chrono::milliseconds within = std::chrono::milliseconds(3000));
  // Closes the accepted connection (the reader hangs up).
  void Hangup();

  // A port on 127.0.0.1 where nothing listens.
  static uint16_t UnusedPort();

 private:
  intptr_t listener_ = -1;
  intptr_t client_ = -1;
  uint16_t port_ = 0;
};

}  // namespace tarvik::test

namespace tarvik::test {

// A reader that connects to the library's server and pushes frames.
class PushingReader {
 public:
  explicit PushingReader(uint16_t port);
  ~PushingReader();
  PushingReader(const PushingReader&) = delete;
  PushingReader& operator=(const PushingReader&) = delete;

  bool Connected() const;
  void Write(const std::string& bytes);
  std::string Read(size_t expected, std::chrono::milliseconds within = std::chrono::milliseconds(3000));
  // True when the server closed the connection within the time.
  bool ClosedByServer(std::chrono::milliseconds within = std::chrono::milliseconds(3000));
  // Ends the reader's side: its sending side only (it can still read),
  // the whole socket, or the whole socket with a reset.
  enum class Hangup { kSendingSide, kClose, kReset };
  void HangUp(Hangup how);

 private:
  intptr_t socket_ = -1;
};

}  // namespace tarvik::test
