// Reading and writing the store's JSON files: the exact bytes written, and
// the exact messages a damaged file produces.
#include <gtest/gtest.h>

#include "local_store/record_json.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::StoreTest;

std::string fixture(const std::string& name) { return StoreTest::fixture_text(name); }

// One input for parse_config. The error text leaves out the "JSON error: " prefix, which the loop
// adds, and the last two fields are compared only when no error is expected.
struct ConfigCase {
  const char* text;
  const char* error;  // nullptr: reads
  std::optional<std::string> override_dir;
  std::optional<std::string> user;
};

TEST(ConfigFileTest, ReadsEveryAcceptedFormAndRejectsTheRest) {
  const ConfigCase cases[] = {
      {"{}", nullptr, std::nullopt, std::nullopt},
      {" \r\n\t{ } \n", nullptr, std::nullopt, std::nullopt},
      {"[null,null]", nullptr, std::nullopt, std::nullopt},
      {"[\" /x \",\"bob\"]", nullptr, " /x ", "bob"},
      {R"({"active_username":"al ice","extra":{"deep":[1,2,{"x":null}]},"storage_dir_override":null})", nullptr,
       std::nullopt, "al ice"},
      {"", "EOF while parsing a value at line 1 column 0", {}, {}},
      {"null", "invalid type: unit value, expected struct LocalStoreConfig at line 1 column 4", {}, {}},
      {"\n\n  7", "invalid type: integer `7`, expected struct LocalStoreConfig at line 3 column 3", {}, {}},
      {"[null]", "invalid length 1, expected struct LocalStoreConfig with 2 elements at line 1 column 6", {}, {}},
      {"[null,null,null]", "trailing characters at line 1 column 12", {}, {}},
      {R"({"active_username": "a", "active_username": "b"})",
       "duplicate field `active_username` at line 1 column 42",
       {},
       {}},
      {R"({"active_username": 5})", "invalid type: integer `5`, expected a string at line 1 column 21", {}, {}},
      {"{} x", "trailing characters at line 1 column 4", {}, {}},
      {R"({"active_username": "a",})", "trailing comma at line 1 column 25", {}, {}},
      {R"({"active_username" "a"})", "expected `:` at line 1 column 20", {}, {}},
      {R"({"a": "\q"})", "invalid escape at line 1 column 9", {}, {}},
      {"{\"a\": \"x\ny\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0",
       {},
       {}},
  };
  for (const auto& c : cases) {
    // Adds the input text to a failure message, since all cases share the same assertions.
    SCOPED_TRACE(c.text);
    auto result = parse_config(c.text);
    if (c.error == nullptr) {
      // A failed ASSERT leaves the whole test, so the values below are not read from a failed
      // result; the remaining cases are then not run either.
      ASSERT_TRUE(result.ok()) << result.error().display();
      EXPECT_EQ(result->storage_dir_override, c.override_dir);
      EXPECT_EQ(result->active_username, c.user);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().display(), std::string("JSON error: ") + c.error);
    }
  }
}

// A missing key is noticed only at the closing brace, column 21 in the first input. The value -3
// is refused at its own last digit, which also happens to be column 21.
TEST(MetaFileTest, BothKeysAreRequired) {
  EXPECT_EQ(parse_meta(R"({"schema_version": 1})").error().display(),
            "JSON error: missing field `last_migrated_at` at line 1 column 21");
  EXPECT_EQ(parse_meta("[1]").error().display(),
            "JSON error: invalid length 1, expected struct LocalStoreMeta with 2 elements at line 1 column 3");
  EXPECT_EQ(parse_meta(R"({"schema_version": -3, "last_migrated_at": "x"})").error().display(),
            "JSON error: invalid value: integer `-3`, expected u32 at line 1 column 21");
  // The array form fills the fields by position. The timestamp is kept as plain text and not
  // checked as a date, so any string reads.
  auto meta = parse_meta(R"([7, "whenever"])");
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->schema_version, 7u);
  EXPECT_EQ(meta->last_migrated_at, "whenever");
}

