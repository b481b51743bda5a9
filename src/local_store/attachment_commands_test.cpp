// Attachments: Base64 in, bytes on disk, Base64 out.
#include <gtest/gtest.h>

#include "common/base64.h"
#include "local_store/commands.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::Op;
using testing::StoreTest;

TEST(PayloadBase64Test, DecodesCanonicalTextOnly) {
  // The expected texts fix which fault wins when several apply. In "QR==" the R stands for 17,
  // binary 010001; one output byte uses only its top two bits, so the set bit below them makes the
  // text non-canonical. "Q!JDQUJ\n" reports the '!' at offset 1, but with one character more the
  // lone ninth character is reported first, at offset 8.
  const std::pair<const char*, const char*> faults[] = {
      {"QQ", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"QU-D", "Invalid symbol 45, offset 2."},
      {"QU_D", "Invalid symbol 95, offset 2."},
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      {"Q!JDQUJ\n", "Invalid symbol 33, offset 1."},
      {"Q!JDQUJD\n", "Invalid symbol 10, offset 8."},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"QQ==QUJD", "Invalid symbol 61, offset 2."},
      {"QQ=A", "Invalid symbol 61, offset 2."},
      {"QUJD=", "Invalid symbol 61, offset 4."},
  };
  for (const auto& [text, description] : faults) {
    SCOPED_TRACE(text);
    Base64Error fault;
    EXPECT_FALSE(cbn::base64_decode(text, &fault));
    EXPECT_EQ(fault.message, description);
  }
  // "/+8A" covers both symbols that differ from the URL-safe alphabet: 63, 62, 60, 0 are the bits
  // 111111 111110 111100 000000, regrouped as ff ef 00.
  const std::pair<const char*, std::vector<std::uint8_t>> good[] = {
      {"", {}}, {"QQ==", {'A'}}, {"QUI=", {'A', 'B'}}, {"QUJD", {'A', 'B', 'C'}}, {"/+8A", {0xff, 0xef, 0x00}},
  };
  for (const auto& [text, bytes] : good) {
    auto result = cbn::base64_decode(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(*result, bytes);
  }
}

class AttachmentTest : public StoreTest {};

// The vault id is in no index, so attachments do not depend on the vault being listed. The second
// save is empty and shorter than the first, which shows that the old bytes do not linger, and the
// tree check shows that no temporary sibling stays behind.
TEST_F(AttachmentTest, RoundTripsAndReplacesWhole) {
  ASSERT_TRUE(save_local_attachment(app_, "not-in-index", "__vault_preview", "AAECAwQ=").ok());
  EXPECT_EQ(*get_local_attachment(app_, "not-in-index", "__vault_preview"), "AAECAwQ=");
  // The length 5 is given because the content starts with a zero byte, which would otherwise end
  // the string at once.
  EXPECT_EQ(slurp(vaults() / "attachments" / "not-in-index" / "__vault_preview.bin"), std::string("\0\1\2\3\4", 5));
  ASSERT_TRUE(save_local_attachment(app_, "not-in-index", "__vault_preview", "").ok());
  EXPECT_EQ(*get_local_attachment(app_, "not-in-index", "__vault_preview"), "");
  EXPECT_EQ(tree(vaults() / "attachments"),
            (std::vector<std::string>{"not-in-index/", "not-in-index/__vault_preview.bin"}));
}

// Rows with more than one fault pin the order of the checks: payload first, then attachment id,
// then vault id. "v/.." with "a.b" and a broken payload therefore answers the Base64 text, and
// "v.x" with "a.b" names the attachment.
TEST_F(AttachmentTest, RefusalsWriteNothing) {
  struct Case {
    const char* vault;
    const char* attachment;
    const char* data;
    const char* error;
  } cases[] = {
      {"v", "a", "AAE", "Invalid: invalid base64 payload: Invalid padding"},
      {"v/..", "a.b", "AA\n==", "Invalid: invalid base64 payload: Invalid symbol 10, offset 2."},
      {"v", "a.b", "AAE=", "Invalid: invalid attachment id"},
      {"v.x", "a.b", "AAE=", "Invalid: invalid attachment id"},
      {"v.x", "a", "AAE=", "Invalid: invalid vault id"},
      {"v", "", "AAE=", "Invalid: invalid attachment id"},
      {"v", "a b", "AAE=", "Invalid: invalid attachment id"},
  };
  // A first command sets the storage up, so the final check is about the attachments folder alone.
  ASSERT_TRUE(list_local_vaults(app_).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(save_local_attachment(app_, c.vault, c.attachment, c.data).error().display(), c.error);
  }
  EXPECT_EQ(get_local_attachment(app_, "v", std::string(129, 'a')).error().display(), "Invalid: invalid attachment id");
  // "never" passes the id rule, so this answer comes from the missing file and not from the id
  // check.
  EXPECT_EQ(get_local_attachment(app_, "v", "never").error().display(), "Not found: attachment never");
  EXPECT_FALSE(std::filesystem::exists(vaults() / "attachments"));
}

TEST_F(AttachmentTest, ReadBackIsCompared) {
  // A disk that answers other bytes than were written is caught.
  fs_.hook = [&](Op op, const std::filesystem::path& p) {
    // Only the final name matches, as the temporary sibling ends in a UUID. The two bytes of
    // "AAE=" are cut to one just before the read-back, so the size comparison fails.
    if (op == Op::Read && testing::ends_with(p, "x.bin")) {
      std::filesystem::resize_file(p, 1);
    }
    return std::error_code{};
  };
  EXPECT_EQ(save_local_attachment(app_, "v", "x", "AAE=").error().display(),
            "Invalid: attachment x did not read back intact");
  fs_.hook = [](Op op, const std::filesystem::path& p) {
    return op == Op::Read && testing::ends_with(p, "y.bin") ? testing::eio() : std::error_code{};
  };
  EXPECT_EQ(save_local_attachment(app_, "v", "y", "AAE=").error().display(),
            "IO error: Input/output error (os error 5)");
}

}  // namespace
}  // namespace cbn::local_store
