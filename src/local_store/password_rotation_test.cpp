// The password-change commit and its recovery: whatever step a commit stops
// at, the profile and the index on disk belong to the same password.
#include <gtest/gtest.h>

#include "local_store/commands.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"
#include "local_store/rotation_recovery.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::FaultyFileSystem;
using testing::Op;
using testing::StoreTest;

// Thrown from a file-system hook to unwind out of the command, so that none of its undo branches
// run, as if the process had ended at that operation.
struct Crash {};

// The version goes into key_version and into the text of the encrypted key before it, so profiles
// of two versions differ in key material as well as in the number.
LocalProfile profile_v(std::uint32_t version) {
  return {"alice", "c2FsdA==", {65536, 3, 4}, "Y3Br", "cHFwaw==", "Y3Nr", "cHF2" + std::to_string(version),
          version, "t"};
}

// seed() stores the version 1 profile with old titles, entries() gives the changes that go with
// version 2, and state() reads both files back to tell which side they are on. ids_ ties them
// together, so seed() has to run before entries().
class RotationTest : public StoreTest {
 protected:
  // alice with two vaults sealed under the old password.
  void seed(const AppHandle& app) {
    // Saving the profile also makes alice the active user, so the vaults below land in her
    // directory and the rotation accepts her name.
    ASSERT_TRUE(save_local_profile(app, profile_v(1)).ok());
    for (const char* title : {"b2xkMQ==", "b2xkMg=="}) {
      auto id = save_local_vault(app, title, "e", "p", "w");
      ASSERT_TRUE(id.ok());
      VaultMetaUpdate note;
      note.vault_note_encrypted = std::string("old-note-") + title;
      ASSERT_TRUE(update_local_vault_meta(app, *id, note).ok());
      ids_.push_back(*id);
    }
  }
  std::vector<RotatedVaultEntry> entries() const {
    // Three cases for apply_entries: a title with a new note, a title whose note is left alone,
    // and an id the index does not hold, which is skipped without an error.
    return {
        {ids_[0], "bmV3MQ==", std::string("new-note-1")}, {ids_[1], "bmV3Mg==", std::nullopt}, {"unknown", "x", ""}};
  }
  // Which password the stored files belong to: 1, 2, or 0 for a mix.
  int state(const AppHandle& app) {
    // Asking for the state can change it, because the recovery renames or removes staging files; a
    // test that cares about those looks at them before this call.
    auto profile = get_local_profile(app);  // runs the recovery first
    if (!profile.ok() || !profile->has_value()) {
      ADD_FAILURE() << "no profile: " << (profile.ok() ? "null" : profile.error().display());
      return 0;
    }
    auto vaults = list_local_vaults(app);
    if (!vaults.ok() || vaults->size() != 2) {
      ADD_FAILURE() << "vaults: " << (vaults.ok() ? std::to_string(vaults->size()) : vaults.error().display());
      return 0;
    }
    // Both titles have to match, so an index with one old and one new title sets neither flag and
    // ends as 0.
    const bool new_titles = (*vaults)[0].title_encrypted == "bmV3MQ==" && (*vaults)[1].title_encrypted == "bmV3Mg==";
    const bool old_titles = (*vaults)[0].title_encrypted == "b2xkMQ==" && (*vaults)[1].title_encrypted == "b2xkMg==";
    for (const auto& v : *vaults) EXPECT_EQ(*verify_local_vault_integrity(app, v.id), VaultIntegrityResult::Ok);
    const std::uint32_t version = (*profile)->key_version;
    // Version 2 beside old titles, or version 1 beside new ones, falls through to 0: a profile
    // whose keys do not fit the index.
    if (version == 1 && old_titles) return 1;
    if (version == 2 && new_titles) return 2;
    return 0;
  }
  std::filesystem::path profile_file() const { return config_dir() / "profiles" / "alice.json"; }
  std::filesystem::path index_file() const { return data_dir() / "local" / "alice" / "vaults" / "index.json"; }

