// Vault files over real HTTP: the init, upload and complete road and what
// follows it.
#include <algorithm>
#include <fstream>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Drives attachments through the running service's HTTP interface and checks both its answers and
// the files left under the data directory. A test first reserves a slot with the declared size,
// posts the raw bytes to the slot's path, then completes it with the version the upload answered
// and a SHA-256 of the bytes; attach() makes these three calls in one go. Looking at the directory
// directly shows replaced, refused or deleted bytes that no response would reveal. For races, a
// hand-written request head lets a test send a body in pieces and act while the server is still
// writing.
class AttachmentsTest : public ServiceTest {
 protected:
  // What later calls need from init: the id goes into paths built with base(), while upload_url is
  // a path on this server that post_bytes() takes as it stands.
  struct Slot {
    std::string id;
    std::string upload_url;
  };

  // Declares bytes.size() as the file's size but sends no bytes, so the caller must then upload
  // exactly that many. The fields in extra override or remove the defaults.
  Slot init(const Account& a, const std::string& vault, const std::string& bytes, const json& extra = json::object()) {
    json body = {{"name", "report.pdf"},
                 {"content_type", "application/pdf"},
                 {"size", bytes.size()},
                 {"node_id", "n1"},
                 {"encrypted", true},
                 {"encryption_meta",
                  {{"format", "duskfold-attachment-v1"}, {"wrapped_key_b64", b64(60)}, {"duskfold_role", "primary"}}}};
    // A merge patch works key by key: nested objects are merged rather than replaced, and a null
    // removes the key instead of sending null.
    body.merge_patch(extra);
    auto r = post("/api/mindmaps/" + vault + "/attachments/init", body, a.access_token);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
    // After a failure the helper carries on, and a missing key comes back as an empty string.
    EXPECT_EQ(r->status, 201) << r->body;
    const json j = parse(r);
    EXPECT_EQ(j["upload_headers"], json::object());
    return {j.value("attachment_id", ""), j.value("upload_url", "")};
  }

  // The whole road; answers the completed record.
  json attach(const Account& a, const std::string& vault, const std::string& bytes) {
    const Slot slot = init(a, vault, bytes);
    auto up = post_bytes(slot.upload_url, bytes, a.access_token, "application/pdf");
    EXPECT_EQ(up->status, 200) << up->body;
    // The version_id ties the completion to this very upload, and the checksum is taken from the
    // bytes the test meant to send, not from anything the server answered.
    auto done = post(base(vault) + slot.id + "/complete",
                     {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(bytes)}}, a.access_token);
    EXPECT_EQ(done->status, 200) << done->body;
    return parse(done);
  }

  // Ends in a slash so that an id and an action can be appended. The list and init calls spell out
  // their own paths.
  static std::string base(const std::string& vault) { return "/api/mindmaps/" + vault + "/attachments/"; }

  // Names of the files stored for the vault's attachments, finished or not.
  std::vector<std::string> stored_files(const std::string& vault) const {
    std::vector<std::string> names;
    const auto dir = data.path() / "objects" / "vaults" / vault / "attachments";
    // A vault without an attachments directory counts as having no files; the iterator would throw
    // on a missing path.
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  bool any_stored_for(const std::string& vault, const std::string& attachment_id) const {
    for (const auto& n : stored_files(vault)) {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test:
      // whatever follows the attachment id in a stored name does not matter.
      if (n.rfind(attachment_id, 0) == 0) return true;
    }
    return false;
  }

  // Request head of an upload whose body the caller sends itself.
  static std::string upload_head(const std::string& path, const std::string& token, std::size_t length) {
    // The length must be that of the whole body even when the caller sends only part of it, since
    // the server waits for the rest. The blank line at the end closes the head, so body bytes can
    // follow at once.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  // Returns once the server has begun writing an upload of this vault: its
  // temporary file exists.
  void await_upload_in_progress(const std::string& vault) const {
    // The steady clock keeps the ten-second limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      for (const auto& n : stored_files(vault)) {
        if (n.find(".tmp-") != std::string::npos) return;
      }
      // Leaves only this helper on failure; the calling test goes on, with the failure recorded.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the upload never started";
      std::this_thread::yield();
    }
  }
};

