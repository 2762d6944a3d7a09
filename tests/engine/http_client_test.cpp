// Real transfers over loopback against a local httplib server, with certificates made at start-up.
#include "engine/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/log.h"

namespace {

using engine::HttpClient;
using engine::HttpOptions;
using engine::HttpRequest;
using Status = engine::HttpResponse::Status;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ---- certificates ---------------------------------------------------------------------------

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// P-256 keys are quick to generate, so every run can make new ones. A failed generation gives a
// null Key, which the suite set-up checks before using it.
Key MakeKey() { return Key(EVP_EC_gen("P-256")); }

// Builds one extension from its text form and appends it (-1 means at the end). X509_add_ext
// stores its own copy, so ext has to be freed here whether or not the add worked. A value OpenSSL
// cannot parse gives null and so false.
bool AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A CA when issuer is null (self-signed), otherwise a server certificate for the names in san.
Cert MakeCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
              const char* san, long notBeforeDays, long notAfterDays) {
  // Shared by all calls so that each certificate gets its own serial number; two certificates from
  // one issuer must not share one.
  static long serial = 1;
  Cert cert(X509_new());
  X509* x = cert.get();
  // The field is zero-based, so 2 means X.509 v3, the version that allows the extensions added
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Both limits are day offsets from now: -1 and 2 give a certificate that is valid today, -3 and
  // -1 one that ran out yesterday. Starting a day back leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(x), notBeforeDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(x), notAfterDays * 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Chain building matches this name with the issuer's subject. A CA names itself here, which
  // together with signing by its own key makes it self-signed.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extension code where to read keys: "hash" digests the public key of x,
  // so X509_set_pubkey must come first, and "keyid" copies the issuer's subject key identifier,
  // which is why the CA gets that extension too.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  bool ok = AddExtension(x, &ctx, NID_subject_key_identifier, "hash");
  if (issuer) {
    ok = ok && AddExtension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(x, &ctx, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(x, &ctx, NID_ext_key_usage, "serverAuth") &&
         AddExtension(x, &ctx, NID_authority_key_identifier, "keyid") &&
         AddExtension(x, &ctx, NID_subject_alt_name, san);
  } else {
    ok = ok && AddExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signing comes last because the signature covers the names, dates, key and extensions; a later
  // change would invalidate it. Without an issuerKey the certificate's own key signs. X509_sign
  // returns the signature size, or 0 on failure.
  if (!ok || X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Writes the certificate if there is one, otherwise the private key, unencrypted so that the
// server can load it without a passphrase.
bool WritePem(const fs::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = cert ? PEM_write_X509(f, cert) == 1
                       : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose stands first so that the file is closed even after a failed write, and so that an error
  // while flushing buffered data counts as failure too.
  return std::fclose(f) == 0 && ok;
}

// ---- local server ---------------------------------------------------------------------------

// Lets handlers that wait (slow answers, the gathering point) give up when the suite ends.
struct ServerGate {
  // Guards stopping and arrived. Handlers read them on server threads while the tests and the
  // suite's tear-down write them.
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  int arrived = 0;
};

// Runs one httplib server on its own thread for as long as the object lives. The handlers keep a
// reference to the gate, so the gate must outlive the server.
class LocalServer {
 public:
  // No certificate: plain HTTP.
  LocalServer(ServerGate& gate, const fs::path& cert = {}, const fs::path& key = {}) {
    if (cert.empty()) {
      m_server = std::make_unique<httplib::Server>();
      m_scheme = "http";
    } else {
      m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
      m_scheme = "https";
    }
    httplib::Server& s = *m_server;
    s.set_tcp_nodelay(true);
    // A waiting handler occupies its worker thread. /gather needs 16 of them at once and a /slow
    // handler keeps its own for up to 5 s even if the client has cancelled, so the pool is
    // generous.
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // A wrong content type becomes a 415, so a test that expects 200 from this route also checks
      // the request header.
      if (req.get_header_value("Content-Type") != "application/json") {
        res.status = 415;
        return;
      }
      res.set_content(req.body, "application/json");
    });
    s.Post("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content(R"({"error":"busy"})", "application/json");
    });
    s.Post("/slow", [&gate](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(gate.mutex);
      // The predicate looks at stopping alone, so a notify from /gather does not end the wait
      // early. The wait releases the mutex, which lets several slow handlers and the gathering
      // point share one gate.
      gate.changed.wait_for(lock, 5s, [&] { return gate.stopping; });
      res.set_content("{}", "application/json");
    });
    s.Post("/sized", [](const httplib::Request& req, httplib::Response& res) {
      const size_t bytes = std::stoul(req.get_param_value("bytes"));
      if (req.get_param_value("chunked") != "1") {
        res.set_content(std::string(bytes, 'x'), "application/json");
        return;
      }
      // No length announced: the limit must hold while the body streams in.
      res.set_chunked_content_provider("application/json", [bytes](size_t offset, httplib::DataSink& sink) {
        // Called repeatedly with the offset sent so far. For 1001 bytes the pieces are 300, 300,
        // 300 and 101; at offset 900 the sum reaches 1001 and done() ends the body. With 0 bytes
        // nothing is written and done() follows at once.
        const std::string piece(std::min<size_t>(bytes - offset, 300), 'x');
        if (!piece.empty()) sink.write(piece.data(), piece.size());
        if (offset + piece.size() >= bytes) sink.done();
        return true;
      });
    });
    // Answers only once n requests are here at the same time, so it proves they travel together.
    s.Post("/gather", [&gate](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.get_param_value("n"));
      std::unique_lock lock(gate.mutex);
      // The count only grows here, so a test must reset it before a new round. Each arrival wakes
      // the others; the one that brings it to n releases them all.
      ++gate.arrived;
      gate.changed.notify_all();
      // The second test catches a wake-up caused by stopping with too few arrivals. That case and
      // the 5 s timeout both answer 503, so a client that sends requests one by one sees errors
      // instead of hanging.
      if (!gate.changed.wait_for(lock, 5s, [&] { return gate.arrived >= n || gate.stopping; }) ||
          gate.arrived < n) {
        res.status = 503;
        return;
      }
      res.set_content(req.body, "application/json");
    });
    // Binding happens before the thread starts, so the port is known by the time the constructor
    // returns. A failed bind leaves a port that is not positive, which skips the wait below and
    // shows up in valid().
    m_port = s.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([&s] { s.listen_after_bind(); });
    // A stop() that comes before the accept loop has started is lost and the join never returns.
    while (m_port > 0 && !s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    // stop() has to precede the join, since the thread leaves listen_after_bind only once the
    // server has been stopped.
    m_server->stop();
    m_thread.join();
  }
  // False if the certificate or key could not be loaded or no port could be bound.
  bool valid() const { return m_server->is_valid() && m_port > 0; }
  std::string url(const std::string& path) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  std::unique_ptr<httplib::Server> m_server;
  std::string m_scheme;
  int m_port = -1;
  std::thread m_thread;
};

// A loopback port nobody accepts on: bound without listening (refused), or listening but never
// accepting, so the kernel completes the TCP handshake and then nothing answers.
class DeadPort {
 public:
  explicit DeadPort(bool listening) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel pick a free one, and getsockname reads the choice back
    // below. The socket stays open until destruction, so no other process can take the port
    // meanwhile.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len);
    if (listening) listen(m_fd, 16);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
  }
  ~DeadPort() { close(m_fd); }
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// Polls like the main loop does, one short frame at a time.
bool PollUntilDone(HttpClient& client, const std::vector<std::shared_ptr<HttpRequest>>& requests,
                   std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    client.Poll();
    // Checked before the deadline, so requests finished by the last Poll still count as done. An
    // empty list is done after a single Poll.
    if (std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); })) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

