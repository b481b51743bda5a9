/*
 * Keeps objects as files under root_, with the key as the relative path. A write goes through
 * FileWriter to a temporary sibling and shows under its key only after commit, so readers find the
 * old object or the complete new one. Keys pass valid_key in path_of before they reach the file
 * system, and list uses the same check to leave temporary files out. Copy is built from open and
 * create, so it commits in the same way.
 */
#include "store/files/file_object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "util/crypto.h"

namespace cbn::svc {
namespace fs = std::filesystem;

namespace {

// Reads errno, so call it straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Makes a rename in the folder last through a crash. Best effort: a failure here is not reported,
// as the object is already in place.
void fsync_dir(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// write may take only part of the data: if it takes 40960 of 65536 bytes, the next round starts
// there with 24576 left.
void write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// A writer destroyed without a successful commit removes its temporary file and leaves the target
// as it was.
class FileWriter final : public ObjectWriter {
 public:
  explicit FileWriter(fs::path target) : target_(std::move(target)) {
    fs::create_directories(target_.parent_path());
    temp_ = target_;
    // A sibling stays on the same file system, which rename needs. The dot in the suffix is
    // refused by valid_key, so the name cannot clash with an object's.
    temp_ += ".tmp-" + random_hex(8);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) fail("create " + temp_.string());
  }
  ~FileWriter() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) {
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }
  void write(std::string_view chunk) override { write_all(fd_, chunk.data(), chunk.size()); }
  void commit() override {
    // The data must be on disk before the rename, or a crash could leave the key naming an
    // incomplete file.
    if (::fsync(fd_) != 0) fail("fsync");
    if (::close(fd_) != 0) {
      // The descriptor is not closed again by the destructor, as its number may by then belong to
      // another file.
      fd_ = -1;
      fail("close");
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("rename");
    committed_ = true;
    fsync_dir(target_.parent_path());
  }

 private:
  fs::path target_;
  fs::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

class FileReader final : public ObjectReader {
 public:
  FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  // May return fewer bytes than asked, and 0 at the end of the file, so callers advance by the
  // result.
  std::size_t read(std::uint64_t offset, char* out, std::size_t n) override {
    for (;;) {
      ssize_t r = ::pread(fd_.get(), out, n, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) fail("read");
      return static_cast<std::size_t>(r);
    }
  }

 private:
  Fd fd_;
  std::uint64_t size_;
};

// Dots are not allowed, so ".." cannot lead out of the root. "a/b_1" passes; "/a", "a/", "a//b"
// and "A" do not.
bool valid_key(const std::string& key) {
  if (key.empty() || key.front() == '/' || key.back() == '/') return false;
  char prev = 0;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == '_';
    if (!ok || (c == '/' && prev == '/')) return false;
    prev = c;
  }
  return true;
}

}  // namespace

FileObjectStore::FileObjectStore(fs::path root) : root_(std::move(root)) {
  fs::create_directories(root_);
  ::chmod(root_.c_str(), 0700);
  // Writes cut off by a crash leave their temporary files; no key names them.
  std::vector<fs::path> stale;
  // Paths are gathered first and removed afterwards, so the tree does not change under the
  // iterator.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.is_regular_file() && entry.path().filename().string().find(".tmp-") != std::string::npos) {
      stale.push_back(entry.path());
    }
  }
  for (const auto& p : stale) {
    std::error_code ec;
    fs::remove(p, ec);
  }
}

fs::path FileObjectStore::path_of(const std::string& key) const {
  // Keys are built by the service from its own ids; anything else is a bug.
  if (!valid_key(key)) throw std::invalid_argument("bad object key");
  return root_ / key;
}

std::unique_ptr<ObjectWriter> FileObjectStore::create(const std::string& key) {
  return std::make_unique<FileWriter>(path_of(key));
}

std::unique_ptr<ObjectReader> FileObjectStore::open(const std::string& key) {
  const fs::path p = path_of(key);
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing object is an ordinary answer, given as nullptr; other failures throw.
    if (errno == ENOENT) return nullptr;
    fail("open");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("stat");
  // release hands the descriptor to the reader, which would otherwise be closed on return.
  return std::make_unique<FileReader>(fd.release(), static_cast<std::uint64_t>(st.st_size));
}

void FileObjectStore::copy(const std::string& from_key, const std::string& to_key) {
  auto in = open(from_key);
  if (!in) throw std::runtime_error("copy source missing");
  auto out = create(to_key);
  std::string buf(1 << 16, '\0');
  std::uint64_t off = 0;
  // Goes in steps of up to 65536 bytes, so memory use stays flat: 150000 bytes may take reads of
  // 65536, 65536 and 18928.
  while (off < in->size()) {
    const std::size_t n = in->read(off, buf.data(), buf.size());
    if (n == 0) break;
    out->write(std::string_view(buf.data(), n));
    off += n;
  }
  out->commit();
}

void FileObjectStore::remove(const std::string& key) {
  // A missing file or a failed removal passes silently, but a malformed key still throws from
  // path_of.
  std::error_code ec;
  fs::remove(path_of(key), ec);
}

std::vector<StoredObjectInfo> FileObjectStore::list() {
  std::vector<StoredObjectInfo> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A file may vanish during the walk; its error skips only that entry, since increment sets ec
    // anew.
    if (!it->is_regular_file(ec)) continue;
    const std::string key = fs::relative(it->path(), root_, ec).generic_string();
    if (ec || !valid_key(key)) continue;  // temporary files of writes under way
    const auto written = it->last_write_time(ec);
    if (ec) continue;
    out.push_back({key, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                            std::chrono::file_clock::to_sys(written))});
  }
  return out;
}

}  // namespace cbn::svc