// Follows one file through its whole life, with each step building on the state the last one left.
TEST_F(AttachmentsTest, UploadCompleteDownloadCopyMoveAndDelete) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes = "ciphertext of a pdf, twenty-eight bytes longer";

  const Slot slot = init(alice, vault, bytes);
  EXPECT_EQ(slot.upload_url, base(vault) + slot.id + "/upload");
  json listed = parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token));
  ASSERT_EQ(listed.size(), 1u);
  // The record is listed from init on, before a single byte has arrived.
  EXPECT_EQ(listed[0]["status"], "pending");

  auto up = post_bytes(slot.upload_url, bytes, alice.access_token, "application/pdf");
  ASSERT_EQ(up->status, 200);
  const std::string version = parse(up)["version_id"];
  EXPECT_FALSE(version.empty());
  auto done = post(base(vault) + slot.id + "/complete",
                   {{"version_id", version}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
  ASSERT_EQ(done->status, 200) << done->body;
  const json record = parse(done);
  EXPECT_EQ(record["status"], "available");
  EXPECT_EQ(record["id"], slot.id);
  EXPECT_EQ(record["node_id"], "n1");
  EXPECT_EQ(record["size_bytes"], bytes.size());
  EXPECT_EQ(record["encryption_meta"]["duskfold_role"], "primary");

  const json ticket = parse(get(base(vault) + slot.id + "/download", alice.access_token));
  EXPECT_EQ(ticket["name"], "report.pdf");
  EXPECT_EQ(ticket["content_type"], "application/pdf");
  EXPECT_EQ(ticket["encrypted"], true);
  EXPECT_EQ(ticket["encryption_meta"], record["encryption_meta"]);
  const std::string url = ticket["download_url"];
  // Must be a path on this server, because the next call passes it straight to get().
  ASSERT_EQ(url.rfind("/api/", 0), 0u);
  auto content = get(url, alice.access_token);
  ASSERT_EQ(content->status, 200);
  EXPECT_EQ(content->body, bytes);
  // The declared application/pdf appears only in the ticket. The bytes themselves go out as a
  // plain binary download that browsers are told not to sniff.
  EXPECT_EQ(content->header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(content->header("X-Content-Type-Options"), "nosniff");
  // The name is given twice, once plainly and once in the UTF-8 form. For an ASCII name like this
  // one both read the same.
  EXPECT_EQ(content->header("Content-Disposition"), "attachment; filename=\"report.pdf\"; filename*=UTF-8''report.pdf");

  // A copy needs no upload or completion of its own: it gets a new id, already has an upload time,
  // and its content can be read at once.
  auto copied = post(base(vault) + slot.id + "/copy", {{"node_id", "n2"}}, alice.access_token);
  ASSERT_EQ(copied->status, 201);
  const std::string copy_id = parse(copied)["id"];
  EXPECT_NE(copy_id, slot.id);
  EXPECT_TRUE(parse(copied)["uploaded_at"].is_string());
  EXPECT_EQ(get(base(vault) + copy_id + "/content", alice.access_token)->body, bytes);

  // Moving a file: a body without node_id leaves it, null moves it to the vault root, a text to that node.
  const auto node_of = [&](const std::string& id) {
    // Reads the node back from the listing, since a move answers 204 without a body.
    for (const auto& a : parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token))) {
      if (a["id"] == id) return a["node_id"];
    }
    // Null is a real answer here, meaning the vault root, so a record that vanished must give
    // something else or it would pass as moved to the root.
    return json("missing");
  };
  // The rows depend on their order, each starting where the one before left the copy: n2 from the
  // copy call, still n2, root, still root, n3, root. An absent key is thus tried both on a node
  // and at the root.
  const struct {
    const char* label;
    json body;
    json node;
  } moves[] = {
      {"absent key leaves the node", json::object(), "n2"},
      {"null moves to the root", {{"node_id", nullptr}}, nullptr},
      {"absent key leaves the root", json::object(), nullptr},
      {"a text moves to that node", {{"node_id", "n3"}}, "n3"},
      {"null again back to the root", {{"node_id", nullptr}}, nullptr},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.label);
    ASSERT_EQ(patch(base(vault) + copy_id, move.body, alice.access_token)->status, 204);
    EXPECT_EQ(node_of(copy_id), move.node);
    // Moving the copy must never move the original.
    EXPECT_EQ(node_of(slot.id), "n1");
  }
  // A number is neither null nor a text, so it is refused, and the copy stays at the root where
  // the last row put it.
  EXPECT_EQ(patch(base(vault) + copy_id, {{"node_id", 7}}, alice.access_token)->status, 400);
  EXPECT_EQ(node_of(copy_id), nullptr);

  // Deleting the original leaves the copy's bytes alone.
  ASSERT_EQ(del(base(vault) + slot.id, alice.access_token)->status, 204);
  EXPECT_EQ(get(base(vault) + slot.id + "/download", alice.access_token)->status, 404);
  // The record and the stored file both go, while the copy has a file of its own under its own id.
  EXPECT_FALSE(any_stored_for(vault, slot.id));
  EXPECT_TRUE(any_stored_for(vault, copy_id));
  EXPECT_EQ(get(base(vault) + copy_id + "/content", alice.access_token)->body, bytes);

  const json storage = parse(get("/api/mindmaps/my/storage", alice.access_token));
  // Only the copy is left to count, so the deleted original no longer adds to the number or the
  // bytes.
  EXPECT_EQ(storage["attachment_count"], 1);
  EXPECT_EQ(storage["attachment_bytes"], bytes.size());
}

