#pragma once
// Reading the server's answers. Every member is read through its text form, so a number may come
// as a JSON number or as a numeric string; rows are arrays read by position. Every reader gives
// none for anything that is not what it expects, and nothing is read out of an answer that
// fails: the caller acts on a whole answer or not at all.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "data/arena_user_simple_info.h"

class ServerAnswer {
 public:
  using Json = nlohmann::json;
  // Answers nest a few levels; anything deeper is not an answer.
  static constexpr int kMaxDepth = 16;

  // A JSON object with an "error" member whose text form exists, or none.
  static std::optional<Json> Parse(std::string_view body);
  static std::string ErrorCode(const Json& answer);  // text form of "error"

  // Text form: a string as it stands, an integer number in decimal; none for null, bool, a
  // fractional number, an array or an object.
  static std::optional<std::string> TextOf(const Json& value);
  // An integer from the text form (optional '-', digits only) that fits the type.
  static std::optional<int> IntOf(const Json& value);
  static std::optional<int64_t> Int64Of(const Json& value);
  static std::optional<std::string> TextMember(const Json& object, const char* key);
  static std::optional<int> IntMember(const Json& object, const char* key);
  static std::optional<int64_t> Int64Member(const Json& object, const char* key);

  // "rank_list" rows [rank, nickname, country, point].
  static std::optional<std::vector<ArenaUserSimpleInfo>> UserRankRows(const Json& answer);
  // "rank_list" rows of the country ranking [rank, country, point].
  static std::optional<std::vector<ArenaUserSimpleInfo>> CountryRankRows(const Json& answer);
  // "enemy_list" rows [nickname, country, rank, packed snapshot, point]; every snapshot must unpack.
  static std::optional<std::vector<ArenaUserDetailInfoPtr>> EnemyRows(const Json& answer);
  // The player detail of "player_info_get".
  static std::optional<ArenaUserDetailInfoPtr> PlayerDetail(const Json& answer);

  // "yyyyMMddTHHmmss" exactly, a real calendar date and time; seconds since 1970 (UTC).
  static std::optional<int64_t> ParseDatetime(std::string_view text);
};
