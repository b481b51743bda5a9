// Publishing over real HTTP: the owner's road, what readers get without a
// token, republishing, unpublishing, and the account brand.
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// The PNG signature followed by 40 filler bytes, 48 in all. It is not a decodable image, so a test
// that expects it to be accepted relies on the server judging the leading bytes and not the
// picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p');

// Fixture that drives a publish in the order the API needs: start opens a draft, add_file may be
// called for each attachment, and finish uploads the payload and completes it. Until finish
// succeeds, readers keep seeing what was live before, or 404 if nothing was.
class PublicationsTest : public ServiceTest {
 protected:
  // One path serves the whole owner side: GET reads the record, POST starts a draft, DELETE
  // unpublishes, and upload, complete and attachments hang below it.
  static std::string base(const std::string& vault) { return "/api/mindmaps/" + vault + "/publication"; }

  // Starts a publish; answers the public id.
  std::string start(const Account& a, const std::string& vault, const json& extra = json::object()) {
    // size_bytes stays 0 although finish later sends a longer payload, so these tests rely on the
    // declared size not being enforced.
    json body = {{"title", "Plans"},
                 {"content_type", "application/vnd.cobaltnest.publication+json"},
                 {"size_bytes", 0},
                 {"include_attachments", true},
                 {"branding_mode", "cobaltnest"}};
    // A JSON merge patch replaces only the keys given in extra: {"title": "Plans 2"} changes the
    // title and keeps the other defaults. A null value would remove its key, which is how to test
    // a missing field.
    body.merge_patch(extra);
    auto r = post(base(vault), body, a.access_token);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. After a failure the helper carries on, and the id it answers may be empty.
    EXPECT_EQ(r->status, 201) << r->body;
    EXPECT_EQ(parse(r)["upload_url"], base(vault) + "/upload");
    return parse(r).value("id", "");
  }
  // One file of the draft, uploaded and completed; answers its id.
  std::string add_file(const Account& a, const std::string& vault, const std::string& name, const std::string& bytes) {
    // Three requests: announce the file with its exact size, send the bytes to the URL the answer
    // gives, then complete with the version and checksum. The type is text/html whatever the name,
    // so "old.txt" is announced as HTML too.
    auto r = post(base(vault) + "/attachments",
                  {{"name", name},
                   {"content_type", "text/html"},
                   {"size", bytes.size()},
                   {"node_id", "n1"},
                   {"source_attachment_id", "a1"}},
                  a.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    const json slot = parse(r);
    auto up = post_bytes(slot["upload_url"], bytes, a.access_token, "text/html");
    EXPECT_EQ(up->status, 200) << up->body;
    // version_id comes from the upload's answer and ties the completion to those bytes, while the
    // checksum is computed here from what was meant to be sent.
    auto done = post(base(vault) + "/attachments/" + slot["attachment_id"].get<std::string>() + "/complete",
                     {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(bytes)}}, a.access_token);
    EXPECT_EQ(done->status, 204) << done->body;
    return slot.value("attachment_id", "");
  }
  // The ASSERTs leave only this helper. The calling test runs on after a failure, so later
  // expectations may fail as a consequence of the first one reported here.
  void finish(const Account& a, const std::string& vault, const std::string& payload) {
    auto up =
        post_bytes(base(vault) + "/upload", payload, a.access_token, "application/vnd.cobaltnest.publication+json");
    ASSERT_EQ(up->status, 200) << up->body;
    auto done =
        post(base(vault) + "/complete",
             {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(payload)}}, a.access_token);
    ASSERT_EQ(done->status, 204) << done->body;
  }
  Result anonymous(const std::string& path) { return client().get(path.c_str()); }
  // Counts regular files on disk under the publications directory, across all vaults and drafts.
  // Directories are skipped, so empty ones left behind do not count. A missing directory answers
  // 0, since the iterator would throw on it.
  std::size_t stored_publication_objects() const {
    const auto dir = data.path() / "objects" / "publications";
    if (!std::filesystem::exists(dir)) return 0;
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
};