// Preview pictures are left out of the attachment count and bytes but still count towards the
// total storage.
TEST_F(AttachmentsTest, StorageCountsLeaveOutTheLobbyPictures) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  // Walks the same road as attach(), which has no way to pass extra fields to init. An ASSERT in
  // here ends only the lambda, not the test.
  const auto stored = [&](const std::string& bytes, const json& extra) {
    const Slot slot = init(alice, vault, bytes, extra);
    auto up = post_bytes(slot.upload_url, bytes, alice.access_token, "application/pdf");
    ASSERT_EQ(up->status, 200) << up->body;
    auto done =
        post(base(vault) + slot.id + "/complete",
             {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
    ASSERT_EQ(done->status, 200) << done->body;
  };
  const auto picture = [](const char* theme) {
    // Through the merge patch in init(), the null drops node_id from the request altogether, and
    // encryption_meta keeps its format and wrapped key while its role becomes vault_preview.
    return json{{"name", std::string("__vault_preview_") + theme + ".webp"},
                {"node_id", nullptr},
                {"encryption_meta", {{"duskfold_role", "vault_preview"}, {"preview_theme", theme}}}};
  };
  stored(std::string(40, 'd'), picture("dark"));
  stored(std::string(50, 'l'), picture("light"));
  const json none = parse(get("/api/mindmaps/my/storage", alice.access_token));
  EXPECT_EQ(none["attachment_count"], 0);
  EXPECT_EQ(none["attachment_bytes"], 0);
  EXPECT_EQ(none["vaults"][0]["attachment_count"], 0);
  // The pictures take storage all the same.
  EXPECT_EQ(none["total_bytes"].get<std::int64_t>() - none["vaults"][0]["total_bytes"].get<std::int64_t>(), 0);
  // The pictures make 40 + 50 = 90 bytes. This is a lower bound because the total may hold more
  // than attachments.
  EXPECT_GE(none["total_bytes"].get<std::int64_t>(), 90);

  stored(std::string(30, 'f'), json::object());
  const json one = parse(get("/api/mindmaps/my/storage", alice.access_token));
  EXPECT_EQ(one["attachment_count"], 1);
  EXPECT_EQ(one["attachment_bytes"], 30);
  EXPECT_EQ(one["vaults"][0]["attachment_count"], 1);
  EXPECT_EQ(one["vaults"][0]["attachment_bytes"], 30);
  // Comparing with the earlier total cancels whatever else it holds, so the ordinary file must add
  // exactly its 30 bytes.
  EXPECT_EQ(one["total_bytes"].get<std::int64_t>() - none["total_bytes"].get<std::int64_t>(), 30);
}

// Takes one slot through the refusals in turn and then completes it, showing that a failed attempt
// does not use the slot up.
TEST_F(AttachmentsTest, CompletionChecksTheStoredBytes) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes(100, 'c');
  const Slot slot = init(alice, vault, bytes);
  const std::string complete = base(vault) + slot.id + "/complete";

  // Completing before any upload is a conflict with the record's state, hence 409 rather than 400.
  auto early = post(complete, {{"version_id", ""}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
  EXPECT_EQ(early->status, 409);
  EXPECT_EQ(parse(early)["code"], "upload_missing");

  // The upload must be exactly the size declared at init.
  auto short_up = post_bytes(slot.upload_url, bytes.substr(1), alice.access_token);
  EXPECT_EQ(short_up->status, 400);
  EXPECT_EQ(parse(short_up)["code"], "size_mismatch");
  auto long_up = post_bytes(slot.upload_url, bytes + "x", alice.access_token);
  EXPECT_EQ(long_up->status, 400);

  auto up = post_bytes(slot.upload_url, bytes, alice.access_token);
  ASSERT_EQ(up->status, 200);
  const std::string version = parse(up)["version_id"];
  // The checksum is right, so only the version can be the cause of this 409. The upload survives
  // it: the next call gets as far as the checksum comparison instead of answering upload_missing.
  auto wrong_version =
      post(complete, {{"version_id", "other"}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
  EXPECT_EQ(wrong_version->status, 409);
  auto wrong_sum =
      post(complete, {{"version_id", version}, {"checksum_sha256", sha256_hex("other")}}, alice.access_token);
  EXPECT_EQ(wrong_sum->status, 400);
  EXPECT_EQ(parse(wrong_sum)["code"], "checksum_mismatch");
  // Not a SHA-256 in hex at all, so the request itself is bad.
  EXPECT_EQ(post(complete, {{"checksum_sha256", "XYZ"}}, alice.access_token)->status, 400);

  // The bad upload was dropped; the record waits for a new one.
  EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token))[0]["status"], "pending");
  // The record exists but has no finished file, so the answer is 409 and not 404.
  EXPECT_EQ(get(base(vault) + slot.id + "/download", alice.access_token)->status, 409);
  auto again = post_bytes(slot.upload_url, bytes, alice.access_token);
  ASSERT_EQ(again->status, 200);
  auto ok = post(complete, {{"version_id", ""}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
  EXPECT_EQ(ok->status, 200) << ok->body;
  // Once completed, the slot takes no more uploads, even of the same bytes.
  EXPECT_EQ(post_bytes(slot.upload_url, bytes, alice.access_token)->status, 409);
}

// Covers an upload that passed its checks while the file was pending but ends after it became
// available. Both bodies are 4000 bytes, so the size check cannot refuse the late one, and their
// different letters show whose bytes were kept.
TEST_F(AttachmentsTest, AnUploadFinishingAfterCompletionIsRefusedAndChangesNothing) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string first(4000, 'x');
  const std::string late(4000, 'y');
  const Slot slot = init(alice, vault, first);
  auto up = post_bytes(slot.upload_url, first, alice.access_token);
  ASSERT_EQ(up->status, 200);

  // A second upload is under way (past its checks, writing) when the first
  // one is completed.
  RawConnection racing(service->port());
  // Sends 1000 of the 4000 declared bytes, which leaves the server in the middle of the body,
  // waiting for the other 3000.
  ASSERT_TRUE(racing.send(upload_head(slot.upload_url, alice.access_token, late.size()) + late.substr(0, 1000)));
  // Without this wait the completion could come first, and the second upload would be turned away
  // at the start instead of at its end.
  await_upload_in_progress(vault);
  auto done =
      post(base(vault) + slot.id + "/complete",
           {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(first)}}, alice.access_token);
  ASSERT_EQ(done->status, 200) << done->body;

  // The missing 3000 bytes let the upload finish, so the server has to look at the record's state
  // again before keeping them.
  ASSERT_TRUE(racing.send(late.substr(1000)));
  const auto refused = racing.read_response();
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(json::parse(refused.body, nullptr, false)["code"], "attachment_complete");

  EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token))[0]["status"], "available");
  auto content = get(base(vault) + slot.id + "/content", alice.access_token);
  ASSERT_EQ(content->status, 200);
  EXPECT_EQ(content->body, first);
  // Temporary files are counted too, so a single name means that neither the late upload nor its
  // partial file remains.
  EXPECT_EQ(stored_files(vault).size(), 1u) << "the refused upload left its bytes behind";
}

