// The SQLite metadata store and the file object store on their own.
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "store/files/file_object_store.h"
#include "store/sqlite/sqlite_metadata_store.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

// Gives each test a fresh database in its own folder, with helpers that add the least a user, a
// vault or a version needs. The folder is declared before the store, so it exists when the store
// opens and is removed only after the store has closed.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : meta(std::make_unique<SqliteMetadataStore>(dir.path() / "test.db", 8)) {}

  std::string add_user(const std::string& name) {
    UserRecord u;
    u.id = new_uuid();
    u.username = name;
    u.auth_hash = "x";
    u.keys.argon2_salt = "salt";
    EXPECT_TRUE(meta->create_user(u));
    return u.id;
  }

  // max_versions is the number of versions the vault keeps; tests set it low to make pruning
  // happen after a few uploads.
  std::string add_vault(const std::string& owner, std::uint32_t max_versions, const DekEnvelope& env) {
    VaultRecord v;
    v.id = new_uuid();
    v.owner_id = owner;
    v.title_encrypted = "title";
    v.envelope = env;
    v.max_versions = max_versions;
    meta->create_vault(v);
    return v.id;
  }

  // Adds one version and answers its id. The clock moves on by one each time, so no two uploads
  // through this helper share a time. Pass out to see the version number and the object keys that
  // the upload pushed out.
  std::string add_version(const std::string& owner, const std::string& vault, AddedVersion* out = nullptr) {
    NewVersion nv{new_uuid(), "", 10, "sha", ++now};
    nv.object_key = "vaults/" + vault + "/versions/" + nv.id;
    auto added = meta->add_version(owner, vault, nv);
    EXPECT_TRUE(added.has_value());
    if (out && added) *out = *added;
    return nv.id;
  }

  TempDir dir;
  std::unique_ptr<SqliteMetadataStore> meta;
  std::int64_t now = 1000;
};

// Marks all three parts with the tag, so a check on any one of them tells which envelope was
// stored.
DekEnvelope envelope(const std::string& tag) { return {"c-" + tag, "pq-" + tag, "dek-" + tag}; }

// An upload freezes the vault's envelope of that moment in the version. Changing the keys
// afterwards touches the vault record only, so older versions keep the envelope they were uploaded
// under.
TEST_F(StoreTest, EachVersionKeepsTheEnvelopeOfItsUpload) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 50, envelope("a"));
  const std::string v1 = add_version(owner, vault);
  ASSERT_TRUE(meta->update_vault_keys(owner, vault, {"title2", envelope("b")}, ++now));
  const std::string v2 = add_version(owner, vault);
  // A record update after the last upload belongs to no version yet.
  ASSERT_TRUE(meta->update_vault_keys(owner, vault, {"title3", envelope("c")}, ++now));

  auto versions = meta->list_versions(owner, vault);
  ASSERT_TRUE(versions);
  ASSERT_EQ(versions->size(), 2u);
  // The list runs from newest to oldest.
  EXPECT_EQ((*versions)[0].id, v2);
  EXPECT_TRUE((*versions)[0].is_latest);
  EXPECT_EQ((*versions)[0].envelope.wrapped_dek, "dek-b");
  EXPECT_EQ((*versions)[1].id, v1);
  EXPECT_FALSE((*versions)[1].is_latest);
  EXPECT_EQ((*versions)[1].envelope.eph_classical_public, "c-a");
  EXPECT_EQ((*versions)[1].envelope.eph_pq_ciphertext, "pq-a");

  // An empty version id asks for the latest one.
  EXPECT_EQ(meta->get_version(owner, vault, "")->id, v2);
  EXPECT_EQ(meta->get_version(owner, vault, v1)->version_number, 1);
  auto vault_now = meta->get_vault(owner, vault);
  EXPECT_EQ(vault_now->current_version_id, v2);
  // The vault already has envelope c while its current version keeps b: the two are stored apart.
  EXPECT_EQ(vault_now->envelope.wrapped_dek, "dek-c");
}

