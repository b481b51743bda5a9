/*
 * Keeps support threads with their messages, and per-user notifications with their settings, in
 * SQLite. Plain reads take a connection from the pool; changes run as a callback under in_write,
 * so the checks and statements of one change share a connection. Thread reads for both sides use
 * one SELECT text and one positional row reader. Unread depends on a message's sender and the
 * reading side's seen column, so the queries that count, filter and mark messages must agree on
 * both.
 */
#include "store/sqlite/sqlite_support_store.h"
#include "store/support_rows.h"

#include <nlohmann/json.hpp>

namespace cbn::svc {

using sqlite::Connection;
using sqlite::in_write;

namespace {

// Builds the query up to its join; callers append the WHERE, so the trailing space matters. For
// the user side, unread means sender 'admin' and seen_by_user = 0; for the support side, sender
// 'user' and seen_by_admin = 0. Only these fixed names are spliced in; ids are bound.
std::string thread_select(SupportSide side) {
  const std::string seen = seen_column(side);
  return "SELECT t.id, t.user_id, u.username, t.kind, t.topic, t.status, t.subject, t.user_envelope_json, "
         "t.admin_envelope_json, t.user_deleted, t.created_at, t.last_message_at, "
         "(SELECT body_md FROM support_messages m WHERE m.thread_id = t.id ORDER BY created_at DESC, rowid DESC "
         "LIMIT 1), "
         "(SELECT COUNT(*) FROM support_messages m WHERE m.thread_id = t.id AND m.sender = '" +
         std::string(other_sender(side)) + "' AND m." + seen +
         " = 0) "
         "FROM support_threads t JOIN users u ON u.id = t.user_id ";
}

// Reads by position, so the numbers 0 to 13 must move together with the column list in
// thread_select. The messages vector stays empty until read_messages fills it.
SupportThreadRecord read_thread_row(sqlite::Statement& st) {
  SupportThreadRecord t;
  t.id = st.text(0);
  t.user_id = st.text(1);
  t.username = st.text(2);
  t.kind = st.text(3);
  t.topic = st.text(4);
  t.status = st.text(5);
  t.subject = st.text(6);
  t.user_envelope = envelope_of(st.text(7));
  t.admin_envelope = envelope_of(st.text(8));
  t.user_deleted = st.integer(9) != 0;
  t.created_us = st.integer(10);
  t.last_message_us = st.integer(11);
  // A thread without messages has NULL here, since the subquery finds no row.
  t.preview = st.optional_text(12).value_or("");
  t.unread = st.integer(13);
  return t;
}

// The user sees only their own threads that they have not dropped; the
// support side sees every thread.
std::optional<SupportThreadRecord> one_thread(Connection& c, SupportSide side, const std::string& user_id,
                                              const std::string& thread_id) {
  std::string sql = thread_select(side) + "WHERE t.id = ?";
  // Only the user side has a second placeholder, so its bind below stands under the same
  // condition. Another user's thread or a hidden one gives the same nullopt as an unknown id.
  if (side == SupportSide::user) sql += " AND t.user_id = ? AND t.user_deleted = 0";
  auto st = c.prepare(sql);
  st.bind(1, thread_id);
  if (side == SupportSide::user) st.bind(2, user_id);
  if (!st.step()) return std::nullopt;
  return read_thread_row(st);
}

// Appends without clearing t.messages. The sort is the preview's reversed, so the last message
// appended is the one the preview shows.
void read_messages(Connection& c, SupportThreadRecord& t) {
  auto st = c.prepare(
      "SELECT id, sender, sender_label, body_md, created_at FROM support_messages WHERE thread_id = ? "
      "ORDER BY created_at, rowid");
  st.bind(1, t.id);
  while (st.step()) {
    SupportMessageRecord m;
    m.id = st.text(0);
    m.thread_id = t.id;
    m.sender = st.text(1);
    m.sender_label = st.text(2);
    m.body_md = st.text(3);
    m.created_us = st.integer(4);
    t.messages.push_back(std::move(m));
  }
}

NotificationRecord read_notification(sqlite::Statement& st) {
  NotificationRecord n;
  n.id = st.text(0);
  n.user_id = st.text(1);
  n.event_type = st.text(2);
  n.category = st.text(3);
  n.object_label_safe = st.text(4);
  n.priority = st.text(5);
  n.read = st.integer(6) != 0;
  n.saved = st.integer(7) != 0;
  n.done = st.integer(8) != 0;
  n.created_us = st.integer(9);
  return n;
}

}  // namespace

SqliteSupportStore::SqliteSupportStore(const std::filesystem::path& db_path, std::size_t connections)
    : pool_(db_path.string(), connections) {}

// The first message is tied to t.id, not to first.thread_id, and last_message_at comes from
// t.last_message_us, so the caller must make these agree with the message.
bool SqliteSupportStore::create_thread(const SupportThreadRecord& t, const SupportMessageRecord& first) {
  return in_write(pool_, [&](Connection& c) {
    {
      auto st = c.prepare("SELECT 1 FROM users WHERE id = ?");
      st.bind(1, t.user_id);
      if (!st.step()) return false;
    }
    auto st = c.prepare(
        "INSERT INTO support_threads (id, user_id, kind, topic, status, subject, user_envelope_json, "
        "admin_envelope_json, user_deleted, created_at, last_message_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
    st.bind(1, t.id).bind(2, t.user_id).bind(3, t.kind).bind(4, t.topic).bind(5, t.status).bind(6, t.subject);
    st.bind(7, envelope_text(t.user_envelope)).bind(8, envelope_text(t.admin_envelope));
    st.bind(9, t.created_us).bind(10, t.last_message_us).run();
    auto m = c.prepare(
        "INSERT INTO support_messages (id, thread_id, sender, sender_label, body_md, seen_by_user, seen_by_admin, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    m.bind(1, first.id).bind(2, t.id).bind(3, first.sender).bind(4, first.sender_label).bind(5, first.body_md);
    // Authors have seen their own message: sender "user" stores 1 and 0, sender "admin" stores 0
    // and 1.
    m.bind(6, std::int64_t{first.sender == "user"}).bind(7, std::int64_t{first.sender == "admin"});
    m.bind(8, first.created_us).run();
    return true;
  });
}

std::vector<SupportThreadRecord> SqliteSupportStore::list_threads(SupportSide side, const std::string& user_id,
                                                                  bool unread_only, std::size_t limit) {
  auto c = pool_.acquire();
  std::string sql = thread_select(side) + "WHERE 1 = 1";
  if (side == SupportSide::user) sql += " AND t.user_id = ? AND t.user_deleted = 0";
  if (unread_only) {
    // Repeats the test behind the unread column of thread_select, so the filter keeps the threads
    // whose count is above zero; change the two together.
    sql += " AND EXISTS (SELECT 1 FROM support_messages m WHERE m.thread_id = t.id AND m.sender = '" +
           std::string(other_sender(side)) + "' AND m." + seen_column(side) + " = 0)";
  }
  sql += " ORDER BY t.last_message_at DESC, t.rowid DESC LIMIT ?";
  auto st = c->prepare(sql);
  int i = 1;
  // The user side binds user_id as 1 and the limit as 2; the support side binds the limit as 1 and
  // ignores user_id.
  if (side == SupportSide::user) st.bind(i++, user_id);
  st.bind(i, static_cast<std::int64_t>(limit));
  std::vector<SupportThreadRecord> out;
  while (st.step()) out.push_back(read_thread_row(st));
  return out;
}

std::optional<SupportThreadRecord> SqliteSupportStore::read_thread(SupportSide side, const std::string& user_id,
                                                                   const std::string& thread_id) {
  // This read also writes, hence in_write. The lookup applies the side's restrictions first, so a
  // user asking for a foreign or hidden thread marks nothing as seen.
  return in_write(pool_, [&](Connection& c) -> std::optional<SupportThreadRecord> {
    auto t = one_thread(c, side, user_id, thread_id);
    if (!t) return std::nullopt;
    read_messages(c, *t);
    auto st = c.prepare(std::string("UPDATE support_messages SET ") + seen_column(side) +
                        " = 1 WHERE thread_id = ? AND sender = ?");
    st.bind(1, thread_id).bind(2, other_sender(side)).run();
    // The count was taken before the update, so the returned record is corrected by hand.
    t->unread = 0;
    return t;
  });
}

std::optional<SupportThreadRecord> SqliteSupportStore::find_thread(SupportSide side, const std::string& user_id,
                                                                   const std::string& thread_id) {
  auto c = pool_.acquire();
  return one_thread(*c, side, user_id, thread_id);
}

// Returns false when the thread is already full. The thread id is taken as given, so the caller
// settles beforehand who may write to it.
bool SqliteSupportStore::add_message(const SupportMessageRecord& m, std::int64_t max_messages) {
  return in_write(pool_, [&](Connection& c) {
    {
      auto st = c.prepare("SELECT COUNT(*) FROM support_messages WHERE thread_id = ?");
      st.bind(1, m.thread_id);
      // With max_messages at 3, a thread holding 2 takes one more and a thread holding 3 refuses.
      // Messages of both senders count.
      if (st.step() && st.integer(0) >= max_messages) return false;
    }
    auto st = c.prepare(
        "INSERT INTO support_messages (id, thread_id, sender, sender_label, body_md, seen_by_user, seen_by_admin, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, m.id).bind(2, m.thread_id).bind(3, m.sender).bind(4, m.sender_label).bind(5, m.body_md);
    st.bind(6, std::int64_t{m.sender == "user"}).bind(7, std::int64_t{m.sender == "admin"});
    st.bind(8, m.created_us).run();
    // An answer brings a dropped conversation back to the user's mailbox.
    auto up = c.prepare(std::string("UPDATE support_threads SET last_message_at = ?") +
                        (m.sender == "admin" ? ", user_deleted = 0" : "") + " WHERE id = ?");
    // The optional part has no placeholder, so the numbering holds in both forms. The new
    // last_message_at moves the thread up in list_threads.
    up.bind(1, m.created_us).bind(2, m.thread_id).run();
    return true;
  });
}

bool SqliteSupportStore::hide_thread(const std::string& user_id, const std::string& thread_id) {
  return in_write(pool_, [&](Connection& c) {
    // Requiring user_deleted = 0 makes a repeated hide change no row, so it returns false, as for
    // an unknown thread.
    auto st =
        c.prepare("UPDATE support_threads SET user_deleted = 1 WHERE id = ? AND user_id = ? AND user_deleted = 0");
    st.bind(1, thread_id).bind(2, user_id).run();
    return c.changes() > 0;
  });
}

// Counts hidden threads too, unlike list_threads, so hiding one does not lower the number.
std::int64_t SqliteSupportStore::count_user_threads(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare("SELECT COUNT(*) FROM support_threads WHERE user_id = ?");
  st.bind(1, user_id);
  return st.step() ? st.integer(0) : 0;
}

// Applies the unread test of thread_select's user side across the threads that user can still
// list.
std::int64_t SqliteSupportStore::unread_messages(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare(
      "SELECT COUNT(*) FROM support_messages m JOIN support_threads t ON t.id = m.thread_id "
      "WHERE t.user_id = ? AND t.user_deleted = 0 AND m.sender = 'admin' AND m.seen_by_user = 0");
  st.bind(1, user_id);
  return st.step() ? st.integer(0) : 0;
}

void SqliteSupportStore::add_notification(const NotificationRecord& n, std::size_t keep) {
  in_write(pool_, [&](Connection& c) {
    auto st = c.prepare(
        "INSERT INTO notifications (id, user_id, event_type, category, object_label_safe, priority, is_read, "
        "is_saved, is_done, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?)");
    st.bind(1, n.id).bind(2, n.user_id).bind(3, n.event_type).bind(4, n.category).bind(5, n.object_label_safe);
    st.bind(6, n.priority).bind(7, n.created_us).run();
    // Saved items are the user's to keep; only the others age out.
    auto trim = c.prepare(
        "DELETE FROM notifications WHERE user_id = ? AND is_saved = 0 AND id NOT IN (SELECT id FROM notifications "
        "WHERE user_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?)");
    // The window of newest rows includes saved ones. With keep 3 and rows from newest to oldest A,
    // B (saved), C, D, E (saved), it holds A, B and C: D is deleted, and E stays because it is
    // saved.
    trim.bind(1, n.user_id).bind(2, n.user_id).bind(3, static_cast<std::int64_t>(keep)).run();
    return true;
  });
}

std::vector<NotificationRecord> SqliteSupportStore::list_notifications(const std::string& user_id,
                                                                       const std::string& state, std::size_t limit) {
  // An unrecognised state adds no condition and lists everything, which is also how "all" works.
  // The conditions hold no placeholders, so the limit stays number 2.
  std::string where = "user_id = ?";
  if (state == "unread") where += " AND is_read = 0";
  if (state == "saved") where += " AND is_saved = 1";
  if (state == "done") where += " AND is_done = 1";
  auto c = pool_.acquire();
  auto st = c->prepare(
      "SELECT id, user_id, event_type, category, object_label_safe, priority, is_read, is_saved, is_done, created_at "
      "FROM notifications WHERE " +
      where + " ORDER BY created_at DESC, rowid DESC LIMIT ?");
  st.bind(1, user_id).bind(2, static_cast<std::int64_t>(limit));
  std::vector<NotificationRecord> out;
  while (st.step()) out.push_back(read_notification(st));
  return out;
}

bool SqliteSupportStore::set_notification_flag(const std::string& user_id, const std::string& id, NotificationFlag flag,
                                               bool value) {
  // Column names cannot be bound, so the enum picks one of three literals and no caller text
  // reaches the statement.
  const char* column = flag == NotificationFlag::read    ? "is_read"
                       : flag == NotificationFlag::saved ? "is_saved"
                                                         : "is_done";
  return in_write(pool_, [&](Connection& c) {
    auto st = c.prepare(std::string("UPDATE notifications SET ") + column + " = ? WHERE id = ? AND user_id = ?");
    st.bind(1, std::int64_t{value}).bind(2, id).bind(3, user_id).run();
    // SQLite counts a matched row even if its value stays the same, so false means this user has
    // no such notification.
    return c.changes() > 0;
  });
}

void SqliteSupportStore::mark_all_notifications_read(const std::string& user_id) {
  in_write(pool_, [&](Connection& c) {
    auto st = c.prepare("UPDATE notifications SET is_read = 1 WHERE user_id = ? AND is_read = 0");
    st.bind(1, user_id).run();
    return true;
  });
}

std::int64_t SqliteSupportStore::unread_notifications(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND is_read = 0");
  st.bind(1, user_id);
  return st.step() ? st.integer(0) : 0;
}

std::optional<std::string> SqliteSupportStore::notification_settings_json(const std::string& user_id) {
  auto c = pool_.acquire();
  auto st = c->prepare("SELECT settings_json FROM notification_settings WHERE user_id = ?");
  st.bind(1, user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void SqliteSupportStore::put_notification_settings_json(const std::string& user_id, const std::string& json) {
  in_write(pool_, [&](Connection& c) {
    // Replaces the whole text without merging keys. The conflict clause needs user_id to be unique
    // in this table.
    auto st = c.prepare(
        "INSERT INTO notification_settings (user_id, settings_json) VALUES (?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET settings_json = excluded.settings_json");
    st.bind(1, user_id).bind(2, json).run();
    return true;
  });
}

}  // namespace cbn::svc