  // In seeding order, which is also the order the tests expect from list_local_vaults. seed()
  // appends, so a second seeding needs a clear() first.
  std::vector<std::string> ids_;
};

TEST_F(RotationTest, CommitsProfileAndIndexTogether) {
  seed(app_);
  const auto before = *list_local_vaults(app_);
  ASSERT_TRUE(apply_local_password_rotation(app_, profile_v(2), entries()).ok());
  EXPECT_EQ(state(app_), 2);
  EXPECT_FALSE(std::filesystem::exists(staging_path(profile_file())));
  EXPECT_FALSE(std::filesystem::exists(staging_path(index_file())));
  EXPECT_EQ(slurp(profile_file()), serialize_profile(profile_v(2), true));
  const auto after = *list_local_vaults(app_);
  EXPECT_EQ(after[0].vault_note_encrypted, "new-note-1");
  EXPECT_EQ(after[1].vault_note_encrypted, before[1].vault_note_encrypted);  // no note given: kept
  for (std::size_t i = 0; i < 2; ++i) {
    // The rotation re-seals titles and notes only; the times and the wrapped key of a vault must
    // come through unchanged.
    EXPECT_EQ(after[i].updated_at, before[i].updated_at);
    EXPECT_EQ(after[i].created_at, before[i].created_at);
    EXPECT_EQ(after[i].wrapped_dek, before[i].wrapped_dek);
  }
  // An empty note removes the note; the later of two entries wins.
  ASSERT_TRUE(apply_local_password_rotation(app_, profile_v(3),
                                            {{ids_[0], "Zmlyc3Q=", ""}, {ids_[0], "bGF0ZXI=", std::nullopt}})
                  .ok());
  // The first entry removes the note and sets a title; the second replaces that title and, giving
  // no note, leaves the note removed.
  EXPECT_EQ(list_local_vaults(app_)->at(0).vault_note_encrypted, std::nullopt);
  EXPECT_EQ(list_local_vaults(app_)->at(0).title_encrypted, "bGF0ZXI=");
}

