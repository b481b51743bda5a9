// Feedback messages with the keys of their files, each message in one
// transaction.
#include "store/postgres/postgres_feedback_store.h"
#include "store/postgres/transactions.h"

namespace cbn::svc {

using pg::Connection;

bool PostgresFeedbackStore::add_feedback(const FeedbackRecord& f, std::int64_t max_file_bytes) {
  // Serializable: two messages that each fit but not together never both commit.
  return pg::write(pool_, [&](Connection& c) {
    std::int64_t adding = 0;
    for (const auto& file : f.files) adding += file.size_bytes;
    // A total equal to the limit fits: with 90 stored and a limit of 100, 10 more pass and 11 are
    // refused. A message whose files add no bytes skips the check, so it is taken even when the
    // space is full.
    if (adding > 0 &&
        c.query("SELECT COALESCE(SUM(size_bytes), 0) FROM feedback_files").integer(0, 0) + adding > max_file_bytes) {
      return false;
    }
    // The message goes in ahead of its files, whose rows name its id.
    c.query(
        "INSERT INTO feedback_messages (id, user_id, name, email, subject, message, page_url, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
        {f.id, f.user_id, f.name, f.email, f.subject, f.message, f.page_url, f.created_us});
    for (const auto& file : f.files) {
      c.query(
          "INSERT INTO feedback_files (id, feedback_id, name, content_type, size_bytes, object_key) "
          "VALUES ($1, $2, $3, $4, $5, $6)",
          {file.id, f.id, file.name, file.content_type, file.size_bytes, file.object_key});
    }
    return true;
  });
}

std::vector<std::string> PostgresFeedbackStore::delete_feedback_of_user(const std::string& user_id) {
  return pg::write(pool_, [&](Connection& c) {
    // The keys are read before the delete, while the join can still find the user's messages. The
    // objects themselves are not touched here; the caller gets their keys.
    auto r = c.query(
        "SELECT f.object_key FROM feedback_files f JOIN feedback_messages m ON m.id = f.feedback_id "
        "WHERE m.user_id = $1",
        {user_id});
    std::vector<std::string> keys;
    for (int i = 0; i < r.rows(); ++i) keys.push_back(r.text(i, 0));
    // Deleting nothing is no error: a user without messages gives an empty list.
    c.query("DELETE FROM feedback_messages WHERE user_id = $1", {user_id});
    return keys;
  });
}

}  // namespace cbn::svc
