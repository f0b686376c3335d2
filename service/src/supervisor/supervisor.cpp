/*
 * Keeps the worker processes running and hosts the HTTP side in the same process. Run loads the
 * configuration, prepares the database, starts HTTP and the planned workers, then loops: Watch
 * collects heartbeats, Reap takes exits and sets restart times, Reload applies a changed
 * configuration, and Tend starts what is due and kills what is silent. These steps meet in plan_,
 * what should run, and workers_, what does or soon will. KeepConfig must succeed before the first
 * Start, because a worker reads the kept copy.
 */
#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "db/schema.h"
#include "db/store.h"
#include "log.h"
#include "worker_plan.h"
#include "http/http_service.h"

namespace tarvikd {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kHeartbeatFd = 3;  // in the worker
constexpr int kConfigFd = 4;
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 30000;
constexpr auto kSteadyRun = std::chrono::seconds(60);  // a worker that ran this long restarts at once
constexpr auto kStopGrace = std::chrono::seconds(15);  // after SIGTERM, before SIGKILL

// The handlers only set these flags; the work they ask for is done in Run's loop, outside signal
// context.
std::atomic<bool> termSignalled{false}, hupSignalled{false};

// A worker keeps its entry between runs, so that restartMs can grow: pid 0 means no process,
// beatFd -1 no pipe to watch.
struct Worker {
  std::string name;
  pid_t pid = 0;
  int beatFd = -1;
  Clock::time_point started{}, lastBeat{}, restartAt{}, stopDeadline{};
  int restartMs = 0;
  bool stopping = false;  // SIGTERM sent: restart (if still planned) once it exited
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<db::ReaderRow> ReaderRows(const Config& c) {
  std::vector<db::ReaderRow> rows;
  for (const ReaderConfig& r : c.readers) rows.push_back({r.name, r.Transport(), r.Worker(), r.address});
  return rows;
}

class Supervisor {
 public:
  Supervisor(std::string path, std::string self) : path_(std::move(path)), self_(std::move(self)) {}

  int Run() {
    std::vector<ConfigError> errors;
    const std::string text = ReadFile(path_);
    config_ = LoadConfig(path_, errors);
    if (!errors.empty()) {
      std::fputs(FormatConfigErrors(path_, errors).c_str(), stderr);
      return 1;
    }
    InstallSignals();
    // A SIGTERM during the wait for the database also makes PrepareDatabase return false; that is
    // an ordinary stop, so the status is 0.
    if (!KeepConfig(text) || !PrepareDatabase()) return termSignalled ? 0 : 1;
    StartHttp();
    plan_ = PlanWorkers(config_);
    for (const auto& [name, p] : plan_) Start(workers_[name] = Worker{name});
    Log("started: %zu workers, %zu readers", workers_.size(), config_.readers.size());
    // Watch paces the loop by waiting at most about 100 ms, so a signal is acted on soon after it
    // arrives.
    while (!termSignalled) {
      Watch();
      Reap();
      if (hupSignalled.exchange(false)) Reload();
      Tend();
    }
    StopAll();
    StopHttp();
    Log("stopped");
    return 0;
  }

 private:
  static void InstallSignals() {
    struct sigaction a {};
    a.sa_handler = [](int) { termSignalled = true; };
    sigaction(SIGTERM, &a, nullptr);
    sigaction(SIGINT, &a, nullptr);
    a.sa_handler = [](int) { hupSignalled = true; };
    sigaction(SIGHUP, &a, nullptr);
    signal(SIGPIPE, SIG_IGN);
  }

  // The accepted configuration, as the workers read it: a later bad edit of
  // the file reaches no worker restarted meanwhile.
  bool KeepConfig(const std::string& text) {
    // A file in memory without a path on disk. A worker opens it through /dev/fd/4, which on Linux
    // starts a fresh read at offset 0, so the offset that write leaves at the end does not matter.
    const int fd = memfd_create("tarvikd.toml", 0);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      Log("cannot keep the configuration: %s", std::strerror(errno));
      if (fd >= 0) close(fd);
      return false;
    }
    // The old copy goes only once the new one is complete: after a failed write, restarted workers
    // still get the previous configuration.
    if (configFd_ >= 0) close(configFd_);
    configFd_ = fd;
    return true;
  }

