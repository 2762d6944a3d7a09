/*
 * Converts player records to JSON and back, and checks the values on the way in. Writers build
 * ordered objects key by key, while readers pull members by key through ObjectReader, which stops
 * at the first error and notes where it happened. Nested readers share one error string and pass
 * only success or failure upward. The public readers fill a local record and hand it over once
 * everything has passed, so a refused record leaves the caller's object as it was. The text
 * functions add dumping and parsing to this, and the pack functions add compression on top.
 */
#include "data/record_json.h"

#include <cstdint>
#include <limits>

#include "data/string_compression_utility.h"
#include "engine/log.h"

using Json = RecordJson::Json;

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The 17 stats in field order, shared by the writer and the reader.
struct ParamField {
  const char* key;
  int32_t ParamData::*field;
};
// Reading looks keys up by name, so the row order matters only for the written text. A row added
// here becomes required on reading as well, and blocks written before it would be refused.
constexpr ParamField kParamFields[] = {
    {"durability", &ParamData::durability},
    {"weight", &ParamData::weight},
    {"moveSpeed", &ParamData::moveSpeed},
    {"magazineCapacity", &ParamData::magazineCapacity},
    {"missileDmg", &ParamData::missileDmg},
    {"mineDmg", &ParamData::mineDmg},
    {"airBeamDmg", &ParamData::airBeamDmg},
    {"meleeDmg", &ParamData::meleeDmg},
    {"empPow", &ParamData::empPow},
    {"hackingPow", &ParamData::hackingPow},
    {"repairPow", &ParamData::repairPow},
    {"bulletAtt", &ParamData::bulletAtt},
    {"explosionAtt", &ParamData::explosionAtt},
    {"plasmaAtt", &ParamData::plasmaAtt},
    {"bulletDef", &ParamData::bulletDef},
    {"explosionDef", &ParamData::explosionDef},
    {"plasmaDef", &ParamData::plasmaDef},
};

