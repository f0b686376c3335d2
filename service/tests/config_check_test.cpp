// The configuration checker: each mistake is found, on its own line, with a
// reason that names it; a right file passes with the values it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace tarvikd {
namespace {

struct Mistake {
  const char* what;
  const char* text;
  int line;
  // An empty string is found in every message, so the syntax row checks the line alone.
  const char* reason;  // a part of the message
};

const Mistake kMistakes[] = {
    {"syntax", "[service]\npoll_interval_ms = = 3\n", 2, ""},
    {"unknown table", "[services]\n", 1, "unknown table or key services"},
    {"unknown key", "[service]\n\npoll_interval = 5\n", 3, "unknown key poll_interval in [service]"},
    {"unknown reader key", "[[reader]]\nname = \"a\"\ntcp = \"h:1\"\nadress = 2\n", 4, "unknown key adress"},
    {"integer as text", "[service]\npage_events = \"9\"\n", 2, "page_events: an integer is needed"},
    {"page too large", "[service]\npage_events = 256\n", 2, "256 is out of range"},
    {"server port out of range", "[server]\nport = 70000\n", 2, "70000 is out of range"},
    {"negative server port", "[server]\nport = -1\n", 2, "-1 is out of range"},
    {"listen port out of range", "[http]\nlisten = \"127.0.0.1:65536\"\n", 2, "no HOST:PORT"},
    {"listen without port", "[http]\nlisten = \"localhost\"\n", 2, "no HOST:PORT"},
    {"half of TLS", "[http]\ntls_cert = \"/c.pem\"\n", 2, "tls_cert and tls_key go together"},
    {"database url", "[database]\nurl = \"mysql://x\"\n", 2, "\"sqlite:PATH\" or \"postgresql://...\""},
    {"scanner not boolean", "[scanner]\nenabled = 1\n", 2, "true or false"},
    {"no transport", "\n[[reader]]\nname = \"a\"\naddress = 3\n", 2, "reader a: no transport"},
    {"two transports", "[[reader]]\nname = \"a\"\nserial = \"/dev/ttyS0\"\ntcp = \"h:1\"\n", 4,
     "one transport only"},
    {"no name", "[[reader]]\ntcp = \"h:1\"\n", 1, "a reader needs a name"},
    {"empty name", "[[reader]]\nname = \"\"\ntcp = \"h:1\"\n", 2, "name: must not be empty"},
    {"reader named twice",
     "[[reader]]\nname = \"a\"\ntcp = \"h:1\"\n[[reader]]\nname = \"a\"\ntcp = \"h:2\"\n", 4,
     "reader a is named twice (first at line 1)"},
    {"address twice on a serial line",
     "[[reader]]\nname = \"a\"\nserial = \"/dev/ttyS0\"\naddress = 2\n"
     "[[reader]]\nname = \"b\"\nserial = \"/dev/ttyS0\"\naddress = 2\n",
     5, "address 2 on serial /dev/ttyS0 is reader a's already"},
    {"address twice on one TCP port",
     "[[reader]]\nname = \"a\"\ntcp = \"h:1\"\n[[reader]]\nname = \"b\"\ntcp = \"h:1\"\n", 4,
     "address 1 on tcp h:1 is reader a's already"},
    {"one line, two rates",
     "[[reader]]\nname = \"a\"\nserial = \"/dev/ttyS0\"\nbaud = 9600\n"
     "[[reader]]\nname = \"b\"\nserial = \"/dev/ttyS0\"\nbaud = 19200\naddress = 2\n",
     5, "baud 19200 on /dev/ttyS0, where reader a has 9600"},
    {"unknown rate", "[[reader]]\nname = \"a\"\nserial = \"/dev/ttyS0\"\nbaud = 12345\n", 4, "no serial rate"},
    {"address out of range", "[[reader]]\nname = \"a\"\ntcp = \"h:1\"\naddress = 254\n", 4, "254 is out of range"},
    {"tcp port out of range", "[[reader]]\nname = \"a\"\ntcp = \"h:0\"\n", 3, "no HOST:PORT"},
    {"group on a serial reader", "[[reader]]\nname = \"a\"\nserial = \"/dev/ttyS0\"\ngroup = \"g\"\n", 4,
     "group is for TCP readers"},
    {"baud on a TCP reader", "[[reader]]\nname = \"a\"\ntcp = \"h:1\"\nbaud = 9600\n", 4, "baud is for serial"},
    {"reader as a plain table", "[reader]\nname = \"a\"\n", 1, "each reader is a [[reader]] table"},
    {"section as a value", "service = 3\n", 1, "service must be a table"},
    {"server port is the HTTP port", "[http]\nlisten = \"127.0.0.1:9000\"\n[server]\nport = 9000\n", 3,
     "is the HTTP port as well"},
};

TEST(ConfigCheck, EachMistakeOnItsLine) {
  for (const Mistake& m : kMistakes) {
    SCOPED_TRACE(m.what);
    std::vector<ConfigError> errors;
    ParseConfig(m.text, errors);
    // Fatal, because the checks below read errors[0]; a failure here also ends the loop, so the
    // rows after it do not run.
    ASSERT_EQ(errors.size(), 1u) << FormatConfigErrors("f", errors);
    EXPECT_EQ(errors[0].line, m.line) << errors[0].reason;
    // Only a part of the message is compared, so its other words may change without touching the
    // table.
    EXPECT_NE(errors[0].reason.find(m.reason), std::string::npos) << errors[0].reason;
  }
}

TEST(ConfigCheck, EveryMistakeOfAFileIsReportedInLineOrder) {
  std::vector<ConfigError> errors;
  ParseConfig("[service]\nnope = 1\n[server]\nport = 99999\n[[reader]]\nname = \"a\"\n", errors);
  ASSERT_EQ(errors.size(), 3u) << FormatConfigErrors("f", errors);
  EXPECT_EQ(errors[0].line, 2);
  EXPECT_EQ(errors[1].line, 4);
  EXPECT_EQ(errors[2].line, 5);
  // Pins the printed form: file name, line, reason and a newline.
  EXPECT_EQ(FormatConfigErrors("site.toml", {errors[0]}), "site.toml:2: unknown key nope in [service]\n");
}

// The three readers cover the three ways a worker gets its name: from the serial device, from the
// group, and from the reader itself.
TEST(ConfigCheck, ARightFileGivesItsValues) {
  std::vector<ConfigError> errors;
  const Config c = ParseConfig(R"(
[service]
poll_interval_ms = 500
page_events = 20
[database]
url = "postgresql://tarvik@db/tarvik"
[http]
listen = "0.0.0.0:8080"
token = "t"
[server]
port = 5010
[[reader]]
name = "door"
serial = "/dev/ttyUSB0"
baud = 9600
address = 4
[[reader]]
name = "gate"
tcp = "10.0.0.5:5005"
group = "yard"
[[reader]]
name = "hall"
tcp = "10.0.0.6:5005"
)", errors);
  ASSERT_TRUE(errors.empty()) << FormatConfigErrors("f", errors);
  EXPECT_EQ(c.pollIntervalMs, 500);
  EXPECT_EQ(c.pageEvents, 20);
  EXPECT_EQ(c.databaseUrl, "postgresql://tarvik@db/tarvik");
  // The one listen string is split into host and port.
  EXPECT_EQ(c.http.host, "0.0.0.0");
  EXPECT_EQ(c.http.port, 8080);
  EXPECT_EQ(c.serverPort, 5010);
  // Fatal, since the checks below index up to readers[2].
  ASSERT_EQ(c.readers.size(), 3u);
  // The worker is named by the device and not by "door", so a second reader on the same line would
  // give the same worker.
  EXPECT_EQ(c.readers[0].Worker(), "serial:/dev/ttyUSB0");
  EXPECT_EQ(c.readers[0].Transport(), "serial /dev/ttyUSB0 9600");
  EXPECT_EQ(c.readers[1].Worker(), "tcp:yard");
  EXPECT_EQ(c.readers[2].Worker(), "tcp:hall");  // no group: a worker of its own
  // No address is given for this reader, so it gets 1. The table's row for one TCP port counts on
  // the same default: neither of its readers sets an address, yet both are at 1.
  EXPECT_EQ(c.readers[2].address, 1);
}

// Pins the defaults, so a change to one of them has to be made here too. An empty file is no
// mistake.
TEST(ConfigCheck, AnEmptyFileIsTheDefaults) {
  std::vector<ConfigError> errors;
  const Config c = ParseConfig("", errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(c.databaseUrl, "sqlite:/var/lib/tarvik/tarvik.db");
  EXPECT_EQ(c.http.listen, "127.0.0.1:8470");
  // Without a [server] table the port stays 0.
  EXPECT_EQ(c.serverPort, 0);
}

}  // namespace
}  // namespace tarvikd
