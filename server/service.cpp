/*
 * Builds the answers and reads the request members that the action handlers share. Successful and
 * failed answers alike carry an "error" member, with a handler's own members laid beside it.
 * Strings are read strictly and integers leniently, and an empty optional stands for both a
 * missing and an unusable member.
 */
#include "server/service.h"

#include <charconv>
#include <chrono>

namespace server {

Answer Ok(nlohmann::json members) {
  nlohmann::json body = {{"error", code::ok}};
  if (members.is_object()) {
    for (auto& [k, v] : members.items()) body[k] = std::move(v);
  }
  return Answer{200, std::move(body), {}};
}

nlohmann::json Answer::WholeBody() const { return wire.empty() ? body : nlohmann::json::parse(wire); }

Answer Fail(const char* error_code, int status) { return Answer{status, {{"error", error_code}}, {}}; }

Clock SystemClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

std::optional<std::string> StringMember(const nlohmann::json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> IntMember(const nlohmann::json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // The range test must come before the cast, which is undefined for a double outside int64_t.
    // Within 9.0e15, below 2^53, doubles hold whole numbers exactly: 12.0 gives 12, 12.5 gives
    // nothing.
    if (d >= -9.0e15 && d <= 9.0e15 && d == double(int64_t(d))) return int64_t(d);
    return std::nullopt;
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty()) return v;
  }
  return std::nullopt;
}

}  // namespace server
