// Feedback over real HTTP: the signed-in form with files and the public
// form, their shared limits, the rate limits, and where messages are kept.
#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

#include "http/multipart.h"
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

namespace fs = std::filesystem;

const std::string kForm = "/api/auth/feedback";
const std::string kPublic = "/api/public/marketing/feedback";
// The eight signature bytes and 40 of filler make 48 bytes. The tests rely on the leading bytes
// being enough to pass as a picture, and the size feeds the storage bound further down.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p');
const std::string kPdf = "%PDF-1.7\n%...";
constexpr std::size_t kMiB = 1024 * 1024;

// The defaults let a text field be written as {"message", "hi"}. An empty filename makes it a text
// part and an empty type leaves out the Content-Type line, which the refusal cases use.
struct Part {
  std::string name;
  std::string data;
  std::string filename = {};  // a file part when set
  std::string type = {};
};

// Writes the body by hand so tests control each byte. A part is the delimiter, its headers, a
// blank line and the data; the closing delimiter ends the form, even an empty one. Nothing is
// escaped, so names must hold no quotes and the data must not contain the boundary. The default
// must match the boundary in the requests' Content-Type.
std::string form_body(const std::vector<Part>& parts, const std::string& boundary = "cbn-b0undary") {
  std::string out;
  for (const auto& p : parts) {
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.filename.empty()) out += "; filename=\"" + p.filename + "\"";
    out += "\r\n";
    if (!p.type.empty()) out += "Content-Type: " + p.type + "\r\n";
    // The first line break ends the headers. The last one belongs to the next delimiter and not to
    // the data, so "hi" arrives as two bytes.
    out += "\r\n" + p.data + "\r\n";
  }
  return out + "--" + boundary + "--\r\n";
}

class FeedbackTest : public ServiceTest {
 protected:
  // Room for three full files, so the form's own cap is what is tested.
  Settings settings() const override {
    // Three files of 5 MiB make 15 MiB before headers and text, well under the 64 MiB set here, so
    // a 413 for a 16 MiB body must come from the form's cap.
    Settings s = ServiceTest::settings();
    s.max_upload_bytes = 64 * kMiB;
    return s;
  }
  Result send(const Account& a, const std::vector<Part>& parts) {
    return client().post(kForm.c_str(), bearer(a.access_token), form_body(parts),
                         "multipart/form-data; boundary=cbn-b0undary");
  }
  std::size_t stored_files() const {
    const fs::path root = data.path() / "feedback";
    // The directory may not exist before a first file is kept, and the iterator would throw on it,
    // so that counts as none.
    if (!fs::exists(root)) return 0;
    std::size_t n = 0;
    // Walks into subdirectories and counts regular files alone, so the result does not depend on
    // how the files are spread over folders.
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::vector<json> messages() const {
    // Messages stored at the same test time are ordered by id. The file count comes from a
    // subquery, so a message without files still yields a row, with 0. A NULL user becomes json
    // null, which marks a message from the public form.
    std::vector<json> out;
    for (const auto& m :
         stored_rows("SELECT m.user_id, m.name, m.email, m.message, m.page_url, "
                     "(SELECT COUNT(*) FROM feedback_files f WHERE f.feedback_id = m.id) FROM feedback_messages m "
                     "ORDER BY m.created_at, m.id")) {
      out.push_back({{"user", m[0] ? json(*m[0]) : json()},
                     {"name", *m[1]},
                     {"email", *m[2]},
                     {"message", *m[3]},
                     {"page_url", *m[4]},
                     {"files", std::stoll(*m[5])}});
    }
    return out;
  }
};

// The three files cover a picture, a PDF and plain text. Both the rows and the files on disk are
// checked, as either could be missing without the other.
TEST_F(FeedbackTest, SignedInMessageIsKeptWithItsFilesAndThePageWithoutItsQuery) {
  Account alice = sign_up("alice");
  auto r = send(alice, {{"name", "Alice"},
                        {"email", "a@example.com"},
                        {"message", "The tray hides my node ✓"},
                        {"page_url", "https://app.example/vaults/:id?next=/vaults/6f1c#x"},
                        {"files", kPng, "shot.png", "image/png"},
                        {"files", kPdf, "../../notes.pdf", "application/pdf"},
                        {"files", "plain words", "log.txt", "text/plain"}});
  ASSERT_EQ(r->status, 204) << r->body;
  EXPECT_EQ(stored_files(), 3u);
  const auto kept = messages();
  ASSERT_EQ(kept.size(), 1u);
  // The address is cut at the question mark, which drops the query and the fragment: the vault id
  // inside next= must not reach the stored message.
  EXPECT_EQ(kept[0]["page_url"], "https://app.example/vaults/:id");
  EXPECT_EQ(kept[0]["message"], "The tray hides my node ✓");
  EXPECT_EQ(kept[0]["files"], 3);
  EXPECT_TRUE(kept[0]["user"].is_string());

  // The query sorts by name, so the list has a fixed order whatever the upload order was. The path
  // in "../../notes.pdf" is cut to its last part, and plain text is stored with its charset.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& f : stored_rows("SELECT name, content_type FROM feedback_files ORDER BY name")) {
    files.emplace_back(*f[0], *f[1]);
  }
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{{"log.txt", "text/plain; charset=utf-8"},
                                                                     {"notes.pdf", "application/pdf"},
                                                                     {"shot.png", "image/png"}}));
}

