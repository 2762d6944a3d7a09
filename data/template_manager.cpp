/*
 * Loads three JSON tables (country codes, item parameters, localized texts) and answers lookups on
 * them. The resource loads share LoadResource, which reads the text, passes it to the matching
 * Text method and keeps a failure's message in m_lastError. The Text methods fill local containers
 * and move them into the members last, so a failed load leaves the previous table in place. Items
 * and texts are a row vector plus a map from index to position in it, and the two must change
 * together. Pointers from the Find methods are invalid once the table is reloaded or cleared.
 */
#include "data/template_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"

using nlohmann::json;

namespace {

class Stopwatch {
 public:
  Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
  long long ElapsedMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point m_start;
};

// "line 3, column 14" for a byte offset, so a packaging error points at the place in the file.
std::string Position(const std::string& text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Parses the table document and returns its one array member, or an error text.
TableLoadResult ParseTable(const std::string& text, const std::string& name, const char* member, json& out) {
  try {
    json root = json::parse(text);
    if (!root.is_object()) return {false, name + ": the document is not a JSON object"};
    auto it = root.find(member);
    if (it == root.end() || !it->is_array()) {
      return {false, name + ": member \"" + member + "\" is missing or not an array"};
    }
    out = std::move(*it);
    return {};
  } catch (const json::parse_error& e) {
    // parse_error counts bytes from 1 and Position from 0, hence the minus one; a byte of 0 stays
    // 0 instead of wrapping round. This handler has to stand before the general one, because
    // parse_error derives from json::exception.
    return {false, name + ": malformed JSON at " + Position(text, e.byte > 0 ? e.byte - 1 : 0) + " (" +
                       e.what() + ")"};
  } catch (const json::exception& e) {
    // A number too large for a double ("1e999") is refused as out_of_range, not as parse_error.
    return {false, name + ": malformed JSON (" + e.what() + ")"};
  }
}

// A key missing from a row leaves the field empty; a key of the wrong type is a packaging error.
bool ReadInt(const json& row, const char* key, int& field, std::string& err) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return true;
  // A number written with a fraction or an exponent, such as 3.0, is held as a float by the parser
  // and is refused here.
  if (!it->is_number_integer()) {
    err = std::string("\"") + key + "\" is not an integer";
    return false;
  }
  // Unsigned first: above INT64_MAX a signed read wraps round to a small number.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) {
    err = std::string("\"") + key + "\" is out of range";
    return false;
  }
  auto v = it->get<long long>();
  if (v < INT32_MIN || v > INT32_MAX) {
    err = std::string("\"") + key + "\" is out of range";
    return false;
  }
  field = static_cast<int>(v);
  return true;
}

bool ReadString(const json& row, const char* key, std::string& field, std::string& err) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = std::string("\"") + key + "\" is not a string";
    return false;
  }
  field = it->get<std::string>();
  return true;
}

// Keeps the difference between no text and an empty text: a missing or null key leaves the
// optional without a value, while "" gives it one. GetText returns its error text for the first
// and an empty string for the second.
bool ReadOptString(const json& row, const char* key, std::optional<std::string>& field, std::string& err) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = std::string("\"") + key + "\" is not a string";
    return false;
  }
  field = it->get<std::string>();
  return true;
}

TableLoadResult RowError(const std::string& name, size_t i, const std::string& err) {
  return {false, name + ": row " + std::to_string(i) + ": " + err};
}

// Adds a row under its index field. try_emplace records the position the row would get at the end
// of rows; when the index is already known, the map stays as it is and gives the earlier position.
// With indexes 5, 7, 5 the third row overwrites rows[0] and rows keeps two entries.
template <typename Row>
void Store(std::unordered_map<int, size_t>& index, std::vector<Row>& rows, Row row) {
  auto [it, inserted] = index.try_emplace(row.index, rows.size());
  if (inserted) {
    rows.push_back(std::move(row));
  } else {
    rows[it->second] = std::move(row);  // a later row replaces the earlier one, in its place
  }
}

}  // namespace

bool TemplateManager::LoadTemplates() {
  // The device language only decides when no number is stored; a stored value of another type
  // counts as nothing stored.
  const LocalIndex device =
      engine::Platform::Get().GetSystemLanguage() == engine::SystemLanguage::Korean ? LocalIndex::ko : LocalIndex::en;
  localIndex = static_cast<LocalIndex>(engine::Prefs::GetIntInRange("localIndex", 0, 3, static_cast<int>(device)));
  // The chain stops at the first table that fails, so lastError() tells about that one and the
  // tables after it are not loaded.
  return LoadCountryCodeTemplate() && LoadItemParamTemplate() && LoadLocalStringTemplate();
}