Json OptionalText(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

Json ItemOrNull(const InvenDataPtr& item) { return item ? RecordJson::ToJson(*item) : Json(nullptr); }

template <typename T>
Json SkillList(const std::vector<std::shared_ptr<T>>& list) {
  // Starting from array() makes an empty list come out as []. A default Json would be written as
  // null, which the list readers refuse.
  Json arr = Json::array();
  for (const auto& s : list) arr.push_back(s ? RecordJson::ToJson(*s) : Json(nullptr));
  return arr;
}

// Reads the members of one JSON object, naming the place of the first error.
class ObjectReader {
 public:
  // Keeps references to the JSON value and the error string, so both must outlive the reader. A
  // value that is not an object fails at once; from then on the read methods do nothing and their
  // out values keep what they had.
  ObjectReader(const Json& j, std::string path, std::string& error) : m_j(j), m_path(std::move(path)), m_error(error) {
    if (!m_j.is_object()) Fail(m_path.empty() ? "the record is not an object" : m_path + ": not an object");
  }
  bool ok() const { return m_ok; }
  // Builds the place named in errors. A bad weight in the fourth inventory item is reported as
  // invenItemList[3].paramData.weight, because each nested reader gets its parent's path as a
  // prefix.
  std::string Path(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

  // Returns a pointer into the document, or null once anything has failed, which is how one error
  // turns the rest of a long list of reads into no-ops. A key that is asked for must be present,
  // even if its value is null; keys nobody asks for are ignored.
  const Json* Member(const char* key) {
    if (!m_ok) return nullptr;
    auto it = m_j.find(key);
    if (it == m_j.end()) {
      Fail(key, "is missing");
      return nullptr;
    }
    return &*it;
  }

  // When the range check fails, the refused number may already be in out, so the value counts only
  // while ok() is true.
  void Int64(const char* key, int64_t& out, int64_t min, int64_t max) {
    const Json* v = Member(key);
    if (!v) return;
    if (!ReadInteger(*v, out, min, max))
      Fail(key, "is not an integer from " + std::to_string(min) + " to " + std::to_string(max));
  }
  // Goes through a 64-bit local, so 3000000000 is refused by the range check instead of being cut
  // down by the cast, and out is untouched on failure. The bounds passed in must themselves fit in
  // an int.
  void Int(const char* key, int& out, int64_t min = kInt32Min, int64_t max = kInt32Max) {
    int64_t v = 0;
    Int64(key, v, min, max);
    if (m_ok) out = static_cast<int>(v);
  }
  // Only the range is checked, so E must have no gaps between min and max, or a number without a
  // named value would get through.
  template <typename E>
  void Enum(const char* key, E& out, int min, int max) {
    int v = 0;
    Int(key, v, min, max);
    if (m_ok) out = static_cast<E>(v);
  }
  void Bool(const char* key, bool& out) {
    const Json* v = Member(key);
    if (!v) return;
    if (!v->is_boolean()) return Fail(key, "is not true or false");
    out = v->get<bool>();
  }
  // A text that is none reads as empty where the record has no "none".
  void Text(const char* key, std::string& out) {
    const Json* v = Member(key);
    if (!v) return;
    if (v->is_null()) {
      out.clear();
    } else if (v->is_string()) {
      out = v->get<std::string>();
    } else {
      Fail(key, "is not a string");
    }
  }
  // Unlike Text, this keeps null apart from an empty string: null resets out, while "" stores an
  // empty text.
  void OptionalText(const char* key, std::optional<std::string>& out) {
    const Json* v = Member(key);
    if (!v) return;
    if (v->is_null()) {
      out.reset();
    } else if (v->is_string()) {
      out = v->get<std::string>();
    } else {
      Fail(key, "is not a string or null");
    }
  }
  // An array member of at most maxSize entries.
  const Json* Array(const char* key, size_t maxSize) {
    const Json* v = Member(key);
    if (!v) return nullptr;
    if (!v->is_array()) {
      Fail(key, "is not an array");
      return nullptr;
    }
    // The size is checked before any entry is read, so an overlong list is turned away before
    // records are built from it.
    if (v->size() > maxSize) {
      Fail(key, "has " + std::to_string(v->size()) + " entries, more than " + std::to_string(maxSize));
      return nullptr;
    }
    return v;
  }
  // Takes the result of a nested reader; the nested reader has already written the error.
  void Require(bool nestedOk) {
    if (!nestedOk) m_ok = false;
  }
  void Fail(const char* key, const std::string& why) { Fail(Path(key) + ": " + why); }

  static bool ReadInteger(const Json& v, int64_t& out, int64_t min, int64_t max) {
    // The library counts unsigned numbers as integers too, so they must be tested first:
    // 9223372036854775808 would otherwise turn negative when read as int64_t. A number written
    // with a fraction, such as 2.0, is neither kind and is refused.
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(kInt64Max)) return false;
      out = static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
      out = v.get<int64_t>();
    } else {
      return false;
    }
    // The number is already in out at this point, so after a false result the caller must not use
    // it.
    return out >= min && out <= max;
  }

 private:
  void Fail(const std::string& msg) {
    // Only the first message is kept. Once a nested reader has failed and Require has cleared
    // m_ok, a later Fail on the outer reader cannot overwrite the more precise inner message.
    if (m_ok) m_error = msg;
    m_ok = false;
  }
  const Json& m_j;
  std::string m_path;
  std::string& m_error;
  bool m_ok = true;
};

std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

bool ReadParam(const Json& j, const std::string& path, ParamData& p, std::string& error) {
  ObjectReader r(j, path, error);
  for (const ParamField& f : kParamFields) r.Int(f.key, p.*(f.field));
  return r.ok();
}

