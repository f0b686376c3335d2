#include "server/cReplyFIFO.h"

#include <algorithm>
#include <cstring>

namespace tarvik {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

uint64_t cReplyFIFO::Append(Reply reply) {
  std::lock_guard<std::mutex> hold(lock_);
  reply.remoteAddress = Trimmed(reply.remoteAddress);
  reply.ticket = nextTicket_++;
  records_.push_back(std::move(reply));
  return records_.back().ticket;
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
  answerOwedToNobody_ = false;
  const Reply& r = records_.front();
  Put(address, r.readerAddress);
  Put(userCode, r.userCode);
  Put(fingerId, r.fingerId);
  Put(sampleNumber, r.sampleNumber);
  Put(identificationTime, r.identificationTime);
  if (remoteAddress != nullptr) std::memcpy(remoteAddress, r.remoteAddress.data(), r.remoteAddress.size());
  if (templateBlock != nullptr) std::memcpy(templateBlock, r.templateBlock, kTemplateBytes);
  if (requestText != nullptr) std::memcpy(requestText, r.requestText.data(), r.requestText.size());
  return true;
}

bool cReplyFIFO::StoreAnswer(uint8_t address, const uint8_t* text32, uint8_t finalByte) {
  std::lock_guard<std::mutex> hold(lock_);
  if (records_.empty() || answerOwedToNobody_) {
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
void cReplyFIFO::Withdraw(uint64_t ticket) {
  const auto it = std::find_if(records_.begin(), records_.end(), [&](const Reply& r) { return r.ticket == ticket; });
  if (it == records_.end()) return;
  if (it == records_.begin()) {
    if (taken_ && !answerReady_) answerOwedToNobody_ = true;  // the host is still deciding
    taken_ = false;
    ClearAnswer();
  }
  records_.erase(it);
  WakeFront();
}

cReplyFIFO::Outcome cReplyFIFO::WaitForAnswer(uint64_t ticket, char* frame74, AnswerWaiter& waiter) {
  std::unique_lock<std::mutex> hold(lock_);
  auto setWaiter = [&](AnswerWaiter* w) {
    for (Reply& r : records_)
      if (r.ticket == ticket) r.waiter = w;
  };
  auto answered = [&] { return !records_.empty() && records_.front().ticket == ticket && answerReady_; };
  setWaiter(&waiter);
  while (!stopped_ && !answered()) {
    if (!waiter.Wait(hold) && !stopped_ && !answered()) {
      setWaiter(nullptr);
      Withdraw(ticket);
      return Outcome::kAbandoned;
    }
  }
  setWaiter(nullptr);
  if (!stopped_) {
    TakeFront(frame74);
    return Outcome::kAnswered;
  }
  Withdraw(ticket);
  return Outcome::kStopped;
}

void cReplyFIFO::Stop() {
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = true;
  // Every request is withdrawn: one the host fetched and is still deciding
  // on gets no answer any more.
  if (taken_ && !answerReady_) answerOwedToNobody_ = true;
  taken_ = false;
  ClearAnswer();
  for (Reply& r : records_)
    if (r.waiter != nullptr) r.waiter->Notify();
}

void cReplyFIFO::Resume() {
  std::lock_guard<std::mutex> hold(lock_);
  stopped_ = false;
  ClearAnswer();
}

}  // namespace tarvik