// Two uploads to one slot before completion: the second takes the place of the first, and only its
// version can be completed.
TEST_F(AttachmentsTest, ANewerUploadReplacesAnUncompletedOne) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string older(300, 'o');
  const std::string newer(300, 'n');
  const Slot slot = init(alice, vault, older);
  const std::string complete = base(vault) + slot.id + "/complete";
  auto up_old = post_bytes(slot.upload_url, older, alice.access_token);
  auto up_new = post_bytes(slot.upload_url, newer, alice.access_token);
  ASSERT_EQ(up_old->status, 200);
  ASSERT_EQ(up_new->status, 200);
  // Each upload gets its own version, which is how a completion can tell them apart.
  EXPECT_NE(parse(up_old)["version_id"], parse(up_new)["version_id"]);
  EXPECT_EQ(stored_files(vault).size(), 1u) << "the replaced upload was kept";

  // The old version with the old bytes' own checksum: consistent in itself, but those bytes have
  // been replaced.
  auto stale = post(complete, {{"version_id", parse(up_old)["version_id"]}, {"checksum_sha256", sha256_hex(older)}},
                    alice.access_token);
  EXPECT_EQ(stale->status, 409);
  // Its bad checksum does not drop the newer upload.
  auto bad = post(complete, {{"version_id", parse(up_old)["version_id"]}, {"checksum_sha256", sha256_hex(newer)}},
                  alice.access_token);
  // The checksum sent here fits the bytes now stored, yet the stale version alone is enough for a
  // 409. The completion below succeeds, so the newer upload was left in place.
  EXPECT_EQ(bad->status, 409);
  auto done = post(complete, {{"version_id", parse(up_new)["version_id"]}, {"checksum_sha256", sha256_hex(newer)}},
                   alice.access_token);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(get(base(vault) + slot.id + "/content", alice.access_token)->body, newer);
}

