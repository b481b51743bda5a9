// The S3 object store against a real gateway: what every object store
// promises, and the signed addresses browsers use.
#include <algorithm>

#include "s3_gateway_support.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

class S3StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = gateway_settings();
    if (!s) GTEST_SKIP() << "no S3 gateway configured: run these through make check-objectstore";
    settings = *s;
    store = std::make_unique<S3ObjectStore>(settings, spool.path() / "spool", clock);
    prefix = "test/" + new_uuid() + "/";
  }
  void TearDown() override {
    if (!store) return;
    for (const auto& o : store->list()) {
      if (o.key.rfind(prefix, 0) == 0) store->remove(o.key);
    }
  }
  void put(const std::string& key, const std::string& bytes) {
    auto w = store->create(key);
    w->write(bytes.substr(0, bytes.size() / 2));
    w->write(bytes.substr(bytes.size() / 2));
    w->commit();
  }
  std::string read_all(const std::string& key) {
    auto r = store->open(key);
    if (!r) return "<missing>";
    std::string out(r->size(), '\0');
    std::uint64_t at = 0;
    while (at < r->size()) {
      const auto n = r->read(at, out.data() + at, static_cast<std::size_t>(r->size() - at));
      if (n == 0) break;
      at += n;
    }
    return out;
  }
  // Listed under the prefix: each version by its pinned key, or by the key alone.
  std::vector<std::string> keys_here(bool pinned = false) {
    std::vector<std::string> keys;
    for (const auto& o : store->list()) {
      if (o.key.rfind(prefix, 0) != 0) continue;
      const std::string k = o.key.substr(prefix.size());
      keys.push_back(pinned ? k : std::string(unpinned_key(k)));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  TempDir spool;
  SystemClock clock;
  S3Settings settings;
  std::unique_ptr<S3ObjectStore> store;
  std::string prefix;
};

TEST_F(S3StoreTest, WritesReadsCopiesListsAndRemoves) {
  // Larger than one read window, so ranged reads join up.
  std::string big(9 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  put(prefix + "big", big);
  put(prefix + "small", "sealed bytes");
  EXPECT_EQ(store->open(prefix + "missing"), nullptr);
  EXPECT_EQ(read_all(prefix + "small"), "sealed bytes");
  EXPECT_TRUE(read_all(prefix + "big") == big) << "the large object came back different";

  auto r = store->open(prefix + "big");
  ASSERT_NE(r, nullptr);
  char piece[5];
  ASSERT_EQ(r->read(big.size() - 5, piece, 5), 5u);
  EXPECT_EQ(std::string(piece, 5), big.substr(big.size() - 5));
  EXPECT_EQ(r->read(big.size(), piece, 5), 0u);

  store->copy(prefix + "small", prefix + "copy");
  EXPECT_EQ(read_all(prefix + "copy"), "sealed bytes");
  EXPECT_EQ(keys_here(), (std::vector<std::string>{"big", "copy", "small"}));
  for (const auto& o : store->list()) {
    if (o.key == prefix + "small") {
      EXPECT_LT(std::chrono::system_clock::now() - o.modified, std::chrono::hours(1));
    }
  }

  store->remove(prefix + "small");
  store->remove(prefix + "never-written");
  EXPECT_EQ(store->open(prefix + "small"), nullptr);
  EXPECT_EQ(read_all(prefix + "copy"), "sealed bytes") << "removing the source took the copy";
  EXPECT_EQ(keys_here(), (std::vector<std::string>{"big", "copy"}));
}

TEST_F(S3StoreTest, SignedUploadIsPinnedToItsVersionAndRemovalTakesWhatTheKeyNames) {
  const std::string key = prefix + "upload";
  const auto slot = store->upload_address(key, "application/octet-stream", 12);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->headers, (s3::Pairs{{"Content-Type", "application/octet-stream"}, {"x-amz-acl", "private"}}));
  EXPECT_FALSE(store->pin_upload(key, "")) << "nothing uploaded yet";

  auto first = put_slot(*slot, "first upload");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  const std::string version = first->header("x-amz-version-id");
  ASSERT_FALSE(version.empty()) << "the bucket does not keep versions";
  auto upload = store->pin_upload(key, version);
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->reader->size(), 12u);
  const std::string pinned = upload->key;
  EXPECT_EQ(pinned, key + "#" + version);
  auto latest = store->pin_upload(key, "");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->key, pinned) << "no version given: the latest";

  // A second upload to the same address cannot change what the pin names.
  auto second = put_slot(*slot, "later upload");
  ASSERT_EQ(second->status, 200);
  const std::string later = key + "#" + second->header("x-amz-version-id");
  EXPECT_EQ(read_all(pinned), "first upload");
  EXPECT_EQ(read_all(key), "later upload");
  EXPECT_FALSE(store->pin_upload(key, "no-such-version"));
  std::vector<std::string> both{"upload#" + version, later.substr(prefix.size())};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(keys_here(true), both) << "every version is listed by its pinned key";

  // An upload is pinned only while it is young: older ones are the sweep's.
  ManualClock later_clock(clock.now_us() + 2 * 3600 * 1000000LL);
  S3ObjectStore sweeping(settings, spool.path() / "spool-2", later_clock);
  EXPECT_FALSE(sweeping.pin_upload(key, version));

  const struct {
    const char* file_name;
    const char* disposition;
  } tickets[] = {{"report é.pdf", "attachment; filename=\"report___.pdf\""}, {"", "attachment"}};
  for (const auto& t : tickets) {
    const auto ticket = store->download_address(pinned, "image/png", t.file_name);
    ASSERT_TRUE(ticket);
    auto got = get_from(*ticket);
    ASSERT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "first upload");
    EXPECT_EQ(got->header("Content-Type"), "image/png");
    EXPECT_EQ(got->header("Content-Disposition"), t.disposition) << "never shown inline";
  }

  store->copy(pinned, prefix + "copied");
  EXPECT_EQ(read_all(prefix + "copied"), "first upload");

  // A pinned key removes its version alone; the slot, every version.
  store->remove(later);
  EXPECT_EQ(read_all(pinned), "first upload") << "removing one version took another";
  EXPECT_EQ(store->open(later), nullptr);
  ASSERT_EQ(put_slot(*slot, "third upload")->status, 200);
  store->remove(upload_slot(key));
  EXPECT_EQ(store->open(key), nullptr);
  EXPECT_EQ(store->open(pinned), nullptr) << "an old version outlived the removal";
  EXPECT_EQ(keys_here(), std::vector<std::string>{"copied"});
}

