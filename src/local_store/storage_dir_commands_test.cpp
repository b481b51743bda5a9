// The storage-folder setting, the folder picker and the environment probe.
#include <gtest/gtest.h>

#include "local_store/argument_readers.h"
#include "local_store/commands.h"
#include "local_store/layout.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::StoreTest;

class StorageDirTest : public StoreTest {};

// Follows one store through default folder, override and reset, checking that each switch changes
// which vaults are seen while the files stay put.
TEST_F(StorageDirTest, SetAndResetSwitchRootsAndMoveNothing) {
  auto fresh = get_local_storage_dir(app_);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->path, (data_dir() / "local").string());
  EXPECT_FALSE(fresh->is_override);
  // Saved under the default folder, so its id can later show which root is being read.
  auto home_vault = save_local_vault(app_, "aG9tZQ==", "e", "p", "w");

  const auto chosen = root_ / "chosen folder" / "deep";
  // The blanks and the tab around the path must be trimmed, as the answer is compared with the
  // bare path. Neither level of the chosen folder has been created by the test, so the command has
  // to make both.
  auto set = set_local_storage_dir(app_, "  " + chosen.string() + "\t");
  ASSERT_TRUE(set.ok()) << set.error().display();
  EXPECT_EQ(set->path, chosen.string());
  EXPECT_TRUE(set->is_override);
  EXPECT_EQ(set->to_json().dump(), R"({"path":")" + chosen.string() + R"(","is_override":true})");
  // The new root gets its own empty index and meta file under the default user, as no user name is
  // active.
  EXPECT_EQ(slurp(chosen / "default" / "vaults" / "index.json"), fixture_text("index_empty.json"));
  EXPECT_TRUE(std::filesystem::exists(chosen / "default" / "meta.json"));
  EXPECT_TRUE(list_local_vaults(app_)->empty());

  auto reset = reset_local_storage_dir(app_);
  ASSERT_TRUE(reset.ok());
  EXPECT_FALSE(reset->is_override);
  // The vault saved at the start is back, which shows that it stayed in the default folder
  // throughout.
  EXPECT_EQ(list_local_vaults(app_)->front().id, *home_vault);
  // Reset stores null for the override and does not delete the config file. The text also pins the
  // indentation and the lack of a final newline.
  EXPECT_EQ(slurp(config_dir() / "local_store_config.json"),
            "{\n  \"storage_dir_override\": null,\n  \"active_username\": null\n}");
  EXPECT_TRUE(std::filesystem::exists(chosen / "default" / "meta.json"));  // left where it was
}

TEST_F(StorageDirTest, BlankPathsAndBlankOverrides) {
  // The last entry is U+3000, the ideographic space, three bytes in UTF-8. Trimming only ASCII
  // whitespace would let it through to the next check.
  for (const char* blank : {"", "   ", "\t\n", "\xe3\x80\x80"}) {
    EXPECT_EQ(set_local_storage_dir(app_, blank).error().display(), "IO error: Storage folder path cannot be empty");
  }
  // Relative texts are refused before anything is created.
  for (const char* relative : {"vaults", " ./vaults ", "../x", "~/vaults"}) {
    EXPECT_EQ(set_local_storage_dir(app_, relative).error().display(), "IO error: Storage folder path must be absolute")
        << relative;
  }
  EXPECT_FALSE(std::filesystem::exists("vaults"));
  // A refused path must not leave a config file behind either.
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "local_store_config.json"));
  // Written directly, because set_local_storage_dir would refuse a blank text. Such an override
  // has to behave like none.
  ASSERT_TRUE(write_config(app_, {"  ", std::nullopt}).ok());
  auto info = get_local_storage_dir(app_);
  EXPECT_FALSE(info->is_override);
  EXPECT_EQ(info->path, (data_dir() / "local").string());
  // A regular file in the middle of the path makes creating the folder fail with ENOTDIR, which is
  // 20 on Linux.
  put(root_ / "file", "x");
  EXPECT_EQ(set_local_storage_dir(app_, (root_ / "file" / "sub").string()).error().display(),
            "IO error: Not a directory (os error 20)");
  // The blank override from before is still stored, so the failed call did not reach its config
  // write.
  EXPECT_EQ(read_config(app_)->storage_dir_override, "  ");
}

// Stands in for the real dialog: it returns a preset answer at once and counts the calls. An unset
// answer plays the part of a cancelled dialog.
struct ScriptedPicker final : FolderPicker {
  std::optional<std::string> answer;
  int shown = 0;
  std::optional<std::string> pick_folder() override {
    ++shown;
    return answer;
  }
};

