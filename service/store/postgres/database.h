#pragma once
// Thin RAII layer over libpq: connections with statements prepared once per
// connection, a pool of them, and typed access to result rows.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace cbn::svc::pg {

// A failed statement; sqlstate tells a serialization failure ("40001") or a
// deadlock ("40P01") from the rest.
class Error : public std::runtime_error {
 public:
  Error(const std::string& what, std::string sqlstate) : std::runtime_error(what), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const { return sqlstate_; }
  bool retryable() const { return sqlstate_ == "40001" || sqlstate_ == "40P01"; }

 private:
  std::string sqlstate_;
};

// One parameter in text form, or NULL.
struct Param {
  std::optional<std::string> value;
  Param(std::nullopt_t) {}                                  // NOLINT(google-explicit-constructor)
  Param(const std::string& s) : value(s) {}                 // NOLINT(google-explicit-constructor)
  Param(const char* s) : value(std::string(s)) {}           // NOLINT(google-explicit-constructor)
  Param(const std::optional<std::string>& s) : value(s) {}  // NOLINT(google-explicit-constructor)
  Param(std::int64_t n) : value(std::to_string(n)) {}       // NOLINT(google-explicit-constructor)
  Param(const std::optional<std::int64_t>& n) {             // NOLINT(google-explicit-constructor)
    if (n) value = std::to_string(*n);
  }
};

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int rows() const { return PQntuples(r_); }
  int columns() const { return PQnfields(r_); }
  bool empty() const { return rows() == 0; }
  // Rows a command changed.
  std::int64_t affected() const;
  bool is_null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const;
  std::optional<std::string> optional_text(int row, int col) const;
  std::int64_t integer(int row, int col) const;
  std::optional<std::int64_t> optional_integer(int row, int col) const;
  bool boolean(int row, int col) const;

 private:
  PGresult* r_;
};

class Connection {
 public:
  // setup: statements run once the connection is open (session settings).
  explicit Connection(const std::string& url, const std::string& setup = "");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement with parameters ($1, $2...), prepared on first use.
  Result query(const std::string& sql, const std::vector<Param>& params = {});
  struct Statement {
    const std::string& sql;
    const std::vector<Param>& params;
  };
  // Statements as a transaction of their own, begun with begin_sql: BEGIN,
  // the statements and COMMIT go out together, one round trip in all; the
  // last statement's result comes back. Throws Error for a definite failure
  // (the transaction is then left open for rollback_quietly),
  // CommitOutcomeUnknown when the connection went before the COMMIT was
  // answered.
  Result transaction(const char* begin_sql, const std::vector<Statement>& statements);
  // Statements without parameters (several may be given at once).
  void exec(const std::string& sql);
  bool healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
  // Leaves any open transaction; never throws.
  void rollback_quietly();

 private:
  // The name of sql's prepared statement, prepared on first use.
  const std::string& prepared(const std::string& sql);
  PGconn* conn_ = nullptr;
  bool broken_ = false;                                    // left in a state no later call could use
  std::unordered_map<std::string, std::string> prepared_;  // text -> statement name
};

class Pool;

// A connection borrowed from the pool for one operation.
class Lease {
 public:
  Lease(Pool& pool, std::unique_ptr<Connection> conn) : pool_(&pool), conn_(std::move(conn)) {}
  ~Lease();
  Lease(Lease&&) = default;
  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }

 private:
  Pool* pool_;
  std::unique_ptr<Connection> conn_;
};

// Connections are opened when first needed, up to the size; a broken one is
// dropped when it comes back, so a database restart heals by itself.
class Pool {
 public:
  // setup: as for Connection, on every connection the pool opens.
  Pool(std::string url, std::size_t size, std::string setup = "");
  Lease acquire();
  const std::string& url() const { return url_; }

 private:
  friend class Lease;
  void release(std::unique_ptr<Connection> conn);
  std::string url_;
  std::string setup_;
  std::size_t size_;
  std::size_t open_ = 0;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace cbn::svc::pg