// Values go straight into item as they pass, so after a false result it is only partly filled and
// has to be thrown away, as the callers here do.
bool ReadItem(const Json& j, const std::string& path, InvenData& item, std::string& error) {
  ObjectReader r(j, path, error);
  r.Bool("isEquipItem", item.isEquipItem);
  if (const Json* slots = r.Member("equipMechSlot")) {
    // The size must match before the loop indexes the JSON array, since operator[] on a const
    // array does no bounds check.
    if (!slots->is_array() || slots->size() != item.equipMechSlot.size()) {
      r.Fail("equipMechSlot", "is not an array of 3 entries");
    } else {
      for (size_t k = 0; k < item.equipMechSlot.size() && r.ok(); ++k) {
        int64_t v = 0;
        if (!ObjectReader::ReadInteger((*slots)[k], v, 0, 2)) {
          r.Fail("equipMechSlot", "entry " + std::to_string(k) + " is not 0, 1 or 2");
        } else {
          item.equipMechSlot[k] = static_cast<int>(v);
        }
      }
    }
  }
  r.Bool("isDualShotAble", item.isDualShotAble);
  r.Bool("isNewGetItem", item.isNewGetItem);
  r.Int("itemID", item.itemID);
  // Levels start at 1 for items, so 0 is refused here, although a skill may have level 0.
  r.Int("level", item.level, 1, InvenData::kMaxLevel);
  r.Enum("partsType", item.partsType, 0, kPartsTypeMax);
  if (const Json* p = r.Member("paramData")) r.Require(ReadParam(*p, r.Path("paramData"), item.paramData, error));
  if (const Json* p = r.Member("addParamData")) {
    r.Require(ReadParam(*p, r.Path("addParamData"), item.addParamData, error));
  }
  r.Text("name", item.name);
  r.Text("iconFileName", item.iconFileName);
  if (const Json* names = r.Member("renderFileName")) {
    if (!names->is_array() || names->size() != item.renderFileName.size()) {
      r.Fail("renderFileName", "is not an array of 2 entries");
    } else {
      for (size_t k = 0; k < item.renderFileName.size() && r.ok(); ++k) {
        const Json& v = (*names)[k];
        if (v.is_null()) {
          item.renderFileName[k].clear();
        } else if (v.is_string()) {
          item.renderFileName[k] = v.get<std::string>();
        } else {
          r.Fail("renderFileName", "entry " + std::to_string(k) + " is not a string");
        }
      }
    }
  }
  return r.ok();
}

// A slot: null, an item whose partsType is 0 (both empty), or a full item record.
bool ReadSlot(const Json& j, const std::string& path, InvenDataPtr& slot, std::string& error) {
  // Cleared first, so each return before the final assignment leaves an empty slot and not an
  // earlier item.
  slot.reset();
  if (j.is_null()) return true;
  if (j.is_object()) {
    auto t = j.find("partsType");
    int64_t v = -1;
    // For an empty item only partsType is looked at, so its other members may be absent or of the
    // wrong kind. Other values fall through to ReadItem, which, for instance, refuses partsType 9
    // or a bare number and names the place.
    if (t != j.end() && ObjectReader::ReadInteger(*t, v, 0, 0)) return true;
  }
  auto item = std::make_shared<InvenData>();
  if (!ReadItem(j, path, *item, error)) return false;
  slot = std::move(item);
  return true;
}

// The caller gives maxType because active and passive skills share this record, and the number
// alone does not tell which list it belongs to. Type 0 is refused, while level 0 and exp 0 are
// accepted.
bool ReadSkill(const Json& j, const std::string& path, SkillInfo& s, int maxType, std::string& error) {
  ObjectReader r(j, path, error);
  r.Int("skillIndex", s.skillIndex, 1, maxType);
  r.Int("level", s.level, 0, kInt32Max);
  r.Int("exp", s.exp, 0, kInt32Max);
  return r.ok();
}

