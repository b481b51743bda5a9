/*
 * Runs SQL over libpq and turns the outcome into typed values or exceptions. A caller borrows a
 * Connection from the Pool as a Lease, runs statements on it and reads cells through Result; when
 * the Lease ends, release rolls back what is open and keeps or drops the connection. The helper
 * checked sorts failed statements into StoreUnavailable (server out of reach) and Error (statement
 * refused, with its SQLSTATE), while transaction can also answer CommitOutcomeUnknown. The pool's
 * mutex guards the idle list and the open count; a Connection has no lock, so one thread at a time
 * may use it.
 */
#include "store/postgres/database.h"

#include <algorithm>
#include <charconv>

#include "store/commit_outcome.h"
#include "store/store_unavailable.h"

namespace cbn::svc::pg {

namespace {

// Empty when there is no result or libpq itself raised the failure: no server verdict to go by.
std::string sqlstate_of(const PGresult* r) {
  const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

// A lost connection, or a server that is shutting down or starting up.
bool unreachable(PGconn* conn, const std::string& state) {
  // The rfind at position 0 is a prefix test: "08006" matches, "40001" does not.
  return PQstatus(conn) != CONNECTION_OK || state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" ||
         state == "57P03";
}

// Throws unless the result is a success; takes ownership of r.
Result checked(PGconn* conn, PGresult* r, const char* what) {
  // libpq answers a null result when it could not send or ran out of memory; the reason is then on
  // the connection.
  const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(r);
  std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
  // Message and state are copied before PQclear frees the memory they point into.
  const std::string state = sqlstate_of(r);
  PQclear(r);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  if (unreachable(conn, state)) throw StoreUnavailable(std::string(what) + ": " + msg);
  throw Error(std::string(what) + ": " + msg, state);
}

}  // namespace

std::int64_t Result::affected() const {
  const char* n = PQcmdTuples(r_);
  std::int64_t v = 0;
  // Commands without a row count give an empty string, which leaves 0.
  if (n && *n) std::from_chars(n, n + std::char_traits<char>::length(n), v);
  return v;
}

std::string Result::text(int row, int col) const {
  return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
}

std::optional<std::string> Result::optional_text(int row, int col) const {
  if (is_null(row, col)) return std::nullopt;
  return text(row, col);
}

// SQL NULL has length 0 and so reads as 0; optional_integer keeps the two apart.
std::int64_t Result::integer(int row, int col) const {
  const char* p = PQgetvalue(r_, row, col);
  const int len = PQgetlength(r_, row, col);
  std::int64_t v = 0;
  std::from_chars(p, p + len, v);
  return v;
}

std::optional<std::int64_t> Result::optional_integer(int row, int col) const {
  if (is_null(row, col)) return std::nullopt;
  return integer(row, col);
}

bool Result::boolean(int row, int col) const {
  const char* p = PQgetvalue(r_, row, col);
  // Takes a boolean's "t" and a non-zero digit of an integer column; "f", "0" and NULL are false.
  return p && (*p == 't' || (*p >= '1' && *p <= '9'));
}

Connection::Connection(const std::string& url, const std::string& setup) {
  conn_ = PQconnectdb(url.c_str());
  // A constructor that throws runs no destructor, so each failure path here closes conn_ itself.
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    while (!msg.empty() && msg.back() == '\n') msg.pop_back();
    // The message names host and port only, never the password.
    throw StoreUnavailable("connect to the database: " + msg);
  }
  // Time stamps are plain integers, so nothing depends on the session's zone.
  PQclear(PQexec(conn_, "SET client_min_messages = warning"));
  if (!setup.empty()) {
    PGresult* r = PQexec(conn_, setup.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string msg = ok ? "" : PQerrorMessage(conn_);
    PQclear(r);
    if (!ok) {
      PQfinish(conn_);
      conn_ = nullptr;
      throw StoreUnavailable("set up the connection: " + msg);
    }
  }
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

const std::string& Connection::prepared(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    // Entries are never removed, so the size gives a fresh name: "s0", then "s1". The text is
    // recorded only after the server accepted it.
    const std::string name = "s" + std::to_string(prepared_.size());
    checked(conn_, PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), "prepare");
    it = prepared_.emplace(sql, name).first;
  }
  return it->second;
}

namespace {
std::vector<const char*> values_of(const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // These pointers borrow from params, which must outlive the send.
  for (const auto& p : params) values.push_back(p.value ? p.value->c_str() : nullptr);
  return values;
}
}  // namespace

Result Connection::query(const std::string& sql, const std::vector<Param>& params) {
  const std::string& name = prepared(sql);
  const auto values = values_of(params);
  return checked(
      conn_, PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0),
      "query");
}

