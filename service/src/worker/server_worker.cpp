/*
 * Runs a single loop that polls the library for finished matches, answers the reader and queues
 * the identification in memory until the database has taken it. A turn beats the heartbeat, sees
 * to the connection, the templates and the queue, and only then asks for a match. A database error
 * drops the connection but leaves the queue, so readers still get their replies. On a stop request
 * the listener closes first, and the queue then gets one last try.
 */
#include "server_worker.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "db/schema.h"
#include "db/store.h"
#include "heartbeat.h"
#include "log.h"
#include "tarvik.h"

namespace tarvikd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTemplateCheck = std::chrono::seconds(2);  // how soon an enrolment is identified
constexpr size_t kHeldIdentifications = 10000;            // kept while the database is away

// Whatever is not printable ASCII becomes a question mark, byte by byte, so a two-byte UTF-8
// letter gives two. The result is exactly TARVIK_DISPLAY_TEXT_BYTES long, which Answer relies on
// when it passes the bare pointer.
std::string Padded(const std::string& text) {
  std::string out = text.substr(0, TARVIK_DISPLAY_TEXT_BYTES);
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  out.resize(TARVIK_DISPLAY_TEXT_BYTES, ' ');
  return out;
}

// A field that fills all n bytes need not end in a zero.
std::string Field(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

class ServerWorker {
 public:
  ServerWorker(const Config& config, int heartbeatFd) : config_(config), beat_(heartbeatFd) {}

  int Run() {
    if (StartServerListen(config_.serverPort) != 1) {
      Log("cannot listen on port %d", config_.serverPort);
      return 1;
    }
    Log("listening for readers on port %d", config_.serverPort);
    while (!stopRequested) {
      beat_.Beat();
      try {
        if (!db_) Open();
        if (Clock::now() >= nextTemplateCheck_) LoadTemplates();
        StoreHeld();
      } catch (const db::Error& e) {
        if (db_) Log("database unavailable: %s: identifications are answered and held", e.what());
        db_.reset();
        nextOpen_ = Clock::now() + std::chrono::seconds(1);
      }
      if (MatchReady() == 1) {
        Answer();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    StopServerListen();
    StoreHeldQuietly();
    Log("stopped");
    return 0;
  }

 private:
  void Open() {
    if (Clock::now() < nextOpen_) throw db::Error("not yet retried", true);
    db_ = db::Database::Open(config_.databaseUrl);
    // db_ is set already when this throws; Run's catch resets it, so the loop goes on to Answer
    // without a database of another schema.
    if (db::CurrentVersion(*db_) != db::SchemaVersion())
      throw db::Error("the database's schema is not this service's", true);
    nextTemplateCheck_ = Clock::now();
  }

  // Loads the templates again when they changed.
  void LoadTemplates() {
    nextTemplateCheck_ = Clock::now() + kTemplateCheck;
    // The stamp is read before the rows, so a template added in between changes it again and is
    // picked up at a later check. Count and highest id together show additions and removals: "3/9"
    // becomes "4/10" or "2/9".
    const db::Row r = db_->Query("SELECT COUNT(*), MAX(id) FROM templates").at(0);
    const std::string stamp = r[0].Text() + "/" + r[1].Text();
    if (stamp == templateStamp_) return;
    ClearLoadedFingKeyDataBase();
    int loaded = 0;
    char samples[TARVIK_SAMPLE_TEXT_BYTES];
    for (const db::UserRow& u : db::UsersWithTemplates(*db_)) {
      const auto* a = reinterpret_cast<const uint8_t*>(u.templates[0].data());
      int ok = 0;
      // Only templates of the exact size are passed on: two go in together, a good first one goes
      // alone, and a user whose first has another size is skipped.
      if (u.templates.size() >= 2 && u.templates[0].size() == TARVIK_TEMPLATE_BYTES &&
          u.templates[1].size() == TARVIK_TEMPLATE_BYTES)
        ok = Export2TemplateToIndexSearchDB(a, reinterpret_cast<const uint8_t*>(u.templates[1].data()),
                                            static_cast<int32_t>(u.id), samples);
      else if (u.templates[0].size() == TARVIK_TEMPLATE_BYTES)
        ok = ExportTemplateToIndexSearchDB(a, static_cast<int32_t>(u.id), samples);
      loaded += ok == 1 ? 1 : 0;
    }
    templateStamp_ = stamp;
    Log("identification database: %d users loaded", loaded);
  }

  // The reader pushing from this address: a configured one when its TCP
  // host and address match.
  std::string ReaderName(int address, const std::string& remote) const {
    for (const ReaderConfig& r : config_.readers)
      if (r.address == address && !r.tcp.empty() && r.tcp.rfind(remote + ":", 0) == 0) return r.name;
    return remote + "/" + std::to_string(address);
  }

  void Answer() {
    uint8_t address = 0;
    int32_t user = 0, finger = 0, sample = 0, ms = 0;
    char remote[TARVIK_MATCH_TEXT_BYTES + 1] = {}, text[TARVIK_MATCH_TEXT_BYTES + 1] = {};
    uint8_t templ[TARVIK_TEMPLATE_BYTES];
    if (GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text) != 1) return;
    db::Identification id;
    id.address = address;
    id.userId = user;
    id.found = user != 0;
    id.finger = finger;
    id.remote = Field(remote, TARVIK_MATCH_TEXT_BYTES);
    id.requestText = Field(text, TARVIK_MATCH_TEXT_BYTES);
    id.matchMs = ms;
    id.reader = ReaderName(address, id.remote);
    std::string display = id.found ? "WELCOME " + std::to_string(user) : "UNKNOWN FINGER";
    if (id.found && db_) {
      try {
        if (const auto u = db::User(*db_, user)) {
          if (!u->displayText.empty()) display = u->displayText;
          else if (!u->name.empty()) display = "WELCOME " + u->name;
        }
      } catch (const db::Error&) {
        // The default text; the store below notices the database is gone.
      }
    }
    id.displayText = Padded(display);
    // The reply goes out before the store, so storing does not hold up the reader.
    SendMatchReply(address, reinterpret_cast<const uint8_t*>(id.displayText.data()), 0);
    // Even with the database up it joins the end of the queue, so older held ones are stored
    // first.
    held_.push_back(std::move(id));
    if (held_.size() > kHeldIdentifications) {
      held_.pop_front();
      Log("database away too long: the oldest held identification dropped");
    }
    try {
      StoreHeld();
    } catch (const db::Error& e) {
      if (db_) Log("database unavailable: %s: identifications are answered and held", e.what());
      db_.reset();
      nextOpen_ = Clock::now() + std::chrono::seconds(1);
    }
  }

  // An entry leaves the queue only after its store has returned; if that throws, it stays in front
  // for the next try and the order holds.
  void StoreHeld() {
    while (db_ && !held_.empty()) {
      db::StoreIdentification(*db_, held_.front());
      held_.pop_front();
    }
  }

  void StoreHeldQuietly() {
    try {
      if (!db_) Open();
      StoreHeld();
    } catch (const db::Error& e) {
      if (!held_.empty()) Log("%zu identifications not stored: %s", held_.size(), e.what());
    }
  }

  const Config& config_;
  Heartbeat beat_;
  std::unique_ptr<db::Database> db_;
  std::deque<db::Identification> held_;
  std::string templateStamp_;
  Clock::time_point nextTemplateCheck_{}, nextOpen_{};
};

}  // namespace

int RunServerWorker(const Config& config, int heartbeatFd) { return ServerWorker(config, heartbeatFd).Run(); }

}  // namespace tarvikd