TEST_F(FeedbackTest, LimitsOnFilesTypesAndTheMessageAreEnforcedAndKeepNothing) {
  // One byte over the limit before the "%PDF-" prefix is added, 5,242,886 bytes in all. The prefix
  // makes it pass as a PDF, so the size is what is refused.
  const std::string big(5 * kMiB + 1, 'x');
  // Exactly 5 MiB: the 48 bytes of kPng and 5,242,832 of filler. It is used below to show that the
  // limit itself is allowed.
  const std::string full_png = kPng + std::string(5 * kMiB - kPng.size(), 'p');
  struct Case {
    std::string what;
    std::vector<Part> parts;
    int status;
    std::string error;
  };
  // A valid message goes with the file cases, so a refusal there cannot be for a missing one.
  const Part msg{"message", "hello"};
  // The exact error text is compared, since it names the file or field at fault. The declared type
  // is not enough: "not a picture" sent as PNG fails, and so does text with a zero byte. That
  // string needs its length of 3, or it would end at the zero and be plain text.
  const std::vector<Case> cases = {
      {"four files",
       {msg,
        {"files", kPng, "1.png", "image/png"},
        {"files", kPng, "2.png", "image/png"},
        {"files", kPng, "3.png", "image/png"},
        {"files", kPng, "4.png", "image/png"}},
       400,
       "You can attach up to 3 files."},
      {"a file over 5 MiB",
       {msg, {"files", "%PDF-" + big, "big.pdf", "application/pdf"}},
       413,
       "\"big.pdf\" exceeds the 5MB limit."},
      {"an SVG picture",
       {msg, {"files", "<svg/>", "a.svg", "image/svg+xml"}},
       415,
       "\"a.svg\" is not a picture (PNG, JPEG, GIF, WebP), a PDF or a plain text file."},
      {"text declared as PNG",
       {msg, {"files", "not a picture", "b.png", "image/png"}},
       415,
       "\"b.png\" is not a picture (PNG, JPEG, GIF, WebP), a PDF or a plain text file."},
      {"binary declared as text",
       {msg, {"files", std::string("a\0b", 3), "c.txt", "text/plain"}},
       415,
       "\"c.txt\" is not a picture (PNG, JPEG, GIF, WebP), a PDF or a plain text file."},
      {"an empty file", {msg, {"files", "", "e.txt", "text/plain"}}, 400, "\"e.txt\" is empty."},
      {"a text part named files", {msg, {"files", "x"}}, 400, "Each files part must be a file"},
      {"no message", {{"name", "A"}}, 400, "message is required"},
      {"a blank message", {{"message", " \n\t "}}, 400, "message is required"},
      {"4001 characters", {{"message", std::string(4001, 'm')}}, 400, "message is too long: at most 4000 characters"},
      {"an e-mail without @", {msg, {"email", "nope"}}, 400, "email is not an e-mail address"},
      {"the message twice", {msg, msg}, 400, "message is given twice"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh sender each time keeps the rate limit out of the way.
    Account a = sign_up("sender" + std::to_string(n++));
    auto r = send(a, c.parts);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(parse(r)["error"], c.error) << c.what;
  }
  // Checked once all cases are through: even the form with four good pictures must leave neither a
  // file nor a message behind.
  EXPECT_EQ(stored_files(), 0u);
  EXPECT_TRUE(messages().empty());

  // At the limits exactly: three files of 5 MiB, 4000 characters of two bytes each.
  Account edge = sign_up("edge");
  // 4000 characters take 8000 bytes in UTF-8, so a limit that counted bytes would refuse this
  // message.
  std::string long_message;
  for (int i = 0; i < 4000; ++i) long_message += "é";
  auto r = send(edge, {{"message", long_message},
                       {"files", full_png, "1.png", "image/png"},
                       {"files", full_png, "2.png", "image/png"},
                       {"files", full_png, "3.png", "image/png"}});
  EXPECT_EQ(r->status, 204) << r->body;
  EXPECT_EQ(stored_files(), 3u);
}

TEST_F(FeedbackTest, TheFormItselfIsChecked) {
  Account alice = sign_up("alice");
  auto c = client();
  // The form is well formed, so the missing token is the reason for the 401.
  EXPECT_EQ(c.post(kForm.c_str(), form_body({{"message", "hi"}}), "multipart/form-data; boundary=cbn-b0undary")->status,
            401);
  auto json_body = c.post(kForm.c_str(), bearer(alice.access_token), R"({"message":"hi"})", "application/json");
  EXPECT_EQ(json_body->status, 415);
  // The body ends inside the first part's headers, with no blank line and no closing delimiter. It
  // has the right content type, so it gets past the 415 above and fails in parsing with 400.
  auto cut = c.post(kForm.c_str(), bearer(alice.access_token), "--cbn-b0undary\r\nContent-Disposition: form-data",
                    "multipart/form-data; boundary=cbn-b0undary");
  EXPECT_EQ(cut->status, 400);
  EXPECT_EQ(parse(cut)["code"], "invalid_form");
  // A body larger than three full files is refused before it is read.
  RawConnection raw(service->port());
  ASSERT_TRUE(raw.send("POST " + kForm + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + alice.access_token +
                       "\r\nContent-Type: multipart/form-data; boundary=cbn-b0undary\r\nContent-Length: " +
                       std::to_string(16 * kMiB) + "\r\n\r\n--cbn-b0undary\r\n"));
  const auto huge = raw.read_response();
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(json::parse(huge.body, nullptr, false)["error"], "The message is too large: at most 3 files of 5 MB each");
  // Other routes still take no form.
  EXPECT_EQ(
      c.post(kPublic.c_str(), form_body({{"message", "hi"}}), "multipart/form-data; boundary=cbn-b0undary")->status,
      415);
  EXPECT_TRUE(messages().empty());
}

// The public route takes JSON, yet trims the page address and limits the message as the signed-in
// form does. A kept message has a null user, as no account is known.
TEST_F(FeedbackTest, PublicMessagesShareTheLimitsAndKeepNoAccount) {
  auto r = post(kPublic, {{"message", "Lovely"},
                          {"subject", "App feedback (pre-login)"},
                          {"email", "x@example.com"},
                          {"page_url", "http://127.0.0.1/login?next=%2Fvaults%2Fsecret"},
                          {"turnstile_token", "t"}});
  ASSERT_EQ(r->status, 204) << r->body;
  const auto kept = messages();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0]["user"].is_null());
  EXPECT_EQ(kept[0]["page_url"], "http://127.0.0.1/login");
  EXPECT_EQ(post(kPublic, {{"message", std::string(4001, 'm')}})->status, 400);
  EXPECT_EQ(post(kPublic, {{"subject", "no message"}})->status, 400);
  // A number is refused and not turned into text.
  EXPECT_EQ(post(kPublic, {{"message", 5}})->status, 400);
}

