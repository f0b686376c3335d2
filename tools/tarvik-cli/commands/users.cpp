// Users, their fingerprint templates and cards.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "tarvik.h"

namespace cli {

namespace {

// Manages the users stored in the reader, with their templates, and its cards, one at a time or,
// for users, as a CSV list. A UserRecord is the common form: ReadUser fills it for Show and
// Export, while Add and ParseUser build it from typed or CSV text for SendUser to send. ReadUser
// and WriteUser report a reader's refusal as kReaderStatus without a message, so that Export can
// skip the code, Import can count it and Show can word its own. Import checks the whole file
// before the first request, and Export replaces its file only after the last.
constexpr size_t kTemplateBytes = 404;

// Holds the options of the user and pattern subcommands together; a subcommand fills just the
// fields it binds. The defaults matter to user add: twenty zeros are a valid identifier, and the
// four attributes are there to be indexed when --attributes is left out.
struct UserOptions {
  int code = 0, selector = 0;
  std::string name, identifier = "00000000000000000000", template1, template2, prefix;
  std::vector<int> attributes = {0, 0, 0, 0};
};

// The identifier must be 20 characters long before it is sent, because its bytes are passed
// without a length. The block may be shorter than 16 when it comes from typed or CSV text;
// SendUser fills it up.
struct UserRecord {
  uint32_t code = 0;
  uint8_t attributes[4] = {};
  std::string identifier;  // 20 characters
  std::string block;       // 16 characters
};

// Reads one user: kOk with the record, kReaderStatus (quietly) when the
// reader has no such user, or the exit code of what failed.
int ReadUser(Session& s, int code, UserRecord& u) {
  uint8_t address = 0, st = 0, field[20] = {}, block[16] = {};
  const int rc = s.Exchange("user show", Request("ReadDataUser", [&] { return ReadDataUser(s.Address(), code); }, [&] {
                                           return GetReadDataUser(&address, &st, &u.code, &u.attributes[0],
                                                                  &u.attributes[1], &u.attributes[2], &u.attributes[3],
                                                                  field, block) == 1;
                                         }).Read());
  if (rc != kOk) return rc;
  // Status 1 is taken as the answer for a code that has no user.
  if (st == 1) return kReaderStatus;
  u.identifier.clear();
  // The reply may give a digit as its value or as a character: a byte 5 becomes '5', while 0x41 is
  // kept as 'A'. The result has the form that Identifier accepts.
  for (uint8_t c : field) u.identifier += static_cast<char>(c < 10 ? '0' + c : c);
  // The length is given because the 16 bytes have no terminator, and a zero byte among them must
  // not cut the text short.
  u.block.assign(reinterpret_cast<const char*>(block), 16);
  return kOk;
}

// Sends AddUser for a record (its block padded with spaces to 16): the
// request's result.
// The identifier as the reader takes it: 20 hexadecimal digits, lower case
// made upper (a lower-case letter would travel as a digit).
bool Identifier(const std::string& text, std::string& out) {
  // out is written only when the text passes, so a failed call leaves it as it was.
  if (text.size() != 20 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
  out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

// Copies the block into 16 bytes of spaces first, so "Ann" travels as three letters and 13 spaces.
// Neither the identifier nor the templates carry a length here: callers must supply 20 characters
// and two buffers of kTemplateBytes, even in mode 0, where they pass zeros.
int32_t SendUser(Session& s, const UserRecord& u, int mode, const uint8_t* template1, const uint8_t* template2) {
  uint8_t block[16];
  std::fill(block, block + 16, ' ');
  std::copy_n(u.block.begin(), std::min<size_t>(16, u.block.size()), block);
  const uint8_t* at = u.attributes;
  return AddUser(s.Address(), mode, static_cast<int32_t>(u.code), at[0], at[1], at[2], at[3],
                 reinterpret_cast<const uint8_t*>(u.identifier.data()), block, template1, template2);
}

// Adds a user without templates: kOk, kReaderStatus (quietly) when the
// reader refused it, or the exit code of what failed.
int WriteUser(Session& s, const UserRecord& u) {
  // The vector starts as zeros and serves as both templates, since mode 0 still needs two
  // pointers.
  std::vector<uint8_t> none(kTemplateBytes);
  uint8_t status = 0;
  const int rc = s.Exchange("user add", Request("AddUser", [&] { return SendUser(s, u, 0, none.data(), none.data()); },
                                                [&] { return GetAddUser(nullptr, &status) == 1; }));
  if (rc != kOk) return rc;
  return status == 0 ? kOk : kReaderStatus;
}

// The order of these seven names is the order in which Export prints the fields and ParseUser
// indexes them; a change to one needs the same change to the others.
constexpr const char* kUserCsvHeader = "code,attribute1,attribute2,attribute3,attribute4,identifier,block";

// One CSV record as a user record; empty text when it is one, else what
// is wrong.
std::string ParseUser(const std::vector<std::string>& f, UserRecord& u) {
  if (f.size() != 7)
    return std::to_string(f.size()) + " fields; 7 expected (" + kUserCsvHeader +
           "), with a block that holds the separator in double quotes";
  // Accepts plain decimal digits up to top. The limit of six characters comes before std::stol, so
  // the conversion cannot overflow or throw. "000007" gives 7, "-1" fails on the sign, and "65536"
  // converts but is above the top for a code.
  auto number = [](const std::string& v, long top, long& out) {
    if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(v);
    return out <= top;
  };
  long v = 0;
  if (!number(f[0], 65535, v)) return "the code is 0 to 65535, not '" + f[0] + "'";
  u.code = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) {
    // Fields 1 to 4 are the attributes; the code is field 0, the identifier field 5 and the block
    // field 6.
    if (!number(f[1 + i], 255, v)) return "an attribute is 0 to 255, not '" + f[1 + i] + "'";
    u.attributes[i] = static_cast<uint8_t>(v);
  }
  if (!Identifier(f[5], u.identifier)) return "the identifier is 20 hexadecimal characters, not '" + f[5] + "'";
  std::string wrong;
  if (!BlockBytes(f[6], u.block, wrong)) return "the block: " + wrong;
  // The length is checked after decoding because an escape is longer than what it stands for: the
  // four characters \x41 make one byte.
  if (u.block.size() > 16) return "the block holds at most 16 bytes, not " + std::to_string(u.block.size());
  return {};
}

// Quotes a value that holds either separator import accepts or a double quote, or that starts or
// ends with a space; others go out unchanged. Quotes inside are doubled, so a"b becomes "a""b".
// The test for empty comes before front() and back(), which need at least one character.
std::string CsvValue(const std::string& v) {
  if (v.find_first_of(",;\"") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '))) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Export uses all three fields and import just the file. The default range covers 1000 codes, both
// ends included.
struct Transfer {
  std::string file;
  int from = 0, to = 999;
};

int Export(Session& s, const Transfer& t) {
  // The comma operator prints the message and then returns kUsage. Equal ends are fine and read a
  // single code.
  if (t.from > t.to) return std::fprintf(stderr, "tarvik: user export: --from %d is after --to %d\n", t.from, t.to), kUsage;
  // A file is written beside its name and replaces it only once complete.
  const bool toFile = !t.file.empty() && t.file != "-";
  OutputFile file;
  // Opening comes before the first request, so a file that cannot be written costs no traffic with
  // the reader.
  if (toFile && !file.Open(t.file)) return kFile;
  FILE* out = toFile ? file.Stream() : stdout;
  const bool terminal = ErrorsGoToTerminal();
  std::fprintf(out, "%s\n", kUserCsvHeader);
  int written = 0, rc = kOk;
  // One request is made for each code in the range, whether or not it has a user, so a wide range
  // takes long even on a nearly empty reader.
  for (int code = t.from; code <= t.to; ++code) {
    UserRecord u;
    rc = ReadUser(s, code, u);
    // This leaves rc at kReaderStatus and skips the progress line, which therefore moves on only
    // when a user is found.
    if (rc == kReaderStatus) continue;  // no such user
    if (rc != kOk) break;
    std::fprintf(out, "%u,%u,%u,%u,%u,%s,%s\n", u.code, u.attributes[0], u.attributes[1], u.attributes[2],
                 u.attributes[3], u.identifier.c_str(), CsvValue(BlockText(u.block)).c_str());
    ++written;
    if (terminal) std::fprintf(stderr, "\r%d of %d codes read, %d users", code - t.from + 1, t.to - t.from + 1, written);
  }
  // When the last code in the range has no user, the loop ends with that result still in rc. With
  // users up to 12 and a range to 999 this is the normal end, not a failure.
  if (rc == kReaderStatus) rc = kOk;
  if (terminal) std::fprintf(stderr, "\n");
  // The file is committed only after the whole range was read. Output to standard output has no
  // such step, so there a failure leaves the users written so far.
  if (toFile && rc == kOk && !file.Commit()) return kFile;
  if (rc == kOk)
    std::fprintf(stderr, "tarvik: user export: %d users of codes %d to %d written\n", written, t.from, t.to);
  else if (toFile)
    std::fprintf(stderr, "tarvik: user export: %d users read before a failure; %s is left as it was\n", written,
                 t.file.c_str());
  else
    std::fprintf(stderr, "tarvik: user export: %d users written before a failure\n", written);
  return rc;
}

int Import(Session& s, const Transfer& t) {
  const char* what = "user import";
  CsvList list;
  if (const int rc = list.Read(what, t.file); rc != kOk) return rc;
  std::vector<UserRecord> users;
  std::map<uint32_t, int> lineOf;  // code: the line that has it
  for (const CsvRecord& r : list.records) {
    UserRecord u;
    if (const std::string wrong = ParseUser(r.fields, u); !wrong.empty()) {
      // The problem is noted and the loop goes on, so one run reports the faults of the whole
      // file.
      list.Problem(r.line, wrong);
      continue;
    }
    // A second record of a code would silently replace the first.
    if (const auto first = lineOf.find(u.code); first != lineOf.end()) {
      list.Problem(r.line, "user " + std::to_string(u.code) + " again (line " + std::to_string(first->second) +
                               " has it already)");
      continue;
    }
    // Only records that passed are entered, so a faulty line does not make a later, correct one
    // with the same code count as a repeat.
    lineOf[u.code] = r.line;
    users.push_back(u);
  }
  if (list.Report(what, t.file)) return std::fprintf(stderr, "tarvik: user import: nothing was sent\n"), kUsage;
  const bool terminal = ErrorsGoToTerminal();
  int added = 0, refused = 0;
  // A refused user is counted and the rest still go out; any other failure stops the import. Users
  // added before that stay in the reader.
  for (const UserRecord& u : users) {
    const int rc = WriteUser(s, u);
    if (rc == kReaderStatus) {
      ++refused;
      std::fprintf(stderr, "tarvik: user import: the reader refused user %u\n", u.code);
    } else if (rc != kOk) {
      std::fprintf(stderr, "tarvik: user import: %d of %zu users added before a failure\n", added, users.size());
      return rc;
    } else {
      ++added;
    }
    if (terminal) std::fprintf(stderr, "\r%d of %zu users", added + refused, users.size());
  }
  if (terminal) std::fprintf(stderr, "\n");
  std::fprintf(stderr, "tarvik: user import: %d of %zu users added, %d refused\n", added, users.size(), refused);
  // One refusal is enough for a failing exit code: with 10 users and 2 refused, 8 are added and
  // the result is kReaderStatus.
  return refused == 0 ? kOk : kReaderStatus;
}

int Show(Session& s, const UserOptions& o) {
  UserRecord u;
  const int rc = ReadUser(s, o.code, u);
  // ReadUser stays quiet about a missing user, so the message is given here.
  if (rc == kReaderStatus) return std::fprintf(stderr, "tarvik: user %d: no such user\n", o.code), kReaderStatus;
  if (rc != kOk) return rc;
  const uint8_t* at = u.attributes;
  PrintRecord(s.Format(), {{"reader", s.Address()},
                           {"user", u.code},
                           {"attributes", {at[0], at[1], at[2], at[3]}},
                           {"identifier", u.identifier},
                           {"block", BlockText(u.block)}});
  return kOk;
}

int Add(Session& s, const UserOptions& o) {
  UserRecord u;
  if (!Identifier(o.identifier, u.identifier))
    return std::fprintf(stderr, "tarvik: user add: the identifier is 20 hexadecimal characters\n"), kUsage;
  std::string wrong;
  if (!BlockBytes(o.name, u.block, wrong))
    return std::fprintf(stderr, "tarvik: user add: --name: %s\n", wrong.c_str()), kUsage;
  if (u.block.size() > 16)
    return std::fprintf(stderr, "tarvik: user add: --name: at most 16 bytes, not %zu\n", u.block.size()), kUsage;
  u.code = static_cast<uint32_t>(o.code);
  // expected(4) on the option, or the default, guarantees the four elements.
  for (size_t i = 0; i < 4; ++i) u.attributes[i] = static_cast<uint8_t>(o.attributes[i]);  // checked: 0 to 255
  std::vector<uint8_t> t1(kTemplateBytes), t2(kTemplateBytes);
  int mode = 0;
  // The two options require each other, so both paths are there when either was given. Both files
  // must be read before mode becomes 1; without them the user goes out in mode 0 with two zeroed
  // buffers.
  if (!o.template1.empty() || !o.template2.empty()) {
    if (!ReadFile(o.template1, t1, kTemplateBytes) || !ReadFile(o.template2, t2, kTemplateBytes)) return kFile;
    mode = 1;
  }
  return StatusRequest(s, "user add", "AddUser", [&] { return SendUser(s, u, mode, t1.data(), t2.data()); });
}

int PatternGet(Session& s, const UserOptions& o) {
  uint8_t address = 0, st = 0, extra = 0, header[22], t1[kTemplateBytes], t2[kTemplateBytes], trailer[8];
  uint32_t code = 0;
  int rc = s.Exchange("pattern get", Request("RequestPattern", [&] { return RequestPattern(s.Address(), o.code); }, [&] {
                                       return GetRequestPattern(&address, &st, &extra, &code, header, t1, t2,
                                                                trailer) == 1;
                                     }).Read());
  if (rc != kOk) return rc;
  // A refusal ends here, before any file is written.
  if ((rc = StatusOf("pattern get", st)) != kOk) return rc;
  // The files are written in turn: if the second fails, the first is already there.
  if (!WriteFile(o.prefix + "-1.fim", t1, kTemplateBytes) || !WriteFile(o.prefix + "-2.fim", t2, kTemplateBytes))
    return kFile;
  std::printf("user %u: templates saved to %s-1.fim and %s-2.fim\n", code, o.prefix.c_str(), o.prefix.c_str());
  return kOk;
}

int PatternPut(Session& s, const UserOptions& o) {
  std::vector<uint8_t> t1, t2;
  // Both files are read before anything is sent, so a missing second template leaves the reader
  // untouched.
  if (!ReadFile(o.template1, t1, kTemplateBytes) || !ReadFile(o.template2, t2, kTemplateBytes)) return kFile;
  return StatusRequest(s, "pattern put", "RecordPattern", [&] { return RecordPattern(s.Address(), o.code, t1.data(), t2.data()); });
}

}  // namespace

void AddUserCommands(CLI::App& app, Commands& commands) {
  auto o = std::make_shared<UserOptions>();
  // Turns one of the functions above into a handler. The handler holds its own copy of the shared
  // pointer, which keeps the options alive after this function returns.
  auto bind = [o](int (*work)(Session&, const UserOptions&)) {
    return [o, work](Session& s) { return work(s, *o); };
  };

  auto* user = app.add_subcommand("user", "users")->require_subcommand(1);
  auto* show = user->add_subcommand("show", "read a user record");
  show->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("ReadDataUser", "userCode"));
  commands.push_back({show, bind(Show)});
  auto* add = user->add_subcommand("add", "write a user record");
  add->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("AddUser", "userCode"));
  add->add_option("--name", o->name,
                  "the user block: up to 16 bytes, printable ASCII, with \\\\ for a backslash and \\xHH for any other "
                  "byte (as user show and user export write it)");
  add->add_option("--identifier", o->identifier, "20 hexadecimal characters");
  // expected(4) is what lets Add index the list without checking it; the range of attribute1
  // serves all four values.
  add->add_option("--attributes", o->attributes, "four attribute bytes, 0 to 255")->expected(4)
      ->check(ArgumentRange("AddUser", "attribute1"));
  auto* first = add->add_option("--templates", o->template1, "first 404-byte template file (with --templates2)");
  auto* second = add->add_option("--templates2", o->template2, "second 404-byte template file (with --templates)");
  // Requiring each other makes the parser reject one template file without the other.
  first->needs(second);
  second->needs(first);
  commands.push_back({add, bind(Add)});

  auto t = std::make_shared<Transfer>();
  auto* exportCommand = user->add_subcommand("export", "write the reader's users of a range of codes as CSV");
  // The argument is optional: with no name, or with "-", Export writes to standard output.
  exportCommand->add_option("file", t->file, "the CSV file (default: standard output)");
  exportCommand->add_option("--from", t->from, "first code to read")->check(ArgumentRange("ReadDataUser", "userCode"));
  exportCommand->add_option("--to", t->to, "last code to read")->check(ArgumentRange("ReadDataUser", "userCode"));
  commands.push_back({exportCommand, [t](Session& s) { return Export(s, *t); }});
  auto* importCommand = user->add_subcommand("import", "add the users of a CSV file (as user export writes it)");
  importCommand->add_option("file", t->file, "the CSV file (UTF-8 or ASCII; ',' or ';' between fields)")->required();
  commands.push_back({importCommand, [t](Session& s) { return Import(s, *t); }});
  auto* remove = user->add_subcommand("delete", "delete a user");
  remove->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("DeleteUser", "userCode"));
  remove->add_option("--selector", o->selector, "the reader's selector byte")->check(ArgumentRange("DeleteUser", "selector"));
  // DeleteUser takes the selector ahead of the code, the reverse of the order on the command line.
  // Without --selector it is 0.
  commands.push_back({remove, [o](Session& s) {
                        return StatusRequest(s, "user delete", "DeleteUser", [&] { return DeleteUser(s.Address(), o->selector, o->code); });
                      }});

