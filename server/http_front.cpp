#include "server/http_front.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cmath>

#include "server/packing.h"
#include "server/server_log.h"

namespace server {

namespace {

// Objects and arrays count together: sixteen levels parse, and a seventeenth makes
// ParseJsonLimited give up, which HandleAction answers with 400.
constexpr int kMaxRequestDepth = 16;
constexpr std::size_t kMaxActionLength = 64;

// Takes 1 to 64 characters of a-z, 0-9 and underscore. A further slash, a dot or an upper-case
// letter in the path therefore ends in a 404, and the POST handler uses the same test to keep such
// paths out of the request log.
bool IsActionName(std::string_view name) {
  if (name.empty() || name.size() > kMaxActionLength) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void SendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // The replace handler writes U+FFFD for bytes that are not valid UTF-8; with the default strict
  // handler, dump would throw on such a string.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Both kinds of quote are escaped too, so the result fits inside a quoted attribute value, which
// is where ResetForm puts the token.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The title is escaped here but `inner` goes in as markup, so a caller must escape whatever part
// of it came from a request.
void SendHtml(httplib::Response& res, int status, const std::string& title, const std::string& inner) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");  // the link carries the reset token
  res.set_header("X-Frame-Options", "DENY");
  // With default-src 'none' the page runs no script and loads nothing. The inline style on the
  // body needs its own permission, and form-action does not fall back to default-src, so it is
  // named separately.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
                      "</title></head><body style=\"font-family:sans-serif;max-width:30em;margin:2em auto\"><h1>" +
                      HtmlEscape(title) + "</h1>" + inner + "</body></html>",
                  "text/html; charset=utf-8");
}

// The form's action is relative, so it posts to the same folder the page came from, whatever the
// base path is. The token travels in a hidden field, which lets a failed try show the form again
// without the mailed link.
std::string ResetForm(const std::string& token, const std::string& note) {
  return (note.empty() ? std::string() : "<p>" + HtmlEscape(note) + "</p>") +
         "<form method=\"post\" action=\"password_reset\">"
         "<input type=\"hidden\" name=\"token\" value=\"" +
         HtmlEscape(token) +
         "\"><p><label>New password<br><input type=\"password\" name=\"password\" minlength=\"6\" required></label>"
         "</p><p><label>Repeat it<br><input type=\"password\" name=\"confirm\" minlength=\"6\" required></label></p>"
         "<p><button type=\"submit\">Set password</button></p></form>";
}

// Uses the first X-Forwarded-For entry only when the settings say so. A missing header, a blank
// first entry or one longer than 64 characters falls back to the address of the connection itself.
std::string ClientAddress(const httplib::Request& req, bool trust_forwarded) {
  if (trust_forwarded) {
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    if (!forwarded.empty()) {
      // Without a comma find returns npos, and substr then takes the whole header.
      std::string first = forwarded.substr(0, forwarded.find(','));
      while (!first.empty() && first.back() == ' ') first.pop_back();
      while (!first.empty() && first.front() == ' ') first.erase(first.begin());
      if (!first.empty() && first.size() <= 64) return first;
    }
  }
  return req.remote_addr;
}

}  // namespace

Answer HandleAction(std::string_view action, std::string_view body, const RequestInfo& info, ArenaService& arena,
                    AccountService& accounts) {
  if (!IsActionName(action)) return Answer{404, {{"error", "404"}}, {}};
  // An empty body counts as "{}", which is what the client sends without a request.
  std::optional<nlohmann::json> request = nlohmann::json::object();
  if (!body.empty()) request = ParseJsonLimited(body, kMaxRequestDepth);
  if (!request || !request->is_object()) return Fail(code::invalid_request, 400);
  std::optional<Answer> answer = arena.Handle(action, *request, info);
  if (!answer) answer = accounts.Handle(action, *request, info);
  if (!answer) return Answer{404, {{"error", "404"}}, {}};
  return *answer;
}

namespace {

ConnectionPolicy PolicyOf(const Settings& s) {
  ConnectionPolicy p;
  p.max_connections = s.max_connections;
  p.max_per_address = s.max_connections_per_address;
  p.request_timeout = std::chrono::milliseconds(s.request_timeout_ms);
  p.keep_alive_timeout = std::chrono::seconds(s.keep_alive_timeout_seconds);
  p.write_timeout = std::chrono::seconds(s.write_timeout_seconds);
  p.keep_alive_max_count = s.keep_alive_max_count;
  p.min_threads = EffectiveThreads(s);
  return p;
}

}  // namespace

