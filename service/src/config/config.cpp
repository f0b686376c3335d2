/*
 * Turns TOML text into a Config and gathers the faults it finds with their line numbers instead of
 * stopping at the first. ParseConfig walks the top-level tables and hands each to its section
 * reader through Sections, or to ReadReader for readers; these pull values out through Keys, which
 * remembers what was asked for so that leftover keys can be reported. Checks that span tables or
 * readers run once all have been read. A Config comes back even on failure, so the error list, not
 * the return value, tells whether it is usable.
 */
#include "config.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace tarvikd {

namespace {

// ReadReader tests against this list after Int's wider range check, so 9601 passes Int and is
// refused here.
constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// One table's keys: each a reader of its value into the configuration.
class Keys {
 public:
  Keys(const toml::table& table, std::vector<ConfigError>& errors) : table_(table), errors_(errors) {}

  // On a fault, into keeps the value it had, so later checks in the section see the default. The
  // is_integer test is needed because value<int64_t>() also converts some other types. The limits
  // must fit an int, or the cast at the end would lose bits.
  void Int(const char* key, int& into, int64_t low, int64_t high, const char* what) {
    const toml::node* node = Take(key);
    if (node == nullptr) return;
    const auto v = node->value<int64_t>();
    if (!node->is_integer() || !v) return Fail(*node, std::string(key) + ": an integer is needed");
    if (*v < low || *v > high)
      return Fail(*node, std::string(key) + ": " + std::to_string(*v) + " is out of range (" + what + ": " +
                             std::to_string(low) + " to " + std::to_string(high) + ")");
    into = static_cast<int>(*v);
  }

  // An empty string is stored even when nonEmpty reports it, so callers test for empty before
  // further checks to avoid a second error for one fault.
  void Text(const char* key, std::string& into, bool nonEmpty = false) {
    const toml::node* node = Take(key);
    if (node == nullptr) return;
    if (!node->is_string()) return Fail(*node, std::string(key) + ": a string is needed");
    into = *node->value<std::string>();
    if (nonEmpty && into.empty()) Fail(*node, std::string(key) + ": must not be empty");
  }

  void Bool(const char* key, bool& into) {
    const toml::node* node = Take(key);
    if (node == nullptr) return;
    if (!node->is_boolean()) return Fail(*node, std::string(key) + ": true or false is needed");
    into = *node->value<bool>();
  }

  const toml::node* Node(const char* key) const { return table_.get(key); }
  bool Has(const char* key) const { return table_.contains(key); }
  // Falls back to the table's line when the key is absent, as when a check fails on a default the
  // user never wrote.
  int Line(const char* key) const {
    const toml::node* n = table_.get(key);
    return n != nullptr ? LineOf(*n) : LineOf(table_);
  }

  // Every key no reader took.
  void RejectOthers(const std::string& where) {
    // Call it after the section's last read: a key not yet taken counts as unknown. Has, Node and
    // Line do not mark a key as taken.
    for (const auto& [key, node] : table_)
      if (taken_.count(std::string(key.str())) == 0)
        Fail(node, "unknown key " + std::string(key.str()) + " in " + where);
  }

  void Fail(const toml::node& node, const std::string& reason) { errors_.push_back({LineOf(node), reason}); }
  void Fail(int line, const std::string& reason) { errors_.push_back({line, reason}); }

 private:
  // Marks the key whether or not it is present or of the right type, so a bad value gives one
  // error and not an "unknown key" as well.
  const toml::node* Take(const char* key) {
    taken_.insert(key);
    return table_.get(key);
  }

