#pragma once
// One body being written to the object store: counts and hashes the bytes
// as they arrive and refuses more than the limit.
#include <memory>
#include <optional>
#include <string>

#include "domain/errors.h"
#include "store/commit_outcome.h"
#include "store/object_store.h"
#include "util/crypto.h"

namespace cbn::svc {

class ObjectUpload {
 public:
  ObjectUpload(ObjectStore& store, std::string key, std::uint64_t limit)
      : key_(std::move(key)), writer_(store.create(key_)), limit_(limit) {}

  void write(std::string_view chunk) {
    if (size_ + chunk.size() > limit_) {
      throw DomainError(ErrorKind::too_large, "The upload is larger than this server accepts", "too_large");
    }
    size_ += chunk.size();
    sha_.update(chunk);
    writer_->write(chunk);
  }
  // Durable under key() from here on; answers the hex SHA-256.
  std::string commit() {
    writer_->commit();
    return sha_.final_hex();
  }
  std::uint64_t size() const { return size_; }
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  std::unique_ptr<ObjectWriter> writer_;
  std::uint64_t limit_;
  std::uint64_t size_ = 0;
  Sha256 sha_;
};

// Size and hex SHA-256 of a stored object; nothing when it ends early.
struct StoredDigest {
  std::uint64_t size = 0;
  std::string sha256;
};
inline std::optional<StoredDigest> stored_digest(ObjectReader& reader) {
  Sha256 h;
  std::string buf(1 << 16, '\0');
  StoredDigest d;
  while (d.size < reader.size()) {
    const std::size_t n = reader.read(d.size, buf.data(), buf.size());
    if (n == 0) return std::nullopt;
    h.update(std::string_view(buf.data(), n));
    d.size += n;
  }
  d.sha256 = h.final_hex();
  return d;
}

// Runs record(), the write that names an object already stored under key.
// Only a write that surely did not happen lets the object go; when the
// database may have committed it, the object stays (the sweep reclaims it
// if no record names it) and the client is asked to try again.
template <typename Fn>
auto record_or_drop(ObjectStore& store, const std::string& key, Fn&& record) {
  try {
    return record();
  } catch (const CommitOutcomeUnknown&) {
    throw try_again();
  } catch (...) {
    store.remove(key);
    throw;
  }
}

// The version part of a pinned key, or "latest" for a store without versions.
inline std::string pinned_version(const std::string& pinned_key) {
  const auto hash = pinned_key.find('#');
  return hash == std::string::npos ? std::string("latest") : pinned_key.substr(hash + 1);
}

// After a completion found a browser's upload of the wrong size. That
// version can never be named (versions do not change, and the size was
// fixed before the upload), so exactly it goes. A wrong checksum removes
// nothing: the same bytes may be another completion's good upload, and the
// sweep reclaims what stays unnamed.
inline void drop_wrong_size(ObjectStore& store, const PinnedUpload& upload) {
  if (upload.key.find('#') != std::string::npos) store.remove(upload.key);
}

// The bytes of a stored object, with how to present them.
struct StoredObject {
  std::unique_ptr<ObjectReader> reader;
  std::string file_name;
};

}  // namespace cbn::svc