bool ReadSkillList(ObjectReader& r, const char* key, int maxType, std::vector<SkillInfoPtr>& out, std::string& error) {
  out.clear();
  const Json* arr = r.Array(key, static_cast<size_t>(maxType));  // one entry per type at most
  if (!arr) return false;
  for (size_t i = 0; i < arr->size(); ++i) {
    auto s = std::make_shared<SkillInfo>();
    if (!ReadSkill((*arr)[i], Index(r.Path(key), i), *s, maxType, error)) {
      // The callers in this code ignore the return value and test r instead, so the failure has to
      // be passed on to r as well.
      r.Require(false);
      return false;
    }
    out.push_back(std::move(s));
  }
  return true;
}

bool ReadUnit(const Json& j, const std::string& path, UnitSaveData& u, std::string& error) {
  ObjectReader r(j, path, error);
  struct SlotKey {
    const char* key;
    InvenDataPtr UnitSaveData::*slot;
  };
  // Pairs each key with a pointer to member, so one loop reads all eight slots the same way. The
  // keys must match those written by ToJson, and an empty slot still needs its key, with null as
  // the value.
  static constexpr SlotKey kSlots[] = {
      {"inven_head", &UnitSaveData::inven_head},           {"inven_body", &UnitSaveData::inven_body},
      {"inven_arms", &UnitSaveData::inven_arms},           {"inven_leg", &UnitSaveData::inven_leg},
      {"inven_backpack", &UnitSaveData::inven_backpack},   {"inven_weapon", &UnitSaveData::inven_weapon},
      {"inven_subWeapon", &UnitSaveData::inven_subWeapon}, {"inven_sword", &UnitSaveData::inven_sword},
  };
  for (const SlotKey& s : kSlots) {
    if (const Json* v = r.Member(s.key)) r.Require(ReadSlot(*v, r.Path(s.key), u.*(s.slot), error));
  }
  if (const Json* arr = r.Array("equipActiveSkillList", UnitSaveData::kMaxEquipActiveSkills)) {
    u.equipActiveSkillList.clear();
    for (size_t i = 0; i < arr->size() && r.ok(); ++i) {
      int64_t v = 0;
      // Numbers are checked against 1..kActiveSkillCount before the cast, so a type of 0 fails the
      // whole unit and is not taken as an empty place in the list.
      if (!ObjectReader::ReadInteger((*arr)[i], v, 1, kActiveSkillCount)) {
        r.Fail("equipActiveSkillList", "entry " + std::to_string(i) + " is not an active skill type");
      } else {
        u.equipActiveSkillList.push_back(static_cast<ActiveSkillType>(v));
      }
    }
  }
  if (const Json* c = r.Member("mechColor")) {
    // The channels are read as ints and narrowed only after the check: 256 is refused here, while
    // a direct cast to a byte would make it 0. The colour is set only when all four have passed.
    ObjectReader cr(*c, r.Path("mechColor"), error);
    int rr = 0, g = 0, b = 0, a = 0;
    cr.Int("r", rr, 0, 255);
    cr.Int("g", g, 0, 255);
    cr.Int("b", b, 0, 255);
    cr.Int("a", a, 0, 255);
    r.Require(cr.ok());
    if (cr.ok()) {
      u.mechColor = engine::Color32(static_cast<uint8_t>(rr), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                                    static_cast<uint8_t>(a));
    }
  }
  // Runs after all slots are in place, and only on a unit that passed; a failed one is dropped by
  // the callers without this step.
  if (r.ok()) u.CheckNullEquipInvenData();
  return r.ok();
}

bool ReadUnitOrNull(const Json& j, const std::string& path, UnitSaveDataPtr& out, std::string& error) {
  out.reset();
  if (j.is_null()) return true;
  auto u = std::make_shared<UnitSaveData>();
  if (!ReadUnit(j, path, *u, error)) return false;
  out = std::move(u);
  return true;
}

