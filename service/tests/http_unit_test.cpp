// The HTTP side's pieces that need no server: who is loopback, the token
// comparison, the body checks, and the stream hub's ring and cap.
#include <gtest/gtest.h>

#include <thread>

#include "http/access.h"
#include "http/api_error.h"
#include "http/json_body.h"
#include "http/stream_hub.h"

namespace tarvikd::http {
namespace {

TEST(HttpAccess, LoopbackAddressesAndHosts) {
  struct Case {
    const char* text;
    bool address, host;
  };
  // An address stands bare, while a host may carry a port and needs brackets around IPv6: "::1"
  // passes only as an address, "[::1]:8470" only as a host. The whole of 127.x.x.x counts, but a
  // name that merely begins like a loopback one does not, nor does the IPv4-mapped form.
  const Case cases[] = {
      {"127.0.0.1", true, true},     {"127.255.0.9", true, true},  {"localhost", true, true},
      {"::1", true, false},          {"[::1]", false, true},       {"[::1]:8470", false, true},
      {"127.0.0.1:8470", false, true}, {"localhost:80", false, true}, {"0.0.0.0", false, false},
      {"128.0.0.1", false, false},   {"::", false, false},         {"::ffff:127.0.0.1", false, false},
      {"127.0.0.1.evil", false, false}, {"localhost.evil:80", false, false}, {"", false, false},
      {"[::1", false, false},        {"10.0.0.1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLoopbackAddress(c.text), c.address) << c.text;
    EXPECT_EQ(IsLoopbackHost(c.text), c.host) << c.text;
  }
}

TEST(HttpAccess, TokensEqualOnlyWhenWhollyEqual) {
  struct Case {
    const char* given;
    const char* expected;
    bool equal;
  };
  // Two empty tokens are not equal, so a token left unset is not matched by sending none.
  const Case cases[] = {
      {"abc", "abc", true}, {"abd", "abc", false}, {"ab", "abc", false}, {"abcd", "abc", false},
      {"", "abc", false},   {"", "", false},       {"xbc", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensEqual(c.given, c.expected), c.equal) << c.given << " / " << c.expected;
  // A byte past the right token's end counts, even a zero one.
  EXPECT_FALSE(TokensEqual(std::string("abc") + '\0', "abc"));
}

TEST(HttpAccess, RuleForReadsAndChanges) {
  struct Case {
    bool readsOpen;
    Access access;
    const char* authorization;
    const char* host;
    bool allowed;
  };
  // Open reads need no token, but then the host must be a loopback one; with the right token any
  // host will do. A change needs the token even on loopback. The header is compared exactly: a
  // lower-case "bearer" or a space at the end is refused.
  const Case cases[] = {
      {true, Access::kRead, "", "127.0.0.1:1", true},
      {true, Access::kRead, "", "rebound.example", false},
      {true, Access::kRead, "Bearer t0k", "rebound.example", true},
      {true, Access::kChange, "", "127.0.0.1", false},
      {true, Access::kChange, "Bearer t0k", "127.0.0.1", true},
      {true, Access::kChange, "bearer t0k", "127.0.0.1", false},
      {true, Access::kChange, "Bearer t0k ", "127.0.0.1", false},
      {false, Access::kRead, "", "127.0.0.1", false},
      {false, Access::kRead, "Bearer t0k", "host.example", true},
      {false, Access::kRead, "Bearer wrong", "host.example", false},
  };
  for (const Case& c : cases) {
    const AccessRule rule("t0k", c.readsOpen);
    // An empty refusal means the request is allowed.
    EXPECT_EQ(rule.Refusal(c.access, c.authorization, c.host).empty(), c.allowed)
        << c.readsOpen << " " << c.authorization << " " << c.host;
  }
  // Without a configured token nothing changes, whatever is sent.
  EXPECT_FALSE(AccessRule("", true).Refusal(Access::kChange, "Bearer ", "127.0.0.1").empty());
  EXPECT_TRUE(AccessRule("", true).Refusal(Access::kRead, "", "127.0.0.1").empty());
}

TEST(HttpBody, RefusalsNameTheField) {
  using T = Field::Type;
  // After the name and type come whether the field is required and its bounds. These limit an
  // integer's value, a string's characters and the bytes a hex string stands for: "0aFf" has four
  // digits but two bytes and fits 'h', while "0a" is one byte and does not.
  const std::vector<Field> fields = {{"n", T::kInteger, true, 1, 9},
                                     {"s", T::kString, false, 0, 3},
                                     {"h", T::kHex, false, 2, 2},
                                     {"b", T::kBoolean, false}};
  struct Case {
    const char* body;
    const char* reason;  // empty: accepted
  };
  // The type is checked before the range: 1e3 would be too large for 'n' as well, yet the message
  // is about the integer. Both ends of the range, 1 and 9, are accepted.
  const Case cases[] = {
      {R"({"n": 1})", ""},
      {R"({"n": 9, "s": "abc", "h": "0aFf", "b": true})", ""},
      {R"({"n": 10})", "'n' must be from 1 to 9"},
      {R"({"n": -1})", "'n' must be from 1 to 9"},
      {R"({"n": 1e3})", "'n' must be an integer"},
      {R"({"n": true})", "'n' must be an integer"},
      {R"({"n": null})", "'n' must be an integer"},
      {R"({"n": 1, "s": "abcd"})", "'s' must be 0 to 3 characters"},
      {R"({"n": 1, "h": "0a"})", "'h' must be 2 bytes"},
      {R"({"n": 1, "h": "0g0a"})", "'h' must be a string of hexadecimal digits"},
      {R"({"n": 1, "h": "0a0"})", "'h' must be a string of hexadecimal digits"},
      {R"({"n": 1, "b": 1})", "'b' must be true or false"},
      {R"({"s": "a"})", "missing field 'n'"},
      {R"({"n": 1, "x": 0})", "unknown field 'x'"},
      {R"({"n": 1,})", "bad JSON"},
      {R"("n")", "the body must be a JSON object"},
      {"", "bad JSON"},
  };
  for (const Case& c : cases) {
    std::string reason;
    try {
      ParseBody(c.body, fields);
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status(), 400);
      reason = e.what();
    }
    // For an accepted body nothing may be thrown, so the reason must still be empty.
    if (*c.reason == '\0') EXPECT_EQ(reason, "") << c.body;
    else EXPECT_NE(reason.find(c.reason), std::string::npos) << c.body << ": " << reason;
  }
}

TEST(HttpBody, HexRoundTrip) {
  std::string all;
  // Covers all 256 byte values, the zero and those above 127 included.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(HexBytes(BytesHex(all)), all);
  // Digits are written in lower case but read in either.
  EXPECT_EQ(BytesHex("\x01\xab"), "01ab");
  EXPECT_EQ(HexBytes("01AB"), "\x01\xab");
}

TEST(StreamHub, ClientsReadFromWhereTheyGotTo) {
  // Room for 4 clients, and a ring that keeps 3 messages.
  StreamHub hub(4, 3);
  uint64_t seen = hub.Latest();
  hub.Publish("event", "1");
  hub.Publish("readers", "2");
  std::string out;
  ASSERT_TRUE(hub.Next(&seen, &out, std::chrono::milliseconds(0)));
  EXPECT_EQ(out, "id: 1\nevent: event\ndata: 1\n\nid: 2\nevent: readers\ndata: 2\n\n");
  out.clear();
  // With nothing new, Next still returns true and leaves the text empty; false is what a stopped
  // hub gives, as the next test shows.
  ASSERT_TRUE(hub.Next(&seen, &out, std::chrono::milliseconds(0)));
  EXPECT_EQ(out, "");
  // A client further behind than the ring keeps starts at its oldest message.
  for (int i = 3; i <= 7; ++i) hub.Publish("event", std::to_string(i));
  // The client had got to 2 and the ring now holds 5, 6 and 7, so 3 and 4 are lost to it without
  // an error.
  ASSERT_TRUE(hub.Next(&seen, &out, std::chrono::milliseconds(0)));
  EXPECT_EQ(out, "id: 5\nevent: event\ndata: 5\n\nid: 6\nevent: event\ndata: 6\n\nid: 7\nevent: event\ndata: 7\n\n");
  EXPECT_EQ(seen, 7u);
}

TEST(StreamHub, CapAndStop) {
  StreamHub hub(2);
  EXPECT_TRUE(hub.Join());
  EXPECT_TRUE(hub.Join());
  EXPECT_FALSE(hub.Join());
  // The refused third client is not counted, so a single Leave is enough to free a place.
  EXPECT_EQ(hub.clients(), 2);
  hub.Leave();
  EXPECT_TRUE(hub.Join());
  // A waiting client wakes at the stop, long before its wait ends.
  uint64_t seen = hub.Latest();
  std::string out;
  // The stop may come before the wait or during it, and Next must return false either way. If the
  // wake-up were missed, the test would hang for the hour.
  std::thread stopper([&] { hub.Stop(); });
  EXPECT_FALSE(hub.Next(&seen, &out, std::chrono::hours(1)));
  stopper.join();
  EXPECT_FALSE(hub.Join());
}

}  // namespace
}  // namespace tarvikd::http
