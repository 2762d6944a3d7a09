// What the action handlers share: the answer type, the error codes and member readers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/item_table.h"
#include "server/rate_limiter.h"
#include "server/settings.h"
#include "server/storage.h"

namespace server {

// "error" codes. "0", "2" and "100" are what the client knows; the rest are ours.
namespace code {
inline constexpr const char* ok = "0";
inline constexpr const char* invalid_request = "1";
inline constexpr const char* unknown_account = "2";
inline constexpr const char* banned = "3";
inline constexpr const char* not_found = "4";
inline constexpr const char* unauthorized = "5";
inline constexpr const char* rate_limited = "6";
inline constexpr const char* server_error = "9";
inline constexpr const char* nickname_taken = "100";
inline constexpr const char* nickname_invalid = "101";
inline constexpr const char* email_taken = "110";
inline constexpr const char* wrong_credentials = "111";
inline constexpr const char* unknown_email = "112";
inline constexpr const char* token_invalid = "113";
}  // namespace code

struct Answer {
  int status = 200;
  nlohmann::json body;
  // The body's JSON text when the action wrote it itself (large answers: writing it directly is
  // cheaper than the generic writer), and `body` then holds only the "error" member; empty
  // means body.dump(). WholeBody() gives the answer as a value either way.
  std::string wire;
  nlohmann::json WholeBody() const;
};

Answer Ok(nlohmann::json members = nlohmann::json::object());
Answer Fail(const char* error_code, int status = 200);

struct RequestInfo {
  std::string client_ip;
};

// Microseconds since the epoch; tests move it to expire tokens.
using Clock = std::function<int64_t()>;
Clock SystemClock();

struct ServiceContext {
  const Settings* settings = nullptr;
  Storage* storage = nullptr;
  RateLimiter* limiter = nullptr;
  Clock now_us;
  const ItemTable* items = nullptr;  // when set, uploaded mechs may hold only items of the table
};

// Members are read by their text form, as the client reads ours: a number may come as a
// numeric string. A string member must be a JSON string.
std::optional<std::string> StringMember(const nlohmann::json& request, const char* key);
std::optional<int64_t> IntMember(const nlohmann::json& request, const char* key);

}  // namespace server