// The Record type picks the FromJson overload. Parsing and field checks share one error text,
// which is logged on each refusal and copied out only if the caller passed a pointer. On success,
// *errorOut is left alone.
template <typename Record>
std::optional<Record> RecordFromText(std::string_view text, std::string* errorOut, const char* what) {
  std::string error;
  std::optional<Record> result;
  if (auto j = RecordJson::ParseText(text, error)) {
    Record rec;
    if (RecordJson::FromJson(*j, rec, error)) result = std::move(rec);
  }
  if (!result) {
    engine::LogWarning("[RecordJson::{}] refused: {}", what, error);
    if (errorOut) *errorOut = error;
  }
  return result;
}

}  // namespace

Json RecordJson::ToJson(const ParamData& p) {
  Json j = Json::object();
  for (const ParamField& f : kParamFields) j[f.key] = p.*(f.field);
  return j;
}

// ReadItem requires each key written here, so a renamed or dropped key makes new records
// unreadable, and a key added to both sides makes it refuse records written earlier.
Json RecordJson::ToJson(const InvenData& item) {
  Json j = Json::object();
  j["isEquipItem"] = item.isEquipItem;
  j["equipMechSlot"] = Json::array({item.equipMechSlot[0], item.equipMechSlot[1], item.equipMechSlot[2]});
  j["isDualShotAble"] = item.isDualShotAble;
  j["isNewGetItem"] = item.isNewGetItem;
  j["itemID"] = item.itemID;
  j["level"] = item.level;
  j["partsType"] = static_cast<int>(item.partsType);
  j["paramData"] = ToJson(item.paramData);
  j["addParamData"] = ToJson(item.addParamData);
  j["name"] = item.name;
  j["iconFileName"] = item.iconFileName;
  j["renderFileName"] = Json::array({item.renderFileName[0], item.renderFileName[1]});
  return j;
}

Json RecordJson::ToJson(const SkillInfo& info) {
  Json j = Json::object();
  j["skillIndex"] = info.skillIndex;
  j["level"] = info.level;
  j["exp"] = info.exp;
  return j;
}

Json RecordJson::ToJson(const UnitSaveData& u) {
  Json j = Json::object();
  j["inven_head"] = ItemOrNull(u.inven_head);
  j["inven_body"] = ItemOrNull(u.inven_body);
  j["inven_arms"] = ItemOrNull(u.inven_arms);
  j["inven_leg"] = ItemOrNull(u.inven_leg);
  j["inven_backpack"] = ItemOrNull(u.inven_backpack);
  j["inven_weapon"] = ItemOrNull(u.inven_weapon);
  j["inven_subWeapon"] = ItemOrNull(u.inven_subWeapon);
  j["inven_sword"] = ItemOrNull(u.inven_sword);
  Json skills = Json::array();
  for (ActiveSkillType t : u.equipActiveSkillList) skills.push_back(static_cast<int>(t));
  j["equipActiveSkillList"] = std::move(skills);
  // Each inner pair begins with a string, so the library builds an object from the braces and not
  // an array of arrays.
  j["mechColor"] = Json{{"r", u.mechColor.r}, {"g", u.mechColor.g}, {"b", u.mechColor.b}, {"a", u.mechColor.a}};
  return j;
}

Json RecordJson::ToJson(const GameData& d) {
  Json j = Json::object();
  j["isTutorialState"] = d.isTutorialState;
  j["coin"] = d.coin;
  j["remainBoxCount"] = d.remainBoxCount;
  j["level"] = d.level;
  j["exp"] = d.exp;
  j["maxExp"] = d.maxExp;
  j["selectUnitIndex"] = d.selectUnitIndex;
  j["lastPoint"] = d.lastPoint;
  j["ranking"] = d.ranking;
  j["bestWave"] = d.bestWave;
  Json units = Json::array();
  for (const UnitSaveDataPtr& u : d.unitDataList) units.push_back(u ? ToJson(*u) : Json(nullptr));
  j["unitDataList"] = std::move(units);
  Json items = Json::array();
  for (const InvenDataPtr& item : d.invenItemList) items.push_back(ItemOrNull(item));
  j["invenItemList"] = std::move(items);
  j["activeSkillList"] = SkillList(d.activeSkillList);
  j["passiveSkillList"] = SkillList(d.passiveSkillList);
  j["isCloudLogin"] = d.isCloudLogin;
  j["cloudAccessKey"] = d.cloudAccessKey;
  j["nickname"] = OptionalText(d.nickname);
  j["arenaID"] = OptionalText(d.arenaID);
  j["countryCode"] = OptionalText(d.countryCode);
  j["isBan"] = d.isBan;
  return j;
}