HttpFront::HttpFront(const Settings& settings, ArenaService* arena, AccountService* accounts, Storage* storage)
    : settings_(settings), arena_(arena), accounts_(accounts), storage_(storage), limits_(PolicyOf(settings)) {
  // The path of the public base address ("https://host:port/arena/" serves under "/arena/").
  const std::string& url = settings.public_base_url;
  const std::size_t path_start = url.find('/', url.find("://") + 3);
  base_path_ = path_start == std::string::npos ? "/" : url.substr(path_start);
}

// Destroying a std::thread that is still joinable ends the process, so the threads must be joined
// before the members go.
HttpFront::~HttpFront() { Stop(); }

void HttpFront::Configure(httplib::Server& svr) {
  // Debian's build has Nagle on and 5 requests per connection; both cost dearly (40 ms a request).
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(std::size_t(settings_.keep_alive_max_count));
  svr.set_read_timeout(time_t(settings_.read_timeout_seconds), 0);
  svr.set_write_timeout(time_t(settings_.write_timeout_seconds), 0);
  svr.set_payload_max_length(std::size_t(settings_.max_body_bytes));
  svr.new_task_queue = [this] { return new ConnectionWorkers(&limits_); };

  // httplib checks the body cap only against a declared Content-Length: a chunked body is read
  // whole however long, and a gzip or deflate body is inflated without any limit (a few hundred
  // kilobytes became hundreds of megabytes). The game and the reset form send plain bodies with
  // a length, so anything else is refused before a byte of the body is read; the connection is
  // closed, as the unread body is still on it.
  // A declared length over the cap is refused the same way: httplib would first try to read
  // and drop the whole body, waiting for bytes that never come.
  const uint64_t max_body = uint64_t(settings_.max_body_bytes);
  svr.set_pre_routing_handler([max_body](const httplib::Request& req, httplib::Response& res) {
    int refused = 0;
    if (req.has_header("Transfer-Encoding")) {
      refused = 411;  // Length Required
    } else if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity") {
      refused = 415;  // Unsupported Media Type
    } else if (req.has_header("Content-Length")) {
      const std::string length = req.get_header_value("Content-Length");
      uint64_t n = 0;
      const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
      if (ec != std::errc() || end != length.data() + length.size() || n > max_body) refused = 413;
    }
    if (refused == 0) return httplib::Server::HandlerResponse::Unhandled;
    Log(LogLevel::info, "http_refused", {{"method", req.method}, {"path", req.path}, {"status", refused}});
    res.set_header("Connection", "close");
    SendJson(res, refused, {{"error", std::to_string(refused)}});
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    Log(LogLevel::info, "http_refused", {{"method", req.method}, {"path", req.path}, {"status", res.status}});
    SendJson(res, res.status, {{"error", std::to_string(res.status)}});
    return httplib::Server::HandlerResponse::Handled;
  }));
  svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    Log(LogLevel::error, "request_exception", {{"path", req.path}});
    SendJson(res, 500, {{"error", code::server_error}});
  });

  // Liveness: the process answers requests. No database, no lock, no log line.
  svr.Get("/live", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });

  svr.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    const bool ok = storage_->Healthy();
    SendJson(res, ok ? 200 : 503,
             {{"status", ok ? "ok" : "unavailable"}, {"storage", std::string(storage_->Kind())}});
  });

  svr.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path != base_path_ + "password_reset") {
      SendJson(res, 404, {{"error", "404"}});
      return;
    }
    SendHtml(res, 200, "Choose a new password", ResetForm(req.get_param_value("token"), ""));
  });

  svr.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const auto started = std::chrono::steady_clock::now();
    std::string_view path = req.path;
    std::string_view action;
    if (path.substr(0, base_path_.size()) == base_path_) {
      action = path.substr(base_path_.size());
    } else if (path == "/" + std::string(kServerInfoAction)) {
      action = kServerInfoAction;  // the fixed server-info address has the path "/"
    }
    const RequestInfo info{ClientAddress(req, settings_.trust_forwarded_for)};

    if (action == "password_reset") {  // the form of the reset page
      const std::string token = req.get_param_value("token");
      const std::string password = req.get_param_value("password");
      if (password != req.get_param_value("confirm")) {
        SendHtml(res, 200, "Choose a new password", ResetForm(token, "The two passwords differ."));
        return;
      }
      const std::string_view result = accounts_->ConfirmPasswordReset(token, password);
      if (result == code::ok) {
        SendHtml(res, 200, "Password changed", "<p>Sign in with the new password in the game.</p>");
      } else if (result == code::invalid_request) {
        SendHtml(res, 200, "Choose a new password", ResetForm(token, "The password needs at least 6 characters."));
      } else {
        SendHtml(res, 200, "Link not valid", "<p>This link has expired or was used already. Ask for a new one.</p>");
      }
      return;
    }

    Answer answer = HandleAction(action, req.body, info, *arena_, *accounts_);
    if (answer.wire.empty()) {
      SendJson(res, answer.status, answer.body);
    } else {
      res.status = answer.status;
      res.set_header("Cache-Control", "no-store");
      res.set_header("Content-Type", "application/json");
      res.body = std::move(answer.wire);  // what set_content does, without copying 170 KB
    }
    if (!IsActionName(action)) return;  // not even a name: nothing worth a log line
    const auto err = answer.body.find("error");
    const bool failed = answer.status != 200 || err == answer.body.end() || *err != code::ok;
    // Under load the access log is a sample of the successes; every failure is logged.
    if (!failed && request_count_.fetch_add(1) % uint64_t(settings_.access_log_sample) != 0) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    Log(answer.status >= 500 ? LogLevel::error : LogLevel::info, "request",
        {{"action", std::string(action)},
         {"status", answer.status},
         {"error", err != answer.body.end() ? *err : nlohmann::json()},
         {"ms", std::round(ms * 100) / 100},
         {"ip", info.client_ip}});
  });
}