  // Migrates the schema and registers the readers, retrying while the
  // database is away.
  bool PrepareDatabase() {
    int retryMs = 0;
    while (!termSignalled) {
      try {
        auto db = db::Database::Open(config_.databaseUrl);
        db::Migrate(*db);
        db::RegisterReaders(*db, ReaderRows(config_));
        if (retryMs > 0) Log("database reached");
        return true;
      } catch (const db::Error& e) {
        // Only an unreachable database is worth waiting for; any other database error ends the
        // preparation.
        if (!e.unavailable()) {
          Log("database: %s", e.what());
          return false;
        }
        // The pauses run 500, 1000, 2000, 4000, 8000, 16000 and then stay at 30000 ms.
        retryMs = std::min(kLongestRetryMs, std::max(kFirstRetryMs, retryMs * 2));
        Log("database unavailable: %s: retried in %d ms", e.what(), retryMs);
        // Slept in steps of 50 ms, so that SIGTERM need not wait out a pause of up to 30 s.
        const auto end = Clock::now() + milliseconds(retryMs);
        while (!termSignalled && Clock::now() < end) std::this_thread::sleep_for(milliseconds(50));
      }
    }
    return false;
  }

  // A failure here costs only the HTTP side: it is logged, http_ is left null and the workers run
  // on.
  void StartHttp() {
    http_ = std::make_unique<http::HttpService>();
    std::string error;
    // The factory holds its own copy of the URL, so connections opened later do not touch config_,
    // which Reload replaces.
    const std::string url = config_.databaseUrl;
    if (!http_->Start(config_.http, [url] { return db::Database::Open(url); }, &error)) {
      Log("http: %s", error.c_str());
      http_.reset();
      return;
    }
    Log("http: listening on %s:%d", config_.http.host.c_str(), http_->port());
  }

  void StopHttp() {
    if (http_) http_->Stop();
    http_.reset();
  }

