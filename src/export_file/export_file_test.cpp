/*
 * Checks how a suggested name is decoded, how the dialog's filter follows from a name, and how a
 * save ends when it is refused, cancelled, completed or failed. RecordingDialog takes the place of
 * the native dialog, while the writer is the real replacing_file_writer. Tests that reach the disk
 * do so in a TempDir of their own, which lets them count what is left behind. Table rows are named
 * in the failure message, so a broken row can be told from its neighbours.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/base64.h"
#include "export_file/export_file.h"

namespace cbn::export_file {
namespace {

namespace fs = std::filesystem;

// Encodes raw bytes without checking them, so tests can also send names that are not UTF-8.
std::vector<HeaderField> name_header(std::string_view name) { return {{"x-file-name", base64_encode(name)}}; }

// Answers each call with the choice fixed at construction, where nullopt plays a cancel. The call
// count and the last request stay public for the tests to inspect.
class RecordingDialog final : public SaveDialog {
 public:
  explicit RecordingDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  std::optional<std::string> choose(const SaveDialogRequest& request) override {
    ++shown;
    last = request;
    return answer_;
  }
  int shown = 0;
  SaveDialogRequest last;

 private:
  std::optional<std::string> answer_;
};

// A file that cannot be opened reads as an empty string, so a test for an empty file has to check
// separately that it exists.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns a new directory and removes it with everything inside when the test ends, also when an
// ASSERT leaves early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "cbn-export-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(SuggestedExportName, DecodesOrFallsBack) {
  struct Case {
    const char* label;
    std::vector<HeaderField> headers;
    std::string expected;
  };
  // "YS50eHQ=" is "a.txt", and several rows spoil just that text: one lacks the padding, one has a
  // space inside, one ends in a control byte. "YR==" differs from the valid "YQ==" only in bits
  // that padding hides.
  const Case cases[] = {
      {"no header", {}, "export"},
      {"plain name", name_header("map.cbnvault"), "map.cbnvault"},
      {"non-ASCII name", name_header("Roadmap \u2013 Q3.md"), "Roadmap \u2013 Q3.md"},
      {"header name in other case", {{"X-File-Name", base64_encode("a.txt")}}, "a.txt"},
      {"first of several values",
       {{"x-file-name", base64_encode("one.txt")}, {"x-file-name", base64_encode("two.txt")}},
       "one.txt"},
      {"kept untrimmed", name_header(" plan.txt "), " plan.txt "},
      {"padding missing", {{"x-file-name", "YS50eHQ"}}, "export"},
      {"space inside", {{"x-file-name", "YS50 eHQ="}}, "export"},
      {"non-zero spare bits", {{"x-file-name", "YR=="}}, "export"},
      {"byte outside visible ASCII", {{"x-file-name", "YS50eHQ=\x01"}}, "export"},
      {"not UTF-8", name_header("bad\xff.txt"), "export"},
      {"white space only", name_header(" \t\u00a0\u3000"), "export"},
      {"empty", {{"x-file-name", ""}}, "export"},
      {"folders dropped", name_header("../../.bashrc"), ".bashrc"},
      {"absolute path dropped", name_header("/etc/passwd"), "passwd"},
      {"ends in a slash", name_header("notes/"), "export"},
      {"dot-dot only", name_header("a/.."), "export"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggested_export_name(c.headers), c.expected) << c.label;
  }
}

TEST(ExportFilter, NamedByUpperCaseExtension) {
  struct Case {
    std::string name;
    std::optional<std::string> filter_name;
    std::string extension;
  };
  // "notes." gets a filter with an empty extension, while "export" and ".hidden" get no filter at
  // all; callers must keep the two apart. The sharp s shows that upper case can change the length
  // of the name.
  const Case cases[] = {
      {"export", std::nullopt, ""},        {"Roadmap \u2013 Q3.md", "MD", "md"},
      {"map.backup.json", "JSON", "json"}, {"report.PDF", "PDF", "PDF"},
      {".hidden", std::nullopt, ""},       {"notes.", "", ""},
      {" plan.txt ", "TXT ", "txt "},      {"stra\u00dfe.stra\u00dfe", "STRASSE", "stra\u00dfe"},
  };
  for (const Case& c : cases) {
    const auto filter = export_filter(c.name);
    // Has to be an ASSERT: the checks below dereference filter_name on the strength of this match.
    ASSERT_EQ(filter.has_value(), c.filter_name.has_value()) << c.name;
    if (filter) {
      EXPECT_EQ(filter->name, *c.filter_name) << c.name;
      EXPECT_EQ(filter->extension, c.extension) << c.name;
    }
  }
}

TEST(SaveExportFile, JsonBodyIsRefusedBeforeAnyDialog) {
  RecordingDialog dialog("/tmp/never");
  // The null body stands for a JSON payload. The count of zero below proves that the refusal comes
  // before the user is asked anything.
  const auto outcome = save_export_file(nullptr, name_header("a.txt"), dialog, replacing_file_writer());
  EXPECT_EQ(outcome.error, "export payload must be raw bytes");
  EXPECT_EQ(dialog.shown, 0);
}

TEST(SaveExportFile, CancelWritesNothing) {
  RecordingDialog dialog(std::nullopt);
  const std::vector<std::uint8_t> body{1, 2};
  const auto outcome = save_export_file(&body, {}, dialog, replacing_file_writer());
  // Neither a path nor an error is how a cancel is told from a save and from a failure.
  EXPECT_FALSE(outcome.path);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(dialog.last.suggested_name, "export");
  EXPECT_FALSE(dialog.last.filter);
}

TEST(SaveExportFile, WritesExactlyWhereChosenAndReplaces) {
  TempDir dir;
  // The chosen name lacks the suggested ".json", so the test also shows that no extension is added
  // to the user's choice. The block below closes its stream at the brace, which puts the old text
  // on disk before the save.
  const fs::path target = dir.path() / "picked-without-extension";
  { std::ofstream(target) << "an older, longer file that must be fully replaced"; }
  // Mode 0640 is set on purpose, so that the later check can tell whether the replacement kept the
  // old file's permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RecordingDialog dialog(target.string());
  const std::vector<std::uint8_t> body{'n', 'e', 'w'};
  const auto outcome = save_export_file(&body, name_header("map.json"), dialog, replacing_file_writer());
  EXPECT_EQ(outcome.path, target.string());
  EXPECT_EQ(read_all(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(dialog.last.filter);
  EXPECT_EQ(dialog.last.filter->extension, "json");
  // The target is the only entry expected; a temporary file left behind would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(SaveExportFile, EmptyBodyMakesEmptyFile) {
  TempDir dir;
  RecordingDialog dialog((dir.path() / "empty.txt").string());
  // An empty body is a valid export, unlike a null one.
  const std::vector<std::uint8_t> body;
  const auto outcome = save_export_file(&body, name_header("empty.txt"), dialog, replacing_file_writer());
  ASSERT_TRUE(outcome.path);
  EXPECT_TRUE(fs::exists(dir.path() / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir.path() / "empty.txt"), 0u);
}

TEST(SaveExportFile, UnwritablePlaceAnswersTheErrorWithDisplayPath) {
  TempDir dir;
  // The byte 0xe9 followed by a dot is not UTF-8. The error must show it as U+FFFD, while the
  // dialog's answer carries the raw byte.
  const std::string chosen = (dir.path() / "missing-folder" / "caf\xe9.txt").string();
  RecordingDialog dialog(chosen);
  const std::vector<std::uint8_t> body{1};
  const auto outcome = save_export_file(&body, {}, dialog, replacing_file_writer());
  ASSERT_TRUE(outcome.error);
  const std::string shown = (dir.path() / "missing-folder" / "caf\uFFFD.txt").string();
  // rfind with position 0 tests for a prefix; the system's own text follows it.
  EXPECT_EQ(outcome.error->rfind("could not write " + shown + ": ", 0), 0u) << *outcome.error;
  EXPECT_NE(outcome.error->find("No such file or directory"), std::string::npos);
}

TEST(SaveExportFile, FailedWriteLeavesTheReplacedFileIntact) {
  TempDir dir;
  const fs::path target = dir.path() / "precious.md";
  { std::ofstream(target) << "keep me"; }
  // A file-size limit makes the write fail part way, as a full disk would.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // The limit of 4096 bytes lies well below the 64 KiB body. Only the soft limit is lowered, so
  // the old value can be restored without privileges.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<std::uint8_t> body(64 * 1024, 'x');
  RecordingDialog dialog(target.string());
  // Limit and handler are put back before the first check on the outcome, because a failing ASSERT
  // returns at once and would leave them set for later tests.
  const auto outcome = save_export_file(&body, {}, dialog, replacing_file_writer());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->rfind("could not write " + target.string() + ": ", 0), 0u);
  EXPECT_EQ(read_all(target), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

}  // namespace
}  // namespace cbn::export_file
