/*
 * Packs text as gzip inside Base64 and unpacks it again with checks at each layer. Compression
 * runs GzipCompress and then ToBase64; DeCompression runs FromBase64, GzipDecompress and
 * IsValidUtf8 in that order and gives up at the first failure. The helpers keep no state between
 * calls and report failure through an empty result or false.
 */
#include "data/string_compression_utility.h"

#include <zlib.h>

#include <array>
#include <cstdint>

#include "engine/log.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGzipWindowBits = 15 + 16;  // 32 KiB window, gzip wrapper instead of zlib's

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  // Slots start at -1 because 0 is a real value, that of 'A'.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string StringCompressionUtility::ToBase64(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes becomes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and overwrite the neighbouring bits.
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two symbols and "==", two give three symbols and "=".
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> StringCompressionUtility::FromBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int count = 0;    // symbols in the current quantum
  int padding = 0;  // '=' seen; only whitespace may follow the quantum they end
  for (char c : text) {
    if (IsSkippable(c)) continue;
    if (c == '=') {
      // Padding needs at least two symbols before it, since one symbol carries just 6 bits, less
      // than a byte. The second test refuses a '=' that would take the quantum past four
      // characters.
      if (count < 2 || count + padding >= 4) return std::nullopt;
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    int8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = acc << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(acc >> 16 & 0xFF);
      out += static_cast<char>(acc >> 8 & 0xFF);
      out += static_cast<char>(acc & 0xFF);
      acc = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    // Two symbols need two '=' and three need one, so "QQ=" is refused.
    if (count + padding != 4) return std::nullopt;
    // Two symbols hold 12 bits, of which the low 4 are filler: "QQ==" gives 16 << 6 | 16 = 1040,
    // and 1040 >> 4 is 65, 'A'. Three symbols hold 18 bits with 2 of filler, hence the shifts by
    // 10 and 2.
    if (count == 2) {
      out += static_cast<char>(acc >> 4 & 0xFF);
    } else {  // count == 3
      out += static_cast<char>(acc >> 10 & 0xFF);
      out += static_cast<char>(acc >> 2 & 0xFF);
    }
  } else if (count != 0) {
    return std::nullopt;  // the text must be padded to whole quanta
  }
  return out;
}

std::string StringCompressionUtility::GzipCompress(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    engine::LogError("[StringCompressionUtility::Compression] deflateInit2 failed");
    return {};
  }
  std::string out;
  // The buffer is sized for the worst case up front, so a single deflate call with Z_FINISH can
  // complete the stream.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Anything but Z_STREAM_END means the stream is incomplete. Even empty input yields a gzip
  // header and trailer, so an empty result means failure.
  if (rc != Z_STREAM_END) {
    engine::LogError("[StringCompressionUtility::Compression] deflate failed ({})", rc);
    return {};
  }
  return out;
}

std::optional<std::string> StringCompressionUtility::GzipDecompress(std::string_view stream, size_t maxBytes) {
  if (stream.empty()) return std::nullopt;
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  std::array<char, 16384> chunk{};
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;  // data error, or input ended early (Z_BUF_ERROR)
    size_t produced = chunk.size() - zs.avail_out;
    // The limit is tested before appending, so the output does not grow past maxBytes; a result of
    // exactly maxBytes is accepted.
    if (out.size() + produced > maxBytes) {
      // This chunk may have arrived with Z_STREAM_END, so rc must be overwritten or the oversized
      // stream would count as whole below.
      rc = Z_MEM_ERROR;
      engine::LogWarning("[StringCompressionUtility::DeCompression] inflated size above {} bytes, dropped", maxBytes);
      break;
    }
    out.append(chunk.data(), produced);
  }
  // inflate stops at the end of the first gzip member, so unread input means trailing bytes or a
  // second member, and both are refused.
  bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!whole) return std::nullopt;
  return out;
}

bool StringCompressionUtility::IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its continuation bytes are read.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 AF decode to 0x2F, which is below the two-byte minimum of 0x80, so this
    // overlong '/' is refused.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// If gzip fails, its empty result encodes to an empty string, so the failure reaches the caller as
// empty text.
std::string StringCompressionUtility::Compression(std::string_view text) { return ToBase64(GzipCompress(text)); }

std::string StringCompressionUtility::DeCompression(std::string_view packed) {
  auto bytes = FromBase64(packed);
  if (!bytes) {
    engine::LogWarning("[StringCompressionUtility::DeCompression] not Base64 text");
    return {};
  }
  auto text = GzipDecompress(*bytes);
  if (!text) {
    engine::LogWarning("[StringCompressionUtility::DeCompression] not a whole gzip stream");
    return {};
  }
  // The check runs on the inflated text, because neither Base64 nor gzip says anything about its
  // encoding.
  if (!IsValidUtf8(*text)) {
    engine::LogWarning("[StringCompressionUtility::DeCompression] text is not UTF-8");
    return {};
  }
  return std::move(*text);
}
