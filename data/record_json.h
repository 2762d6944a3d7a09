#pragma once
// The JSON form of the player records: objects keyed by field name in field order, numbers for
// integers and enumerations, true/false, strings (null for a text that is none), arrays, and
// {"r","g","b","a"} for a colour. An empty item slot is written as null; a reader also takes an
// item whose partsType is 0 there. This form carries the save file, the cloud copy and the arena
// snapshot, so readers check every value: a record that fails is refused as a whole.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "data/arena_save_data.h"
#include "data/game_data.h"
#include "data/inven_data.h"
#include "data/param_data.h"
#include "data/skill_info.h"
#include "data/unit_save_data.h"

class RecordJson {
 public:
  using Json = nlohmann::ordered_json;

  static Json ToJson(const ParamData& p);
  static Json ToJson(const InvenData& item);
  static Json ToJson(const SkillInfo& info);
  static Json ToJson(const UnitSaveData& unit);
  static Json ToJson(const GameData& data);
  static Json ToJson(const ArenaSaveData& data);

  // Readers: false, with the place and the reason in `error`, for a value that is not a valid
  // record. A unit's wrongly filled slots are emptied (CheckNullEquipInvenData) as it is read.
  static bool FromJson(const Json& j, ParamData& out, std::string& error);
  static bool FromJson(const Json& j, InvenData& out, std::string& error);
  static bool FromJson(const Json& j, SkillInfo& out, std::string& error);
  static bool FromJson(const Json& j, UnitSaveData& out, std::string& error);
  static bool FromJson(const Json& j, GameData& out, std::string& error);
  static bool FromJson(const Json& j, ArenaSaveData& out, std::string& error);

  // Compact JSON text; text that is not UTF-8 is written with replacement characters.
  static std::string ToText(const Json& j);
  // None for text that is not one JSON document.
  static std::optional<Json> ParseText(std::string_view text, std::string& error);

  // Whole records as text and in the packed form of the server fields "game_data" and
  // "save_data". Readers give none for anything that is not a valid record.
  static std::string GameDataToText(const GameData& data);
  static std::optional<GameData> GameDataFromText(std::string_view text, std::string* error = nullptr);
  static std::string ArenaSaveDataToText(const ArenaSaveData& data);
  static std::optional<ArenaSaveData> ArenaSaveDataFromText(std::string_view text, std::string* error = nullptr);
  static std::string PackGameData(const GameData& data);
  static std::optional<GameData> UnpackGameData(std::string_view packed);
  static std::string PackArenaSaveData(const ArenaSaveData& data);
  static std::optional<ArenaSaveData> UnpackArenaSaveData(std::string_view packed);
};
