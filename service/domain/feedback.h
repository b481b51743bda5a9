#pragma once
// Feedback from the settings hub (signed in, with files) and from the
// sign-in pages (public, text only). Both forms share one set of limits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/rate_window.h"
#include "store/feedback_store.h"
#include "store/object_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct FeedbackLimits {
  std::size_t max_files = 3;
  std::size_t max_file_bytes = 5 * 1024 * 1024;
  std::size_t max_message_chars = 4000;  // code points, as the forms count them
  // Messages per signed-in account, and per client address for the public form.
  RateWindow per_user{5, 10 * 60};
  RateWindow per_address{10, 10 * 60};
  // Files per client address (each file counts one), whichever account
  // sends them: at most 20 x 5 MiB a day from one address.
  RateWindow files_per_address{20, 24 * 60 * 60};
  // The files of all feedback together; past it new files are refused.
  std::int64_t max_stored_file_bytes = 2LL * 1024 * 1024 * 1024;
};

struct FeedbackUpload {
  std::string name;
  std::string content_type;
  std::string bytes;
};

struct FeedbackSubmission {
  std::string name;
  std::string email;
  std::string subject;
  std::string message;
  std::string page_url;
  std::vector<FeedbackUpload> files;
};

class Feedback {
 public:
  // With shared_limits, the limits count the messages every instance took.
  Feedback(FeedbackStore& store, ObjectStore& files, const Clock& clock, FeedbackLimits limits,
           RateEventStore* shared_limits = nullptr);

  // Counts one message against the sender's limit before its body is read;
  // throws too_many past it. A signed-in sender counts per account, anyone
  // else per address.
  void admit(const std::optional<std::string>& user_id, const std::string& address);
  // Checks every field and file, counts the files against the sender's
  // address and the total, then stores the files and the message.
  void submit(const std::optional<std::string>& user_id, const std::string& address, FeedbackSubmission submission);
  // Removes what a deleted account sent, files included.
  void forget_user(const std::string& user_id);

  // The largest multipart body a valid message can need.
  std::size_t max_form_bytes() const;
  const FeedbackLimits& limits() const { return limits_; }

 private:
  FeedbackStore& store_;
  ObjectStore& files_;
  const Clock& clock_;
  FeedbackLimits limits_;
  RateLimiter by_user_;
  RateLimiter by_address_;
  RateLimiter files_by_address_;
};

// The accepted file types, by the type the browser declared and the bytes'
// own signature: PNG, JPEG, GIF and WebP pictures, PDF, UTF-8 plain text.
// Answers the type to store, or nothing when the file is not one of them.
std::optional<std::string> accepted_feedback_type(const std::string& declared, const std::string& bytes);

}  // namespace cbn::svc
