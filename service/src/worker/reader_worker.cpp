/*
 * Polls the readers assigned to one worker name in a single loop, in which each reader has its own
 * due time. A reader's turn first sends its waiting commands and user changes, then has the
 * Collector move events into the database, and last records the outcome, which sets when it is due
 * again. Readers at the same serial device or TCP address share one session, opened on first use
 * and dropped after a transport failure. A database error leaves the turn where it stands and
 * halts polling until a connection with the right schema is open again.
 */
#include "reader_worker.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "collector.h"
#include "db/schema.h"
#include "db/store.h"
#include "heartbeat.h"
#include "log.h"
#include "reader_requests.h"

namespace tarvikd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPagesPerTurn = 8;     // then the next reader on the line gets its turn
constexpr int kFirstRetryMs = 1000;  // a failed reader's pause, doubled up to the cap
constexpr int kLongestRetryMs = 60000;
constexpr int kOutboxPerTurn = 16;
constexpr int kLongestDatabaseRetryMs = 10000;  // a database back is noticed this soon

// From 0 the pauses run 1000, 2000, 4000 and so on to 32000, then stay at 60000.
int Grow(int ms) { return std::min(kLongestRetryMs, std::max(kFirstRetryMs, ms * 2)); }

// A serial line, or one TCP host:port: the readers on it share its session.
struct Line {
  cli::Options options;
  std::unique_ptr<cli::Session> session;
};

// config points into the caller's Config and line into the worker's lines_, so both must outlive
// this. The default due is the clock's epoch, which makes a new reader due at once.
struct ReaderState {
  const ReaderConfig* config;
  Line* line;
  Clock::time_point due{};
  int retryMs = 0;
  bool online = false;
  bool everTried = false;
};

class ReaderWorker {
 public:
  ReaderWorker(const Config& config, const std::string& name, int heartbeatFd)
      : config_(config), name_(name), beat_(heartbeatFd) {
    for (const ReaderConfig& r : config.readers) {
      if (r.Worker() != name) continue;
      const std::string key = r.serial.empty() ? "tcp " + r.tcp : "serial " + r.serial;
      auto& line = lines_[key];
      if (!line) {
        line = std::make_unique<Line>();
        line->options.serial = r.serial;
        line->options.baud = r.baud;
        line->options.tcp = r.tcp;
        line->options.timeoutMs = config.replyTimeoutMs;
        line->options.retries = 1;
        // The map already holds the new entry here, so connections number from 0 in order of
        // creation.
        line->options.connection = static_cast<int>(lines_.size() - 1);
        line->options.program = "tarvikd";
        line->options.quiet = true;
      }
      readers_.push_back({&r, line.get()});
    }
  }

  int Run() {
    if (readers_.empty()) {
      Log("no reader is driven by this worker");
      return 1;
    }
    while (!stopRequested) {
      beat_.Beat();
      if (!db_ && !OpenDatabase()) continue;
      for (ReaderState& r : readers_) {
        if (stopRequested || Clock::now() < r.due) continue;
        try {
          Serve(r);
        } catch (const db::Error& e) {
          // No other reader is tried without a database; their due times stay as they are.
          LoseDatabase(e);
          break;
        }
      }
      WaitForNextDue();
    }
    Log("stopped");
    return 0;
  }

 private:
  bool OpenDatabase() {
    try {
      db_ = db::Database::Open(config_.databaseUrl);
      // db_ is already set here, so the throw relies on LoseDatabase to drop it; otherwise Run
      // would go on to poll with the wrong schema.
      if (db::CurrentVersion(*db_) != db::SchemaVersion())
        throw db::Error("the database's schema is not this service's (the supervisor migrates it)", true);
      if (dbRetryMs_ > 0) Log("database back: collection resumes");
      dbRetryMs_ = 0;
      return true;
    } catch (const db::Error& e) {
      LoseDatabase(e);
      return false;
    }
  }

  // Nothing more is read or deleted until it is back.
  void LoseDatabase(const db::Error& e) {
    db_.reset();
    dbRetryMs_ = std::min(kLongestDatabaseRetryMs, Grow(dbRetryMs_));
    Log("database unavailable: %s: collection paused, retried in %d ms", e.what(), dbRetryMs_);
    Pause(beat_, dbRetryMs_);
  }

  void WaitForNextDue() {
    // The poll interval bounds the wait: at 5000 ms, with the nearest reader due in 60000, the
    // loop still wakes after 5000. A reader already overdue makes the wait negative and skips the
    // pause.
    auto next = Clock::now() + std::chrono::milliseconds(config_.pollIntervalMs);
    for (const ReaderState& r : readers_) next = std::min(next, r.due);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    if (ms > 0) Pause(beat_, static_cast<int>(ms));
  }

  std::string Failure(const cli::Session& s, int rc) const {
    if (rc == cli::kReaderStatus) return "the reader reported a non-zero status";
    return s.LastError().empty() ? "exchange failed (" + std::to_string(rc) + ")" : s.LastError();
  }

