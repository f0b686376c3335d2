/*
 * Connection threads queue requests here and sleep until the host's answer arrives, with a single
 * frame buffer serving whichever request is at the front. A request passes from Append through
 * CopyOutFront and StoreAnswer to WaitForAnswer, which removes it. The queue, the flags and the
 * frame change only under the shared lock, and the private helpers expect their caller to hold it.
 */
#include "server/cReplyFIFO.h"

#include <cstring>

#include "protocol/output_values.h"

namespace tarvik {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // For " ab " first is 1 and the last non-blank is 2, so two characters are kept.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

cReplyFIFO::Ticket cReplyFIFO::Append(Reply reply, AnswerWaiter* waiter) {
  reply.remoteAddress = Trimmed(reply.remoteAddress);
  reply.waiter = waiter;
  std::lock_guard<std::mutex> hold(lock_);
  Ticket t;
  // This ticket keeps queued_ false, so WaitForAnswer returns kStopped at once.
  if (stopped_) return t;
  records_.push_back(std::move(reply));
  // List iterators survive the insertion and removal of other elements, so the ticket stays good
  // until its own request goes.
  t.at_ = std::prev(records_.end());
  t.generation_ = generation_;
  t.queued_ = true;
  return t;
}

size_t cReplyFIFO::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return records_.size();
}

bool cReplyFIFO::ReadyForHost() {
  std::lock_guard<std::mutex> hold(lock_);
  return !records_.empty() && !taken_;
}

bool cReplyFIFO::CopyOutFront(uint8_t* address, int32_t* userCode, int32_t* fingerId, int32_t* sampleNumber,
                              int32_t* identificationTime, char* remoteAddress, uint8_t* templateBlock,
                              char* requestText) {
  std::lock_guard<std::mutex> hold(lock_);
  if (records_.empty()) return false;
  taken_ = true;
  // A new fetch ends the debt: the next answer is meant for this request.
  answerOwedToNobody_ = false;
  const Reply& r = records_.front();
  Put(address, r.readerAddress);
  Put(userCode, r.userCode);
  Put(fingerId, r.fingerId);
  Put(sampleNumber, r.sampleNumber);
  Put(identificationTime, r.identificationTime);
  if (remoteAddress != nullptr) std::memcpy(remoteAddress, r.remoteAddress.data(), r.remoteAddress.size());
  PutBlock(templateBlock, r.templateBlock, kTemplateBytes);
  if (requestText != nullptr) std::memcpy(requestText, r.requestText.data(), r.requestText.size());
  return true;
}

bool cReplyFIFO::StoreAnswer(uint8_t address, const uint8_t* text32, uint8_t finalByte) {
  std::lock_guard<std::mutex> hold(lock_);
  if (records_.empty() || answerOwedToNobody_) {
    // One dropped answer settles the debt, so the following one is accepted.
    answerOwedToNobody_ = false;
    return false;
  }
  BuildDisplayFrame(address, text32, finalByte, frame_);
  answerReady_ = true;
  WakeFront();
  return true;
}

void cReplyFIFO::WakeFront() {
  if (!records_.empty() && records_.front().waiter != nullptr) records_.front().waiter->Notify();
}

void cReplyFIFO::ClearAnswer() {
  answerReady_ = false;
  std::memset(frame_, 0, sizeof frame_);
}

void cReplyFIFO::TakeFront(char* frame74) {
  std::memcpy(frame74, frame_, kDisplayFrameLength);
  ClearAnswer();
  taken_ = false;
  records_.pop_front();
}

// Nobody will send this request's answer: it leaves the queue, and when it
// was the front its answer slot is emptied.
void cReplyFIFO::Withdraw(std::list<Reply>::iterator it) {
  if (it == records_.begin()) {
    // Tested before the two lines below reset both flags; an answer already stored leaves nothing
    // owed.
    if (taken_ && !answerReady_) answerOwedToNobody_ = true;  // the host is still deciding
    taken_ = false;
    ClearAnswer();
  }
  records_.erase(it);
  WakeFront();
}

cReplyFIFO::Outcome cReplyFIFO::WaitForAnswer(const Ticket& ticket, char* frame74, AnswerWaiter& waiter) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!Live(ticket)) return Outcome::kStopped;
  ticket.at_->waiter = &waiter;
  auto answered = [&] { return ticket.at_ == records_.begin() && answerReady_; };
  // Live comes first because a stop clears the list, and the ticket's iterator must not be
  // compared after that.
  while (Live(ticket) && !answered()) {
    // Wait may release the lock, so both conditions are tested again: an answer that came
    // meanwhile is still taken, and a stopped request is not erased twice.
    if (!waiter.Wait(hold) && Live(ticket) && !answered()) {
      Withdraw(ticket.at_);
      return Outcome::kAbandoned;
    }
  }
  if (!Live(ticket)) return Outcome::kStopped;
  TakeFront(frame74);
  return Outcome::kAnswered;
}

void cReplyFIFO::Stop() {
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = true;
  // Every request is withdrawn: one the host fetched and is still deciding
  // on gets no answer any more.
  if (taken_ && !answerReady_) answerOwedToNobody_ = true;
  taken_ = false;
  ClearAnswer();
  // Waiters are reached through the records, so they are notified before the list is cleared.
  for (Reply& r : records_)
    if (r.waiter != nullptr) r.waiter->Notify();
  // Withdrawn all at once: the woken threads find their tickets void and
  // leave without looking for their requests.
  records_.clear();
  // A ticket of generation 0 no longer matches 1, even after Resume.
  ++generation_;
}

// answerOwedToNobody_ is left standing, so a late answer to a request fetched before the stop is
// still dropped.
void cReplyFIFO::Resume() {
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = false;
  ClearAnswer();
}

}  // namespace tarvik
