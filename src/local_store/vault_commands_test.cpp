// The vault commands as the local backend drives them.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "local_store/commands.h"
#include "local_store/content_files.h"
#include "local_store/record_json.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::Op;
using testing::StoreTest;

// The value-returning helpers report trouble with EXPECT, since a fatal ASSERT needs a function
// returning void. After a failure they hand back an empty id or a default record, so the test runs
// on without reading a value that is not there.
class VaultCommandsTest : public StoreTest {
 protected:
  std::string create(const std::string& title = "dGl0bGU=") {
    auto id = save_local_vault(app_, title, "ZWNw", "cHFj", "ZGVr");
    EXPECT_TRUE(id.ok()) << id.error().display();
    return id.ok() ? *id : "";
  }
  LocalVaultMeta detail(const std::string& id) {
    auto meta = get_local_vault_detail(app_, id);
    EXPECT_TRUE(meta.ok()) << meta.error().display();
    return meta.ok() ? *meta : LocalVaultMeta{};
  }
  // Edits the index file directly, going round the commands, so that a later change of updated_at
  // shows even when two commands run within one clock tick. The entry MAC does not cover
  // updated_at, so it still matches after this edit.
  void backdate(const std::string& id) {
    auto index = parse_vault_index(slurp(vaults() / "index.json"));
    for (auto& m : index->vaults) {
      if (m.id == id) m.updated_at = "2000-01-01T00:00:00+00:00";
    }
    put(vaults() / "index.json", serialize_vault_index(*index));
  }
};

