// The vault container file: export, import, and what a damaged file does.
#include <gtest/gtest.h>

#include "local_store/commands.h"
#include "local_store/record_json.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::Op;
using testing::StoreTest;

// The declared length is separate from the record text so that a test can make them disagree:
// container(10, "{}", "") promises ten bytes of record and holds two.
std::string container(std::uint32_t declared, std::string_view meta, std::string_view content) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((declared >> shift) & 0xFF));
  return out.append(meta).append(content);
}

class ContainerTest : public StoreTest {
 protected:
  // Sets sharing mode, version limit and note to values other than the defaults, so an import that
  // fell back to "private" or 50 would be caught.
  std::string create() {
    auto id = save_local_vault(app_, "dGl0bGU=", "ZWNw", "cHFj", "ZGVr");
    EXPECT_TRUE(id.ok());
    VaultMetaUpdate u;
    u.vault_note_encrypted = "bm90ZQ==";
    u.vault_sharing_mode = "shared";
    u.max_versions = 9;
    EXPECT_TRUE(update_local_vault_meta(app_, *id, u).ok());
    return *id;
  }
};

TEST_F(ContainerTest, ExportThenImportMakesASecondVaultWithTheSameSealedData) {
  const std::string id = create();
  // Holds a zero byte and bytes above 127, which would be damaged if content were handled as text
  // anywhere on the way.
  const std::vector<std::uint8_t> content{0, 1, 2, 250, 255};
  ASSERT_TRUE(save_local_vault_blob(app_, id, content).ok());
  // Neither "out" nor "new folder" exists yet, so export has to create the parent directories.
  const auto file = root_ / "out" / "new folder" / "vault.cbn";
  ASSERT_TRUE(export_vault_file(app_, id, file.string()).ok());

  const std::string bytes = slurp(file);
  const LocalVaultMeta original = *get_local_vault_detail(app_, id);
  const std::string meta = serialize_vault_meta(original, false);
  // Rebuilds the file from the stored record to fix the format byte for byte. The explicit length
  // 5 keeps the leading NUL from ending the content.
  EXPECT_EQ(bytes, container(static_cast<std::uint32_t>(meta.size()), meta, std::string("\0\1\2\xfa\xff", 5)));

  auto imported = import_vault_file(app_, file.string());
  ASSERT_TRUE(imported.ok()) << imported.error().display();
  EXPECT_NE(*imported, id);
  const LocalVaultMeta copy = *get_local_vault_detail(app_, *imported);
  EXPECT_EQ(copy.created_at, copy.updated_at);
  EXPECT_NE(copy.created_at, original.created_at);
  EXPECT_FALSE(copy.vault_color.has_value());
  // These fields must survive unchanged: the sealed title and keys are opaque to the store, which
  // could not rebuild them.
  for (auto field :
       {&LocalVaultMeta::title_encrypted, &LocalVaultMeta::eph_classical_public, &LocalVaultMeta::eph_pq_ciphertext,
        &LocalVaultMeta::wrapped_dek, &LocalVaultMeta::vault_sharing_mode, &LocalVaultMeta::vault_encryption_mode}) {
    EXPECT_EQ(copy.*field, original.*field);
  }
  EXPECT_EQ(copy.vault_note_encrypted, original.vault_note_encrypted);
  EXPECT_EQ(copy.max_versions, 9u);
  EXPECT_EQ(*get_local_vault_blob(app_, *imported), content);
  // The copy has another id, and the id is part of the MAC, so this holds just because import
  // stamps the record anew.
  EXPECT_EQ(*verify_local_vault_integrity(app_, *imported), VaultIntegrityResult::Ok);

  // Exporting over an existing file replaces it.
  ASSERT_TRUE(save_local_vault_blob(app_, id, {42}).ok());
  ASSERT_TRUE(export_vault_file(app_, id, file.string()).ok());
  // Content ends the file, so its single byte 42, or 0x2a, must come last.
  EXPECT_EQ(slurp(file).back(), '\x2a');
}