class PublicationLinksTest : public PublicationsTest {
 protected:
  // Builds on the parent's settings and changes one field, so everything else behaves as in
  // PublicationsTest.
  Settings settings() const override {
    Settings s = PublicationsTest::settings();
    s.public_url = "https://maps.example";
    return s;
  }
};

TEST_F(PublicationLinksTest, PublicAndEmbedAddressesComeFromThePublicUrlAlone) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  const std::string id = start(owner, vault);
  finish(owner, vault, R"({"format":"cobaltnest-publication-v1"})");
  Headers h = bearer(owner.access_token);
  h.insert({{"Host", "evil.example"}, {"X-Forwarded-Proto", "http"}});
  const json record = parse(client().get(base(vault).c_str(), h));
  EXPECT_EQ(record["public_url"], "https://maps.example/p/" + id);
  EXPECT_EQ(record["embed_url"], "https://maps.example/embed/" + id);
}

TEST_F(PublicationsTest, PublishReadAsReaderAndUnpublish) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  // An owner asking about a vault that was never published gets 404, the same answer as during a
  // first draft and after unpublishing.
  EXPECT_EQ(get(base(vault), owner.access_token)->status, 404);

  const std::string id = start(owner, vault);
  const std::string file = add_file(owner, vault, "notes.html", "<script>alert(1)</script>");
  // Nothing is public before the payload completes.
  EXPECT_EQ(anonymous("/publish/" + id)->status, 404);
  EXPECT_EQ(get(base(vault), owner.access_token)->status, 404);
  finish(owner, vault, R"({"format":"cobaltnest-publication-v1"})");

  const json record = parse(get(base(vault), owner.access_token));
  EXPECT_EQ(record["status"], "available");
  EXPECT_EQ(record["title"], "Plans");
  EXPECT_EQ(record["attachment_count"], 1);
  EXPECT_EQ(record["branding_mode"], "cobaltnest");
  // With this fixture's settings the links start with the service's own origin;
  // PublicationLinksTest covers a configured public_url.
  EXPECT_EQ(record["public_url"], service->origin() + "/p/" + id);
  EXPECT_EQ(record["embed_url"], service->origin() + "/embed/" + id);
  EXPECT_TRUE(record["published_at"].is_string());

  auto pub = anonymous("/publish/" + id);
  ASSERT_EQ(pub->status, 200) << pub->body;
  const json view = parse(pub);
  EXPECT_EQ(view["id"], id);
  EXPECT_EQ(view["download_url"], "/publish/" + id + "/payload");
  // ASSERT, because the lines below index attachments[0], which must exist.
  ASSERT_EQ(view["attachments"].size(), 1u);
  EXPECT_EQ(view["attachments"][0]["name"], "notes.html");
  EXPECT_EQ(view["branding"]["mode"], "cobaltnest");

  auto payload = anonymous("/publish/" + id + "/payload");
  ASSERT_EQ(payload->status, 200);
  EXPECT_EQ(payload->body, R"({"format":"cobaltnest-publication-v1"})");

  // A published HTML file is a download, never a page on our origin.
  auto f = anonymous(view["attachments"][0]["download_url"].get<std::string>());
  ASSERT_EQ(f->status, 200);
  EXPECT_EQ(f->body, "<script>alert(1)</script>");
  EXPECT_EQ(f->header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(f->header("X-Content-Type-Options"), "nosniff");
  // rfind with position 0 can match only at the start, so a result of 0 means the header begins
  // with "attachment;".
  EXPECT_EQ(f->header("Content-Disposition").rfind("attachment;", 0), 0u);
  EXPECT_NE(f->header("Content-Security-Policy").find("sandbox"), std::string::npos);

  // Unpublishing must close each reader address, not only the view, and remove the stored bytes. A
  // second DELETE finds nothing and answers 404.
  ASSERT_EQ(del(base(vault), owner.access_token)->status, 204);
  EXPECT_EQ(anonymous("/publish/" + id)->status, 404);
  EXPECT_EQ(anonymous("/publish/" + id + "/files/" + file)->status, 404);
  EXPECT_EQ(anonymous("/publish/" + id + "/payload")->status, 404);
  EXPECT_EQ(get(base(vault), owner.access_token)->status, 404);
  EXPECT_EQ(del(base(vault), owner.access_token)->status, 404);
  EXPECT_EQ(stored_publication_objects(), 0u);
}

