// The anchor of the server benchmark: the plainest thread-per-connection
// server that keeps the same rules as Tarvik's for the load it is given.
// One thread accepts; one thread a reader, one step above normal priority,
// reads with blocking reads that give up after 5 s, assembles "{...}"
// frames, answers any frame with a 74-character display frame and hands
// identification requests (code 0x16) to the host one at a time in arrival
// order, waiting on a condition of its own for the answer; the next request
// is ready for the host once the answered thread has taken its answer.
// Stopping shuts every socket down and joins every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace bench {

class MinimalServer {
 public:
  bool Start(uint16_t port);
  void Stop();

  // The host's side, as Tarvik's MatchReady, GetMatchData, SendMatchReply.
  bool Ready();
  bool Take(uint8_t& address);
  bool Answer(uint8_t address, const char* text32);

 private:
  struct Waiting {
    uint8_t address = 0;
    bool answered = false;
    char frame[74] = {};
    std::condition_variable wake;
  };
  void Accept();
  void Serve(int fd);
  bool WaitForAnswer(Waiting& w);

  int listener_ = -1;
  std::thread acceptor_;
  std::mutex lock_;
  bool stopping_ = false;
  std::set<int> open_;
  std::list<std::thread> threads_;
  std::deque<Waiting*> queue_;
  bool taken_ = false;
};

}  // namespace bench