TEST_F(ContainerTest, LegacyContentEmptyContentAndAForeignMac) {
  const std::string legacy = create();
  put(vaults() / (legacy + ".bin"), "old bytes");
  const std::string none = create();
  ASSERT_TRUE(export_vault_file(app_, legacy, (root_ / "legacy.cbn").string()).ok());
  ASSERT_TRUE(export_vault_file(app_, none, (root_ / "none.cbn").string()).ok());
  // "old bytes" has 9 characters, so the last 9 bytes of the file are the content taken from the
  // .bin file.
  EXPECT_EQ(slurp(root_ / "legacy.cbn").substr(slurp(root_ / "legacy.cbn").size() - 9), "old bytes");

  auto empty = import_vault_file(app_, (root_ / "none.cbn").string());
  ASSERT_TRUE(empty.ok());
  // No content in the container means no content file, so the imported vault reads as one whose
  // content was not saved yet.
  EXPECT_FALSE(std::filesystem::exists(vaults() / (*empty + ".md")));

  std::string meta = serialize_vault_meta(*get_local_vault_detail(app_, none), false);
  const std::string mac = *get_local_vault_detail(app_, none)->entry_mac;
  // The replacement is shorter than the real MAC, so the declared length below is taken from the
  // changed text. Import ignores the MAC it finds, which lets a vault from a store with another
  // key come in.
  meta.replace(meta.find(mac), mac.size(), "d3Jvbmc=");
  put(root_ / "foreign.cbn", container(static_cast<std::uint32_t>(meta.size()), meta, "c"));
  auto foreign = import_vault_file(app_, (root_ / "foreign.cbn").string());
  ASSERT_TRUE(foreign.ok());
  EXPECT_EQ(*verify_local_vault_integrity(app_, *foreign), VaultIntegrityResult::Ok);

  EXPECT_EQ(export_vault_file(app_, "nope", (root_ / "x.cbn").string()).error().display(), "Not found: vault nope");
  EXPECT_FALSE(std::filesystem::exists(root_ / "x.cbn"));
}

TEST_F(ContainerTest, MalformedContainersAreRefusedAndNothingIsWritten) {
  const std::string id = create();
  const std::string meta = serialize_vault_meta(*get_local_vault_detail(app_, id), false);
  std::string no_created = meta;
  // Renaming the key keeps the JSON well formed, so the parser gets as far as noticing that the
  // field is missing.
  no_created.replace(no_created.find("\"created_at\""), std::string("\"created_at\"").size(), "\"made_at\"");
  std::string bad_id = meta;
  // Cuts the 6 characters of "id":" with the 36 of the UUID and the closing quote, and puts the
  // bare number 7 there. With the opening brace, that digit is column 7 of the text.
  bad_id.replace(bad_id.find("\"id\":\""), 6 + 36 + 1, "\"id\":7");
  // The last case swaps the second character of the id for 0xC3, which opens a two-byte UTF-8
  // sequence that the hex digit or dash after it cannot complete. The length stays the same.
  const std::pair<std::string, std::string> cases[] = {
      {"", "IO error: file too small"},
      {"\x01\x00\x00", "IO error: file too small"},
      {container(10, "{}", ""), "IO error: truncated file"},
      {container(0xFFFFFFFF, meta, "x"), "IO error: truncated file"},
      {container(2, "{}", "content"), "JSON error: missing field `id` at line 1 column 2"},
      {container(3, "{x}", ""), "JSON error: key must be a string at line 1 column 2"},
      {container(static_cast<std::uint32_t>(meta.size() + 2), meta + " x", ""),
       "JSON error: trailing characters at line 1 column " + std::to_string(meta.size() + 2)},
      {container(static_cast<std::uint32_t>(no_created.size()), no_created, "c"),
       "JSON error: missing field `created_at`"},
      {container(static_cast<std::uint32_t>(bad_id.size()), bad_id, "c"),
       "JSON error: invalid type: integer `7`, expected a string at line 1 column 7"},
      {container(static_cast<std::uint32_t>(meta.size()), meta.substr(0, 8) + "\xc3" + meta.substr(9), ""),
       "JSON error: invalid unicode code point"},
  };
  const std::string index_before = slurp(vaults() / "index.json");
  const auto files_before = tree(vaults());
  for (const auto& [bytes, error] : cases) {
    SCOPED_TRACE(error);
    put(root_ / "in.cbn", bytes);
    auto result = import_vault_file(app_, (root_ / "in.cbn").string());
    ASSERT_FALSE(result.ok());
    // Compares the start of the message alone, so a case may leave out the position that the
    // parser adds.
    EXPECT_EQ(result.error().display().substr(0, error.size()), error);
    EXPECT_EQ(slurp(vaults() / "index.json"), index_before);
    EXPECT_EQ(tree(vaults()), files_before);
  }
  EXPECT_EQ(import_vault_file(app_, (root_ / "missing.cbn").string()).error().display(),
            "IO error: No such file or directory (os error 2)");
}