Result Connection::transaction(const char* begin_sql, const std::vector<Statement>& statements) {
  std::vector<const std::string*> names;
  // Preparing waits for an answer, which pipeline mode forbids, so it comes first. The pointers
  // stay good because an unordered_map never moves its elements.
  for (const auto& st : statements) names.push_back(&prepared(st.sql));
  if (PQenterPipelineMode(conn_) != 1) throw StoreUnavailable("pipeline: " + std::string(PQerrorMessage(conn_)));
  bool sent = PQsendQueryParams(conn_, begin_sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  for (std::size_t i = 0; sent && i < statements.size(); ++i) {
    const auto values = values_of(statements[i].params);
    sent = PQsendQueryPrepared(conn_, names[i]->c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0) == 1;
  }
  // The sync follows COMMIT: after a failed statement the server skips everything up to the sync,
  // COMMIT included.
  sent = sent && PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
         PQpipelineSync(conn_) == 1;
  // The first result of BEGIN, each statement and COMMIT; each command's
  // results end with a null, the whole with the sync.
  std::vector<PGresult*> first(statements.size() + 2, nullptr);
  // Frees the results still held on every way out, throws included; a slot handed on is set to
  // null first.
  struct Owned {
    std::vector<PGresult*>& r;
    ~Owned() {
      for (auto* p : r) PQclear(p);
    }
  } owned{first};
  std::size_t command = 0;
  while (sent && PQstatus(conn_) == CONNECTION_OK) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      // Two statements make four slots, so the fourth null leaves command at 4 and the sync is
      // due; a fifth null ends the loop.
      if (++command > first.size()) break;
      continue;
    }
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    if (command < first.size() && !first[command]) {
      first[command] = r;
    } else {
      PQclear(r);
    }
  }
  // Marked broken, the connection fails healthy() and the pool drops it.
  if (PQstatus(conn_) == CONNECTION_OK && PQexitPipelineMode(conn_) != 1) broken_ = true;
  auto ok = [](const PGresult* r) {
    return r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
  };
  if (std::all_of(first.begin(), first.end(), ok)) {
    // The slot before COMMIT is the last statement's: index 2 of 4 for two statements.
    Result out(first[first.size() - 2]);
    first[first.size() - 2] = nullptr;
    return out;
  }
  // The first command the database refused in so many words: nothing after
  // it ran, so nothing was committed.
  for (auto*& r : first) {
    if (ok(r)) continue;
    const std::string state = sqlstate_of(r);
    if (r && PQresultStatus(r) == PGRES_FATAL_ERROR && !state.empty() && state.rfind("08", 0) != 0) {
      PGresult* refused = r;
      r = nullptr;
      // Always throws here, the status being fatal; it owns the result, hence the cleared slot.
      checked(conn_, refused, "transaction");
    }
    break;
  }
  throw CommitOutcomeUnknown(std::string("transaction: ") + PQerrorMessage(conn_));
}

void Connection::exec(const std::string& sql) { checked(conn_, PQexec(conn_, sql.c_str()), "exec"); }

void Connection::rollback_quietly() {
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
}

Lease::~Lease() {
  if (conn_) pool_->release(std::move(conn_));
}

// At least one connection, or acquire would wait for ever.
Pool::Pool(std::string url, std::size_t size, std::string setup)
    : url_(std::move(url)), setup_(std::move(setup)), size_(size < 1 ? 1 : size) {}

Lease Pool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
  if (!idle_.empty()) {
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(conn));
  }
  // Counted before unlocking, so others cannot pass the size while this one connects.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, std::make_unique<Connection>(url_, setup_));
  } catch (...) {
    lock.lock();
    // Gives the place back and wakes a waiter that may now try.
    --open_;
    available_.notify_one();
    throw;
  }
}

void Pool::release(std::unique_ptr<Connection> conn) {
  // Done before taking the lock, since it may be a round trip, and before healthy(), since it may
  // reveal a lost connection.
  conn->rollback_quietly();
  {
    std::lock_guard lock(mutex_);
    if (conn->healthy()) {
      idle_.push_back(std::move(conn));
    } else {
      --open_;
    }
  }
  available_.notify_one();
}

}  // namespace cbn::svc::pg