TEST_F(FeedbackTest, SendersAreRateLimitedPerAccountAndPublicOnesPerAddress) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  // Five messages fill alice's allowance and the sixth is held. Bob's then passes from the same
  // address, which shows that signed-in messages count per account.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(send(alice, {{"message", "m" + std::to_string(i)}})->status, 204) << i;
  auto held = send(alice, {{"message", "one more"}});
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(parse(held)["code"], "rate_limited");
  EXPECT_TRUE(held->has_header("Retry-After"));
  EXPECT_EQ(send(bob, {{"message", "mine"}})->status, 204);

  // All ten pass although alice and bob have sent from this address already, so the public count
  // stands apart from theirs. The eleventh is held.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(post(kPublic, {{"message", "p" + std::to_string(i)}})->status, 204) << i;
  EXPECT_EQ(post(kPublic, {{"message", "again"}})->status, 429);

  clock.advance_s(10 * 60);
  // Signs in again after the jump in time, so the age of the token cannot decide the answer.
  log_in(alice);
  EXPECT_EQ(send(alice, {{"message", "later"}})->status, 204);
  EXPECT_EQ(post(kPublic, {{"message", "later"}})->status, 204);
  // Alice's five, bob's one, ten public ones and the two sent later make 18. The held ones are not
  // stored.
  EXPECT_EQ(messages().size(), 5u + 1 + 10 + 2);
}

