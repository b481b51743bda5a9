#pragma once
// Bodies written to the object store and stored bytes checked against their
// record: the one place that counts, bounds and hashes them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/errors.h"
#include "store/commit_outcome.h"
#include "store/object_store.h"
#include "util/crypto.h"

namespace cbn::svc {

// A request body as the domain reads it: the sink gets each piece in order;
// a body cut short throws.
using BodySource = std::function<void(const std::function<void(std::string_view)>& sink)>;

// One body being written to the object store: counts and hashes the bytes
// as they arrive and refuses more than the limit.
class ObjectUpload {
 public:
  ObjectUpload(ObjectStore& store, std::string key, std::uint64_t limit)
      : key_(std::move(key)), writer_(store.create(key_)), limit_(limit) {}

  // Past the limit: 413, the server's bound.
  void write(std::string_view chunk);
  // The whole body, within the limit.
  void receive(const BodySource& body);
  // The whole body, which must be exactly the size the client gave at
  // given_at ("init", "creation"): 400 size_mismatch for a longer one before
  // a byte past the size is written, and for a shorter one.
  void receive_exactly(const BodySource& body, std::uint64_t size, std::string_view given_at);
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
std::optional<StoredDigest> stored_digest(ObjectReader& reader);

// The lengths a record allows its bytes: the one given, or for a body sent
// without one, up to a bound.
struct SizeRule {
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  static SizeRule exactly(std::int64_t size) {
    const auto n = static_cast<std::uint64_t>(size);
    return {n, n};
  }
  static SizeRule up_to(std::uint64_t limit) { return {0, limit}; }
};

enum class StoredFault { size, checksum };
struct StoredCheck {
  std::optional<StoredFault> fault;  // nothing when the bytes are what the record expects
  StoredDigest digest;               // of what is stored, once read whole
};
// Hashes what is stored, not what was seen arriving. A missing object, or
// one that ends early, is the wrong size; the checksum is compared in
// constant time.
StoredCheck check_stored(ObjectReader* reader, SizeRule size, std::string_view checksum);
// The refusal for a fault (400 size_mismatch or checksum_mismatch); the size
// is the one the client gave at given_at.
DomainError stored_refusal(StoredFault fault, std::string_view given_at);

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