Json RecordJson::ToJson(const ArenaSaveData& d) {
  Json j = Json::object();
  j["level"] = d.level;
  j["mainUnitData"] = d.mainUnitData ? ToJson(*d.mainUnitData) : Json(nullptr);
  j["activeSkillList"] = SkillList(d.activeSkillList);
  j["passiveSkillList"] = SkillList(d.passiveSkillList);
  return j;
}

// Reads into a local, so out changes only after full success. The empty path makes error places
// start at the member's own name, as in "weight: is missing".
bool RecordJson::FromJson(const Json& j, ParamData& out, std::string& error) {
  ParamData p;
  if (!ReadParam(j, {}, p, error)) return false;
  out = p;
  return true;
}

bool RecordJson::FromJson(const Json& j, InvenData& out, std::string& error) {
  InvenData item;
  if (!ReadItem(j, {}, item, error)) return false;
  out = std::move(item);
  return true;
}

bool RecordJson::FromJson(const Json& j, SkillInfo& out, std::string& error) {
  // Either list: the larger range of types.
  SkillInfo s;
  if (!ReadSkill(j, {}, s, kPassiveSkillCount, error)) return false;
  out = s;
  return true;
}

bool RecordJson::FromJson(const Json& j, UnitSaveData& out, std::string& error) {
  UnitSaveData u;
  if (!ReadUnit(j, {}, u, error)) return false;
  out = std::move(u);
  return true;
}

bool RecordJson::FromJson(const Json& j, GameData& out, std::string& error) {
  GameData d;
  ObjectReader r(j, {}, error);
  r.Bool("isTutorialState", d.isTutorialState);
  r.Int64("coin", d.coin, 0, kInt64Max);
  r.Int("remainBoxCount", d.remainBoxCount, 0, kInt32Max);
  r.Int("level", d.level, 1, kInt32Max);
  r.Int64("exp", d.exp, 0, kInt64Max);
  r.Int64("maxExp", d.maxExp, 0, kInt64Max);
  // An index outside the unit slots fails the record; it is not moved to the nearest valid slot.
  r.Int("selectUnitIndex", d.selectUnitIndex, 0, GameData::kUnitSlotCount - 1);
  r.Int("lastPoint", d.lastPoint);
  r.Int("ranking", d.ranking, 0, kInt32Max);
  r.Int("bestWave", d.bestWave, 0, kInt32Max);
  if (const Json* units = r.Member("unitDataList")) {
    // Slots are told apart by position, so the count must match exactly and an empty slot is
    // written as null, not left out.
    if (!units->is_array() || units->size() != d.unitDataList.size()) {
      r.Fail("unitDataList", "is not an array of 3 mech slots");
    } else {
      for (size_t k = 0; k < d.unitDataList.size() && r.ok(); ++k) {
        r.Require(ReadUnitOrNull((*units)[k], Index(r.Path("unitDataList"), k), d.unitDataList[k], error));
      }
    }
  }
  if (const Json* items = r.Array("invenItemList", GameData::kMaxInvenItemCount)) {
    for (size_t i = 0; i < items->size() && r.ok(); ++i) {
      auto item = std::make_shared<InvenData>();
      r.Require(ReadItem((*items)[i], Index(r.Path("invenItemList"), i), *item, error));
      // The item is appended even if it failed, but r is then no longer ok, so the loop ends and d
      // is discarded below.
      d.invenItemList.push_back(std::move(item));
    }
  }
  if (r.ok()) ReadSkillList(r, "activeSkillList", kActiveSkillCount, d.activeSkillList, error);
  if (r.ok()) ReadSkillList(r, "passiveSkillList", kPassiveSkillCount, d.passiveSkillList, error);
  r.Bool("isCloudLogin", d.isCloudLogin);
  r.Text("cloudAccessKey", d.cloudAccessKey);
  r.OptionalText("nickname", d.nickname);
  r.OptionalText("arenaID", d.arenaID);
  r.OptionalText("countryCode", d.countryCode);
  r.Bool("isBan", d.isBan);
  if (!r.ok()) return false;
  // The one place where out is touched. The reads above may have stopped early with d half filled,
  // so the test before this line must stay ahead of it.
  out = std::move(d);
  return true;
}

