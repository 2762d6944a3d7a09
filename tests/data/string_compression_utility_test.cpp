/*
 * Checks text packing from both ends: text is gzipped and then written as Base64, and unpacking
 * reverses the two steps. The lower-level calls are also tested directly, so a failure can be
 * placed in the Base64, the gzip stream or the size cap. DeCompression reports failure as an empty
 * string, while FromBase64 and GzipDecompress return an empty optional.
 */
#include "data/string_compression_utility.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using SCU = StringCompressionUtility;

TEST(StringCompressionUtilityTest, RoundTripOfAnyText) {
  std::string longMixed;
  for (int i = 0; i < 5000; ++i) longMixed += "메카 #" + std::to_string(i) + " ロボ 机甲 ";
  const std::string texts[] = {
      "",
      "a",
      "{\"level\":1,\"mainUnitData\":null}",
      "배터리가 5%이하로 떨어지면 데이터 보호를 위해 저장을 중단합니다. 배터리 충전을 해주세요.",
      "日本語と中文と한국어\n\t\"escaped\" \\ 😀",
      std::string("embedded\0nul", 12),
      longMixed,
  };
  for (const std::string& t : texts) {
    const std::string packed = SCU::Compression(t);
    // Padding keeps the length a multiple of four, for the empty text too.
    EXPECT_EQ(packed.size() % 4, 0u);
    EXPECT_EQ(packed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(SCU::DeCompression(packed), t) << t.substr(0, 40);
  }
  EXPECT_LT(SCU::Compression(longMixed).size(), longMixed.size() / 4);  // it really compresses
}

TEST(StringCompressionUtilityTest, StreamHasARealGzipHeader) {
  auto bytes = SCU::FromBase64(SCU::Compression("hello"));
  ASSERT_TRUE(bytes.has_value());
  // Eighteen bytes is the smallest gzip stream frame: a ten-byte header plus an eight-byte
  // trailer.
  ASSERT_GE(bytes->size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[1]), 0x8b);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[2]), 8);  // deflate
  // The trailer holds the CRC-32 and length of the text, as gzip tools check them.
  const std::string& b = *bytes;
  // Reads four bytes with the lowest first. The casts through unsigned char stop bytes of 0x80 and
  // up from sign-extending into the higher bits.
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
  };
  EXPECT_EQ(le32(b.size() - 8), crc32(0, reinterpret_cast<const Bytef*>("hello"), 5));
  EXPECT_EQ(le32(b.size() - 4), 5u);
}

TEST(StringCompressionUtilityTest, Base64KnownAnswers) {
  // The prefixes of "foobar" cover two, one and no padding characters. The last row gives the
  // sextets 63, 63, 59, 61, which reach '/' and bytes above 0x7f.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(SCU::ToBase64(plain), encoded);
    EXPECT_EQ(SCU::FromBase64(encoded), std::optional<std::string>(plain)) << encoded;
  }
  EXPECT_EQ(SCU::FromBase64("Zm9v\r\nYmFy"), std::optional<std::string>("foobar"));
}

TEST(StringCompressionUtilityTest, BadInputGivesEmpty) {
  const std::string good = SCU::Compression("{\"level\":3}");
  auto gz = *SCU::FromBase64(good);
  std::string badCrc = gz;
  // The CRC fills the last eight to five bytes, so this flips one bit of it and leaves the length
  // intact.
  badCrc[badCrc.size() - 6] ^= 0x40;
  std::string badData = gz;
  // Index 12 lies past the ten fixed header bytes, so the header still reads as gzip.
  badData[12] ^= 0x55;
  const std::string cases[] = {
      "",
      "Zm9v!",     // outside the alphabet
      "Zm9vY",     // not whole quanta
      "Zg=",       // short padding
      "Z===",      // too much padding
      "Zg==Zg==",  // data after padding
      "-_8=",      // the URL alphabet is not ours
      SCU::ToBase64("plain text, not gzip"),
      SCU::ToBase64(gz.substr(0, gz.size() / 2)),  // truncated stream
      SCU::ToBase64(gz.substr(0, gz.size() - 1)),  // trailer cut short
      SCU::ToBase64(gz + "junk"),                  // trailing bytes
      SCU::ToBase64(badCrc),
      SCU::ToBase64(badData),
      SCU::Compression("\xc3\x28 invalid UTF-8"),
      SCU::Compression("\xed\xa0\x80 surrogate"),
      good.substr(0, good.size() - 4),
  };
  // An empty result also stands for a valid empty text, so callers cannot tell the two apart.
  for (const std::string& c : cases) EXPECT_EQ(SCU::DeCompression(c), "") << c.substr(0, 40);
}

TEST(StringCompressionUtilityTest, InflatingStopsAtTheCap) {
  // The cap is inclusive: exactly kMaxInflatedBytes passes, and one byte more yields nothing
  // instead of a shortened text.
  const std::string atCap(SCU::kMaxInflatedBytes, 'x');
  EXPECT_EQ(SCU::DeCompression(SCU::Compression(atCap)).size(), SCU::kMaxInflatedBytes);
  // A bomb: a few kilobytes that would inflate to 64 MiB.
  const std::string bomb = SCU::Compression(std::string(64u << 20, '\0'));
  EXPECT_LT(bomb.size(), 200000u);
  EXPECT_EQ(SCU::DeCompression(bomb), "");
  EXPECT_EQ(SCU::DeCompression(SCU::Compression(atCap + "y")), "");
  EXPECT_FALSE(SCU::GzipDecompress(SCU::GzipCompress("0123456789"), 9).has_value());
  EXPECT_TRUE(SCU::GzipDecompress(SCU::GzipCompress("0123456789"), 10).has_value());
}

}  // namespace
