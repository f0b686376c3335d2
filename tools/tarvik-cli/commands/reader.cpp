// Commands on the reader itself: ports, status, firmware, the clock,
// relays and buzzer, lock and unlock, reboot, the display.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "command.h"
#include "console.h"
#include "tarvik.h"

namespace cli {

namespace {

// Builds the subcommands that act on the reader itself, and the handlers that carry them out.
// AddReaderCommands stores a handler beside its subcommand; the handler runs later with the
// session, so option values live in shared objects that it captures. Commands that need data back
// give s.Exchange a Request made of a sending and a parsing function, then print a record.
// Commands that need just the reader's verdict go through StatusRequest. The handler's result is
// the exit code: kOk, or what failed.
uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

// A subcommand that sends one status-only request.
void AddStatusRequest(CLI::App& app, Commands& commands, const char* name, const char* help, const char* exportName,
                      int32_t(TARVIK_CALL* request)(int32_t)) {
  // The handler copies name, exportName and request because it runs after this function has
  // returned. The two texts are string literals at the calls below, so the copied pointers stay
  // valid.
  commands.push_back({app.add_subcommand(name, help), [name, exportName, request](Session& s) {
                        return StatusRequest(s, name, exportName, [&] { return request(s.Address()); });
                      }});
}

int Status(Session& s) {
  // The address starts as kUnwritten so that the parser can tell whether a reply filled it in,
  // even when the call does not return 1.
  uint8_t address = kUnwritten, st = 0, block[2048] = {};
  bool withData = false;
  // The reply carries three data bytes, or the status alone.
  const int rc = s.Exchange("status", Request("RequestReaderStatus", [&] { return RequestReaderStatus(s.Address()); },
                                              [&] {
                                                // Three ways to accept a reply: a result of 1 means
                                                // the data bytes are there; an address that was
                                                // written means a usable reply without them; failing
                                                // both, the reply is read as a bare address and
                                                // status with GetDeleteLastEvent. Just the first
                                                // sets withData, which picks the record printed
                                                // below.
                                                withData = GetRequestReaderStatus(&address, &st, block) == 1;
                                                return withData || address != kUnwritten ||
                                                       GetDeleteLastEvent(&address, &st) == 1;
                                              })
                                          .Read());
  if (rc != kOk) return rc;
  if (withData)
    PrintRecord(s.Format(), {{"reader", address}, {"status", st}, {"data", {block[0], block[1], block[2]}}});
  else
    PrintRecord(s.Format(), {{"reader", address}, {"status", st}});
  // The record is printed before the status becomes the exit code, so a status that counts as a
  // failure is still shown.
  return StatusOf("status", st);
}

int Firmware(Session& s) {
  uint8_t address = 0, st = 0, high = 0, low = 0;
  const int rc = s.Exchange("firmware", Request("RequestFirmwareVersion",
                                                [&] { return RequestFirmwareVersion(s.Address()); },
                                                [&] { return GetFirmwareVersion(&address, &st, &high, &low) == 1; })
                                            .Read());
  if (rc != kOk) return rc;
  char version[16];
  // The high part is printed in decimal and the low part as two hexadecimal digits: high 5 and low
  // 0x0A give "5.0A". The longest text, "255.FF", fits the 16 characters with room to spare.
  std::snprintf(version, sizeof version, "%u.%02X", high, low);
  PrintRecord(s.Format(), {{"reader", address}, {"firmware", version}});
  return kOk;
}

}  // namespace

void AddReaderCommands(CLI::App& app, Commands& commands) {
  commands.push_back({app.add_subcommand("ports", "list the machine's serial ports"),
                      [](Session& s) {
                        // "[name][name]...": one name between each pair of brackets.
                        const std::string list = GetListPorts();
                        // Starting from an explicit array keeps the result a list, of size 0, when
                        // no name is found.
                        Value names = Value::array();
                        // In "[COM1][COM3]" the first bracket is at 0 and its end at 5, which
                        // gives the 4 characters from 1, "COM1". The next search starts at 1 and
                        // finds the bracket at 6, which gives "COM3".
                        for (size_t at = list.find('['); at != std::string::npos; at = list.find('[', at + 1)) {
                          const size_t end = list.find(']', at);
                          // A bracket that is never closed ends the list; the names before it are
                          // kept.
                          if (end == std::string::npos) break;
                          names.push_back(Latin1(list.substr(at + 1, end - at - 1)));
                        }
                        if (s.Format() == "table") {
                          std::printf("%zu ports\n", names.size());
                          for (const Value& n : names) std::printf("%s\n", n.get<std::string>().c_str());
                        } else {
                          PrintRecord(s.Format(), {{"count", names.size()}, {"ports", names}});
                        }
                        return kOk;
                      },
                      false});
  commands.push_back({app.add_subcommand("status", "reader status"), Status});
  commands.push_back({app.add_subcommand("firmware", "firmware version"), Firmware});

  auto binary = std::make_shared<bool>(false);
  auto* time = app.add_subcommand("time", "set the reader's clock from this computer's");
  time->add_flag("--binary", *binary, "send plain binary values instead of BCD");
  commands.push_back({time, [binary](Session& s) {
                        std::tm t{};
                        LocalTime(std::time(nullptr), t);
                        // tm_mon counts from 0 and tm_year from 1900, so December 2025 arrives as
                        // 11 and 125 and becomes 12 and 25.
                        const int v[6] = {t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year % 100};
                        // In BCD each decimal digit takes four bits: 59 becomes 5 << 4 | 9, which
                        // is 0x59. That works for 0 to 99, and the six values stay within it.
                        auto b = [&](int i) { return *binary ? v[i] : Bcd(v[i]); };
                        uint8_t status = 0;
                        // Unlike status and firmware, this request is not marked Read(): it
                        // changes the reader instead of asking it something.
                        int rc = s.Exchange(
                            "time", Request("SetDateTime",
                                            [&] { return SetDateTime(s.Address(), b(0), b(1), b(2), b(3), b(4), b(5)); },
                                            [&] { return GetSetDateTime(nullptr, &status) == 1; }));
                        if (rc != kOk) return rc;
                        // A reply that arrived can still carry a refusal, so the status is checked
                        // before the new time is reported.
                        if ((rc = StatusOf("time", status)) != kOk) return rc;
                        // What the reader's clock was set to.
                        char date[16], clock[16];
                        // The text is made from the plain values in v, not from what b() sent, so
                        // it reads the same in both modes. The century is fixed: a year value of
                        // 25 prints as 2025.
                        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", v[5], v[4], v[3]);
                        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", v[0], v[1], v[2]);
                        PrintRecord(s.Format(), {{"reader", s.Address()}, {"date", date}, {"time", clock},
                                                 {"sent_as", *binary ? "binary" : "bcd"}});
                        // The cast gives this return the same type as the returns of rc above; a
                        // lambda without a declared return type needs them to agree.
                        return static_cast<int>(kOk);
                      }});

  struct Relay {
    bool second = false;
    // -1 stands for no --time given. The option takes 0 to 255, so it cannot be typed, and a time
    // of 0 still selects the timed request.
    int time = -1;
  };
  auto relay = std::make_shared<Relay>();
  auto* relayCommand = app.add_subcommand("relay", "work a relay");
  relayCommand->add_flag("--second", relay->second, "the second relay");
  relayCommand->add_option("--time", relay->time, "for this long (the reader's unit), 0 to 255")
      ->check(ArgumentRange("ActiveFirstRelayWithTimer", "time"));
  commands.push_back({relayCommand, [relay](Session& s) {
                        const int32_t a = s.Address();
                        const bool timed = relay->time >= 0;
                        // The name passed on and the function called below are chosen from the
                        // same two flags and must stay in step: --second with --time 5 gives
                        // "ActiveSecondRelayWithTimer" both times.
                        const char* name = relay->second ? (timed ? "ActiveSecondRelayWithTimer" : "ActiveSecondRelay")
                                                         : (timed ? "ActiveFirstRelayWithTimer" : "ActiveFirstRelay");
                        return StatusRequest(s, "relay", name, [&] {
                          if (relay->second) return timed ? ActiveSecondRelayWithTimer(a, relay->time) : ActiveSecondRelay(a);
                          return timed ? ActiveFirstRelayWithTimer(a, relay->time) : ActiveFirstRelay(a);
                        });
                      }});

  // Without --amount the buzzer is asked to sound once.
  auto amount = std::make_shared<int>(1);
  auto* buzzer = app.add_subcommand("buzzer", "sound the buzzer");
  buzzer->add_option("--amount", *amount, "how many times, 0 to 255")
      ->check(ArgumentRange("ActiveBuzzerWithAmount", "amount"));
  commands.push_back({buzzer, [amount](Session& s) {
                        return StatusRequest(s, "buzzer", "ActiveBuzzerWithAmount", [&] { return ActiveBuzzerWithAmount(s.Address(), *amount); });
                      }});

  // In these four calls the text of the export name and the function itself are separate
  // arguments, so a change to one needs the same change to the other.
  AddStatusRequest(app, commands, "lock", "lock the reader", "LockReader", LockReader);
  AddStatusRequest(app, commands, "unlock", "unlock the reader", "UnLockReader", UnLockReader);
  AddStatusRequest(app, commands, "free", "free the reader", "FreeReader", FreeReader);
  AddStatusRequest(app, commands, "reboot", "restart the reader", "EquipmentReboot", EquipmentReboot);

  struct Display {
    std::string text;
    int finalByte = 0;
    bool raw = false;
  };
  auto display = std::make_shared<Display>();
  auto* displayCommand = app.add_subcommand("display", "show up to 32 characters on the reader's display");
  displayCommand->add_option("text", display->text, "printable ASCII, as the readers show it")->required();
  displayCommand->add_option("--final", display->finalByte, "the display frame's final byte")
      ->check(ArgumentRange("SendMessageToDisplay", "finalByte"));
  displayCommand->add_flag("--raw", display->raw,
                           "send the text's bytes unchanged, for readers with a character set of their own");
  commands.push_back({displayCommand, [display](Session& s) -> int {
                        // The readers show ASCII codes: anything else would
                        // show as something other than what was typed.
                        if (!display->raw) {
                          // Going through the text as unsigned char keeps bytes above 0x7F
                          // positive, so they fail the upper limit and print as two digits. An é
                          // typed as UTF-8 is the bytes C3 A9, and C3 is the one reported.
                          for (unsigned char c : display->text)
                            if (c < 0x20 || c > 0x7E) {
                              std::fprintf(stderr,
                                           "tarvik: display: only printable ASCII reaches the reader as typed; "
                                           "byte %02X is not (use --raw to send the bytes as they are)\n",
                                           c);
                              return kUsage;
                            }
                        }
                        // The limit counts bytes and holds with --raw too, where an é in UTF-8
                        // takes two of the 32.
                        if (display->text.size() > 32) {
                          std::fprintf(stderr, "tarvik: display: at most 32 characters, not %zu\n",
                                       display->text.size());
                          return kUsage;
                        }
                        // The request takes a pointer without a length, so the buffer is filled up
                        // to exactly 32 bytes: "Hello" gets 27 spaces after it, and an empty text
                        // becomes 32 spaces.
                        std::string padded = display->text;
                        padded.resize(32, ' ');
                        return StatusRequest(s, "display", "SendMessageToDisplay", [&] {
                          return SendMessageToDisplay(s.Address(), reinterpret_cast<const uint8_t*>(padded.data()),
                                                      display->finalByte);
                        });
                      }});
}

}  // namespace cli
