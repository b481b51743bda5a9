// Feedback messages, in the same database and under the same writer lock as
// the rest of the metadata.
#include "store/sqlite/sqlite_metadata_store.h"

namespace cbn::svc {

using sqlite::Connection;
using sqlite::in_write;

// Returns false when the new files would push the stored total past max_file_bytes; in that case
// neither the message nor its files are inserted.
bool SqliteMetadataStore::add_feedback(const FeedbackRecord& f, std::int64_t max_file_bytes) {
  return in_write(pool_, [&](Connection& c) {
    std::int64_t adding = 0;
    for (const auto& file : f.files) adding += file.size_bytes;
    // A message without files skips the limit, so plain text is still accepted when file storage
    // is full.
    if (adding > 0) {
      auto st = c.prepare("SELECT COALESCE(SUM(size_bytes), 0) FROM feedback_files");
      // An aggregate without GROUP BY yields one row even on an empty table, and COALESCE turns
      // its NULL sum into 0.
      st.step();
      // With a limit of 1000 and 900 stored, adding 100 passes and adding 101 is refused.
      if (st.integer(0) + adding > max_file_bytes) return false;
    }
    {
      auto st = c.prepare(
          "INSERT INTO feedback_messages (id, user_id, name, email, subject, message, page_url, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      st.bind(1, f.id).bind(2, f.user_id).bind(3, f.name).bind(4, f.email).bind(5, f.subject);
      st.bind(6, f.message).bind(7, f.page_url).bind(8, f.created_us).run();
    }
    for (const auto& file : f.files) {
      auto st = c.prepare(
          "INSERT INTO feedback_files (id, feedback_id, name, content_type, size_bytes, object_key) "
          "VALUES (?, ?, ?, ?, ?, ?)");
      st.bind(1, file.id).bind(2, f.id).bind(3, file.name).bind(4, file.content_type);
      st.bind(5, file.size_bytes).bind(6, file.object_key).run();
    }
    return true;
  });
}

// The object keys are read before the delete, because the join needs the message rows to find
// them.
std::vector<std::string> SqliteMetadataStore::delete_feedback_of_user(const std::string& user_id) {
  return in_write(pool_, [&](Connection& c) {
    std::vector<std::string> keys;
    {
      auto st = c.prepare(
          "SELECT f.object_key FROM feedback_files f JOIN feedback_messages m ON m.id = f.feedback_id "
          "WHERE m.user_id = ?");
      st.bind(1, user_id);
      while (st.step()) keys.push_back(st.text(0));
    }
    auto st = c.prepare("DELETE FROM feedback_messages WHERE user_id = ?");
    st.bind(1, user_id).run();
    return keys;
  });
}

}  // namespace cbn::svc
