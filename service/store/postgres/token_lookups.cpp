#include "store/postgres/token_lookups.h"

#include <algorithm>

#include "store/postgres/token_batch.h"
#include "store/store_unavailable.h"

namespace cbn::svc::pg {

namespace {

// The failure of a batch, once per lookup: each thread rethrows its own copy.
std::exception_ptr copy_of_current() {
  try {
    throw;
  } catch (const StoreUnavailable& e) {
    return std::make_exception_ptr(StoreUnavailable(e.what()));
  } catch (const Error& e) {
    return std::make_exception_ptr(Error(e.what(), e.sqlstate()));
  } catch (const std::exception& e) {
    return std::make_exception_ptr(std::runtime_error(e.what()));
  } catch (...) {
    return std::make_exception_ptr(std::runtime_error("token lookup failed"));
  }
}

}  // namespace

TokenLookups::TokenLookups(Pool& pool, std::size_t in_flight, std::size_t max_batch)
    : pool_(pool),
      in_flight_limit_(std::max<std::size_t>(1, in_flight)),
      max_batch_(std::max<std::size_t>(1, max_batch)) {}

std::uint64_t TokenLookups::statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

std::size_t TokenLookups::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::optional<Principal> TokenLookups::find(const std::string& token_hash, TokenKind kind, std::int64_t now_us) {
  // Shared with whoever wakes it: a wake is given once the lock is let go
  // (given under it, the woken thread at once slept again on the lock, a
  // second switch for every lookup), and by then the lookup may have returned.
  auto me = std::make_shared<Lookup>();
  me->token_hash = &token_hash;
  me->kind = kind;
  me->now_us = now_us;
  std::unique_lock lock(mutex_);
  waiting_.push_back(me);
  while (!me->done) {
    if (me->sent || in_flight_ >= in_flight_limit_) {
      me->wake.wait(lock);
      continue;
    }
    // This lookup waits unsent, so it sends the oldest waiting ones (those
    // beyond a full batch go in the next).
    const auto take = std::min(waiting_.size(), max_batch_);
    std::vector<std::shared_ptr<Lookup>> batch(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(take));
    for (const auto& l : batch) l->sent = true;
    ++in_flight_;
    ++statements_;
    // Those left over go in the next batch if one may go too.
    std::shared_ptr<Lookup> next;
    if (!waiting_.empty() && in_flight_ < in_flight_limit_) next = waiting_.front();
    lock.unlock();
    if (next) next->wake.notify_one();
    run(batch);
    lock.lock();
    --in_flight_;
    for (const auto& l : batch) l->done = true;
    // A batch may go now: the oldest unsent lookup sends it.
    next = waiting_.empty() ? nullptr : waiting_.front();
    lock.unlock();
    for (const auto& l : batch) {
      if (l != me) l->wake.notify_one();
    }
    if (next) next->wake.notify_one();
    lock.lock();
  }
  if (me->error) std::rethrow_exception(me->error);
  return std::move(me->principal);
}

void TokenLookups::run(const std::vector<std::shared_ptr<Lookup>>& batch) noexcept {
  try {
    std::vector<const std::string*> hashes;
    hashes.reserve(batch.size());
    for (const auto& l : batch) hashes.push_back(l->token_hash);
    auto c = pool_.acquire();
    const Result r = c->query(kTokenBatchSql, {token_hash_array(hashes)});
    const TokenRows rows(r);
    for (const auto& l : batch) l->principal = rows.principal(*l->token_hash, l->kind, l->now_us);
  } catch (...) {
    for (const auto& l : batch) l->error = copy_of_current();
  }
}

}  // namespace cbn::svc::pg
