// Local profiles, the active user, and the move from the older
// single-profile layout.
#include <gtest/gtest.h>

#include "local_store/commands.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::Op;
using testing::StoreTest;

// key_version is the one field besides the name that a test varies, to tell which of two profiles
// of the same user is on disk.
LocalProfile profile_for(const std::string& name, std::uint32_t key_version = 1) {
  return {name, "c2FsdA==", {65536, 3, 4}, "Y3Br", "cHFwaw==", "Y3Nr", "cHFzaw==", key_version, "2026-01-02T03:04:05Z"};
}

// Runs the commands against the app_ of StoreTest and checks the outcome on disk, in the profiles
// folder and the configuration, as well as in the returned values.
class ProfileTest : public StoreTest {
 protected:
  std::filesystem::path profiles() const { return config_dir() / "profiles"; }
  std::optional<std::string> active() {
    // Read from disk at each call, without a migration, so asking does not itself change the
    // active user.
    auto config = read_config(app_);
    EXPECT_TRUE(config.ok());
    return config->active_username;
  }
};

TEST_F(ProfileTest, NoProfileAnswersNullAndPreparesTheDefaultUser) {
  auto profile = get_local_profile(app_);
  ASSERT_TRUE(profile.ok()) << profile.error().display();
  // A missing profile is a successful, empty answer and not an error.
  EXPECT_FALSE(profile->has_value());
  // The storage is initialised before the profile is looked for, so even this empty answer leaves
  // a complete user directory behind.
  EXPECT_EQ(tree(user_dir()),
            (std::vector<std::string>{"meta.json", "vaults/", "vaults/index.json", "vaults/index.lock"}));
}

TEST_F(ProfileTest, SaveActivatesAndGetAnswersTheNineKeysInOrder) {
  ASSERT_TRUE(save_local_profile(app_, profile_for("alice")).ok());
  EXPECT_EQ(active(), "alice");
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "local" / "alice" / "vaults" / "index.json"));
  // Keys in reverse order plus an unknown one: reading must depend on neither, while the answer
  // below comes out in the fixed order.
  put(profiles() / "alice.json",
      R"({"created_at":"2026-01-02T03:04:05Z","key_version":1,"extra":[1],)"
      R"("pq_priv_encrypted":"cHFzaw==","classical_priv_encrypted":"Y3Nr","pq_public_key":"cHFwaw==",)"
      R"("classical_public_key":"Y3Br","argon2_params":{"p_cost":4,"t_cost":3,"m_cost":65536},)"
      R"("argon2_salt":"c2FsdA==","username":"alice"})");
  auto read = get_local_profile(app_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(**read, profile_for("alice"));
  EXPECT_EQ((*read)->to_json().dump(), serialize_profile(profile_for("alice"), false));

  // Saving again replaces the file whole and keeps the user's vaults.
  ASSERT_TRUE(save_local_vault(app_, "t", "e", "p", "w").ok());
  // Same user, new key version: only the profile file is replaced, and the vault saved above stays
  // in the index.
  ASSERT_TRUE(save_local_profile(app_, profile_for("alice", 2)).ok());
  EXPECT_EQ(slurp(profiles() / "alice.json"), serialize_profile(profile_for("alice", 2), true));
  EXPECT_EQ(list_local_vaults(app_)->size(), 1u);
  // The name becomes part of a path, so it is checked before anything is written.
  EXPECT_EQ(save_local_profile(app_, profile_for("../x")).error().display(), "Invalid username: ../x");
}

TEST_F(ProfileTest, SetActiveUserChangesNothingUnlessItSucceeds) {
  ASSERT_TRUE(save_local_profile(app_, profile_for("alice")).ok());
  // Saving bob makes him active, so the switch to alice below is a real change.
  ASSERT_TRUE(save_local_profile(app_, profile_for("bob")).ok());
  auto alice = set_active_user(app_, "alice");
  ASSERT_TRUE(alice.ok());
  EXPECT_EQ(*alice, profile_for("alice"));
  EXPECT_EQ(active(), "alice");

  EXPECT_EQ(set_active_user(app_, "carol").error().display(), "Not found: profile for carol");
  EXPECT_EQ(active(), "alice");
  // The file exists, so the switch gets as far as parsing it; that comes before the configuration
  // is written, and alice stays active.
  put(profiles() / "bob.json", "{broken");
  EXPECT_EQ(set_active_user(app_, "bob").error().display(), "JSON error: key must be a string at line 1 column 2");
  EXPECT_EQ(active(), "alice");  // a failed switch is no switch
  EXPECT_EQ(set_active_user(app_, "a/b").error().display(), "Invalid username: a/b");
}

