// Users, their fingerprint templates and cards.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "console.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr size_t kTemplateBytes = 404;

struct UserOptions {
  int code = 0, selector = 0;
  std::string name, identifier = "00000000000000000000", template1, template2, prefix;
  std::vector<int> attributes = {0, 0, 0, 0};
};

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
  if (st == 1) return kReaderStatus;
  u.identifier.clear();
  for (uint8_t c : field) u.identifier += static_cast<char>(c < 10 ? '0' + c : c);
  u.block.assign(reinterpret_cast<const char*>(block), 16);
  return kOk;
}

// Sends AddUser for a record (its block padded with spaces to 16): the
// request's result.
// The identifier as the reader takes it: 20 hexadecimal digits, lower case
// made upper (a lower-case letter would travel as a digit).
bool Identifier(const std::string& text, std::string& out) {
  if (text.size() != 20 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
  out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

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
  std::vector<uint8_t> none(kTemplateBytes);
  uint8_t status = 0;
  const int rc = s.Exchange("user add", Request("AddUser", [&] { return SendUser(s, u, 0, none.data(), none.data()); },
                                                [&] { return GetAddUser(nullptr, &status) == 1; }));
  if (rc != kOk) return rc;
  return status == 0 ? kOk : kReaderStatus;
}

constexpr const char* kUserCsvHeader = "code,attribute1,attribute2,attribute3,attribute4,identifier,block";

// One CSV line's fields; `separator` is ',' or, as spreadsheets set to a
// decimal comma write, ';'.
std::vector<std::string> CsvFields(const std::string& line, char separator) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == separator && !quoted) out.emplace_back();
    else if (c != '\r') out.back() += c;
  }
  return out;
}

// One CSV line as a user record; empty text when it is one, else what is wrong.
std::string ParseUser(const std::string& line, char separator, UserRecord& u) {
  const auto f = CsvFields(line, separator);
  if (f.size() != 7) return "7 fields expected (" + std::string(kUserCsvHeader) + ")";
  auto number = [](const std::string& v, long top, long& out) {
    if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(v);
    return out <= top;
  };
  long v = 0;
  if (!number(f[0], 65535, v)) return "the code is 0 to 65535, not '" + f[0] + "'";
  u.code = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) {
    if (!number(f[1 + i], 255, v)) return "an attribute is 0 to 255, not '" + f[1 + i] + "'";
    u.attributes[i] = static_cast<uint8_t>(v);
  }
  if (!Identifier(f[5], u.identifier)) return "the identifier is 20 hexadecimal characters, not '" + f[5] + "'";
  if (f[6].size() > 16) return "the block holds at most 16 characters";
  for (unsigned char c : f[6])
    if (c < 0x20 || c > 0x7E) return "the block is printable ASCII";
  u.block = f[6];
  return {};
}

std::string CsvValue(const std::string& v) {
  if (v.find_first_of(",\"") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '))) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

struct Transfer {
  std::string file;
  int from = 0, to = 999;
};

int Export(Session& s, const Transfer& t) {
  if (t.from > t.to) return std::fprintf(stderr, "tarvik: user export: --from %d is after --to %d\n", t.from, t.to), kUsage;
  FILE* out = t.file.empty() || t.file == "-" ? stdout : std::fopen(t.file.c_str(), "w");
  if (out == nullptr) return std::fprintf(stderr, "tarvik: user export: cannot write %s\n", t.file.c_str()), kFile;
  const bool terminal = ErrorsGoToTerminal();
  std::fprintf(out, "%s\n", kUserCsvHeader);
  int written = 0, rc = kOk;
  for (int code = t.from; code <= t.to; ++code) {
    UserRecord u;
    rc = ReadUser(s, code, u);
    if (rc == kReaderStatus) continue;  // no such user
    if (rc != kOk) break;
    std::fprintf(out, "%u,%u,%u,%u,%u,%s,%s\n", u.code, u.attributes[0], u.attributes[1], u.attributes[2],
                 u.attributes[3], u.identifier.c_str(), CsvValue(u.block).c_str());
    ++written;
    if (terminal) std::fprintf(stderr, "\r%d of %d codes read, %d users", code - t.from + 1, t.to - t.from + 1, written);
  }
  if (rc == kReaderStatus) rc = kOk;
  if (out != stdout && std::fclose(out) != 0) rc = kFile;
  if (terminal) std::fprintf(stderr, "\n");
  std::fprintf(stderr, "tarvik: user export: %d users of codes %d to %d written%s\n", written, t.from, t.to,
               rc == kOk ? "" : " before a failure");
  return rc;
}

int Import(Session& s, const Transfer& t) {
  std::ifstream in(t.file);
  if (!in) return std::fprintf(stderr, "tarvik: user import: cannot read %s\n", t.file.c_str()), kFile;
  std::vector<UserRecord> users;
  std::string line;
  char separator = ',';
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("code;", 0) == 0) separator = ';';
    if (line.empty() || line.rfind("code,", 0) == 0 || line.rfind("code;", 0) == 0) continue;  // the header, blank lines
    UserRecord u;
    const std::string wrong = ParseUser(line, separator, u);
    if (!wrong.empty()) {
      std::fprintf(stderr, "tarvik: user import: %s, line %d: %s; nothing was sent\n", t.file.c_str(), number,
                   wrong.c_str());
      return kUsage;
    }
    users.push_back(u);
  }
  const bool terminal = ErrorsGoToTerminal();
  int added = 0, refused = 0;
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
  return refused == 0 ? kOk : kReaderStatus;
}