TEST_F(S3StoreTest, TheGatewayRefusesUploadsThatDifferFromWhatWasSigned) {
  const std::string key = prefix + "vault-a/file";
  const std::string type = "application/vnd.cobaltnest.share+json";
  const auto slot = store->upload_address(key, type, 5);
  ASSERT_TRUE(slot);

  std::string other_key = slot->url;
  other_key.replace(other_key.find("vault-a"), 7, "vault-b");
  ManualClock past(clock.now_us() - 2 * 3600 * 1000000LL);
  S3ObjectStore earlier(settings, spool.path() / "spool-2", past);
  const auto expired = earlier.upload_address(key, type, 5);
  const Headers private_acl{{"x-amz-acl", "private"}};

  const struct {
    const char* what;
    std::string url;
    std::string bytes;
    Headers headers;
    std::string type;
  } refused[] = {
      {"the address of another key", other_key, "bytes", private_acl, type},
      {"another content type than signed", slot->url, "bytes", private_acl, "text/html"},
      {"no content type", slot->url, "bytes", private_acl, ""},
      {"a public ACL", slot->url, "bytes", {{"x-amz-acl", "public-read"}}, type},
      {"no ACL", slot->url, "bytes", {}, type},
      {"more bytes than signed", slot->url, std::string(20 * 1024, 'x'), private_acl, type},
      {"fewer bytes than signed", slot->url, "byte", private_acl, type},
      {"an address signed two hours ago", expired->url, "bytes", private_acl, type},
  };
  for (const auto& c : refused) {
    auto r = put_to(c.url, c.bytes, c.headers, c.type);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 403) << c.what << ": " << r->body;
  }
  EXPECT_EQ(store->open(key), nullptr);
  EXPECT_EQ(keys_here(), std::vector<std::string>{});

  auto ok = put_slot(*slot, "bytes");
  EXPECT_EQ(ok->status, 200) << ok->body;
  // Stored private: the bare address reads nothing without a signature.
  auto anonymous = get_from(settings.endpoint + "/" + settings.bucket + "/" + key);
  EXPECT_EQ(anonymous->status, 403) << anonymous->body;
}

TEST_F(S3StoreTest, TheBucketLetsPagesUploadAndReadTheVersion) {
  // The rules deploy/objectstore puts on the bucket: a page on an
  // origin the service allows may PUT and GET and read the version header;
  // no other origin may.
  const auto slot = store->upload_address(prefix + "from-a-page", "application/octet-stream", 5);
  const Address a = split_address(slot->url);
  HttpClient c(a.origin);
  auto preflight = c.options(a.target, {{"Origin", "http://127.0.0.1:5173"},
                                        {"Access-Control-Request-Method", "PUT"},
                                        {"Access-Control-Request-Headers", "content-type,x-amz-acl"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  EXPECT_EQ(preflight->header("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");
  EXPECT_NE(preflight->header("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
  auto foreign = c.options(a.target, {{"Origin", "https://evil.example"},
                                      {"Access-Control-Request-Method", "PUT"},
                                      {"Access-Control-Request-Headers", "content-type,x-amz-acl"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->header("Access-Control-Allow-Origin"), "") << "any origin may upload";
  auto up = put_to(slot->url, "bytes", {{"Origin", "http://127.0.0.1:5173"}, {"x-amz-acl", "private"}});
  ASSERT_EQ(up->status, 200);
  EXPECT_NE(up->header("Access-Control-Expose-Headers").find("x-amz-version-id"), std::string::npos);
}

}  // namespace
}  // namespace cbn::svc::testing
