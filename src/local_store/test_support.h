/*
 * Runs store code against a real folder on disk while its file operations can be observed and made
 * to fail. SetUp makes the folder and ties the application handle to the faulty file system, so
 * calls that go through the handle ask the hook first and then reach the real file system. Writes,
 * renames and folder syncs are recorded on the way for tests to inspect. The helpers that prepare
 * and read files use the standard library directly, so they neither trigger the hook nor appear in
 * the records. TearDown deletes the folder again.
 */
#pragma once
// Shared fixture of the store's tests: a temporary folder per test, an
// application handle whose directories lie inside it, and a file system
// that can be told to fail one operation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "local_store/app_handle.h"
#include "local_store/file_system.h"

namespace cbn::local_store::testing {

// The kinds a hook can tell apart. Status stands for both stat and lstat, so a hook cannot fail
// just one of them by kind.
enum class Op { Status, CreateDirs, Read, Write, Rename, Remove, RemoveDir, SyncDir, List };

// Passes every call to the real file system unless the hook answers an error.
class FaultyFileSystem final : public FileSystem {
 public:
  using Hook = std::function<std::error_code(Op, const std::filesystem::path&)>;
  // An empty hook lets everything pass, as does an answer of a default error_code. It is read
  // without the mutex, so set it while no other thread uses the file system.
  Hook hook;
  struct WriteCall {
    std::filesystem::path path;
    bool flush;
  };
  // Holds every attempted write, even one the hook then fails. The two lists below hold only calls
  // the hook let through, though the real operation may still have failed.
  std::vector<WriteCall> writes;
  std::vector<std::filesystem::path> renames_to;
  std::vector<std::filesystem::path> synced_dirs;

  std::error_code stat(const std::filesystem::path& p, FileInfo& out) override {
    if (auto ec = fault(Op::Status, p)) return ec;
    return real().stat(p, out);
  }
  std::error_code lstat(const std::filesystem::path& p, FileInfo& out) override {
    if (auto ec = fault(Op::Status, p)) return ec;
    return real().lstat(p, out);
  }
  std::error_code create_directories(const std::filesystem::path& p) override {
    if (auto ec = fault(Op::CreateDirs, p)) return ec;
    return real().create_directories(p);
  }
  std::error_code read_file(const std::filesystem::path& p, std::string& out) override {
    if (auto ec = fault(Op::Read, p)) return ec;
    return real().read_file(p, out);
  }
  std::error_code write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes, bool flush) override {
    // Recorded before the hook is asked, so a test can see that a failed write was tried.
    record([&] { writes.push_back({p, flush}); });
    if (auto ec = fault(Op::Write, p)) return ec;
    return real().write_file(p, bytes, flush);
  }
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // The hook gets the destination, because the source of an atomic write is a temporary name
    // with a random part that no test could match.
    if (auto ec = fault(Op::Rename, to)) return ec;
    record([&] { renames_to.push_back(to); });
    return real().rename(from, to);
  }
  std::error_code remove_file(const std::filesystem::path& p) override {
    if (auto ec = fault(Op::Remove, p)) return ec;
    return real().remove_file(p);
  }
  std::error_code remove_empty_dir(const std::filesystem::path& p) override {
    if (auto ec = fault(Op::RemoveDir, p)) return ec;
    return real().remove_empty_dir(p);
  }
  std::error_code sync_dir(const std::filesystem::path& p) override {
    if (auto ec = fault(Op::SyncDir, p)) return ec;
    record([&] { synced_dirs.push_back(p); });
    return real().sync_dir(p);
  }
  std::error_code list_dir(const std::filesystem::path& p, std::vector<std::string>& names) override {
    if (auto ec = fault(Op::List, p)) return ec;
    return real().list_dir(p, names);
  }

 private:
  static FileSystem& real() { return real_file_system(); }
  template <class F>
  void record(F f) {
    // Store code may run on several threads, and appending to a vector from two at once is a data
    // race. Tests read the lists without this lock, so they should do so once the threads have
    // finished.
    const std::lock_guard lock(mutex_);
    f();
  }
  std::mutex mutex_;
  // Calling an empty std::function throws, hence the test first. A default error_code is zero and
  // converts to false, which the callers take as permission to go on.
  std::error_code fault(Op op, const std::filesystem::path& p) { return hook ? hook(op, p) : std::error_code{}; }
};

inline std::error_code eio() { return {EIO, std::generic_category()}; }

inline bool ends_with(const std::filesystem::path& p, std::string_view suffix) {
  const std::string s = p.string();
  // The size test must come first: for a path shorter than the suffix the unsigned subtraction
  // would wrap round and compare would throw.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class StoreTest : public ::testing::Test {
 public:
  static std::string fixture_text(const std::string& name) {
    return slurp(std::filesystem::path(CBN_LOCAL_STORE_TESTDATA) / name);
  }
  // Binary mode keeps line ends as they are, for exact comparison. A file that cannot be opened
  // gives an empty string, not a failure.
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string that ends
    // with them. The finished name is then taken from the same buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "cbn-local-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    app_ = AppHandle::with_user_dirs(root_ / "config", root_ / "data", &fs_);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error_code does not throw, so a failed clean-up does not fail the test.
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path config_dir() const { return root_ / "config" / kAppIdentifier; }
  std::filesystem::path data_dir() const { return root_ / "data" / kAppIdentifier; }
  // Only builds the path. It repeats the store's layout independently, so a change of layout shows
  // up as a test failure.
  std::filesystem::path user_dir(const std::string& user = "default") const { return data_dir() / "local" / user; }
  std::filesystem::path vaults() const { return user_dir() / "vaults"; }

  static void put(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Every file name below a folder, relative to it, sorted.
  static std::vector<std::string> tree(const std::filesystem::path& dir) {
    // Folders are listed too and carry a trailing slash, as in "vaults/". A missing folder gives
    // an empty list. Sorting is needed because the order of directory iteration is unspecified.
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      names.push_back(std::filesystem::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
  // Declared before the handle that is given its address, so it is destroyed after it. Until SetUp
  // runs, the handle has no folders at all.
  FaultyFileSystem fs_;
  AppHandle app_ = AppHandle::with_user_dirs(std::nullopt, std::nullopt);
};

}  // namespace cbn::local_store::testing