TEST_F(StoreTest, PrunesTheOldestVersionsBeyondTheLimit) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 3, envelope("a"));
  std::vector<std::string> ids;
  AddedVersion last;
  // Each call overwrites last, so it ends up describing the fifth upload only.
  for (int i = 0; i < 5; ++i) ids.push_back(add_version(owner, vault, &last));
  EXPECT_EQ(last.version_number, 5);
  ASSERT_EQ(last.pruned_object_keys.size(), 1u);
  // With a limit of 3, the fourth upload pushes out version 1 and the fifth version 2. The second
  // id is therefore the one key reported here. The store only names such keys, and deleting the
  // objects is left to the caller.
  EXPECT_EQ(last.pruned_object_keys[0], "vaults/" + vault + "/versions/" + ids[1]);

  auto versions = meta->list_versions(owner, vault);
  ASSERT_EQ(versions->size(), 3u);
  EXPECT_EQ((*versions)[2].version_number, 3);
  // Counts every upload ever made, pruned ones included, so numbers are not used twice.
  EXPECT_EQ(meta->get_vault(owner, vault)->total_version_count, 5);

  // Lowering the limit prunes at once, without waiting for an upload: of versions 3, 4 and 5 only
  // the last stays, and two keys come back.
  VaultMetaUpdate lower;
  lower.max_versions = 1;
  auto pruned = meta->update_vault_meta(owner, vault, lower, ++now);
  ASSERT_TRUE(pruned);
  EXPECT_EQ(pruned->size(), 2u);
  versions = meta->list_versions(owner, vault);
  ASSERT_EQ(versions->size(), 1u);
  EXPECT_EQ((*versions)[0].id, ids[4]);

  std::string key;
  // The current version cannot be deleted by itself. The next line asks for one that pruning has
  // already removed.
  EXPECT_EQ(meta->delete_version(owner, vault, ids[4], &key), DeleteVersionResult::is_current);
  EXPECT_EQ(meta->delete_version(owner, vault, ids[0], &key), DeleteVersionResult::not_found);
}

// Every call takes the owner along with the vault id, and a wrong owner gets the same answer as a
// missing vault. A new call on the store that takes an owner belongs in this list.
TEST_F(StoreTest, CallsForAnotherOwnersVaultFindNothing) {
  const std::string alice = add_user("alice");
  const std::string bob = add_user("bob");
  const std::string vault = add_vault(alice, 50, envelope("a"));
  const std::string v1 = add_version(alice, vault);
  std::string key;
  EXPECT_FALSE(meta->get_vault(bob, vault));
  EXPECT_FALSE(meta->list_versions(bob, vault));
  EXPECT_FALSE(meta->get_version(bob, vault, v1));
  EXPECT_FALSE(meta->add_version(bob, vault, {new_uuid(), "k", 1, "s", 1}));
  EXPECT_FALSE(meta->update_vault_keys(bob, vault, {"t", envelope("b")}, 1));
  EXPECT_FALSE(meta->update_vault_meta(bob, vault, {}, 1));
  EXPECT_EQ(meta->delete_version(bob, vault, v1, &key), DeleteVersionResult::not_found);
  EXPECT_FALSE(meta->delete_vault(bob, vault));
  AttachmentRecord a;
  a.id = new_uuid();
  a.vault_id = vault;
  a.object_key = "k";
  EXPECT_FALSE(meta->create_attachment(bob, a));
  // Bob's attempts, the deletions included, have left the version in place.
  EXPECT_EQ(meta->list_versions(alice, vault)->size(), 1u);
}

TEST_F(StoreTest, ConcurrentUploadsGetDistinctNumbersAndRespectTheLimit) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 10, envelope("a"));
  std::atomic<int> pruned{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Times such as 304 for thread 3, upload 4 do not follow the order in which the uploads
        // arrive, so the version number cannot be taken from the time.
        NewVersion nv{new_uuid(), "", 1, "s", t * 100 + i};
        nv.object_key = "k/" + nv.id;
        auto added = meta->add_version(owner, vault, nv);
        // Inside the lambda a failed ASSERT ends only this thread's work; the join below still
        // happens.
        ASSERT_TRUE(added);
        pruned += static_cast<int>(added->pruned_object_keys.size());
      }
    });
  }
  for (auto& th : threads) th.join();
  auto versions = meta->list_versions(owner, vault);
  ASSERT_EQ(versions->size(), 10u);
  // Eight threads with ten uploads each make 80 versions; 10 are kept, so 70 must have been
  // reported as pruned, none twice and none left out. The numbers kept are 71 to 80.
  EXPECT_EQ(pruned.load(), 70);
  EXPECT_EQ((*versions)[0].version_number, 80);
  EXPECT_EQ((*versions)[9].version_number, 71);
  EXPECT_EQ(meta->get_vault(owner, vault)->total_version_count, 80);
}

TEST_F(StoreTest, AFailedChangeLeavesNoPartOfItBehind) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 50, envelope("a"));
  // The expiry lies far ahead; the token is here only because its lookup also answers the owner's
  // vaults_revision.
  meta->insert_tokens({{"t", owner, TokenKind::access, 1LL << 60}});
  const std::int64_t before = meta->find_token("t", TokenKind::access, 0)->vaults_revision;

  // The colour is written before the mode that the schema refuses.
  VaultMetaUpdate u;
  u.vault_color = std::optional<std::string>("#ff0000");
  u.vault_labels = std::vector<std::string>{"changed"};
  u.vault_sharing_mode = "everyone";
  // The update has to be one transaction. Without it the new colour would stay behind although the
  // caller was told that the change had failed.
  EXPECT_THROW(meta->update_vault_meta(owner, vault, u, ++now), std::runtime_error);

  const auto v = meta->get_vault(owner, vault);
  EXPECT_FALSE(v->vault_color);
  EXPECT_TRUE(v->vault_labels.empty());
  EXPECT_EQ(v->vault_sharing_mode, "private");
  // The revision goes back along with the fields, so nobody is told of a change that did not take
  // place.
  EXPECT_EQ(meta->find_token("t", TokenKind::access, 0)->vaults_revision, before);
}