  // Held by reference, so the parsed table and the error list must outlive this object. Copies
  // share both but have their own taken_.
  const toml::table& table_;
  std::vector<ConfigError>& errors_;
  std::set<std::string> taken_;
};

// "host:port" with a port of `lowest` to 65535; false when it is not.
bool SplitHostPort(const std::string& text, std::string& host, int& port, int lowest = 1) {
  // The last colon divides, since an IPv6 host has colons of its own: "[::1]:8080" gives host
  // "::1" and port 8080.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string digits = text.substr(colon + 1);
  // At most five digits keeps stoi within an int. "gate:70000" gets that far and fails the range
  // test below, with host and port already overwritten.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port >= lowest && port <= 65535;
}

void ReadService(Keys k, Config& c) {
  k.Int("poll_interval_ms", c.pollIntervalMs, 50, 3600000, "milliseconds between polls");
  k.Int("page_events", c.pageEvents, 1, 255, "events asked in one request");
  k.Int("reply_timeout_ms", c.replyTimeoutMs, 10, 60000, "milliseconds to wait for a reply");
  k.Int("worker_silence_ms", c.workerSilenceMs, 1000, 600000, "milliseconds a worker may be silent");
  k.Int("restart_pause_ms", c.restartPauseMs, 10, 600000, "milliseconds before a dead worker restarts");
  k.Int("restart_pause_max_ms", c.restartPauseMaxMs, 10, 3600000, "the longest pause before a restart");
  // Compares the values in force, so raising only restart_pause_ms above the default maximum is an
  // error too.
  if (c.restartPauseMaxMs < c.restartPauseMs)
    k.Fail(k.Line("restart_pause_max_ms"), "restart_pause_max_ms is below restart_pause_ms");
  k.RejectOthers("[service]");
}

void ReadDatabase(Keys k, Config& c) {
  k.Text("url", c.databaseUrl, true);
  const std::string& u = c.databaseUrl;
  // rfind with position 0 is a prefix test. A default URL is not tested, and an empty one was
  // reported by Text.
  if (k.Has("url") && !u.empty() && u.rfind("postgresql://", 0) != 0 && u.rfind("postgres://", 0) != 0 &&
      u.rfind("sqlite:", 0) != 0)
    k.Fail(k.Line("url"), "url: \"sqlite:PATH\" or \"postgresql://...\" is needed");
  // A bare "sqlite:" passes the prefix test above, so it is caught here.
  if (u == "sqlite:") k.Fail(k.Line("url"), "url: sqlite: needs a file's path");
  k.RejectOthers("[database]");
}

void ReadHttp(Keys k, Config& c) {
  HttpConfig& h = c.http;
  k.Text("listen", h.listen, true);
  // Port 0: one the system has free (tests).
  if (k.Has("listen") && !SplitHostPort(h.listen, h.host, h.port, 0))
    k.Fail(k.Line("listen"), "listen: \"" + h.listen + "\" is no HOST:PORT with a port of 0 to 65535");
  k.Text("token", h.token);
  k.Text("tls_cert", h.tlsCert);
  k.Text("tls_key", h.tlsKey);
  // True when exactly one of the two is set; the error points at the one that was given.
  if (h.tlsCert.empty() != h.tlsKey.empty())
    k.Fail(k.Line(h.tlsCert.empty() ? "tls_key" : "tls_cert"), "tls_cert and tls_key go together");
  k.Int("stream_clients", h.streamClients, 1, 1000, "live-page clients at once");
  k.RejectOthers("[http]");
}

void ReadServer(Keys k, Config& c) {
  k.Int("port", c.serverPort, 0, 65535, "the port readers push to, 0 for none");
  k.RejectOthers("[server]");
}

void ReadScanner(Keys k, Config& c) {
  k.Bool("enabled", c.scanner);
  // Runs even when enabled is absent, so the two flags agree whenever a [scanner] table exists.
  c.http.enrolment = c.scanner;
  k.RejectOthers("[scanner]");
}

void ReadReader(const toml::table& table, Config& c, std::vector<ConfigError>& errors) {
  Keys k(table, errors);
  ReaderConfig r;
  // Kept for CheckReaders, which no longer has the TOML nodes to ask.
  r.line = LineOf(table);
  k.Text("name", r.name, true);
  k.Text("serial", r.serial, true);
  k.Int("baud", r.baud, 1, 4000000, "bits per second");
  k.Text("tcp", r.tcp, true);
  k.Int("address", r.address, 0, 253, "reader address");
  k.Text("group", r.group, true);
  k.RejectOthers("[[reader]]");
  if (!k.Has("name")) k.Fail(r.line, "a reader needs a name");
  // These tell whether the key was written, not whether its value is good, so serial = "" is
  // reported as empty but not as a missing transport.
  const bool serial = k.Has("serial"), tcp = k.Has("tcp");
  if (!serial && !tcp) k.Fail(r.line, "reader " + r.name + ": no transport: give serial or tcp");
  if (serial && tcp) k.Fail(k.Line("tcp"), "reader " + r.name + ": serial and tcp both given: one transport only");
  if (serial && k.Has("group"))
    k.Fail(k.Line("group"), "reader " + r.name + ": group is for TCP readers (a serial line is a worker of its own)");
  if (tcp && k.Has("baud")) k.Fail(k.Line("baud"), "reader " + r.name + ": baud is for serial readers");
  // Only the form of tcp is checked; the split parts are dropped and r.tcp stays as written.
  std::string host;
  int port = 0;
  if (tcp && !r.tcp.empty() && !SplitHostPort(r.tcp, host, port))
    k.Fail(k.Line("tcp"), "reader " + r.name + ": tcp: \"" + r.tcp + "\" is no HOST:PORT with a port of 1 to 65535");
  if (serial && k.Has("baud")) {
    bool known = false;
    for (const int b : kBauds) known = known || b == r.baud;
    if (!known) k.Fail(k.Line("baud"), "baud: " + std::to_string(r.baud) + " is no serial rate (1200 to 115200)");
  }
  // Stored even when faulty, so that CheckReaders can report its clashes in the same run.
  c.readers.push_back(r);
}

// What concerns several readers: names, addresses on a line, a line's rate.
void CheckReaders(const Config& c, std::vector<ConfigError>& errors) {
  std::map<std::string, int> names;
  // The pointers go into c.readers, which does not change while this function runs.
  std::map<std::string, const ReaderConfig*> places;  // line and address → the reader there
  std::map<std::string, const ReaderConfig*> lines;   // serial device → its first reader
  for (const ReaderConfig& r : c.readers) {
    if (!r.name.empty()) {
      // emplace leaves an existing entry alone, so a third reader of the same name is also told of
      // the first one's line.
      const auto [at, fresh] = names.emplace(r.name, r.line);
      if (!fresh)
        errors.push_back({r.line, "reader " + r.name + " is named twice (first at line " + std::to_string(at->second) +
                                      ")"});
    }
    const std::string line = r.serial.empty() ? "tcp " + r.tcp : "serial " + r.serial;
    if (r.serial.empty() && r.tcp.empty()) continue;
    // Two readers on serial COM3 with address 1 both give "serial COM3 address 1", and the second
    // is reported. The same address on another line is no clash.
    const std::string place = line + " address " + std::to_string(r.address);
    const auto [at, fresh] = places.emplace(place, &r);
    if (!fresh)
      errors.push_back({r.line, "reader " + r.name + ": address " + std::to_string(r.address) + " on " + line +
                                    " is reader " + at->second->name + "'s already"});
    if (!r.serial.empty()) {
      const auto [first, isFirst] = lines.emplace(r.serial, &r);
      // Each reader is compared with the first on its device: rates 9600, 19200, 19200 give two
      // errors, for the second and the third.
      if (!isFirst && first->second->baud != r.baud)
        errors.push_back({r.line, "reader " + r.name + ": baud " + std::to_string(r.baud) + " on " + r.serial +
                                      ", where reader " + first->second->name + " has " +
                                      std::to_string(first->second->baud)});
    }
  }
}

using Section = std::function<void(Keys, Config&)>;

const std::map<std::string, Section>& Sections() {
  static const std::map<std::string, Section> sections = {
      {"service", ReadService}, {"database", ReadDatabase}, {"http", ReadHttp},
      {"server", ReadServer},   {"scanner", ReadScanner},
  };
  return sections;
}

}  // namespace