bool HttpFront::Start(std::string* error, bool ephemeral) {
  const std::string& host = settings_.listen_address;
  if (settings_.https_port != 0) {
    https_ = std::make_unique<LimitedServer<httplib::SSLServer>>(&limits_, settings_.tls_cert_file.c_str(),
                                                                 settings_.tls_key_file.c_str());
    if (!https_->is_valid()) {
      *error = "cannot load the TLS certificate or key (" + settings_.tls_cert_file + ", " + settings_.tls_key_file + ")";
      return false;
    }
    Configure(*https_);
    https_port_ = ephemeral ? https_->bind_to_any_port(host)
                            : (https_->bind_to_port(host, int(settings_.https_port)) ? int(settings_.https_port) : -1);
    if (https_port_ <= 0) {
      *error = "cannot listen on " + host + ":" + std::to_string(settings_.https_port);
      return false;
    }
  }
  if (settings_.http_port != 0) {
    http_ = std::make_unique<LimitedServer<httplib::Server>>(&limits_);
    Configure(*http_);
    http_port_ = ephemeral ? http_->bind_to_any_port(host)
                           : (http_->bind_to_port(host, int(settings_.http_port)) ? int(settings_.http_port) : -1);
    if (http_port_ <= 0) {
      *error = "cannot listen on " + host + ":" + std::to_string(settings_.http_port);
      return false;
    }
  }
  if (https_) static_cast<LimitedServer<httplib::SSLServer>*>(https_.get())->RaiseBacklog();
  if (http_) static_cast<LimitedServer<httplib::Server>*>(http_.get())->RaiseBacklog();
  if (https_) https_thread_ = std::thread([this] { https_->listen_after_bind(); });
  if (http_) http_thread_ = std::thread([this] { http_->listen_after_bind(); });
  // stop() is a no-op until the loop runs, so wait for it: a quick Stop() must not hang.
  for (int i = 0; i < 5000; ++i) {
    if ((!https_ || https_->is_running()) && (!http_ || http_->is_running())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Log(LogLevel::info, "listening",
      {{"address", host}, {"https_port", https_port_}, {"http_port", http_port_},
       {"server_addr", settings_.public_base_url}, {"storage", std::string(storage_->Kind())}});
  return true;
}

// Both loops are told to stop before either thread is joined, so they wind down together. A second
// call, such as the destructor's after an explicit Stop, finds no joinable thread.
void HttpFront::Stop() {
  if (https_) https_->stop();
  if (http_) http_->stop();
  if (https_thread_.joinable()) https_thread_.join();
  if (http_thread_.joinable()) http_thread_.join();
}

}  // namespace server
