#pragma once
// Feedback messages and their files. The files live in a folder of their
// own (outside the vault objects), named by the keys these records keep.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

struct FeedbackFileRecord {
  std::string id;
  std::string name;
  std::string content_type;
  std::int64_t size_bytes = 0;
  std::string object_key;
};

struct FeedbackRecord {
  std::string id;
  std::optional<std::string> user_id;  // none for the public form
  std::string name;
  std::string email;
  std::string subject;
  std::string message;
  std::string page_url;
  std::int64_t created_us = 0;
  std::vector<FeedbackFileRecord> files;
};

class FeedbackStore {
 public:
  virtual ~FeedbackStore() = default;
  // The message with its files, in one transaction; false (and nothing
  // kept) when its files would take the files of all feedback past
  // max_file_bytes.
  virtual bool add_feedback(const FeedbackRecord& feedback, std::int64_t max_file_bytes) = 0;
  // Removes every message the user sent; answers the keys of their files.
  virtual std::vector<std::string> delete_feedback_of_user(const std::string& user_id) = 0;
};

}  // namespace cbn::svc
