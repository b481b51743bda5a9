#pragma once
// The encoded vault list per user, valid while the user's vault revision is
// unchanged. The revision comes with the access-token lookup, so a hit costs
// no further query; every write to a vault moves it on in the same
// transaction, so a stale list is never answered. The revision lives in the
// database, so instances that share one never answer each other's stale lists.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cbn::svc::http {

class ListCache {
 public:
  std::shared_ptr<const std::string> get(const std::string& user_id, std::int64_t revision) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(user_id);
    if (it == entries_.end() || it->second.revision != revision) return nullptr;
    return it->second.body;
  }
  void put(const std::string& user_id, std::int64_t revision, std::shared_ptr<const std::string> body) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxUsers && !entries_.count(user_id)) entries_.clear();
    entries_[user_id] = {revision, std::move(body)};
  }

 private:
  static constexpr std::size_t kMaxUsers = 10000;
  struct Entry {
    std::int64_t revision = -1;
    std::shared_ptr<const std::string> body;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace cbn::svc::http