TEST_F(VaultCommandsTest, NewRecordIsAppendedWithItsDefaults) {
  auto empty = list_local_vaults(app_);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  const std::string first = create("Zmlyc3Q=");
  const std::string second = create("c2Vjb25k");
  // The pattern is a version 4 UUID in lower case: the third group starts with 4, the fourth with
  // 8, 9, a or b.
  EXPECT_TRUE(
      std::regex_match(second, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  auto list = list_local_vaults(app_);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, first);
  const LocalVaultMeta& m = (*list)[1];
  EXPECT_EQ(m.id, second);
  EXPECT_EQ(m.title_encrypted, "c2Vjb25k");
  EXPECT_EQ(m.eph_classical_public, "ZWNw");
  EXPECT_EQ(m.eph_pq_ciphertext, "cHFj");
  EXPECT_EQ(m.wrapped_dek, "ZGVr");
  EXPECT_EQ(m.vault_sharing_mode, "private");
  EXPECT_EQ(m.vault_encryption_mode, "standard");
  EXPECT_EQ(m.max_versions, 50u);
  EXPECT_EQ(m.created_at, m.updated_at);
  EXPECT_FALSE(m.vault_color.has_value());
  EXPECT_FALSE(m.vault_note_encrypted.has_value());
  // An HMAC-SHA256 tag has 32 bytes, and padded base64 turns every 3 bytes or part of them into 4
  // characters: 11 groups make 44.
  EXPECT_EQ(m.entry_mac->size(), 44u);
  // A record without content and an id without a record give different messages, so a caller can
  // tell a new, empty vault from an unknown one.
  EXPECT_EQ(get_local_vault_blob(app_, second).error().display(), "Not found: blob for vault " + second);
  EXPECT_EQ(get_local_vault_detail(app_, "nope").error().display(), "Not found: vault nope");
}

TEST_F(VaultCommandsTest, UpdateSetsOnlyWhatIsGiven) {
  const std::string id = create();
  backdate(id);
  // Taken after backdating, so the comparisons below also cover the old updated_at.
  const LocalVaultMeta before = detail(id);

  VaultMetaUpdate color_only;
  color_only.vault_color = "#ff0000";
  ASSERT_TRUE(update_local_vault_meta(app_, id, color_only).ok());
  // Comparing whole records shows that a colour is neither stored nor counted as a change:
  // updated_at stays at the backdated value too.
  EXPECT_EQ(detail(id), before);

  VaultMetaUpdate note;
  note.vault_note_encrypted = "";  // given empty: stored as "", not as null
  note.max_versions = 0;           // raised to 1
  note.eph_classical_public = "bmV3";
  ASSERT_TRUE(update_local_vault_meta(app_, id, note).ok());
  LocalVaultMeta after = detail(id);
  EXPECT_EQ(after.vault_note_encrypted, std::optional<std::string>(""));
  EXPECT_EQ(after.max_versions, 1u);
  EXPECT_EQ(after.eph_classical_public, "bmV3");
  // Note, version limit and ephemeral key were all changed, yet the time stands still. The loop
  // below shows the two fields that do move it.
  EXPECT_EQ(after.updated_at, before.updated_at);

  VaultMetaUpdate absent;  // every field none: note stays ""
  ASSERT_TRUE(update_local_vault_meta(app_, id, absent).ok());
  EXPECT_EQ(detail(id).vault_note_encrypted, std::optional<std::string>(""));

  // Pointers to members let one body test both fields. Each is sent alone and after a new
  // backdate, so the second cannot pass on the strength of the first one's change.
  for (auto field : {&VaultMetaUpdate::title_encrypted, &VaultMetaUpdate::wrapped_dek}) {
    backdate(id);
    VaultMetaUpdate moving;
    moving.*field = "bW92ZWQ=";
    ASSERT_TRUE(update_local_vault_meta(app_, id, moving).ok());
    EXPECT_NE(detail(id).updated_at, "2000-01-01T00:00:00+00:00");
  }
  EXPECT_EQ(detail(id).created_at, before.created_at);
  EXPECT_EQ(update_local_vault_meta(app_, "nope", note).error().display(), "Not found: vault nope");
}

TEST_F(VaultCommandsTest, ContentFilesAndTheLegacyName) {
  const std::string id = create();
  // Saving zero bytes still creates the file, so reading it back gives an empty list and not the
  // "Not found" of a vault that was never saved.
  ASSERT_TRUE(save_local_vault_blob(app_, id, {}).ok());
  EXPECT_EQ(slurp(vaults() / (id + ".md")), "");
  EXPECT_TRUE(get_local_vault_blob(app_, id)->empty());

  const std::string old = create();
  // The length is passed because the text starts with a NUL byte, which would otherwise end it at
  // once and leave an empty string.
  put(vaults() / (old + ".bin"), std::string("\x00\xff", 2));
  EXPECT_EQ(*get_local_vault_blob(app_, old), (std::vector<std::uint8_t>{0, 255}));
  backdate(old);
  // Saving over a vault that has just the legacy .bin file writes the .md file and removes the
  // .bin, so one content file remains.
  ASSERT_TRUE(save_local_vault_blob(app_, old, {7, 8, 9}).ok());
  EXPECT_FALSE(std::filesystem::exists(vaults() / (old + ".bin")));
  EXPECT_EQ(*get_local_vault_blob(app_, old), (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_NE(detail(old).updated_at, "2000-01-01T00:00:00+00:00");

  // Content for an id no record bears is kept, and the index stays as it was.
  const std::string before = slurp(vaults() / "index.json");
  ASSERT_TRUE(save_local_vault_blob(app_, "orphan", {1}).ok());
  EXPECT_EQ(slurp(vaults() / "orphan.md"), "\x01");
  EXPECT_EQ(slurp(vaults() / "index.json"), before);
}

TEST_F(VaultCommandsTest, BadVaultIdsTouchNoFile) {
  const std::string ids[] = {"", "a/b", "../x", "a.b", "a b", std::string(129, 'x')};
  // Runs first so that the directories and files made on first use already exist when the snapshot
  // is taken. Otherwise they would look like the work of a refused id.
  ASSERT_TRUE(list_local_vaults(app_).ok());
  const auto before = tree(root_);
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(save_local_vault_blob(app_, id, {1}).error().display(), "Invalid: invalid vault id");
    EXPECT_EQ(get_local_vault_blob(app_, id).error().display(), "Invalid: invalid vault id");
    EXPECT_EQ(delete_local_vault(app_, id).error().display(), "Invalid: invalid vault id");
  }
  auto after = tree(root_);
  // The MAC key file is made when first needed, and no vault was created here, so it may appear
  // during these calls. It is the one change the comparison lets pass.
  std::erase_if(after, [](const std::string& n) { return n.find("index_mac_key") != std::string::npos; });
  EXPECT_EQ(after, before);
}

TEST_F(VaultCommandsTest, DeleteRemovesRecordContentAndAttachments) {
  const std::string id = create();
  const std::string keep = create();
  ASSERT_TRUE(save_local_vault_blob(app_, id, {1}).ok());
  // Places a legacy file beside the .md file, a pair that saving through the command does not
  // leave behind, to check that delete clears both names.
  put(vaults() / (id + ".bin"), "legacy");
  ASSERT_TRUE(save_local_attachment(app_, id, "__vault_preview", "AAE=").ok());
  ASSERT_TRUE(delete_local_vault(app_, id).ok());
  ASSERT_TRUE(delete_local_vault(app_, id).ok());  // twice: still no error
  ASSERT_TRUE(delete_local_vault(app_, "never-there").ok());
  EXPECT_EQ(list_local_vaults(app_)->size(), 1u);
  EXPECT_EQ(list_local_vaults(app_)->front().id, keep);
  EXPECT_FALSE(std::filesystem::exists(vaults() / (id + ".md")));
  EXPECT_FALSE(std::filesystem::exists(vaults() / (id + ".bin")));
  EXPECT_FALSE(std::filesystem::exists(vaults() / "attachments" / id));
  // The lookup names the attachment and not the vault, although the vault's record is gone as
  // well.
  EXPECT_EQ(get_local_attachment(app_, id, "__vault_preview").error().display(),
            "Not found: attachment __vault_preview");
}

TEST_F(VaultCommandsTest, DuplicateIdsUseTheFirstAndDeleteDropsBoth) {
  const std::string id = create("Zmlyc3Q=");
  auto index = parse_vault_index(slurp(vaults() / "index.json"));
  // The copy keeps the id, and appending it straight to the file gives two records with one id,
  // which the create command would not produce.
  LocalVaultMeta twin = index->vaults[0];
  twin.title_encrypted = "dHdpbg==";
  index->vaults.push_back(twin);
  put(vaults() / "index.json", serialize_vault_index(*index));
  EXPECT_EQ(detail(id).title_encrypted, "Zmlyc3Q=");
  VaultMetaUpdate u;
  u.vault_sharing_mode = "shared";
  // Update stops at the first match, as detail does, so the twin keeps "private". Delete works
  // differently and drops both; a twin left behind would bring the deleted vault back.
  ASSERT_TRUE(update_local_vault_meta(app_, id, u).ok());
  auto list = list_local_vaults(app_);
  EXPECT_EQ((*list)[0].vault_sharing_mode, "shared");
  EXPECT_EQ((*list)[1].vault_sharing_mode, "private");
  ASSERT_TRUE(delete_local_vault(app_, id).ok());
  EXPECT_TRUE(list_local_vaults(app_)->empty());
}

TEST_F(VaultCommandsTest, AnUnreadableIndexFailsEveryIndexCommandAndIsLeftAlone) {
  create();
  put(vaults() / "index.json", "{\"vaults\": [{\"id\": \"x\", \"max_versions\": 1.5}]}");
  // Column 43 is the last character of 1.5: the number fills columns 41 to 43 of the line written
  // above.
  const std::string expected = "JSON error: invalid type: floating point `1.5`, expected u32 at line 1 column 43";
  EXPECT_EQ(list_local_vaults(app_).error().display(), expected);
  // Creating has to read the old index before it can append. If it took an unreadable file for an
  // empty one, its write would replace all the records in it.
  EXPECT_EQ(save_local_vault(app_, "t", "e", "p", "w").error().display(), expected);
  EXPECT_EQ(get_local_storage_summary(app_).error().display(), expected);
  EXPECT_EQ(slurp(vaults() / "index.json"), "{\"vaults\": [{\"id\": \"x\", \"max_versions\": 1.5}]}");
}

TEST_F(VaultCommandsTest, AFailedIndexWriteStoresNothing) {
  const std::string id = create();
  const std::string before = slurp(vaults() / "index.json");
  // An atomic write ends by renaming a finished temporary file over the target, so failing that
  // rename stops the write at its last step. The path given to the hook is the target.
  fs_.hook = [](Op op, const std::filesystem::path& p) {
    return op == Op::Rename && testing::ends_with(p, "index.json") ? testing::eio() : std::error_code{};
  };
  EXPECT_EQ(save_local_vault(app_, "t", "e", "p", "w").error().display(), "IO error: Input/output error (os error 5)");
  EXPECT_EQ(delete_local_vault(app_, id).error().display(), "IO error: Input/output error (os error 5)");
  fs_.hook = nullptr;
  EXPECT_EQ(slurp(vaults() / "index.json"), before);
  // The exact listing also proves that the temporary files of both failed writes were removed; the
  // lock file stays.
  EXPECT_EQ(tree(vaults()), (std::vector<std::string>{"index.json", "index.lock"}));
}

TEST_F(VaultCommandsTest, SummaryCountsContentFilesAndTheWholeUserDirectory) {
  auto fresh = get_local_storage_summary(app_);
  ASSERT_TRUE(fresh.ok());
  EXPECT_TRUE(fresh->vaults.empty());
  // The total spans the whole user directory, so anything else made on first use must be empty,
  // and no MAC key exists before a record is written.
  EXPECT_EQ(fresh->total_bytes,
            std::filesystem::file_size(user_dir() / "meta.json") + std::filesystem::file_size(vaults() / "index.json"));

  const std::string a = create("YQ==");
  const std::string b = create("Yg==");
  const std::string c = create("Yw==");
  ASSERT_TRUE(save_local_vault_blob(app_, a, std::vector<std::uint8_t>(1000, 1)).ok());
  // An empty content file counts as no version: the summary below expects 0 versions and 0 bytes
  // for this vault.
  ASSERT_TRUE(save_local_vault_blob(app_, b, {}).ok());
  put(vaults() / (a + ".bin"), std::string(5, 'x'));  // shadowed by the .md file
  put(vaults() / (c + ".bin"), std::string(7, 'x'));
  ASSERT_TRUE(save_local_attachment(app_, a, "p", "AAAA").ok());
  std::filesystem::create_symlink(vaults() / (a + ".md"), user_dir() / "link");
  std::filesystem::create_symlink(user_dir(), vaults() / "loop");  // a cycle; the walk still ends

  auto summary = get_local_storage_summary(app_);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  ASSERT_EQ(summary->vaults.size(), 3u);
  EXPECT_EQ(summary->vaults[0].title_encrypted, "YQ==");
  EXPECT_EQ(summary->vaults[0].version_count, 1u);
  // Neither the 5 bytes of the shadowed .bin file nor the attachment belong to the vault's own
  // figure. They do enter the directory total.
  EXPECT_EQ(summary->vaults[0].total_bytes, 1000u);
  EXPECT_EQ(summary->vaults[1].version_count, 0u);
  EXPECT_EQ(summary->vaults[1].total_bytes, 0u);
  EXPECT_EQ(summary->vaults[2].total_bytes, 7u);

  // Regular files count by their size; a link to a file by the link's own
  // length; the link back to the user directory adds nothing.
  std::uint64_t expected = 0;
  // This iterator does not follow links to directories by default, so the test's own walk also
  // ends at the loop.
  for (const auto& e : std::filesystem::recursive_directory_iterator(user_dir())) {
    // The link test is needed because is_regular_file follows links and would count the 1000 bytes
    // behind "link" a second time.
    if (!e.is_symlink() && e.is_regular_file()) expected += e.file_size();
  }
  // The length of a symbolic link is the length of the target path it holds.
  expected += (vaults() / (a + ".md")).string().size();
  EXPECT_EQ(summary->total_bytes, expected);
  // A missing path has size 0 and is not an error; a path that is itself a file gives that file's
  // size.
  EXPECT_EQ(*dir_size_recursive(fs_, root_ / "missing"), 0u);
  EXPECT_EQ(*dir_size_recursive(fs_, vaults() / (a + ".md")), 1000u);
}

// Gives every thread and round its own text, such as "3-7" for thread 3, round 7, so a note that
// landed on the wrong record or got lost is noticed.
std::string note_for(int thread, int round) {
  std::string note = std::to_string(thread);
  note += '-';
  note += std::to_string(round);
  return note;
}

// Many threads doing create, update and delete at once through the public
// handlers: every read-modify-write of the index must see the one before it.
TEST_F(VaultCommandsTest, ConcurrentCommandsLoseNoRecord) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 12;
  // Sized before the threads start, and each thread appends to its own inner list, so the lists
  // need no lock.
  std::vector<std::vector<std::string>> created(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto id = save_local_vault(app_, std::to_string(t), "e", "p", "w");
        if (!id.ok()) {
          ++failures;
          continue;
        }
        created[static_cast<std::size_t>(t)].push_back(*id);
        VaultMetaUpdate u;
        u.vault_note_encrypted = note_for(t, i);
        if (!update_local_vault_meta(app_, *id, u).ok()) ++failures;
        if (!save_local_vault_blob(app_, *id, {static_cast<std::uint8_t>(i)}).ok()) ++failures;
        // Rounds 0, 3, 6 and 9 delete their vault again, so removals mix with the other threads'
        // appends and updates.
        if (i % 3 == 0 && !delete_local_vault(app_, *id).ok()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);

  auto list = list_local_vaults(app_);
  ASSERT_TRUE(list.ok());
  std::map<std::string, LocalVaultMeta> by_id;
  for (const auto& m : *list) by_id[m.id] = m;
  // The map folds equal ids into one entry, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(by_id.size(), list->size());
  // 8 * (12 - 12 / 3) = 64 records remain. The division matches the deletes because 12 is a
  // multiple of 3; with 13 rounds there would be 5 deletes but 13 / 3 = 4.
  EXPECT_EQ(list->size(), static_cast<std::size_t>(kThreads * (kPerThread - kPerThread / 3)));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string& id = created[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
      if (i % 3 == 0) {
        EXPECT_EQ(by_id.count(id), 0u);
        continue;
      }
      ASSERT_EQ(by_id.count(id), 1u);
      EXPECT_EQ(by_id[id].vault_note_encrypted, note_for(t, i));
      // Holds if the stored MAC fits the record, so concurrent writes have not left a record with
      // the stamp of another.
      EXPECT_EQ(verify_local_vault_integrity(app_, id).value(), VaultIntegrityResult::Ok);
    }
  }
}

}  // namespace
}  // namespace cbn::local_store