TEST_F(PublicationsTest, RepublishReplacesTheWholePublication) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  const std::string id = start(owner, vault);
  const std::string old_file = add_file(owner, vault, "old.txt", "old");
  finish(owner, vault, "{\"v\":1}");

  // A republish that stops part way changes nothing readers see.
  EXPECT_EQ(start(owner, vault, {{"title", "Plans 2"}}), id);
  const std::string new_file = add_file(owner, vault, "new.txt", "new");
  // The new file is already uploaded and completed, yet it belongs to the draft: the live view
  // still lists the old file, and the new one cannot be fetched by its id.
  EXPECT_EQ(parse(anonymous("/publish/" + id))["attachments"][0]["id"], old_file);
  EXPECT_EQ(anonymous("/publish/" + id + "/files/" + new_file)->status, 404);
  EXPECT_EQ(parse(get(base(vault), owner.access_token))["title"], "Plans");

  finish(owner, vault, "{\"v\":2}");
  const json view = parse(anonymous("/publish/" + id));
  ASSERT_EQ(view["attachments"].size(), 1u);
  EXPECT_EQ(view["attachments"][0]["id"], new_file);
  EXPECT_EQ(anonymous("/publish/" + id + "/files/" + old_file)->status, 404);
  EXPECT_EQ(anonymous("/publish/" + id + "/payload")->body, "{\"v\":2}");
  EXPECT_EQ(parse(get(base(vault), owner.access_token))["title"], "Plans 2");
  // Two objects: the new payload and the new file; the old ones are gone.
  EXPECT_EQ(stored_publication_objects(), 2u);

  // Republishing without files leaves none public.
  start(owner, vault, {{"include_attachments", false}});
  // No add_file comes before this, so the new publication has only a payload. The file from the
  // previous round must not be carried over.
  finish(owner, vault, "{\"v\":3}");
  EXPECT_TRUE(parse(anonymous("/publish/" + id))["attachments"].empty());
  EXPECT_EQ(anonymous("/publish/" + id + "/files/" + new_file)->status, 404);
}

// Races a completion against a second upload. Either outcome of a round is allowed, but when the
// completion answers 204, the live payload must be the one whose checksum was sent.
TEST_F(PublicationsTest, ACompletionPublishesOnlyThePayloadItChecked) {
  // A new payload arriving while a completion checks the one before must
  // not go live under the checked payload's checksum.
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string type = "application/vnd.cobaltnest.publication+json";
  int published = 0;
  // One race may always fall the same way, so it is repeated. A refused round leaves its draft
  // behind, which means start must also answer 201 over an unfinished draft.
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::string id = start(alice, vault);
    // 200 KiB of one letter, which gives the completion a sizeable payload to check while the
    // other upload arrives. The letter changes each round ('a' for 0, 'z' for 25, 'a' again for
    // 26), so the previous round's payload cannot pass for this one.
    const std::string checked(200 * 1024, static_cast<char>('a' + round % 26));
    auto up = post_bytes(base(vault) + "/upload", checked, alice.access_token, type);
    ASSERT_EQ(up->status, 200) << up->body;
    std::optional<Result> completed, replacing;
    // Each thread counts the latch down and waits for zero, so neither request is sent before both
    // threads are running.
    std::latch go(2);
    std::thread completer([&] {
      go.arrive_and_wait();
      completed =
          post(base(vault) + "/complete",
               {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(checked)}}, alice.access_token);
    });
    std::thread uploader([&] {
      go.arrive_and_wait();
      replacing = post_bytes(base(vault) + "/upload", "{}", alice.access_token, type);
    });
    // Both threads write into locals of this round by reference. Joining makes those writes
    // visible, and it must precede the ASSERT below: returning with a joinable thread would
    // terminate the process.
    completer.join();
    uploader.join();
    // Checks only that both requests got an answer. The second upload's status is left open, since
    // it may arrive after the completion has already closed the draft.
    ASSERT_TRUE(*completed && *replacing);
    if ((*completed)->status != 204) {
      // Refused: the checked payload was replaced (409) or already gone (400).
      EXPECT_TRUE((*completed)->status == 409 || (*completed)->status == 400) << (*completed)->body;
      continue;
    }
    ++published;
    EXPECT_EQ(anonymous("/publish/" + id + "/payload")->body, checked) << "unchecked bytes went live";
  }
  // Were every round refused, the payload comparison would never run and the test would prove
  // nothing.
  EXPECT_GT(published, 0);
}

