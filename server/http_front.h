// The HTTP(S) side: cpp-httplib servers that route POST <base><action> to the services, plus
// the health check and the password-reset page that the reset mail links to.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/http_listener.h"

namespace server {

// One POST action as the wire defines it: the action name is checked (404), the body parsed with
// a nesting limit (400; an empty body counts as "{}"), then the arena and account services answer.
Answer HandleAction(std::string_view action, std::string_view body, const RequestInfo& info, ArenaService& arena,
                    AccountService& accounts);

class HttpFront {
 public:
  HttpFront(const Settings& settings, ArenaService* arena, AccountService* accounts, Storage* storage);
  ~HttpFront();

  // Binds the configured ports (with `ephemeral`, any free port for each one that is set) and
  // starts serving on background threads.
  bool Start(std::string* error, bool ephemeral = false);
  // Stops accepting, finishes the requests under way and joins the threads.
  void Stop();

  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  const ConnectionLimits& limits() const { return limits_; }

 private:
  void Configure(httplib::Server& server);

  const Settings& settings_;
  ArenaService* arena_;
  AccountService* accounts_;
  Storage* storage_;
  std::string base_path_;
  ConnectionLimits limits_;
  std::atomic<uint64_t> request_count_{0};
  std::unique_ptr<httplib::Server> https_;
  std::unique_ptr<httplib::Server> http_;
  std::thread https_thread_;
  std::thread http_thread_;
  int https_port_ = 0;
  int http_port_ = 0;
};

}  // namespace server
