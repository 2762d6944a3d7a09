/*
 * Turns the body of an HTTP answer into typed values and holds no state between calls. Parse
 * accepts the body as a whole, and the resulting JSON object is then handed to the member and row
 * readers. Scalars pass through TextOf, and integers go on from there through Int64Of, so one set
 * of rules decides what counts as text or a number. The list readers build their vector completely
 * before returning it, so one bad row costs the whole list.
 */
#include "online/server_answer.h"

#include <cmath>
#include <limits>

#include "data/record_json.h"
#include "engine/log.h"

using Json = ServerAnswer::Json;

// The callback keeps its own flag because returning false only makes the library drop values. The
// flag records that something was dropped, so a pruned document is not taken for a complete one.
// An event at depth 16 still passes, one at 17 sets the flag.
std::optional<Json> ServerAnswer::Parse(std::string_view body) {
  bool tooDeep = false;
  Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  Json j = Json::parse(body.begin(), body.end(), limit, /*allow_exceptions=*/false);
  // With exceptions off, malformed text comes back as a discarded value. A valid array or bare
  // value at the top level is refused here too.
  if (tooDeep || j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto it = j.find("error");
  if (it == j.end() || !TextOf(*it)) return std::nullopt;
  return j;
}

// Both 0 and "0" come out as "0", so callers compare codes as strings. The empty string stands for
// a missing or unreadable code and equals none of the codes they test for.
std::string ServerAnswer::ErrorCode(const Json& answer) {
  const auto it = answer.find("error");
  if (it == answer.end()) return {};
  return TextOf(*it).value_or(std::string());
}

std::optional<std::string> ServerAnswer::TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // This also holds for unsigned values, so 18446744073709551615 still has a text form; Int64Of
  // later refuses it for its 20 digits.
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // A whole number written with a fraction ("3.0") has the text form "3".
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
      // Below 9.0e15 a double holds whole numbers exactly and the cast fits long long. So 1e3
      // becomes "1000", while 2.5 fails the trunc test and has no text form.
      return std::to_string(static_cast<long long>(d));
    }
  }
  return std::nullopt;
}

// Builds the number digit by digit: "-42" starts at index 1, n goes 4, then 42, and the sign is
// applied last. A leading '+', a space or a decimal point gives none.
std::optional<int64_t> ServerAnswer::Int64Of(const Json& value) {
  const auto text = TextOf(value);
  if (!text || text->empty()) return std::nullopt;
  const bool negative = (*text)[0] == '-';
  size_t i = negative ? 1 : 0;
  // The first test catches a lone "-". The second limits the length to 18 characters after the
  // sign, leading zeros included, so any 19-digit value is refused.
  if (i == text->size() || text->size() - i > 18) return std::nullopt;
  int64_t n = 0;
  for (; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');  // at most 18 digits: no overflow
  }
  return negative ? -n : n;
}

// The range is checked in 64 bits before narrowing: 3000000000 gives none instead of a wrapped
// int.
std::optional<int> ServerAnswer::IntOf(const Json& value) {
  const auto n = Int64Of(value);
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}

// A missing member and one without a text form both give none; the caller cannot tell them apart.
std::optional<std::string> ServerAnswer::TextMember(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return TextOf(*it);
}

std::optional<int> ServerAnswer::IntMember(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return IntOf(*it);
}

std::optional<int64_t> ServerAnswer::Int64Member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return Int64Of(*it);
}

