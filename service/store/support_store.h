#pragma once
// Support conversations and the account's activity notifications. Thread
// subjects and message bodies are sealed under a thread key the service
// never holds; they are kept as received.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

struct ThreadEnvelopeRecord {
  std::string wrapped_dek;
  std::string eph_classical;
  std::string eph_pq;
};

struct SupportMessageRecord {
  std::string id;
  std::string thread_id;
  std::string sender;  // "user" or "admin"
  std::string sender_label;
  std::string body_md;  // sealed
  std::int64_t created_us = 0;
};

struct SupportThreadRecord {
  std::string id;
  std::string user_id;
  std::string username;  // filled for the support side's reads
  std::string kind = "conversation";
  std::string topic;
  std::string status = "open";
  std::string subject;  // sealed
  ThreadEnvelopeRecord user_envelope;
  ThreadEnvelopeRecord admin_envelope;
  bool user_deleted = false;
  std::int64_t created_us = 0;
  std::int64_t last_message_us = 0;
  // For lists: the newest message body (sealed) and the messages the reading
  // side has not seen yet.
  std::string preview;
  std::int64_t unread = 0;
  std::vector<SupportMessageRecord> messages;  // oldest first, on detail reads
};

// Which side reads: it decides the envelope, the unread count and what a
// read marks as seen.
enum class SupportSide { user, admin };

struct NotificationRecord {
  std::string id;
  std::string user_id;
  std::string event_type;
  std::string category;
  std::string object_label_safe;
  std::string priority = "normal";
  bool read = false;
  bool saved = false;
  bool done = false;
  std::int64_t created_us = 0;
};

enum class NotificationFlag { read, saved, done };

class SupportStore {
 public:
  virtual ~SupportStore() = default;
  // Creates the thread with its first message; false when the user is gone.
  virtual bool create_thread(const SupportThreadRecord& thread, const SupportMessageRecord& first) = 0;
  // The user's own threads (deleted ones left out), or every thread for the
  // support side; newest activity first.
  virtual std::vector<SupportThreadRecord> list_threads(SupportSide side, const std::string& user_id, bool unread_only,
                                                        std::size_t limit) = 0;
  // With its messages; marks the other side's messages as seen by `side`.
  virtual std::optional<SupportThreadRecord> read_thread(SupportSide side, const std::string& user_id,
                                                         const std::string& thread_id) = 0;
  // The thread as it stands, without marking anything read.
  virtual std::optional<SupportThreadRecord> find_thread(SupportSide side, const std::string& user_id,
                                                         const std::string& thread_id) = 0;
  virtual bool add_message(const SupportMessageRecord& message, std::int64_t max_messages) = 0;
  // Hides the thread from the user; the support side keeps it.
  virtual bool hide_thread(const std::string& user_id, const std::string& thread_id) = 0;
  virtual std::int64_t count_user_threads(const std::string& user_id) = 0;
  // Support messages the user has not opened yet, in threads still shown.
  virtual std::int64_t unread_messages(const std::string& user_id) = 0;
};

class NotificationStore {
 public:
  virtual ~NotificationStore() = default;
  // Keeps at most `keep` notifications per user, dropping the oldest.
  virtual void add_notification(const NotificationRecord& n, std::size_t keep) = 0;
  // state: "all", "unread", "saved" or "done"; newest first.
  virtual std::vector<NotificationRecord> list_notifications(const std::string& user_id, const std::string& state,
                                                             std::size_t limit) = 0;
  virtual bool set_notification_flag(const std::string& user_id, const std::string& id, NotificationFlag flag,
                                     bool value) = 0;
  virtual void mark_all_notifications_read(const std::string& user_id) = 0;
  virtual std::int64_t unread_notifications(const std::string& user_id) = 0;
  virtual std::optional<std::string> notification_settings_json(const std::string& user_id) = 0;
  virtual void put_notification_settings_json(const std::string& user_id, const std::string& json) = 0;
};

}  // namespace cbn::svc
