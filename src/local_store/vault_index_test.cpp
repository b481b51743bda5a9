// The index's entry MAC: stamped on every write, checked only by the
// integrity command, under a per-user key kept beside the index.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <regex>

#include "common/base64.h"
#include "local_store/commands.h"
#include "local_store/index_lock.h"
#include "local_store/record_json.h"
#include "local_store/vault_index.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::StoreTest;

// Drives the store through its public commands, while edit_index and put change the files
// directly, so a test can compare what the store stamped with what is on disk.
class EntryMacTest : public StoreTest {
 protected:
  std::string create(const std::string& title = "dGl0bGU=") {
    auto id = save_local_vault(app_, title, "ZWNw", "cHFj", "ZGVr");
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : "";
  }
  LocalVaultMeta stored(const std::string& id) {
    auto meta = get_local_vault_detail(app_, id);
    EXPECT_TRUE(meta.ok());
    return *meta;
  }
  // A command that fails outright is recorded as a test failure and then read as NotFound, so the
  // comparison in the calling test still has a value.
  VaultIntegrityResult verify(const std::string& id) {
    auto result = verify_local_vault_integrity(app_, id);
    EXPECT_TRUE(result.ok()) << result.error().display();
    return result.ok() ? *result : VaultIntegrityResult::NotFound;
  }
  // Edits the index file behind the store's back.
  void edit_index(const std::function<void(VaultIndex&)>& change) {
    // Goes through parse and serialize but not write_index, so nothing is re-stamped: each
    // entry_mac stays as it was unless the change itself touches it.
    auto index = parse_vault_index(slurp(vaults() / "index.json"));
    ASSERT_TRUE(index.ok());
    change(*index);
    put(vaults() / "index.json", serialize_vault_index(*index));
  }
};

TEST_F(EntryMacTest, MatchesAnIndependentHmacOverTheFiveCoveredFields) {
  // The key must be in place before write_index runs, or the stamps could not match the fixture.
  // It has to hold the same bytes 0 to 31 that are rebuilt below.
  put(user_dir() / "index_mac_key.json", fixture_text("mac_key.json"));
  auto index = parse_vault_index(fixture_text("index_stamped.json"));
  ASSERT_TRUE(index.ok());
  // Colours and stale MACs are overwritten by the stamping.
  index->vaults[0].vault_color = "red";
  index->vaults[0].entry_mac = "stale";
  index->vaults[1].entry_mac.reset();
  {
    // write_index relies on its caller for the lock; the inner block gives it up as soon as the
    // write is done.
    const auto lock = lock_index(app_);
    ASSERT_TRUE(write_index(app_, *index).ok());
  }
  // Byte equality proves three things at once: the colour was cleared, the stale MAC was replaced
  // and the missing one was filled in.
  EXPECT_EQ(slurp(vaults() / "index.json"), fixture_text("index_stamped.json"));
  EXPECT_EQ(index->vaults[0].vault_color, "red");  // the caller's copy is untouched

  // Recomputed here with OpenSSL directly from the documented message.
  std::vector<std::uint8_t> key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  // This is the caller's entry, whose entry_mac was reset above. That does not matter here, since
  // the MAC message does not include entry_mac.
  const LocalVaultMeta& m = index->vaults[1];
  const std::string message =
      m.id + "|" + m.title_encrypted + "|" + m.eph_classical_public + "|" + m.eph_pq_ciphertext + "|" + m.wrapped_dek;
  unsigned char tag[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), 32, reinterpret_cast<const unsigned char*>(message.data()), message.size(), tag, &len);
  EXPECT_EQ(compute_entry_mac(key, m), cbn::base64_encode(std::span<const std::uint8_t>(tag, len)));
  // The line above uses base64_encode on its expected side too; the literal also pins the final
  // text, independent of any helper.
  EXPECT_EQ(compute_entry_mac(key, m), "cwtaKkHQ665++yvyBbvHkvGg6RunO7X4yfJu5dZ0o6A=");
}

TEST_F(EntryMacTest, OnlyTitleAndEnvelopeFieldsMoveTheMac) {
  const std::string id = create();
  const std::string first = *stored(id).entry_mac;
  // An HMAC-SHA256 tag has 32 bytes: ten groups of three plus two left over, so 11 base64 groups,
  // 44 characters, the last one a single "=".
  EXPECT_EQ(first.size(), 44u);
  EXPECT_EQ(first.back(), '=');

  VaultMetaUpdate uncovered;
  uncovered.vault_note_encrypted = "bm90ZQ==";
  uncovered.vault_sharing_mode = "shared";
  uncovered.vault_encryption_mode = "e2e";
  uncovered.max_versions = 7;
  ASSERT_TRUE(update_local_vault_meta(app_, id, uncovered).ok());
  ASSERT_TRUE(save_local_vault_blob(app_, id, {1, 2}).ok());  // moves updated_at
  EXPECT_EQ(*stored(id).entry_mac, first);

  using Field = std::optional<std::string> VaultMetaUpdate::*;
  std::string previous = first;
  // Pointers to members let one loop set a different field each round. The updates add up in the
  // stored record, so each MAC is compared with the one before it, not with the first.
  for (Field field : {&VaultMetaUpdate::title_encrypted, &VaultMetaUpdate::eph_classical_public,
                      &VaultMetaUpdate::eph_pq_ciphertext, &VaultMetaUpdate::wrapped_dek}) {
    VaultMetaUpdate covered;
    // The same text serves all four fields because create() stored something different in each, so
    // every round really changes the MAC message.
    covered.*field = "Y2hhbmdlZA==";
    ASSERT_TRUE(update_local_vault_meta(app_, id, covered).ok());
    const std::string now = *stored(id).entry_mac;
    EXPECT_NE(now, previous);
    EXPECT_EQ(verify(id), VaultIntegrityResult::Ok);
    previous = now;
  }
}

