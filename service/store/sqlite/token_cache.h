#pragma once
// Token lookups remembered while no write has happened since they were read:
// every authenticated request checks its token, and a lookup in the database
// costs more than the rest of a cached vault list. An entry answers only while
// the write epoch is the one it was read under, so a revoked token, a removed
// user or a moved vault revision is never answered from here, and never past
// the token's expiry. It holds only for writes this process makes: the store
// keeps its database file to itself (OwnerLock).
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "store/records.h"

namespace cbn::svc::sqlite {

class TokenCache {
 public:
  std::optional<Principal> find(const std::string& token_hash, TokenKind kind, std::int64_t now_us,
                                std::uint64_t epoch) {
    Shard& shard = shard_for(token_hash);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(token_hash);
    if (it == shard.entries.end()) return std::nullopt;
    const Entry& e = it->second;
    if (e.epoch != epoch || e.kind != kind || e.expires_us <= now_us) return std::nullopt;
    return e.principal;
  }

  // epoch: the write epoch read before the lookup began.
  void put(const std::string& token_hash, TokenKind kind, const Principal& principal, std::int64_t expires_us,
           std::uint64_t epoch) {
    Shard& shard = shard_for(token_hash);
    std::lock_guard lock(shard.mutex);
    if (shard.entries.size() >= kMaxPerShard && !shard.entries.count(token_hash)) shard.entries.clear();
    shard.entries[token_hash] = {principal, kind, expires_us, epoch};
  }

 private:
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kMaxPerShard = 1024;
  struct Entry {
    Principal principal;
    TokenKind kind = TokenKind::access;
    std::int64_t expires_us = 0;
    std::uint64_t epoch = 0;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
  };
  // Token hashes are hex digests: their last character spreads them evenly.
  Shard& shard_for(const std::string& token_hash) {
    return shards_[token_hash.empty() ? 0 : static_cast<unsigned char>(token_hash.back()) % kShards];
  }
  std::array<Shard, kShards> shards_;
};

}  // namespace cbn::svc::sqlite
