// Support conversations and notifications. Appends to one thread queue on
// its row, so the length limit holds whichever instance takes the message.
#include <nlohmann/json.hpp>

#include "store/postgres/postgres_support_store.h"
#include "store/postgres/transactions.h"
#include "store/support_rows.h"

namespace cbn::svc {

using pg::Connection;
using pg::Result;

namespace {

// Condition for messages the other side sent and this side has not seen. The query around it must
// name support_messages m and support_threads t. A column name cannot be a parameter, so both
// pieces go in as text, derived from the side alone.
std::string unseen_by(SupportSide side) {
  return std::string("m.thread_id = t.id AND m.sender = '") + other_sender(side) + "' AND m." + seen_column(side) +
         " = 0";
}

// Ends after the join with a space, so callers append their WHERE, and uses no parameters, so
// theirs start at $1. The two subqueries run per thread: the newest message's body as the preview
// and the number of messages unread by this side. read_thread_row takes the columns by position, 0
// to 13.
std::string thread_select(SupportSide side) {
  return "SELECT t.id, t.user_id, u.username, t.kind, t.topic, t.status, t.subject, t.user_envelope_json, "
         "t.admin_envelope_json, t.user_deleted, t.created_at, t.last_message_at, "
         "(SELECT body_md FROM support_messages m WHERE m.thread_id = t.id ORDER BY m.created_at DESC, m.seq DESC "
         "LIMIT 1), "
         "(SELECT COUNT(*) FROM support_messages m WHERE " +
         unseen_by(side) + ") FROM support_threads t JOIN users u ON u.id = t.user_id ";
}

// The messages stay empty here; read_thread adds them. The preview is null for a thread without
// messages and becomes an empty text.
SupportThreadRecord read_thread_row(const Result& r, int i) {
  SupportThreadRecord t;
  t.id = r.text(i, 0);
  t.user_id = r.text(i, 1);
  t.username = r.text(i, 2);
  t.kind = r.text(i, 3);
  t.topic = r.text(i, 4);
  t.status = r.text(i, 5);
  t.subject = r.text(i, 6);
  t.user_envelope = envelope_of(r.text(i, 7));
  t.admin_envelope = envelope_of(r.text(i, 8));
  t.user_deleted = r.integer(i, 9) != 0;
  t.created_us = r.integer(i, 10);
  t.last_message_us = r.integer(i, 11);
  t.preview = r.optional_text(i, 12).value_or("");
  t.unread = r.integer(i, 13);
  return t;
}

// The user sees only their own threads that they have not dropped; the
// support side sees every thread.
std::optional<SupportThreadRecord> one_thread(Connection& c, SupportSide side, const std::string& user_id,
                                              const std::string& thread_id) {
  // For the support side user_id is ignored. For the user, a foreign or dropped thread looks the
  // same as a missing one.
  auto r = side == SupportSide::user
               ? c.query(thread_select(side) + "WHERE t.id = $1 AND t.user_id = $2 AND t.user_deleted = 0",
                         {thread_id, user_id})
               : c.query(thread_select(side) + "WHERE t.id = $1", {thread_id});
  if (r.empty()) return std::nullopt;
  return read_thread_row(r, 0);
}

// A message counts as seen by its own sender from the start: "user" stores 1 and 0, "admin" stores
// 0 and 1. Any other sender leaves both at 0.
void insert_message(Connection& c, const SupportMessageRecord& m) {
  c.query(
      "INSERT INTO support_messages (id, thread_id, sender, sender_label, body_md, seen_by_user, seen_by_admin, "
      "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {m.id, m.thread_id, m.sender, m.sender_label, m.body_md, std::int64_t{m.sender == "user" ? 1 : 0},
       std::int64_t{m.sender == "admin" ? 1 : 0}, m.created_us});
}

// In the order read_notification reads them, 0 to 9.
constexpr const char* kNotificationColumns =
    "id, user_id, event_type, category, object_label_safe, priority, is_read, is_saved, is_done, created_at";

NotificationRecord read_notification(const Result& r, int i) {
  NotificationRecord n;
  n.id = r.text(i, 0);
  n.user_id = r.text(i, 1);
  n.event_type = r.text(i, 2);
  n.category = r.text(i, 3);
  n.object_label_safe = r.text(i, 4);
  n.priority = r.text(i, 5);
  n.read = r.integer(i, 6) != 0;
  n.saved = r.integer(i, 7) != 0;
  n.done = r.integer(i, 8) != 0;
  n.created_us = r.integer(i, 9);
  return n;
}

}  // namespace