TEST_F(ProfileTest, ListShowsProfileFilesOnlyInByteOrder) {
  // "a.b" checks that the name is cut at the last dot, "Zed" that upper case sorts before lower
  // case.
  for (const char* name : {"bob", "Zed", "alice", "a.b"}) put(profiles() / (std::string(name) + ".json"), "{}");
  // The extension is compared by case, so this is no profile.
  put(profiles() / "CAPS.JSON", "{}");
  // The last dot decides: the extension here is "rotation-new", and in the next file it starts
  // with "tmp-", so neither counts as json.
  put(profiles() / "alice.json.rotation-new", "{}");
  put(profiles() / "bob.tmp-0e0c4f4e-4f52-4c1c-9d0d-0a3e3b6a7f10", "{}");
  // Nothing stands before the dot, so there is no user name to list.
  put(profiles() / ".json", "{}");
  // Has the right name but is a folder; only regular files are listed.
  std::filesystem::create_directories(profiles() / "folder.json");
  auto names = list_local_profiles(app_);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"Zed", "a.b", "alice", "bob"}));
  // A missing folder gives an empty list and is made again, not reported as an error.
  std::filesystem::remove_all(profiles());
  EXPECT_TRUE(list_local_profiles(app_)->empty());
  EXPECT_TRUE(std::filesystem::is_directory(profiles()));
}

TEST_F(ProfileTest, DeleteRemovesTheStoreFilesButNeverAForeignFile) {
  // A storage folder the user also keeps their own files in.
  const auto home = root_ / "home";
  ASSERT_TRUE(set_local_storage_dir(app_, home.string()).ok());
  ASSERT_TRUE(save_local_profile(app_, profile_for("default")).ok());
  // Clears the active user but keeps the storage folder; the commands below then work on the user
  // "default", whose profile was just saved.
  ASSERT_TRUE(write_config(app_, {home.string(), std::nullopt}).ok());
  auto id = save_local_vault(app_, "t", "e", "p", "w");
  ASSERT_TRUE(save_local_vault_blob(app_, *id, {1, 2}).ok());
  // Has an extension the store uses, but "old" is not the id of a vault in the index, so the file
  // has to stay.
  put(home / "default" / "vaults" / "old.bin", "legacy");
  ASSERT_TRUE(save_local_attachment(app_, *id, "__vault_preview", "AAE=").ok());
  put(home / "default" / "thesis.odt", "years of work");
  put(home / "default" / "vaults" / "notes.txt", "mine");
  // The same rule for ".md": the extension alone does not make a file the store's.
  put(home / "default" / "vaults" / "notes.md", "mine, and named like vault content");
  put(home / "default" / "meta.txt", "mine");
  // Lies inside the folder of a vault that is deleted, and so keeps that folder and the ones above
  // it from being removed as empty.
  put(home / "default" / "vaults" / "attachments" / *id / "photo.jpg", "mine too");
  put(home / "elsewhere.txt", "untouched");

  ASSERT_TRUE(delete_local_profile(app_).ok());
  EXPECT_FALSE(std::filesystem::exists(profiles() / "default.json"));
  // Gone are the index, its lock file, meta.json, the vault's content and its attachment; a folder
  // remains only where it still holds a foreign file.
  EXPECT_EQ(tree(home),
            (std::vector<std::string>{"default/", "default/meta.txt", "default/thesis.odt", "default/vaults/",
                                      "default/vaults/attachments/", "default/vaults/attachments/" + *id + "/",
                                      "default/vaults/attachments/" + *id + "/photo.jpg", "default/vaults/notes.md",
                                      "default/vaults/notes.txt", "default/vaults/old.bin", "elsewhere.txt"}));
  EXPECT_EQ(slurp(home / "default" / "thesis.odt"), "years of work");

  // Without foreign files the user directory goes entirely.
  ASSERT_TRUE(save_local_profile(app_, profile_for("carol")).ok());
  // Puts real content in the directory, so that its removal below shows each level was emptied and
  // then dropped.
  ASSERT_TRUE(save_local_vault(app_, "t", "e", "p", "w").ok());
  ASSERT_TRUE(delete_local_profile(app_).ok());
  EXPECT_FALSE(std::filesystem::exists(home / "carol"));
  EXPECT_EQ(active(), std::nullopt);
}

TEST_F(ProfileTest, AFailedConfigurationWriteAfterDeleteIsReported) {
  ASSERT_TRUE(save_local_profile(app_, profile_for("alice")).ok());
  // Fails only the rename that would publish the new configuration, which is the last step of the
  // deletion.
  fs_.hook = [](Op op, const std::filesystem::path& p) {
    return op == Op::Rename && testing::ends_with(p, "local_store_config.json") ? testing::eio() : std::error_code{};
  };
  EXPECT_EQ(delete_local_profile(app_).error().display(), "IO error: Input/output error (os error 5)");
  fs_.hook = nullptr;
  // The profile file is already gone while the configuration still names alice; the error is how
  // the caller learns of this half-done state.
  EXPECT_EQ(active(), "alice");
  EXPECT_FALSE(std::filesystem::exists(profiles() / "alice.json"));
}

// Each test lays out the older files by hand and starts the migration through an ordinary command,
// as it has no command of its own. The legacy fixture belongs to alice.
class MigrationTest : public ProfileTest {};

