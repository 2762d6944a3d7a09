#pragma once
// POST requests with a JSON body on libcurl's multi interface. Transfers advance only inside
// Poll(), which the main loop calls once per frame, so nothing of ours ever waits on the network
// and a request's result is always seen on the main thread. Bodies are never logged.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct HttpResponse {
  enum class Status { Pending, Ok, TransportError, Cancelled };
  Status status = Status::Pending;
  long httpCode = 0;   // 0 until a status line has arrived
  std::string body;    // left empty unless Ok: a cut-off or failed body is never handed out
  std::string error;   // why a transfer failed or stopped; empty when Ok
  // An answer arrived and its status is 2xx.
  bool succeeded() const { return status == Status::Ok && httpCode >= 200 && httpCode < 300; }
};

// Process-wide settings. TLS verification (chain, validity, host name) is not among them: it is
// always on for https.
struct HttpSettings {
  std::string caFile;  // PEM file of trusted CAs, the only ones trusted; empty: the system store
  // Timeouts below 1 ms count as 1 ms; there is no "no limit".
  std::chrono::milliseconds connectTimeout{10'000};  // TCP connect plus TLS handshake
  std::chrono::milliseconds totalTimeout{30'000};    // whole transfer
  std::size_t maxResponseBytes = 4 * 1024 * 1024;    // a longer body fails the request
};

// Per-request overrides; an unset field takes the client's setting. caFile "" means the system
// store even when the client has a CA file.
struct HttpOptions {
  std::optional<std::string> caFile;
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> totalTimeout;
  std::optional<std::size_t> maxResponseBytes;
};

class HttpClient;
namespace detail {
struct HttpTransfer;
}

// Shared handle of one request; the client keeps it alive until the transfer ends, so a caller
// may drop its copy without stopping the request.
class HttpRequest {
 public:
  bool isDone() const { return m_response.status != HttpResponse::Status::Pending; }
  const HttpResponse& response() const { return m_response; }
  const std::string& url() const { return m_url; }
  // Stops the transfer now; the response reads Cancelled. Does nothing once done.
  void Cancel();

 private:
  friend class HttpClient;
  explicit HttpRequest(std::string url) : m_url(std::move(url)) {}

  HttpClient* m_client = nullptr;  // set while the transfer is in flight
  std::string m_url;
  HttpResponse m_response;
};

class HttpClient {
 public:
  // The process's client, polled by the main loop.
  static HttpClient& Get();

  HttpClient();
  ~HttpClient();  // cancels whatever is still in flight
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a POST with "Content-Type: application/json". Only http and https URLs are fetched;
  // any other scheme fails as a transport error. Redirects are not followed: a 3xx is the answer.
  // The request never completes before Poll().
  std::shared_ptr<HttpRequest> PostJson(const std::string& url, std::string jsonBody,
                                        const HttpOptions& options = {});
  // Advances every transfer and finishes those that ended. Never blocks.
  void Poll();

  // Answers every request started while it is set from `responder` instead of the network (the
  // answer-handling fuzz target and tests): the request ends at the next Poll() with the response
  // returned, held to the same rules as a real one (a body only when Ok, the size limit). An
  // empty function gives the network back.
  using Responder = std::function<HttpResponse(const std::string& url, const std::string& body)>;
  void SetResponder(Responder responder) { m_responder = std::move(responder); }

  void SetDefaultCaFile(std::string path) { m_settings.caFile = std::move(path); }
  void SetSettings(HttpSettings settings) { m_settings = std::move(settings); }
  const HttpSettings& settings() const { return m_settings; }
  std::size_t pendingCount() const;

 private:
  friend class HttpRequest;
  using Transfer = detail::HttpTransfer;

  void Cancel(HttpRequest& request);
  void Finish(Transfer& transfer, HttpResponse::Status status, int curlCode);

  void* m_multi = nullptr;  // CURLM*, kept out of this header
  HttpSettings m_settings;
  Responder m_responder;
  std::vector<std::unique_ptr<Transfer>> m_transfers;
};

}  // namespace engine