// The thread and its first message are written in one transaction, so neither is left without the
// other. False means the user does not exist.
bool PostgresSupportStore::create_thread(const SupportThreadRecord& t, const SupportMessageRecord& first) {
  return pg::write(pool_, [&](Connection& c) {
    if (c.query("SELECT 1 FROM users WHERE id = $1", {t.user_id}).empty()) return false;
    c.query(
        "INSERT INTO support_threads (id, user_id, kind, topic, status, subject, user_envelope_json, "
        "admin_envelope_json, user_deleted, created_at, last_message_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0, $9, $10)",
        {t.id, t.user_id, t.kind, t.topic, t.status, t.subject, envelope_text(t.user_envelope),
         envelope_text(t.admin_envelope), t.created_us, t.last_message_us});
    // Works on a copy so that the message gets this thread's id, whatever id the caller put in it.
    SupportMessageRecord m = first;
    m.thread_id = t.id;
    insert_message(c, m);
    return true;
  });
}

std::vector<SupportThreadRecord> PostgresSupportStore::list_threads(SupportSide side, const std::string& user_id,
                                                                    bool unread_only, std::size_t limit) {
  // WHERE TRUE lets each further condition start with AND, whichever of them apply.
  std::string sql = thread_select(side) + "WHERE TRUE";
  std::vector<pg::Param> params;
  if (side == SupportSide::user) {
    sql += " AND t.user_id = $1 AND t.user_deleted = 0";
    params.emplace_back(user_id);
  }
  // The same condition that counts unread messages in the select, so each thread that passes has
  // an unread count of at least 1. It adds no parameter.
  if (unread_only) sql += " AND EXISTS (SELECT 1 FROM support_messages m WHERE " + unseen_by(side) + ")";
  // The limit's number depends on the side: $2 for the user, whose id is $1, and $1 for the
  // support side.
  sql += " ORDER BY t.last_message_at DESC, t.seq DESC LIMIT $" + std::to_string(params.size() + 1);
  params.emplace_back(static_cast<std::int64_t>(limit));
  auto c = pool_.acquire();
  auto r = c->query(sql, params);
  std::vector<SupportThreadRecord> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(read_thread_row(r, i));
  return out;
}

// Opening a thread also marks it as seen, which is why this is a write. find_thread looks without
// that effect.
std::optional<SupportThreadRecord> PostgresSupportStore::read_thread(SupportSide side, const std::string& user_id,
                                                                     const std::string& thread_id) {
  return pg::write(pool_, [&](Connection& c) -> std::optional<SupportThreadRecord> {
    auto t = one_thread(c, side, user_id, thread_id);
    if (!t) return std::nullopt;
    auto m = c.query(
        "SELECT id, sender, sender_label, body_md, created_at FROM support_messages WHERE thread_id = $1 "
        "ORDER BY created_at, seq",
        {thread_id});
    for (int i = 0; i < m.rows(); ++i) {
      t->messages.push_back({m.text(i, 0), thread_id, m.text(i, 1), m.text(i, 2), m.text(i, 3), m.integer(i, 4)});
    }
    // Only the other side's messages need the mark, as a sender's own were stored as seen. Being
    // in the transaction that read the messages, it does not mark one that the caller was not
    // given.
    c.query(
        std::string("UPDATE support_messages SET ") + seen_column(side) + " = 1 WHERE thread_id = $1 AND sender = $2",
        {thread_id, other_sender(side)});
    // The count was read before the update, so it is set by hand to match the stored state.
    t->unread = 0;
    return t;
  });
}

// Returns the thread without its messages and leaves the unread count as it is.
std::optional<SupportThreadRecord> PostgresSupportStore::find_thread(SupportSide side, const std::string& user_id,
                                                                     const std::string& thread_id) {
  auto c = pool_.acquire();
  return one_thread(*c, side, user_id, thread_id);
}

// False means only that the thread is full: with a limit of 100, the 100th message goes in and the
// 101st is refused. Owner and status are not checked here.
bool PostgresSupportStore::add_message(const SupportMessageRecord& m, std::int64_t max_messages) {
  return pg::write(pool_, [&](Connection& c) {
    // Run only for its lock; the result is not used. It has to come before the count, or two
    // appends could both see the last free place and both take it.
    c.query("SELECT 1 FROM support_threads WHERE id = $1 FOR UPDATE", {m.thread_id});
    if (c.query("SELECT COUNT(*) FROM support_messages WHERE thread_id = $1", {m.thread_id}).integer(0, 0) >=
        max_messages) {
      return false;
    }
    insert_message(c, m);
    // An answer brings a dropped conversation back to the user's mailbox.
    c.query(std::string("UPDATE support_threads SET last_message_at = $1") +
                (m.sender == "admin" ? ", user_deleted = 0" : "") + " WHERE id = $2",
            {m.created_us, m.thread_id});
    return true;
  });
}

// Sets a flag and deletes nothing, so the support side still sees the thread. A second call finds
// no row to change and returns false, as does a thread of another user.
bool PostgresSupportStore::hide_thread(const std::string& user_id, const std::string& thread_id) {
  return pg::write(pool_, [&](Connection& c) {
    return c.query("UPDATE support_threads SET user_deleted = 1 WHERE id = $1 AND user_id = $2 AND user_deleted = 0",
                   {thread_id, user_id})
               .affected() > 0;
  });
}

