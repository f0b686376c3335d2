// The reader's configuration bytes and its parameters.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "tarvik.h"

namespace cli {

namespace {

int ConfigGet(Session& s) {
  int rc = s.Exchange("config get", [&] { return RequestReaderConfig(s.Address()); });
  if (rc != kOk) return rc;
  uint8_t address = 0, c[25] = {};
  GetRequestReaderConfig(&address, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10],
                         &c[11], &c[12], &c[13], &c[14], &c[15], &c[16], &c[17], &c[18], &c[19], &c[20], &c[21],
                         &c[22], &c[23], &c[24]);
  Fields fields = {{"reader", std::to_string(address)}};
  for (size_t i = 0; i < sizeof c; ++i) fields.push_back({"byte" + std::to_string(i + 1), std::to_string(c[i])});
  PrintRecord(s.Format(), fields);
  return kOk;
}

int ConfigSet(Session& s, const std::vector<int>& b) {
  return StatusRequest(s, "config set", [&] {
    return SetReaderConfig(s.Address(), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                           b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24],
                           b[25]);
  });
}

int ParamGet(Session& s, int number) {
  int rc = s.Exchange("param get", [&] { return RequestReaderParameter(s.Address(), number); });
  if (rc != kOk) return rc;
  uint8_t address = 0, st = 0;
  uint32_t v = 0;
  GetRequestReaderParameter(&address, &st, &v);
  if ((rc = StatusOf("param get", st)) != kOk) return rc;
  PrintRecord(s.Format(), {{"reader", std::to_string(address)}, {"parameter", std::to_string(number)},
                           {"value", std::to_string(v)}});
  return kOk;
}

}  // namespace

void AddSettingsCommands(CLI::App& app, Commands& commands) {
  auto bytes = std::make_shared<std::vector<int>>();
  auto* config = app.add_subcommand("config", "reader configuration")->require_subcommand(1);
  commands.push_back({config->add_subcommand("get", "print configuration bytes 1 to 25"), ConfigGet});
  auto* set = config->add_subcommand("set", "write the 26 configuration bytes");
  set->add_option("bytes", *bytes)->required()->expected(26);
  commands.push_back({set, [bytes](Session& s) { return ConfigSet(s, *bytes); }});

  struct Parameter {
    int number = 0, value = 0;
  };
  auto p = std::make_shared<Parameter>();
  auto* param = app.add_subcommand("param", "reader parameters")->require_subcommand(1);
  auto* get = param->add_subcommand("get", "read one parameter");
  get->add_option("number", p->number)->required();
  commands.push_back({get, [p](Session& s) { return ParamGet(s, p->number); }});
  auto* put = param->add_subcommand("set", "write one parameter");
  put->add_option("number", p->number)->required();
  put->add_option("value", p->value)->required();
  commands.push_back({put, [p](Session& s) {
                        return StatusRequest(s, "param set", [&] { return SetReaderParameter(s.Address(), p->number, p->value); });
                      }});
}

}  // namespace cli