// A complete record in object form, with one key's raw JSON value replaced
// (or the key dropped when the value is empty).
std::string vault_json(const std::string& key = "", const std::string& raw = "") {
  const std::pair<const char*, const char*> fields[] = {
      {"id", "\"v1\""},
      {"title_encrypted", "\"t\""},
      {"eph_classical_public", "\"c\""},
      {"eph_pq_ciphertext", "\"p\""},
      {"wrapped_dek", "\"w\""},
      {"vault_color", "null"},
      {"vault_note_encrypted", "null"},
      {"vault_sharing_mode", "\"private\""},
      {"vault_encryption_mode", "\"standard\""},
      {"max_versions", "50"},
      {"created_at", "\"c1\""},
      {"updated_at", "\"u1\""},
      {"entry_mac", "null"},
  };
  std::string out = "{";
  for (const auto& [k, v] : fields) {
    // With the default arguments the key is "", which matches no field, so the complete record
    // comes out unchanged.
    std::string value = k == key ? raw : v;
    if (value.empty()) continue;
    // The comma depends on what has been written, not on the loop position, so dropping "id" gives
    // {"title_encrypted":"t",... with no stray comma at the front.
    if (out.size() > 1) out += ",";
    out += std::string("\"") + k + "\":" + value;
  }
  return out + "}";
}

// Tells an absent key from a null one. The two mode fields fall back to a default when absent but
// refuse null, while the color, note and MAC may be absent and keep an empty string as a value of
// its own.
TEST(VaultRecordTest, DefaultsApplyOnlyToAbsentKeys) {
  auto absent = parse_vault_meta(vault_json("vault_sharing_mode", ""));
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(absent->vault_sharing_mode, "private");
  auto no_enc = parse_vault_meta(vault_json("vault_encryption_mode", ""));
  ASSERT_TRUE(no_enc.ok());
  EXPECT_EQ(no_enc->vault_encryption_mode, "standard");

  for (const char* key : {"vault_sharing_mode", "vault_encryption_mode"}) {
    auto null_mode = parse_vault_meta(vault_json(key, "null"));
    ASSERT_FALSE(null_mode.ok());
    EXPECT_NE(null_mode.error().display().find("invalid type: unit value, expected a string"), std::string::npos);
  }
  for (const char* key : {"vault_color", "vault_note_encrypted", "entry_mac"}) {
    auto dropped = parse_vault_meta(vault_json(key, ""));
    ASSERT_TRUE(dropped.ok()) << key;
    // The raw value here is the two quote characters, an empty JSON string; an empty raw value
    // would make vault_json drop the key instead.
    auto empty = parse_vault_meta(vault_json(key, "\"\""));
    ASSERT_TRUE(empty.ok()) << key;
    // Picks the member that belongs to the key under test. The std::string wrappers make the
    // comparison look at the characters rather than at pointers.
    EXPECT_EQ(key == std::string("entry_mac")     ? empty->entry_mac
              : key == std::string("vault_color") ? empty->vault_color
                                                  : empty->vault_note_encrypted,
              std::optional<std::string>(""));
  }
}

TEST(VaultRecordTest, MaxVersionsMustBeAnUnsigned32BitInteger) {
  // 4294967295 is 2^32 - 1, the largest value that fits, and one more is refused by value. A
  // fraction or an exponent makes the number floating point, so 1e2 is a wrong type although it
  // equals 100, and it is echoed as 100.0. A leading zero is already bad JSON.
  const std::pair<const char*, const char*> cases[] = {
      {"0", nullptr},
      {"4294967295", nullptr},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"1e2", "invalid type: floating point `100.0`, expected u32"},
      {"\"7\"", "invalid type: string \"7\", expected u32"},
      {"null", "invalid type: unit value, expected u32"},
      {"01", "invalid number"},
  };
  for (const auto& [raw, error] : cases) {
    SCOPED_TRACE(raw);
    auto result = parse_vault_meta(vault_json("max_versions", raw));
    if (error == nullptr) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The column number itself is left unchecked.
      EXPECT_EQ(result.error().display().rfind(std::string("JSON error: ") + error + " at line 1 column ", 0), 0u)
          << result.error().display();
    }
  }
}

