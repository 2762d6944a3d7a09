// The connection side of the HTTP front, under cpp-httplib's request parsing and routing.
//
// httplib keeps a thread for each open connection and restarts its read time-out with every
// byte, so a handful of clients sending a byte a second held every thread. Here each connection
// still has its thread (the handlers block on the database), but:
// - connections are capped in all and per client address; over a cap the socket is closed at
//   once, on the accepting thread, so it never waits for a worker;
// - a request has one deadline for its headers and body together, however the bytes trickle;
// - the TLS handshake has the same deadline, and an idle kept-alive connection is closed after
//   `keep_alive_timeout`;
// - the workers grow with the connections up to the cap instead of a fixed count, so one slow
//   client never queues another behind it.
#pragma once

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>

namespace server {

struct ConnectionPolicy {
  int64_t max_connections = 1024;
  int64_t max_per_address = 64;
  std::chrono::milliseconds request_timeout{5000};
  std::chrono::milliseconds keep_alive_timeout{5000};
  std::chrono::milliseconds write_timeout{10000};
  int64_t keep_alive_max_count = 1000;
  int64_t min_threads = 16;
};

// Open connections of every listener of the process, in all and per client address.
class ConnectionLimits {
 public:
  explicit ConnectionLimits(ConnectionPolicy policy) : policy_(policy) {}
  const ConnectionPolicy& policy() const { return policy_; }

  // A slot for a connection being handed to a worker; false when the total is at its cap.
  bool ReserveSlot();
  void ReleaseSlot();
  // Counts a connection from `address`; false (and nothing counted) over the per-address cap.
  bool AddAddress(const std::string& address);
  void RemoveAddress(const std::string& address);

  int64_t open() const { return open_.load(); }
  int64_t refused() const { return refused_.load(); }

 private:
  const ConnectionPolicy policy_;
  std::atomic<int64_t> open_{0};
  std::atomic<int64_t> refused_{0};
  std::mutex mutex_;
  std::unordered_map<std::string, int64_t> by_address_;
};

// httplib's task queue: a worker per connection, made when none is free, up to the cap.
class ConnectionWorkers : public httplib::TaskQueue {
 public:
  explicit ConnectionWorkers(ConnectionLimits* limits);
  ~ConnectionWorkers() override;
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // True while the current thread runs a connection that must be closed unserved.
  static bool Refusing();

 private:
  void Work();

  ConnectionLimits* limits_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The connection loop shared by both listeners: TLS (when `ctx` is set) and plain HTTP.
class ConnectionRunner {
 public:
  using RequestFn = std::function<bool(httplib::Stream&, bool close_connection, bool& connection_closed)>;
  ConnectionRunner(ConnectionLimits* limits, SSL_CTX* ctx) : limits_(limits), ctx_(ctx) {}
  bool Run(int sock, const std::function<bool()>& running, const RequestFn& request);

 private:
  ConnectionLimits* limits_;
  SSL_CTX* ctx_;
};

template <class Base>
class LimitedServer : public Base {
 public:
  template <class... Args>
  explicit LimitedServer(ConnectionLimits* limits, Args&&... args)
      : Base(std::forward<Args>(args)...), limits_(limits) {}

  // httplib listens with a backlog of 5: a burst of connections (clients coming back at once)
  // then waits for SYN retries of a second. Called after binding; listen() again only resizes it.
  void RaiseBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(int sock) override {
    SSL_CTX* ctx = nullptr;
    if constexpr (std::is_same_v<Base, httplib::SSLServer>) ctx = this->ssl_context();
    ConnectionRunner runner(limits_, ctx);
    return runner.Run(
        sock, [this] { return this->is_running(); },
        [this](httplib::Stream& strm, bool close_connection, bool& connection_closed) {
          return this->process_request(strm, close_connection, connection_closed, [](httplib::Request&) {});
        });
  }

  ConnectionLimits* limits_;
};

}  // namespace server
