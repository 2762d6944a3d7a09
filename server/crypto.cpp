/*
 * Wraps OpenSSL's random bytes, SHA-256, HMAC and PBKDF2, and adds hex and Base64 text forms.
 * Tokens are random bytes in Base64url. HashPassword writes scheme, iteration count, salt and hash
 * into one text separated by '$', and VerifyPassword reads all of them back from it, so the count
 * can change for new passwords while old hashes still verify. Reported failures come back as an
 * empty string, nullopt or false, which callers must test.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <vector>

namespace server {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kB64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  // Room for the padded length: 16 bytes need 24 characters, 32 need 44.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed: a byte of 0xFF would otherwise
    // widen to 0xFFFFFFFF and overwrite its neighbours. "Man" is 0x4D616E, which splits into 19,
    // 22, 5 and 46, giving "TWFu".
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                       uint32_t(uint8_t(bytes[i + 2]));
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte fills two characters and two bytes fill three, with zeros in the unused low
  // bits: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (rest == 1) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Gives -1 for anything outside the chosen alphabet. That includes '=', so padding that Decode has
// not stripped from the end is refused.
int DecodeChar(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (!url && c == '+') return 62;
  if (!url && c == '/') return 63;
  if (url && c == '-') return 62;
  if (url && c == '_') return 63;
  return -1;
}

// Strict: padded input must be a multiple of 4 with at most two '='; unpadded (URL) input must
// not have a length of 1 mod 4. Unused low bits must be zero so every text has one decoding.
std::optional<std::string> Decode(std::string_view text, bool url) {
  std::size_t len = text.size();
  std::size_t padding = 0;
  if (!url) {
    if (len % 4 != 0) return std::nullopt;
    while (padding < 2 && len > 0 && text[len - 1] == '=') {
      --len;
      ++padding;
    }
  } else if (len % 4 == 1) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(len * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const int v = DecodeChar(text[i], url);
    if (v < 0) return std::nullopt;
    // Old bits run off the top of acc, which is harmless for an unsigned value: at most the low 12
    // bits are still needed. For "TQ", 19 and 16 make 1232; shifted right by 4 that is 77, or 'M',
    // and the four bits left over are zero.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // "TR" would also decode to 'M' but leaves a 1 in the spare bits, so it is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  if (!url && padding > 0 && (len % 4) + padding != 4) return std::nullopt;
  return out;
}

constexpr std::string_view kPasswordScheme = "pbkdf2-sha256";
constexpr int kPasswordHashBytes = 32;

std::optional<std::string> Pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  std::string out(kPasswordHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), iterations,
                        EVP_sha256(), kPasswordHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Empty means failure, or a count of zero; callers that ask for bytes can therefore test for
// empty.
std::string RandomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) return {};
  return out;
}

std::string HexEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned char so that the shift gives an index from 0 to 15 for bytes above 127 as
  // well.
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) { return Encode(bytes, kB64, true); }
std::optional<std::string> Base64Decode(std::string_view text) { return Decode(text, false); }
std::string Base64UrlEncode(std::string_view bytes) { return Encode(bytes, kB64Url, false); }
std::optional<std::string> Base64UrlDecode(std::string_view text) { return Decode(text, true); }

std::string Sha256Hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), mac.data(), &len)) {
    return {};
  }
  // Built with an explicit length, since the code may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(mac.data()), len);
}

// Unequal lengths return at once; for equal lengths CRYPTO_memcmp takes the same time wherever the
// first difference lies.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string RandomToken(std::size_t bytes) {
  const std::string raw = RandomBytes(bytes);
  if (raw.empty()) return {};
  return Base64UrlEncode(raw);
}

std::string HashPassword(std::string_view password, int iterations) {
  // A fresh salt each time makes two hashes of one password differ, so a password can only be
  // checked through VerifyPassword, not by comparing stored texts.
  const std::string salt = RandomBytes(16);
  if (salt.empty() || iterations < 1) return {};
  const auto hash = Pbkdf2(password, salt, iterations);
  if (!hash) return {};
  return std::string(kPasswordScheme) + "$" + std::to_string(iterations) + "$" + Base64Encode(salt) + "$" +
         Base64Encode(*hash);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Splits at '$', which does not occur in Base64. With too few separators the loop ends early and
  // the count check below refuses the text.
  while (parts.size() < 4) {
    const std::size_t end = stored.find('$', start);
    parts.push_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() != 4 || parts[0] != kPasswordScheme) return false;
  int iterations = 0;
  const auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The number must fill its whole field, so "1000x" is refused. The upper bound limits how long
  // one check can run.
  if (ec != std::errc() || ptr != parts[1].data() + parts[1].size() || iterations < 1 || iterations > 10'000'000) {
    return false;
  }
  const auto salt = Base64Decode(parts[2]);
  const auto expected = Base64Decode(parts[3]);
  // A malformed stored hash gives false, just like a wrong password.
  if (!salt || !expected || expected->size() != std::size_t(kPasswordHashBytes)) return false;
  const auto actual = Pbkdf2(password, *salt, iterations);
  return actual && ConstantTimeEqual(*actual, *expected);
}

}  // namespace server