TEST(VaultRecordTest, RequiredKeysAndRepeatsAreNamed) {
  // The five keys left out of this list are the two modes, which have defaults, and the three that
  // may be null.
  for (const char* key : {"id", "title_encrypted", "eph_classical_public", "eph_pq_ciphertext", "wrapped_dek",
                          "max_versions", "created_at", "updated_at"}) {
    auto result = parse_vault_meta(vault_json(key, ""));
    ASSERT_FALSE(result.ok()) << key;
    EXPECT_EQ(result.error().display().rfind(std::string("JSON error: missing field `") + key + "` at line 1", 0), 0u);
  }
  // Column 14 is the closing quote of the second "id": the repeat is refused before its value is
  // read and before the other missing keys are noticed.
  const std::string twice = "{\"id\":\"a\",\"id\":\"b\"}";
  EXPECT_EQ(parse_vault_meta(twice).error().display(), "JSON error: duplicate field `id` at line 1 column 14");
}

// Position decides the field here, so the MAC can be left off only because it comes last. The
// message still speaks of 13 elements, the full count, and column 9 is the closing bracket of the
// short array.
TEST(VaultRecordTest, ArrayFormNeedsTwelveElementsAndMayOmitTheMac) {
  const std::string twelve = R"(["v","t","c","p","w",null,null,"s","e",3,"c1","u1"])";
  auto read = parse_vault_meta(twelve);
  ASSERT_TRUE(read.ok()) << read.error().display();
  EXPECT_EQ(read->vault_sharing_mode, "s");
  EXPECT_EQ(read->max_versions, 3u);
  EXPECT_FALSE(read->entry_mac.has_value());
  EXPECT_EQ(parse_vault_meta(R"(["v","t"])").error().display(),
            "JSON error: invalid length 2, expected struct LocalVaultMeta with 13 elements at line 1 column 9");
}

TEST(VaultRecordTest, ContainerBytesMustHoldUtf8Strings) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so the string must be refused even though its
  // quotes and the JSON around it are well formed.
  std::string bytes = vault_json("title_encrypted", "\"\xff\"");
  auto result = parse_vault_meta(bytes);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display().rfind("JSON error: invalid unicode code point", 0), 0u);
}

TEST(VaultIndexFileTest, VaultsIsARequiredArrayAndTheFirstBadRecordStopsTheRead) {
  EXPECT_EQ(parse_vault_index("{}").error().display(), "JSON error: missing field `vaults` at line 1 column 2");
  EXPECT_EQ(parse_vault_index(R"({"vaults": null})").error().display(),
            "JSON error: invalid type: unit value, expected a sequence at line 1 column 15");
  EXPECT_EQ(parse_vault_index("[]").error().display(),
            "JSON error: invalid length 0, expected struct VaultIndex with 1 element at line 1 column 2");
  auto bad = parse_vault_index("{\n  \"vaults\": [\n    {\"id\": \"x\"}\n  ]\n}");
  EXPECT_EQ(bad.error().display(), "JSON error: missing field `title_encrypted` at line 3 column 15");
  // An unknown key beside "vaults" is skipped, not refused.
  auto extra = parse_vault_index("{\"vaults\": [" + vault_json() + "], \"other\": true}");
  ASSERT_TRUE(extra.ok());
  EXPECT_EQ(extra->vaults.size(), 1u);
}