TEST_F(PublicationsTest, CompletionChecksWhatWasStored) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  // Nothing under way.
  EXPECT_EQ(post(base(vault) + "/complete", {{"checksum_sha256", sha256_hex("x")}}, owner.access_token)->status, 409);
  const std::string id = start(owner, vault);
  // A draft now exists but has no payload, which is refused with 409 just like having no draft at
  // all.
  EXPECT_EQ(post(base(vault) + "/complete", {{"checksum_sha256", sha256_hex("x")}}, owner.access_token)->status, 409);
  auto up = post_bytes(base(vault) + "/upload", "{}", owner.access_token);
  ASSERT_EQ(up->status, 200);
  // "{ }" differs from the stored "{}" by one space, so the checksums disagree: 400, as opposed to
  // the 409 for a draft that is not ready.
  EXPECT_EQ(post(base(vault) + "/complete", {{"checksum_sha256", sha256_hex("{ }")}}, owner.access_token)->status, 400);
  // A file that was announced but never completed holds the publish back.
  auto init = post(base(vault) + "/attachments", {{"name", "a.txt"}, {"content_type", "text/plain"}, {"size", 3}},
                   owner.access_token);
  ASSERT_EQ(init->status, 201);
  // The checksum is right this time, so the pending attachment is what causes the refusal.
  EXPECT_EQ(post(base(vault) + "/complete", {{"checksum_sha256", sha256_hex("{}")}}, owner.access_token)->status, 409);
  EXPECT_EQ(anonymous("/publish/" + id)->status, 404);
  // Bad shapes.
  EXPECT_EQ(post(base(vault), {{"branding_mode", "loud"}}, owner.access_token)->status, 400);
  EXPECT_EQ(
      post(base(vault) + "/attachments", {{"name", "a"}, {"content_type", "text"}, {"size", 1}}, owner.access_token)
          ->status,
      400);
}

