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
  // Records name a whole object ("<key>"), one version of it
  // ("<key>#<version>"), or the slot a browser uploads to ("<key>#"), which
  // keeps none of the versions there: uploads never completed go too.
  std::unordered_set<std::string> exact, whole, any;
  for (const auto& k : meta.referenced_object_keys()) {
    any.emplace(unpinned_key(k));
    if (k.find('#') == std::string::npos) {
      whole.insert(k);
    } else if (!is_upload_slot(k)) {
      exact.insert(k);
    }
  }
  std::size_t removed = 0;
  for (const auto& o : candidates) {
    const bool pinned = o.key.find('#') != std::string::npos;
    const bool named =
        pinned ? exact.count(o.key) != 0 || whole.count(std::string(unpinned_key(o.key))) != 0 : any.count(o.key) != 0;
    if (named) continue;
    objects.remove(o.key);
    ++removed;
  }
  return removed;
}

}  // namespace cbn::svc
