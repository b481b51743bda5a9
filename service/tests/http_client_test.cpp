// The service's outgoing requests against a server on loopback: what the
// sign-on sends, the certificate and host-name checks, and the deadline and
// size bound that keep a bad server from holding a request.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/base64.h"
#include "domain/oidc_fetch.h"
#include "test_support.h"
#include "util/http_client.h"

namespace cbn::svc::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A self-signed certificate for "localhost" and its key, both PEM.
struct Certificate {
  std::string cert_pem;
  std::string key_pem;
};

// Runs an OpenSSL writer against a memory buffer. Writers return 1 on success, and anything else
// throws.
std::string pem_of(const std::function<int(BIO*)>& write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (write(bio.get()) != 1) throw std::runtime_error("PEM write failed");
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // The pointer leads into the buffer that bio owns, so the bytes are copied before it is freed on
  // return.
  return std::string(data, static_cast<std::size_t>(n));
}

// Makes a new key on each call. Two certificates thus carry the same name but do not vouch for
// each other, which the trust cases need.
Certificate make_certificate() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                          EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // The field counts from zero, so 2 means version 3, the one that allows the extensions added
  // below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starts a minute in the past, so a small difference between clocks does not make it not yet
  // valid; it ends an hour from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The alternative name is what the host check compares: it covers localhost and not 127.0.0.1.
  // CA:TRUE lets the certificate stand as its own issuer in a trust store.
  for (const auto& [nid, value] :
       {std::pair{NID_subject_alt_name, "DNS:localhost"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert.get(), ext, -1);
    // Adding the extension stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
  // Signed last, because the signature covers the key, names, dates and extensions set above.
  X509_sign(cert.get(), key.get(), EVP_sha256());
  return {pem_of([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }), pem_of([&](BIO* b) {
            return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
          })};
}

// Answers one connection on loopback with a fixed answer (or with nothing
// at all), over TLS when given a certificate, and keeps the request it read.
class LoopbackServer {
 public:
  // Port 0 lets the system pick a free one. The acceptor listens from here on, so a client may
  // connect before the thread reaches accept. The TLS context is complete before the thread starts
  // and needs no lock.
  explicit LoopbackServer(std::optional<std::string> answer, const Certificate* tls = nullptr)
      : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    port_ = acceptor_.local_endpoint().port();
    if (tls) {
      ssl_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      ssl_->use_certificate(asio::buffer(tls->cert_pem), asio::ssl::context::pem);
      ssl_->use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
    }
    thread_ = std::thread([this, answer = std::move(answer)] { serve(answer); });
  }
  ~LoopbackServer() {
    // Releases serve from its wait before joining, or the join would hang. The thread also sits in
    // accept until a client comes, so a test must connect once per server.
    stop_.set_value();
    thread_.join();
  }
  int port() const { return port_; }
  // What the client sent, once the answer went out.
  std::string request() { return request_.get_future().get(); }

 private:
  void serve(const std::optional<std::string>& answer) {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    // Each way out sets the promise, so a test waiting in request() gets an empty string and does
    // not hang.
    if (ec) return request_.set_value("");
    std::string in;
    // Generic over the stream, so the plain socket and the TLS one share the same exchange.
    auto exchange = [&](auto& stream) {
      // May read past the blank line, so part of the body can be in the buffer already. That is
      // why the rest is worked out from the total and not from Content-Length alone.
      asio::read_until(stream, asio::dynamic_buffer(in), "\r\n\r\n", ec);
      const auto length_at = in.find("Content-Length: ");
      const std::size_t head_end = in.find("\r\n\r\n") + 4;
      if (!ec && length_at != std::string::npos) {
        // The number starts 16 characters on, after "Content-Length: ". With a head of 100 bytes
        // and a length of 20, want is 120; if 107 have arrived, 13 more are read.
        const std::size_t want = head_end + std::stoul(in.substr(length_at + 16));
        if (in.size() < want)
          asio::read(stream, asio::dynamic_buffer(in), asio::transfer_exactly(want - in.size()), ec);
      }
      // Set before the answer is written, so the test can read the request even when no answer is
      // sent.
      request_.set_value(ec ? "" : in);
      if (answer) asio::write(stream, asio::buffer(*answer), ec);
    };
    if (ssl_) {
      // The stream takes over the socket and closes it at the end of this block. In the plain case
      // the socket belongs to serve and stays open through the wait below.
      asio::ssl::stream<tcp::socket> tls(std::move(socket), *ssl_);
      tls.handshake(asio::ssl::stream_base::server, ec);
      if (ec) return request_.set_value("");
      exchange(tls);
    } else {
      exchange(socket);
    }
    // A stalled answer holds the connection open until the test ends.
    stop_.get_future().wait();
  }

  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::unique_ptr<asio::ssl::context> ssl_;
  std::promise<std::string> request_;
  std::promise<void> stop_;
  std::thread thread_;
};

// The length of 11 is that of {"ok":true}; change both together, or the client waits for more or
// cuts the body.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";