TEST_F(MigrationTest, LegacyProfileMovesInAndTheOverrideLosesTheUserName) {
  put(config_dir() / "profile.json", fixture_text("legacy/profile.json"));
  // Written as raw text to get an override with blanks around it and a slash at the end; all of
  // these must go before its last part can be compared with "alice".
  put(config_dir() / "local_store_config.json",
      R"({"storage_dir_override": " )" + (root_ / "Vaults" / "alice").string() + R"(/ ", "active_username": null})");
  auto profile = get_local_profile(app_);
  ASSERT_TRUE(profile.ok()) << profile.error().display();
  ASSERT_TRUE(profile->has_value());
  EXPECT_EQ((*profile)->username, "alice");
  EXPECT_EQ(slurp(profiles() / "alice.json"), fixture_text("legacy/profile.json"));  // copied as it was
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "profile.json"));
  auto config = read_config(app_);
  EXPECT_EQ(config->active_username, "alice");
  EXPECT_EQ(config->storage_dir_override, (root_ / "Vaults").string());
  // "Vaults" plus the user name is the folder the old override named, so the data stays in the
  // same place.
  EXPECT_TRUE(std::filesystem::exists(root_ / "Vaults" / "alice" / "meta.json"));
}

TEST_F(MigrationTest, OverrideNamingAnotherFolderStaysAsStored) {
  put(config_dir() / "profile.json", fixture_text("legacy/profile.json"));
  // The last part is "bob" while the profile is alice's, so the override is no user directory of
  // hers. The leading blank shows that trimming works on a copy and is not written back.
  std::string stored(" ");
  stored += (root_ / "Vaults" / "bob").string();
  ASSERT_TRUE(write_config(app_, {stored, std::nullopt}).ok());
  ASSERT_TRUE(list_local_profiles(app_).ok());
  EXPECT_EQ(read_config(app_)->storage_dir_override, stored);
  EXPECT_EQ(read_config(app_)->active_username, "alice");
}

TEST_F(MigrationTest, AnExistingProfileWinsOverTheLegacyCopy) {
  put(profiles() / "alice.json", serialize_profile(profile_for("alice", 9), true));
  put(config_dir() / "profile.json", fixture_text("legacy/profile.json"));
  auto profile = get_local_profile(app_);
  // Key version 9 can only come from the file that was there before; the legacy file is removed
  // all the same.
  EXPECT_EQ((*profile)->key_version, 9u);
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "profile.json"));
}

TEST_F(MigrationTest, StorageFolderProfileIsPickedUpAndImportedInOneCall) {
  const auto folder = root_ / "Vaults";
  put(folder / "profile.json", fixture_text("legacy/profile.json"));
  ASSERT_TRUE(write_config(app_, {folder.string(), std::nullopt}).ok());
  // Asking for the storage folder is enough to start both hops: to the configuration folder, then
  // on to alice.json, with neither source left.
  auto profile = get_local_storage_dir(app_);
  ASSERT_TRUE(profile.ok());
  EXPECT_FALSE(std::filesystem::exists(folder / "profile.json"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "profile.json"));
  EXPECT_TRUE(std::filesystem::exists(profiles() / "alice.json"));
  EXPECT_EQ(read_config(app_)->active_username, "alice");
}

TEST_F(MigrationTest, WhileAUserIsActiveTheLegacyFileWaits) {
  ASSERT_TRUE(save_local_profile(app_, profile_for("bob")).ok());
  put(config_dir() / "profile.json", fixture_text("legacy/profile.json"));
  EXPECT_EQ((*get_local_profile(app_))->username, "bob");
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "profile.json"));
  // Deleting bob clears the active user, which was all that held the import back; the next read
  // brings alice in.
  ASSERT_TRUE(delete_local_profile(app_).ok());
  EXPECT_EQ((*get_local_profile(app_))->username, "alice");
}

TEST_F(MigrationTest, AnUnreadableLegacyFileFailsQuietly) {
  // Parsing fails before anything is copied or removed, so the file stays, and the commands drop
  // the migration's error and answer as if there were no profile.
  put(config_dir() / "profile.json", fixture_text("legacy/profile_broken.json"));
  auto profile = get_local_profile(app_);
  ASSERT_TRUE(profile.ok());
  EXPECT_FALSE(profile->has_value());
  EXPECT_TRUE(list_local_profiles(app_).ok());
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "profile.json"));
}

TEST_F(MigrationTest, ACopyCutShortLeavesNoTarget) {
  put(config_dir() / "profile.json", fixture_text("legacy/profile.json"));
  // Stops the copy at its last step, the rename onto alice.json, after the temporary file has been
  // written.
  fs_.hook = [](Op op, const std::filesystem::path& p) {
    return op == Op::Rename && testing::ends_with(p, "alice.json") ? testing::eio() : std::error_code{};
  };
  ASSERT_TRUE(get_local_profile(app_).ok());
  fs_.hook = nullptr;
  // Neither the target nor the temporary file remains, and since the copy failed, the legacy file
  // was not removed.
  EXPECT_EQ(tree(profiles()), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "profile.json"));
  EXPECT_EQ((*get_local_profile(app_))->username, "alice");  // the next run copies again
}

}  // namespace
}  // namespace cbn::local_store
