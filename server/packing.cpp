/*
 * Converts text to and from Base64 over gzip and judges whether packed text holds acceptable JSON.
 * Unpacking decodes the Base64, inflates under an output cap and, for the record checks, parses
 * with a nesting limit; a failure at one stage ends the work before the next. No state is kept
 * between calls. Failures come back as an empty optional, false or, from PackText, an empty
 * string.
 */
#include "server/packing.h"

#include <array>

#include <zlib.h>

#include "server/crypto.h"

namespace server {

namespace {

constexpr int kMaxJsonDepth = 32;

// Counts nesting while parsing and stops the parse as soon as it goes too deep.
class DepthLimitedSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthLimitedSax(int max_depth) : max_depth_(max_depth) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // The outermost container is level 1: with a limit of 2, [[1]] passes, while the third bracket
  // of [[[1]]] returns false and ends the parse.
  bool start_object(std::size_t) override { return ++depth_ <= max_depth_; }
  bool key(string_t&) override { return true; }
  // Closing lowers the count again, so siblings do not add up: [[],[]] reaches 2, not 3.
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return ++depth_ <= max_depth_; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int max_depth_;
  int depth_ = 0;
};

}  // namespace

std::optional<std::string> GzipCompress(std::string_view data) {
  z_stream zs{};
  // windowBits 15 + 16 writes a real gzip header and trailer.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // The buffer is sized for the whole input's worst case, so a single Z_FINISH call can complete
  // the stream; any result but Z_STREAM_END is a failure.
  std::string out(deflateBound(&zs, uLong(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const std::size_t written = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::string> GzipDecompress(std::string_view data, std::size_t max_output) {
  z_stream zs{};
  // 15 + 16 makes inflate demand a gzip header, so raw deflate or zlib data is refused.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof(buffer);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      return std::nullopt;
    }
    const std::size_t produced = sizeof(buffer) - zs.avail_out;
    // Tested before the append, so `out` never grows past the cap; output of exactly max_output
    // bytes still passes.
    if (out.size() + produced > max_output) {
      inflateEnd(&zs);
      return std::nullopt;
    }
    out.append(buffer, produced);
    // Input cut off inside the header, for example, is consumed with Z_OK but yields nothing. A
    // call that can make no progress at all returns Z_BUF_ERROR and is caught above.
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {  // truncated stream
      inflateEnd(&zs);
      return std::nullopt;
    }
  }
  // Bytes left after the end of the stream, even a second gzip member, make the whole input
  // refused.
  const bool trailing = zs.avail_in != 0;
  inflateEnd(&zs);
  if (trailing) return std::nullopt;
  return out;
}

std::string PackText(std::string_view text) {
  const auto gz = GzipCompress(text);
  return gz ? Base64Encode(*gz) : std::string();
}

std::optional<std::string> UnpackText(std::string_view packed, std::size_t max_inflated) {
  const auto gz = Base64Decode(packed);
  if (!gz) return std::nullopt;
  return GzipDecompress(*gz, max_inflated);
}

std::optional<nlohmann::json> ParseJsonLimited(std::string_view text, int max_depth) {
  DepthLimitedSax sax(max_depth);
  // This first pass builds no values; the tree is built only once the depth is known to be within
  // the limit.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sax)) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool IsPackedJsonObject(std::string_view packed, std::size_t max_inflated) {
  const auto text = UnpackText(packed, max_inflated);
  if (!text) return false;
  const auto value = ParseJsonLimited(*text, kMaxJsonDepth);
  return value && value->is_object();
}

bool IsPackedMechSnapshot(std::string_view packed, std::size_t max_inflated) {
  const auto text = UnpackText(packed, max_inflated);
  if (!text) return false;
  const auto value = ParseJsonLimited(*text, kMaxJsonDepth);
  if (!value || !value->is_object()) return false;
  const auto unit = value->find("mainUnitData");
  return unit != value->end() && unit->is_object();
}

bool IsBase64Text(std::string_view text) {
  // Every opponent list runs this over some 170 KB: a table and no branch per byte.
  static constexpr auto kBase64 = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      t[std::size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/' || c == '=';
    }
    return t;
  }();
  uint8_t all = 1;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // `all` drops to 0 at the first foreign byte and stays there. The unsigned cast keeps bytes
    // from 0x80 up from becoming negative indexes.
    all &= kBase64[static_cast<unsigned char>(text[i])];
    // Looks at the result once per 256 bytes, at i = 255, 511 and so on: a bad byte at 10 stops
    // the scan at 255. A shorter tail is settled by the final return, which is true for empty
    // text.
    if ((i & 255) == 255 && !all) return false;
  }
  return all != 0;
}

}  // namespace server
