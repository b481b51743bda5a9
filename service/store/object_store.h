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
#include <utility>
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

// An address a browser sends the bytes to itself, by PUT with exactly these
// headers. The length it was issued for is signed too; HTTP clients send
// Content-Length themselves.
struct UploadAddress {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct StoredObjectInfo {
  std::string key;
  std::chrono::system_clock::time_point modified;  // its last write
};

struct PinnedUpload {
  std::string key;
  std::unique_ptr<ObjectReader> reader;
};

class ObjectStore {
 public:
  virtual ~ObjectStore() = default;
  virtual std::unique_ptr<ObjectWriter> create(const std::string& key) = 0;
  // Nothing when the object does not exist.
  virtual std::unique_ptr<ObjectReader> open(const std::string& key) = 0;
  virtual void copy(const std::string& from_key, const std::string& to_key) = 0;
  // Removing a missing object is not an error. A pinned key
  // ("<key>#<version>") removes that one version; a bare key, or an upload
  // slot ("<key>#"), every version under it.
  virtual void remove(const std::string& key) = 0;
  // Every finished object (writes under way are not listed); a store that
  // keeps versions lists each one by its pinned key.
  virtual std::vector<StoredObjectInfo> list() = 0;

  // Stores that browsers reach themselves (an object store with signed
  // addresses) answer the three below; the others answer nothing, and the
  // API carries the bytes.
  //
  // A short-lived address to upload exactly size bytes under key, sent as
  // content_type; the object stays private.
  virtual std::optional<UploadAddress> upload_address(const std::string& key, const std::string& content_type,
                                                      std::uint64_t size) {
    (void)key;
    (void)content_type;
    (void)size;
    return std::nullopt;
  }
  // A short-lived address to read the object, served as content_type and
  // always as a download (under file_name when one is given), never shown
  // inline from the store's origin.
  virtual std::optional<std::string> download_address(const std::string& key, const std::string& content_type,
                                                      const std::string& file_name) {
    (void)key;
    (void)content_type;
    (void)file_name;
    return std::nullopt;
  }
  // After a browser's upload: the key that names exactly that stored upload
  // (version_id as the store answered it, or the latest when empty), so
  // that a later upload to the same address cannot change what a record
  // names, with a reader of its bytes. Nothing when no such upload exists,
  // or when it is too old to pin: the sweep may be removing it.
  virtual std::optional<PinnedUpload> pin_upload(const std::string& key, const std::string& version_id) {
    (void)key;
    (void)version_id;
    return std::nullopt;
  }
  virtual bool direct_transfers() const { return false; }
};

// A pinned key is "<key>#<version>"; the sweep and listings compare the
// part before '#'. A record that waits for a browser's upload names its slot,
// "<key>#": where uploads go, not any stored version.
inline std::string_view unpinned_key(std::string_view key) { return key.substr(0, key.find('#')); }
inline std::string upload_slot(const std::string& key) { return key + "#"; }
inline bool is_upload_slot(std::string_view key) { return !key.empty() && key.back() == '#'; }

}  // namespace cbn::svc
