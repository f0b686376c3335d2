// Users, their fingerprint templates and cards.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr size_t kTemplateBytes = 404;

struct UserOptions {
  int code = 0, selector = 0;
  std::string name, identifier = "00000000000000000000", template1, template2, prefix;
  std::vector<int> attributes = {0, 0, 0, 0};
};

int Show(Session& s, const UserOptions& o) {
  int rc = s.Exchange("user show", [&] { return ReadDataUser(s.Address(), o.code); });
  if (rc != kOk) return rc;
  uint8_t address = 0, st = 0, at[4] = {}, field[20] = {}, block[16] = {};
  uint32_t code = 0;
  GetReadDataUser(&address, &st, &code, &at[0], &at[1], &at[2], &at[3], field, block);
  if (st == 1) return std::fprintf(stderr, "tarvik: user %d: no such user\n", o.code), kReaderStatus;
  std::string id;
  for (uint8_t c : field) id += static_cast<char>(c < 10 ? '0' + c : c);
  const std::string attributes = std::to_string(at[0]) + " " + std::to_string(at[1]) + " " + std::to_string(at[2]) +
                                 " " + std::to_string(at[3]);
  PrintRecord(s.Format(), {{"user", std::to_string(code)},
                           {"attributes", attributes},
                           {"identifier", id},
                           {"block", std::string(reinterpret_cast<const char*>(block), 16)}});
  return kOk;
}

int Add(Session& s, const UserOptions& o) {
  if (o.identifier.size() != 20) return std::fprintf(stderr, "tarvik: the identifier has 20 characters\n"), kUsage;
  uint8_t block[16];
  std::fill(block, block + 16, ' ');
  std::copy_n(o.name.begin(), std::min<size_t>(16, o.name.size()), block);
  std::vector<uint8_t> t1(kTemplateBytes), t2(kTemplateBytes);
  int mode = 0;
  if (!o.template1.empty() || !o.template2.empty()) {
    if (!ReadFile(o.template1, t1, kTemplateBytes) || !ReadFile(o.template2, t2, kTemplateBytes)) return kFile;
    mode = 1;
  }
  const auto& at = o.attributes;
  return StatusRequest(s, "user add", [&] {
    return AddUser(s.Address(), mode, o.code, at[0], at[1], at[2], at[3], reinterpret_cast<const uint8_t*>(o.identifier.data()), block, t1.data(),
                   t2.data());
  });
}

int PatternGet(Session& s, const UserOptions& o) {
  int rc = s.Exchange("pattern get", [&] { return RequestPattern(s.Address(), o.code); });
  if (rc != kOk) return rc;
  uint8_t address = 0, st = 0, extra = 0, header[22], t1[kTemplateBytes], t2[kTemplateBytes], trailer[8];
  uint32_t code = 0;
  GetRequestPattern(&address, &st, &extra, &code, header, t1, t2, trailer);
  if ((rc = StatusOf("pattern get", st)) != kOk) return rc;
  if (!WriteFile(o.prefix + "-1.fim", t1, kTemplateBytes) || !WriteFile(o.prefix + "-2.fim", t2, kTemplateBytes))
    return kFile;
  std::printf("user %u: templates saved to %s-1.fim and %s-2.fim\n", code, o.prefix.c_str(), o.prefix.c_str());
  return kOk;
}

int PatternPut(Session& s, const UserOptions& o) {
  std::vector<uint8_t> t1, t2;
  if (!ReadFile(o.template1, t1, kTemplateBytes) || !ReadFile(o.template2, t2, kTemplateBytes)) return kFile;
  return StatusRequest(s, "pattern put", [&] { return RecordPattern(s.Address(), o.code, t1.data(), t2.data()); });
}

}  // namespace

void AddUserCommands(CLI::App& app, Commands& commands) {
  auto o = std::make_shared<UserOptions>();
  auto bind = [o](int (*work)(Session&, const UserOptions&)) {
    return [o, work](Session& s) { return work(s, *o); };
  };

  auto* user = app.add_subcommand("user", "users")->require_subcommand(1);
  auto* show = user->add_subcommand("show", "read a user record");
  show->add_option("code", o->code, "user code, 0 to 65535")->required()->check(CLI::Range(0, 65535));
  commands.push_back({show, bind(Show)});
  auto* add = user->add_subcommand("add", "write a user record");
  add->add_option("code", o->code, "user code, 0 to 65535")->required()->check(CLI::Range(0, 65535));
  add->add_option("--name", o->name, "up to 16 characters of the user block");
  add->add_option("--identifier", o->identifier, "20 hexadecimal characters");
  add->add_option("--attributes", o->attributes, "four attribute bytes")->expected(4);
  add->add_option("--templates", o->template1, "first 404-byte template file (with --templates2)");
  add->add_option("--templates2", o->template2, "second 404-byte template file");
  commands.push_back({add, bind(Add)});
  auto* remove = user->add_subcommand("delete", "delete a user");
  remove->add_option("code", o->code, "user code, 0 to 65535")->required()->check(CLI::Range(0, 65535));
  remove->add_option("--selector", o->selector, "the reader's selector byte");
  commands.push_back({remove, [o](Session& s) {
                        return StatusRequest(s, "user delete", [&] { return DeleteUser(s.Address(), o->selector, o->code); });
                      }});

  auto* pattern = app.add_subcommand("pattern", "fingerprint templates")->require_subcommand(1);
  auto* get = pattern->add_subcommand("get", "save a user's two templates as PREFIX-1.fim and PREFIX-2.fim");
  get->add_option("code", o->code, "user code, 0 to 65535")->required()->check(CLI::Range(0, 65535));
  get->add_option("prefix", o->prefix)->required();
  commands.push_back({get, bind(PatternGet)});
  auto* put = pattern->add_subcommand("put", "record a user's two templates from files");
  put->add_option("code", o->code, "user code, 0 to 65535")->required()->check(CLI::Range(0, 65535));
  put->add_option("template1", o->template1)->required()->check(CLI::ExistingFile);
  put->add_option("template2", o->template2)->required()->check(CLI::ExistingFile);
  commands.push_back({put, bind(PatternPut)});

  struct Card {
    int number = 0, kind = 0;
  };
  auto c = std::make_shared<Card>();
  auto* card = app.add_subcommand("card", "cards")->require_subcommand(1);
  auto* cardAdd = card->add_subcommand("add", "add a card");
  cardAdd->add_option("number", c->number)->required();
  cardAdd->add_option("--kind", c->kind, "the reader's kind byte");
  commands.push_back({cardAdd, [c](Session& s) {
                        return StatusRequest(s, "card add", [&] { return AddCard(s.Address(), c->number, c->kind); });
                      }});
  auto* cardDelete = card->add_subcommand("delete", "delete a card");
  cardDelete->add_option("number", c->number)->required();
  commands.push_back({cardDelete, [c](Session& s) {
                        return StatusRequest(s, "card delete", [&] { return DeleteCard(s.Address(), c->number); });
                      }});
}

}  // namespace cli