// Includes dropped threads, so hiding one does not lower the number.
std::int64_t PostgresSupportStore::count_user_threads(const std::string& user_id) {
  auto c = pool_.acquire();
  return c->query("SELECT COUNT(*) FROM support_threads WHERE user_id = $1", {user_id}).integer(0, 0);
}

// Unlike the thread count, this leaves out dropped threads: an answer in one counts again once
// add_message has brought it back.
std::int64_t PostgresSupportStore::unread_messages(const std::string& user_id) {
  auto c = pool_.acquire();
  return c
      ->query(
          "SELECT COUNT(*) FROM support_messages m JOIN support_threads t ON t.id = m.thread_id "
          "WHERE t.user_id = $1 AND t.user_deleted = 0 AND m.sender = 'admin' AND m.seen_by_user = 0",
          {user_id})
      .integer(0, 0);
}

void PostgresSupportStore::add_notification(const NotificationRecord& n, std::size_t keep) {
  pg::write(pool_, [&](Connection& c) {
    c.query(
        "INSERT INTO notifications (id, user_id, event_type, category, object_label_safe, priority, is_read, "
        "is_saved, is_done, created_at) VALUES ($1, $2, $3, $4, $5, $6, 0, 0, 0, $7)",
        {n.id, n.user_id, n.event_type, n.category, n.object_label_safe, n.priority, n.created_us});
    // Saved items are the user's to keep; only the others age out.
    c.query(
        "DELETE FROM notifications WHERE user_id = $1 AND is_saved = 0 AND id NOT IN (SELECT id FROM notifications "
        "WHERE user_id = $1 ORDER BY created_at DESC, seq DESC LIMIT $2)",
        {n.user_id, static_cast<std::int64_t>(keep)});
    return true;
  });
}

// A state other than these three adds no condition and lists everything. The state is only
// compared, never put into the SQL.
std::vector<NotificationRecord> PostgresSupportStore::list_notifications(const std::string& user_id,
                                                                         const std::string& state, std::size_t limit) {
  std::string where = "user_id = $1";
  if (state == "unread") where += " AND is_read = 0";
  if (state == "saved") where += " AND is_saved = 1";
  if (state == "done") where += " AND is_done = 1";
  auto c = pool_.acquire();
  auto r = c->query(std::string("SELECT ") + kNotificationColumns + " FROM notifications WHERE " + where +
                        " ORDER BY created_at DESC, seq DESC LIMIT $2",
                    {user_id, static_cast<std::int64_t>(limit)});
  std::vector<NotificationRecord> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(read_notification(r, i));
  return out;
}

// The flags are independent: marking an item done does not mark it read. False means the user has
// no such notification; setting a value it already has still returns true, since the matched row
// counts.
bool PostgresSupportStore::set_notification_flag(const std::string& user_id, const std::string& id,
                                                 NotificationFlag flag, bool value) {
  const char* column = flag == NotificationFlag::read    ? "is_read"
                       : flag == NotificationFlag::saved ? "is_saved"
                                                         : "is_done";
  return pg::write(pool_, [&](Connection& c) {
    return c.query(std::string("UPDATE notifications SET ") + column + " = $1 WHERE id = $2 AND user_id = $3",
                   {std::int64_t{value ? 1 : 0}, id, user_id})
               .affected() > 0;
  });
}

void PostgresSupportStore::mark_all_notifications_read(const std::string& user_id) {
  pg::write(pool_, [&](Connection& c) {
    // Rows already read are skipped, so they are not rewritten.
    c.query("UPDATE notifications SET is_read = 1 WHERE user_id = $1 AND is_read = 0", {user_id});
    return true;
  });
}

// Saved and done items count too as long as they are unread.
std::int64_t PostgresSupportStore::unread_notifications(const std::string& user_id) {
  auto c = pool_.acquire();
  return c->query("SELECT COUNT(*) FROM notifications WHERE user_id = $1 AND is_read = 0", {user_id}).integer(0, 0);
}

// An empty optional means nothing was ever stored for this user, which leaves the defaults to the
// caller.
std::optional<std::string> PostgresSupportStore::notification_settings_json(const std::string& user_id) {
  auto c = pool_.acquire();
  auto r = c->query("SELECT settings_json FROM notification_settings WHERE user_id = $1", {user_id});
  if (r.empty()) return std::nullopt;
  return r.text(0, 0);
}

// Replaces the whole stored text without merging, so the caller passes the complete settings. The
// conflict clause makes the first and later saves one statement.
void PostgresSupportStore::put_notification_settings_json(const std::string& user_id, const std::string& json) {
  pg::write(pool_, [&](Connection& c) {
    c.query(
        "INSERT INTO notification_settings (user_id, settings_json) VALUES ($1, $2) "
        "ON CONFLICT (user_id) DO UPDATE SET settings_json = excluded.settings_json",
        {user_id, json});
    return true;
  });
}

}  // namespace cbn::svc
