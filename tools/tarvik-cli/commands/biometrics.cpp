// The host's own fingerprint work, through the vendor's SDK: the scanner,
// enrolment and capture, the identification database kept in a file, the
// template conversions, and serving readers that push templates to be
// identified.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr size_t kFim01 = 404, kFim10 = 400;

struct Biometric {
  int user = 0, width = 0, height = 0, port = 7001, count = 1;
  std::string database, input, output, users;
  bool fim10 = false;
};

// The SDK's library, as the Tarvik library looks for it.
#if defined(_WIN32)
constexpr const char* kSdkFile = "NBioBSP.dll";
#else
constexpr const char* kSdkFile = "libNBioBSP.so";
#endif

// kOk when the fingerprint SDK loads, else kTransport with the reason.
int NeedSdk(const char* what) {
  if (SetSkinResource(nullptr) != -1) return kOk;  // -1: the SDK could not be loaded
  std::fprintf(stderr, "tarvik: %s: the fingerprint SDK was not found (%s, on the library search path)\n", what,
               kSdkFile);
  return kTransport;
}

// The database of the file, when there is one yet.
void LoadDatabase(const std::string& path) {
  std::ifstream exists(path);
  if (!path.empty() && exists) LoadHamsterFingKeyDataBase(path.c_str());
}

// The sample text "ID:[u]FPID:[f]SampleNumber:[s]..." in words.
std::string SamplesInWords(const char* text) {
  std::string words;
  int count = 0;
  for (const char* at = std::strstr(text, "ID:["); at != nullptr; at = std::strstr(at + 1, "ID:[")) {
    if (at > text && at[-1] == 'P') continue;  // the FPID:[ of an entry
    unsigned user = 0, finger = 0, sample = 0;
    if (std::sscanf(at, "ID:[%u] FPID:[%u] Sample Number:[%u]", &user, &finger, &sample) != 3 &&
        std::sscanf(at, "ID:[%u]FPID:[%u]SampleNumber:[%u]", &user, &finger, &sample) != 3)
      continue;
    words += std::string(count++ ? ", " : "") + "finger " + std::to_string(finger) + " sample " + std::to_string(sample);
  }
  return count ? words : "no samples";
}

int SaveDatabase(const std::string& path) {
  if (path.empty() || SaveHamsterFingKeyDataBase(path.c_str()) == 1) return kOk;
  std::fprintf(stderr, "tarvik: cannot save the database to %s\n", path.c_str());
  return kFile;
}

int Scanner(Session&) {
  if (const int rc = NeedSdk("scanner"); rc != kOk) return rc;
  if (VerifyHamster() != 1) return std::fprintf(stderr, "tarvik: scanner: no fingerprint scanner attached\n"), kTransport;
  std::printf("scanner found and opened\n");
  return kOk;
}

int Enrol(Session&, const Biometric& o) {
  if (const int rc = NeedSdk("enrol"); rc != kOk) return rc;
  LoadDatabase(o.database);
  char text[TARVIK_SAMPLE_TEXT_BYTES] = {};
  std::vector<uint8_t> t1(kFim01), t2(kFim01);
  const int32_t r = RegisterUserInHamsterFingkey(o.user, text, t1.data(), t2.data());
  if (r != 1) return std::fprintf(stderr, "tarvik: enrol: the enrolment failed (SDK result %d)\n", r), kReaderStatus;
  std::printf("user %d enrolled: %s\n", o.user, SamplesInWords(text).c_str());
  return SaveDatabase(o.database);
}

int Capture(Session&, const Biometric& o) {
  if (const int rc = NeedSdk("capture"); rc != kOk) return rc;
  std::vector<uint8_t> t1(kFim01), t2(kFim01);
  const int32_t r = o.fim10 ? GetTemplate3040ByHamster(t1.data(), t2.data()) : GetTemplate2040ByHamster(t1.data(), t2.data());
  if (r != 1) return std::fprintf(stderr, "tarvik: capture failed\n"), kReaderStatus;
  if (!WriteFile(o.output, t1.data(), o.fim10 ? kFim10 : kFim01)) return kFile;
  std::printf("template saved to %s\n", o.output.c_str());
  return kOk;
}

int Verify(Session&, const Biometric& o) {
  std::vector<uint8_t> t;
  if (!ReadFile(o.input, t, kFim01)) return kFile;
  const bool same = Identify_1To1(t.data()) == 1;
  std::printf("%s\n", same ? "the finger matches" : "the finger does not match");
  return same ? kOk : kReaderStatus;
}