// Files count against the client's address whichever account sends them,
// and all feedback files together stay within their bound.
class FeedbackFilesPerAddressTest : public FeedbackTest {
 protected:
  // Three files per address in 24 hours. The small bound is reached with few requests, before the
  // limit of five messages per account comes into play.
  void tune(ServiceTuning& t) const override { t.feedback_limits.files_per_address = {3, 24 * 60 * 60}; }
};

// Alice's two files and bob's one fill the bound of three. Bob's next file is held although he has
// sent a single one himself, so the count follows the address and not the account.
TEST_F(FeedbackFilesPerAddressTest, FilesFromOneAddressAreLimitedAcrossAccounts) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  const Part png = {"files", kPng, "a.png", "image/png"};
  EXPECT_EQ(send(alice, {{"message", "two"}, png, png})->status, 204);
  EXPECT_EQ(send(bob, {{"message", "one"}, png})->status, 204);
  auto held = send(bob, {{"message", "one more"}, png});
  ASSERT_EQ(held->status, 429) << held->body;
  EXPECT_EQ(parse(held)["code"], "rate_limited");
  EXPECT_GT(std::stoi(held->header("Retry-After")), 0);
  // Words alone still reach the team.
  EXPECT_EQ(send(bob, {{"message", "no files"}})->status, 204);
  EXPECT_EQ(stored_files(), 3u);
  EXPECT_EQ(messages().size(), 3u);

  // Moves on by the whole window, after which the earlier files no longer count.
  clock.advance_s(24 * 60 * 60);
  log_in(bob);
  EXPECT_EQ(send(bob, {{"message", "next day"}, png})->status, 204);
}

class FeedbackStoredBytesTest : public FeedbackTest {
 protected:
  void tune(ServiceTuning& t) const override {
    // Room for three copies of kPng: 3 times 48 is 144 bytes. A fourth would make 192.
    t.feedback_limits.max_stored_file_bytes = static_cast<std::int64_t>(3 * kPng.size());
  }
};

