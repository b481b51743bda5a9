/*
 * Wraps SQLite so that a caller borrows a connection, prepares and steps statements, and gives the
 * connection back when its Lease ends. A Connection owns its compiled statements, and a Statement
 * only borrows one and resets it on destruction. Returning a connection that changed rows moves
 * the process-wide write epoch before the connection becomes idle again. A Transaction must end
 * before its Lease does, as in_write arranges by declaring it later.
 */
#include "store/sqlite/database.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace cbn::svc::sqlite {

namespace {
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

Statement::~Statement() {
  // The compiled statement stays in the connection's cache, so it is reset to end any open read
  // and cleared so that old values cannot reach its next use.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step().
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(sqlite3_db_handle(stmt_), "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(stmt_), "step");
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::text(int col) const {
  // The text is fetched before its byte count, so the count is that of the UTF-8 form; using it
  // keeps zero bytes inside a value. NULL reads as an empty string, and optional_text tells the
  // two apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::optional<std::string> Statement::optional_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Connection::Connection(const std::string& path) {
  // Memory statistics take one process-wide mutex on every allocation, which
  // serialises all readers; they must be off before SQLite starts.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  // NOMUTEX leaves out SQLite's own locking, so one connection must never be used by two threads
  // at once; the pool lends it to one holder at a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the message and has to be closed; the
    // text is copied first.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("open database: " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  // A commit that was answered must survive a power cut, not only a crash.
  exec("PRAGMA synchronous=FULL");
  // SQLite sets this per connection, and the schema's ON DELETE clauses do nothing without it.
  exec("PRAGMA foreign_keys=ON");
}

Connection::~Connection() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// Two live Statements with the same text on one connection would share a single cursor and its
// bindings, so the first must be gone before the second is prepared.
Statement Connection::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      fail(db_, "prepare");
    }
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(it->second);
}

void Connection::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sql: " + msg);
  }
}

bool Connection::take_changed() {
  // The total only grows, so comparing it with the last value seen finds changes by any statement
  // since then, not just the latest.
  const std::int64_t now = sqlite3_total_changes64(db_);
  if (now == changes_seen_) return false;
  changes_seen_ = now;
  return true;
}

namespace {
std::atomic<std::uint64_t> epoch{0};
}  // namespace

std::uint64_t write_epoch() { return epoch.load(); }

Lease::~Lease() {
  // A Lease that was moved from holds no connection and returns nothing.
  if (conn_) pool_->release(std::move(conn_));
}

Pool::Pool(std::string path, std::size_t size) : path_(std::move(path)) {
  for (std::size_t i = 0; i < size; ++i) idle_.push_back(std::make_unique<Connection>(path_));
}

Lease Pool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty(); });
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(conn));
}

void Pool::release(std::unique_ptr<Connection> conn) {
  // Counted before the connection is idle again, so whoever borrows it next already sees the new
  // epoch.
  if (conn->take_changed()) epoch.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(conn));
  }
  available_.notify_one();
}

// IMMEDIATE takes the write lock at the start, so a transaction that reads first cannot fail later
// when it turns to writing.
Transaction::Transaction(Connection& conn) : conn_(conn) { conn_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // A destructor must not throw, least of all while another exception is unwinding.
    try {
      conn_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still tries to roll back.
  done_ = true;
}

}  // namespace cbn::svc::sqlite
