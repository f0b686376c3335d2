// Users and their templates. Every change is stored with a row in each
// configured reader's outbox, in one transaction: the workers send it and
// mark it acknowledged when the reader confirms.
#include <cerrno>
#include <cstdlib>

#include "api_error.h"
#include "db/store.h"
#include "json_body.h"
#include "routes.h"
#include "rows.h"

namespace tarvikd::http {

namespace {

using T = Field::Type;

constexpr int64_t kMaxUser = 65535;  // a user code is two bytes on the readers
constexpr int64_t kNameChars = 16, kDisplayChars = 32, kTemplateBytes = 404, kSamples = 2;

const std::vector<Field> kNewUser = {{"id", T::kInteger, true, 1, kMaxUser},
                                     {"name", T::kString, false, 0, kNameChars},
                                     {"display_text", T::kString, false, 0, kDisplayChars}};
const std::vector<Field> kUserChange = {{"name", T::kString, false, 0, kNameChars},
                                        {"display_text", T::kString, false, 0, kDisplayChars}};
const std::vector<Field> kNewTemplate = {{"sample", T::kInteger, true, 0, kSamples - 1},
                                         {"data", T::kHex, true, kTemplateBytes, kTemplateBytes}};
const std::vector<Field> kTemplateData = {{"data", T::kHex, true, kTemplateBytes, kTemplateBytes}};

int64_t PathNumber(const std::string& text, const char* what, int64_t min, int64_t max) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || n < min || n > max)
    throw BadRequest(std::string(what) + " must be from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

int64_t UserIn(const Call& call) { return PathNumber(call.request.matches[1], "the user number", 1, kMaxUser); }
int64_t SampleIn(const Call& call) { return PathNumber(call.request.matches[2], "the sample", 0, kSamples - 1); }

nlohmann::json UserJson(db::Database& db, int64_t id) {
  const auto rows = db.Query("SELECT " + ColumnList(UserColumns()) + " FROM users u WHERE u.id = ?", {id});
  if (rows.empty()) throw NotFound("no user " + std::to_string(id));
  return RowJson(UserColumns(), rows[0]);
}

void RequireUser(db::Database& db, int64_t id) {
  if (db.Scalar("SELECT COUNT(*) FROM users WHERE id = ?", {id}).Int() == 0)
    throw NotFound("no user " + std::to_string(id));
}

void CreateUser(Call& call) {
  const nlohmann::json body = ParseBody(call.request.body, kNewUser);
  const int64_t id = body["id"].get<int64_t>();
  const int64_t now = db::NowMs();
  db::Transaction t(call.db);
  // Looked at first: a refused insert would spoil a PostgreSQL transaction.
  if (call.db.Scalar("SELECT COUNT(*) FROM users WHERE id = ?", {id}).Int() > 0)
    throw Conflict("user " + std::to_string(id) + " exists");
  try {
    call.db.Exec("INSERT INTO users (id, name, display_text, created_ms, updated_ms) VALUES (?, ?, ?, ?, ?)",
                 {id, body.value("name", ""), body.value("display_text", ""), now, now});
  } catch (const db::Error& e) {
    if (e.conflict) throw Conflict("user " + std::to_string(id) + " exists");
    throw;
  }
  db::QueueUserChange(call.db, "put_user", id);
  t.Commit();
  Reply(call.response, UserJson(call.db, id), 201);
}

void ChangeUser(Call& call) {
  const int64_t id = UserIn(call);
  const nlohmann::json body = ParseBody(call.request.body, kUserChange);
  if (body.empty()) throw BadRequest("nothing to change: give 'name' or 'display_text'");
  db::Transaction t(call.db);
  RequireUser(call.db, id);
  for (const Field& f : kUserChange)
    if (body.contains(f.name))
      call.db.Exec(std::string("UPDATE users SET ") + f.name + " = ?, updated_ms = ? WHERE id = ?",
                   {body[f.name].get<std::string>(), db::NowMs(), id});
  db::QueueUserChange(call.db, "put_user", id);
  t.Commit();
  Reply(call.response, UserJson(call.db, id));
}

void DeleteUser(Call& call) {
  const int64_t id = UserIn(call);
  db::Transaction t(call.db);
  RequireUser(call.db, id);
  call.db.Exec("DELETE FROM templates WHERE user_id = ?", {id});
  call.db.Exec("DELETE FROM users WHERE id = ?", {id});
  db::QueueUserChange(call.db, "delete_user", id);
  t.Commit();
  Reply(call.response, {{"deleted", id}});
}

void ListTemplates(Call& call) {
  const int64_t id = UserIn(call);
  RequireUser(call.db, id);
  nlohmann::json out = nlohmann::json::array();
  for (const db::Row& row :
       call.db.Query("SELECT sample, data, created_ms FROM templates WHERE user_id = ? ORDER BY sample", {id}))
    out.push_back({{"sample", row[0].Int()}, {"data", BytesHex(row[1].Bytes())}, {"created_ms", row[2].Int()}});
  Reply(call.response, out);
}

// Stores one sample; `replace` lets it overwrite the one there.
void StoreTemplate(Call& call, int64_t sample, const std::string& hex, bool replace) {
  const int64_t id = UserIn(call);
  db::Transaction t(call.db);
  RequireUser(call.db, id);
  const bool exists =
      call.db.Scalar("SELECT COUNT(*) FROM templates WHERE user_id = ? AND sample = ?", {id, sample}).Int() > 0;
  if (exists && !replace)
    throw Conflict("user " + std::to_string(id) + " has sample " + std::to_string(sample) + " already");
  if (exists) call.db.Exec("DELETE FROM templates WHERE user_id = ? AND sample = ?", {id, sample});
  call.db.Exec("INSERT INTO templates (user_id, sample, data, created_ms) VALUES (?, ?, ?, ?)",
               {id, sample, db::Value::Blob(HexBytes(hex)), db::NowMs()});
  call.db.Exec("UPDATE users SET updated_ms = ? WHERE id = ?", {db::NowMs(), id});
  db::QueueUserChange(call.db, "put_user", id);
  t.Commit();
  Reply(call.response, {{"user", id}, {"sample", sample}}, exists ? 200 : 201);
}

void DeleteTemplate(Call& call) {
  const int64_t id = UserIn(call), sample = SampleIn(call);
  db::Transaction t(call.db);
  RequireUser(call.db, id);
  if (call.db.Exec("DELETE FROM templates WHERE user_id = ? AND sample = ?", {id, sample}) == 0)
    throw NotFound("user " + std::to_string(id) + " has no sample " + std::to_string(sample));
  db::QueueUserChange(call.db, "put_user", id);
  t.Commit();
  Reply(call.response, {{"user", id}, {"deleted_sample", sample}});
}

}  // namespace

void AddUserRoutes(std::vector<Route>& routes) {
  using M = Route::Method;
  const char* user = "/api/users/([^/]+)";
  const char* templates = "/api/users/([^/]+)/templates";
  const char* sample = "/api/users/([^/]+)/templates/([^/]+)";
  routes.push_back({M::kGet, "/api/users", Access::kRead, [](Call& call) {
                      CheckQuery(call.request, {});
                      Reply(call.response,
                            RowsJson(UserColumns(), call.db.Query("SELECT " + ColumnList(UserColumns()) +
                                                                  " FROM users u ORDER BY u.id")));
                    }});
  routes.push_back({M::kPost, "/api/users", Access::kChange, CreateUser});
  routes.push_back(
      {M::kGet, user, Access::kRead, [](Call& call) { Reply(call.response, UserJson(call.db, UserIn(call))); }});
  routes.push_back({M::kPut, user, Access::kChange, ChangeUser});
  routes.push_back({M::kDelete, user, Access::kChange, DeleteUser});
  routes.push_back({M::kGet, templates, Access::kRead, ListTemplates});
  routes.push_back({M::kPost, templates, Access::kChange, [](Call& call) {
                      const nlohmann::json body = ParseBody(call.request.body, kNewTemplate);
                      StoreTemplate(call, body["sample"].get<int64_t>(), body["data"].get<std::string>(), false);
                    }});
  routes.push_back({M::kPut, sample, Access::kChange, [](Call& call) {
                      const int64_t s = SampleIn(call);
                      const nlohmann::json body = ParseBody(call.request.body, kTemplateData);
                      StoreTemplate(call, s, body["data"].get<std::string>(), true);
                    }});
  routes.push_back({M::kDelete, sample, Access::kChange, DeleteTemplate});
}

}  // namespace tarvikd::http
