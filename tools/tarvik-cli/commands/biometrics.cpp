// The host's own fingerprint work, through the vendor's SDK: the scanner,
// enrolment and capture, the identification database kept in a file, the
// template conversions, and serving readers that push templates to be
// identified.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "command.h"
#include "tarvik.h"

namespace cli {

namespace {

// Each subcommand is bound to one function here, which returns the exit code and takes its options
// from a Biometric record that all of them share. The SDK is probed first, inputs are read next,
// and a command that writes a file opens its OutputFile before the SDK does the main work. The SDK
// keeps the identification database loaded in the process: LoadDatabase fills it, enrolling,
// adding and clearing change that copy, and the file changes only when SaveDatabase commits.
// Serving differs: it polls the library for events and matches in a loop and answers from texts
// read beforehand.
constexpr size_t kFim01 = 404, kFim10 = 400;

// Every connected reader holds descriptors of the process: serving many
// needs more than the usual soft limit of 1024. The tool raises its own to
// the hard limit; the library never changes its host's limits.
void RaiseDescriptorLimit() {
#if !defined(_WIN32)
  // This is best effort: when either call fails, the process goes on with the limit it has.
  // Raising a soft limit up to the hard one needs no privilege.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
#endif
}
// The length of the text sent with an answer. ReadUserList refuses longer texts and Serve pads
// shorter ones, so the two must keep to the same number.
constexpr size_t kDisplayBytes = 32;
// Nine digits always fit an int32_t, whose maximum is 2147483647; ten might not. ReadUserList
// tests the digit count and uses this value only in its message, so change both together.
constexpr int32_t kHighestListedCode = 999999999;  // nine digits

// Parsing fills only the fields that the chosen subcommand offers; the rest keep these defaults.
// An empty string means the option was not given, and a count of 0 means no end.
struct Biometric {
  int user = 0, width = 0, height = 0, port = 7001, count = 1;
  std::string database, input, output, users;
  bool fim10 = false;
};

// kOk when the fingerprint SDK loads, else kNoSdk with where it is looked
// for.
int NeedSdk(const char* what) {
  // The call serves as a probe: any result but -1 counts as loaded, whatever became of the skin
  // itself.
  if (SetSkinResource(nullptr) != -1) return kOk;  // -1: the SDK could not be loaded
#if defined(_WIN32)
  const char* where = "put it beside tarvik.exe or in a folder on PATH";
#else
  const char* where = "put its folder on LD_LIBRARY_PATH";
#endif
  std::fprintf(stderr, "tarvik: %s: the scanner SDK (%s) cannot be loaded: %s\n", what, kSdkFile, where);
  return kNoSdk;
}

// Loads a database file into the SDK: kOk, or kFile with a message. Where
// `mayBeNew`, a file that does not exist yet starts an empty database.
int LoadDatabase(const char* what, const std::string& path, bool mayBeNew) {
  // Cleared so that the ENOENT tested below can only come from this fopen. A missing file that may
  // be new returns without a load; any other failure falls through to ReadProblem, which words the
  // reason.
  errno = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else if (errno == ENOENT && mayBeNew) {
    std::fprintf(stderr, "tarvik: %s: %s does not exist yet: a new database\n", what, path.c_str());
    return kOk;
  }
  // Asked even when fopen succeeded, because opening does not prove that reading works: on Linux a
  // folder opens for reading and fails only at the first read.
  if (const std::string problem = ReadProblem(path); !problem.empty())
    return std::fprintf(stderr, "tarvik: %s: cannot read %s: %s\n", what, path.c_str(), problem.c_str()), kFile;
  // Refused rather than saved over: the file may be something else.
  if (LoadHamsterFingKeyDataBase(path.c_str()) != 1)
    return std::fprintf(stderr, "tarvik: %s: %s is no identification database the SDK can load\n", what, path.c_str()),
           kFile;
  return kOk;
}

// The SDK writes the database into the output's temporary file, which then
// replaces the file.
int SaveDatabase(const char* what, OutputFile& out, const std::string& path) {
  // The SDK writes by name, so the tool's own stream on the temporary file has to be closed first.
  // If the save fails, the file is left uncommitted: the caller's OutputFile removes it when
  // destroyed, and the old database stays.
  out.CloseStream();
  if (SaveHamsterFingKeyDataBase(out.TemporaryPath().c_str()) != 1)
    return std::fprintf(stderr, "tarvik: %s: the SDK could not save the database to %s\n", what, path.c_str()), kFile;
  return out.Commit() ? kOk : kFile;
}

// The sample text "ID:[u]FPID:[f]SampleNumber:[s]..." in words.
std::string SamplesInWords(const char* text) {
  // Goes from one "ID:[" to the next. "ID:[7] FPID:[1] Sample Number:[0]ID:[7] FPID:[1] Sample
  // Number:[1]" becomes "finger 1 sample 0, finger 1 sample 1".
  std::string words;
  int count = 0;
  for (const char* at = std::strstr(text, "ID:["); at != nullptr; at = std::strstr(at + 1, "ID:[")) {
    // The test against the start of the text comes first, since at[-1] would lie before the buffer
    // when the text begins with "ID:[".
    if (at > text && at[-1] == 'P') continue;  // the FPID:[ of an entry
    unsigned user = 0, finger = 0, sample = 0;
    // All three numbers must be read, else the entry is passed over rather than shown with zeros.
    // The user is read only to get past it: the callers print the code themselves.
    if (std::sscanf(at, "ID:[%u] FPID:[%u] Sample Number:[%u]", &user, &finger, &sample) != 3 &&
        std::sscanf(at, "ID:[%u]FPID:[%u]SampleNumber:[%u]", &user, &finger, &sample) != 3)
      continue;
    words += std::string(count++ ? ", " : "") + "finger " + std::to_string(finger) + " sample " + std::to_string(sample);
  }
  return count ? words : "no samples";
}

int Scanner(Session&) {
  if (const int rc = NeedSdk("scanner"); rc != kOk) return rc;
  if (VerifyHamster() != 1) return std::fprintf(stderr, "tarvik: scanner: no fingerprint scanner attached\n"), kTransport;
  std::printf("scanner found and opened\n");
  return kOk;
}

int Enrol(Session&, const Biometric& o) {
  if (const int rc = NeedSdk("enrol"); rc != kOk) return rc;
  // Declared outside the condition so that it lives until the save. Without --database it is never
  // opened and no file is written.
  OutputFile out;
  if (!o.database.empty()) {
    if (const int rc = LoadDatabase("enrol", o.database, true); rc != kOk) return rc;
    if (!out.Open(o.database)) return kFile;
  }
  // Zeroed so that a call that writes no text leaves an empty string, which SamplesInWords turns
  // into "no samples".
  char text[TARVIK_SAMPLE_TEXT_BYTES] = {};
  // The SDK call wants room for two templates; the command itself uses neither afterwards.
  std::vector<uint8_t> t1(kFim01), t2(kFim01);
  const int32_t r = RegisterUserInHamsterFingkey(o.user, text, t1.data(), t2.data());
  // Leaving here destroys `out`, which removes the temporary file, so a failed enrolment leaves
  // the database file as it was.
  if (r != 1) return std::fprintf(stderr, "tarvik: enrol: the enrolment failed (SDK result %d)\n", r), kReaderStatus;
  std::printf("user %d enrolled: %s\n", o.user, SamplesInWords(text).c_str());
  return o.database.empty() ? kOk : SaveDatabase("enrol", out, o.database);
}

int Capture(Session&, const Biometric& o) {
  if (const int rc = NeedSdk("capture"); rc != kOk) return rc;
  OutputFile out;
  if (!out.Open(o.output)) return kFile;  // before the finger is pressed
  // The 404-byte size has room for either form. Both templates are fetched but only the first is
  // saved, cut to 400 bytes with --fim10.
  std::vector<uint8_t> t1(kFim01), t2(kFim01);
  const int32_t r = o.fim10 ? GetTemplate3040ByHamster(t1.data(), t2.data()) : GetTemplate2040ByHamster(t1.data(), t2.data());
  if (r != 1) return std::fprintf(stderr, "tarvik: capture failed\n"), kReaderStatus;
  const size_t size = o.fim10 ? kFim10 : kFim01;
  // The commit is tried only after a complete write, so a short one cannot replace an earlier
  // template file.
  if (std::fwrite(t1.data(), 1, size, out.Stream()) != size || !out.Commit()) return kFile;
  std::printf("template saved to %s\n", o.output.c_str());
  return kOk;
}

// The exit code carries the answer for scripts: kOk for a match, kReaderStatus for any result but
// 1. The template file is checked before the finger is asked for.
int Verify(Session&, const Biometric& o) {
  if (const int rc = NeedSdk("verify"); rc != kOk) return rc;
  std::vector<uint8_t> t;
  if (!ReadFile(o.input, t, kFim01)) return kFile;
  const bool same = Identify_1To1(t.data()) == 1;
  std::printf("%s\n", same ? "the finger matches" : "the finger does not match");
  return same ? kOk : kReaderStatus;
}

int Database(Session&, const Biometric& o, const std::string& what) {
  const std::string command = "database " + what;
  if (const int rc = NeedSdk(command.c_str()); rc != kOk) return rc;
  std::vector<uint8_t> t;
  // Read before the database is loaded, so that a wrong template file ends the command with
  // nothing begun.
  if (what == "add" && !ReadFile(o.input, t, kFim01)) return kFile;
  // Counting needs the file; clearing and adding may start it.
  if (const int rc = LoadDatabase(command.c_str(), o.database, what != "count"); rc != kOk) return rc;
  // Answered before an OutputFile is opened, so counting writes nothing.
  if (what == "count") {
    uint32_t n = 0;
    if (GetDataCountFromIndexSearchDB(&n) != 1)
      return std::fprintf(stderr, "tarvik: database count: the SDK gave no count\n"), kFile;
    std::printf("%u samples\n", n);
    return kOk;
  }
  OutputFile out;
  if (!out.Open(o.database)) return kFile;
  // The file was loaded above although its content is about to go: that load refuses a file that
  // is no database, so clearing cannot wipe something else given by mistake.
  if (what == "clear") {
    if (ClearLoadedFingKeyDataBase() != 1)
      return std::fprintf(stderr, "tarvik: database clear: the SDK did not empty the database\n"), kFile;
    const int rc = SaveDatabase(command.c_str(), out, o.database);
    if (rc == kOk) std::printf("%s emptied\n", o.database.c_str());
    return rc;
  }
  char text[TARVIK_SAMPLE_TEXT_BYTES] = {};
  // This changes only the SDK's loaded copy; the file follows with SaveDatabase.
  if (ExportTemplateToIndexSearchDB(t.data(), o.user, text) != 1)
    return std::fprintf(stderr, "tarvik: database add: the SDK did not take the template in %s\n", o.input.c_str()), kFile;
  std::printf("user %d added: %s\n", o.user, SamplesInWords(text).c_str());
  return SaveDatabase(command.c_str(), out, o.database);
}

int Convert(Session&, const Biometric& o, const std::string& how) {
  const std::string command = "convert " + how;
  if (const int rc = NeedSdk(command.c_str()); rc != kOk) return rc;
  // The size of `out` is also the number of bytes written at the end: 404 for fim10-to-fim01 and
  // for raw without --fim10, 400 for fim01-to-fim10 and for raw with it.
  std::vector<uint8_t> in, out(how == "fim10-to-fim01" || (how == "raw" && !o.fim10) ? kFim01 : kFim10);
  if (how == "raw") {
    // The library reads the picture itself; a file of another size than
    // WIDTH x HEIGHT, and the reason one cannot be read, are the tool's to
    // tell.
    std::vector<uint8_t> picture;
    // Read for its checks alone; the conversion below gets the path. An image of 256 x 288 must
    // hold exactly 73728 bytes.
    if (!ReadFile(o.input, picture, static_cast<size_t>(o.width) * static_cast<size_t>(o.height))) return kFile;
  } else if (!ReadFile(o.input, in, how == "fim01-to-fim10" ? kFim01 : kFim10)) {
    return kFile;
  }
  // The input stays untouched until Commit renames the result into place, so input and output may
  // be the same path.
  OutputFile file;
  if (!file.Open(o.output)) return kFile;
  int32_t r = 0;
  if (how == "raw") {
    r = o.fim10 ? ConvertRawToFIM10(o.input.c_str(), o.width, o.height, out.data())
                : ConvertRawToFIM01(o.input.c_str(), o.width, o.height, out.data());
  } else if (how == "fim01-to-fim10") {
    r = Fim01_To_Fim10(in.data(), out.data());
  } else {
    r = Fim10_To_Fim01(in.data(), out.data());
  }
  if (r != 1) return std::fprintf(stderr, "tarvik: %s: the SDK did not convert %s\n", command.c_str(), o.input.c_str()), kFile;
  if (std::fwrite(out.data(), 1, out.size(), file.Stream()) != out.size() || !file.Commit()) return kFile;
  std::printf("%s written (%zu bytes)\n", o.output.c_str(), out.size());
  return kOk;
}

// The display texts of the users the server knows, from a CSV list of
// code,text lines (the reader user import uses): kOk, kFile when the file
// cannot be read, kUsage with every wrong line named.
int ReadUserList(const std::string& path, std::map<int32_t, std::string>& texts) {
  // No list leaves `texts` empty, which Serve takes as leave to greet users by number.
  if (path.empty()) return kOk;
  const char* what = "serve --users";
  CsvList list;
  if (const int rc = list.Read(what, path); rc != kOk) return rc;
  // The line where each code was first accepted, for the message about a repeat. A line refused
  // for another reason does not claim its code.
  std::map<int32_t, int> lineOf;
  for (const CsvRecord& r : list.records) {
    // An unquoted separator shows up here: 7,Hello, you gives three fields, 7,"Hello, you" gives
    // two.
    if (r.fields.size() != 2) {
      list.Problem(r.line, std::to_string(r.fields.size()) +
                               " fields; 2 expected (code,text), with a text that holds the separator in double quotes");
      continue;
    }
    const std::string& code = r.fields[0];
    // These tests are what lets std::stoi below neither throw nor overflow: at least one digit,
    // digits only (so no sign), nine at most.
    if (code.empty() || code.size() > 9 || code.find_first_not_of("0123456789") != std::string::npos) {
      list.Problem(r.line, "the code is a number from 0 to " + std::to_string(kHighestListedCode) + ", not '" + code + "'");
      continue;
    }
    std::string text, wrong;
    if (!BlockBytes(r.fields[1], text, wrong)) {
      list.Problem(r.line, "the text: " + wrong);
      continue;
    }
    // Measured after BlockBytes has decoded the text, so \x41 counts as one character, not four.
    if (text.size() > kDisplayBytes) {
      list.Problem(r.line, "the text has " + std::to_string(text.size()) + " characters; the display shows " +
                               std::to_string(kDisplayBytes));
      continue;
    }
    const int32_t user = std::stoi(code);
    // Codes are compared as numbers, so 007 repeats 7.
    if (const auto first = lineOf.find(user); first != lineOf.end()) {
      list.Problem(r.line, "user " + code + " again (line " + std::to_string(first->second) + " has it already)");
      continue;
    }
    lineOf[user] = r.line;
    texts[user] = text;
  }
  // Every line is looked at before the verdict, so one run can report several mistakes. A single
  // one is enough to keep Serve from listening.
  return list.Report(what, path) ? kUsage : kOk;
}

// Listens for readers and answers their identification requests with the
// user found, `count` times.
int Serve(Session& s, const Biometric& o) {
  RaiseDescriptorLimit();
  std::map<int32_t, std::string> texts;
  if (const int rc = ReadUserList(o.users, texts); rc != kOk) return rc;
  if (!o.database.empty()) {
    // Identifying against a database that did not load would answer every
    // finger "UNKNOWN FINGER".
    if (const int rc = NeedSdk("serve --database"); rc != kOk) return rc;
    if (const int rc = LoadDatabase("serve", o.database, false); rc != kOk) return rc;
  }
  // Cleared so that an error left by earlier work is not taken for the reason the port could not
  // be opened.
  errno = 0;
  if (StartServerListen(o.port) != 1) {
    const int32_t error = LastSystemError();
    std::fprintf(stderr, "tarvik: serve: cannot listen on port %d%s%s\n", o.port, error != 0 ? ": " : "",
                 error != 0 ? ErrorText(error).c_str() : "");
    return kTransport;
  }
  std::fprintf(stderr, "tarvik: serve: listening on port %d\n", o.port);
  // Only answered identifications count towards the end; events and idle rounds do not. With a
  // count of 0 the loop has no end of its own.
  for (int answered = 0; o.count <= 0 || answered < o.count;) {
    // Events that readers push are decoded into the library's record: each
    // is shown once.
    uint8_t a = 0, type = 0, info[4] = {}, extra = 0;
    uint32_t pushedUser = 0;
    // At most one event is taken per round and the match check follows, so a run of events does
    // not hold up an answer. The info bytes and `extra` are filled but not printed.
    if (GetEvent(&a, &type, &pushedUser, &info[0], &info[1], &info[2], &info[3], &extra) == 1)
      PrintLine(s.Format(), {{"kind", "event"}, {"reader", a}, {"type", type}, {"user", pushedUser}});
    // The pause keeps an idle loop from using a whole processor; a waiting match skips it.
    if (MatchReady() != 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    uint8_t address = 0;
    int32_t user = 0, finger = 0, sample = 0, ms = 0;
    char remote[16] = {}, text[16] = {};
    uint8_t templ[kFim01];
    GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text);
    // A listed text comes first, then the greeting, then the refusal. With a list holding only
    // user 7, user 9 gets "UNKNOWN FINGER"; with no list, user 9 gets "WELCOME USER 9" and user 0
    // "UNKNOWN FINGER". A list entry for 0 replaces the text for user 0.
    const auto known = texts.find(user);
    std::string display = known != texts.end()          ? known->second
                          : user != 0 && texts.empty() ? "WELCOME USER " + std::to_string(user)
                                                       : "UNKNOWN FINGER";
    // SendMatchReply is given no length, so the buffer is brought to the full 32 bytes here.
    // Nothing is cut: the longest greeting has 24 characters.
    display.resize(kDisplayBytes, ' ');
    // The remote text is bounded by its array in case no terminator fits. The answer goes through
    // BlockText because a listed text may hold bytes that are not valid UTF-8, which JSON cannot
    // carry.
    PrintLine(s.Format(), {{"kind", "identification"},
                           {"reader", address},
                           {"remote", std::string(remote, strnlen(remote, sizeof remote))},
                           {"user", user},
                           {"finger", finger},
                           {"sample", sample},
                           {"ms", ms},
                           {"answer", BlockText(display)}});
    SendMatchReply(address, reinterpret_cast<const uint8_t*>(display.data()), 0);
    ++answered;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the answer on its way
  StopServerListen();
  return kOk;
}

}  // namespace

// Options write into one Biometric held by a shared_ptr. Each closure that needs it keeps its own
// reference, so the record outlives this function and is read only when the command runs, after
// parsing. All these commands run without opening a reader transport.
void AddBiometricCommands(CLI::App& app, Commands& commands) {
  auto o = std::make_shared<Biometric>();
  // Turns a function taking the options into the one-argument form a Command stores. Database and
  // Convert need a third argument and get closures of their own below.
  auto on = [o](int (*work)(Session&, const Biometric&)) { return [o, work](Session& s) { return work(s, *o); }; };
  // The codes a reader's user record takes: an enrolled user is one.
  const CLI::Validator userCode = ArgumentRange("AddUser", "userCode");

  commands.push_back({app.add_subcommand("scanner", "look for the host's fingerprint scanner"), Scanner, false});

  auto* enrol = app.add_subcommand("enrol", "enrol a finger on the scanner into the identification database");
  enrol->add_option("user", o->user, "the user code to enrol the finger under, 0 to 65535")->required()->check(userCode);
  enrol->add_option("--database", o->database, "the database file (loaded first, saved after; made when missing)");
  commands.push_back({enrol, on(Enrol), false});

  auto* capture = app.add_subcommand("capture", "capture a finger on the scanner and save its first template");
  capture->add_option("file", o->output, "the template file to write (.fim)")->required();
  capture->add_flag("--fim10", o->fim10, "the 400-byte form instead of the 404-byte one");
  commands.push_back({capture, on(Capture), false});

  auto* verify = app.add_subcommand("verify", "check the finger on the scanner against a 404-byte template");
  verify->add_option("template", o->input, "the 404-byte template file to check the finger against")->required();
  commands.push_back({verify, on(Verify), false});

  // Exactly one inner subcommand must be given; only the inner ones are entered in `commands`.
  auto* database = app.add_subcommand("database", "the identification database in a file")->require_subcommand(1);
  const std::pair<const char*, const char*> databaseCommands[] = {
      {"count", "print how many samples the database file holds"},
      {"clear", "empty the database file (made when missing)"},
      {"add", "add a 404-byte template to the database file under a user (the file made when missing)"}};
  for (const auto& [what, help] : databaseCommands) {
    auto* sub = database->add_subcommand(what, help);
    sub->add_option("file", o->database, "the database file")->required();
    if (std::string(what) == "add") {
      sub->add_option("user", o->user, "the user code, 0 to 65535")->required()->check(userCode);
      sub->add_option("template", o->input, "the 404-byte template file")->required();
    }
    // A copy under a plain name, because C++17 does not let a lambda capture a structured binding.
    // Database compares this string to choose its work.
    const std::string name = what;
    commands.push_back({sub, [o, name](Session& s) { return Database(s, *o, name); }, false});
  }

  auto* convert = app.add_subcommand("convert", "template and image conversions")->require_subcommand(1);
  const std::pair<const char*, const char*> conversions[] = {
      {"fim01-to-fim10", "turn a 404-byte template (2040 readers) into the 400-byte form (3040 readers)"},
      {"fim10-to-fim01", "turn a 400-byte template (3040 readers) into the 404-byte form (2040 readers)"},
      {"raw", "make a template from a raw 8-bit grey image of WIDTH x HEIGHT pixels"}};
  for (const auto& [how, help] : conversions) {
    const bool raw = std::string(how) == "raw";
    auto* sub = convert->add_subcommand(how, help);
    sub->add_option("input", o->input,
                    raw                                    ? "the raw image: WIDTH x HEIGHT bytes, one a pixel, row by row"
                    : std::string(how) == "fim01-to-fim10" ? "the 404-byte template file"
                                                           : "the 400-byte template file")
        ->required();
    if (raw) {
      // The lower bound keeps the casts to size_t in Convert from meeting a negative number; the
      // upper one holds the picture to 16777216 bytes.
      sub->add_option("width", o->width, "the image's width in pixels")->required()->check(CLI::Range(1, 4096));
      sub->add_option("height", o->height, "the image's height in pixels")->required()->check(CLI::Range(1, 4096));
      sub->add_flag("--fim10", o->fim10, "the 400-byte form instead of the 404-byte one");
    }
    // Positional arguments are taken in the order they are added, so this stays after width and
    // height: input, width, height, output.
    sub->add_option("output", o->output, "the template file to write")->required();
    const std::string name = how;
    commands.push_back({sub, [o, name](Session& s) { return Convert(s, *o, name); }, false});
  }

  auto* serve = app.add_subcommand("serve", "answer readers that push fingerprints with the user found");
  serve->add_option("--port", o->port, "the port to listen on")->check(ArgumentRange("StartServerListen", "port"));
  serve->add_option("--database", o->database, "the database file to identify against");
  // Left out, the count stays at 1 and serving ends after one answer.
  serve->add_option("--count", o->count, "how many requests to answer before stopping (0: until stopped)")
      ->check(CLI::Range(0, INT32_MAX));
  serve->add_option("--users", o->users,
                    "CSV of code,text: the display text (up to 32 characters) for each user found or sent");
  commands.push_back({serve, on(Serve), false});
}

}  // namespace cli