// Plants files that no record names, ages them and restarts the service. Old strays must go, while
// a recent one and the files in use must stay.
TEST_F(AttachmentsTest, ObjectsNoRecordNamesAreReclaimedAtStartOnceOldEnough) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  ASSERT_EQ(post_bytes("/api/mindmaps/" + vault + "/upload", "sealed content", alice.access_token)->status, 200);
  const std::string aid = attach(alice, vault, "file bytes")["id"];

  const auto dir = data.path() / "objects" / "vaults" / vault;
  // Writes straight to disk, so the service has no record of the file.
  auto leave = [](const std::filesystem::path& p) {
    std::ofstream(p) << "left by a crash";
  };
  leave(dir / "versions" / "0b0e1a2c-0000-4000-8000-000000000001");
  // Carries the live attachment's id, so matching by id alone would wrongly keep it; only the part
  // after the underscore gives it away.
  leave(dir / "attachments" / (aid + "_0b0e1a2c-0000-4000-8000-000000000002"));
  leave(dir / "attachments" / "0b0e1a2c-0000-4000-8000-000000000003");
  const auto young = dir / "attachments" / "0b0e1a2c-0000-4000-8000-000000000004";
  // Everything but the young one was last written long ago.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
  // Ages the files in use as well, so that they survive the restart because a record names them
  // and not because they are recent.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) std::filesystem::last_write_time(e.path(), old);
  }
  // Has to come after the ageing loop, which would otherwise make this file old too.
  leave(young);

  restart();
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Keeps the parent directory in the name, so that a vault version and an attachment can be
    // told apart.
    if (e.is_regular_file())
      left.push_back(e.path().parent_path().filename().string() + "/" + e.path().filename().string());
  }
  auto kept = [&](const std::string& name) {
    return std::count(left.begin(), left.end(), name) == 1;
  };
  // The vault's content, the attached file and the young stray.
  ASSERT_EQ(left.size(), 3u) << ::testing::PrintToString(left);
  EXPECT_TRUE(kept("attachments/0b0e1a2c-0000-4000-8000-000000000004")) << "too young to judge";
  for (const auto& name : left) {
    // Both sides must agree for every file left. A file in use lacks the planted prefix and is not
    // the young one: true and true. The young one gives false and false. A surviving old stray
    // would give false and true, and fail.
    EXPECT_EQ(name.find("0b0e1a2c-0000-4000-8000-00000000000") == std::string::npos,
              name != "attachments/0b0e1a2c-0000-4000-8000-000000000004")
        << name;
  }
  EXPECT_EQ(get("/api/mindmaps/" + vault + "/blob", alice.access_token)->body, "sealed content");
  EXPECT_EQ(get(base(vault) + aid + "/content", alice.access_token)->body, "file bytes");
}

