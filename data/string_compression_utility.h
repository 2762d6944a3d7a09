#pragma once
// The packed text form of records sent to and received from the servers: UTF-8 text, gzip,
// standard Base64 with padding.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class StringCompressionUtility {
 public:
  // Packed text comes from the network: inflating stops here, so a small compressed bomb cannot
  // take the memory of the device. A whole player record is far below it.
  static constexpr size_t kMaxInflatedBytes = 4u * 1024u * 1024u;

  static std::string Compression(std::string_view text);
  // Empty for anything that is not Base64 of one whole gzip stream of valid UTF-8 no larger than
  // kMaxInflatedBytes; callers treat empty as "no record".
  static std::string DeCompression(std::string_view packed);

  static std::string ToBase64(std::string_view bytes);
  // None for characters outside the standard alphabet, a bad length or misplaced padding;
  // line breaks and spaces are skipped.
  static std::optional<std::string> FromBase64(std::string_view text);
  // gzip stream with a real gzip header.
  static std::string GzipCompress(std::string_view bytes);
  // None for a broken or truncated stream, trailing bytes, or output above maxBytes.
  static std::optional<std::string> GzipDecompress(std::string_view stream, size_t maxBytes = kMaxInflatedBytes);
  static bool IsValidUtf8(std::string_view text);
};
