/*
 * Keeps objects in a versioned S3 bucket, where a key may carry a pin, "key#version", that names
 * one stored version. Writes are spooled to a local file and sent on commit; reads come in windows
 * by range requests. The constructor turns versioning on before any other call, since pins depend
 * on it. Browsers get presigned addresses for their own transfers, and pin_upload then ties what
 * arrived to a version. Readers and writers borrow the store's client, so they must not outlive
 * the store.
 */
#include "store/s3/s3_object_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "util/crypto.h"

namespace cbn::svc {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadWindow = 8 * 1024 * 1024;
constexpr const char* kVersioningOn =
    "<VersioningConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Status>Enabled</Status>"
    "</VersioningConfiguration>";

struct Pinned {
  std::string key;
  std::string version;  // empty: the latest
};

// Cuts at the first '#', so a bare key must not contain one. "a/7#v3" gives key "a/7" and version
// "v3"; "a/7" gives an empty version.
Pinned split(const std::string& key) {
  const auto hash = key.find('#');
  if (hash == std::string::npos) return {key, {}};
  return {key.substr(0, hash), key.substr(hash + 1)};
}

// With no version the parameter is left out altogether, and the store answers with the latest.
s3::Pairs version_query(const Pinned& p) {
  if (p.version.empty()) return {};
  return {{"versionId", p.version}};
}

[[noreturn]] void failed(const std::string& what, const s3::Response& r) {
  // Only the first 200 bytes of the answer go into the message, as an error body can be long.
  throw std::runtime_error("object store: " + what + " answered " + std::to_string(r.status) + " " +
                           r.body.substr(0, 200));
}

std::string xml_unescape(std::string s) {
  // "&amp;" comes last: done first, it would turn "&amp;lt;" into "&lt;" and then wrongly into
  // "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    // Moves past each replacement, so that the "&" just written is not read as the start of
    // another entity.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to)) {
      s.replace(at, std::strlen(from), to);
    }
  }
  return s;
}

// The texts of every <tag>...</tag> in xml, in order (no nesting of the same tag).
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> out;
  // The ">" belongs to the match: without it "<Version" would also find "<VersionId>". A tag with
  // attributes is not matched.
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  for (std::size_t at = 0;;) {
    const auto start = xml.find(open, at);
    if (start == std::string::npos) break;
    const auto end = xml.find(close, start + open.size());
    if (end == std::string::npos) break;
    // Left escaped, because callers search this text for inner elements; element() unescapes the
    // final value.
    out.push_back(xml.substr(start + open.size(), end - start - open.size()));
    at = end + close.size();
  }
  return out;
}

// The first match only. A missing element and an empty one both answer an empty string.
std::string element(const std::string& xml, const std::string& tag) {
  auto all = elements(xml, tag);
  return all.empty() ? std::string() : xml_unescape(all.front());
}

