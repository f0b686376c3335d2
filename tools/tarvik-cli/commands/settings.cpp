// The reader's configuration bytes and its parameters.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "tarvik.h"

namespace cli {

namespace {

// Reads and writes the reader's configuration bytes and its numbered parameters. The get commands
// exchange a request marked as a read, parse the reply into local variables and print them as one
// record; the set commands pass the typed values on through StatusRequest. The option checks in
// AddSettingsCommands come first, and the functions rely on them: ConfigSet indexes its 25 values
// without looking at their number.
int ConfigGet(Session& s) {
  uint8_t address = 0, c[25] = {};
  const int rc = s.Exchange(
      "config get",
      Request("RequestReaderConfig", [&] { return RequestReaderConfig(s.Address()); }, [&] {
        return GetRequestReaderConfig(&address, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9],
                                      &c[10], &c[11], &c[12], &c[13], &c[14], &c[15], &c[16], &c[17], &c[18], &c[19],
                                      &c[20], &c[21], &c[22], &c[23], &c[24]) == 1;
      }).Read());
  if (rc != kOk) return rc;
  Fields fields = {{"reader", address}};
  // The printed names count from 1 while the array counts from 0: c[0] is byte1 and c[24] is
  // byte25. ConfigSet takes its list in the same order, so b[0] is byte1 again.
  for (size_t i = 0; i < sizeof c; ++i) fields.push_back({"byte" + std::to_string(i + 1), c[i]});
  PrintRecord(s.Format(), fields);
  return kOk;
}

// Bytes 1 to 25, as config get prints them, and byte 0 (which no reply
// hands out).
int ConfigSet(Session& s, const std::vector<int>& b, int byte0) {
  // b must hold exactly 25 values, which expected(25) on the option ensures. byte0 goes ahead of
  // them as a separate argument.
  return StatusRequest(s, "config set", "SetReaderConfig", [&] {
    return SetReaderConfig(s.Address(), byte0, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                           b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23],
                           b[24]);
  });
}

int ParamGet(Session& s, int number) {
  uint8_t address = 0, st = 0;
  uint32_t v = 0;
  int rc = s.Exchange("param get", Request("RequestReaderParameter",
                                           [&] { return RequestReaderParameter(s.Address(), number); },
                                           [&] { return GetRequestReaderParameter(&address, &st, &v) == 1; })
                                       .Read());
  if (rc != kOk) return rc;
  // Without this check a refused read would print a value of 0 as if the reader had reported it.
  if ((rc = StatusOf("param get", st)) != kOk) return rc;
  // The parameter number is the one asked for; the reply is parsed for an address, a status and a
  // value.
  PrintRecord(s.Format(), {{"reader", address}, {"parameter", number}, {"value", v}});
  return kOk;
}

}  // namespace

void AddSettingsCommands(CLI::App& app, Commands& commands) {
  auto bytes = std::make_shared<std::vector<int>>();
  // Byte 0 is sent with each config set. Without --byte0 it goes out as 0, and config get cannot
  // show what it was before.
  auto byte0 = std::make_shared<int>(0);
  auto* config = app.add_subcommand("config", "reader configuration")->require_subcommand(1);
  commands.push_back({config->add_subcommand("get", "print configuration bytes 1 to 25"), ConfigGet});
  auto* set = config->add_subcommand("set", "write configuration bytes 1 to 25 (as config get prints them)");
  // The range looked up for config1 serves all 25 values.
  set->add_option("bytes", *bytes, "25 bytes, 0 to 255")->required()->expected(25)
      ->check(ArgumentRange("SetReaderConfig", "config1"));
  set->add_option("--byte0", *byte0, "configuration byte 0, which the reader does not hand out")
      ->check(ArgumentRange("SetReaderConfig", "config0"));
  commands.push_back({set, [bytes, byte0](Session& s) { return ConfigSet(s, *bytes, *byte0); }});

  struct Parameter {
    int number = 0, value = 0;
  };
  // One object serves both get and set: require_subcommand(1) lets a run choose just one of them,
  // so their shared number cannot clash.
  auto p = std::make_shared<Parameter>();
  auto* param = app.add_subcommand("param", "reader parameters")->require_subcommand(1);
  auto* get = param->add_subcommand("get", "read one parameter");
  get->add_option("number", p->number, "0 to 255")->required()->check(ArgumentRange("RequestReaderParameter", "parameter"));
  commands.push_back({get, [p](Session& s) { return ParamGet(s, p->number); }});
  auto* put = param->add_subcommand("set", "write one parameter");
  put->add_option("number", p->number, "0 to 255")->required()->check(ArgumentRange("SetReaderParameter", "parameter"));
  put->add_option("value", p->value, "0 to 255")->required()->check(ArgumentRange("SetReaderParameter", "value"));
  commands.push_back({put, [p](Session& s) {
                        return StatusRequest(s, "param set", "SetReaderParameter", [&] { return SetReaderParameter(s.Address(), p->number, p->value); });
                      }});
}

}  // namespace cli