// A signed-in stranger gets 404 on each owner route, so the answer does not reveal that the vault
// exists. A request without a token gets 401, while the published view stays open to anyone.
TEST_F(PublicationsTest, OtherUsersAndReadersSeeNothingOfTheOwnersRoad) {
  const Account owner = sign_up("owner");
  const Account other = sign_up("other");
  const std::string vault = create_vault(owner);
  const std::string id = start(owner, vault);
  finish(owner, vault, "{}");
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", base(vault)},
                                                        {"POST", base(vault)},
                                                        {"DELETE", base(vault)},
                                                        {"POST", base(vault) + "/attachments"}}) {
    // Both POST routes get the same body, shaped for an attachment; the 404 is expected whatever
    // the route would make of it.
    auto r = method == "GET" ? get(path, other.access_token)
             : method == "DELETE"
                 ? del(path, other.access_token)
                 : post(path, {{"name", "x"}, {"content_type", "text/plain"}, {"size", 1}}, other.access_token);
    EXPECT_EQ(r->status, 404) << method << " " << path;
  }
  EXPECT_EQ(post_bytes(base(vault) + "/upload", "{}", other.access_token)->status, 404);
  EXPECT_EQ(client().get(base(vault).c_str())->status, 401);
  EXPECT_EQ(anonymous("/publish/" + id)->status, 200);
  EXPECT_EQ(anonymous("/publish/not-an-id")->status, 404);
  // This publication has the default branding and its owner never uploaded a logo, so the logo
  // address answers 404 although the publication is live.
  EXPECT_EQ(anonymous("/publish/" + id + "/logo")->status, 404);
}

TEST_F(PublicationsTest, BrandTaglineAndLogo) {
  const Account owner = sign_up("owner");
  json brand = parse(get("/api/auth/brand", owner.access_token));
  EXPECT_TRUE(brand["tagline"].is_null());
  EXPECT_EQ(brand["has_logo"], false);
  EXPECT_EQ(get("/api/auth/brand/logo", owner.access_token)->status, 404);

  EXPECT_EQ(patch("/api/auth/brand", {{"tagline", std::string(80, 'a')}}, owner.access_token)->status, 204);
  // 80 characters, counted as characters rather than bytes.
  std::string eighty_wide;
  // Each pair of bytes is one two-byte UTF-8 character: 80 characters, 160 bytes. A limit of 80
  // counted in bytes would refuse it.
  for (int i = 0; i < 80; ++i) eighty_wide += "\xc3\xa9";
  EXPECT_EQ(patch("/api/auth/brand", {{"tagline", eighty_wide}}, owner.access_token)->status, 204);
  EXPECT_EQ(patch("/api/auth/brand", {{"tagline", std::string(81, 'a')}}, owner.access_token)->status, 400);
  EXPECT_EQ(patch("/api/auth/brand", {{"tagline", "Acme\nCorp"}}, owner.access_token)->status, 400);
  // The two refused taglines, one too long and one with a line break, must leave the last accepted
  // value in place.
  EXPECT_EQ(parse(get("/api/auth/brand", owner.access_token))["tagline"], eighty_wide);

  // declared is the content type sent with the bytes, which may disagree with them; status is the
  // expected answer.
  struct Case {
    const char* what;
    std::string bytes;
    std::string declared;
    int status;
  };
  // Order matters: WebP must be the last case accepted, as the check after the loop expects it to
  // be kept. Its header holds zero bytes, so the string needs its explicit length of 16. The last
  // case has a valid PNG start and 262,192 bytes, so 413 can only come from its size.
  const std::vector<Case> cases = {
      {"png", kPng, "image/png", 204},
      {"jpeg", std::string("\xff\xd8\xff\xe0", 4) + std::string(20, 'j'), "image/jpeg", 204},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(20, 'w'), "image/webp", 204},
      {"html called logo.png", "<html><script>alert(1)</script></html>", "image/png", 400},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", 400},
      {"empty", "", "image/png", 400},
      {"too large", kPng + std::string(262144, 'x'), "image/png", 413},
  };
  // All uploads go to one account, so each accepted logo replaces the one before, and the refused
  // ones after WebP must not disturb it.
  for (const auto& c : cases) {
    EXPECT_EQ(post_bytes("/api/auth/brand/logo", c.bytes, owner.access_token, c.declared)->status, c.status) << c.what;
  }
  // The last accepted logo (WebP) is the one kept, under its real type.
  auto logo = get("/api/auth/brand/logo", owner.access_token);
  ASSERT_EQ(logo->status, 200);
  EXPECT_EQ(logo->header("Content-Type"), "image/webp");
  EXPECT_EQ(logo->header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(logo->header("Content-Disposition").rfind("attachment;", 0), 0u);

  // Readers see the brand only on a publication with custom branding.
  const std::string vault = create_vault(owner);
  const std::string id = start(owner, vault, {{"branding_mode", "custom"}});
  finish(owner, vault, "{}");
  const json view = parse(anonymous("/publish/" + id));
  EXPECT_EQ(view["branding"]["mode"], "custom");
  EXPECT_EQ(view["branding"]["tagline"], eighty_wide);
  EXPECT_EQ(view["branding"]["logo_url"], "/publish/" + id + "/logo");
  EXPECT_EQ(anonymous("/publish/" + id + "/logo")->status, 200);

  // The publication is not republished after this, yet its view loses the logo at once: a brand
  // change reaches publications that are already live.
  ASSERT_EQ(del("/api/auth/brand/logo", owner.access_token)->status, 204);
  EXPECT_EQ(parse(get("/api/auth/brand", owner.access_token))["has_logo"], false);
  EXPECT_TRUE(parse(anonymous("/publish/" + id))["branding"]["logo_url"].is_null());
  EXPECT_EQ(anonymous("/publish/" + id + "/logo")->status, 404);
}

