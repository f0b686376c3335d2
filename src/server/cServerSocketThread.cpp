#include "server/cServerSocketThread.h"

#include <algorithm>
#include <chrono>

#include "server/cReplyFIFO.h"
#include "server/cSocketThread.h"

namespace tarvik {

namespace {

constexpr int kAcceptSliceMs = 1000;
constexpr auto kUnloadWait = std::chrono::milliseconds(1500);
// When accepting fails (out of descriptors, say) the listener stays ready:
// retrying at once would spin. The wait grows from the first to the last.
constexpr int kFirstBackoffMs = 10;
constexpr int kLastBackoffMs = 500;

// Ends our hold on a thread. The thread library may report a thread that is
// already gone (winpthread does, at times, under Wine); that must not end
// the host's process from a destructor.
void Detach(std::thread& t) {
  try {
    if (t.joinable()) t.detach();
  } catch (const std::system_error&) {
    // Neither joinable nor detachable: the handle is let go as it is,
    // rather than destroyed while it still counts as joinable.
    new std::thread(std::move(t));
  }
}

void Join(std::thread& t) {
  try {
    if (t.joinable()) t.join();
  } catch (const std::system_error&) {
    Detach(t);
  }
}

}  // namespace

cServerSocketThread::cServerSocketThread(const ServerContext& context) : context_(context) {
  context_.stopping = &stopping_;
}

cServerSocketThread::~cServerSocketThread() { Stop(); }

bool cServerSocketThread::Start(int32_t port) {
  if (port <= 0 || port > 65535) return false;
  if (active_) return static_cast<uint16_t>(port) == port_;
  auto wake = std::make_unique<platform::WakeSignal>();
  auto listener = std::make_unique<platform::TcpListener>(*wake);
  int32_t error = 0;
  if (!listener->Listen(static_cast<uint16_t>(port), error)) return false;
  wake_ = std::move(wake);
  listener_ = std::move(listener);
  port_ = static_cast<uint16_t>(port);
  context_.queue.Resume();
  stopping_ = false;
  acceptorDone_ = false;
  try {
    acceptor_ = std::thread([this] {
      // Nothing thrown in a thread of ours may end the host's process.
      try {
        AcceptLoop();
        std::lock_guard<std::mutex> hold(sessionsLock_);
        acceptorDone_ = true;
        sessionEnded_.notify_all();
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    listener_.reset();
    wake_.reset();
    return false;
  }
  active_ = true;
  return true;
}

void cServerSocketThread::AcceptLoop() {
  int backoffMs = 0;
  for (;;) {
    platform::IoResult outcome;
    std::unique_ptr<platform::TcpConnection> connection = listener_->Accept(kAcceptSliceMs, outcome);
    Reap(false);
    if (outcome.status == platform::Io::kWoken) return;
    if (outcome.status == platform::Io::kError) {
      backoffMs = std::min(kLastBackoffMs, backoffMs == 0 ? kFirstBackoffMs : 2 * backoffMs);
      if (wake_->Wait(backoffMs)) return;
      continue;
    }
    if (!connection) continue;
    backoffMs = 0;
    std::lock_guard<std::mutex> hold(sessionsLock_);
    // A connection that gets no object or no thread (out of memory, out of
    // threads) is closed; the server goes on accepting.
    try {
      sessions_.emplace_back();
    } catch (const std::exception&) {
      continue;
    }
    Session& session = sessions_.back();
    try {
      session.connection = std::make_unique<cSocketThread>(context_, std::move(connection));
      session.thread = std::thread([this, &session] { Serve(session); });
    } catch (const std::exception&) {
      sessions_.pop_back();
    }
  }
}

void cServerSocketThread::Serve(Session& session) {
  platform::RaiseThreadPriority();
  try {
    session.connection->ClientExecute();
  } catch (...) {
    // The connection ends with its thread.
  }
  try {
    std::lock_guard<std::mutex> hold(sessionsLock_);
    session.done = true;
    sessionEnded_.notify_all();
  } catch (...) {
  }
}

// Joins the threads that have ended (all of them when `all`).
void cServerSocketThread::Reap(bool all) {
  std::list<Session> ended;
  {
    std::lock_guard<std::mutex> hold(sessionsLock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      auto next = std::next(it);
      if (all || it->done) ended.splice(ended.end(), sessions_, it);
      it = next;
    }
  }
  for (Session& s : ended)
    Join(s.thread);
}

void cServerSocketThread::Halt(bool join) {
  if (!active_) return;
  stopping_ = true;
  wake_->Raise();
  context_.queue.Stop();
  if (join) {
    Join(acceptor_);
    Reap(true);
  } else {
    // Wait until every thread has left our objects, then let it go.
    std::unique_lock<std::mutex> hold(sessionsLock_);
    sessionEnded_.wait_for(hold, kUnloadWait, [&] {
      return acceptorDone_ && std::all_of(sessions_.begin(), sessions_.end(), [](const Session& s) { return s.done; });
    });
    Detach(acceptor_);
    for (Session& s : sessions_)
      Detach(s.thread);
    sessions_.clear();
  }
  listener_.reset();
  wake_.reset();
  active_ = false;
}

bool cServerSocketThread::Stop() {
  Halt(true);
  return !active_;
}

void cServerSocketThread::StopForUnload() { Halt(platform::CanJoinThreadsWhileUnloading()); }

int32_t cServerSocketThread::MatchReady() { return context_.queue.ReadyForHost() ? 1 : 0; }

int32_t cServerSocketThread::GetMatchData(uint8_t* address, int32_t* userCode, int32_t* fingerId,
                                          int32_t* sampleNumber, int32_t* identificationTime, char* remoteAddress,
                                          uint8_t* templateBlock, char* requestText) {
  return context_.queue.CopyOutFront(address, userCode, fingerId, sampleNumber, identificationTime, remoteAddress,
                                     templateBlock, requestText)
             ? 1
             : 0;
}

int32_t cServerSocketThread::SendMatchReply(int32_t address, const uint8_t* text32, int32_t finalByte) {
  if (text32 == nullptr) return 0;
  return context_.queue.StoreAnswer(static_cast<uint8_t>(address), text32, static_cast<uint8_t>(finalByte)) ? 1 : 0;
}

}  // namespace tarvik
