// The connection side of the front: slow and idle clients cannot hold the server, the caps hold.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "server_test_support.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

class HttpFrontTest : public ServerFixture {
 protected:
  void Customize(server::Settings& s) override {
    s.request_timeout_ms = 600;
    s.max_connections_per_address = 6;
    s.max_connections = 12;
  }

  // A raw TCP connection to the plain listener.
  int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(front_->http_port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
  }
  // True when the server closed the connection (end of stream or reset) within `wait`.
  static bool ClosedWithin(int fd, std::chrono::milliseconds wait, std::string* got = nullptr) {
    const auto until = std::chrono::steady_clock::now() + wait;
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) return true;
      if (got) got->append(buf, std::size_t(n));
    }
    return false;
  }
  bool LiveAnswers() {
    httplib::Client c("127.0.0.1", front_->http_port());
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    const auto res = c.Get("/live");
    return res && res->status == 200 && res->body == R"({"status":"ok"})";
  }
};

TEST_F(HttpFrontTest, ATricklingRequestIsCutAtItsDeadline) {
  const int fd = Connect();
  const std::string request = "POST /rank_list HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
  // One byte every 100 ms: each byte would restart a per-read time-out; the deadline holds.
  bool closed = false;
  const auto start = std::chrono::steady_clock::now();
  for (char c : request) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1 || ClosedWithin(fd, 100ms)) {
      closed = true;
      break;
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(closed || ClosedWithin(fd, 2s));
  EXPECT_LT(took, 3s);  // the whole request would have taken 6 s
  ::close(fd);
  EXPECT_TRUE(LiveAnswers());
}

TEST_F(HttpFrontTest, ConnectionsOverTheCapsAreClosedAndLivenessStillAnswers) {
  std::vector<int> held;
  for (int i = 0; i < 6; ++i) held.push_back(Connect());
  std::this_thread::sleep_for(100ms);
  for (int fd : held) EXPECT_FALSE(ClosedWithin(fd, 10ms));  // within the per-address cap: kept
  const int over = Connect();
  EXPECT_TRUE(ClosedWithin(over, 1s));  // the seventh from one address is let go at once
  ::close(over);
  EXPECT_GE(front_->limits().refused(), 1);
  // The idle ones end with the keep-alive time-out; meanwhile the cap is taken.
  for (int fd : held) ::close(fd);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(LiveAnswers());
}

TEST_F(HttpFrontTest, AnOversizedDeclaredBodyIsRefusedAtOnce) {
  const int fd = Connect();
  const std::string head = "POST /rank_list HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n{}";
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
  std::string answer;
  EXPECT_TRUE(ClosedWithin(fd, 2s, &answer));  // without waiting for 99 GB
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  ::close(fd);
}

// Under TLS the server holds short writes back until the answer is whole: a client that waits
// for "100 Continue" before sending its body must still get it at once.
TEST_F(HttpFrontTest, TlsClientsWaitingForContinueGetItAndThenTheAnswer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(front_->https_port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  ASSERT_EQ(SSL_connect(ssl), 1);
  // Reads until `wanted` has come or the server is quiet for 2 s.
  std::string got;
  const auto read_until = [&](const std::string& wanted) {
    char buf[4096];
    while (got.find(wanted) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (SSL_pending(ssl) == 0 && ::poll(&p, 1, 2000) <= 0) return false;
      const int n = SSL_read(ssl, buf, sizeof(buf));
      if (n <= 0) return false;
      got.append(buf, std::size_t(n));
    }
    return true;
  };
  const std::string body = R"({"first_rank":1,"count":5})";
  const std::string head = "POST /rank_list HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                           "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  ASSERT_EQ(SSL_write(ssl, head.data(), int(head.size())), int(head.size()));
  EXPECT_TRUE(read_until("HTTP/1.1 100 Continue\r\n\r\n")) << got;
  ASSERT_EQ(SSL_write(ssl, body.data(), int(body.size())), int(body.size()));
  EXPECT_TRUE(read_until(R"("rank_list":[])")) << got;
  EXPECT_NE(got.find("HTTP/1.1 200"), std::string::npos) << got;
  // The next request on the same connection is answered too.
  const std::string live = "GET /live HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(SSL_write(ssl, live.data(), int(live.size())), int(live.size()));
  EXPECT_TRUE(read_until(R"({"status":"ok"})")) << got;
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
}

}  // namespace
}  // namespace server_test