bool PollUntilDone(HttpClient& client, const std::shared_ptr<HttpRequest>& request,
                   std::chrono::milliseconds limit = 10s) {
  return PollUntilDone(client, std::vector{request}, limit);
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/http_client_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    s_dir = pattern;
    // All three server certificates share leafKey, so one leaf.key file serves each of the https
    // servers.
    Key caKey = MakeKey(), otherCaKey = MakeKey(), leafKey = MakeKey();
    ASSERT_TRUE(caKey && otherCaKey && leafKey);
    Cert ca = MakeCert("Loopback Test CA", caKey.get(), nullptr, nullptr, nullptr, -1, 2);
    Cert otherCa = MakeCert("Unrelated Test CA", otherCaKey.get(), nullptr, nullptr, nullptr, -1, 2);
    ASSERT_TRUE(ca && otherCa);
    Cert good = MakeCert("localhost", leafKey.get(), ca.get(), caKey.get(),
                         "DNS:localhost,IP:127.0.0.1", -1, 2);
    // Signed by the trusted CA and in date, so the name is the one thing a client can object to.
    // The next certificate has the right names but expired a day ago.
    Cert otherName = MakeCert("other.example", leafKey.get(), ca.get(), caKey.get(),
                              "DNS:other.example", -1, 2);
    Cert expired = MakeCert("localhost", leafKey.get(), ca.get(), caKey.get(),
                            "DNS:localhost,IP:127.0.0.1", -3, -1);
    ASSERT_TRUE(good && otherName && expired);
    ASSERT_TRUE(WritePem(s_dir / "ca.pem", ca.get(), nullptr));
    ASSERT_TRUE(WritePem(s_dir / "other-ca.pem", otherCa.get(), nullptr));
    ASSERT_TRUE(WritePem(s_dir / "leaf.key", nullptr, leafKey.get()));
    ASSERT_TRUE(WritePem(s_dir / "good.pem", good.get(), nullptr));
    ASSERT_TRUE(WritePem(s_dir / "other-name.pem", otherName.get(), nullptr));
    ASSERT_TRUE(WritePem(s_dir / "expired.pem", expired.get(), nullptr));

    // Created before the servers because their handlers refer to it, and released after them in
    // the tear-down.
    s_gate = std::make_unique<ServerGate>();
    s_https = std::make_unique<LocalServer>(*s_gate, s_dir / "good.pem", s_dir / "leaf.key");
    s_otherName = std::make_unique<LocalServer>(*s_gate, s_dir / "other-name.pem", s_dir / "leaf.key");
    s_expired = std::make_unique<LocalServer>(*s_gate, s_dir / "expired.pem", s_dir / "leaf.key");
    s_plain = std::make_unique<LocalServer>(*s_gate);
    ASSERT_TRUE(s_https->valid() && s_otherName->valid() && s_expired->valid() && s_plain->valid());
  }

  static void TearDownTestSuite() {
    if (s_gate) {
      // Waiting handlers must be woken before the servers are reset, or shutting down would wait
      // for them for up to 5 s. The lock ends with this block, because the handlers need the mutex
      // to return from their wait.
      std::lock_guard lock(s_gate->mutex);
      s_gate->stopping = true;
      s_gate->changed.notify_all();
    }
    s_https.reset();
    s_otherName.reset();
    s_expired.reset();
    s_plain.reset();
    s_gate.reset();
    // Set-up may have stopped at a failed assertion, in which case the directory may not exist and
    // the pointers above may be null; resetting a null pointer does nothing.
    if (!s_dir.empty()) fs::remove_all(s_dir);
  }

  // Each test gets a new fixture object and so a new client, while the servers are shared by the
  // whole suite.
  void SetUp() override { m_client.SetDefaultCaFile(caFile()); }

  static std::string caFile() { return s_dir / "ca.pem"; }

  static inline fs::path s_dir;
  static inline std::unique_ptr<ServerGate> s_gate;
  static inline std::unique_ptr<LocalServer> s_https, s_otherName, s_expired, s_plain;
  HttpClient m_client;
};