TEST_F(EntryMacTest, IntegrityAnswersEachOfItsFourResults) {
  EXPECT_EQ(verify("anything"), VaultIntegrityResult::NotFound);  // fresh store
  const std::string a = create();
  // The edits below take vaults[0] as a and vaults[1] as b, so they depend on the index keeping
  // creation order.
  const std::string b = create();
  EXPECT_EQ(verify(a), VaultIntegrityResult::Ok);
  EXPECT_EQ(to_json(verify(a)).dump(), "\"ok\"");
  std::string upper = a;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Ids are matched case-sensitively: the upper-case form is an unknown vault, not a damaged one.
  EXPECT_EQ(verify(upper), VaultIntegrityResult::NotFound);

  // The title changes but the stored MAC still covers the old one, which is what Tampered reports.
  edit_index([&](VaultIndex& index) { index.vaults[0].title_encrypted = "Zm9yZ2Vk"; });
  EXPECT_EQ(verify(a), VaultIntegrityResult::Tampered);
  edit_index([&](VaultIndex& index) { index.vaults[0].eph_pq_ciphertext = "Zm9yZ2Vk"; });
  EXPECT_EQ(verify(a), VaultIntegrityResult::Tampered);
  // An absent MAC has a result of its own and is not counted as a mismatch.
  edit_index([&](VaultIndex& index) { index.vaults[1].entry_mac.reset(); });
  EXPECT_EQ(verify(b), VaultIntegrityResult::MissingMac);
  EXPECT_EQ(to_json(VaultIntegrityResult::MissingMac).dump(), "\"missing_mac\"");

  // Any index write re-stamps every record from its fields as they stand.
  VaultMetaUpdate nothing;
  // Even an update with no fields set rewrites the index, so the edited title and envelope of a
  // get a matching MAC. Ok therefore only says that an entry is unchanged since the last index
  // write.
  ASSERT_TRUE(update_local_vault_meta(app_, b, nothing).ok());
  EXPECT_EQ(verify(a), VaultIntegrityResult::Ok);
  EXPECT_EQ(verify(b), VaultIntegrityResult::Ok);

  std::filesystem::remove(user_dir() / "index_mac_key.json");
  // With the key file gone, the check creates a new key, and the MACs made under the old one no
  // longer match.
  EXPECT_EQ(verify(a), VaultIntegrityResult::Tampered);
  EXPECT_TRUE(std::filesystem::exists(user_dir() / "index_mac_key.json"));
}

TEST_F(EntryMacTest, KeyFileIsCompactPrivateAndMadeOfTwoUuids) {
  create();
  const std::string text = slurp(user_dir() / "index_mac_key.json");
  // 64 hex digits plus the 14 characters of {"mac_key":""} make 78, so there is no room for spaces
  // or a final newline.
  ASSERT_EQ(text.size(), 78u);
  std::smatch m;
  // The raw string needs the delimiter "re" because the pattern itself contains )" and would
  // otherwise end there.
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"re(\{"mac_key":"([0-9a-f]{64})"\})re")));
  const std::string hex = m[1];
  // Each UUID gives 32 hex digits without dashes. Its version digit is at 12 and its variant digit
  // at 16, so the second UUID has them at 32 + 12 = 44 and 32 + 16 = 48.
  EXPECT_EQ(hex[12], '4');
  EXPECT_EQ(hex[44], '4');
  EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos);
  EXPECT_NE(std::string("89ab").find(hex[48]), std::string::npos);
  EXPECT_EQ(std::filesystem::status(user_dir() / "index_mac_key.json").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(EntryMacTest, KeyFileForms) {
  const std::string id = create();
  std::string upper = R"({"mac_key":")" + std::string(64, 'A') + R"("})";
  put(user_dir() / "index_mac_key.json", upper);
  EXPECT_TRUE(update_local_vault_meta(app_, id, {}).ok());
  EXPECT_EQ(slurp(user_dir() / "index_mac_key.json"), upper);  // never normalised
  EXPECT_EQ(verify(id), VaultIntegrityResult::Ok);

  put(user_dir() / "index_mac_key.json", R"({"mac_key":""})");
  EXPECT_TRUE(update_local_vault_meta(app_, id, {}).ok());
  EXPECT_EQ(*stored(id).entry_mac, compute_entry_mac({}, stored(id)));

  // One key has an odd number of digits, the other the full 64 characters but two that are not
  // hex; both end in the same error.
  for (const std::string& bad : {std::string(63, 'a'), std::string(62, 'a') + "zz"}) {
    put(user_dir() / "index_mac_key.json", R"({"mac_key":")" + bad + R"("})");
    EXPECT_EQ(update_local_vault_meta(app_, id, {}).error().display(), "Not found: bad mac key hex");
    EXPECT_EQ(save_local_vault(app_, "t", "e", "p", "w").error().display(), "Not found: bad mac key hex");
    // Listing and reading details do not need the key, so a bad key file blocks writes but not
    // these reads.
    EXPECT_TRUE(list_local_vaults(app_).ok());
    EXPECT_TRUE(get_local_vault_detail(app_, id).ok());
  }
  // The text is 12 characters long, so the error's column 12 is the closing brace, where the
  // object ends without the field.
  put(user_dir() / "index_mac_key.json", R"({"key":"00"})");
  EXPECT_EQ(verify_local_vault_integrity(app_, id).error().display(),
            "JSON error: missing field `mac_key` at line 1 column 12");
}

}  // namespace
}  // namespace cbn::local_store