// Points the default trust store at one file while it lives.
class TrustOnly {
 public:
  explicit TrustOnly(const std::string& pem) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it. The variables set next hold for the whole process, so a client
    // must be created while this object lives.
    std::ofstream(dir_.path() / "trust.pem") << pem;
    ::setenv("SSL_CERT_FILE", (dir_.path() / "trust.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir_.path().c_str(), 1);
  }
  ~TrustOnly() {
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
  }

 private:
  TempDir dir_;
};

TEST(OidcFetchTest, SendsTheTokenRequestAsAFormWithBasicAuthentication) {
  LoopbackServer server(kOk);
  HttpOidcFetch fetch;
  // The query must reach the server and the fragment must not: the request line below is checked
  // for /token?x=1.
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/token?x=1#fragment";
  const FetchAnswer answer =
      fetch.post_form(url, {{"grant_type", "authorization_code"}, {"code", "a b&c"}}, "cbn client", "s3cret:+");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "{\"ok\":true}");
  const std::string request = server.request();
  // A search from position 0 backwards matches at the start or not at all, so this tests the first
  // line. The colon inside the secret is sent as %3A, leaving the joining colon as the sole
  // separator.
  EXPECT_EQ(request.rfind("POST /token?x=1 HTTP/1.1\r\n", 0), 0u) << request;
  // Each part form-encoded before they are joined.
  EXPECT_NE(request.find("Authorization: Basic " + base64_encode("cbn%20client:s3cret%3A%2B") + "\r\n"),
            std::string::npos)
      << request;
  EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Accept: application/json\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
  // The space becomes %20 and the ampersand %26; a bare ampersand would split the code into two
  // fields.
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "grant_type=authorization_code&code=a%20b%26c");
}

TEST(OidcFetchTest, HttpsHoldsOnlyForATrustedCertificateOfTheNamedHost) {
  const Certificate cert = make_certificate();
  const Certificate other = make_certificate();
  struct Case {
    const char* what;
    const Certificate* trusted;  // nothing: the system's store alone
    const char* host;
    int status;
  };
  // Status 0 stands for no usable answer. The last case trusts the right certificate and reaches
  // the same server, so the name alone makes it fail.
  const Case cases[] = {
      {"trusted, for that name", &cert, "localhost", 200},
      {"not in the trust store", nullptr, "localhost", 0},
      {"another certificate trusted", &other, "localhost", 0},
      {"trusted, for another name", &cert, "127.0.0.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server per case, since each one answers a single connection. The client is created
    // after the trust file is in place.
    LoopbackServer server(kOk, &cert);
    std::optional<TrustOnly> trust;
    if (c.trusted) trust.emplace(c.trusted->cert_pem);
    HttpOidcFetch fetch;
    const FetchAnswer answer =
        fetch.get("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/.well-known/x");
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(answer.body, "{\"ok\":true}");
    }
  }
}

TEST(HttpClientTest, AServerThatStallsOrSendsTooMuchIsGivenUp) {
  // The bound of 1000 bytes is passed by one in the cases with 1001, and the short times keep the
  // stalled ones quick.
  const HttpLimits limits{std::chrono::seconds(5), std::chrono::seconds(1), 1000};
  struct Case {
    const char* what;
    std::optional<std::string> answer;
  };
  // After a partial answer the server keeps the connection open, so no end of stream arrives and
  // the deadline has to end the wait. In the last case the chunk size 3e9 is hexadecimal for 1001
  // and no total is announced, so the bound must hold for chunks too.
  const Case cases[] = {
      {"no answer", std::nullopt},
      {"half a head", std::string("HTTP/1.1 200 OK\r\nContent-")},
      {"half a body", std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345")},
      {"a length past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'x')},
      {"chunks past the bound",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + std::string(1001, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(c.answer);
    const auto endpoint = parse_http_endpoint("http://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(endpoint);
    boost::beast::http::request<boost::beast::http::string_body> req(boost::beast::http::verb::get, "/", 11);
    req.set(boost::beast::http::field::host, endpoint->authority());
    EXPECT_THROW(http_exchange(*endpoint, req, limits), std::exception);
  }
}

TEST(HttpClientTest, AnAddressSplitsIntoWhereToConnectAndWhatToAsk) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
    std::string target;
  };
  // An empty path becomes "/", also ahead of a query, and the fragment is dropped. Port 443 is
  // left out of an https origin while 8080 stays. A user name, another scheme, no scheme or an
  // empty host gives no result.
  const Case cases[] = {
      {"https://id.example", "https://id.example", "/"},
      {"https://id.example/realms/a/.well-known/openid-configuration", "https://id.example",
       "/realms/a/.well-known/openid-configuration"},
      {"http://127.0.0.1:8080?x=1#y", "http://127.0.0.1:8080", "/?x=1"},
      {"https://id.example:443/t#f", "https://id.example", "/t"},
      {"https://user@id.example/t", std::nullopt, ""},
      {"ftp://id.example/t", std::nullopt, ""},
      {"id.example/t", std::nullopt, ""},
      {"https:///t", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto at = parse_http_url(c.url);
    // Stops on a mismatch, because the lines below read both values. Addresses meant to be refused
    // end at the continue.
    ASSERT_EQ(at.has_value(), c.origin.has_value()) << c.url;
    if (!at) continue;
    EXPECT_EQ(at->endpoint.origin(), *c.origin) << c.url;
    EXPECT_EQ(at->target, c.target) << c.url;
  }
}

}  // namespace
}  // namespace cbn::svc::testing
