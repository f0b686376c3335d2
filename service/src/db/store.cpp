/*
 * Runs the statements that carry readers, events, users, enrolments and commands to and from the
 * tables. A reader's row comes first, from RegisterReaders or from StoreIdentification, and its
 * next_seq numbers the events of both StorePage and StoreIdentification. A stored page leaves a
 * mark in pending_deletes, which must be cleared before the reader's next page. A user change
 * becomes one outbox row per configured reader, handed out by Outbox until AcknowledgeOutbox
 * stamps it. Functions that change several tables together open a Transaction, so they must not be
 * called inside another one.
 */
#include "store.h"

#include <cstdio>

namespace tarvikd::db {

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (const char c : bytes) {
    // Without the cast a byte of 0x80 or more would be sign-extended where char is signed, and the
    // two digits that fit would be FF.
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// In(3) gives "(?, ?, ?)", to be matched by three bound parameters.
std::string In(size_t n) {
  std::string marks;
  for (size_t i = 0; i < n; ++i) marks += i == 0 ? "?" : ", ?";
  return "(" + marks + ")";
}

}  // namespace

void RegisterReaders(Database& db, const std::vector<ReaderRow>& readers) {
  Transaction t(db);
  // Clears every mark, and the loop sets it again for the readers named. The transaction keeps
  // other connections from seeing the state between. A reader already known keeps its next_seq, so
  // its numbering goes on.
  db.Exec("UPDATE readers SET configured = 0");
  for (const ReaderRow& r : readers)
    db.Exec("INSERT INTO readers (name, transport, address, worker, configured) VALUES (?, ?, ?, ?, 1) "
            "ON CONFLICT (name) DO UPDATE SET transport = excluded.transport, address = excluded.address, "
            "worker = excluded.worker, configured = 1",
            {r.name, r.transport, r.address, r.worker});
  t.Commit();
}

void StorePage(Database& db, const std::string& reader, int address, const StoredPage& page, bool confirmedBefore) {
  Transaction t(db);
  // Has to come before the insert into pending_deletes below, which an old mark would make fail.
  // If anything later throws, the rollback brings the old mark back.
  if (confirmedBefore) ClearPendingDelete(db, reader);
  // Needs the reader's row to exist: without one Scalar gives null, which Int() turns into 0. With
  // next_seq 100 and three events, the page takes 100, 101 and 102, and next_seq becomes 103.
  const int64_t first = db.Scalar("SELECT next_seq FROM readers WHERE name = ?", {reader}).Int();
  const int64_t now = NowMs();
  for (int i = 0; i < page.count; ++i) {
    // page.events must hold 8 * count bytes: event i starts at byte 8 * i, and the lambda reads
    // its bytes 0 to 7.
    const std::string e = page.events.substr(static_cast<size_t>(8 * i), 8);
    const auto b = [&](int k) { return static_cast<int64_t>(static_cast<unsigned char>(e[static_cast<size_t>(k)])); };
    // Bytes 1 and 2 are the user id, high byte first: 0x01 0x2C is 1 * 256 + 44 = 300. The raw
    // column keeps all eight bytes in hex beside the decoded ones.
    db.Exec("INSERT INTO events (reader, seq, received_ms, kind, address, type, user_id, info1, info2, info3, info4, "
            "extra, raw) VALUES (?, ?, ?, 'event', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {reader, first + i, now, address, b(0), b(1) << 8 | b(2), b(3), b(4), b(5), b(6), b(7), Hex(e)});
  }
  // events_waiting takes heldBefore as it is, without subtracting the events of this page.
  db.Exec("UPDATE readers SET next_seq = ?, events_waiting = ?, last_contact_ms = ? WHERE name = ?",
          {first + page.count, page.heldBefore, now, reader});
  // The mark commits together with the events, so a crash leaves both or neither. It holds the
  // whole page, from which PendingDelete can rebuild the StoredPage after a restart.
  db.Exec("INSERT INTO pending_deletes (reader, count, page, first_seq, held_before, created_ms) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {reader, page.count, Value::Blob(page.events), first, page.heldBefore, now});
  t.Commit();
}

std::optional<StoredPage> PendingDelete(Database& db, const std::string& reader) {
  const auto rows = db.Query("SELECT page, count, held_before FROM pending_deletes WHERE reader = ?", {reader});
  if (rows.empty()) return std::nullopt;
  return StoredPage{rows[0][0].Bytes(), static_cast<int>(rows[0][1].Int()), rows[0][2].Int()};
}

void ClearPendingDelete(Database& db, const std::string& reader) {
  db.Exec("DELETE FROM pending_deletes WHERE reader = ?", {reader});
}

void StoreIdentification(Database& db, const Identification& id) {
  Transaction t(db);
  const int64_t now = NowMs();
  // A reader that only pushes has no row of its own until its first push.
  db.Exec("INSERT INTO readers (name, transport, address, worker, configured, state, last_contact_ms) "
          "VALUES (?, ?, ?, 'server', 0, 'online', ?) ON CONFLICT (name) DO NOTHING",
          {id.reader, "server " + id.remote, id.address, now});
  // The insert above makes sure of a row here. Identifications draw on the same next_seq as pages,
  // so a reader's events form one sequence: after a page that ended at 102, this one gets 103.
  const int64_t seq = db.Scalar("SELECT next_seq FROM readers WHERE name = ?", {id.reader}).Int();
  db.Exec("INSERT INTO events (reader, seq, received_ms, kind, address, user_id, found, finger, remote, request_text, "
          "display_text, match_ms) VALUES (?, ?, ?, 'identification', ?, ?, ?, ?, ?, ?, ?, ?)",
          {id.reader, seq, now, id.address, id.userId, id.found ? 1 : 0, id.finger, id.remote, id.requestText,
           id.displayText, id.matchMs});
  db.Exec("UPDATE readers SET next_seq = ?, last_contact_ms = ? WHERE name = ?", {seq + 1, now, id.reader});
  t.Commit();
}

void MarkOnline(Database& db, const std::string& reader, int64_t eventsWaiting) {
  db.Exec("UPDATE readers SET state = 'online', last_contact_ms = ?, events_waiting = ? WHERE name = ?",
          {NowMs(), eventsWaiting, reader});
}

void MarkOffline(Database& db, const std::string& reader, const std::string& error) {
  // last_contact_ms and events_waiting stay as they were, so the row still tells when the reader
  // was last heard.
  db.Exec("UPDATE readers SET state = 'offline', last_error = ? WHERE name = ?", {error, reader});
}

void MarkStumble(Database& db, const std::string& reader, const std::string& error, int64_t eventsWaiting) {
  // A negative eventsWaiting means the number is not known, and the old one stays: -1 leaves a
  // stored 12 alone, while 0 replaces it. It is bound twice because each ? takes a parameter of
  // its own.
  db.Exec("UPDATE readers SET state = 'online', last_contact_ms = ?, last_error = ?, "
          "events_waiting = CASE WHEN ? < 0 THEN events_waiting ELSE ? END WHERE name = ?",
          {NowMs(), error, eventsWaiting, eventsWaiting, reader});
}

// Opens no transaction, so that StoreEnrolment can call it inside its own. Readers configured
// later get no row for this change.
void QueueUserChange(Database& db, const std::string& action, int64_t userId) {
  // The SELECT yields a row per configured reader, with the bound values repeated in each. The
  // casts state the numbers' type, as PostgreSQL is sent parameters without types.
  db.Exec("INSERT INTO outbox (reader, action, user_id, created_ms) "
          "SELECT name, ?, CAST(? AS BIGINT), CAST(? AS BIGINT) FROM readers WHERE configured = 1",
          {action, userId, NowMs()});
}

std::vector<OutboxEntry> Outbox(Database& db, const std::string& reader, int limit) {
  std::vector<OutboxEntry> out;
  // Ordering by id hands changes out in the order they were queued, so a put_user followed by a
  // delete_user of the same user is not turned round.
  for (const Row& r : db.Query("SELECT id, action, user_id FROM outbox WHERE reader = ? AND acknowledged_ms IS NULL "
                               "ORDER BY id LIMIT ?",
                               {reader, limit}))
    out.push_back({r[0].Int(), r[1].Text(), r[2].Int()});
  return out;
}

void AcknowledgeOutbox(Database& db, int64_t id) {
  db.Exec("UPDATE outbox SET acknowledged_ms = ?, attempts = attempts + 1, last_error = NULL WHERE id = ?",
          {NowMs(), id});
}

// Leaves acknowledged_ms null, so Outbox returns the entry again, still ahead of later ones.
void FailOutbox(Database& db, int64_t id, const std::string& error) {
  db.Exec("UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?", {error, id});
}

std::optional<UserRow> User(Database& db, int64_t id) {
  const auto rows = db.Query("SELECT id, name, display_text FROM users WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  UserRow u{rows[0][0].Int(), rows[0][1].Text(), rows[0][2].Text(), {}};
  // A user without templates is still returned, with an empty list; the join in UsersWithTemplates
  // leaves such users out.
  for (const Row& t : db.Query("SELECT data FROM templates WHERE user_id = ? ORDER BY sample", {id}))
    u.templates.push_back(t[0].Bytes());
  return u;
}

std::vector<UserRow> UsersWithTemplates(Database& db) {
  std::vector<UserRow> users;
  for (const Row& r : db.Query("SELECT u.id, u.name, u.display_text, t.data FROM users u JOIN templates t "
                               "ON t.user_id = u.id ORDER BY u.id, t.sample")) {
    // Relies on the ordering by u.id, which puts a user's rows side by side: rows for users 5, 5
    // and 9 make two entries, with two templates and one.
    if (users.empty() || users.back().id != r[0].Int()) users.push_back({r[0].Int(), r[1].Text(), r[2].Text(), {}});
    users.back().templates.push_back(r[3].Bytes());
  }
  return users;
}

void StoreEnrolment(Database& db, int64_t userId, const std::string& template1, const std::string& template2) {
  Transaction t(db);
  const int64_t now = NowMs();
  // For a user already there only updated_ms changes; the name and display text stay.
  db.Exec("INSERT INTO users (id, created_ms, updated_ms) VALUES (?, ?, ?) "
          "ON CONFLICT (id) DO UPDATE SET updated_ms = excluded.updated_ms",
          {userId, now, now});
  // The new pair replaces the old templates, as samples 0 and 1. Inside the transaction no other
  // connection sees the user without them.
  db.Exec("DELETE FROM templates WHERE user_id = ?", {userId});
  int sample = 0;
  for (const std::string* data : {&template1, &template2})
    db.Exec("INSERT INTO templates (user_id, sample, data, created_ms) VALUES (?, ?, ?, ?)",
            {userId, sample++, Value::Blob(*data), now});
  // Queued in the same transaction, so the readers are not told of templates that were rolled
  // back.
  QueueUserChange(db, "put_user", userId);
  t.Commit();
}

std::vector<Command> WaitingCommands(Database& db, const std::vector<std::string>& targets) {
  std::vector<Command> out;
  // With no targets In would give "()", which PostgreSQL refuses as a syntax error.
  if (targets.empty()) return out;
  Params params(targets.begin(), targets.end());
  // The number of targets shapes the SQL text; their names go in as bound parameters.
  for (const Row& r : db.Query("SELECT id, target, kind, argument FROM commands WHERE state = 'new' AND target IN " +
                                   In(targets.size()) + " ORDER BY id",
                               params))
    out.push_back({r[0].Int(), r[1].Text(), r[2].Text(), r[3].Text()});
  return out;
}

void FinishCommand(Database& db, int64_t id, bool ok, const std::string& result) {
  // Either state takes the command out of WaitingCommands, which looks for 'new', so a failed one
  // is not handed out again.
  db.Exec("UPDATE commands SET state = ?, result = ?, done_ms = ? WHERE id = ?",
          {ok ? "done" : "failed", result, NowMs(), id});
}

}  // namespace tarvikd::db

namespace tarvikd::db {

void AddToCounter(Database& db, const std::string& reader, const std::string& name, int64_t n) {
  if (n == 0) return;
  // The database does the adding, so two connections counting at once lose nothing: a stored 5 and
  // an n of 3, here excluded.value, give 8. A first count inserts n itself.
  db.Exec("INSERT INTO counters (reader, name, value) VALUES (?, ?, ?) "
          "ON CONFLICT (reader, name) DO UPDATE SET value = counters.value + excluded.value",
          {reader, name, n});
}

}  // namespace tarvikd::db
