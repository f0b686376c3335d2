#include "server/cServerSocketThread.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "server/cReplyFIFO.h"
#include "server/cSocketThread.h"

namespace tarvik {

namespace {

constexpr int kAcceptSliceMs = 1000;
// When accepting fails (out of descriptors, say) the listener stays ready:
// retrying at once would spin. The wait grows from the first to the last.
constexpr int kFirstBackoffMs = 10;
constexpr int kLastBackoffMs = 500;

}  // namespace

cServerSocketThread::cServerSocketThread(const ServerContext& context) : context_(context) {
  context_.searches = &pool_;
}

cServerSocketThread::~cServerSocketThread() {
  // The library's root is never destroyed while the server listens (it
  // holds the library: see LibraryRoot), so this stop is an owner's own,
  // on its own thread. At process exit nothing is waited for, and what the
  // threads use stays as it is.
  if (platform::ProcessExiting()) {
    if (active_) Abandon();
    return;
  }
  Stop();
}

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
  // A run of its own: a search left over from the last one keeps its stop.
  stop_ = std::make_shared<ServerStop>();
  context_.stop = stop_;
  acceptorDone_ = false;
  library_.Take();
  if (!acceptor_.Start(&cServerSocketThread::RunAcceptor, this)) {
    listener_.reset();
    wake_.reset();
    library_.Release();
    return false;
  }
  active_ = true;
  return true;
}

void cServerSocketThread::RunAcceptor(void* raw) {
  auto* self = static_cast<cServerSocketThread*>(raw);
  // Nothing thrown in a thread of ours may end the host's process.
  try {
    self->AcceptLoop();
  } catch (...) {
  }
  try {
    std::lock_guard<std::mutex> hold(self->sessionsLock_);
    self->acceptorDone_ = true;
    self->sessionEnded_.notify_all();
  } catch (...) {
  }
}

void cServerSocketThread::RunSession(void* raw) {
  auto* session = static_cast<Session*>(raw);
  session->server->Serve(*session);
}

void cServerSocketThread::AcceptLoop() {
  int backoffMs = 0;
  for (;;) {
    platform::IoResult outcome;
    std::unique_ptr<platform::TcpConnection> connection = listener_->Accept(kAcceptSliceMs, outcome);
    // A stop comes first: the threads that ended are the stop's to see to.
    if (outcome.status == platform::Io::kWoken) return;
    Reap(false);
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
    session.server = this;
    try {
      session.connection = std::make_unique<cSocketThread>(context_, std::move(connection));
    } catch (const std::exception&) {
      sessions_.pop_back();
      continue;
    }
    if (!session.thread.Start(&cServerSocketThread::RunSession, &session)) sessions_.pop_back();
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
  for (Session& s : ended) s.thread.Join();
}

// Leaves the sessions, the listener and the wake signal as they are, never
// freed: threads that may still use them keep them.
void cServerSocketThread::Abandon() {
  for (Session& s : sessions_) s.connection.release();
  new std::list<Session>(std::move(sessions_));
  sessions_.clear();
  listener_.release();
  wake_.release();
}

bool cServerSocketThread::Stop() {
  if (!active_) return true;
  const auto grace = std::chrono::steady_clock::now() + context_.times.stopGrace;
  // The queue first: a search that the stop cuts short must find it
  // closed, so that no request is queued, or answered, as not found.
  context_.queue.Stop();
  stop_->Raise();
  wake_->Raise();
  acceptor_.Join();
  Reap(true);  // each connection's wait for a search ends within the grace
  if (!pool_.Shutdown(grace)) platform::StayResident();
  listener_.reset();
  wake_.reset();
  active_ = false;
  // Last: no thread of ours runs our code now but one left in the SDK,
  // for which the library is resident.
  library_.Release();
  return true;
}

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