std::chrono::system_clock::time_point parse_time(const std::string& t) {
  std::tm tm{};
  // Reads six numbers and ignores what follows, so "2026-12-16T19:33:46.000Z" parses and its
  // fraction is dropped.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6) {
    return std::chrono::system_clock::now();  // unknown age counts as young
  }
  // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm takes the fields as UTC; mktime would shift them by the server's time zone.
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// An HTTP date ("Wed, 16 Dec 2026 19:33:46 GMT"); nothing when malformed.
std::optional<std::chrono::system_clock::time_point> parse_http_date(const std::string& t) {
  std::tm tm{};
  const char* end = ::strptime(t.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The whole text must have been used up, so a date with anything after "GMT" is refused.
  if (!end || *end != '\0') return std::nullopt;
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

// Collects the object in a spool file, because the signed PUT needs the length and SHA-256 before
// the first byte goes out. Nothing reaches the bucket until commit(); a writer dropped before that
// leaves only its spool file, which the destructor removes.
class S3Writer final : public ObjectWriter {
 public:
  S3Writer(s3::Client& client, std::string key, fs::path spool) : client_(client), key_(std::move(key)) {
    fs::create_directories(spool);
    // A random name keeps two writers of the same key from sharing one spool file.
    file_ = spool / ("upload-" + random_hex(12));
    out_.open(file_, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error("cannot create " + file_.string());
  }
  ~S3Writer() override {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which matters in a destructor.
    fs::remove(file_, ec);
  }
  void write(std::string_view chunk) override {
    out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out_) throw std::runtime_error("cannot write " + file_.string());
    // Hash and size grow only after the write succeeded, so they describe what is in the file.
    sha_.update(chunk);
    size_ += chunk.size();
  }
  void commit() override {
    // Closing flushes the last buffered bytes, so it must come before put_file reads the file, and
    // a full disk may show only here. A second commit() fails at this point too, since the file is
    // already closed.
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + file_.string());
    const auto r = client_.put_file(key_, file_, size_, sha_.final_hex());
    if (r.status != 200) failed("PUT " + key_, r);
  }

 private:
  s3::Client& client_;
  std::string key_;
  fs::path file_;
  std::ofstream out_;
  Sha256 sha_;
  std::uint64_t size_ = 0;
};

// Reads by ranges of a few MiB, so that hashing or streaming an object
// makes few requests and holds little memory.
class S3Reader final : public ObjectReader {
 public:
  // first_window must start at byte 0 of the object, as window_start_ does.
  S3Reader(s3::Client& client, Pinned at, std::uint64_t size, std::string first_window)
      : client_(client), at_(std::move(at)), size_(size), window_(std::move(first_window)) {}
  std::uint64_t size() const override { return size_; }
  // May answer fewer bytes than asked, since a read stops at the end of the current window;
  // callers go on from offset plus the count. 0 means the end of the object, or n was 0.
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) override {
    if (offset >= size_ || n == 0) return 0;
    // With a first window of 8388608 bytes, offset 8388607 is served from memory and offset
    // 8388608 fetches the next window.
    if (offset < window_start_ || offset >= window_start_ + window_.size()) fetch(offset);
    const std::size_t from = static_cast<std::size_t>(offset - window_start_);
    const std::size_t count = std::min(n, window_.size() - from);
    std::memcpy(out, window_.data() + from, count);
    return count;
  }

 private:
  void fetch(std::uint64_t offset) {
    // Range ends are inclusive, hence the -1: for 10485760 bytes, a fetch at 8388608 asks for
    // 8388608-10485759.
    const std::uint64_t last = std::min<std::uint64_t>(size_, offset + kReadWindow) - 1;
    const auto r = client_.send("GET", at_.key, version_query(at_),
                                {{"Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(last)}});
    if (r.status != 206 && r.status != 200) failed("GET " + at_.key, r);
    window_start_ = offset;
    // A 200 means the range was ignored and the whole object came, so the bytes before offset are
    // cut off. The min keeps substr from throwing when the body is shorter than offset.
    window_ = r.status == 200 ? r.body.substr(std::min<std::size_t>(offset, r.body.size())) : r.body;
    // An empty window would make read() answer 0, which a caller would take for the end of the
    // object.
    if (window_.empty()) throw std::runtime_error("object store: " + at_.key + " ended early");
  }
  s3::Client& client_;
  Pinned at_;
  std::uint64_t size_;
  std::uint64_t window_start_ = 0;
  std::string window_;
};

}  // namespace

S3ObjectStore::S3ObjectStore(const S3Settings& settings, fs::path spool_dir, const Clock& clock)
    : spool_(std::move(spool_dir)), clock_(clock), settings_(settings) {
  const auto ep = s3::parse_endpoint(settings.endpoint);
  if (!ep) throw std::runtime_error("the object store endpoint must be an http:// or https:// origin");
  if (settings.bucket.empty()) throw std::runtime_error("the object store needs a bucket");
  if (settings.access_key.empty() || settings.secret_key.empty()) {
    throw std::runtime_error("the object store needs an access key and a secret key");
  }
  client_ = std::make_unique<s3::Client>(*ep, settings.bucket,
                                         s3::Credentials{settings.access_key, settings.secret_key, settings.region});
  // Spooled writes cut off by a stop are of no use to anyone.
  std::error_code ec;
  // Everything in the directory goes, so it must belong to this store alone. A failure here is
  // ignored, but one in creating the directory throws.
  fs::remove_all(spool_, ec);
  fs::create_directories(spool_);

  s3::Response state;
  try {
    // The empty key addresses the bucket itself. This first request also shows at startup whether
    // the endpoint can be reached.
    state = client_->send("GET", "", {{"versioning", ""}});
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot reach the object store at " + settings.endpoint + ": " + e.what());
  }
  if (state.status == 404) throw std::runtime_error("the bucket " + settings.bucket + " does not exist");
  if (state.status != 200) failed("the bucket's versioning", state);
  // A bucket that never had versioning has no Status element, so it reads as empty and is switched
  // on like a suspended one.
  if (element(state.body, "Status") != "Enabled") {
    const auto on = client_->send("PUT", "", {{"versioning", ""}}, {}, kVersioningOn);
    if (on.status != 200) failed("turning versioning on", on);
  }
}

std::unique_ptr<ObjectWriter> S3ObjectStore::create(const std::string& key) {
  // A pin is dropped here, because a write makes a new version and cannot replace an existing one.
  return std::make_unique<S3Writer>(*client_, split(key).key, spool_);
}

std::unique_ptr<ObjectReader> S3ObjectStore::open(const std::string& key) { return open_at(key, nullptr, nullptr); }

// Answers nullptr only when the object or version is not there; other failures throw. version and
// modified may be null when the caller has no use for them.
std::unique_ptr<ObjectReader> S3ObjectStore::open_at(const std::string& key, std::string* version,
                                                     std::string* modified) {
  // The first window comes with the answer that tells the size: one request
  // for most objects.
  Pinned at = split(key);
  const auto r =
      client_->send("GET", at.key, version_query(at), {{"Range", "bytes=0-" + std::to_string(kReadWindow - 1)}});
  // A version id that was never issued answers 400 on some gateways.
  if (r.status == 404 || (r.status == 400 && !at.version.empty())) return nullptr;
  if (version) *version = r.header("x-amz-version-id");
  if (modified) *modified = r.header("Last-Modified");
  // An empty object has no byte 0 to range over.
  if (r.status == 416) return std::make_unique<S3Reader>(*client_, std::move(at), 0, std::string());
  if (r.status != 206 && r.status != 200) failed("GET " + at.key, r);
  // Holds for a 200, where the body is the whole object. A 206 carries one window, so the total is
  // taken from behind the slash: 1234 in "bytes 0-99/1234".
  std::uint64_t size = r.body.size();
  if (r.status == 206) {
    const std::string range = r.header("Content-Range");  // "bytes 0-99/1234"
    const auto slash = range.rfind('/');
    if (slash == std::string::npos) failed("GET " + at.key + " (no Content-Range)", r);
    size = std::stoull(range.substr(slash + 1));
  }
  return std::make_unique<S3Reader>(*client_, std::move(at), size, r.body);
}

void S3ObjectStore::copy(const std::string& from_key, const std::string& to_key) {
  const Pinned from = split(from_key);
  // The source travels in a header, so it is encoded here. The "?" is added afterwards, since
  // encoding it would make it part of the key. Key "a" at version "v3" in bucket "b" gives
  // "/b/a?versionId=v3".
  std::string source = "/" + settings_.bucket + "/" + s3::uri_encode(from.key, true);
  if (!from.version.empty()) source += "?versionId=" + s3::uri_encode(from.version, false);
  const auto r = client_->send("PUT", split(to_key).key, {}, {{"x-amz-copy-source", source}});
  // A copy may fail after its 200 has been sent; the body tells.
  if (r.status != 200 || r.body.find("<Error>") != std::string::npos) failed("copy to " + to_key, r);
}

// A pinned key removes that one version; a bare key removes every version and delete marker under
// it. Removing what is already gone is no error.
void S3ObjectStore::remove(const std::string& key) {
  const Pinned at = split(key);
  if (!at.version.empty()) {
    // One version only: others under the key may be what a record names.
    const auto d = client_->send("DELETE", at.key, version_query(at));
    // A version id that was never issued answers 400 on some gateways.
    if (d.status != 204 && d.status != 200 && d.status != 404 && d.status != 400) failed("DELETE " + key, d);
    return;
  }
  // Lists again after each round instead of following markers, as one answer may not hold all
  // versions. Deleted ones drop out of the listing, and S3 sorts the exact key ahead of longer
  // keys that begin with it, so what remains shows up on the first page.
  for (;;) {
    const auto r = client_->send("GET", "", {{"versions", ""}, {"prefix", at.key}});
    if (r.status != 200) failed("listing the versions of " + at.key, r);
    std::vector<std::string> ids;
    for (const char* tag : {"Version", "DeleteMarker"}) {
      for (const auto& v : elements(r.body, tag)) {
        // The prefix also matches longer keys: a listing for "a/1" includes "a/10", whose versions
        // must stay.
        if (element(v, "Key") == at.key) ids.push_back(element(v, "VersionId"));
      }
    }
    if (ids.empty()) return;
    for (const auto& id : ids) {
      // The version id is needed: a plain DELETE in a versioned bucket only adds a delete marker
      // and keeps the data.
      const auto d = client_->send("DELETE", at.key, {{"versionId", id}});
      if (d.status != 204 && d.status != 200 && d.status != 404) failed("DELETE " + at.key, d);
    }
  }
}

std::vector<StoredObjectInfo> S3ObjectStore::list() {
  // Every version and delete marker, each by its pinned key: a version that
  // is not the latest takes space all the same.
  std::vector<StoredObjectInfo> out;
  // Both empty on the first request; afterwards they say where the next page starts.
  std::string key_marker, version_marker;
  for (;;) {
    s3::Pairs q{{"versions", ""}};
    if (!key_marker.empty()) q.emplace_back("key-marker", key_marker);
    if (!version_marker.empty()) q.emplace_back("version-id-marker", version_marker);
    const auto r = client_->send("GET", "", q);
    if (r.status != 200) failed("listing the bucket", r);
    for (const char* tag : {"Version", "DeleteMarker"}) {
      for (const auto& v : elements(r.body, tag)) {
        const std::string id = element(v, "VersionId");
        const std::string k = element(v, "Key");
        // S3 gives the id "null" to objects stored without versioning. They are listed by the bare
        // key, the same form pin_upload answers for them.
        out.push_back({id.empty() || id == "null" ? k : k + "#" + id, parse_time(element(v, "LastModified"))});
      }
    }
    if (element(r.body, "IsTruncated") != "true") break;
    key_marker = element(r.body, "NextKeyMarker");
    version_marker = element(r.body, "NextVersionIdMarker");
    // Without a key marker the next request would start from the top again and the loop would not
    // end.
    if (key_marker.empty()) break;
  }
  return out;
}

std::optional<UploadAddress> S3ObjectStore::upload_address(const std::string& key, const std::string& content_type,
                                                           std::uint64_t size) {
  // Every header that decides what is stored is signed: the gateway would
  // otherwise take a public ACL, any type or any length from the browser.
  UploadAddress a;
  // These go back with the address, and the browser must send them exactly so, or the signature
  // does not match.
  a.headers = {{"Content-Type", content_type.empty() ? "application/octet-stream" : content_type},
               {"x-amz-acl", "private"}};
  s3::Pairs signed_headers = a.headers;
  // Signed but not among a.headers: browsers set Content-Length themselves and do not let a page
  // do it.
  signed_headers.emplace_back("Content-Length", std::to_string(size));
  a.url = client_->presign("PUT", split(key).key, {}, signed_headers, clock_.now_s(), settings_.upload_expiry_s);
  return a;
}

std::optional<std::string> S3ObjectStore::download_address(const std::string& key, const std::string& content_type,
                                                           const std::string& file_name) {
  const Pinned at = split(key);
  // The pin is part of the signed query, so the address keeps to that version even after a newer
  // upload.
  s3::Pairs q = version_query(at);
  q.emplace_back("response-content-type", content_type.empty() ? "application/octet-stream" : content_type);
  // Never shown inline from the store's origin. ASCII only: gateways differ
  // in how they decode an encoded UTF-8 name, and the page names saved
  // files itself.
  std::string ascii;
  // Works on bytes, so in the C locale a two-byte letter becomes two underscores: "Übung 1.pdf"
  // gives "__bung_1.pdf". Quotes are replaced too, so a name cannot end the quoted value early.
  for (unsigned char c : file_name) {
    ascii += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  }
  q.emplace_back("response-content-disposition",
                 ascii.empty() ? "attachment" : "attachment; filename=\"" + ascii + "\"");
  q.emplace_back("response-cache-control", "no-store");
  // No extra headers are signed, so a plain link is enough to use the address.
  return client_->presign("GET", at.key, q, {}, clock_.now_s(), settings_.download_expiry_s);
}

std::optional<PinnedUpload> S3ObjectStore::pin_upload(const std::string& key, const std::string& version_id) {
  // Any pin already in key is dropped; version_id alone chooses the version, and an empty one
  // means the latest.
  const std::string bare = split(key).key;
  std::string stored, modified;
  auto reader = open_at(version_id.empty() ? bare : bare + "#" + version_id, &stored, &modified);
  if (!reader) return std::nullopt;
  // Uploads older than this are the sweep's: a record that named one now
  // could lose it to a sweep that listed it as unnamed.
  const auto written = parse_http_date(modified);
  // With an upload expiry of 900 seconds, uploads written more than 1800 seconds ago are refused.
  const auto limit = std::chrono::system_clock::time_point(std::chrono::seconds(clock_.now_s())) -
                     std::chrono::seconds(2 * settings_.upload_expiry_s);
  // An unreadable date is refused as well, since the upload's age cannot be told.
  if (!written || *written < limit) return std::nullopt;
  if (stored.empty() || stored == "null") return PinnedUpload{bare, std::move(reader)};
  // Uses the id the store reported, so a caller that asked for the latest still gets a key fixed
  // to one version, which later uploads under the same key do not change.
  return PinnedUpload{bare + "#" + stored, std::move(reader)};
}

}  // namespace cbn::svc
