/*
 * Runs the command table from end to end, with a real store in a temporary folder and fixed
 * answers in place of the browser, the dialogs and the main loop. The CommandTable fixture builds
 * a CommandContext from these; call() returns what was answered by the time dispatch came back,
 * while call_async() drains the queue of posted work until the later answer arrives. The tests
 * cover name matching, argument errors, reply shapes, export and the sign-in wait. The last one
 * reads the web app's TypeScript sources and checks that its commands and keys agree with the
 * table.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "common/base64.h"
#include "lib/command_errors.h"
#include "lib/command_table.h"

namespace cbn::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A new folder for each object, removed with its contents when the object goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer. path_ copies the result
    // before the string goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "cbn-commands-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Work posted to the main thread waits here until the test runs it.
class QueuedMainThread final : public MainThreadPoster {
 public:
  // May be called from another thread, such as the one a sign-in wait finishes on, so the queue is
  // guarded by the mutex.
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    ready_.notify_all();
  }
  // Runs posted work until `done` holds or a second has passed.
  void drain_until(const std::function<bool()>& done) {
    // Set once on entry, so the posted pieces of work share five seconds instead of getting five
    // each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // done is checked on the test's thread without the lock. That works because the state it looks
    // at is changed by the work run below, on this same thread.
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // The predicate covers work queued before the wait began as well as spurious wake-ups. On
        // a timeout this returns without a failure, so the caller has to check its condition
        // again.
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Run after the lock is released, so the work can itself call post without a deadlock.
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

// Refuses to open an address, so sso_prepare can be tested without starting a browser; its result
// then says opened is false.
class NoBrowser final : public sso::BrowserLauncher {
 public:
  bool open(const std::string&) override { return false; }
};

// Returns whatever the test put in answer. It starts out empty, which stands for a dismissed
// dialog.
class FixedPicker final : public local_store::FolderPicker {
 public:
  std::optional<std::string> pick_folder() override { return answer; }
  std::optional<std::string> answer;
};

// Keeps the requests it was given, so a test can check what the dialog was asked, or that it was
// not shown.
class FixedSaveDialog final : public export_file::SaveDialog {
 public:
  std::optional<std::string> choose(const export_file::SaveDialogRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<export_file::SaveDialogRequest> requests;
};

// replies counts the calls of the responder, because a second answer would otherwise just
// overwrite the first unnoticed.
struct Answer {
  bool dispatched = false;
  std::optional<Reply> reply;
  int replies = 0;
};

class CommandTable : public ::testing::Test {
 protected:
  // The configuration and data folders both lie inside the temporary folder, so tests do not touch
  // the user's own vaults or share state with each other.
  CommandTable()
      : app_(local_store::AppHandle::with_user_dirs(dir_.path() / "config", dir_.path() / "data")),
        sso_(std::make_shared<NoBrowser>()),
        context_{app_, sso_, picker_, dialog_, export_file::replacing_file_writer(), main_thread_} {}

  // For commands that answer before dispatch returns. The responder shares ownership of the
  // Answer, so a late reply would still write to live memory.
  Answer call(std::string name, Payload payload, Headers headers = {}) {
    auto answer = std::make_shared<Answer>();
    CommandRequest request{std::move(name), std::move(payload), std::move(headers), [answer](Reply reply) {
                             answer->reply = std::move(reply);
                             ++answer->replies;
                           }};
    answer->dispatched = dispatch_command(request, context_);
    // Returns a copy, so a reply that comes later does not show up in it.
    return *answer;
  }

  // A call whose answer comes later through the main thread.
  Reply call_async(std::string name, Payload payload) {
    auto answer = std::make_shared<Answer>();
    CommandRequest request{std::move(name), std::move(payload), {}, [answer](Reply reply) {
                             answer->reply = std::move(reply);
                             ++answer->replies;
                           }};
    EXPECT_TRUE(dispatch_command(request, context_));
    // The queue has not been drained yet, so a reply at this point would mean the responder was
    // called without going through the main thread.
    EXPECT_FALSE(answer->reply) << "answered before the bridge returned";
    main_thread_.drain_until([&] { return answer->reply.has_value(); });
    EXPECT_EQ(answer->replies, 1);
    // After a timeout this gives an error reply, so the caller's comparison fails instead of an
    // empty optional being read.
    return answer->reply.value_or(Reply::error("no answer"));
  }

  // A file that cannot be opened gives an empty text, which json::parse then rejects by throwing.
  static std::string slurp_fixture(const std::string& name) {
    std::ifstream in(fs::path(CBN_LOCAL_STORE_TESTDATA) / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Saves a vault through the table and returns its id. The reply is a JSON string, so it is
  // parsed to take off the quotes.
  std::string new_vault() {
    const auto answer =
        call("save_local_vault",
             json{{"titleEncrypted", "t"}, {"ephClassicalPublic", "c"}, {"ephPqCiphertext", "p"}, {"wrappedDek", "w"}});
    EXPECT_TRUE(answer.reply && answer.reply->ok);
    return json::parse(answer.reply->json).get<std::string>();
  }

  // The order of these members matters. dir_ comes before app_, which takes its folders from it,
  // and context_ comes last because it binds references to the others. Destruction runs backwards,
  // so the folder is removed after its users are gone.
  TempDir dir_;
  local_store::AppHandle app_;
  sso::SsoBridge sso_;
  FixedPicker picker_;
  FixedSaveDialog dialog_;
  QueuedMainThread main_thread_;
  CommandContext context_;
};

// An error travels as one JSON string, so the expected text needs quotes and escapes too.
std::string error_json(const std::string& text) { return json(text).dump(); }

// The wording comes from invalid_args; the tests pin down which key, command and detail are put
// into it.
std::string bad_arg(const std::string& key, const std::string& command, const std::string& detail) {
  return error_json(invalid_args(key, command, detail));
}

TEST(CommandNames, TwentyEightDistinctNames) {
  const auto names = command_names();
  EXPECT_EQ(names.size(), 28u);
  // The set drops repeats, so a name used by two rows would leave 27 here.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 28u);
}

// The store's file work leaves the main loop; what needs the toolkit (the
// dialogs, the browser launch) or waits by itself stays on it.
TEST(CommandNames, OnlyTheStoresCommandsRunOnTheWorker) {
  // Written out again instead of taken from the table's code, so moving a command to the other
  // thread fails here until this list is changed as well.
  const std::set<std::string_view> on_main{
      "pick_local_storage_dir", "is_wsl_environment", "sso_prepare", "sso_wait", "sso_cancel", "save_export_file"};
  for (std::string_view name : command_names()) {
    EXPECT_EQ(command_thread(name), on_main.contains(name) ? CommandThread::Main : CommandThread::Worker) << name;
  }
  for (std::string_view name : {"", "no_such_command", "List_local_vaults", "list_local_vaults "}) {
    EXPECT_EQ(command_thread(name), CommandThread::Main) << '"' << name << '"';
  }
}

TEST_F(CommandTable, NamesMatchExactlyOrAreLeftToTheFramework) {
  // Near misses in case, trailing white space and spelling, plus the empty name: a lookup that
  // trimmed or folded case would accept some of them.
  for (const char* name : {"List_local_vaults", "list_local_vaults ", "list_local_vault", "", "sso_Wait", "__proto__",
                           "list_local_vaults\n"}) {
    const Answer answer = call(name, json::object());
    EXPECT_FALSE(answer.dispatched) << '"' << name << '"';
    EXPECT_EQ(answer.replies, 0) << "the framework answers unknown names, not the table";
  }
  // The trailing space is part of the unknown name, hence the two spaces before "not".
  EXPECT_EQ(command_not_found("list_local_vaults "), "Command list_local_vaults  not found");
  for (std::string_view name : command_names()) {
    // Its answer is posted to the queue, so call() would count no replies.
    if (name == "sso_wait") continue;
    // An empty object makes commands with required keys answer with an error. That is enough here,
    // as just the number of replies is checked.
    Payload payload = name == "save_export_file" ? Payload(std::vector<std::uint8_t>{}) : Payload(json::object());
    const Answer answer = call(std::string(name), payload);
    EXPECT_TRUE(answer.dispatched) << name;
    EXPECT_EQ(answer.replies, 1) << name << " is answered exactly once";
  }
}

TEST_F(CommandTable, DecodesArgumentsByKind) {
  // A stored vault for the cases that must get through the store, beside those that are meant to
  // stop at an argument.
  const std::string vault = new_vault();
  struct Case {
    const char* label;
    std::string command;
    Payload payload;
    bool ok;
    // Left empty when the text depends on the store's state; then just ok is compared.
    std::string reply;
  };
  // The limits are tried from both sides: port 65535 passes and 65536 is refused. For u32 the id
  // "absent" does not exist, so "Not found" for 4294967295 proves that the number was accepted and
  // the store reached, while 4294967296 stops at the argument. The cases run in order on one
  // store.
  const std::vector<Case> cases = {
      {"text given as a number", "get_local_vault_detail", json{{"id", 7}}, false,
       bad_arg("id", "get_local_vault_detail", "invalid type: integer `7`, expected a string")},
      {"text as text reaches the store", "get_local_vault_detail", json{{"id", "7"}}, false,
       error_json("Not found: vault 7")},
      {"required text null", "get_local_vault_detail", json{{"id", nullptr}}, false,
       bad_arg("id", "get_local_vault_detail", "invalid type: null, expected a string")},
      {"first missing key in reading order", "save_local_vault", json{{"ephPqCiphertext", "p"}, {"wrappedDek", "w"}},
       false, bad_arg("titleEncrypted", "save_local_vault", missing_key_detail("save_local_vault", "titleEncrypted"))},
      {"a later key missing", "save_local_vault", json{{"titleEncrypted", "t"}, {"ephPqCiphertext", "p"}}, false,
       bad_arg("ephClassicalPublic", "save_local_vault", missing_key_detail("save_local_vault", "ephClassicalPublic"))},
      {"u16 at its top", "sso_cancel", json{{"port", 65535}}, true, "null"},
      {"u16 past its top", "sso_cancel", json{{"port", 65536}}, false,
       bad_arg("port", "sso_cancel", "invalid value: integer `65536`, expected u16")},
      {"u16 negative", "sso_cancel", json{{"port", -1}}, false,
       bad_arg("port", "sso_cancel", "invalid value: integer `-1`, expected u16")},
      {"u16 fraction", "sso_cancel", json{{"port", 80.5}}, false,
       bad_arg("port", "sso_cancel", "invalid type: floating point `80.5`, expected u16")},
      {"u16 as text", "sso_cancel", json{{"port", "80"}}, false,
       bad_arg("port", "sso_cancel", "invalid type: string \"80\", expected u16")},
      {"u32 at its top reaches the store", "update_local_vault_meta",
       json{{"id", "absent"}, {"maxVersions", 4294967295ull}}, false, error_json("Not found: vault absent")},
      {"u32 past its top", "update_local_vault_meta", json{{"id", "absent"}, {"maxVersions", 4294967296ull}}, false,
       bad_arg("maxVersions", "update_local_vault_meta", "invalid value: integer `4294967296`, expected u32")},
      {"u32 negative", "update_local_vault_meta", json{{"id", "absent"}, {"maxVersions", -1}}, false,
       bad_arg("maxVersions", "update_local_vault_meta", "invalid value: integer `-1`, expected u32")},
      {"optional u32 null is not given", "update_local_vault_meta", json{{"id", vault}, {"maxVersions", nullptr}}, true,
       "null"},
      {"optional text of the wrong type", "update_local_vault_meta", json{{"id", vault}, {"vaultColor", 3}}, false,
       bad_arg("vaultColor", "update_local_vault_meta", "invalid type: integer `3`, expected a string")},
      {"byte list", "save_local_vault_blob", json{{"id", vault}, {"blob", {0, 255}}}, true, "null"},
      {"byte above 255", "save_local_vault_blob", json{{"id", vault}, {"blob", {256}}}, false,
       bad_arg("blob", "save_local_vault_blob", "invalid value: integer `256`, expected u8")},
      {"negative byte", "save_local_vault_blob", json{{"id", vault}, {"blob", {-1}}}, false,
       bad_arg("blob", "save_local_vault_blob", "invalid value: integer `-1`, expected u8")},
      {"fractional byte", "save_local_vault_blob", json{{"id", vault}, {"blob", {1.5}}}, false,
       bad_arg("blob", "save_local_vault_blob", "invalid type: floating point `1.5`, expected u8")},
      {"bytes as Base64 text", "save_local_vault_blob", json{{"id", vault}, {"blob", "AP8="}}, false,
       bad_arg("blob", "save_local_vault_blob", "invalid type: string \"AP8=\", expected a sequence")},
      {"array payload: required keys missing", "get_local_vault_detail", json::array({"id"}), false,
       bad_arg("id", "get_local_vault_detail", missing_key_detail("get_local_vault_detail", "id"))},
      {"array payload: no named arguments", "list_local_vaults", json::array(), true, ""},
      {"raw payload for named arguments", "get_local_vault_detail", std::vector<std::uint8_t>{1, 2}, false,
       bad_arg("id", "get_local_vault_detail", bytes_payload_detail("get_local_vault_detail", "id"))},
      {"raw payload for an optional-only read", "update_local_vault_meta", std::vector<std::uint8_t>{}, false,
       bad_arg("id", "update_local_vault_meta", bytes_payload_detail("update_local_vault_meta", "id"))},
      {"raw payload, no named arguments", "get_local_profile", std::vector<std::uint8_t>{9}, true, "null"},
      {"keys named like injected values are ignored", "get_local_storage_summary",
       json{{"app", "/etc"}, {"window", 1}, {"handle", nullptr}}, true, ""},
      {"store error as its display text", "get_local_vault_blob", json{{"id", "../etc"}}, false,
       error_json("Invalid: invalid vault id")},
      {"record argument null", "save_local_profile", json{{"profile", nullptr}}, false,
       bad_arg("profile", "save_local_profile", "invalid type: null, expected struct LocalProfile")},
      {"export body sent as JSON", "save_export_file", json{{"bytes", {1, 2}}}, false,
       error_json("export payload must be raw bytes")},
      {"sign-in start that is not absolute", "sso_prepare", json{{"startUrl", "/auth/start"}}, false,
       error_json("the sign-in address must be absolute")},
  };
  for (const Case& c : cases) {
    const Answer answer = call(c.command, c.payload);
    // These two must be ASSERTs: the lines below read the optional reply, which is empty if
    // nothing was answered.
    ASSERT_TRUE(answer.dispatched) << c.label;
    ASSERT_EQ(answer.replies, 1) << c.label;
    EXPECT_EQ(answer.reply->ok, c.ok) << c.label << ": " << answer.reply->json;
    if (!c.reply.empty()) {
      EXPECT_EQ(answer.reply->json, c.reply) << c.label;
    }
  }
  EXPECT_TRUE(dialog_.requests.empty()) << "a JSON export body shows no dialog";
}

TEST_F(CommandTable, FailedArgumentsDoNotRunTheHandler) {
  const std::string vault = new_vault();
  ASSERT_TRUE(call("save_local_vault_blob", json{{"id", vault}, {"blob", {1, 2, 3}}}).reply->ok);
  // A bad second argument stops the call before the store sees the first.
  EXPECT_FALSE(call("save_local_vault_blob", json{{"id", vault}, {"blob", {1, 256}}}).reply->ok);
  // Read through text() because a byte list may sit in a sealed file with json empty. The old
  // bytes show that the refused call wrote nothing.
  EXPECT_EQ(call("get_local_vault_blob", json{{"id", vault}}).reply->text(), "[1,2,3]");
  EXPECT_FALSE(call("save_local_vault", json{{"titleEncrypted", "t"}}).reply->ok);
  // Just the vault from new_vault is there; the call with missing keys did not create a second.
  EXPECT_EQ(json::parse(call("list_local_vaults", json::object()).reply->json).size(), 1u);
}

TEST_F(CommandTable, RepliesKeepRecordShapes) {
  // These two rely on a store that is still empty, so they come before new_vault.
  EXPECT_EQ(call("list_local_vaults", json::object()).reply->json, "[]");
  EXPECT_EQ(call("get_local_profile", json::object()).reply->json, "null");
  const std::string vault = new_vault();
  ASSERT_TRUE(call("update_local_vault_meta", json{{"id", vault}, {"vaultNoteEncrypted", "n1"}}).reply->ok);
  // A null optional is the same as an absent one: the note stays.
  ASSERT_TRUE(call("update_local_vault_meta", json{{"id", vault}, {"vaultNoteEncrypted", nullptr}}).reply->ok);
  const std::string detail = call("get_local_vault_detail", json{{"id", vault}}).reply->json;
  const json meta = json::parse(detail);
  EXPECT_EQ(meta["vault_note_encrypted"], "n1");
  EXPECT_EQ(meta["title_encrypted"], "t");
  // The order is checked in the raw text because nlohmann::json sorts object keys, so the parsed
  // meta would not show it.
  EXPECT_LT(detail.find("\"id\""), detail.find("\"title_encrypted\"")) << "record key order kept: " << detail;
  // The result depends on the machine running the tests, so this just checks that the text has no
  // letters beyond those of true and false.
  EXPECT_EQ(call("is_wsl_environment", json::object()).reply->json.find_first_not_of("truefals"), std::string::npos);
  // The picker has no answer yet, which must come out as a null result; the same call gives the
  // path once one is set.
  EXPECT_EQ(call("pick_local_storage_dir", json::object()).reply->json, "null");
  picker_.answer = "/home/someone/Vaults";
  EXPECT_EQ(call("pick_local_storage_dir", json::object()).reply->json, "\"/home/someone/Vaults\"");
  const json dir = json::parse(call("get_local_storage_dir", json::object()).reply->json);
  // No storage folder has been set in this test, so the default one is reported.
  EXPECT_EQ(dir["is_override"], false);
}

TEST_F(CommandTable, ExportIsSavedWhereTheDialogSays) {
  const fs::path target = dir_.path() / "picked.md";
  dialog_.answer = target.string();
  // The name is sent as the Base64 of its UTF-8 bytes, since its dash lies outside ASCII; the
  // dialog must get the decoded name back.
  const Headers headers{{"X-File-Name", base64_encode(std::string_view("Roadmap \u2013 Q3.md"))}};
  const Answer saved = call("save_export_file", std::vector<std::uint8_t>{'#', ' ', 'Q', '3'}, headers);
  EXPECT_EQ(saved.reply->json, json(target.string()).dump());
  // The body "# Q3" is four bytes, so the file holds it with nothing added.
  EXPECT_EQ(fs::file_size(target), 4u);
  ASSERT_EQ(dialog_.requests.size(), 1u);
  EXPECT_EQ(dialog_.requests[0].suggested_name, "Roadmap \u2013 Q3.md");
  // The filter's name follows from the suggested name's extension, md.
  EXPECT_EQ(dialog_.requests[0].filter->name, "MD");
  // With no answer the dialog counts as dismissed: the result is null rather than an error.
  dialog_.answer.reset();
  EXPECT_EQ(call("save_export_file", std::vector<std::uint8_t>{1}).reply->json, "null");
}

TEST_F(CommandTable, SignInWaitAnswersFromTheMainThreadLater) {
  // A port that cannot be read does not reach the bridge, yet its error still has to come through
  // the queue.
  EXPECT_EQ(call_async("sso_wait", json{{"port", "1"}}).json,
            bad_arg("port", "sso_wait", "invalid type: string \"1\", expected u16"));
  // Port 1 is a valid u16, so this one gets to the bridge, which has no prepared sign-in under it
  // and answers with its own error.
  EXPECT_EQ(call_async("sso_wait", json{{"port", 1}}).json, error_json("that sign-in is not waiting for a browser"));
}

TEST_F(CommandTable, SignInCancelEndsAWaitWithCancelled) {
  // A browser that does not open is no failure: the reply is ok and still carries the port that
  // the wait and the cancel below must name.
  const Answer prepared = call("sso_prepare", json{{"startUrl", "http://127.0.0.1:9/auth/start"}});
  ASSERT_TRUE(prepared.reply->ok) << prepared.reply->json;
  const json flow = json::parse(prepared.reply->json);
  EXPECT_EQ(flow["opened"], false);
  auto answer = std::make_shared<Answer>();
  // Built by hand because call_async would sit in drain_until before the cancel could be sent.
  CommandRequest wait{"sso_wait", json{{"port", flow["port"]}}, {}, [answer](Reply reply) {
                        answer->reply = std::move(reply);
                      }};
  ASSERT_TRUE(dispatch_command(wait, context_));
  // While the wait runs, other commands are answered at once.
  EXPECT_EQ(call("sso_cancel", json{{"port", flow["port"]}}).reply->json, "null");
  // The cancel has its own null answer; the outcome of the wait comes separately, through the
  // queue.
  main_thread_.drain_until([&] { return answer->reply.has_value(); });
  ASSERT_TRUE(answer->reply);
  EXPECT_EQ(answer->reply->json, R"({"code":null,"error":null,"cancelled":true})");
}

// The web app's typed calls (frontend_app/src/desktop) and this table name
// the same commands and the same argument keys. The web side's keys are read
// from its call sites (a spread argument through its interface); the keys
// the host reads are found by probing: every key the web sends starts out
// with a value of no kind (true), and each key the host names in an
// invalid-argument error is given a value of its kind until the call gets
// past its arguments.
struct WebCall {
  // Set for invokeRawCommand calls, whose body is bytes and so has no named keys.
  bool raw = false;
  std::set<std::string> keys;
};

// Joins the folder's TypeScript sources, tests left out, into one text and searches it with
// regular expressions. It is no parser, so it depends on how the calls are written: a type
// argument, a single-quoted name and a flat object literal.
std::map<std::string, WebCall> web_calls() {
  std::string text;
  for (const auto& entry : fs::directory_iterator(CBN_WEB_DESKTOP_SRC)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".ts") || name.ends_with(".test.ts")) continue;
    std::ifstream in(entry.path());
    // The line break keeps the last line of one file from running into the first of the next.
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).append("\n");
  }
  const auto fields_of = [&](const std::string& type) {
    std::set<std::string> fields;
    std::smatch found;
    // The body ends at the first closing brace, so an interface used here must not hold nested
    // object types.
    if (!std::regex_search(text, found, std::regex("interface " + type + R"(\s*\{([^}]*)\})"))) {
      ADD_FAILURE() << "no interface " << type;
      return fields;
    }
    const std::string body = found[1];
    // Takes the name before the colon at the start of a line: "readonly note?: string" gives note.
    const std::regex field(R"((?:^|\n)\s*(?:readonly\s+)?(\w+)\??:)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), field); it != std::sregex_iterator(); ++it) {
      fields.insert((*it)[1]);
    }
    return fields;
  };
  std::map<std::string, WebCall> calls;
  // For invokeCommand<void>('delete_local_vault', { id }) the groups are: Raw unmatched, the name
  // delete_local_vault, and the literal { id }. A call without a literal leaves the third group
  // unmatched.
  const std::regex call(R"(invoke(Raw)?Command<[^(]*>\(\s*'([a-z_]+)'\s*(?:,\s*(\{[^}]*\}))?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    WebCall web;
    web.raw = m[1].matched;
    std::string literal = m[3].matched ? std::string(m[3]) : "{}";
    // Takes off the braces; for "{}" that leaves an empty text and so no keys.
    literal = literal.substr(1, literal.size() - 2);
    std::stringstream parts(literal);
    // Splits at commas, so a value in the literal must not contain one.
    for (std::string part; std::getline(parts, part, ',');) {
      part = std::regex_replace(part, std::regex(R"(^\s+|\s+$)"), "");
      // A comma after the last entry leaves a piece of white space, which is empty once trimmed.
      if (part.empty()) continue;
      if (part.starts_with("...")) {
        // The spread's type, from the parameter list of its wrapper.
        const std::string var = part.substr(3);
        const std::string before = text.substr(0, static_cast<std::size_t>(m.position(0)));
        const std::regex param("\\b" + var + R"(: (\w+))");
        std::string type;
        // Keeps the last match before the call, which is the nearest parameter of that name;
        // wrappers further up may use the same name with another type.
        for (auto t = std::sregex_iterator(before.begin(), before.end(), param); t != std::sregex_iterator(); ++t) {
          type = (*t)[1];
        }
        for (const std::string& f : fields_of(type)) web.keys.insert(f);
      } else {
        // "port: flow.port" gives port. Shorthand such as "id" has no colon, so find returns npos
        // and the whole piece is taken.
        web.keys.insert(part.substr(0, part.find(':')));
      }
    }
    // When a command is called in several places, the keys of the last call found are kept.
    calls[m[2]] = web;
  }
  return calls;
}

TEST_F(CommandTable, TheWebAppsCallsMatchTheTable) {
  const auto calls = web_calls();
  // Without this, a pattern that no longer matched the sources would leave the loop below empty
  // and the test passing.
  ASSERT_GE(calls.size(), 20u) << "the web app's calls were not found";
  const auto names = command_names();
  const std::string profile = slurp_fixture("profile_compact.json");
  // A text inside the test's folder, so a command that takes a path (the
  // storage folder) writes nothing outside it.
  const std::vector<json> candidates{(dir_.path() / "x").string(), 0, json::array(), json::parse(profile)};
  for (const auto& [name, web] : calls) {
    SCOPED_TRACE(name);
    ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << "not in the table";
    if (web.raw) {
      EXPECT_TRUE(web.keys.empty());
      EXPECT_EQ(command_thread(name), CommandThread::Main);
      continue;
    }
    if (name == "sso_wait") {
      // Answers later; its one key is checked through its refusal.
      EXPECT_EQ(web.keys, std::set<std::string>{"port"});
      EXPECT_EQ(call_async(name, json::object()).json,
                bad_arg("port", "sso_wait", "command sso_wait missing required key port"));
      continue;
    }
    json payload = json::object();
    // true fits none of the kinds the readers accept, so a key the host reads is sure to be named
    // in an error.
    for (const std::string& key : web.keys) payload[key] = true;
    std::map<std::string, std::size_t> tried;
    std::set<std::string> read;
    // The quote after the start anchor is the one that opens the JSON string. The group catches
    // the key, and errors from the store do not match.
    const std::regex invalid("^\"invalid args `([^`]*)` for command `" + name + "`");
    // For an id and a number, say: id is refused as true and becomes a text, then the number is
    // refused as true and as a text and becomes 0. The limit keeps the loop finite.
    for (int step = 0; step < 64; ++step) {
      const Answer answer = call(name, payload);
      ASSERT_TRUE(answer.reply);
      std::smatch m;
      // Success, or an error that is not about an argument, means the host has read its arguments
      // and the probing is over.
      if (answer.reply->ok || !std::regex_search(answer.reply->json, m, invalid)) break;
      const std::string key = m[1];
      ASSERT_TRUE(web.keys.contains(key)) << "the host reads " << key << ", which the web app never sends";
      read.insert(key);
      std::size_t& next = tried[key];
      // Running out of candidates means the host wants a kind of value that the list above does
      // not hold.
      ASSERT_LT(next, candidates.size()) << "no value of the kind of " << key << ": " << answer.reply->json;
      payload[key] = candidates[next++];
    }
    // A key the host never looks at stays true without an error, so it is missing from read and
    // shows up here.
    EXPECT_EQ(read, web.keys) << "keys the web app sends that the host does not read";
  }
}

}  // namespace
}  // namespace cbn::desktop
