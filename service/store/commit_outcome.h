#pragma once
// A write the database may or may not have committed: the connection went
// while COMMIT was under way. Callers keep whatever the write would name.
#include <stdexcept>

namespace cbn::svc {

class CommitOutcomeUnknown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cbn::svc
