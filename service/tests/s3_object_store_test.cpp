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
  std::vector<std::string> keys_here() {
    std::vector<std::string> keys;
    for (const auto& o : store->list()) {
      if (o.key.rfind(prefix, 0) == 0) keys.push_back(o.key.substr(prefix.size()));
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

TEST_F(S3StoreTest, SignedUploadIsPinnedToItsVersionAndRemovalTakesEveryVersion) {
  const std::string key = prefix + "upload";
  const auto slot = store->upload_address(key, "");
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->headers.empty());
  EXPECT_FALSE(store->pin_upload(key, "")) << "nothing uploaded yet";

  auto first = put_to(slot->url, "first upload");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  const std::string version = first->get_header_value("x-amz-version-id");
  ASSERT_FALSE(version.empty()) << "the bucket does not keep versions";
  auto upload = store->pin_upload(key, version);
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->reader->size(), 12u);
  const std::optional<std::string> pinned = upload->key;
  EXPECT_EQ(*pinned, key + "#" + version);
  auto latest = store->pin_upload(key, "");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->key, *pinned) << "no version given: the latest";

  // A second upload to the same address cannot change what the pin names.
  ASSERT_EQ(put_to(slot->url, "a later upload")->status, 200);
  EXPECT_EQ(read_all(*pinned), "first upload");
  EXPECT_EQ(read_all(key), "a later upload");
  EXPECT_FALSE(store->pin_upload(key, "no-such-version"));

  const auto ticket = store->download_address(*pinned, "application/octet-stream", "report é.pdf");
  ASSERT_TRUE(ticket);
  auto got = get_from(*ticket);
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "first upload");
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(got->get_header_value("Content-Disposition"), "attachment; filename=\"report___.pdf\"");

  store->copy(*pinned, prefix + "copied");
  EXPECT_EQ(read_all(prefix + "copied"), "first upload");

  store->remove(*pinned);
  EXPECT_EQ(store->open(key), nullptr);
  EXPECT_EQ(store->open(*pinned), nullptr) << "an old version outlived the removal";
}

TEST_F(S3StoreTest, TheGatewayRefusesAlteredOrExpiredAddresses) {
  const std::string key = prefix + "vault-a/file";
  const auto slot = store->upload_address(key, "application/vnd.cobaltnest.share+json");
  ASSERT_TRUE(slot);
  ASSERT_EQ(slot->headers.size(), 1u);
  EXPECT_EQ(slot->headers[0].first, "Content-Type");

  std::string other_key = slot->url;
  other_key.replace(other_key.find("vault-a"), 7, "vault-b");
  ManualClock past(clock.now_us() - 2 * 3600 * 1000000LL);
  S3ObjectStore earlier(settings, spool.path() / "spool-2", past);
  const auto expired = earlier.upload_address(key, "");

  const struct {
    const char* what;
    std::string url;
    std::string type;
  } refused[] = {
      {"the address of another key", other_key, "application/vnd.cobaltnest.share+json"},
      {"another content type than signed", slot->url, "text/html"},
      {"an address signed two hours ago", expired->url, "application/octet-stream"},
  };
  for (const auto& c : refused) {
    auto r = put_to(c.url, "bytes", {}, c.type);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 403) << c.what << ": " << r->body;
  }
  EXPECT_EQ(store->open(key), nullptr);
  EXPECT_EQ(keys_here(), std::vector<std::string>{});

  auto ok = put_to(slot->url, "bytes", {}, "application/vnd.cobaltnest.share+json");
  EXPECT_EQ(ok->status, 200) << ok->body;
}

TEST_F(S3StoreTest, TheBucketLetsPagesUploadAndReadTheVersion) {
  // The rules deploy/objectstore puts on the bucket: a page on another
  // origin may PUT and GET and read the version header.
  const auto slot = store->upload_address(prefix + "from-a-page", "");
  const Address a = split_address(slot->url);
  httplib::Client c(a.origin);
  auto preflight = c.Options(a.target, {{"Origin", "http://127.0.0.1:5173"},
                                        {"Access-Control-Request-Method", "PUT"},
                                        {"Access-Control-Request-Headers", "content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
  auto up = put_to(slot->url, "bytes", {{"Origin", "http://127.0.0.1:5173"}});
  ASSERT_EQ(up->status, 200);
  EXPECT_NE(up->get_header_value("Access-Control-Expose-Headers").find("x-amz-version-id"), std::string::npos);
}

}  // namespace
}  // namespace cbn::svc::testing
