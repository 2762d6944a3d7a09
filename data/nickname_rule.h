#pragma once
// What an arena nickname may be. The server refuses any other, and the nickname entry checks it
// before sending, so both read it from here. Plain C++: the server links this file on its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace NicknameRule {

inline constexpr std::size_t kMinLength = 2;
inline constexpr std::size_t kMaxLength = 12;

// Decodes one code point at `i`, advancing it; -1 on invalid UTF-8 (overlong, surrogate,
// above U+10FFFF, cut short).
int32_t NextCodePoint(std::string_view s, std::size_t& i);

// 2 to 12 characters from: ASCII letters and digits, '_' and '-', Hangul syllables, kana and
// CJK ideographs. No spaces, controls or markup characters: names are shown to other players.
bool IsValid(std::string_view nickname);

}  // namespace NicknameRule