int Database(Session&, const Biometric& o, const std::string& what) {
  LoadDatabase(o.database);
  if (what == "count") {
    uint32_t n = 0;
    if (GetDataCountFromIndexSearchDB(&n) != 1) return std::fprintf(stderr, "tarvik: no database\n"), kFile;
    std::printf("%u samples\n", n);
    return kOk;
  }
  if (what == "clear") {
    if (ClearLoadedFingKeyDataBase() != 1) return kFile;
    return SaveDatabase(o.database);
  }
  // add: a template file under a user
  std::vector<uint8_t> t;
  if (!ReadFile(o.input, t, kFim01)) return kFile;
  char text[512] = {};
  if (ExportTemplateToIndexSearchDB(t.data(), o.user, text) != 1) return kReaderStatus;
  std::printf("added:%s\n", text);
  return SaveDatabase(o.database);
}

int Convert(Session&, const Biometric& o, const std::string& how) {
  std::vector<uint8_t> in, out(how == "fim10-to-fim01" || (how == "raw" && !o.fim10) ? kFim01 : kFim10);
  int32_t r = 0;
  if (how == "raw") {
    r = o.fim10 ? ConvertRawToFIM10(o.input.c_str(), o.width, o.height, out.data())
                : ConvertRawToFIM01(o.input.c_str(), o.width, o.height, out.data());
  } else if (how == "fim01-to-fim10") {
    if (!ReadFile(o.input, in, kFim01)) return kFile;
    r = Fim01_To_Fim10(in.data(), out.data());
  } else {
    if (!ReadFile(o.input, in, kFim10)) return kFile;
    r = Fim10_To_Fim01(in.data(), out.data());
  }
  if (r != 1) return std::fprintf(stderr, "tarvik: %s: not converted\n", o.input.c_str()), kBadFrame;
  if (!WriteFile(o.output, out.data(), out.size())) return kFile;
  std::printf("%s written (%zu bytes)\n", o.output.c_str(), out.size());
  return kOk;
}

// Listens for readers and answers their identification requests with the
// user found, `count` times.
// The display texts of the users the server knows, from a CSV file of
// "code,text" lines; false, with a message, when the file is wrong.
bool ReadUserList(const std::string& path, std::map<int32_t, std::string>& texts) {
  if (path.empty()) return true;
  std::ifstream in(path);
  if (!in) return std::fprintf(stderr, "tarvik: serve: cannot read %s\n", path.c_str()), false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t comma = line.find(',');
    if (line.empty() || line.rfind("code,", 0) == 0) continue;
    const std::string code = line.substr(0, comma);
    if (comma == std::string::npos || code.empty() || code.size() > 9 ||
        code.find_first_not_of("0123456789") != std::string::npos) {
      std::fprintf(stderr, "tarvik: serve: %s, line %d: code,text expected\n", path.c_str(), number);
      return false;
    }
    texts[std::stoi(code)] = line.substr(comma + 1, 32);
  }
  return true;
}

