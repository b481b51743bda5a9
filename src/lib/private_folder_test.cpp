/*
 * Runs prepare_private_folder on real files in a fresh temporary folder and compares the
 * permission bits afterwards. The cases cover missing folders, a tree with loose modes, symbolic
 * links, and a path taken by a file. Each test builds its tree under base_, which the fixture
 * creates and removes.
 */
#include "lib/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace cbn::desktop {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  // Zeroed, so a failed lstat yields mode 0 besides the reported failure.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/cbn-private-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    base_ = name;
  }
  void TearDown() override {
    // The error_code overloads keep clean-up from throwing when a test has left something that
    // cannot be removed.
    std::error_code ec;
    fs::permissions(base_, fs::perms::owner_all, ec);
    fs::remove_all(base_, ec);
  }
  void make(const fs::path& path, mode_t mode, bool folder) {
    if (folder) {
      fs::create_directories(path);
    } else {
      std::ofstream(path) << "x";
    }
    // Set separately because the umask would mask bits such as 0666 at creation.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  fs::path base_;
};

TEST_F(PrivateFolder, CreatesMissingFoldersPrivate) {
  const fs::path root = base_ / "data" / "com.example" / "webview";
  const PrivateFolderResult result = prepare_private_folder(root.string());
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root.parent_path()), 0700u);
  EXPECT_EQ(mode_of(base_ / "data"), 0700u);
}

// What an earlier run left behind with the engine's default modes.
TEST_F(PrivateFolder, MendsTheModesOfEverythingAlreadyInside) {
  const fs::path root = base_ / "webview";
  struct Entry {
    const char* path;
    mode_t mode;
    bool folder;
    mode_t expected;
  };
  // Order matters: a folder stands before the files in it, since make() does not create a file's
  // parents. The empty path is the root itself.
  const Entry entries[] = {
      {"", 0755, true, 0700},
      {"localstorage", 0755, true, 0700},
      {"localstorage/cbn_app_0.localstorage", 0644, false, 0600},
      {"localstorage/cbn_app_0.localstorage-wal", 0666, false, 0600},
      {"databases/indexeddb/v1/deep", 0777, true, 0700},
      {"databases/indexeddb/v1/deep/IndexedDB.sqlite3", 0640, false, 0600},
      {"already-private", 0600, false, 0600},
      {"read-only", 0444, false, 0400},
      {"unreadable-folder", 0000, true, 0700},
  };
  // Making the deep folder also creates its three parents with default modes, so they are given
  // loose ones of their own below.
  for (const Entry& e : entries) make(root / e.path, e.mode, e.folder);
  ::chmod((root / "databases").c_str(), 0751);
  ::chmod((root / "databases/indexeddb").c_str(), 0711);
  ::chmod((root / "databases/indexeddb/v1").c_str(), 0775);

  const PrivateFolderResult result = prepare_private_folder(root.string());
  EXPECT_EQ(result.error, "");
  // front() is evaluated only when the expectation fails, so an empty list is never read.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  for (const Entry& e : entries) EXPECT_EQ(mode_of(root / e.path), e.expected) << e.path;
  for (const char* folder : {"databases", "databases/indexeddb", "databases/indexeddb/v1"}) {
    EXPECT_EQ(mode_of(root / folder), 0700u) << folder;
  }
}

// A link inside is neither followed nor changed: what it points at is not
// the web view's.
TEST_F(PrivateFolder, LeavesWhatALinkPointsAtAlone) {
  const fs::path outside = base_ / "outside.txt";
  make(outside, 0644, false);
  const fs::path root = base_ / "webview";
  make(root, 0755, true);
  fs::create_symlink(outside, root / "link");
  // This link leads back to base_, which holds outside.txt and the root: a walk that followed it
  // would turn 0644 into 0600 and fail the check below.
  fs::create_directory_symlink(base_, root / "folder-link");

  const PrivateFolderResult result = prepare_private_folder(root.string());
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(mode_of(outside), 0644u);
  EXPECT_EQ(mode_of(root), 0700u);
}

TEST_F(PrivateFolder, SaysWhyWhenThePathIsNoFolder) {
  const fs::path taken = base_ / "webview";
  make(taken, 0644, false);
  const PrivateFolderResult result = prepare_private_folder(taken.string());
  EXPECT_EQ(result.error, "cannot create " + taken.string() + ": Not a directory");
  // The file keeps its mode because the call returns before it reaches make_private.
  EXPECT_EQ(mode_of(taken), 0644u);
}

}  // namespace
}  // namespace cbn::desktop
