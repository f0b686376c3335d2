// The SQLite side of the database layer and the statements that keep a page
// and its mark together; the PostgreSQL side runs the same statements in the
// crash test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "db/schema.h"
#include "db/store.h"

namespace tarvikd::db {
namespace {

struct Placeholders {
  const char* sql;
  const char* numbered;
};

// A question mark inside single or double quotes is text and keeps its place without using up a
// number. In 'it''s ?' the doubled quote does not end the literal, so the mark after it is still
// text.
TEST(Database, PlaceholdersAreNumberedOutsideQuotes) {
  const Placeholders cases[] = {
      {"SELECT ?", "SELECT $1"},
      {"INSERT INTO t VALUES (?, ?, ?)", "INSERT INTO t VALUES ($1, $2, $3)"},
      {"SELECT '?' , ?", "SELECT '?' , $1"},
      {"SELECT \"a?\" FROM t WHERE x = ? AND y = 'it''s ?'", "SELECT \"a?\" FROM t WHERE x = $1 AND y = 'it''s ?'"},
      {"no parameters", "no parameters"},
  };
  for (const Placeholders& c : cases) EXPECT_EQ(NumberPlaceholders(c.sql), c.numbered) << c.sql;
}

// Each test gets its own directory and a fresh, migrated database in which the reader "door" is
// registered.
class Sqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tarvikd-db-XXXXXX";
    // mkdtemp writes the final name over the X's, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    db_ = Database::Open("sqlite:" + dir_ + "/t.db");
    Migrate(*db_);
    RegisterReaders(*db_, {{"door", "tcp h:1", "tcp:door", 1}});
  }
  void TearDown() override {
    // The database is closed before its files are removed. Those that do not exist are passed
    // over, and rmdir needs the directory empty.
    db_.reset();
    for (const char* f : {"/t.db", "/t.db-wal", "/t.db-shm"}) std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(Sqlite, ValuesComeBackAsTheyWent) {
  db_->ExecScript("CREATE TABLE v (i BIGINT, t TEXT, b BLOB, n TEXT)");
  // The length is given because the first byte is zero and would otherwise end the string at once.
  const std::string bytes("\0\x01\xFFz", 4);
  // The integer needs more than 32 bits, and the last value is a null.
  db_->Exec("INSERT INTO v VALUES (?, ?, ?, ?)", {int64_t{1} << 40, "tekst", Value::Blob(bytes), Value()});
  const Row r = db_->Query("SELECT i, t, b, n FROM v").at(0);
  EXPECT_EQ(r[0].Int(), int64_t{1} << 40);
  EXPECT_EQ(r[1].Text(), "tekst");
  EXPECT_EQ(r[2].type(), Value::Type::kBlob);
  EXPECT_EQ(r[2].Bytes(), bytes);
  EXPECT_TRUE(r[3].IsNull());
}

// SetUp has migrated once already. The table holds one row for each version, so a step run again
// would show in the count.
TEST_F(Sqlite, MigratingTwiceChangesNothing) {
  Migrate(*db_);
  EXPECT_EQ(CurrentVersion(*db_), SchemaVersion());
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM schema_version").Int(), SchemaVersion());
}

TEST_F(Sqlite, APageAndItsMarkAreStoredTogetherWithSequenceNumbers) {
  // Two events of 8 bytes: type, user in two bytes with the high one first, four info bytes and an
  // extra one. The second has the user bytes 01 00, so 256.
  const std::string page =
      std::string("\x01\x00\x07\x10\x11\x12\x13\x00", 8) + std::string("\x02\x01\x00\x20\x21\x22\x23\x05", 8);
  StorePage(*db_, "door", 1, {page, 2, 9});
  const auto pending = PendingDelete(*db_, "door");
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->events, page);
  EXPECT_EQ(pending->count, 2);
  EXPECT_EQ(pending->heldBefore, 9);
  const auto rows = db_->Query("SELECT seq, type, user_id, info1, info4, extra, raw FROM events ORDER BY seq");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].Int(), 1);
  EXPECT_EQ(rows[0][2].Int(), 7);
  EXPECT_EQ(rows[1][0].Int(), 2);
  EXPECT_EQ(rows[1][1].Int(), 2);
  EXPECT_EQ(rows[1][2].Int(), 256);
  EXPECT_EQ(rows[1][3].Int(), 0x20);
  EXPECT_EQ(rows[1][4].Int(), 0x23);
  EXPECT_EQ(rows[1][5].Int(), 5);
  EXPECT_EQ(rows[1][6].Text(), "0201002021222305");
  ClearPendingDelete(*db_, "door");
  EXPECT_FALSE(PendingDelete(*db_, "door").has_value());
  // Numbering goes on after the mark is cleared: the first page took 1 and 2, so this event gets
  // 3.
  StorePage(*db_, "door", 1, {page.substr(0, 8), 1, 7});
  EXPECT_EQ(db_->Scalar("SELECT MAX(seq) FROM events").Int(), 3);
}

TEST_F(Sqlite, ASecondPageWhileOneIsPendingIsRefusedWhole) {
  const std::string event(8, 'e');
  StorePage(*db_, "door", 1, {event, 1, 5});
  EXPECT_THROW(StorePage(*db_, "door", 1, {event, 1, 4}), Error);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM events").Int(), 1);
  // The refused page must not use up a number either: the one stored event took 1, so 2 is still
  // next.
  EXPECT_EQ(db_->Scalar("SELECT next_seq FROM readers WHERE name = 'door'").Int(), 2);
  // Once its delete is confirmed, the next page takes the mark's place.
  StorePage(*db_, "door", 1, {event, 1, 4}, true);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM events").Int(), 2);
  // The mark is now the new page's, which was given 4, and no longer the first one's with 5.
  EXPECT_EQ(PendingDelete(*db_, "door")->heldBefore, 4);
}

TEST_F(Sqlite, AnEnrolmentQueuesTheUserForEveryConfiguredReader) {
  // Registering "door" a second time must not queue the user for it twice.
  RegisterReaders(*db_, {{"door", "tcp h:1", "tcp:door", 1}, {"gate", "tcp h:2", "tcp:gate", 1}});
  StoreEnrolment(*db_, 42, std::string(404, 'a'), std::string(404, 'b'));
  for (const char* reader : {"door", "gate"}) {
    const auto out = Outbox(*db_, reader, 10);
    ASSERT_EQ(out.size(), 1u) << reader;
    EXPECT_EQ(out[0].action, "put_user");
    EXPECT_EQ(out[0].userId, 42);
  }
  // Each reader has an entry of its own, so acknowledging the door's leaves the gate's in place.
  AcknowledgeOutbox(*db_, Outbox(*db_, "door", 10).at(0).id);
  EXPECT_TRUE(Outbox(*db_, "door", 10).empty());
  EXPECT_EQ(Outbox(*db_, "gate", 10).size(), 1u);
  const auto user = User(*db_, 42);
  ASSERT_TRUE(user.has_value());
  ASSERT_EQ(user->templates.size(), 2u);
  // The templates come back in the order they were stored.
  EXPECT_EQ(user->templates[1], std::string(404, 'b'));
}

}  // namespace
}  // namespace tarvikd::db