// What every transport failure must look like: an error text and no partial body.
void ExpectTransportError(const engine::HttpResponse& r) {
  EXPECT_EQ(r.status, Status::TransportError);
  EXPECT_FALSE(r.succeeded());
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.body.empty());
}

// ---- tests ----------------------------------------------------------------------------------

TEST_F(HttpClientTest, PostJsonDeliversTheBodyAndReturnsTheAnswer) {
  // The CA setting must not get in the way of plain http.
  HttpOptions missingCa;
  missingCa.caFile = (s_dir / "missing.pem").string();
  // Holds non-ASCII text, so the comparison below also shows that the bytes pass through unchanged
  // in both directions.
  const std::string body = R"({"name":"한글","n":1})";
  struct Case {
    std::string url;
    HttpOptions options;
  } cases[] = {{s_https->url("/echo"), {}}, {s_plain->url("/echo"), missingCa}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = m_client.PostJson(c.url, body, c.options);
    ASSERT_TRUE(PollUntilDone(m_client, req));
    const auto& r = req->response();
    EXPECT_EQ(r.status, Status::Ok) << r.error;
    EXPECT_EQ(r.httpCode, 200);  // 415 would mean the JSON content type was missing
    EXPECT_EQ(r.body, body);
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.succeeded());
  }
  EXPECT_EQ(m_client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, HttpErrorStatusIsAnAnswerThatDidNotSucceed) {
  auto req = m_client.PostJson(s_https->url("/busy"), "{}");
  ASSERT_TRUE(PollUntilDone(m_client, req));
  const auto& r = req->response();
  EXPECT_EQ(r.status, Status::Ok);
  EXPECT_EQ(r.httpCode, 503);
  EXPECT_EQ(r.body, R"({"error":"busy"})");
  EXPECT_FALSE(r.succeeded());
}

