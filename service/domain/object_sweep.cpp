#include "domain/object_sweep.h"

#include <unordered_set>

namespace cbn::svc {

std::size_t sweep_unreferenced_objects(MetadataStore& meta, ObjectStore& objects, std::chrono::seconds min_age) {
  // Listed before the records are read: an object finished after the list
  // is not in it, and one listed whose record comes later is young.
  const auto cutoff = std::chrono::system_clock::now() - min_age;
  std::vector<StoredObjectInfo> candidates;
  for (auto& o : objects.list()) {
    if (o.modified <= cutoff) candidates.push_back(std::move(o));
  }
  if (candidates.empty()) return 0;
  const auto keys = meta.referenced_object_keys();
  // A record may name one version of an object ("<key>#<version>").
  std::unordered_set<std::string> named;
  for (const auto& k : keys) named.emplace(unpinned_key(k));
  std::size_t removed = 0;
  for (const auto& o : candidates) {
    if (named.count(o.key) != 0) continue;
    objects.remove(o.key);
    ++removed;
  }
  return removed;
}

}  // namespace cbn::svc