// Each racer sends one file at the same moment. If checking the room and taking it were separate
// steps, several could see the same free space and more than three would be kept.
TEST_F(FeedbackStoredBytesTest, RacingSendersNeverTakeTheFilesPastTheirBound) {
  constexpr int kRacers = 8;
  std::vector<Account> senders;
  // Separate accounts keep the limit per sender out of the race. They are made up front, so the
  // threads do nothing but send.
  for (int i = 0; i < kRacers; ++i) senders.push_back(sign_up("racer" + std::to_string(i)));
  std::latch start(kRacers);
  std::atomic<int> kept{0}, full{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    // The index is copied because the loop changes it while the thread runs. The rest is captured
    // by reference, so the threads must be joined before these locals go.
    racers.emplace_back([&, i] {
      HttpClient c = client();
      const std::string body = form_body({{"message", "hi"}, {"files", kPng, "a.png", "image/png"}});
      // The client and body are ready before the wait, so once the last thread arrives all eight
      // go straight to sending.
      start.arrive_and_wait();
      auto r = c.post(kForm.c_str(), bearer(senders[static_cast<std::size_t>(i)].access_token), body,
                      "multipart/form-data; boundary=cbn-b0undary");
      if (r && r->status == 204) ++kept;
      // Counts a refusal when status, code and Retry-After all fit. Another kind of failure lands
      // in neither counter and shows as a wrong total below.
      if (r && r->status == 429 && parse(r)["code"] == "feedback_full" && r->has_header("Retry-After")) ++full;
    });
  }
  for (auto& t : racers) t.join();
  // With room for three, eight racers give three kept and five refused. The disk and the table are
  // checked too, so a refused sender cannot have left a file or a message.
  EXPECT_EQ(kept.load(), 3);
  EXPECT_EQ(full.load(), kRacers - 3);
  EXPECT_EQ(stored_files(), 3u);
  EXPECT_EQ(messages().size(), 3u);
}

TEST(FormParsing, ReadsQuotedNamesPreamblesAndBinaryParts) {
  using http::parse_form;
  // A quoted boundary may hold a space and loses its quotes. An unquoted one ends at the
  // semicolon, and the type and parameter names are matched whatever their case.
  EXPECT_EQ(http::form_boundary("multipart/form-data; boundary=\"a b\""), "a b");
  EXPECT_EQ(http::form_boundary("Multipart/Form-Data;boundary=xyz; charset=utf-8"), "xyz");
  EXPECT_FALSE(http::form_boundary("application/json"));
  EXPECT_FALSE(http::form_boundary("multipart/form-data"));

  // The data holds a line break and a dash, like the start of a delimiter, and a zero byte. The
  // length of 6 keeps the bytes from the zero on; a parser that stopped at either would return
  // less.
  const std::string binary("a\r\n-\0b", 6);
  // One body covers text before the first delimiter, a header name in lower case, an escaped quote
  // in a filename, an unquoted name and a part with no data.
  const std::string body =
      "preamble\r\n--xyz\r\ncontent-disposition: form-data; name=\"f\"; filename=\"q\\\"t.png\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
      binary + "\r\n--xyz\r\nContent-Disposition: form-data; name=message\r\n\r\n\r\n--xyz--\r\n";
  const auto parts = parse_form(body, "xyz", 8);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "f");
  EXPECT_EQ(parts[0].filename, "q\"t.png");
  EXPECT_EQ(parts[0].content_type, "image/png");
  EXPECT_EQ(parts[0].data, binary);
  EXPECT_EQ(parts[1].name, "message");
  // No filename is told apart from an empty one, which is how a text part is known from a file.
  EXPECT_FALSE(parts[1].filename);
  EXPECT_EQ(parts[1].data, "");

  // In turn: no Content-Disposition, no closing delimiter, a disposition other than form-data, and
  // a body without the boundary at all.
  for (const std::string bad :
       {"--xyz\r\nContent-Type: text/plain\r\n\r\nx\r\n--xyz--",
        "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end",
        "--xyz\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--xyz--", "nothing"}) {
    EXPECT_THROW(parse_form(bad, "xyz", 8), DomainError) << bad;
  }
  std::string many;
  // Nine well-formed parts against a bound of 8, the third argument. The form is closed correctly,
  // so the count alone makes it fail.
  for (int i = 0; i < 9; ++i) many += "--xyz\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
  EXPECT_THROW(parse_form(many + "--xyz--", "xyz", 8), DomainError);
}

}  // namespace
}  // namespace cbn::svc::testing