TEST_F(ContainerTest, OnlyAbsolutePathsAndRegularFiles) {
  const std::string id = create();
  EXPECT_EQ(export_vault_file(app_, id, "relative.cbn").error().display(), "Invalid: path must be absolute");
  EXPECT_EQ(import_vault_file(app_, "relative.cbn").error().display(), "Invalid: path must be absolute");
  EXPECT_EQ(import_vault_file(app_, root_.string()).error().display(), "IO error: not a regular file");
  // A device that never ends: the import must be refused by file type, as reading it would not
  // return.
  EXPECT_EQ(import_vault_file(app_, "/dev/zero").error().display(), "IO error: not a regular file");
  EXPECT_FALSE(std::filesystem::exists("relative.cbn"));
}

// A container larger than import takes is never written: every exported file
// can be imported back. Sparse files keep the sizes cheap.
TEST_F(ContainerTest, ExportAndImportShareOneSizeBound) {
  // Repeats the limit in the container code, so the two have to change together.
  constexpr std::uintmax_t kBound = 512ull << 20;
  const std::string id = create();
  const std::string meta = serialize_vault_meta(*get_local_vault_detail(app_, id), false);
  ASSERT_TRUE(save_local_vault_blob(app_, id, {1}).ok());
  // Makes the container one byte too large: 4 + meta.size() + (kBound - 4 - meta.size() + 1) =
  // kBound + 1. Growing the file this way stores no real data.
  std::filesystem::resize_file(vaults() / (id + ".md"), kBound - 4 - meta.size() + 1);
  bool content_read = false;
  // This hook just watches: it returns no error, so the refusal comes from the size check itself.
  fs_.hook = [&](Op op, const std::filesystem::path& p) {
    if (op == Op::Read && testing::ends_with(p, ".md")) content_read = true;
    return std::error_code{};
  };
  const auto out = root_ / "big.cbn";
  EXPECT_EQ(export_vault_file(app_, id, out.string()).error().display(), "IO error: file too large");
  EXPECT_FALSE(content_read) << "an oversized vault is refused before it is read";
  EXPECT_FALSE(std::filesystem::exists(out));

  put(out, "");
  std::filesystem::resize_file(out, kBound + 1);
  EXPECT_EQ(import_vault_file(app_, out.string()).error().display(), "IO error: file too large");
  fs_.hook = nullptr;
  EXPECT_EQ(list_local_vaults(app_)->size(), 1u);
}

TEST_F(ContainerTest, ImportWritesContentBeforeTheRecordAndUndoesItWhenTheIndexFails) {
  const std::string id = create();
  ASSERT_TRUE(save_local_vault_blob(app_, id, {1, 2, 3}).ok());
  ASSERT_TRUE(export_vault_file(app_, id, (root_ / "v.cbn").string()).ok());
  std::vector<std::string> order;
  fs_.hook = [&](Op op, const std::filesystem::path& p) {
    // Each atomic write ends in one rename, so the recorded targets give the order in which files
    // took effect.
    if (op != Op::Rename) return std::error_code{};
    order.push_back(p.filename().string());
    return testing::ends_with(p, "index.json") ? testing::eio() : std::error_code{};
  };
  EXPECT_EQ(import_vault_file(app_, (root_ / "v.cbn").string()).error().display(),
            "IO error: Input/output error (os error 5)");
  fs_.hook = nullptr;
  ASSERT_EQ(order.size(), 2u);
  EXPECT_NE(order[0].find(".md"), std::string::npos);
  EXPECT_EQ(order[1], "index.json");
  // The original content file is the one .md file left, so the imported content was removed again.
  // A UUID starts with 0-9 or a-f and so sorts before "index.json".
  EXPECT_EQ(tree(vaults()), (std::vector<std::string>{id + ".md", "index.json", "index.lock"}));
  EXPECT_EQ(list_local_vaults(app_)->size(), 1u);
}

}  // namespace
}  // namespace cbn::local_store