  // Starts one worker with the write end of a heartbeat pipe and the kept configuration at fixed
  // descriptors. If the pipe or the fork fails, pid stays 0 and restartAt is set 30 s ahead, so
  // Tend tries again.
  void Start(Worker& w) {
    int fds[2];
    // Non-blocking at both ends: a read in Watch cannot hold up the loop, nor a full pipe the
    // worker.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      Log("worker %s: no pipe: %s", w.name.c_str(), std::strerror(errno));
      w.restartAt = Clock::now() + milliseconds(kLongestRetryMs);
      return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only what is safe between fork and exec. A worker dies with its
      // supervisor: a new one must never find the old workers still at
      // their readers.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers only a parent that dies after prctl; one that died between fork
      // and prctl shows as a changed parent here.
      if (getppid() != parent) _exit(1);
      // Both are first copied to 10 or above, so that neither dup2 overwrites the other's source:
      // were configFd_ itself 3, putting the pipe there directly would lose the configuration. The
      // copies made by dup2 also lack close-on-exec and so survive execv.
      const int beat = fcntl(fds[1], F_DUPFD, 10), config = fcntl(configFd_, F_DUPFD, 10);
      if (beat < 0 || config < 0 || dup2(beat, kHeartbeatFd) < 0 || dup2(config, kConfigFd) < 0) _exit(1);
      // Nothing else of the supervisor's (the HTTP side's sockets above all)
      // lives on in a worker.
      if (close_range(kConfigFd + 1, ~0U, 0) != 0)
        for (int fd = kConfigFd + 1; fd < 1024; ++fd) close(fd);
      // The signal mask and ignored signals pass through execv, so both are put back; handlers are
      // reset by execv itself.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      const std::string name = w.name;
      // "/dev/fd/4" and "3" spell out kConfigFd and kHeartbeatFd and must change with them.
      const char* argv[] = {self_.c_str(), "--worker", name.c_str(), "--config", "/dev/fd/4", "--heartbeat-fd", "3",
                            nullptr};
      execv(self_.c_str(), const_cast<char* const*>(argv));
      // _exit leaves out the exit handlers and stdio flushing that belong to the supervisor's
      // copied state. Reap sees the 127 as an early exit and delays the restart.
      _exit(127);
    }
    // While the supervisor held a write end itself, Watch could not see the end of the pipe when
    // the worker dies.
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      Log("worker %s: cannot fork: %s", w.name.c_str(), std::strerror(errno));
      w.restartAt = Clock::now() + milliseconds(kLongestRetryMs);
      return;
    }
    w.pid = pid;
    w.beatFd = fds[0];
    // Silence is counted from this start, not from the last beat of an earlier run.
    w.started = w.lastBeat = Clock::now();
    w.stopping = false;
    Log("worker %s started (pid %d)", w.name.c_str(), static_cast<int>(pid));
  }

  // Heartbeats, for up to 100 ms.
  void Watch() {
    std::vector<pollfd> polled;
    std::vector<Worker*> of;
    for (auto& [name, w] : workers_)
      if (w.beatFd >= 0) {
        polled.push_back({w.beatFd, POLLIN, 0});
        of.push_back(&w);
      }
    if (polled.empty()) {
      std::this_thread::sleep_for(milliseconds(100));
      return;
    }
    // A signal can also cut the poll short; the loop then goes round and looks at its flags.
    if (poll(polled.data(), polled.size(), 100) <= 0) return;
    for (size_t i = 0; i < polled.size(); ++i) {
      if ((polled[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char bytes[64];
      const ssize_t n = read(polled[i].fd, bytes, sizeof bytes);
      // Any byte counts as a beat, whatever its value.
      if (n > 0) of[i]->lastBeat = Clock::now();
      if (n == 0) {  // the worker closed it or died: waitpid tells which
        close(of[i]->beatFd);
        // Takes the closed pipe out of the next poll, which it would end at once each time. A
        // worker that lives on without its pipe gives no more beats, so Tend kills it for silence.
        of[i]->beatFd = -1;
      }
    }
  }

  void Reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        Worker& w = it->second;
        if (w.pid != pid) continue;
        if (w.beatFd >= 0) close(w.beatFd);
        w.beatFd = -1;
        w.pid = 0;
        const bool planned = plan_.count(w.name) > 0;
        if (WIFSIGNALED(status))
          Log("worker %s (pid %d) killed by signal %d", w.name.c_str(), static_cast<int>(pid), WTERMSIG(status));
        else
          Log("worker %s (pid %d) exited with status %d", w.name.c_str(), static_cast<int>(pid), WEXITSTATUS(status));
        if (!planned) {
          // The erase ends the use of w and it, so the break must follow at once.
          workers_.erase(it);
          break;
        }
        if (w.stopping) {
          w.restartMs = 0;  // stopped for a reload: its new part starts now
          w.restartAt = Clock::now();
        } else {
          const bool steady = Clock::now() - w.started > kSteadyRun;
          // With restartPauseMs 1000 and restartPauseMaxMs 10000, early exits in a row wait 1000,
          // 2000, 4000, 8000, then 10000 ms; a run of over 60 s brings the pause back to 1000.
          w.restartMs = steady ? config_.restartPauseMs
                               : std::min(config_.restartPauseMaxMs, std::max(config_.restartPauseMs, w.restartMs * 2));
          w.restartAt = Clock::now() + milliseconds(w.restartMs);
          Log("worker %s restarts in %d ms", w.name.c_str(), w.restartMs);
        }
        break;
      }
    }
  }

  // Restarts what is due, kills what fell silent or does not stop.
  void Tend() {
    const auto now = Clock::now();
    for (auto& [name, w] : workers_) {
      if (w.pid == 0) {
        if (now >= w.restartAt && plan_.count(name) > 0) Start(w);
        continue;
      }
      if (w.stopping && now > w.stopDeadline) {
        Log("worker %s did not stop: killed", name.c_str());
        kill(w.pid, SIGKILL);
        // Moved on so that the passes before the exit is reaped do not kill and log again.
        w.stopDeadline = now + kStopGrace;
      } else if (!w.stopping && now - w.lastBeat > milliseconds(config_.workerSilenceMs)) {
        Log("worker %s silent for %d ms: killed", name.c_str(), config_.workerSilenceMs);
        kill(w.pid, SIGKILL);
        w.lastBeat = now;  // one kill; waitpid restarts it
      }
    }
  }

  // Applies the file only if it loads without errors. The new copy is kept before any worker is
  // signalled, so one that comes back through Reap and Tend reads the new configuration; workers
  // whose plan is the same are left running.
  void Reload() {
    std::vector<ConfigError> errors;
    const std::string text = ReadFile(path_);
    Config next = LoadConfig(path_, errors);
    if (!errors.empty()) {
      std::istringstream lines(FormatConfigErrors(path_, errors));
      for (std::string line; std::getline(lines, line);) Log("reload refused: %s", line.c_str());
      Log("reload refused: the running configuration stays");
      return;
    }
    if (!KeepConfig(text)) return;
    const std::map<std::string, WorkerPlan> nextPlan = PlanWorkers(next);
    try {
      auto db = db::Database::Open(next.databaseUrl);
      db::Migrate(*db);
      db::RegisterReaders(*db, ReaderRows(next));
    } catch (const db::Error& e) {
      // The reload goes on regardless: workers and HTTP still move to the new configuration.
      Log("reload: the readers table not updated: %s", e.what());
    }
    int restarted = 0, started = 0, stopped = 0;
    for (auto& [name, w] : workers_) {
      const auto it = nextPlan.find(name);
      const bool changed = it == nextPlan.end() || it->second != plan_.at(name);
      // Without a process there is nothing to signal; Tend starts the worker when due, if the new
      // plan names it.
      if (!changed || w.pid == 0) continue;
      kill(w.pid, SIGTERM);
      w.stopping = true;
      w.stopDeadline = Clock::now() + kStopGrace;
      (it == nextPlan.end() ? stopped : restarted)++;
    }
    // Restarting HTTP ends the open streams, so it is done only when one of these settings
    // differs.
    const bool httpChanged = !(next.http.listen == config_.http.listen && next.http.token == config_.http.token &&
                               next.http.tlsCert == config_.http.tlsCert && next.http.tlsKey == config_.http.tlsKey &&
                               next.http.streamClients == config_.http.streamClients &&
                               next.databaseUrl == config_.databaseUrl);
    plan_ = nextPlan;
    config_ = next;
    for (const auto& [name, p] : plan_)
      if (workers_.count(name) == 0) {
        Start(workers_[name] = Worker{name});
        ++started;
      }
    // Comes after config_ is replaced, since StartHttp reads it; the old service stops first so
    // that its port is free again.
    if (httpChanged) {
      StopHttp();
      StartHttp();
    }
    Log("configuration reloaded: %d workers restarted, %d started, %d stopped", restarted, started, stopped);
  }

  void StopAll() {
    for (auto& [name, w] : workers_)
      if (w.pid != 0) kill(w.pid, SIGTERM);
    // With an empty plan, Reap erases a worker that exits instead of setting a restart.
    plan_.clear();
    const auto deadline = Clock::now() + kStopGrace;
    while (!workers_.empty() && Clock::now() < deadline) {
      Reap();
      // Also drops workers that were waiting for a restart: they have no process, so waitpid will
      // not report them.
      for (auto it = workers_.begin(); it != workers_.end();) it = it->second.pid == 0 ? workers_.erase(it) : ++it;
      std::this_thread::sleep_for(milliseconds(20));
    }
    for (auto& [name, w] : workers_) {
      Log("worker %s did not stop: killed", name.c_str());
      kill(w.pid, SIGKILL);
      // Waits without WNOHANG, as SIGKILL cannot be caught or ignored.
      waitpid(w.pid, nullptr, 0);
    }
  }

  std::string path_, self_;
  Config config_;
  // A running worker holds its own descriptor for the copy it was started with, so closing this
  // one does not take that copy away.
  int configFd_ = -1;
  std::map<std::string, WorkerPlan> plan_;
  std::map<std::string, Worker> workers_;
  std::unique_ptr<http::HttpService> http_;
};

}  // namespace

int RunSupervisor(const std::string& configPath, const std::string& self) {
  return Supervisor(configPath, self).Run();
}

}  // namespace tarvikd
