#include "server/cServerSocketThread.h"

#include <chrono>
#include <cstring>

#include "interface/cControlador.h"
#include "server/cReplyFIFO.h"
#include "server/cSocketThread.h"

namespace tarvik {

namespace {

constexpr int kAcceptSliceMs = 1000;
constexpr auto kUnloadWait = std::chrono::milliseconds(1500);

}  // namespace

cServerSocketThread::cServerSocketThread(cControlador& controller, std::mutex& frameLock)
    : controller_(controller), frameLock_(frameLock) {}

cServerSocketThread::~cServerSocketThread() { Stop(); }

cReplyFIFO& cServerSocketThread::Queue() { return controller_.ReplyQueue(); }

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
  Queue().Resume();
  acceptorDone_ = false;
  try {
    acceptor_ = std::thread([this] {
      // Nothing thrown in a thread of ours may end the host's process.
      try {
        AcceptLoop();
      } catch (...) {
      }
      acceptorDone_ = true;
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
  while (!wake_->Raised()) {
    std::unique_ptr<platform::TcpConnection> connection = listener_->Accept(kAcceptSliceMs);
    Reap(false);
    if (!connection) continue;
    std::lock_guard<std::mutex> hold(sessionsLock_);
    sessions_.emplace_back();
    Session& session = sessions_.back();
    session.connection = std::make_unique<cSocketThread>(*this, std::move(connection));
    try {
      session.thread = std::thread([&session] {
        platform::RaiseThreadPriority();
        try {
          session.connection->ClientExecute();
        } catch (...) {
          // The connection ends with its thread.
        }
        session.done = true;
      });
    } catch (const std::system_error&) {
      sessions_.pop_back();  // no thread: the connection closes with it
    }
  }
}

// Joins the threads that have ended (all of them when `all`).
void cServerSocketThread::Reap(bool all) {
  std::list<Session> ended;
  {
    std::lock_guard<std::mutex> hold(sessionsLock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (all || it->done) {
        auto next = std::next(it);
        ended.splice(ended.end(), sessions_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (Session& s : ended)
    if (s.thread.joinable()) s.thread.join();
}

void cServerSocketThread::Halt(bool join) {
  if (!active_) return;
  wake_->Raise();
  Queue().Stop();
  if (join) {
    if (acceptor_.joinable()) acceptor_.join();
    Reap(true);
  } else {
    // Wait until every thread has left our objects, then let it go.
    const auto deadline = std::chrono::steady_clock::now() + kUnloadWait;
    auto allDone = [&] {
      std::lock_guard<std::mutex> hold(sessionsLock_);
      for (const Session& s : sessions_)
        if (!s.done) return false;
      return acceptorDone_.load();
    };
    while (!allDone() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (acceptor_.joinable()) acceptor_.detach();
    for (Session& s : sessions_)
      if (s.thread.joinable()) s.thread.detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them reach their exit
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

int32_t cServerSocketThread::MatchReady() { return Queue().ReadyForHost() ? 1 : 0; }

int32_t cServerSocketThread::GetMatchData(uint8_t* address, int32_t* userCode, int32_t* fingerId,
                                          int32_t* sampleNumber, int32_t* identificationTime, char* remoteAddress,
                                          uint8_t* templateBlock, char* requestText) {
  return Queue().CopyOutFront(address, userCode, fingerId, sampleNumber, identificationTime, remoteAddress,
                              templateBlock, requestText)
             ? 1
             : 0;
}

int32_t cServerSocketThread::SendMatchReply(int32_t address, const uint8_t* text32, int32_t finalByte) {
  if (text32 == nullptr) return 0;
  Queue().StoreAnswer(static_cast<uint8_t>(address), text32, static_cast<uint8_t>(finalByte));
  return 1;
}

}  // namespace tarvik
