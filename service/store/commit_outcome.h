#pragma once
// A write the database may or may not have committed: the connection went
// while COMMIT was under way. Callers keep whatever the write would name.
#include "store/store_unavailable.h"

namespace cbn::svc {

// It is a kind of unavailability: a caller that does not handle it answers
// 503 and the client tries again.
class CommitOutcomeUnknown : public StoreUnavailable {
 public:
  using StoreUnavailable::StoreUnavailable;
};

}  // namespace cbn::svc
