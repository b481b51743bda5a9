// Identifier rules, error texts, directories, the configuration file,
// atomic replacement and the first-use initialisation of a user directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "local_store/clock.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/layout.h"
#include "local_store/storage_init.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::ends_with;
using testing::Op;
using testing::StoreTest;

// The page keeps its short text; the log says which operation on which path
// failed, with the errno.
TEST(FileErrorLog, NamesTheOperationThePathAndTheErrno) {
  // The two paths are picked for two different errors: an existing directory cannot be read as a
  // file, and a file cannot be created below a folder that does not exist.
  const auto dir = std::filesystem::temp_directory_path();
  const auto missing = dir / "cbn-no-such-folder" / "index.json";
  std::string bytes;
  ::testing::internal::CaptureStderr();
  // The calls return an error_code, so true here means that the call failed. The log alone is not
  // enough, because the caller must get the error as well.
  EXPECT_TRUE(real_file_system().read_file(dir, bytes));
  EXPECT_TRUE(real_file_system().write_file(missing, {}, false));
  FileInfo info;
  EXPECT_TRUE(real_file_system().stat(missing, info));
  // Fetching the text also ends the capture, so all three calls have to come before it.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("local store: read " + dir.string() + ": Is a directory (errno 21)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("local store: write " + missing.string() + ": No such file or directory (errno 2)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("local store: stat"), std::string::npos) << "a missing file is an answer, not a failure";
}

TEST(IdRulesTest, FileIds) {
  // The length limit is tested on both sides, 128 accepted and 129 refused. A dot is refused
  // anywhere in an id, which rules out ".." and file extensions alike, and a letter outside ASCII
  // is refused although it is a letter. The entry with the zero byte passes its length 3, since a
  // plain literal would end at "a" and become a valid id.
  const std::pair<std::string, bool> cases[] = {
      {"a-b_C9", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"", false},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
      {"..", false},
      {"\xc3\xa9", false},
      {std::string("a\0b", 3), false},
      {"__vault_preview", true},
  };
  for (const auto& [id, ok] : cases) {
    SCOPED_TRACE(id);
    auto result = validate_file_id("vault", id);
    EXPECT_EQ(result.ok(), ok);
    // The error is read only for refused ids. Its text is the same for all of them and does not
    // repeat the id.
    if (!ok) {
      EXPECT_EQ(result.error().display(), "Invalid: invalid vault id");
    }
  }
  // The first argument only supplies the noun in the message; "a.b" is refused for an attachment
  // just as for a vault.
  EXPECT_EQ(validate_file_id("attachment", "a.b").error().display(), "Invalid: invalid attachment id");
}

