/*
 * Sends JSON POST requests over one libcurl multi handle without blocking the caller. PostJson
 * queues a transfer and returns a shared request; Poll has to be called repeatedly, since it both
 * moves the data and ends what is done. A transfer that ends, whether by success, failure,
 * cancelling or shutdown, passes through Finish, which fills in the response, frees the curl
 * objects and drops the transfer. A responder, when set, supplies the answer instead of the
 * network, yet that answer also waits for the next Poll. Nothing here takes a lock, so calls must
 * not overlap between threads.
 */
#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

#include "engine/log.h"

namespace engine {

namespace detail {

// libcurl holds raw pointers to this object, its body and its error buffer, so it must stay at one
// address until its easy handle is cleaned up. Until then it is either in the multi handle, or
// waiting with a setupError or a canned answer.
struct HttpTransfer {
  std::shared_ptr<HttpRequest> request;
  CURL* easy = nullptr;
  bool inMulti = false;
  std::string body;  // libcurl reads the POST body from here until the transfer ends
  curl_slist* headers = nullptr;
  std::string received;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  std::string setupError;  // set when the transfer could not start; reported by the next Poll
  std::optional<HttpResponse> canned;  // the responder's answer, handed out by the next Poll
  char errorText[CURL_ERROR_SIZE] = {};
};

}  // namespace detail

namespace {

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

// Called by libcurl from inside curl_multi_perform, possibly many times for one response.
size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<detail::HttpTransfer*>(user);
  const size_t length = size * count;
  // Subtracting cannot wrap, because received never grows past maxBytes, whereas adding the
  // lengths could. With a limit of 100 and 90 bytes held, a chunk of 10 fits and one of 11 aborts.
  if (length > transfer->maxBytes - transfer->received.size()) {
    transfer->tooLarge = true;
    return 0;  // anything short of length aborts the transfer
  }
  transfer->received.append(data, length);
  return length;
}

long Milliseconds(std::chrono::milliseconds value) {
  // libcurl reads 0 as "no limit"; a limit asked for stays a limit.
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, value.count()));
}

