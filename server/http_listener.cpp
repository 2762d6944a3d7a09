#include "server/http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool t_refusing = false;

int MillisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<int64_t>(left, 1 << 30));
}

// Waits for `events` on the socket until the deadline; false on time-out or error.
bool WaitFor(int sock, short events, Clock::time_point deadline) {
  for (;;) {
    const int ms = MillisUntil(deadline);
    if (ms == 0) return false;
    pollfd p{sock, events, 0};
    const int n = ::poll(&p, 1, ms);
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::string PeerAddress(int sock, int* port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  *port = 0;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  char host[NI_MAXHOST] = {}, serv[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  *port = std::atoi(serv);
  return host;
}

std::string LocalAddress(int sock, int* port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  *port = 0;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  char host[NI_MAXHOST] = {}, serv[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  *port = std::atoi(serv);
  return host;
}

// TCP_CORK for the life of the object, when `on`.
class Cork {
 public:
  Cork(int sock, bool on) : sock_(on ? sock : -1) { Set(1); }
  ~Cork() { Set(0); }
  Cork(const Cork&) = delete;
  Cork& operator=(const Cork&) = delete;

 private:
  void Set(int value) const {
    if (sock_ >= 0) setsockopt(sock_, IPPROTO_TCP, TCP_CORK, &value, sizeof(value));
  }
  int sock_;
};

// A non-blocking socket (optionally under TLS) read against the request's deadline and
// written against the write time-out.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, SSL* ssl, std::string peer, int peer_port, std::chrono::milliseconds write_timeout)
      : sock_(sock), ssl_(ssl), peer_(std::move(peer)), peer_port_(peer_port), write_timeout_(write_timeout) {}

  void Arm(Clock::time_point deadline) { deadline_ = deadline; }

  bool is_readable() const override { return (ssl_ && SSL_pending(ssl_) > 0) || WaitFor(sock_, POLLIN, deadline_); }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, Clock::now() + write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    // What was held back goes out before anything is awaited ("100 Continue", for one).
    if (!Flush()) return -1;
    for (;;) {
      if (ssl_) {
        const int n = SSL_read(ssl_, ptr, int(std::min<size_t>(size, 1 << 20)));
        if (n > 0) return n;
        const int err = SSL_get_error(ssl_, n);
        if (err == SSL_ERROR_WANT_READ) {
          if (!WaitFor(sock_, POLLIN, deadline_)) return -1;
        } else if (err == SSL_ERROR_WANT_WRITE) {
          if (!WaitFor(sock_, POLLOUT, deadline_)) return -1;
        } else {
          return -1;
        }
      } else {
        const ssize_t n = ::recv(sock_, ptr, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(sock_, POLLIN, deadline_)) return -1;
      }
    }
  }

  // Under TLS a short write (the headers, a small answer) is held back until the next long
  // write, the next read or the end of the request, so that an answer leaves in one go: each
  // TLS write is a record, a send and a wake-up of the client.
  ssize_t write(const char* ptr, size_t size) override {
    if (ssl_ && size < kHoldBack) {
      held_.append(ptr, size);
      return ssize_t(size);
    }
    // TLS writes a record of at most 16 KB at a time, each its own send: corked, a long answer
    // (an opponent list is some 170 KB) leaves in full-sized segments, and the client is woken
    // a few times instead of once per record.
    const Cork cork(sock_, ssl_ != nullptr);
    if (!Flush()) return -1;
    return Send(ptr, size);
  }

  // Sends what was held back; false when the connection failed.
  bool Flush() {
    bool ok = true;
    for (std::size_t done = 0; ok && done < held_.size();) {
      const ssize_t n = Send(held_.data() + done, held_.size() - done);
      ok = n > 0;
      done += ok ? std::size_t(n) : 0;
    }
    held_.clear();
    return ok;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_;
    port = peer_port_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override { ip = LocalAddress(sock_, &port); }
  int socket() const override { return sock_; }

 private:
  static constexpr std::size_t kHoldBack = 16384;

  ssize_t Send(const char* ptr, size_t size) {
    const auto deadline = Clock::now() + write_timeout_;
    for (;;) {
      if (ssl_) {
        const int n = SSL_write(ssl_, ptr, int(std::min<size_t>(size, 1 << 20)));
        if (n > 0) return n;
        const int err = SSL_get_error(ssl_, n);
        if (err == SSL_ERROR_WANT_WRITE) {
          if (!WaitFor(sock_, POLLOUT, deadline)) return -1;
        } else if (err == SSL_ERROR_WANT_READ) {
          if (!WaitFor(sock_, POLLIN, deadline)) return -1;
        } else {
          return -1;
        }
      } else {
        const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(sock_, POLLOUT, deadline)) return -1;
      }
    }
  }

  int sock_;
  SSL* ssl_;
  std::string held_;
  std::string peer_;
  int peer_port_;
  std::chrono::milliseconds write_timeout_;
  Clock::time_point deadline_ = Clock::now();
};

void CloseSocket(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// Closing with unread bytes makes the kernel reset the connection, and the client may then lose
// the answer it was sent (a 413 to a body still on its way). So what is still arriving is read
// and dropped for a little while first: at most a second and a few megabytes.
void LingeringClose(int sock) {
  ::shutdown(sock, SHUT_WR);
  // A client still sending (a body we refused) has bytes in flight: give them a moment to land.
  if (WaitFor(sock, POLLIN, Clock::now() + std::chrono::milliseconds(100))) {
    char buf[16384];
    const auto until = Clock::now() + std::chrono::seconds(1);
    for (int64_t total = 0; total < (8 << 20) && Clock::now() < until;) {
      const ssize_t n = ::recv(sock, buf, sizeof(buf), 0);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (!WaitFor(sock, POLLIN, std::min(until, Clock::now() + std::chrono::milliseconds(200)))) break;
        continue;
      }
      total += n;
    }
  }
  ::close(sock);
}

}  // namespace

bool ConnectionLimits::ReserveSlot() {
  if (open_.fetch_add(1) >= policy_.max_connections) {
    open_.fetch_sub(1);
    refused_.fetch_add(1);
    return false;
  }
  return true;
}

void ConnectionLimits::ReleaseSlot() { open_.fetch_sub(1); }

bool ConnectionLimits::AddAddress(const std::string& address) {
  std::lock_guard lock(mutex_);
  int64_t& n = by_address_[address];
  if (n >= policy_.max_per_address) {
    if (n == 0) by_address_.erase(address);
    refused_.fetch_add(1);
    return false;
  }
  ++n;
  return true;
}

void ConnectionLimits::RemoveAddress(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto it = by_address_.find(address);
  if (it != by_address_.end() && --it->second <= 0) by_address_.erase(it);
}

ConnectionWorkers::ConnectionWorkers(ConnectionLimits* limits) : limits_(limits) {
  std::lock_guard lock(mutex_);
  for (int64_t i = 0; i < limits_->policy().min_threads; ++i) threads_.emplace_back([this] { Work(); });
}

ConnectionWorkers::~ConnectionWorkers() { shutdown(); }

bool ConnectionWorkers::Refusing() { return t_refusing; }

void ConnectionWorkers::enqueue(std::function<void()> fn) {
  if (!limits_->ReserveSlot()) {
    // Over the cap: the connection is closed right here, on the accepting thread.
    t_refusing = true;
    fn();
    t_refusing = false;
    return;
  }
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  if (idle_ < jobs_.size()) threads_.emplace_back([this] { Work(); });
  ready_.notify_one();
}

void ConnectionWorkers::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  ready_.notify_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void ConnectionWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, nothing left
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    limits_->ReleaseSlot();
    lock.lock();
  }
}