int Serve(Session& s, const Biometric& o) {
  std::map<int32_t, std::string> texts;
  if (!ReadUserList(o.users, texts)) return kFile;
  if (!o.database.empty()) {
    // Identifying against a database that did not load would answer every
    // finger "UNKNOWN FINGER".
    if (const int rc = NeedSdk("serve --database"); rc != kOk) return kFile;
    std::ifstream exists(o.database);
    if (!exists) return std::fprintf(stderr, "tarvik: serve: cannot read the database %s\n", o.database.c_str()), kFile;
    if (LoadHamsterFingKeyDataBase(o.database.c_str()) != 1)
      return std::fprintf(stderr, "tarvik: serve: %s is no identification database the SDK can load\n",
                          o.database.c_str()),
             kFile;
  }
  errno = 0;
  if (StartServerListen(o.port) != 1) {
    const int32_t error = LastSystemError();
    std::fprintf(stderr, "tarvik: serve: cannot listen on port %d%s%s\n", o.port, error != 0 ? ": " : "",
                 error != 0 ? ErrorText(error).c_str() : "");
    return kTransport;
  }
  std::fprintf(stderr, "tarvik: serve: listening on port %d\n", o.port);
  for (int answered = 0; o.count <= 0 || answered < o.count;) {
    // Events that readers push are decoded into the library's record: each
    // is shown once.
    uint8_t a = 0, type = 0, info[4] = {}, extra = 0;
    uint32_t pushedUser = 0;
    if (GetEvent(&a, &type, &pushedUser, &info[0], &info[1], &info[2], &info[3], &extra) == 1)
      PrintLine(s.Format(), {{"kind", "event"}, {"reader", a}, {"type", type}, {"user", pushedUser}});
    if (MatchReady() != 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    uint8_t address = 0;
    int32_t user = 0, finger = 0, sample = 0, ms = 0;
    char remote[16] = {}, text[16] = {};
    uint8_t templ[kFim01];
    GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text);
    const auto known = texts.find(user);
    std::string display = known != texts.end()          ? known->second
                          : user != 0 && texts.empty() ? "WELCOME USER " + std::to_string(user)
                                                       : "UNKNOWN FINGER";
    display.resize(32, ' ');
    PrintLine(s.Format(), {{"kind", "identification"},
                           {"reader", address},
                           {"remote", std::string(remote, strnlen(remote, sizeof remote))},
                           {"user", user},
                           {"finger", finger},
                           {"sample", sample},
                           {"ms", ms},
                           {"answer", display}});
    SendMatchReply(address, reinterpret_cast<const uint8_t*>(display.data()), 0);
    ++answered;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the answer on its way
  StopServerListen();
  return kOk;
}

}  // namespace

void AddBiometricCommands(CLI::App& app, Commands& commands) {
  auto o = std::make_shared<Biometric>();
  auto on = [o](int (*work)(Session&, const Biometric&)) { return [o, work](Session& s) { return work(s, *o); }; };

  commands.push_back({app.add_subcommand("scanner", "look for the host's fingerprint scanner"), Scanner, false});

  auto* enrol = app.add_subcommand("enrol", "enrol a finger on the scanner into the identification database");
  enrol->add_option("user", o->user)->required();
  enrol->add_option("--database", o->database, "the database file (loaded first, saved after)");
  commands.push_back({enrol, on(Enrol), false});

  auto* capture = app.add_subcommand("capture", "capture a finger on the scanner and save its first template");
  capture->add_option("file", o->output)->required();
  capture->add_flag("--fim10", o->fim10, "the 400-byte form instead of the 404-byte one");
  commands.push_back({capture, on(Capture), false});

  auto* verify = app.add_subcommand("verify", "check the finger on the scanner against a 404-byte template");
  verify->add_option("template", o->input)->required();
  commands.push_back({verify, on(Verify), false});

  auto* database = app.add_subcommand("database", "the identification database in a file")->require_subcommand(1);
  for (const char* what : {"count", "clear", "add"}) {
    auto* sub = database->add_subcommand(what, std::string(what) + " (database FILE)");
    sub->add_option("file", o->database)->required();
    if (std::string(what) == "add") {
      sub->add_option("user", o->user)->required();
      sub->add_option("template", o->input)->required();
    }
    const std::string name = what;
    commands.push_back({sub, [o, name](Session& s) { return Database(s, *o, name); }, false});
  }

  auto* convert = app.add_subcommand("convert", "template and image conversions")->require_subcommand(1);
  for (const char* how : {"fim01-to-fim10", "fim10-to-fim01", "raw"}) {
    auto* sub = convert->add_subcommand(how, std::string("convert ") + how);
    sub->add_option("input", o->input)->required();
    if (std::string(how) == "raw") {
      sub->add_option("width", o->width)->required();
      sub->add_option("height", o->height)->required();
      sub->add_flag("--fim10", o->fim10, "the 400-byte form instead of the 404-byte one");
    }
    sub->add_option("output", o->output)->required();
    const std::string name = how;
    commands.push_back({sub, [o, name](Session& s) { return Convert(s, *o, name); }, false});
  }

  auto* serve = app.add_subcommand("serve", "answer readers that push fingerprints with the user found");
  serve->add_option("--port", o->port, "the port to listen on")->check(ArgumentRange("StartServerListen", "port"));
  serve->add_option("--database", o->database, "the database file to identify against");
  serve->add_option("--count", o->count, "how many requests to answer before stopping (0: until stopped)");
  serve->add_option("--users", o->users, "CSV of code,text: the display text for each user found or sent");
  commands.push_back({serve, on(Serve), false});
}

}  // namespace cli
