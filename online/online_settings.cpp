/*
 * Loads and stores the server address and CA file, and decides which addresses are acceptable.
 * IsHttpsBaseAddress splits an address into scheme, authority and path and hands the pieces to the
 * small character checks above it. Load applies that check to what the preferences hold.
 */
#include "online/online_settings.h"

#include <cctype>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

// '?', '#', the backslash and spaces are not in the list, which is what keeps queries and
// fragments out of a base address.
bool IsPathChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '%': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

// '@' is refused here, so "user@host" fails as a host name.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsIpv6Literal(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  for (unsigned char c : host.substr(1, host.size() - 2)) {
    if (!std::isxdigit(c) && c != ':' && c != '.') return false;
  }
  return true;
}

bool IsPort(std::string_view port) {
  // Five digits at most keep the value at 99999 or below, so it cannot overflow before the range
  // check; 65536 is refused there.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (unsigned char c : port) {
    if (!std::isdigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

bool OnlineSettings::IsHttpsBaseAddress(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    // The scheme may be in any letter case.
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  std::string_view rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  if (path.back() != '/') return false;
  for (unsigned char c : path) {
    if (!IsPathChar(c)) return false;
  }
  std::string_view host = authority;
  // Brackets are handled first because an IPv6 address has colons of its own; only a colon after
  // ']' starts a port.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !IsPort(after.substr(1)))) return false;
    return IsIpv6Literal(host);
  }
  const size_t colon = authority.find(':');
  // "localhost:8443" splits into the host "localhost" and the port "8443". In "user:pw@host" the
  // part after the colon is not a number, so it is refused.
  if (colon != std::string_view::npos) {
    if (!IsPort(authority.substr(colon + 1))) return false;
    host = authority.substr(0, colon);
  }
  return IsHostName(host);
}

OnlineSettings OnlineSettings::Load() {
  OnlineSettings s;
  const std::string url = engine::Prefs::GetString(kServerInfoUrlKey, kDefaultServerInfoUrl);
  // A refused address is replaced only in the returned settings; the preferences keep it until
  // Store is called.
  if (IsHttpsBaseAddress(url)) {
    s.serverInfoUrl = url;
  } else {
    engine::LogWarning("[OnlineSettings::Load] the stored server address is not an https base address; using {}",
                       kDefaultServerInfoUrl);
  }
  s.caFile = engine::Prefs::GetString(kCaFileKey, "");
  return s;
}

void OnlineSettings::Store() const {
  engine::Prefs::SetString(kServerInfoUrlKey, serverInfoUrl);
  engine::Prefs::SetString(kCaFileKey, caFile);
}