TEST_F(HttpClientTest, CertificateIsTrustedOnlyWithValidChainDatesAndName) {
  struct Case {
    const char* what;
    LocalServer* server;
    std::string defaultCa;
    // An empty optional keeps the client's default, while an empty string is a real override that
    // selects the system store.
    std::optional<std::string> overrideCa;
    bool accepted;
  };
  const std::string ca = caFile(), otherCa = s_dir / "other-ca.pem", missing = s_dir / "missing.pem";
  const Case cases[] = {
      {"default CA file", s_https.get(), ca, std::nullopt, true},
      {"per-request CA file", s_https.get(), "", ca, true},
      {"per-request CA replaces the default", s_https.get(), ca, otherCa, false},
      {"unrelated CA", s_https.get(), otherCa, std::nullopt, false},
      {"system store", s_https.get(), "", std::nullopt, false},
      {"per-request system store", s_https.get(), ca, "", false},
      {"missing CA file", s_https.get(), missing, std::nullopt, false},
      {"name does not match 127.0.0.1", s_otherName.get(), ca, std::nullopt, false},
      {"expired", s_expired.get(), ca, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new client for each case, so that no connection or CA setting from an earlier case can
    // influence the result.
    HttpClient client;
    client.SetDefaultCaFile(c.defaultCa);
    HttpOptions options;
    options.caFile = c.overrideCa;
    auto req = client.PostJson(c.server->url("/echo"), "{}", options);
    ASSERT_TRUE(PollUntilDone(client, req));
    if (c.accepted) {
      EXPECT_TRUE(req->response().succeeded()) << req->response().error;
    } else {
      ExpectTransportError(req->response());
      EXPECT_EQ(req->response().httpCode, 0);  // nothing reached the server's handler
    }
  }
}

TEST_F(HttpClientTest, UnreachableOrUnsupportedAddressesFailAsTransportErrors) {
  DeadPort refused(false);
  const std::string cases[] = {
      "https://127.0.0.1:" + std::to_string(refused.port()) + "/echo",
      "http://127.0.0.1:" + std::to_string(refused.port()) + "/echo",
      "file:///etc/hostname",
      "ftp://127.0.0.1:" + std::to_string(refused.port()) + "/",
      "not an address",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    // Even an address that cannot be used yields a request handle; the failure arrives through
    // Poll like any other.
    auto req = m_client.PostJson(url, "{}");
    ASSERT_TRUE(PollUntilDone(m_client, req));
    ExpectTransportError(req->response());
  }
}

TEST_F(HttpClientTest, SlowAnswerHitsTheTotalTimeout) {
  HttpOptions options;
  options.totalTimeout = 300ms;
  auto req = m_client.PostJson(s_https->url("/slow"), "{}", options);
  // The server holds the answer for 5 s; only the timeout can end the request sooner.
  ASSERT_TRUE(PollUntilDone(m_client, req, 4s));
  ExpectTransportError(req->response());
}

TEST_F(HttpClientTest, StalledHandshakeHitsTheConnectTimeout) {
  DeadPort silent(true);
  // The 60 s value exceeds the 10 s that polling is allowed to take, so the request can end in
  // time only through the 300 ms one. The TCP connection succeeds here; it is the TLS handshake
  // that gets no reply.
  m_client.SetSettings({caFile(), 300ms, 60s, 1024});
  auto req = m_client.PostJson("https://127.0.0.1:" + std::to_string(silent.port()) + "/", "{}");
  ASSERT_TRUE(PollUntilDone(m_client, req, 10s));
  ExpectTransportError(req->response());
}

TEST_F(HttpClientTest, ResponseBodyOverTheLimitIsAnError) {
  // The limit is 1000 in every case and is inclusive: 1000 bytes pass and 1001 fail, with or
  // without an announced length.
  struct Case {
    size_t bytes;
    bool chunked;
    bool fromSettings;  // the limit comes from the client's settings, not the request
    bool accepted;
  } cases[] = {
      {1000, false, false, true}, {1001, false, false, false}, {1000, true, false, true},
      {1001, true, false, false}, {5000, true, true, false},   {1000, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << (c.chunked ? " chunked" : "")
                                    << (c.fromSettings ? " settings" : " request"));
    HttpClient client;
    engine::HttpSettings settings;
    settings.caFile = caFile();
    // The conditional below evaluates one side only, so emplace() runs just for per-request
    // limits. Otherwise the option stays empty and the client's setting applies.
    HttpOptions options;
    (c.fromSettings ? settings.maxResponseBytes : options.maxResponseBytes.emplace()) = 1000;
    client.SetSettings(settings);
    const std::string url = s_https->url("/sized?bytes=" + std::to_string(c.bytes) +
                                         "&chunked=" + (c.chunked ? "1" : "0"));
    auto req = client.PostJson(url, "{}", options);
    ASSERT_TRUE(PollUntilDone(client, req));
    if (c.accepted) {
      EXPECT_TRUE(req->response().succeeded()) << req->response().error;
      EXPECT_EQ(req->response().body.size(), c.bytes);
    } else {
      ExpectTransportError(req->response());
      EXPECT_NE(req->response().error.find("1000 bytes"), std::string::npos) << req->response().error;
    }
  }
}

TEST_F(HttpClientTest, ManyRequestsInFlightTogetherAllComplete) {
  constexpr int kCount = 16;
  {
    // Handlers change the counter under this mutex. The block releases it before any request goes
    // out, since /gather needs it to count arrivals.
    std::lock_guard lock(s_gate->mutex);
    s_gate->arrived = 0;
  }
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    // Every body carries its own index, so answers delivered to the wrong request would be
    // noticed.
    requests.push_back(m_client.PostJson(s_https->url("/gather?n=" + std::to_string(kCount)),
                                         "{\"i\":" + std::to_string(i) + "}"));
  }
  EXPECT_EQ(m_client.pendingCount(), size_t{kCount});
  ASSERT_TRUE(PollUntilDone(m_client, requests));
  for (int i = 0; i < kCount; ++i) {
    const auto& r = requests[i]->response();
    EXPECT_TRUE(r.succeeded()) << i << ": " << r.httpCode << " " << r.error;
    EXPECT_EQ(r.body, "{\"i\":" + std::to_string(i) + "}");
  }
  EXPECT_EQ(m_client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, NothingCompletesWithoutPoll) {
  auto ok = m_client.PostJson(s_plain->url("/echo"), "{}");
  auto bad = m_client.PostJson("file:///etc/hostname", "{}");
  // Ample time for a loopback exchange, so a client that worked in the background would have
  // finished by now.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ok->response().status, Status::Pending);
  EXPECT_EQ(bad->response().status, Status::Pending);
  EXPECT_EQ(m_client.pendingCount(), 2u);
  ASSERT_TRUE(PollUntilDone(m_client, {ok, bad}));
  EXPECT_TRUE(ok->response().succeeded());
  EXPECT_EQ(bad->response().status, Status::TransportError);
}

TEST_F(HttpClientTest, CancelEndsTheRequestAtOnce) {
  auto beforePoll = m_client.PostJson(s_https->url("/slow"), "{}");
  auto inFlight = m_client.PostJson(s_https->url("/slow"), "{}");
  auto finished = m_client.PostJson(s_https->url("/echo"), "{}");
  // Polling drives the whole client, so both /slow requests are in progress as well when the echo
  // completes.
  ASSERT_TRUE(PollUntilDone(m_client, finished));
  beforePoll->Cancel();
  inFlight->Cancel();
  finished->Cancel();
  // Checked before the next Poll: Cancel itself must remove the requests from the pending ones.
  // The polls that follow must not overwrite the cancelled state.
  EXPECT_EQ(m_client.pendingCount(), 0u);
  for (int frame = 0; frame < 5; ++frame) m_client.Poll();
  for (const auto& req : {beforePoll, inFlight}) {
    EXPECT_EQ(req->response().status, Status::Cancelled);
    EXPECT_FALSE(req->response().error.empty());
    EXPECT_TRUE(req->response().body.empty());
  }
  // Cancelling a request that is already done must leave its result alone.
  EXPECT_TRUE(finished->response().succeeded());
}

TEST_F(HttpClientTest, RequestOutlivesDroppedHandleAndClientShutdownCancelsTheRest) {
  std::shared_ptr<HttpRequest> held;
  {
    HttpClient client;
    client.SetDefaultCaFile(caFile());
    client.PostJson(s_https->url("/echo"), "{}");  // handle dropped at once
    held = client.PostJson(s_https->url("/slow"), "{}");
    // Ends as soon as one request is left. The 2000 frames of about 1 ms stay well below the 5 s
    // for which /slow holds its answer.
    for (int frame = 0; frame < 2000 && client.pendingCount() > 1; ++frame) {
      client.Poll();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client.pendingCount(), 1u);  // only the slow one is left
  }
  EXPECT_EQ(held->response().status, Status::Cancelled);
  held->Cancel();  // the client is gone; must be harmless
}

TEST_F(HttpClientTest, BodiesNeverReachTheLog) {
  std::vector<std::string> lines;
  // The sink writes to a local vector, so the previous sink must be back in place before this
  // function returns. That is why the polling result is stored and asserted only after the
  // restore.
  engine::LogSink previous =
      engine::SetLogSink([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
  const std::string secret = R"({"token":"s3cr3t-body-marker"})";
  HttpOptions tiny;
  tiny.maxResponseBytes = 5;
  // Three different paths: a successful exchange, an answer over the 5-byte limit, and a
  // certificate with the wrong name.
  std::vector<std::shared_ptr<HttpRequest>> requests{
      m_client.PostJson(s_https->url("/echo"), secret),
      m_client.PostJson(s_https->url("/echo"), secret, tiny),
      m_client.PostJson(s_otherName->url("/echo"), secret)};
  const bool done = PollUntilDone(m_client, requests);
  engine::SetLogSink(std::move(previous));
  ASSERT_TRUE(done);
  for (const std::string& line : lines) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

}  // namespace
