// The anchor of the server benchmarks: the plainest thread-per-connection
// server that keeps the same rules as Tarvik's for the load it is given.
// One thread accepts; one thread a reader, one step above normal priority,
// reads with blocking reads that give up after 5 s, assembles "{...}"
// frames, answers any frame with a 74-character display frame and hands
// identification requests (code 0x16) to the host one at a time in arrival
// order, waiting on a condition of its own for the answer; the next request
// is ready for the host once the answered thread has taken its answer.
// With a search given, a template request is first handed to one of a
// fixed set of search threads, and its connection thread waits on a
// condition of its own for the match. Stopping shuts every socket down and
// joins every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// What the host copies out of a waiting request, for either server (the
// fields and sizes of GetMatchData).
struct MatchRequest {
  uint8_t address = 0;
  int32_t userCode = 0, fingerId = 0, sampleNumber = 0, milliseconds = 0;
  char remote[16] = {};
  uint8_t templ[404] = {};
  char text[16] = {};
};

// A search's match: the user, finger and sample found (user 0: none).
struct Found {
  int32_t userCode = 0, fingerId = 0, sampleNumber = 0;
};
using Search = std::function<Found(const uint8_t* template404)>;

class MinimalServer {
 public:
  // Before Start: template requests go through `search` on `threads` threads.
  void SetSearch(Search search, size_t threads);
  bool Start(uint16_t port);
  void Stop();

  // The host's side, as Tarvik's MatchReady, GetMatchData, SendMatchReply.
  bool Ready();
  bool Take(MatchRequest& out);
  bool Answer(uint8_t address, const char* text32);

 private:
  struct Waiting {
    MatchRequest request;
    bool answered = false;
    char frame[74] = {};
    std::condition_variable wake;
  };
  struct SearchJob {
    const uint8_t* templ = nullptr;
    Found found;
    bool done = false;
    std::condition_variable wake;
  };
  void Accept();
  void Serve(int fd);
  bool WaitForAnswer(Waiting& w);
  Found SearchOnPool(const uint8_t* templ);
  void SearchThread();

  int listener_ = -1;
  std::thread acceptor_;
  std::mutex lock_;
  bool stopping_ = false;
  std::set<int> open_;
  std::list<std::thread> threads_;
  std::deque<Waiting*> queue_;
  bool taken_ = false;

  Search search_;
  size_t searchThreads_ = 0;
  std::mutex searchLock_;
  std::condition_variable searchWork_;
  std::deque<SearchJob*> searches_;
  bool searchesEnd_ = false;
  std::vector<std::thread> searchers_;
};

}  // namespace bench