// Readers with equal strings belong to one worker. Serial device COM3 gives "serial:COM3" whatever
// the reader's name; TCP readers in group hall give "tcp:hall", and an ungrouped one named door
// gives "tcp:door".
std::string ReaderConfig::Worker() const {
  if (!serial.empty()) return "serial:" + serial;
  return "tcp:" + (group.empty() ? name : group);
}

std::string ReaderConfig::Transport() const {
  if (!serial.empty()) return "serial " + serial + " " + std::to_string(baud);
  return "tcp " + tcp;
}

// The line field is left out, so a reader that merely moved within the file still compares equal.
bool ReaderConfig::operator==(const ReaderConfig& o) const {
  return name == o.name && serial == o.serial && baud == o.baud && tcp == o.tcp && address == o.address &&
         group == o.group;
}

Config ParseConfig(const std::string& text, std::vector<ConfigError>& errors) {
  Config c;
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // Without a parsed tree there is nothing more to check, so the defaults are returned with this
    // one error added.
    errors.push_back({static_cast<int>(e.source().begin.line), std::string(e.description())});
    return c;
  }
  for (const auto& [key, node] : root) {
    const std::string name(key.str());
    // Readers are an array of tables, not a single table, so they are handled apart from Sections.
    if (name == "reader") {
      const toml::array* readers = node.as_array();
      if (readers == nullptr || !readers->is_array_of_tables()) {
        errors.push_back({LineOf(node), "reader: each reader is a [[reader]] table"});
        continue;
      }
      for (const toml::node& r : *readers) ReadReader(*r.as_table(), c, errors);
      continue;
    }
    const auto section = Sections().find(name);
    if (section == Sections().end()) {
      errors.push_back({LineOf(node), "unknown table or key " + name});
      continue;
    }
    if (!node.is_table()) {
      errors.push_back({LineOf(node), name + " must be a table, [" + name + "]"});
      continue;
    }
    // A fresh Keys for each section starts with no keys taken.
    section->second(Keys(*node.as_table(), errors), c);
  }
  CheckReaders(c, errors);
  // The tables are walked in key order, not file order, so sorting restores the order of the file.
  // Being stable, it keeps errors of one line in the order they were found.
  std::stable_sort(errors.begin(), errors.end(),
                   [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
  // Needs both [http] and [server], so it waits for the end of the loop. Port 0 means no reader
  // port and cannot clash.
  if (c.serverPort != 0 && c.serverPort == c.http.port && (c.http.host == "0.0.0.0" || c.http.host == "127.0.0.1"))
    errors.push_back({root.contains("server") ? LineOf(*root.get("server")) : 0,
                      "server port " + std::to_string(c.serverPort) + " is the HTTP port as well"});
  return c;
}

Config LoadConfig(const std::string& path, std::vector<ConfigError>& errors) {
  std::ifstream in(path);
  if (!in) {
    errors.push_back({0, "cannot be read"});
    return Config();
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseConfig(text.str(), errors);
}

}  // namespace tarvikd

namespace tarvikd {

std::string FormatConfigErrors(const std::string& file, const std::vector<ConfigError>& errors) {
  std::string out;
  for (const ConfigError& e : errors)
    out += file + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.reason + "\n";
  return out;
}

}  // namespace tarvikd
