/*
 * Declares the PostgreSQL form of FeedbackStore, whose two calls borrow connections from a pool
 * held by reference, so the pool must outlive the store.
 */
#pragma once
// Feedback messages.
#include <string>

#include "store/feedback_store.h"
#include "store/postgres/database.h"

namespace cbn::svc {

class PostgresFeedbackStore final : public FeedbackStore {
 public:
  explicit PostgresFeedbackStore(pg::Pool& pool) : pool_(pool) {}

  bool add_feedback(const FeedbackRecord& feedback, std::int64_t max_file_bytes) override;
  std::vector<std::string> delete_feedback_of_user(const std::string& user_id) override;

 private:
  pg::Pool& pool_;
};

}  // namespace cbn::svc
