#pragma once
// Thin RAII layer over SQLite: connections with cached prepared statements,
// a pool of them, and transactions that roll back unless committed.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cbn::svc::sqlite {

class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();  // resets the cached statement for its next use
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind_null(int index);

  bool step();  // true while a row is available
  void run();   // steps to the end

  std::string text(int col) const;
  std::optional<std::string> optional_text(int col) const;
  std::int64_t integer(int col) const;
  bool is_null(int col) const;
  int columns() const { return sqlite3_column_count(stmt_); }

 private:
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement prepare(const std::string& sql);  // cached by its text
  void exec(const std::string& sql);
  int changes() const { return sqlite3_changes(db_); }
  // True once after rows were changed on this connection since the last call.
  bool take_changed();

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::int64_t changes_seen_ = 0;
};

// Moves on each time a connection that changed rows goes back to its pool,
// which is after its commit and before the writer answers. A read that
// finds the same value before it starts and when its result is used again
// has seen every write made since; this holds for every database of this
// process at once.
std::uint64_t write_epoch();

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

class Pool {
 public:
  Pool(std::string path, std::size_t size);
  Lease acquire();
  // Writers queue here first, so SQLite never has to make one wait or fail.
  std::mutex& write_mutex() { return write_mutex_; }

 private:
  friend class Lease;
  void release(std::unique_ptr<Connection> conn);
  std::string path_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex write_mutex_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without commit().
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool done_ = false;
};

// One write: the writer lock, then BEGIN IMMEDIATE; fn's result once committed.
template <typename Fn>
auto in_write(Pool& pool, Fn&& fn) {
  std::lock_guard lock(pool.write_mutex());
  auto conn = pool.acquire();
  Transaction tx(*conn);
  auto result = fn(*conn);
  tx.commit();
  return result;
}

}  // namespace cbn::svc::sqlite