  auto* pattern = app.add_subcommand("pattern", "fingerprint templates")->require_subcommand(1);
  auto* get = pattern->add_subcommand("get", "save a user's two templates as PREFIX-1.fim and PREFIX-2.fim");
  get->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("RequestPattern", "userCode"));
  get->add_option("prefix", o->prefix, "the templates' files are PREFIX-1.fim and PREFIX-2.fim")->required();
  commands.push_back({get, bind(PatternGet)});
  auto* put = pattern->add_subcommand("put", "record a user's two templates from files");
  put->add_option("code", o->code, "user code, 0 to 99999")->required()->check(ArgumentRange("RecordPattern", "userCode"));
  put->add_option("template1", o->template1, "the first 404-byte template file")->required();
  put->add_option("template2", o->template2, "the second 404-byte template file")->required();
  commands.push_back({put, bind(PatternPut)});

  struct Card {
    int number = 0, kind = 0;
  };
  // Shared by card add and card delete; delete uses just the number.
  auto c = std::make_shared<Card>();
  auto* card = app.add_subcommand("card", "cards")->require_subcommand(1);
  auto* cardAdd = card->add_subcommand("add", "add a card");
  cardAdd->add_option("number", c->number, "the card's number, 0 to 65535")->required()->check(ArgumentRange("AddCard", "cardNumber"));
  cardAdd->add_option("--kind", c->kind, "the reader's kind byte")->check(ArgumentRange("AddCard", "kind"));
  commands.push_back({cardAdd, [c](Session& s) {
                        return StatusRequest(s, "card add", "AddCard", [&] { return AddCard(s.Address(), c->number, c->kind); });
                      }});
  auto* cardRead = card->add_subcommand("read", "the number of the smart card on the reader (asked of address 0)");
  commands.push_back({cardRead, [](Session& s) {
                        uint8_t address = 0, status = 0;
                        uint32_t number = 0;
                        // ReadSmartCardNumber takes no address, so the session's is not used. The
                        // reader shown in the record is the address that came with the reply.
                        int rc = s.Exchange("card read", Request("ReadSmartCardNumber", [] { return ReadSmartCardNumber(); },
                                                                 [&] {
                                                                   return GetReadSmartCardNumber(&address, &status,
                                                                                                 &number) == 1;
                                                                 }).Read());
                        if (rc != kOk) return rc;
                        if ((rc = StatusOf("card read", status)) != kOk) return rc;
                        PrintRecord(s.Format(), {{"reader", address}, {"card", number}});
                        return static_cast<int>(kOk);
                      }});
  auto* cardDelete = card->add_subcommand("delete", "delete a card");
  cardDelete->add_option("number", c->number, "the card's number, 0 to 65535")->required()->check(ArgumentRange("DeleteCard", "cardNumber"));
  commands.push_back({cardDelete, [c](Session& s) {
                        return StatusRequest(s, "card delete", "DeleteCard", [&] { return DeleteCard(s.Address(), c->number); });
                      }});
}

}  // namespace cli
