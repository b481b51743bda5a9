#pragma once
// Bytes of vault versions and attachments, addressed by keys the service
// makes itself ("vaults/<id>/versions/<id>"). A write becomes visible whole
// or not at all.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::svc {

class ObjectWriter {
 public:
  virtual ~ObjectWriter() = default;  // an uncommitted write leaves nothing behind
  virtual void write(std::string_view chunk) = 0;
  // Makes the object durable and visible under its key.
  virtual void commit() = 0;
};

class ObjectReader {
 public:
  virtual ~ObjectReader() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to n bytes at offset; answers the count read.
  virtual std::size_t read(std::uint64_t offset, char* out, std::size_t n) = 0;
};

struct StoredObjectInfo {
  std::string key;
  std::chrono::system_clock::time_point modified;  // its last write
};

class ObjectStore {
 public:
  virtual ~ObjectStore() = default;
  virtual std::unique_ptr<ObjectWriter> create(const std::string& key) = 0;
  // Nothing when the object does not exist.
  virtual std::unique_ptr<ObjectReader> open(const std::string& key) = 0;
  virtual void copy(const std::string& from_key, const std::string& to_key) = 0;
  // Removing a missing object is not an error.
  virtual void remove(const std::string& key) = 0;
  // Every finished object (writes under way are not listed).
  virtual std::vector<StoredObjectInfo> list() = 0;
};

}  // namespace cbn::svc