namespace {

// The pointer leads into `answer` and is good only while that object lives unchanged. An empty
// array is a valid list, so the readers return an empty vector for it, not none.
const Json* RowList(const Json& answer, const char* key) {
  if (!answer.is_object()) return nullptr;
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_array()) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::vector<ArenaUserSimpleInfo>> ServerAnswer::UserRankRows(const Json& answer) {
  const Json* rows = RowList(answer, "rank_list");
  if (!rows) return std::nullopt;
  std::vector<ArenaUserSimpleInfo> out;
  out.reserve(rows->size());
  for (const Json& row : *rows) {
    // Extra trailing elements are tolerated and ignored; a short row fails the list.
    if (!row.is_array() || row.size() < 4) return std::nullopt;
    const auto rank = IntOf(row[0]);
    const auto name = TextOf(row[1]);
    const auto country = TextOf(row[2]);
    const auto point = IntOf(row[3]);
    if (!rank || !name || !country || !point) return std::nullopt;
    // The constructor's order differs from the row's: [1, "Ann", "US", 250] is passed as 1, 250,
    // "Ann", "US".
    out.emplace_back(*rank, *point, *name, *country);
  }
  return out;
}

std::optional<std::vector<ArenaUserSimpleInfo>> ServerAnswer::CountryRankRows(const Json& answer) {
  const Json* rows = RowList(answer, "rank_list");
  if (!rows) return std::nullopt;
  std::vector<ArenaUserSimpleInfo> out;
  out.reserve(rows->size());
  for (const Json& row : *rows) {
    if (!row.is_array() || row.size() < 3) return std::nullopt;
    const auto rank = IntOf(row[0]);
    const auto country = TextOf(row[1]);
    const auto point = IntOf(row[2]);
    if (!rank || !country || !point) return std::nullopt;
    // Country rows carry no nickname, so the name is left empty.
    out.emplace_back(*rank, *point, std::string(), *country);
  }
  return out;
}

std::optional<std::vector<ArenaUserDetailInfoPtr>> ServerAnswer::EnemyRows(const Json& answer) {
  const Json* rows = RowList(answer, "enemy_list");
  if (!rows) return std::nullopt;
  std::vector<ArenaUserDetailInfoPtr> out;
  out.reserve(rows->size());
  for (const Json& row : *rows) {
    if (!row.is_array() || row.size() < 5) return std::nullopt;
    const auto name = TextOf(row[0]);
    const auto country = TextOf(row[1]);
    const auto rank = IntOf(row[2]);
    const auto packed = TextOf(row[3]);
    const auto point = IntOf(row[4]);
    if (!name || !country || !rank || !packed || !point) return std::nullopt;
    // Unpacking comes last, after the plain fields of the row have been accepted.
    auto snapshot = RecordJson::UnpackArenaSaveData(*packed);
    if (!snapshot) return std::nullopt;
    auto info = std::make_shared<ArenaUserDetailInfo>();
    info->simpleInfo = ArenaUserSimpleInfo(*rank, *point, *name, *country);
    info->arenaSaveData = std::make_shared<ArenaSaveData>(std::move(*snapshot));
    out.push_back(std::move(info));
  }
  return out;
}

// Builds the same object as an EnemyRows row, but from named members instead of positions.
std::optional<ArenaUserDetailInfoPtr> ServerAnswer::PlayerDetail(const Json& answer) {
  const auto name = TextMember(answer, "nickname");
  const auto country = TextMember(answer, "country_code");
  const auto point = IntMember(answer, "point");
  const auto rank = IntMember(answer, "ranking");
  const auto packed = TextMember(answer, "save_data");
  if (!name || !country || !point || !rank || !packed) return std::nullopt;
  auto snapshot = RecordJson::UnpackArenaSaveData(*packed);
  if (!snapshot) return std::nullopt;
  auto info = std::make_shared<ArenaUserDetailInfo>();
  info->simpleInfo = ArenaUserSimpleInfo(*rank, *point, *name, *country);
  info->arenaSaveData = std::make_shared<ArenaSaveData>(std::move(*snapshot));
  return info;
}

std::optional<int64_t> ServerAnswer::ParseDatetime(std::string_view text) {
  if (text.size() != 15 || text[8] != 'T') return std::nullopt;
  // Indexes without a bounds check; the length test above keeps each from + count within the 15
  // characters.
  auto digits = [&](size_t from, size_t count) -> std::optional<int> {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const auto year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
  const auto hour = digits(9, 2), minute = digits(11, 2), second = digits(13, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The month must be in range before it indexes kDays below. A second of 60 is refused.
  if (*year < 1 || *month < 1 || *month > 12 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthDays = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
  if (*day < 1 || *day > monthDays) return std::nullopt;
  // Days from 1970-01-01 (civil-from-days inverse).
  const int y = *year - (*month <= 2 ? 1 : 0);
  // Years are counted from March, so a leap day falls at the end of its year; January and February
  // belong to the year before. Eras are blocks of 400 years, each with the same number of days.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (*month + 9) % 12;
  // mp is 0 for March and 11 for February; the fraction gives the days before the month, for April
  // (153 + 2) / 5 = 31.
  const int doy = (153 * mp + 2) / 5 + *day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2024-03-01: era 5, yoe 24, doy 0, doe 8760 + 6 - 0 = 8766, so 730485 + 8766 - 719468 =
  // 19783 days.
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  // `days` is 64-bit, which keeps the product from overflowing an int for dates after January
  // 2038.
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}