TEST(VaultIndexFileTest, NestingDeeperThan128LevelsIsRefused) {
  // The outer object is itself one level, so depth - 1 arrays supply the rest: nested(128) is 127
  // arrays inside one object. They sit under an unknown key, which shows that skipped values count
  // towards the limit too.
  const auto nested = [](int depth) {
    return "{\"vaults\": [], \"x\": " + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  EXPECT_TRUE(parse_vault_index(nested(128)).ok());
  auto deep = parse_vault_index(nested(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().display().rfind("JSON error: recursion limit exceeded at line 1", 0), 0u);
}

// Must stay equal to both profile fixtures and to the array literal in the next test; a change to
// one value has to be made in all of them.
LocalProfile sample_profile() {
  return {"alice", "c2FsdA==", {65536, 3, 4}, "Y3Br", "cHFwaw==", "Y3Nr", "cHFzaw==", 2, "2026-01-02T03:04:05.678Z"};
}

TEST(ProfileFileTest, ReadsBothFormsAndRefusesRepeatsAtEitherLevel) {
  auto pretty = parse_profile(fixture("profile_pretty.json"));
  ASSERT_TRUE(pretty.ok());
  EXPECT_EQ(*pretty, sample_profile());
  auto array = parse_profile(
      R"(["alice","c2FsdA==",[65536,3,4],"Y3Br","cHFwaw==","Y3Nr","cHFzaw==",2,"2026-01-02T03:04:05.678Z"])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(*array, sample_profile());
  // Column 42 is the opening quote of "extra", the tenth element: the nine fields are already
  // filled, so whatever follows the comma is surplus.
  EXPECT_EQ(parse_profile(R"(["a","s",[1,2,3],"c","p","cs","ps",1,"t","extra"])").error().display(),
            "JSON error: trailing characters at line 1 column 42");
  auto inner = parse_profile(R"({"argon2_params": {"m_cost": 1, "m_cost": 2}})");
  // Columns run through the whole document, not from the start of the inner object: the second
  // "m_cost" ends at byte 40 of the full text.
  EXPECT_EQ(inner.error().display(), "JSON error: duplicate field `m_cost` at line 1 column 40");
  EXPECT_EQ(parse_profile(R"({"argon2_params": [1, 2]})").error().display(),
            "JSON error: invalid length 2, expected struct Argon2Params with 3 elements at line 1 column 24");
}

TEST(GoldenBytesTest, EveryFileKindIsWrittenByteForByte) {
  // The serializers are compared with stored files, so a change in spacing, key order or escaping
  // fails here even if the result would still parse to the same values.
  EXPECT_EQ(serialize_config({"/media/Vaults", "alice"}), fixture("config_both_set.json"));
  EXPECT_EQ(serialize_config({}), fixture("config_none.json"));
  EXPECT_EQ(serialize_meta({1, "2026-12-15T08:00:00.123+00:00"}), fixture("meta.json"));
  EXPECT_EQ(serialize_vault_index({}), fixture("index_empty.json"));
  EXPECT_EQ(serialize_mac_key_file({"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"}),
            fixture("mac_key.json"));
  EXPECT_EQ(serialize_profile(sample_profile(), true), fixture("profile_pretty.json"));
  EXPECT_EQ(serialize_profile(sample_profile(), false), fixture("profile_compact.json"));
  // Reading this index and writing it back must give the same bytes, so no field may be lost,
  // reordered or escaped differently on the way.
  auto index = parse_vault_index(fixture("index_stamped.json"));
  ASSERT_TRUE(index.ok()) << index.error().display();
  EXPECT_EQ(serialize_vault_index(*index), fixture("index_stamped.json"));
  EXPECT_EQ(serialize_vault_meta(index->vaults[0], false), fixture("vault_meta_compact.json"));
  // The literal is split after \x01 and \x7f because the next letters, c and d, are hex digits and
  // would be taken into the escape. The title mixes a quote, a backslash, control characters, DEL,
  // and two- and four-byte UTF-8 characters.
  EXPECT_EQ(index->vaults[1].title_encrypted,
            "q\"uote\\back\nline\ttab\x01"
            "ctl\x7f"
            "del \xc3\xa9 \xf0\x9f\xa6\x8a /");
}

// Replies go through to_json, not the file serializers, yet are held against the same compact
// fixtures, so the two paths cannot drift apart in key order.
TEST(GoldenBytesTest, RepliesKeepTheRecordKeyOrder) {
  EXPECT_EQ(sample_profile().to_json().dump(), fixture("profile_compact.json"));
  auto index = parse_vault_index(fixture("index_stamped.json"));
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->vaults[0].to_json().dump(), fixture("vault_meta_compact.json"));
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((LocalStorageDirInfo{"/x", true}.to_json().dump()), R"({"path":"/x","is_override":true})");
  // The total of 12 differs from the single vault's 9 bytes, so the test shows that the stored
  // total is written out and not summed again.
  LocalStorageSummary summary{{{"a", "t", 1, 9}}, 12};
  EXPECT_EQ(summary.to_json().dump(),
            R"({"vaults":[{"id":"a","title_encrypted":"t","version_count":1,"total_bytes":9}],"total_bytes":12})");
}

}  // namespace
}  // namespace cbn::local_store