namespace {

// Common frame of the three resource loads. fn does the parsing and gets the file text and the
// path, which serves as the name in error messages. lastError is written on failure and left alone
// on success, so an old message can outlast a later good load.
template <typename Fn>
bool LoadResource(const char* logTag, const char* path, const char* timeLabel, std::string& lastError, Fn fn) {
  engine::LogInfo("{}", logTag);
  Stopwatch sw;
  auto text = engine::Resources::LoadText(path);
  TableLoadResult r;
  if (!text) {
    r = {false, std::string(path) + ": resource not found under " + engine::Resources::Root()};
  } else {
    r = fn(*text, std::string(path));
  }
  if (!r.ok) {
    lastError = r.error;
    engine::LogError("{} {}", logTag, r.error);
    return false;
  }
  engine::LogInfo("{}{}", timeLabel, sw.ElapsedMilliseconds());
  return true;
}

}  // namespace

bool TemplateManager::LoadCountryCodeTemplate() {
  return LoadResource("[TemplateManager::LoadCountryCodeTemplate]", "Templates/zv_countryCodeList",
                      "text template loading time : ", m_lastError,
                      [this](const std::string& t, const std::string& n) { return LoadCountryCodeText(t, n); });
}

bool TemplateManager::LoadItemParamTemplate() {
  return LoadResource("[TemplateManager::LoadItemParamTemplate]", "Templates/zv_itemParamList",
                      "item param template loading time : ", m_lastError,
                      [this](const std::string& t, const std::string& n) { return LoadItemParamText(t, n); });
}

bool TemplateManager::LoadLocalStringTemplate() {
  return LoadResource("[TemplateManager::LoadLocalStringTemplate]", "Templates/zv_localStringList",
                      "text template loading time : ", m_lastError,
                      [this](const std::string& t, const std::string& n) { return LoadLocalStringText(t, n); });
}

// A repeated key keeps the value of its last row, and a row without a key is stored under the
// empty string.
TableLoadResult TemplateManager::LoadCountryCodeText(const std::string& text, const std::string& name) {
  json arr;
  if (auto r = ParseTable(text, name, "countryCodeList", arr); !r.ok) return r;
  std::unordered_map<std::string, std::string> table;
  for (size_t i = 0; i < arr.size(); ++i) {
    const json& row = arr[i];
    if (!row.is_object()) return RowError(name, i, "not an object");
    TemplateCountryCode c;
    std::string err;
    if (!ReadString(row, "key", c.key, err) || !ReadString(row, "value", c.value, err)) return RowError(name, i, err);
    table[c.key] = c.value;
  }
  m_countryCodeList = std::move(table);
  return {};
}

// The && chain of reads stops at the first bad field, so err describes exactly that one. A new
// column needs a member in TemplateItemParam and a call in this chain; a column missing from a row
// leaves its member at the default.
TableLoadResult TemplateManager::LoadItemParamText(const std::string& text, const std::string& name) {
  json arr;
  if (auto r = ParseTable(text, name, "itemParamList", arr); !r.ok) return r;
  std::unordered_map<int, size_t> index;
  std::vector<TemplateItemParam> rows;
  for (size_t i = 0; i < arr.size(); ++i) {
    const json& row = arr[i];
    if (!row.is_object()) return RowError(name, i, "not an object");
    TemplateItemParam p;
    std::string err;
    bool ok = ReadInt(row, "index", p.index, err) && ReadString(row, "name", p.name, err) &&
              ReadString(row, "iconFileName", p.iconFileName, err) &&
              ReadString(row, "renderFileName", p.renderFileName, err) &&
              ReadInt(row, "partsType", p.partsType, err) && ReadInt(row, "isDualShotAble", p.isDualShotAble, err) &&
              ReadInt(row, "durability", p.durability, err) && ReadInt(row, "weight", p.weight, err) &&
              ReadInt(row, "moveSpeed", p.moveSpeed, err) &&
              ReadInt(row, "magazineCapacity", p.magazineCapacity, err) &&
              ReadInt(row, "bulletAtt", p.bulletAtt, err) && ReadInt(row, "explosionAtt", p.explosionAtt, err) &&
              ReadInt(row, "plasmaAtt", p.plasmaAtt, err) && ReadInt(row, "meleeDmg", p.meleeDmg, err) &&
              ReadInt(row, "bulletDef", p.bulletDef, err) && ReadInt(row, "explosionDef", p.explosionDef, err) &&
              ReadInt(row, "plasmaDef", p.plasmaDef, err);
    if (!ok) return RowError(name, i, err);
    Store(index, rows, std::move(p));
  }
  // Both containers are replaced together, after the last row was accepted: the positions in the
  // map have a meaning for this rows vector alone.
  m_itemParamList = std::move(index);
  m_itemRows = std::move(rows);
  return {};
}