bool RecordJson::FromJson(const Json& j, ArenaSaveData& out, std::string& error) {
  ArenaSaveData d;
  ObjectReader r(j, {}, error);
  r.Int("level", d.level, 1, kInt32Max);
  // A null unit is accepted and leaves mainUnitData empty, but the key itself must be there.
  if (const Json* u = r.Member("mainUnitData"))
    r.Require(ReadUnitOrNull(*u, r.Path("mainUnitData"), d.mainUnitData, error));
  if (r.ok()) ReadSkillList(r, "activeSkillList", kActiveSkillCount, d.activeSkillList, error);
  if (r.ok()) ReadSkillList(r, "passiveSkillList", kPassiveSkillCount, d.passiveSkillList, error);
  if (!r.ok()) return false;
  out = std::move(d);
  return true;
}

// An indent of -1 puts everything on one line. The replace handler matters because the default one
// throws on a string that is not valid UTF-8, such as a damaged nickname.
std::string RecordJson::ToText(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> RecordJson::ParseText(std::string_view text, std::string& error) {
  // With exceptions off, a syntax error comes back as a discarded value, which must be tested
  // before use. Text after the end of the document also counts as an error.
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    error = "not a JSON document";
    return std::nullopt;
  }
  return j;
}

std::string RecordJson::GameDataToText(const GameData& data) { return ToText(ToJson(data)); }

std::optional<GameData> RecordJson::GameDataFromText(std::string_view text, std::string* error) {
  return RecordFromText<GameData>(text, error, "GameDataFromText");
}

std::string RecordJson::ArenaSaveDataToText(const ArenaSaveData& data) { return ToText(ToJson(data)); }

std::optional<ArenaSaveData> RecordJson::ArenaSaveDataFromText(std::string_view text, std::string* error) {
  return RecordFromText<ArenaSaveData>(text, error, "ArenaSaveDataFromText");
}

std::string RecordJson::PackGameData(const GameData& data) {
  return StringCompressionUtility::Compression(GameDataToText(data));
}

std::optional<GameData> RecordJson::UnpackGameData(std::string_view packed) {
  std::string text = StringCompressionUtility::DeCompression(packed);
  // An empty text ends here with none, before the parser runs and without its log warning. Later
  // failures are logged by RecordFromText, and the caller sees none in both cases.
  if (text.empty()) return std::nullopt;
  return GameDataFromText(text);
}

std::string RecordJson::PackArenaSaveData(const ArenaSaveData& data) {
  return StringCompressionUtility::Compression(ArenaSaveDataToText(data));
}

std::optional<ArenaSaveData> RecordJson::UnpackArenaSaveData(std::string_view packed) {
  std::string text = StringCompressionUtility::DeCompression(packed);
  // Same rule as in UnpackGameData: nothing to parse means none, with no warning from here.
  if (text.empty()) return std::nullopt;
  return ArenaSaveDataFromText(text);
}