// Picking only reports a folder. Storing it takes a separate call to set_local_storage_dir, so no
// config file may appear.
TEST_F(StorageDirTest, PickingAFolderStoresNothing) {
  ScriptedPicker picker;
  EXPECT_EQ(pick_local_storage_dir(picker), std::nullopt);
  picker.answer = "/media/usb";
  EXPECT_EQ(pick_local_storage_dir(picker), "/media/usb");
  EXPECT_EQ(picker.shown, 2);
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "local_store_config.json"));
}

TEST_F(StorageDirTest, WslProbeReadsTheKernelRelease) {
  // The cases cover a match within a longer text, mixed case, a release without the word, and a
  // byte that is not valid UTF-8 in the middle of the word.
  const std::pair<const char*, bool> cases[] = {
      {"5.15.153.1-microsoft-standard-WSL2\n", true},
      {"4.4.0-19041-MicroSoft\n", true},
      {"6.1.0-18-amd64\n", false},
      {"micro\xff"
       "soft",
       false},
  };
  for (const auto& [text, wsl] : cases) {
    put(root_ / "osrelease", text);
    EXPECT_EQ(is_wsl_environment(root_ / "osrelease"), wsl) << text;
  }
  EXPECT_FALSE(is_wsl_environment(root_ / "missing"));
}

TEST(ArgumentReaderTest, ProfileArgument) {
  // One input checks three things: the nested parameters may be an array inside an object, the
  // unknown key x is ignored, and 4294967295, the largest 32-bit unsigned value, still fits.
  const auto ok = nlohmann::json::parse(
      R"({"username":"a","argon2_salt":"s","argon2_params":[1,2,3],"classical_public_key":"c","pq_public_key":"p",)"
      R"("classical_priv_encrypted":"cs","pq_priv_encrypted":"ps","key_version":4294967295,"created_at":"t","x":1})");
  auto read = read_local_profile_argument(ok);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().key_version, 4294967295u);
  EXPECT_EQ(read.value().argon2_params, (Argon2Params{1, 2, 3}));

  // Each text breaks one rule, and the exact message is compared. The array forms need nine
  // elements, so eight and ten both fail, with different messages. For key_version, -1 and
  // 4294967296 are just outside the range, while 1.5 fails by type.
  const std::pair<std::string, std::string> bad[] = {
      {R"(null)", "invalid type: unit value, expected struct LocalProfile"},
      {R"({"username":"a"})", "missing field `argon2_salt`"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",1])", "invalid length 8, expected struct LocalProfile with 9 elements"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",1,"t",0])", "invalid length 10, expected fewer elements in array"},
      {R"(["a","s",[1,2],"c","p","cs","ps",1,"t"])", "invalid length 2, expected struct Argon2Params with 3 elements"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",-1,"t"])", "invalid value: integer `-1`, expected u32"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",4294967296,"t"])", "invalid value: integer `4294967296`, expected u32"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",1.5,"t"])", "invalid type: floating point `1.5`, expected u32"},
      {R"(["a","s",[1,2,3],"c","p","cs","ps",1,null])", "invalid type: unit value, expected a string"},
  };
  for (const auto& [text, detail] : bad) {
    auto result = read_local_profile_argument(nlohmann::json::parse(text));
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), detail);
  }
}

TEST(ArgumentReaderTest, RotatedVaultsArgument) {
  // Three ways to give the note: left out of an object, null in an array, and a string in an
  // array. The first two both leave it unset.
  auto ok = read_rotated_vaults_argument(
      nlohmann::json::parse(R"([{"id":"a","title_encrypted":"t"},["b","u",null],["c","v","n"]])"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  const auto& entries = ok.value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[1].vault_note_encrypted.has_value());
  EXPECT_EQ(entries[2].vault_note_encrypted, "n");
  // The array form is strict on length in both directions, so two elements and four are refused,
  // although an object may omit the note.
  const std::pair<std::string, std::string> bad[] = {
      {"null", "invalid type: unit value, expected a sequence"},
      {R"([["a","t"]])", "invalid length 2, expected struct RotatedVaultEntry with 3 elements"},
      {R"([["a","t",null,1]])", "invalid length 4, expected fewer elements in array"},
      {R"([{"id":"a"}])", "missing field `title_encrypted`"},
      {R"([7])", "invalid type: integer `7`, expected struct RotatedVaultEntry"},
  };
  for (const auto& [text, detail] : bad) {
    auto result = read_rotated_vaults_argument(nlohmann::json::parse(text));
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), detail);
  }
}

}  // namespace
}  // namespace cbn::local_store