TableLoadResult TemplateManager::LoadLocalStringText(const std::string& text, const std::string& name) {
  json arr;
  if (auto r = ParseTable(text, name, "localStringList", arr); !r.ok) return r;
  std::unordered_map<int, size_t> index;
  std::vector<TemplateLocalString> rows;
  for (size_t i = 0; i < arr.size(); ++i) {
    const json& row = arr[i];
    if (!row.is_object()) return RowError(name, i, "not an object");
    TemplateLocalString s;
    std::string err;
    bool ok = ReadInt(row, "index", s.index, err) && ReadOptString(row, "ko", s.ko, err) &&
              ReadOptString(row, "en", s.en, err) && ReadOptString(row, "jp", s.jp, err) &&
              ReadOptString(row, "ch", s.ch, err);
    if (!ok) return RowError(name, i, err);
    Store(index, rows, std::move(s));
  }
  m_dicTexts = std::move(index);
  m_textRows = std::move(rows);
  return {};
}

// Upper-cases the key before the lookup, so "kr" and "KR" find the same row. The table's own keys
// are not converted and have to be in upper case to be found. An unknown code gives "UNI".
std::string TemplateManager::GetCountryCode3(std::string key) const {
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  auto it = m_countryCodeList.find(key);
  return it == m_countryCodeList.end() ? std::string("UNI") : it->second;
}

const TemplateItemParam* TemplateManager::FindItemParamTemplate(int itemID) const {
  auto it = m_itemParamList.find(itemID);
  return it == m_itemParamList.end() ? nullptr : &m_itemRows[it->second];
}

// Returns the index field of the picked row, not its position. An empty table gives 0 without
// drawing a number.
int TemplateManager::GetRandomItemIndex() const {
  if (m_itemRows.empty()) return 0;
  int k = engine::Random::Range(0, static_cast<int>(m_itemRows.size()));
  return m_itemRows[static_cast<size_t>(k)].index;
}

// The map is cleared with the rows; left behind, its positions would point past the end of the
// empty vector.
void TemplateManager::ClearItemParamTemplate() {
  m_itemParamList.clear();
  m_itemRows.clear();
}

void TemplateManager::ClearLocalStringTemplate() {
  m_dicTexts.clear();
  m_textRows.clear();
}

const TemplateLocalString* TemplateManager::FindLocalStringTemplate(int index) const {
  auto it = m_dicTexts.find(index);
  return it == m_dicTexts.end() ? nullptr : &m_textRows[it->second];
}

// Takes effect at the next GetText call. The number is also stored under the key LoadTemplates
// reads when it picks the language.
void TemplateManager::SetLocalIndex(int index) {
  localIndex = static_cast<LocalIndex>(index);
  engine::Prefs::SetInt("localIndex", index);
}

// Looks the text up in the current language's column. An unknown index, a column without a value
// or a language number outside the four gives "error:" and the index, such as "error:120". The
// second argument is ignored.
std::string TemplateManager::GetText(int index, std::string_view) const {
  const TemplateLocalString* row = FindLocalStringTemplate(index);
  std::string missing = "error:" + std::to_string(index);
  if (!row) return missing;
  const std::optional<std::string>* col = nullptr;
  switch (localIndex) {
    case LocalIndex::ko: col = &row->ko; break;
    case LocalIndex::en: col = &row->en; break;
    case LocalIndex::jp: col = &row->jp; break;
    case LocalIndex::ch: col = &row->ch; break;
    default: return missing;
  }
  if (!col->has_value()) return missing;
  const std::string& src = **col;
  std::string out;
  out.reserve(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    // The tables spell a line break as a backslash followed by n, still two characters after JSON
    // decoding; here they become one. A backslash before another character, or at the very end, is
    // copied as it is. The size check keeps i + 1 inside the text.
    if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += src[i];
    }
  }
  return out;
}
