// The queue of identification requests that connected readers push for the
// host, in arrival order, with one answer slot for the request at the
// front. Every operation takes the match lock; a connection thread waits
// for its answer on a condition, not by polling.
//
// Each request carries a ticket of its own: a connection thread takes the
// answer to the request it queued, even when two readers share a remote
// address (one gateway, one host). The ticket leads straight to the
// request, so no operation searches the queue, however many readers wait.
// Only the thread whose request is at the front is woken when its answer
// arrives, not every waiting thread.
//
// An answer belongs to a request: one stored while nothing is queued, or
// one that answers a fetched request that has been withdrawn since, is
// dropped rather than handed to the next reader. An answer stored for the
// front request before the host fetched it stays.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "protocol/display_frame.h"
#include "protocol/record_sizes.h"

namespace tarvik {

// How a thread waits for the answer to its request. Notify is called under
// the match lock when the thread should look again; Wait is called with
// the match lock held, may release it while it waits, and returns false
// when nobody is left to send the answer to.
class AnswerWaiter {
 public:
  virtual void Notify() = 0;
  virtual bool Wait(std::unique_lock<std::mutex>& hold) = 0;

 protected:
  ~AnswerWaiter() = default;
};

struct Reply {
  uint8_t readerAddress = 0;
  int32_t userCode = 0;
  int32_t fingerId = 0;
  int32_t sampleNumber = 0;
  int32_t identificationTime = 0;
  std::string remoteAddress;
  uint8_t templateBlock[kTemplateBytes] = {};
  std::string requestText;
  AnswerWaiter* waiter = nullptr;  // the thread waiting for this answer
};

class cReplyFIFO {
 public:
  explicit cReplyFIFO(std::mutex& matchLock) : lock_(matchLock) {}

  // A queued request, as its connection thread knows it.
  class Ticket {
    friend class cReplyFIFO;
    std::list<Reply>::iterator at_;
    uint64_t generation_ = 0;
    bool queued_ = false;
  };

  // Queues a request (remote address trimmed of blanks) with the waiter
  // that will wait for its answer; its ticket. Nothing is queued while the
  // queue is stopped.
  Ticket Append(Reply reply, AnswerWaiter* waiter = nullptr);
  size_t Count();

  // A request waits and has not been copied out yet.
  bool ReadyForHost();
  // Copies the front request out (the texts without terminating zero) and
  // marks it taken; false, writing nothing, when the queue is empty.
  bool CopyOutFront(uint8_t* address, int32_t* userCode, int32_t* fingerId, int32_t* sampleNumber,
                    int32_t* identificationTime, char* remoteAddress, uint8_t* templateBlock, char* requestText);
  // Stores the host's answer for the front request as a display frame;
  // false when it answers no request and was dropped.
  bool StoreAnswer(uint8_t address, const uint8_t* text32, uint8_t finalByte);

  enum class Outcome { kAnswered, kStopped, kAbandoned };
  // Waits until the request of `ticket` is at the front and answered, then
  // takes the answer (74 characters) and removes the request. The request
  // is withdrawn instead when the queue is stopped (kStopped) or when the
  // waiter finds nobody left to send the answer to (kAbandoned).
  Outcome WaitForAnswer(const Ticket& ticket, char* frame74, AnswerWaiter& waiter);

  // Wakes every waiter for good and withdraws every request (the server
  // stops); Resume lets new requests in. Both empty the answer slot.
  void Stop();
  void Resume();

 private:
  // The ticket's request is still queued: no stop has withdrawn it.
  bool Live(const Ticket& t) const { return t.queued_ && t.generation_ == generation_; }
  void TakeFront(char* frame74);
  void Withdraw(std::list<Reply>::iterator at);
  void ClearAnswer();
  void WakeFront();

  std::mutex& lock_;
  std::list<Reply> records_;
  bool taken_ = false;
  bool answerReady_ = false;
  // The host fetched a request that was withdrawn before it answered: its
  // next answer, unless it fetches another request first, is for nobody.
  bool answerOwedToNobody_ = false;
  char frame_[kDisplayFrameLength] = {};
  uint64_t generation_ = 0;  // counts the stops: tickets of before are void
  bool stopped_ = false;
};

}  // namespace tarvik
