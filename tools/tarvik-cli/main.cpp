// tarvik: drives fingerprint readers, real or emulated, through the
// library's public exports, as a host program does.
//
//   tarvik --serial /dev/ttyUSB0 --baud 19200 --address 3 events --format csv
//   tarvik --tcp 192.168.0.20:3001 user show 1000
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console.h"
#include "picture.h"
#include "session.h"
#include "tarvik.h"

namespace {

using cli::Exit;
using cli::Session;

constexpr int kImageWidth = 300, kImageHeight = 260;  // 78000 bytes
constexpr int kImageReplyCharacters = 156032;
constexpr uint8_t kNoEvent = 0xFF;

int StatusOf(const char* what, uint8_t status) {
  if (status == 0) return cli::kOk;
  std::fprintf(stderr, "tarvik: %s: the reader reported status %02X\n", what, status);
  return cli::kReaderStatus;
}

// A request answered by a status-only reply.
int Command(Session& s, const char* what, const std::function<int32_t()>& request) {
  int rc = s.Exchange(what, request);
  if (rc != cli::kOk) return rc;
  uint8_t address = 0, status = 0;
  GetDeleteLastEvent(&address, &status);  // the status getter, under any of its names
  rc = StatusOf(what, status);
  if (rc == cli::kOk) std::printf("%s: done\n", what);
  return rc;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (bytes.size() != size) {
    std::fprintf(stderr, "tarvik: %s holds %zu bytes, not %zu\n", path.c_str(), bytes.size(), size);
    return false;
  }
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

struct Event {
  uint8_t address = 0, type = 0, info[4] = {}, extra = 0;
  uint32_t user = 0;
};

void PrintHeader(const std::string& format) {
  if (format == "csv") std::printf("address,type,user,info1,info2,info3,info4,extra\n");
  if (format == "table") std::printf("%-7s %-4s %-6s %-5s %-5s %-5s %-5s %s\n", "reader", "type", "user", "info1",
                                     "info2", "info3", "info4", "extra");
  if (format == "json") std::printf("[");
}

void PrintEvent(const std::string& format, const Event& e, bool first) {
  if (format == "csv")
    std::printf("%u,%u,%u,%u,%u,%u,%u,%u\n", e.address, e.type, e.user, e.info[0], e.info[1], e.info[2], e.info[3],
                e.extra);
  else if (format == "json")
    std::printf("%s\n {\"address\": %u, \"type\": %u, \"user\": %u, \"info\": [%u, %u, %u, %u], \"extra\": %u}",
                first ? "" : ",", e.address, e.type, e.user, e.info[0], e.info[1], e.info[2], e.info[3], e.extra);
  else
    std::printf("%-7u %-4u %-6u %-5u %-5u %-5u %-5u %u\n", e.address, e.type, e.user, e.info[0], e.info[1],
                e.info[2], e.info[3], e.extra);
}

void PrintFooter(const std::string& format) {
  if (format == "json") std::printf("\n]\n");
}

// Every event, oldest first. With --delete each is removed from the reader
// only after it has been written out and flushed: a download cut off
// halfway loses nothing and repeats nothing.
int Events(Session& s, const std::string& format, bool remove, int max) {
  const bool terminal = cli::ErrorsGoToTerminal();
  PrintHeader(format);
  int count = 0;
  if (!remove) {
    // Without deleting, the reader hands out its oldest events at once.
    const int asked = max > 0 && max < 255 ? max : 255;
    int rc = s.Exchange("events", [&] { return RequestNumerousEvents(s.Address(), asked); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, block[2048] = {};
    const int32_t n = GetRequestNumerousEvents(&address, block);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* b = block + 1 + 8 * i;
      Event e{address, b[0], {b[3], b[4], b[5], b[6]}, b[7], static_cast<uint32_t>(b[1] << 8 | b[2])};
      PrintEvent(format, e, i == 0);
    }
    PrintFooter(format);
    return cli::kOk;
  }
  for (; max <= 0 || count < max; ++count) {
    int rc = s.Exchange("events", [&] { return RequestEvent(s.Address()); });
    if (rc != cli::kOk) return rc;
    Event e;
    GetEvent(&e.address, &e.type, &e.user, &e.info[0], &e.info[1], &e.info[2], &e.info[3], &e.extra);
    if (e.type == kNoEvent) break;
    PrintEvent(format, e, count == 0);
    std::fflush(stdout);
    rc = s.Exchange("delete event", [&] { return DeleteLastEvent(s.Address()); });
    if (rc != cli::kOk) return rc;
    uint8_t status = 0;
    GetDeleteLastEvent(nullptr, &status);
    if ((rc = StatusOf("delete event", status)) != cli::kOk) return rc;
    if (terminal) std::fprintf(stderr, "\r%d events", count + 1);
  }
  if (terminal) std::fprintf(stderr, "\r%d events downloaded\n", count);
  PrintFooter(format);
  return cli::kOk;
}

int Image(Session& s, const std::string& path, bool png) {
  const bool terminal = cli::ErrorsGoToTerminal();
  int lastShown = -1;
  auto progress = [&](size_t received) {
    const int percent = static_cast<int>(100.0 * static_cast<double>(received) / kImageReplyCharacters);
    if (!terminal || percent == lastShown) return;
    lastShown = percent;
    const int bar = percent / 4;
    std::fprintf(stderr, "\r[%-25.*s] %3d%%", bar, "#########################", percent);
  };
  int rc = s.Exchange("image", [&] { return RequestMobileImage(s.Address()); }, nullptr, progress);
  if (terminal) std::fprintf(stderr, "\n");
  if (rc != cli::kOk) return rc;
  std::vector<uint8_t> image(kImageWidth * kImageHeight);
  uint8_t status = 0, a = 0, b = 0;
  uint32_t number = 0;
  if (GetRequestMobileImage(nullptr, &status, &number, &a, &b, image.data()) != 1) {
    std::fprintf(stderr, "tarvik: image: the reply was not an image\n");
    return cli::kBadFrame;
  }
  if ((rc = StatusOf("image", status)) != cli::kOk) return rc;
  const bool ok = png ? cli::WritePng(path, image.data(), kImageWidth, kImageHeight)
                      : cli::WritePgm(path, image.data(), kImageWidth, kImageHeight);
  if (!ok) return std::fprintf(stderr, "tarvik: cannot write %s\n", path.c_str()), cli::kFile;
  std::printf("image %u saved to %s (%dx%d)\n", number, path.c_str(), kImageWidth, kImageHeight);
  return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Drives fingerprint readers through the Tarvik library."};
  app.require_subcommand(1);
  cli::Options o;
  app.add_option("--serial", o.serial, "serial port (COM1, ttyUSB0, /dev/pts/3)");
  app.add_option("--baud", o.baud, "baud rate of the serial port");
  app.add_option("--tcp", o.tcp, "network reader as HOST:PORT");
  app.add_option("--address", o.address, "reader address")->check(CLI::Range(0, 255));
  app.add_option("--timeout", o.timeoutMs, "how long to wait for each reply, in milliseconds");
  app.add_flag("--trace", o.trace, "print every request and reply frame");

  auto* ports = app.add_subcommand("ports", "list the machine's serial ports");
  auto* status = app.add_subcommand("status", "reader status");
  auto* firmware = app.add_subcommand("firmware", "firmware version");
  auto* logStatus = app.add_subcommand("log-status", "event memory status");
  std::string format = "table";
  bool remove = false;
  int max = 0;
  auto* events = app.add_subcommand("events", "download the event memory");
  events->add_option("--format", format, "table, csv or json")->check(CLI::IsMember({"table", "csv", "json"}));
  events->add_flag("--delete", remove, "remove each event from the reader once it is written out");
  events->add_option("--max", max, "at most this many events");
  auto* clearEvents = app.add_subcommand("clear-events", "delete every event in the reader");
  bool binaryTime = false;
  auto* time = app.add_subcommand("time", "set the reader's clock from this computer's");
  time->add_flag("--binary", binaryTime, "send plain binary values instead of BCD");
  bool second = false;
  int relayTime = -1, amount = 1;
  auto* relay = app.add_subcommand("relay", "work a relay");
  relay->add_flag("--second", second, "the second relay");
  relay->add_option("--time", relayTime, "for this long (the reader's unit)");
  auto* buzzer = app.add_subcommand("buzzer", "sound the buzzer");
  buzzer->add_option("--amount", amount, "how many times");
  auto* lock = app.add_subcommand("lock", "lock the reader");
  auto* unlock = app.add_subcommand("unlock", "unlock the reader");
  auto* freeReader = app.add_subcommand("free", "free the reader");
  auto* reboot = app.add_subcommand("reboot", "restart the reader");

  auto* user = app.add_subcommand("user", "users")->require_subcommand(1);
  int userCode = 0, selector = 0, mode = 0;
  std::string name, identifier = "00000000000000000000", template1, template2;
  std::vector<int> attributes = {0, 0, 0, 0};
  auto* userShow = user->add_subcommand("show", "read a user record");
  userShow->add_option("code", userCode)->required();
  auto* userAdd = user->add_subcommand("add", "write a user record");
  userAdd->add_option("code", userCode)->required();
  userAdd->add_option("--name", name, "up to 16 characters of the user block");
  userAdd->add_option("--identifier", identifier, "20 hexadecimal characters");
  userAdd->add_option("--attributes", attributes, "four attribute bytes")->expected(4);
  userAdd->add_option("--templates", template1, "first 404-byte template file (with --templates2)");
  userAdd->add_option("--templates2", template2, "second 404-byte template file");
  auto* userDelete = user->add_subcommand("delete", "delete a user");
  userDelete->add_option("code", userCode)->required();
  userDelete->add_option("--selector", selector, "the reader's selector byte");

  auto* pattern = app.add_subcommand("pattern", "fingerprint templates")->require_subcommand(1);
  std::string prefix;
  auto* patternGet = pattern->add_subcommand("get", "save a user's two templates as PREFIX-1.fim and PREFIX-2.fim");
  patternGet->add_option("code", userCode)->required();
  patternGet->add_option("prefix", prefix)->required();
  auto* patternPut = pattern->add_subcommand("put", "record a user's two templates from files");
  patternPut->add_option("code", userCode)->required();
  patternPut->add_option("template1", template1)->required()->check(CLI::ExistingFile);
  patternPut->add_option("template2", template2)->required()->check(CLI::ExistingFile);

  auto* card = app.add_subcommand("card", "cards")->require_subcommand(1);
  int cardNumber = 0, kind = 0;
  auto* cardAdd = card->add_subcommand("add", "add a card");
  cardAdd->add_option("number", cardNumber)->required();
  cardAdd->add_option("--kind", kind, "the reader's kind byte");
  auto* cardDelete = card->add_subcommand("delete", "delete a card");
  cardDelete->add_option("number", cardNumber)->required();

  auto* config = app.add_subcommand("config", "reader configuration")->require_subcommand(1);
  std::vector<int> configBytes;
  auto* configGet = config->add_subcommand("get", "print configuration bytes 1 to 25");
  auto* configSet = config->add_subcommand("set", "write the 26 configuration bytes");
  configSet->add_option("bytes", configBytes)->required()->expected(26);

  auto* param = app.add_subcommand("param", "reader parameters")->require_subcommand(1);
  int number = 0, value = 0;
  auto* paramGet = param->add_subcommand("get", "read one parameter");
  paramGet->add_option("number", number)->required();
  auto* paramSet = param->add_subcommand("set", "write one parameter");
  paramSet->add_option("number", number)->required();
  paramSet->add_option("value", value)->required();

  std::string text;
  int finalByte = 0;
  auto* display = app.add_subcommand("display", "show up to 32 characters on the reader's display");
  display->add_option("text", text)->required();
  display->add_option("--final", finalByte, "the display frame's final byte");

  std::string imagePath;
  auto* image = app.add_subcommand("image", "fetch the reader's 78000-byte image as a PGM or PNG picture");
  image->add_option("file", imagePath)->required();

  CLI11_PARSE(app, argc, argv);
  // Line by line, so that traced frames (stderr) and results (stdout) keep
  // their order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  if (*ports) {
    const char* list = GetListPorts();
    std::printf("%d ports %s\n", GetNumPorts(), list);
    return cli::kOk;
  }

  Session s(o);
  if (int rc = s.Open(); rc != cli::kOk) return rc;
  const int32_t a = s.Address();

  if (*status) {
    int rc = s.Exchange("status", [&] { return RequestReaderStatus(a); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, st = 0, block[2048] = {};
    if (GetRequestReaderStatus(&address, &st, block) == 1)
      std::printf("reader %u: status %02X, data %02X %02X %02X\n", address, st, block[0], block[1], block[2]);
    else if (GetDeleteLastEvent(&address, &st) == 1)
      std::printf("reader %u: status %02X\n", address, st);
    return StatusOf("status", st);
  }
  if (*firmware) {
    int rc = s.Exchange("firmware", [&] { return RequestFirmwareVersion(a); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, st = 0, high = 0, low = 0;
    GetFirmwareVersion(&address, &st, &high, &low);
    std::printf("reader %u: firmware %u.%02X\n", address, high, low);
    return cli::kOk;
  }
  if (*logStatus) {
    int rc = s.Exchange("log-status", [&] { return RequestLogStatus(a); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0;
    uint32_t valueA = 0, valueB = 0;
    GetLogStatus(&address, &valueA, &valueB);
    std::printf("reader %u: log status %u %u\n", address, valueA, valueB);
    return cli::kOk;
  }
  if (*events) return Events(s, format, remove, max);
  if (*clearEvents) return Command(s, "clear-events", [&] { return DeleteAllEvents(a); });
  if (*time) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    cli::LocalTime(now, t);
    const int v[6] = {t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday, t.tm_mon + 1, t.tm_year % 100};
    auto b = [&](int i) { return binaryTime ? v[i] : Bcd(v[i]); };
    return Command(s, "time", [&] { return SetDateTime(a, b(0), b(1), b(2), b(3), b(4), b(5)); });
  }
  if (*relay) {
    if (second)
      return Command(s, "relay", [&] { return relayTime < 0 ? ActiveSecondRelay(a) : ActiveSecondRelayWithTimer(a, relayTime); });
    return Command(s, "relay", [&] { return relayTime < 0 ? ActiveFirstRelay(a) : ActiveFirstRelayWithTimer(a, relayTime); });
  }
  if (*buzzer) return Command(s, "buzzer", [&] { return ActiveBuzzerWithAmount(a, amount); });
  if (*lock) return Command(s, "lock", [&] { return LockReader(a); });
  if (*unlock) return Command(s, "unlock", [&] { return UnLockReader(a); });
  if (*freeReader) return Command(s, "free", [&] { return FreeReader(a); });
  if (*reboot) return Command(s, "reboot", [&] { return EquipmentReboot(a); });

  if (*userShow) {
    int rc = s.Exchange("user show", [&] { return ReadDataUser(a, userCode); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, st = 0, at[4] = {}, field[20] = {}, block[16] = {};
    uint32_t code = 0;
    GetReadDataUser(&address, &st, &code, &at[0], &at[1], &at[2], &at[3], field, block);
    if (st == 1) return std::fprintf(stderr, "tarvik: user %d: no such user\n", userCode), cli::kReaderStatus;
    std::string id;
    for (uint8_t c : field) id += static_cast<char>(c < 10 ? '0' + c : c);
    std::printf("user %u\n  attributes %u %u %u %u\n  identifier %s\n  block \"%.16s\"\n", code, at[0], at[1], at[2],
                at[3], id.c_str(), reinterpret_cast<const char*>(block));
    return cli::kOk;
  }
  if (*userAdd) {
    if (identifier.size() != 20) return std::fprintf(stderr, "tarvik: the identifier has 20 characters\n"), cli::kUsage;
    uint8_t block[16];
    std::fill(block, block + 16, ' ');
    std::copy_n(name.begin(), std::min<size_t>(16, name.size()), block);
    std::vector<uint8_t> t1(404), t2(404);
    if (!template1.empty() || !template2.empty()) {
      if (!ReadFile(template1, t1, 404) || !ReadFile(template2, t2, 404)) return cli::kFile;
      mode = 1;
    }
    return Command(s, "user add", [&] {
      return AddUser(a, mode, userCode, attributes[0], attributes[1], attributes[2], attributes[3], identifier.c_str(),
                     block, t1.data(), t2.data());
    });
  }
  if (*userDelete) return Command(s, "user delete", [&] { return DeleteUser(a, selector, userCode); });

  if (*patternGet) {
    int rc = s.Exchange("pattern get", [&] { return RequestPattern(a, userCode); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, st = 0, extra = 0, header[22], t1[404], t2[404], trailer[8];
    uint32_t code = 0;
    GetRequestPattern(&address, &st, &extra, &code, header, t1, t2, trailer);
    if ((rc = StatusOf("pattern get", st)) != cli::kOk) return rc;
    if (!WriteFile(prefix + "-1.fim", t1, 404) || !WriteFile(prefix + "-2.fim", t2, 404)) return cli::kFile;
    std::printf("user %u: templates saved to %s-1.fim and %s-2.fim\n", code, prefix.c_str(), prefix.c_str());
    return cli::kOk;
  }
  if (*patternPut) {
    std::vector<uint8_t> t1, t2;
    if (!ReadFile(template1, t1, 404) || !ReadFile(template2, t2, 404)) return cli::kFile;
    return Command(s, "pattern put", [&] { return RecordPattern(a, userCode, t1.data(), t2.data()); });
  }
  if (*cardAdd) return Command(s, "card add", [&] { return AddCard(a, cardNumber, kind); });
  if (*cardDelete) return Command(s, "card delete", [&] { return DeleteCard(a, cardNumber); });

  if (*configGet) {
    int rc = s.Exchange("config get", [&] { return RequestReaderConfig(a); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, c[25] = {};
    GetRequestReaderConfig(&address, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10],
                           &c[11], &c[12], &c[13], &c[14], &c[15], &c[16], &c[17], &c[18], &c[19], &c[20], &c[21],
                           &c[22], &c[23], &c[24]);
    std::printf("reader %u configuration:", address);
    for (uint8_t v : c) std::printf(" %u", v);
    std::printf("\n");
    return cli::kOk;
  }
  if (*configSet) {
    const auto& b = configBytes;
    return Command(s, "config set", [&] {
      return SetReaderConfig(a, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                             b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25]);
    });
  }
  if (*paramGet) {
    int rc = s.Exchange("param get", [&] { return RequestReaderParameter(a, number); });
    if (rc != cli::kOk) return rc;
    uint8_t address = 0, st = 0;
    uint32_t v = 0;
    GetRequestReaderParameter(&address, &st, &v);
    if ((rc = StatusOf("param get", st)) != cli::kOk) return rc;
    std::printf("reader %u parameter %d = %u\n", address, number, v);
    return cli::kOk;
  }
  if (*paramSet) return Command(s, "param set", [&] { return SetReaderParameter(a, number, value); });
  if (*display) {
    std::string padded = text.substr(0, 32);
    padded.resize(32, ' ');
    return Command(s, "display", [&] {
      return SendMessageToDisplay(a, reinterpret_cast<const uint8_t*>(padded.data()), finalByte);
    });
  }
  if (*image) {
    const bool png = imagePath.size() > 4 && imagePath.substr(imagePath.size() - 4) == ".png";
    return Image(s, imagePath, png);
  }
  return cli::kUsage;
}