bool ConnectionRunner::Run(int sock, const std::function<bool()>& running, const RequestFn& request) {
  if (ConnectionWorkers::Refusing()) {
    CloseSocket(sock);
    return false;
  }
  int peer_port = 0;
  const std::string peer = PeerAddress(sock, &peer_port);
  if (!limits_->AddAddress(peer)) {
    CloseSocket(sock);
    return false;
  }
  const ConnectionPolicy& policy = limits_->policy();
  const int flags = ::fcntl(sock, F_GETFL, 0);
  ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);

  SSL* ssl = nullptr;
  bool ok = true;
  if (ctx_) {
    ssl = SSL_new(ctx_);
    ok = ssl && SSL_set_fd(ssl, sock) == 1;
    // The handshake has the request's deadline: a client that stalls in it is let go.
    const auto deadline = Clock::now() + policy.request_timeout;
    while (ok) {
      const int rc = SSL_accept(ssl);
      if (rc == 1) break;
      const int err = SSL_get_error(ssl, rc);
      if (err == SSL_ERROR_WANT_READ) {
        ok = WaitFor(sock, POLLIN, deadline);
      } else if (err == SSL_ERROR_WANT_WRITE) {
        ok = WaitFor(sock, POLLOUT, deadline);
      } else {
        ok = false;
      }
    }
    ERR_clear_error();
  }

  if (ok) {
    DeadlineStream stream(sock, ssl, peer, peer_port, policy.write_timeout);
    for (int64_t count = policy.keep_alive_max_count; count > 0 && running(); --count) {
      // Idle between requests: look in on the server's state now and then, so a stop is quick.
      bool readable = ssl && SSL_pending(ssl) > 0;
      const auto idle_until = Clock::now() + policy.keep_alive_timeout;
      while (!readable && running() && Clock::now() < idle_until) {
        readable = WaitFor(sock, POLLIN, std::min(idle_until, Clock::now() + std::chrono::milliseconds(100)));
      }
      if (!readable) break;
      // One deadline for the whole of the request's headers and body.
      stream.Arm(Clock::now() + policy.request_timeout);
      bool closed = false;
      const bool served = request(stream, count == 1 || !running(), closed);
      if (!stream.Flush() || !served || closed) break;
    }
  }
  if (ssl) {
    if (ok) SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
  }
  LingeringClose(sock);
  limits_->RemoveAddress(peer);
  return ok;
}

}  // namespace server
