/*
 * Serves support conversations and account notifications through two store interfaces from one
 * object backed by a PostgreSQL pool. The object holds no records or cache of its own, so its
 * calls share state only through the database behind the pool.
 */
#pragma once
// Support conversations and notifications.
#include <string>

#include "store/postgres/database.h"
#include "store/support_store.h"

namespace cbn::svc {

// Code that needs just one half can take either base; both views of one object lead to the same
// pool.
class PostgresSupportStore final : public SupportStore, public NotificationStore {
 public:
  // The pool is borrowed, not owned, so it must outlive this store. The keyword explicit keeps a
  // Pool from turning silently into a store.
  explicit PostgresSupportStore(pg::Pool& pool) : pool_(pool) {}

  bool create_thread(const SupportThreadRecord& thread, const SupportMessageRecord& first) override;
  std::vector<SupportThreadRecord> list_threads(SupportSide side, const std::string& user_id, bool unread_only,
                                                std::size_t limit) override;
  std::optional<SupportThreadRecord> read_thread(SupportSide side, const std::string& user_id,
                                                 const std::string& thread_id) override;
  std::optional<SupportThreadRecord> find_thread(SupportSide side, const std::string& user_id,
                                                 const std::string& thread_id) override;
  bool add_message(const SupportMessageRecord& message, std::int64_t max_messages) override;
  bool hide_thread(const std::string& user_id, const std::string& thread_id) override;
  std::int64_t count_user_threads(const std::string& user_id) override;
  std::int64_t unread_messages(const std::string& user_id) override;
  void add_notification(const NotificationRecord& n, std::size_t keep) override;
  std::vector<NotificationRecord> list_notifications(const std::string& user_id, const std::string& state,
                                                     std::size_t limit) override;
  bool set_notification_flag(const std::string& user_id, const std::string& id, NotificationFlag flag,
                             bool value) override;
  void mark_all_notifications_read(const std::string& user_id) override;
  std::int64_t unread_notifications(const std::string& user_id) override;
  std::optional<std::string> notification_settings_json(const std::string& user_id) override;
  void put_notification_settings_json(const std::string& user_id, const std::string& json) override;

 private:
  // As a reference it cannot be reseated: the store stays with the pool it was built on and cannot
  // be assigned to.
  pg::Pool& pool_;
};

}  // namespace cbn::svc