TEST_F(StoreTest, DeletingAUserRemovesEverythingAndAnswersItsObjects) {
  const std::string alice = add_user("alice");
  const std::string bob = add_user("bob");
  const std::string vault = add_vault(alice, 50, envelope("a"));
  add_version(alice, vault);
  AttachmentRecord a;
  a.id = new_uuid();
  a.vault_id = vault;
  a.object_key = "vaults/" + vault + "/attachments/" + a.id;
  ASSERT_TRUE(meta->create_attachment(alice, a));
  meta->insert_tokens({{"hash-a", alice, TokenKind::access, 1'000'000'000}});
  meta->insert_tokens({{"hash-b", bob, TokenKind::access, 1'000'000'000}});
  ASSERT_TRUE(meta->patch_settings_json(alice, R"({"locale":"fr"})", 1000));

  auto keys = meta->delete_user(alice);
  ASSERT_TRUE(keys);
  // One key for the version and one for the attachment. They have to be returned here, because the
  // records that name them are gone after the call.
  EXPECT_EQ(keys->size(), 2u);
  EXPECT_FALSE(meta->find_token("hash-a", TokenKind::access, 0));
  EXPECT_TRUE(meta->find_token("hash-b", TokenKind::access, 0));
  EXPECT_FALSE(meta->get_vault(alice, vault));
  EXPECT_FALSE(meta->settings_json(alice));
  // A user who no longer exists gives no list at all, which differs from an empty list.
  EXPECT_FALSE(meta->delete_user(alice));
  // The name is free again, in any case.
  add_user("ALICE");
}

TEST_F(StoreTest, TokensAreFoundByKindUntilTheyExpire) {
  const std::string alice = add_user("alice");
  meta->insert_tokens({{"h1", alice, TokenKind::access, 100}});
  // The expiry is the first moment at which the token is no longer valid: 99 passes and 100 does
  // not.
  EXPECT_TRUE(meta->find_token("h1", TokenKind::access, 99));
  EXPECT_FALSE(meta->find_token("h1", TokenKind::refresh, 99));
  EXPECT_FALSE(meta->find_token("h1", TokenKind::access, 100));
  meta->delete_expired_tokens(100);
  // Asking for time 0 rules out the expiry check, so a miss proves that the row itself was
  // deleted.
  EXPECT_FALSE(meta->find_token("h1", TokenKind::access, 0));
}

// Lookups are remembered between writes: each write below comes right after a
// lookup that was answered from memory, and the next one must see it.
TEST_F(StoreTest, ARememberedTokenLookupFollowsEveryWriteAndExpiry) {
  const std::string alice = add_user("alice");
  const std::string bob = add_user("bob");
  meta->insert_tokens({{"ta", alice, TokenKind::access, 100}, {"tb", bob, TokenKind::access, 1000}});
  // The first lookup reads the database and the second may come from memory; both have to agree.
  const auto first = meta->find_token("ta", TokenKind::access, 10);
  ASSERT_TRUE(first);
  ASSERT_EQ(meta->find_token("ta", TokenKind::access, 10)->vaults_revision, first->vaults_revision);

  add_vault(alice, 50, envelope("a"));
  EXPECT_GT(meta->find_token("ta", TokenKind::access, 10)->vaults_revision, first->vaults_revision);
  // The remembered entry still has to be held against the time of each call.
  EXPECT_FALSE(meta->find_token("ta", TokenKind::access, 100)) << "answered past its expiry";

  ASSERT_TRUE(meta->find_token("tb", TokenKind::access, 10));
  ASSERT_TRUE(meta->delete_user(bob));
  EXPECT_FALSE(meta->find_token("tb", TokenKind::access, 10)) << "a removed user's token still answered";

  // Two threads reading while a third ends the session: once the delete has
  // returned, no reader is let in.
  meta->insert_tokens({{"tc", alice, TokenKind::access, 1000}});
  std::atomic<bool> deleted{false};
  std::atomic<int> late{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) {
        // The flag is read before the lookup. Read afterwards, it could turn true between a
        // rightful hit and the check, and the test would count a late answer that was none.
        const bool after = deleted.load();
        if (meta->find_token("tc", TokenKind::access, 10) && after) ++late;
      }
    });
  }
  // The cut-off of 1000 removes the token, while the readers ask for time 10, when it would still
  // be valid. Only the delete can stop them, not the expiry check.
  meta->delete_expired_tokens(1000);
  // Set only after the delete has returned, so a reader that sees it knows that the delete is
  // finished.
  deleted = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(late.load(), 0);
  EXPECT_FALSE(meta->find_token("tc", TokenKind::access, 10));
}

TEST_F(StoreTest, SettingsPatchesMergeAndRefuseOversizedRecords) {
  const std::string alice = add_user("alice");
  // The last argument limits the size of the merged record, not of the patch alone.
  ASSERT_TRUE(meta->patch_settings_json(alice, R"({"a":1,"b":"x"})", 100));
  ASSERT_TRUE(meta->patch_settings_json(alice, R"({"b":"y"})", 100));
  EXPECT_EQ(json::parse(*meta->settings_json(alice)), json({{"a", 1}, {"b", "y"}}));
  // The 200 letters push the record beyond 100, so the patch is refused and the stored settings
  // stay as they were.
  EXPECT_FALSE(meta->patch_settings_json(alice, R"({"c":")" + std::string(200, 'z') + "\"}", 100));
  EXPECT_EQ(json::parse(*meta->settings_json(alice)), json({{"a", 1}, {"b", "y"}}));
}

TEST_F(StoreTest, SchemaIsAppliedOnceAndDataSurvivesReopening) {
  const std::string alice = add_user("alice");
  const std::string vault = add_vault(alice, 50, envelope("a"));
  add_version(alice, vault);
  // One process at a time: a second store on the open file is refused.
  EXPECT_THROW(SqliteMetadataStore(dir.path() / "test.db", 2), std::runtime_error);
  // Closes the store and with it the hold on the file; the second open would throw otherwise. From
  // here on meta is null, so the fixture's helpers must not be called.
  meta.reset();
  SqliteMetadataStore reopened(dir.path() / "test.db", 2);
  EXPECT_EQ(reopened.list_versions(alice, vault)->size(), 1u);
  // Names are found whatever their case, which is also why the list of users cannot hold both
  // spellings.
  EXPECT_EQ(reopened.find_user_by_name("Alice")->id, alice);
}

TEST(FileObjectStoreTest, WritesBecomeVisibleWholeOnCommitOnly) {
  TempDir dir;
  FileObjectStore store(dir.path());
  {
    // The writer goes out of scope without a commit, as it does when an upload breaks off.
    auto w = store.create("vaults/a/versions/b");
    w->write("half");
    EXPECT_FALSE(store.open("vaults/a/versions/b"));
  }  // abandoned: nothing remains, not even the temporary file
  EXPECT_FALSE(store.open("vaults/a/versions/b"));
  // The folders made for the key stay; only the unfinished file has to go.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "vaults" / "a" / "versions"));

  auto w = store.create("vaults/a/versions/b");
  w->write("hello ");
  w->write("world");
  // Until this call the two writes are not visible under the key; after it a reader gets all 11
  // bytes.
  w->commit();
  auto r = store.open("vaults/a/versions/b");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 11u);
  std::string buf(11, '\0');
  EXPECT_EQ(r->read(0, buf.data(), buf.size()), 11u);
  EXPECT_EQ(buf, "hello world");

  // The copy has to stand on its own: the source is removed next and the copy still has its full
  // size.
  store.copy("vaults/a/versions/b", "vaults/a/attachments/c");
  store.remove("vaults/a/versions/b");
  EXPECT_FALSE(store.open("vaults/a/versions/b"));
  EXPECT_EQ(store.open("vaults/a/attachments/c")->size(), 11u);
  store.remove("vaults/a/versions/b");  // missing: no error

  // Keys become paths below the store's folder, so create refuses those that climb out, start at
  // the root or hold an empty part. Upper case is refused too.
  for (const char* bad : {"../x", "/etc/passwd", "a//b", "a/../b", "A"}) {
    EXPECT_THROW(store.create(bad), std::invalid_argument) << bad;
  }
}

TEST(FileObjectStoreTest, WritesCutOffByACrashAreClearedAtStart) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "vaults" / "a");
  // Laid down before the store exists, since the clearing is done by its constructor. The name has
  // the form of a temporary file, while c beside it is a finished object and must survive with its
  // five bytes.
  std::ofstream(dir.path() / "vaults" / "a" / "b.tmp-0123456789abcdef") << "half";
  std::ofstream(dir.path() / "vaults" / "a" / "c") << "whole";
  FileObjectStore store(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "vaults" / "a" / "b.tmp-0123456789abcdef"));
  EXPECT_EQ(store.open("vaults/a/c")->size(), 5u);
}

}  // namespace
}  // namespace cbn::svc::testing