TEST_F(PublicationsTest, DeletingTheVaultTakesItsPublication) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  const std::string id = start(owner, vault);
  add_file(owner, vault, "a.txt", "abc");
  finish(owner, vault, "{}");
  // Deletes the vault itself without unpublishing first, so the publication, its file and its
  // payload must all go with it.
  ASSERT_EQ(del("/api/mindmaps/" + vault, owner.access_token)->status, 204);
  EXPECT_EQ(anonymous("/publish/" + id)->status, 404);
  EXPECT_EQ(stored_publication_objects(), 0u);
}

// Fixture with a minimal web app on disk, for testing the headers sent with its pages.
class WebFramingTest : public ServiceTest {
 protected:
  // The page and the assets directory are created before the parent's SetUp, so they are in place
  // for whatever it does with web_dir.
  void SetUp() override {
    std::filesystem::create_directories(web.path() / "assets");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next step.
    std::ofstream(web.path() / "index.html") << "<!doctype html><div id=root></div>";
    ServiceTest::SetUp();
  }
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.web_dir = web.path();
    return s;
  }
  // As a member it exists before SetUp and settings() use its path.
  TempDir web;
};

TEST_F(WebFramingTest, OnlyEmbedPagesMayBeFramed) {
  struct Case {
    const char* path;
    bool framable;
  };
  // "abc" names nothing that was created; the pages still answer 200, because the headers depend
  // on the path alone.
  for (const Case& c : {Case{"/embed/abc", true}, Case{"/p/abc", false}, Case{"/vaults", false}, Case{"/", false},
                        Case{"/shared/abc", false}}) {
    auto r = client().get(c.path);
    ASSERT_EQ(r->status, 200) << c.path;
    // Being framable means the directive is absent: for /embed/abc find gives npos, so the
    // comparison is true and matches framable; for the other paths it is found and both sides are
    // false.
    EXPECT_EQ(r->header("Content-Security-Policy").find("frame-ancestors 'none'") == std::string::npos, c.framable)
        << c.path;
    EXPECT_EQ(r->header("X-Content-Type-Options"), "nosniff") << c.path;
    // The app's own pages are cross-origin isolated; a framed page cannot be.
    EXPECT_EQ(r->header("Cross-Origin-Opener-Policy"), c.framable ? "" : "same-origin") << c.path;
    EXPECT_EQ(r->header("Cross-Origin-Embedder-Policy"), c.framable ? "" : "credentialless") << c.path;
  }
  // Paths under /publish that no route serves are not the app's page.
  EXPECT_EQ(client().get("/publish")->status, 404);
  EXPECT_EQ(client().get("/publish/a/b/c")->status, 404);
}

}  // namespace
}  // namespace cbn::svc::testing