// An attachment is reachable only by its owner and only through its own vault. Any other way
// answers 404, just as for a file that does not exist.
TEST_F(AttachmentsTest, StaysWithinItsVaultAndOwner) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  const std::string vault = create_vault(alice);
  const std::string other_vault = create_vault(alice);
  const std::string bobs_vault = create_vault(bob);
  const json record = attach(alice, vault, "secret bytes");
  const std::string aid = record["id"];

  struct Case {
    std::string what;
    Result result;
  };
  std::vector<Case> cases;
  cases.push_back({"bob download", get(base(vault) + aid + "/download", bob.access_token)});
  cases.push_back({"bob content", get(base(vault) + aid + "/content", bob.access_token)});
  cases.push_back({"bob copy", post(base(vault) + aid + "/copy", {{"node_id", "x"}}, bob.access_token)});
  cases.push_back({"bob delete", del(base(vault) + aid, bob.access_token)});
  cases.push_back({"bob upload", post_bytes(base(vault) + aid + "/upload", "x", bob.access_token)});
  // Bob owns the vault in this path, so it is the attachment's not belonging to that vault that
  // must stop him.
  cases.push_back({"via bob's vault", get(base(bobs_vault) + aid + "/content", bob.access_token)});
  // Here the user owns both vaults, which leaves the wrong vault as the only reason to refuse.
  cases.push_back({"via other vault", get(base(other_vault) + aid + "/content", alice.access_token)});
  cases.push_back(
      {"copy via other vault", post(base(other_vault) + aid + "/copy", json::object(), alice.access_token)});
  cases.push_back({"move via other vault", patch(base(other_vault) + aid, {{"node_id", "n"}}, alice.access_token)});
  for (auto& c : cases) {
    // Makes sure there is a response at all before the next line reads through it.
    ASSERT_TRUE(c.result) << c.what;
    EXPECT_EQ(c.result->status, 404) << c.what << ": " << c.result->body;
  }
  // The refused copy must not have left a record in the other vault.
  EXPECT_EQ(parse(get("/api/mindmaps/" + other_vault + "/attachments", alice.access_token)), json::array());
  // Also shows that Bob's delete and his one-byte upload changed nothing.
  EXPECT_EQ(get(base(vault) + aid + "/content", alice.access_token)->body, "secret bytes");
}

TEST_F(AttachmentsTest, InitRefusesBadRequests) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  // Each row breaks one thing in an otherwise plain request. The last declares 10 MiB, or 10485760
  // bytes, and gets 413 from the declared size alone, as no content is ever sent.
  const std::vector<std::pair<json, int>> cases = {
      {{{"content_type", "text/plain"}, {"size", 3}}, 400},
      {{{"name", ""}, {"content_type", "text/plain"}, {"size", 3}}, 400},
      {{{"name", "a\nb"}, {"content_type", "text/plain"}, {"size", 3}}, 400},
      {{{"name", "a"}, {"content_type", "text/plain"}}, 400},
      {{{"name", "a"}, {"content_type", "text/plain"}, {"size", -1}}, 400},
      {{{"name", "a"}, {"content_type", "plain"}, {"size", 3}}, 400},
      {{{"name", "a"}, {"content_type", "text/plain"}, {"size", 3}, {"encryption_meta", "x"}}, 400},
      {{{"name", "a"}, {"content_type", "text/plain"}, {"size", 10 * 1024 * 1024}}, 413},
  };
  for (const auto& [body, status] : cases) {
    auto r = post("/api/mindmaps/" + vault + "/attachments/init", body, alice.access_token);
    EXPECT_EQ(r->status, status) << body.dump() << " -> " << r->body;
  }
  // A refused init must not leave a pending record behind.
  EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token)), json::array());
}

// Deleting a vault takes its attachments along, both the stored files and the access to them.
TEST_F(AttachmentsTest, FilesGoWithTheirVault) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string aid = attach(alice, vault, "bytes")["id"];
  ASSERT_EQ(del("/api/mindmaps/" + vault, alice.access_token)->status, 204);
  EXPECT_FALSE(any_stored_for(vault, aid));
  EXPECT_EQ(get(base(vault) + aid + "/content", alice.access_token)->status, 404);
}

}  // namespace
}  // namespace cbn::svc::testing
