#pragma once
// Remembered devices: each holds the user's master key sealed under a key
// that never leaves that browser. The service keeps the sealed copy as given
// and hands it only to its owner.
#include <string>
#include <vector>

#include "store/metadata_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct NewUnlockMethod {
  std::string id;  // chosen by the browser: a version-4 UUID
  std::string kind;
  std::string label;
  std::string wrapped_master_key;
};

class UnlockMethods {
 public:
  UnlockMethods(MetadataStore& meta, const Clock& clock) : meta_(meta), clock_(clock) {}

  void add(const std::string& user_id, const NewUnlockMethod& method);
  // Newest first.
  std::vector<UnlockMethodRecord> list(const std::string& user_id);
  // The sealed copy; each read counts as a use of the method.
  std::string wrapped_master_key(const std::string& user_id, const std::string& method_id);
  void revoke(const std::string& user_id, const std::string& method_id);

 private:
  MetadataStore& meta_;
  const Clock& clock_;
};

}  // namespace cbn::svc