int Show(Session& s, const UserOptions& o) {
  UserRecord u;
  const int rc = ReadUser(s, o.code, u);
  if (rc == kReaderStatus) return std::fprintf(stderr, "tarvik: user %d: no such user\n", o.code), kReaderStatus;
  if (rc != kOk) return rc;
  const uint8_t* at = u.attributes;
  PrintRecord(s.Format(), {{"reader", s.Address()},
                           {"user", u.code},
                           {"attributes", {at[0], at[1], at[2], at[3]}},
                           {"identifier", u.identifier},
                           {"block", Latin1(u.block)}});
  return kOk;
}

int Add(Session& s, const UserOptions& o) {
  UserRecord u;
  if (!Identifier(o.identifier, u.identifier))
    return std::fprintf(stderr, "tarvik: user add: the identifier is 20 hexadecimal characters\n"), kUsage;
  if (const int rc = CheckAscii("user add: --name", o.name, 16); rc != kOk) return rc;
  u.code = static_cast<uint32_t>(o.code);
  for (size_t i = 0; i < 4; ++i) u.attributes[i] = static_cast<uint8_t>(o.attributes[i]);  // checked: 0 to 255
  u.block = o.name;
  std::vector<uint8_t> t1(kTemplateBytes), t2(kTemplateBytes);
  int mode = 0;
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
  if ((rc = StatusOf("pattern get", st)) != kOk) return rc;
  if (!WriteFile(o.prefix + "-1.fim", t1, kTemplateBytes) || !WriteFile(o.prefix + "-2.fim", t2, kTemplateBytes))
    return kFile;
  std::printf("user %u: templates saved to %s-1.fim and %s-2.fim\n", code, o.prefix.c_str(), o.prefix.c_str());
  return kOk;
}

int PatternPut(Session& s, const UserOptions& o) {
  std::vector<uint8_t> t1, t2;
  if (!ReadFile(o.template1, t1, kTemplateBytes) || !ReadFile(o.template2, t2, kTemplateBytes)) return kFile;
  return StatusRequest(s, "pattern put", "RecordPattern", [&] { return RecordPattern(s.Address(), o.code, t1.data(), t2.data()); });
}

}  // namespace

void AddUserCommands(CLI::App& app, Commands& commands) {
  auto o = std::make_shared<UserOptions>();
  auto bind = [o](int (*work)(Session&, const UserOptions&)) {
    return [o, work](Session& s) { return work(s, *o); };
  };

  auto* user = app.add_subcommand("user", "users")->require_subcommand(1);
  auto* show = user->add_subcommand("show", "read a user record");
  show->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("ReadDataUser", "userCode"));
  commands.push_back({show, bind(Show)});
  auto* add = user->add_subcommand("add", "write a user record");
  add->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("AddUser", "userCode"));
  add->add_option("--name", o->name, "up to 16 printable ASCII characters of the user block");
  add->add_option("--identifier", o->identifier, "20 hexadecimal characters");
  add->add_option("--attributes", o->attributes, "four attribute bytes, 0 to 255")->expected(4)
      ->check(ArgumentRange("AddUser", "attribute1"));
  add->add_option("--templates", o->template1, "first 404-byte template file (with --templates2)");
  add->add_option("--templates2", o->template2, "second 404-byte template file");
  commands.push_back({add, bind(Add)});

  auto t = std::make_shared<Transfer>();
  auto* exportCommand = user->add_subcommand("export", "write the reader's users of a range of codes as CSV");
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
  commands.push_back({remove, [o](Session& s) {
                        return StatusRequest(s, "user delete", "DeleteUser", [&] { return DeleteUser(s.Address(), o->selector, o->code); });
                      }});

  auto* pattern = app.add_subcommand("pattern", "fingerprint templates")->require_subcommand(1);
  auto* get = pattern->add_subcommand("get", "save a user's two templates as PREFIX-1.fim and PREFIX-2.fim");
  get->add_option("code", o->code, "user code, 0 to 65535")->required()->check(ArgumentRange("RequestPattern", "userCode"));
  get->add_option("prefix", o->prefix)->required();
  commands.push_back({get, bind(PatternGet)});
  auto* put = pattern->add_subcommand("put", "record a user's two templates from files");
  put->add_option("code", o->code, "user code, 0 to 99999")->required()->check(ArgumentRange("RecordPattern", "userCode"));
  put->add_option("template1", o->template1)->required();
  put->add_option("template2", o->template2)->required();
  commands.push_back({put, bind(PatternPut)});

  struct Card {
    int number = 0, kind = 0;
  };
  auto c = std::make_shared<Card>();
  auto* card = app.add_subcommand("card", "cards")->require_subcommand(1);
  auto* cardAdd = card->add_subcommand("add", "add a card");
  cardAdd->add_option("number", c->number)->required()->check(ArgumentRange("AddCard", "cardNumber"));
  cardAdd->add_option("--kind", c->kind, "the reader's kind byte")->check(ArgumentRange("AddCard", "kind"));
  commands.push_back({cardAdd, [c](Session& s) {
                        return StatusRequest(s, "card add", "AddCard", [&] { return AddCard(s.Address(), c->number, c->kind); });
                      }});
  auto* cardRead = card->add_subcommand("read", "the number of the smart card on the reader (asked of address 0)");
  commands.push_back({cardRead, [](Session& s) {
                        uint8_t address = 0, status = 0;
                        uint32_t number = 0;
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
  cardDelete->add_option("number", c->number)->required()->check(ArgumentRange("DeleteCard", "cardNumber"));
  commands.push_back({cardDelete, [c](Session& s) {
                        return StatusRequest(s, "card delete", "DeleteCard", [&] { return DeleteCard(s.Address(), c->number); });
                      }});
}

}  // namespace cli