  void Serve(ReaderState& r) {
    r.everTried = true;
    const ReaderConfig& rc = *r.config;
    if (!r.line->session) {
      auto s = std::make_unique<cli::Session>(r.line->options);
      // Lets the session beat from inside an exchange, while Run's loop cannot.
      s->waiting = [this] { beat_.Beat(); };
      if (s->Open() != cli::kOk) {
        Fail(r, s->LastError(), false);
        return;
      }
      // Kept only once open: after a failed Open the line still has no session, and the next turn
      // builds a new one.
      r.line->session = std::move(s);
    }
    cli::Session& s = *r.line->session;
    s.SetAddress(rc.address);
    int rcCommands = Commands(r, s);
    if (rcCommands == cli::kOk) rcCommands = Outbox(r, s);
    // A refusal does not stop the turn: the reader is answering, so its events can still be
    // collected. Any other failure ends the turn before the collector runs.
    if (rcCommands != cli::kOk && rcCommands != cli::kReaderStatus) {
      Fail(r, Failure(s, rcCommands), rcCommands == cli::kTransport);
      return;
    }
    Collector collector(*db_, s, rc, config_);
    const TurnResult t = collector.Turn(kPagesPerTurn);
    // What the turn leaves to note goes in one transaction: a commit (and on
    // SQLite a sync) a turn rather than four, against every other worker's.
    db::Transaction notes(*db_);
    if (t.confirmed) db::ClearPendingDelete(*db_, rc.name);
    db::AddToCounter(*db_, rc.name, "exchanges", t.exchanges);
    db::AddToCounter(*db_, rc.name, "timeouts", t.timeouts);
    // Nothing succeeded in the whole turn, so the reader counts as offline; with 5 exchanges and 4
    // answered the next branch applies instead. Fail's own database write falls inside notes, so
    // the commit comes after it.
    if (t.rc != cli::kOk && t.answered == 0) {
      Fail(r, Failure(s, t.rc), t.rc == cli::kTransport);
      notes.Commit();
      return;
    }
    if (t.rc != cli::kOk) {
      // A reader that answers most requests is online: one lost or damaged
      // reply costs it no pause, only the settling of what it left open.
      const std::string error = Failure(s, t.rc);
      db::MarkStumble(*db_, rc.name, error, t.held);
      notes.Commit();
      Log("reader %s: %s; its turn again soon", rc.name.c_str(), error.c_str());
      if (t.rc == cli::kTransport) r.line->session.reset();
      r.online = true;
      r.retryMs = 0;
      // At most a second: a poll interval of 5000 ms gives 1000, one of 200 gives 200.
      r.due = Clock::now() + std::chrono::milliseconds(std::min(config_.pollIntervalMs, kFirstRetryMs));
      return;
    }
    db::MarkOnline(*db_, rc.name, t.held);
    notes.Commit();
    if (!r.online) Log("reader %s online (%lld events waiting)", rc.name.c_str(), static_cast<long long>(t.held));
    r.online = true;
    r.retryMs = 0;
    // More events make it due at once, but the readers after it in the list get their turn first.
    r.due = t.more ? Clock::now() : Clock::now() + std::chrono::milliseconds(config_.pollIntervalMs);
  }

  void Fail(ReaderState& r, const std::string& error, bool reopen) {
    r.retryMs = Grow(r.retryMs);
    r.due = Clock::now() + std::chrono::milliseconds(r.retryMs);
    // The session belongs to the line, so the next reader served on it, whichever that is, opens a
    // new one.
    if (reopen) r.line->session.reset();
    db::MarkOffline(*db_, r.config->name, error);
    Log("reader %s %s: %s; retried in %d ms", r.config->name.c_str(), r.online ? "offline" : "not answering",
        error.c_str(), r.retryMs);
    r.online = false;
  }

  // Set-clock requests left for this reader.
  int Commands(ReaderState& r, cli::Session& s) {
    for (const db::Command& c : db::WaitingCommands(*db_, {r.config->name})) {
      if (c.kind != "set_clock") {
        db::FinishCommand(*db_, c.id, false, "unknown command " + c.kind);
        continue;
      }
      const int rc = SetClock(s);
      if (rc != cli::kOk && rc != cli::kReaderStatus) return rc;  // tried again next turn
      // A refusal closes the command as failed, so unlike a lost reply it does not leave it
      // waiting.
      db::FinishCommand(*db_, c.id, rc == cli::kOk, rc == cli::kOk ? "clock set" : Failure(s, rc));
      Log("reader %s: clock %s", r.config->name.c_str(), rc == cli::kOk ? "set" : "not set: the reader refused");
    }
    return cli::kOk;
  }

  // The user changes this reader has not acknowledged, oldest first.
  int Outbox(ReaderState& r, cli::Session& s) {
    for (const db::OutboxEntry& e : db::Outbox(*db_, r.config->name, kOutboxPerTurn)) {
      int rc = cli::kOk;
      if (e.action == "put_user") {
        const auto user = db::User(*db_, e.userId);
        if (!user) {
          db::AcknowledgeOutbox(*db_, e.id);  // deleted since: its delete_user follows
          continue;
        }
        // With fewer than two templates stored, the user is sent without any.
        const bool both = user->templates.size() >= 2;
        rc = PutUser(s, user->id, user->name, both ? &user->templates[0] : nullptr,
                     both ? &user->templates[1] : nullptr);
      } else if (e.action == "delete_user") {
        rc = RemoveUser(s, e.userId);
      } else {
        db::FailOutbox(*db_, e.id, "unknown action " + e.action);
        continue;
      }
      // Stops at the first failed send, so that within a turn a later change does not overtake an
      // earlier one, such as a delete_user its put_user.
      if (rc != cli::kOk) {
        db::FailOutbox(*db_, e.id, Failure(s, rc));
        return rc;
      }
      db::AcknowledgeOutbox(*db_, e.id);
    }
    return cli::kOk;
  }

  const Config& config_;
  std::string name_;
  Heartbeat beat_;
  std::map<std::string, std::unique_ptr<Line>> lines_;
  std::vector<ReaderState> readers_;
  std::unique_ptr<db::Database> db_;
  int dbRetryMs_ = 0;
};

}  // namespace

int RunReaderWorker(const Config& config, const std::string& worker, int heartbeatFd) {
  return ReaderWorker(config, worker, heartbeatFd).Run();
}

}  // namespace tarvikd