// Every option a transfer needs; the first that libcurl refuses is reported, so a request never
// goes out with weaker TLS than asked for.
CURLcode Configure(detail::HttpTransfer& t, const std::string& url, const HttpSettings& settings,
                   const HttpOptions& options) {
  CURL* e = t.easy;
  // An option that is set wins even if it is empty, and an empty path leaves libcurl's default CA
  // locations in use.
  const std::string& caFile = options.caFile ? *options.caFile : settings.caFile;
  const auto connectTimeout = options.connectTimeout.value_or(settings.connectTimeout);
  const auto totalTimeout = options.totalTimeout.value_or(settings.totalTimeout);
  t.maxBytes = options.maxResponseBytes.value_or(settings.maxResponseBytes);

  t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
  if (t.headers) {
    // No "Expect: 100-continue" round trip for large bodies.
    curl_slist* more = curl_slist_append(t.headers, "Expect:");
    // A failed append leaves the old list intact, and t.headers still owns it, so Finish frees it.
    if (!more) return CURLE_OUT_OF_MEMORY;
    t.headers = more;
  }
  if (!t.headers) return CURLE_OUT_OF_MEMORY;

  CURLcode rc = CURLE_OK;
  // After the first error the remaining calls do nothing, so rc keeps the original cause.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, t.errorText);
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDS, t.body.data());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
  set(CURLOPT_HTTPHEADER, t.headers);
  set(CURLOPT_WRITEFUNCTION, &OnBodyData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  // Rejects an announced oversized body before any of it is read.
  set(CURLOPT_MAXFILESIZE_LARGE,
      static_cast<curl_off_t>(std::min<std::size_t>(
          t.maxBytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
  set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(connectTimeout));
  set(CURLOPT_TIMEOUT_MS, Milliseconds(totalTimeout));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) {
    set(CURLOPT_CAINFO, caFile.c_str());
    // Only the configured CAs: the system folder would widen the trust the setting asks for.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  return rc;
}

}  // namespace

void HttpRequest::Cancel() {
  // Finish clears m_client, so cancelling a request that has already ended does nothing.
  if (m_client) m_client->Cancel(*this);
}

HttpClient& HttpClient::Get() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() {
  // Must come before any other curl call here, and its matching cleanup comes last in the
  // destructor.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  m_multi = curl_multi_init();
  if (!m_multi) LogError("[HttpClient::HttpClient] curl_multi_init failed; requests will fail");
}

HttpClient::~HttpClient() {
  while (!m_transfers.empty()) {
    Transfer& t = *m_transfers.back();
    // Finish tests setupError before its generic "cancelled" text, so this is the message the
    // request ends with. It also erases the transfer, which is what ends the loop.
    t.setupError = "client shut down";
    Finish(t, HttpResponse::Status::Cancelled, CURLE_OK);
  }
  if (m_multi) curl_multi_cleanup(Multi(m_multi));
  curl_global_cleanup();
}

std::shared_ptr<HttpRequest> HttpClient::PostJson(const std::string& url, std::string jsonBody,
                                                  const HttpOptions& options) {
  std::shared_ptr<HttpRequest> request(new HttpRequest(url));
  request->m_client = this;
  auto transfer = std::make_unique<Transfer>();
  Transfer& t = *transfer;
  t.request = request;
  t.body = std::move(jsonBody);
  // Stored before anything can fail, so that Poll finds the transfer whatever happens next. The
  // vector moves only the pointer, so t stays valid.
  m_transfers.push_back(std::move(transfer));

  if (m_responder) {
    HttpResponse answer = m_responder(url, t.body);
    const std::size_t maxBytes = options.maxResponseBytes.value_or(m_settings.maxResponseBytes);
    // Pending would leave the request looking unfinished for good, since its transfer is dropped
    // once the answer is handed out.
    if (answer.status == HttpResponse::Status::Pending) answer.status = HttpResponse::Status::TransportError;
    if (answer.status == HttpResponse::Status::Ok && answer.body.size() > maxBytes) {
      answer.status = HttpResponse::Status::TransportError;
      answer.error = "response body larger than " + std::to_string(maxBytes) + " bytes";
    }
    // Makes canned answers look like real ones: a body only with Ok, an error text only without
    // it.
    if (answer.status != HttpResponse::Status::Ok) {
      answer.body.clear();
      if (answer.error.empty()) answer.error = "no answer";
    } else {
      answer.error.clear();
    }
    // inMulti stays false, which is how Poll recognises a transfer to end straight away.
    t.canned = std::move(answer);
    return request;
  }

  t.easy = m_multi ? curl_easy_init() : nullptr;
  if (!t.easy) {
    t.setupError = "could not create a transfer";
    return request;
  }
  // On failure the easy handle exists but is not in the multi handle; Finish tells the two apart
  // when it cleans up.
  if (CURLcode rc = Configure(t, url, m_settings, options); rc != CURLE_OK) {
    t.setupError = std::string("could not set up the transfer: ") + curl_easy_strerror(rc);
    return request;
  }
  if (CURLMcode rc = curl_multi_add_handle(Multi(m_multi), t.easy); rc != CURLM_OK) {
    t.setupError = std::string("could not start the transfer: ") + curl_multi_strerror(rc);
    return request;
  }
  t.inMulti = true;
  return request;
}

void HttpClient::Poll() {
  // Requests that never started end here too, so no request ends inside PostJson.
  for (size_t i = 0; i < m_transfers.size();) {
    Transfer& t = *m_transfers[i];
    if (!t.inMulti) {
      // Finish erases element i and the next one slides into its place, so the index must not
      // advance.
      Finish(t, t.canned ? t.canned->status : HttpResponse::Status::TransportError, CURLE_OK);
    } else {
      ++i;
    }
  }
  if (!m_multi || m_transfers.empty()) return;

  int running = 0;
  if (CURLMcode rc = curl_multi_perform(Multi(m_multi), &running); rc != CURLM_OK) {
    LogError("[HttpClient::Poll] curl_multi_perform: {}", curl_multi_strerror(rc));
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(Multi(m_multi), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
    if (!t) continue;
    // Copied out because the message does not outlive the removal of its handle, which Finish
    // performs.
    const CURLcode result = message->data.result;
    // Ok means that a whole HTTP response arrived, not that the server agreed: a 404 is also Ok,
    // with 404 in httpCode.
    Finish(*t, result == CURLE_OK ? HttpResponse::Status::Ok : HttpResponse::Status::TransportError,
           result);
  }
}

std::size_t HttpClient::pendingCount() const { return m_transfers.size(); }

void HttpClient::Cancel(HttpRequest& request) {
  for (auto& t : m_transfers) {
    if (t->request.get() == &request) {
      Finish(*t, HttpResponse::Status::Cancelled, CURLE_OK);
      // Finish has just erased from the vector being walked, so the loop cannot continue.
      return;
    }
  }
}

void HttpClient::Finish(Transfer& t, HttpResponse::Status status, int curlCode) {
  HttpResponse response;
  response.status = status;
  // Must be read before the easy handle is cleaned up.
  if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.httpCode);
  if (t.canned && status != HttpResponse::Status::Cancelled) {
    // Replaces the whole response, httpCode included. A cancelled request skips this, so its
    // canned answer is lost.
    response = std::move(*t.canned);
  } else if (status == HttpResponse::Status::Ok) {
    response.body = std::move(t.received);
  } else if (!t.setupError.empty()) {
    response.error = t.setupError;
  } else if (status == HttpResponse::Status::Cancelled) {
    response.error = "cancelled";
  } else if (t.tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
    // Two routes lead here: libcurl refuses a size announced in the headers, or OnBodyData stops a
    // body that outgrows the limit, which libcurl itself reports only as a write error.
    response.error = "response body larger than " + std::to_string(t.maxBytes) + " bytes";
  } else if (t.errorText[0] != '\0') {
    response.error = t.errorText;
  } else {
    response.error = curl_easy_strerror(static_cast<CURLcode>(curlCode));
  }

  // The handle leaves the multi before it is cleaned up, and the header list goes last because the
  // handle still points to it.
  if (t.inMulti) curl_multi_remove_handle(Multi(m_multi), t.easy);
  if (t.easy) curl_easy_cleanup(t.easy);
  curl_slist_free_all(t.headers);

  // Taken out first because the erase below destroys t. This share keeps the request alive to the
  // end of Finish even if the caller has let go of its own.
  std::shared_ptr<HttpRequest> request = std::move(t.request);
  request->m_client = nullptr;
  request->m_response = std::move(response);
  std::erase_if(m_transfers, [&](const std::unique_ptr<Transfer>& p) { return p.get() == &t; });
}

}  // namespace engine