TEST(IdRulesTest, UserNames) {
  // User names are much freer than file ids: spaces, inner dots, accented letters and 300
  // characters pass. What is refused would break a single path component: the two dot names, both
  // kinds of slash and a zero byte. " alice " is valid as it stands, with its spaces.
  const std::pair<std::string, bool> cases[] = {
      {"alice", true},
      {" alice ", true},
      {"a.b", true},
      {"\xc3\xa9mile", true},
      {std::string(300, 'n'), true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) {
    SCOPED_TRACE(name);
    auto result = validate_username(name);
    EXPECT_EQ(result.ok(), ok);
    // Unlike the message for ids, this one repeats the name, including an embedded zero byte, so
    // the comparison is made on whole strings and not on C strings.
    if (!ok) {
      EXPECT_EQ(result.error().display(), "Invalid username: " + name);
    }
  }
}

TEST(IdRulesTest, NewIdsAreLowerCaseVersion4Uuids) {
  // The fixed 4 opening the third group is the UUID version, and 8, 9, a or b opening the fourth
  // holds the variant bits. Upper case digits would not match.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  // A set drops duplicates, so one repeated id among the 200 would leave its size at 199 or less.
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The texts are compared in full because callers receive them as they are. The prefix comes from
// the kind of error and not from the subject: a bad MAC key is reported as "Not found", and a
// damaged attachment as "Invalid".
TEST(ErrorTextTest, EachKindHasItsPrefix) {
  EXPECT_EQ(LocalStoreError::io_errno(ENOENT).display(), "IO error: No such file or directory (os error 2)");
  EXPECT_EQ(LocalStoreError::io_text(texts::kStorageFolderEmpty).display(),
            "IO error: Storage folder path cannot be empty");
  EXPECT_EQ(LocalStoreError::json("missing field `x` at line 1 column 2").display(),
            "JSON error: missing field `x` at line 1 column 2");
  EXPECT_EQ(LocalStoreError::absent(texts::vault_not_found("v1")).display(), "Not found: vault v1");
  EXPECT_EQ(LocalStoreError::absent(texts::blob_not_found("v1")).display(), "Not found: blob for vault v1");
  EXPECT_EQ(LocalStoreError::absent(texts::attachment_not_found("a")).display(), "Not found: attachment a");
  EXPECT_EQ(LocalStoreError::absent(texts::profile_not_found("bob")).display(), "Not found: profile for bob");
  EXPECT_EQ(LocalStoreError::absent(std::string(texts::kBadMacKeyHex)).display(), "Not found: bad mac key hex");
  EXPECT_EQ(LocalStoreError::invalid_username("..").display(), "Invalid username: ..");
  EXPECT_EQ(LocalStoreError::invalid(texts::attachment_not_intact("a")).display(),
            "Invalid: attachment a did not read back intact");
  EXPECT_EQ(LocalStoreError::invalid(texts::invalid_base64_payload("Invalid padding")).display(),
            "Invalid: invalid base64 payload: Invalid padding");
  EXPECT_EQ(LocalStoreError::io_text(texts::kFileTooSmall).display(), "IO error: file too small");
  EXPECT_EQ(LocalStoreError::io_text(texts::kTruncatedFile).display(), "IO error: truncated file");
  EXPECT_EQ(LocalStoreError::io_text(texts::kUnknownPath).display(), "IO error: unknown path");
  // The command error is the display text as one JSON string.
  EXPECT_EQ(LocalStoreError::json("a \"b\" \\ c").to_command_error(), R"("JSON error: a \"b\" \\ c")");
}

TEST(ClockTest, FractionsHaveThreeSixOrNineDigitsOnlyWhenNotZero) {
  using namespace std::chrono;
  // The base falls on a whole second, so the first case shows no fraction at all. Each later case
  // adds the smallest unit that needs the next width: 120 ms gives three digits, 1 µs gives six
  // and 5 ns gives nine. UTC is written as +00:00, not as Z.
  const sys_seconds base = sys_days{year{2026} / 12 / 15} + hours{8};
  EXPECT_EQ(format_rfc3339(base), "2026-12-15T08:00:00+00:00");
  EXPECT_EQ(format_rfc3339(base + milliseconds{120}), "2026-12-15T08:00:00.120+00:00");
  EXPECT_EQ(format_rfc3339(base + microseconds{1}), "2026-12-15T08:00:00.000001+00:00");
  // The cast brings the sum to the clock's own duration. The expected nine digits need a clock
  // that counts nanoseconds; a coarser one would cut the 5 ns to zero.
  EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(base + nanoseconds{5})),
            "2026-12-15T08:00:00.000000005+00:00");
}

class LayoutTest : public StoreTest {};

// The order matters: root_dir only works out a path, so the folder must still be missing after it,
// while local_dir creates the folder it returns. With no configuration written, the user is
// "default".
TEST_F(LayoutTest, DefaultRootAndUserDirectory) {
  auto root = root_dir(app_);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(*root, data_dir() / "local");
  EXPECT_FALSE(std::filesystem::exists(*root));  // root_dir creates nothing
  auto user = local_dir(app_);
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(*user, user_dir());
  EXPECT_TRUE(std::filesystem::is_directory(user_dir()));
}

TEST_F(LayoutTest, OverrideIsTrimmedAndBlankMeansNone) {
  // The first field is the folder override, the second the active user. The three bytes at the end
  // are U+3000, the ideographic space, so trimming has to know Unicode blanks and not just ASCII
  // ones.
  ASSERT_TRUE(write_config(app_, {" \t/srv/vaults\xe3\x80\x80 ", std::nullopt}).ok());
  EXPECT_EQ(*root_dir(app_), "/srv/vaults");
  ASSERT_TRUE(write_config(app_, {"   ", std::nullopt}).ok());
  EXPECT_EQ(*root_dir(app_), data_dir() / "local");
  // A relative override is kept as written and is not resolved against another folder.
  ASSERT_TRUE(write_config(app_, {"relative/dir", std::nullopt}).ok());
  EXPECT_EQ(*root_dir(app_), "relative/dir");
}

TEST_F(LayoutTest, UnknownDirectoriesAndBadActiveUsers) {
  // This handle knows neither a configuration nor a data folder, so every path built from it fails
  // before the disk is touched.
  const AppHandle homeless = AppHandle::with_user_dirs(std::nullopt, std::nullopt, &fs_);
  EXPECT_EQ(config_path(homeless).error().display(), "IO error: unknown path");
  EXPECT_EQ(ensure_storage_initialized(homeless).error().display(), "IO error: unknown path");
  // write_config stores the name unchecked. It is judged when local_dir turns it into a path, so a
  // bad name in the file blocks the user's folder and does not fall back to "default".
  ASSERT_TRUE(write_config(app_, {std::nullopt, ".."}).ok());
  EXPECT_EQ(local_dir(app_).error().display(), "Invalid username: ..");
  ASSERT_TRUE(write_config(app_, {std::nullopt, ""}).ok());
  EXPECT_EQ(ensure_storage_initialized(app_).error().display(), "Invalid username: ");
}

