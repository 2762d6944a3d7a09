// Checks on what players type: nicknames, country codes, e-mail addresses, passwords.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

constexpr std::size_t kPasswordMinLength = 6;
constexpr std::size_t kPasswordMaxBytes = 1024;

// Code points of valid UTF-8; nullopt for invalid UTF-8.
std::optional<std::size_t> Utf8Length(std::string_view text);

// The game's nickname rule (data/nickname_rule.h).
bool IsValidNickname(std::string_view nickname);
// The form used for uniqueness: ASCII letters folded to lower case ("Ace" and "ace" collide).
std::string NicknameKey(std::string_view nickname);

// Two lower-case ASCII letters.
bool IsValidCountryCode(std::string_view code);

// Trimmed and lower-cased; nullopt when it is not a plain address (ASCII, one '@', a dotted domain).
std::optional<std::string> NormalizeEmail(std::string_view email);

bool IsAcceptablePassword(std::string_view password);

}  // namespace server