namespace cbn::local_store {
namespace {

// Only a file that is truly absent reads as an empty index or calls for a new
// key; any other failure to look at it must not lead to writing over it.
TEST_F(VaultCommandsTest, AFailedStatusNeverPassesForAMissingFile) {
  const std::string id = create();
  const std::string index_before = slurp(vaults() / "index.json");
  const std::string key_before = slurp(user_dir() / "index_mac_key.json");
  for (const char* name : {"index.json", "index_mac_key.json", "local_store_config.json", "meta.json"}) {
    SCOPED_TRACE(name);
    fs_.hook = [name](Op op, const std::filesystem::path& p) {
      // The leading slash makes the whole file name match, not just its ending. Operations other
      // than the status query go through, so the error can come from nowhere else.
      return op == Op::Status && testing::ends_with(p, std::string("/") + name) ? testing::eio() : std::error_code{};
    };
    EXPECT_EQ(save_local_vault(app_, "t", "e", "p", "w").error().display(),
              "IO error: Input/output error (os error 5)");
    fs_.hook = nullptr;
    EXPECT_EQ(slurp(vaults() / "index.json"), index_before);
    // A new key would leave the entry MACs already in the index without a match, so the key file
    // must keep its bytes just as the index does.
    EXPECT_EQ(slurp(user_dir() / "index_mac_key.json"), key_before);
  }
  EXPECT_EQ(list_local_vaults(app_)->front().id, id);
}

}  // namespace
}  // namespace cbn::local_store