TEST_F(LayoutTest, EnvironmentFollowsXdgRules) {
  // The value is copied into a string at once, because the pointer from getenv may become invalid
  // when setenv replaces the variable.
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", "/home/tester", 1);
  setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  // One variable is absolute and one relative, so a single handle shows both outcomes: the
  // configuration folder follows XDG, the data folder falls back to .local/share under HOME.
  const AppHandle app = AppHandle::from_environment();
  EXPECT_EQ(*app.app_config_dir(), "/xdg/config/com.cobaltnest.desktop");
  EXPECT_EQ(*app.app_data_dir(), "/home/tester/.local/share/com.cobaltnest.desktop");
  // The environment belongs to the whole process, so these values would otherwise reach later
  // tests. Removing them also sets up the next check, the .config fallback.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*AppHandle::from_environment().app_config_dir(), "/home/tester/.config/com.cobaltnest.desktop");
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(LayoutTest, WritingTheConfigurationKeepsTheOtherField) {
  ASSERT_TRUE(write_config(app_, {"/media/Vaults", std::nullopt}).ok());
  // Changing one field means reading the whole configuration, setting the field and writing
  // everything back. A fresh object with only the user name would lose the folder override.
  auto config = read_config(app_);
  config->active_username = "alice";
  ASSERT_TRUE(write_config(app_, *config).ok());
  EXPECT_EQ(slurp(config_dir() / "local_store_config.json"), fixture_text("config_both_set.json"));
  // This file lacks one known key and has one unknown key. After a read and a write the missing
  // key appears as null and the unknown one is gone, so a round trip does not preserve foreign
  // keys.
  put(config_dir() / "local_store_config.json", R"({"active_username":"bob","unknown":1})");
  ASSERT_TRUE(write_config(app_, *read_config(app_)).ok());
  EXPECT_EQ(slurp(config_dir() / "local_store_config.json"),
            "{\n  \"storage_dir_override\": null,\n  \"active_username\": \"bob\"\n}");
}

TEST_F(LayoutTest, ABrokenConfigurationFailsEveryPathOperation) {
  put(config_dir() / "local_store_config.json", "");
  EXPECT_EQ(root_dir(app_).error().display(), "JSON error: EOF while parsing a value at line 1 column 0");
  // The byte 0xff cannot occur in UTF-8. The failure counts as an IO error and not a JSON error,
  // although the text around it is well formed JSON.
  put(config_dir() / "local_store_config.json", "{\"active_username\": \"\xff\"}");
  EXPECT_EQ(local_dir(app_).error().display(), "IO error: stream did not contain valid UTF-8");
}

TEST_F(LayoutTest, AtomicWriteGoesThroughAFlushedTemporarySibling) {
  // Neither "new" nor "folder" exists yet, so the write must also create the missing parents.
  const auto target = root_ / "new" / "folder" / "index.json";
  ASSERT_TRUE(write_bytes_atomic(fs_, target, std::string_view("abc")).ok());
  EXPECT_EQ(slurp(target), "abc");
  // Exactly one write is expected, and it goes to the temporary name. A second would mean that the
  // target itself had been written in place.
  ASSERT_EQ(fs_.writes.size(), 1u);
  const std::string temp = fs_.writes[0].path.filename().string();
  EXPECT_TRUE(std::regex_match(
      temp, std::regex(R"(index\.tmp-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")))
      << temp;
  // The content has to be flushed before the rename. Otherwise a crash could leave the new name
  // pointing at data that never reached the disk.
  EXPECT_TRUE(fs_.writes[0].flush);
  ASSERT_FALSE(fs_.synced_dirs.empty());
  // The rename is an entry in the parent folder, so that folder is synced too, or the replacement
  // might not survive a power loss.
  EXPECT_EQ(fs_.synced_dirs.back(), target.parent_path());
  // rfind with position 0 tests for a prefix. The temporary name replaces only the last extension,
  // so "a.b.md" gives "a.b.tmp-…", while the leading dot of ".hidden" does not start an extension
  // and the whole name stays.
  EXPECT_EQ(temporary_sibling(root_ / "noext").filename().string().rfind("noext.tmp-", 0), 0u);
  EXPECT_EQ(temporary_sibling(root_ / ".hidden").filename().string().rfind(".hidden.tmp-", 0), 0u);
  EXPECT_EQ(temporary_sibling(root_ / "a.b.md").filename().string().rfind("a.b.tmp-", 0), 0u);
}

TEST_F(LayoutTest, AFailedAtomicWriteLeavesTheTargetAsItWas) {
  const auto target = root_ / "t" / "file.json";
  put(target, "old");
  // Only the rename fails. The temporary file has been written by then, so this run also covers
  // its removal.
  fs_.hook = [](Op op, const std::filesystem::path&) {
    return op == Op::Rename ? testing::eio() : std::error_code{};
  };
  EXPECT_EQ(write_bytes_atomic(fs_, target, std::string_view("new")).error().display(),
            "IO error: Input/output error (os error 5)");
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(tree(target.parent_path()), std::vector<std::string>{"file.json"});  // no temporary left
  // The hook is cleared so that the next failure comes from the operating system: a file cannot be
  // renamed over a directory.
  fs_.hook = nullptr;
  // A folder standing at the target: the rename fails for real.
  std::filesystem::create_directories(root_ / "d" / "dir.json");
  EXPECT_FALSE(write_bytes_atomic(fs_, root_ / "d" / "dir.json", std::string_view("x")).ok());
  EXPECT_EQ(tree(root_ / "d"), std::vector<std::string>{"dir.json/"});
}

TEST_F(LayoutTest, StoreFilesAndFoldersArePrivateToTheUser) {
  // With a umask of 0 nothing is masked out, so the modes seen below are those the store asked
  // for. The umask applies to the whole process and is put back right after the call.
  const mode_t old = ::umask(0);
  ASSERT_TRUE(ensure_storage_initialized(app_).ok());
  ::umask(old);
  // Folders must be 0700 and files 0600, with no bit for group or others. The check includes the
  // parents made on the way, not just the user's own folder.
  for (const auto& dir : {config_dir(), data_dir(), user_dir(), vaults()}) {
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all) << dir;
  }
  for (const auto& file : {user_dir() / "meta.json", vaults() / "index.json"}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
  }
}

