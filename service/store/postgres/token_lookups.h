#pragma once
// Token lookups of one instance, sent to the database together. Every
// authenticated request checks its token, and on a busy instance most of the
// database's work was these one-row statements. A lookup waits only while
// the batches on their way fill the limit; then the first lookup waiting
// sends every waiting one in one statement. A lookup joins only a batch that
// has not been sent, so the statement that answers it starts after the
// request reached us and sees every write that answered before: nothing is
// answered from memory.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/postgres/database.h"
#include "store/records.h"

namespace cbn::svc::pg {

// Batches on their way at once, unless a test asks otherwise. One: the
// lookups that arrive during a round trip all go in the next, and on a busy
// instance larger batches cost the database half the CPU that two half-full
// ones in flight did, and the instance fewer wake-ups.
inline constexpr std::size_t kTokenBatchesInFlight = 1;

class TokenLookups {
 public:
  // in_flight: batches on their way at once; max_batch: lookups per statement.
  TokenLookups(Pool& pool, std::size_t in_flight, std::size_t max_batch);

  std::optional<Principal> find(const std::string& token_hash, TokenKind kind, std::int64_t now_us);

  // Statements sent so far, and lookups waiting for one (tests wait on these).
  std::uint64_t statements() const;
  std::size_t waiting() const;

 private:
  struct Lookup {
    const std::string* token_hash = nullptr;
    TokenKind kind = TokenKind::access;
    std::int64_t now_us = 0;
    bool sent = false;
    bool done = false;
    std::optional<Principal> principal;
    std::exception_ptr error;
    // Each lookup sleeps on its own: a batch's answer wakes only its lookups
    // (and the next to send), not every waiting thread, each of which would
    // take the lock only to sleep again.
    std::condition_variable wake;
  };
  // Runs one batch's statement and answers each lookup of it (a failure goes
  // to each as its error); without the lock.
  void run(const std::vector<std::shared_ptr<Lookup>>& batch) noexcept;

  Pool& pool_;
  const std::size_t in_flight_limit_;
  const std::size_t max_batch_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Lookup>> waiting_;  // unsent, oldest first
  std::size_t in_flight_ = 0;
  std::uint64_t statements_ = 0;
};

}  // namespace cbn::svc::pg
