#pragma once
#include <filesystem>

#include "store/object_store.h"

namespace cbn::svc {

// Objects as files under one folder. Each write goes to a temporary sibling,
// is fsynced and renamed into place, and the folder is fsynced after it.
class FileObjectStore final : public ObjectStore {
 public:
  explicit FileObjectStore(std::filesystem::path root);
  std::unique_ptr<ObjectWriter> create(const std::string& key) override;
  std::unique_ptr<ObjectReader> open(const std::string& key) override;
  void copy(const std::string& from_key, const std::string& to_key) override;
  void remove(const std::string& key) override;
  std::vector<StoredObjectInfo> list() override;

 private:
  std::filesystem::path path_of(const std::string& key) const;
  std::filesystem::path root_;
};

}  // namespace cbn::svc