TEST_F(LayoutTest, InitialisationLaysDownMetaAndEmptyIndexOnce) {
  ASSERT_TRUE(ensure_storage_initialized(app_).ok());
  // The lock file belongs to the expected result: taking the index lock creates index.lock, and it
  // stays after the lock is released.
  EXPECT_EQ(tree(user_dir()),
            (std::vector<std::string>{"meta.json", "vaults/", "vaults/index.json", "vaults/index.lock"}));
  const std::string meta = slurp(user_dir() / "meta.json");
  EXPECT_TRUE(std::regex_match(
      meta, std::regex("\\{\n  \"schema_version\": 1,\n  \"last_migrated_at\": "
                       "\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?\\+00:00\"\n\\}")))
      << meta;
  EXPECT_EQ(slurp(vaults() / "index.json"), fixture_text("index_empty.json"));
  // Forgetting the writes of the first run makes the list count the second run alone. It must stay
  // empty: an existing meta.json at schema 1 and an existing index are left alone.
  fs_.writes.clear();
  ASSERT_TRUE(ensure_storage_initialized(app_).ok());
  EXPECT_TRUE(fs_.writes.empty());
}

TEST_F(LayoutTest, InitialisationUpgradesSchemaZeroOnlyAndNeverReadsTheIndex) {
  put(user_dir() / "meta.json", R"({"schema_version": 0, "last_migrated_at": "old"})");
  // Unreadable content shows that only the existence of the index is checked. Parsing it would
  // fail here, and replacing it would destroy data.
  put(vaults() / "index.json", "corrupt");
  ASSERT_TRUE(ensure_storage_initialized(app_).ok());
  // Offset 4 is the first key of the indented form: an opening brace, a line break and two spaces
  // come before it. The old time must be gone, because the upgrade sets a new one.
  EXPECT_EQ(slurp(user_dir() / "meta.json").find("\"schema_version\": 1"), 4u);
  EXPECT_EQ(slurp(user_dir() / "meta.json").find("old"), std::string::npos);
  EXPECT_EQ(slurp(vaults() / "index.json"), "corrupt");

  // Only version 0 is upgraded. A higher version is left byte for byte, including the key this
  // code does not know; writing it back would drop that key.
  put(user_dir() / "meta.json", R"({"schema_version": 7, "last_migrated_at": "x", "more": 1})");
  ASSERT_TRUE(ensure_storage_initialized(app_).ok());
  EXPECT_EQ(slurp(user_dir() / "meta.json"), R"({"schema_version": 7, "last_migrated_at": "x", "more": 1})");

  // The file is parsed before its version is looked at, so a missing field is an error even when
  // no upgrade is due. Column 21 is the closing brace, where the object ends without the field.
  put(user_dir() / "meta.json", R"({"schema_version": 1})");
  EXPECT_EQ(ensure_storage_initialized(app_).error().display(),
            "JSON error: missing field `last_migrated_at` at line 1 column 21");
}

}  // namespace
}  // namespace cbn::local_store