TEST_F(RotationTest, OnlyTheActiveUserMayRotate) {
  seed(app_);
  const std::string index_before = slurp(index_file());
  LocalProfile bob = profile_v(2);
  bob.username = "bob";
  // The name is checked before the index is read or anything is staged, hence the unchanged files
  // below.
  EXPECT_EQ(apply_local_password_rotation(app_, bob, entries()).error().display(), "Invalid username: bob");
  EXPECT_EQ(slurp(index_file()), index_before);
  EXPECT_EQ(slurp(profile_file()), serialize_profile(profile_v(1), true));
  // With no active user in the configuration even alice is refused, although her profile file is
  // still there.
  ASSERT_TRUE(write_config(app_, {std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(apply_local_password_rotation(app_, profile_v(2), {}).error().display(), "Invalid username: alice");
}

TEST_F(RotationTest, StagingFilesAreFlushedBeforeTheirRenames) {
  seed(app_);
  // Drops the writes made by seeding, so the count below covers the rotation alone.
  fs_.writes.clear();
  ASSERT_TRUE(apply_local_password_rotation(app_, profile_v(2), entries()).ok());
  int staged = 0;
  for (const auto& w : fs_.writes) {
    if (testing::ends_with(w.path, ".rotation-new")) {
      ++staged;
      EXPECT_TRUE(w.flush) << w.path;
    }
  }
  // One for the profile and one for the index; without this count the loop would also pass if no
  // staging file had been written.
  EXPECT_EQ(staged, 2);
}

// Stops the commit at every file operation it makes, once by a failure the
// command sees and once by a crash it never returns from; after the next
// get_local_profile both files belong to one password.
TEST_F(RotationTest, StoppedAtEveryStepItEndsConsistent) {
  int operations = 0;
  {
    FaultyFileSystem counting;
    const AppHandle app = AppHandle::with_user_dirs(root_ / "count" / "c", root_ / "count" / "d", &counting);
    seed(app);
    // Set after seeding, so only the operations of the rotation are counted. The total is the
    // number of stopping points tried below.
    counting.hook = [&](Op, const std::filesystem::path&) {
      ++operations;
      return std::error_code{};
    };
    ASSERT_TRUE(apply_local_password_rotation(app, profile_v(2), entries()).ok());
  }
  // Keeps the loops from passing with few or no stopping points.
  ASSERT_GT(operations, 8);
  for (const bool crash : {false, true}) {
    for (int stop = 0; stop < operations; ++stop) {
      SCOPED_TRACE((crash ? "crash at " : "failure at ") + std::to_string(stop));
      FaultyFileSystem fs;
      // Each run has its own directories, such as "fail-3", so nothing left by one stop can
      // influence the next.
      const auto dir = root_ / ((crash ? "crash-" : "fail-") + std::to_string(stop));
      const AppHandle app = AppHandle::with_user_dirs(dir / "c", dir / "d", &fs);
      // Without this, entries() would still name the vaults of the counting run, and the rotation
      // would change no title here.
      ids_.clear();
      seed(app);
      int seen = 0;
      fs.hook = [&](Op, const std::filesystem::path&) {
        // Counts from zero: stop 3 hits the fourth operation. Later operations succeed again, so
        // after a failure the command's own undoing works normally.
        if (seen++ != stop) return std::error_code{};
        if (crash) throw Crash{};
        return testing::eio();
      };
      bool reported_ok = false;
      try {
        reported_ok = apply_local_password_rotation(app, profile_v(2), entries()).ok();
      } catch (const Crash&) {
      }
      // The recovery inside state() has to run undisturbed; the hook would otherwise go on
      // counting and could still fire.
      fs.hook = nullptr;
      const int after = state(app);
      EXPECT_NE(after, 0) << "mixed state";
      // Success can be reported despite a failure, since the result of sync_dir is dropped, and
      // then the new password must hold. The reverse is not required: a failed index rename
      // returns an error, yet the recovery carries it forward to 2.
      if (reported_ok) {
        EXPECT_EQ(after, 2);
      }
      const auto staged_profile = staging_path(dir / "c" / kAppIdentifier / "profiles" / "alice.json");
      const auto staged_index = staging_path(dir / "d" / kAppIdentifier / "local" / "alice" / "vaults" / "index.json");
      EXPECT_FALSE(std::filesystem::exists(staged_profile));
      EXPECT_FALSE(std::filesystem::exists(staged_index));
    }
  }
}

// Every combination of staging files the commit can leave, before and after
// each rename, and what the recovery makes of it.
TEST_F(RotationTest, RecoveryStateTable) {
  struct Row {
    const char* name;
    bool new_profile_in_place;  // the profile rename happened
    bool profile_staged;
    bool index_staged;
    int expected;
  } rows[] = {
      {"before any staging", false, false, false, 1},
      {"profile staged", false, true, false, 1},
      {"both staged, before the profile rename", false, true, true, 1},
      {"after the profile rename", true, false, true, 2},
      {"after both renames", true, false, false, 2},
  };
  seed(app_);
  const std::string old_profile = slurp(profile_file());
  const std::string old_index = slurp(index_file());
  // A real commit supplies the new bytes of both files, which the rows then mix with the old ones.
  ASSERT_TRUE(apply_local_password_rotation(app_, profile_v(2), entries()).ok());
  const std::string new_profile = slurp(profile_file());
  const std::string new_index = slurp(index_file());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    put(profile_file(), row.new_profile_in_place ? new_profile : old_profile);
    // The index is new only after its own rename, that is, with the new profile in place and no
    // staged index left. "After the profile rename" therefore starts with a new profile, an old
    // index and a staged new one, and ends at 2.
    put(index_file(), row.new_profile_in_place && !row.index_staged ? new_index : old_index);
    if (row.profile_staged) put(staging_path(profile_file()), new_profile);
    if (row.index_staged) put(staging_path(index_file()), new_index);
    EXPECT_EQ(state(app_), row.expected);
    // Also needed by the next row, which uses the same directory and writes only the staging files
    // it lists.
    EXPECT_FALSE(std::filesystem::exists(staging_path(profile_file())));
    EXPECT_FALSE(std::filesystem::exists(staging_path(index_file())));
  }
}

TEST_F(RotationTest, RollbackRemovesTheIndexStagingFileFirst) {
  seed(app_);
  put(staging_path(profile_file()), serialize_profile(profile_v(2), true));
  put(staging_path(index_file()), slurp(index_file()));
  std::vector<std::filesystem::path> removed;
  // The hook runs before the operation, so a path is noted even if its removal is then stopped:
  // two entries, but only one file gone.
  fs_.hook = [&](Op op, const std::filesystem::path& p) {
    if (op == Op::Remove) removed.push_back(p);
    // The recovery stops right after its first removal.
    if (op == Op::Remove && removed.size() == 2) throw Crash{};
    return std::error_code{};
  };
  EXPECT_THROW(recover_interrupted_rotation(app_), Crash);
  fs_.hook = nullptr;
  ASSERT_EQ(removed.size(), 2u);
  // With the profile staging file gone first, the remaining index staging file would look like a
  // commit past its profile rename and be moved into place beside the old profile.
  EXPECT_EQ(removed[0], staging_path(index_file()));
  // What is left reads as "not committed" and is rolled back, never forward.
  EXPECT_EQ(state(app_), 1);
}

TEST_F(RotationTest, AStagingFileThatCannotBeSeenIsNeverGuessedAbsent) {
  seed(app_);
  put(staging_path(profile_file()), serialize_profile(profile_v(2), true));
  auto staged = parse_vault_index(slurp(index_file()));
  // New titles make a wrong step visible: this index beside the version 1 profile would give state
  // 0.
  staged->vaults[0].title_encrypted = "bmV3MQ==";
  staged->vaults[1].title_encrypted = "bmV3Mg==";
  put(staging_path(index_file()), serialize_vault_index(*staged));
  fs_.hook = [&](Op op, const std::filesystem::path& p) {
    // Only the status query of the staged profile fails. Taking that for "absent" would read as
    // "profile already renamed" and publish the staged index.
    return op == Op::Status && p == staging_path(profile_file()) ? testing::eio() : std::error_code{};
  };
  recover_interrupted_rotation(app_);
  fs_.hook = nullptr;
  // Undecided, the recovery leaves the staged index where it is; once the query works again, both
  // staging files are seen and rolled back.
  EXPECT_TRUE(std::filesystem::exists(staging_path(index_file())));
  EXPECT_EQ(state(app_), 1);
}

TEST_F(RotationTest, AStagedIndexIsFinishedBeforeAnyVaultCommandWritesTheIndex) {
  seed(app_);
  // Lets the profile rename through and fails the one onto the index, which leaves a committed
  // profile with its index still staged.
  fs_.hook = [](Op op, const std::filesystem::path& p) {
    return op == Op::Rename && testing::ends_with(p, "vaults/index.json") ? testing::eio() : std::error_code{};
  };
  EXPECT_FALSE(apply_local_password_rotation(app_, profile_v(2), entries()).ok());
  fs_.hook = nullptr;
  ASSERT_TRUE(std::filesystem::exists(staging_path(index_file())));
  // A vault made now must survive the recovery that follows.
  auto id = save_local_vault(app_, "bmV3Mw==", "e", "p", "w");
  ASSERT_TRUE(id.ok());
  // Saving the vault finished the staged index first and then added to it. In the other order, the
  // later rename would replace the index and lose the new vault.
  EXPECT_FALSE(std::filesystem::exists(staging_path(index_file())));
  ASSERT_TRUE(get_local_profile(app_).ok());
  auto vaults = list_local_vaults(app_);
  // The two rotated vaults and the new one, still there after a further recovery run by
  // get_local_profile.
  ASSERT_EQ(vaults->size(), 3u);
  EXPECT_EQ((*vaults)[0].title_encrypted, "bmV3MQ==");
  EXPECT_EQ((*vaults)[2].id, *id);
}

}  // namespace
}  // namespace cbn::local_store
