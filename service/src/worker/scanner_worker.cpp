/*
 * Serves the commands addressed to the scanner one at a time: it checks the user number, runs the
 * enrolment on a second thread while this one beats, then stores both templates and closes the
 * command. A database error drops the connection, and after the usual pause the next pass opens
 * and checks a new one.
 */
#include "scanner_worker.h"

#include <chrono>
#include <future>
#include <memory>

#include "db/schema.h"
#include "db/store.h"
#include "heartbeat.h"
#include "log.h"
#include "tarvik.h"

namespace tarvikd {

namespace {

constexpr int kPollMs = 500;
constexpr auto kLongestEnrolment = std::chrono::seconds(120);  // then the worker falls silent and is restarted

struct Enrolled {
  bool ok = false;
  std::string first, second, samples;
};

// Runs on the second thread and touches neither the database nor the heartbeat. When the scanner
// check fails, ok stays false and the strings empty, so the caller tests ok before using them.
Enrolled Enrol(int64_t user) {
  Enrolled e;
  if (VerifyHamster() != 1) return e;
  char samples[TARVIK_SAMPLE_TEXT_BYTES] = {};
  uint8_t a[TARVIK_TEMPLATE_BYTES], b[TARVIK_TEMPLATE_BYTES];
  e.ok = RegisterUserInHamsterFingkey(static_cast<int32_t>(user), samples, a, b) == 1;
  e.first.assign(reinterpret_cast<const char*>(a), sizeof a);
  e.second.assign(reinterpret_cast<const char*>(b), sizeof b);
  e.samples = samples;
  return e;
}

}  // namespace

int RunScannerWorker(const Config& config, int heartbeatFd) {
  Heartbeat beat(heartbeatFd);
  std::unique_ptr<db::Database> db;
  while (!stopRequested) {
    beat.Beat();
    try {
      if (!db) {
        db = db::Database::Open(config.databaseUrl);
        if (db::CurrentVersion(*db) != db::SchemaVersion()) throw db::Error("schema not this service's", true);
      }
      for (const db::Command& c : db::WaitingCommands(*db, {"scanner"})) {
        // Text that does not start with a number gives 0 and is refused below, as 70000 is for
        // being over the limit.
        const int64_t user = std::strtoll(c.argument.c_str(), nullptr, 10);
        if (c.kind != "enrol" || user <= 0 || user > 65535) {
          db::FinishCommand(*db, c.id, false,
                            c.kind != "enrol" ? "unknown command " + c.kind : "no user number 1 to 65535");
          continue;
        }
        Log("enrolment of user %lld: waiting for the finger", static_cast<long long>(user));
        // The wait for the finger runs aside, so that the worker still beats.
        auto job = std::async(std::launch::async, Enrol, user);
        const auto end = std::chrono::steady_clock::now() + kLongestEnrolment;
        while (job.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < end)
          beat.Beat();
        // Returns at once when the result is ready; past the limit it blocks, without a beat,
        // until the enrolment ends.
        const Enrolled e = job.get();
        if (!e.ok) {
          db::FinishCommand(*db, c.id, false, "not enrolled: no scanner, or the finger was not taken");
          Log("enrolment of user %lld failed", static_cast<long long>(user));
          continue;
        }
        // Stored before the command is closed, so a database error here leaves the command open
        // rather than marked done.
        db::StoreEnrolment(*db, user, e.first, e.second);
        db::FinishCommand(*db, c.id, true, e.samples);
        Log("user %lld enrolled: %s", static_cast<long long>(user), e.samples.c_str());
      }
    } catch (const db::Error& e) {
      Log("database unavailable: %s", e.what());
      db.reset();
    }
    Pause(beat, kPollMs);
  }
  return 0;
}

}  // namespace tarvikd
