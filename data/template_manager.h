#pragma once
// The three read-only data tables (country codes, item parameters, localized texts) and the
// current language.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/singleton.h"

enum class LocalIndex : int { ko = 0, en = 1, jp = 2, ch = 3, max = 4 };

struct TemplateCountryCode {
  std::string key;
  std::string value;
};

struct TemplateItemParam {
  int index = 0;
  std::string name;
  std::string iconFileName;
  std::string renderFileName;
  int partsType = 0;
  int isDualShotAble = 0;
  int durability = 0;
  int weight = 0;
  int moveSpeed = 0;
  int magazineCapacity = 0;
  int bulletAtt = 0;
  int explosionAtt = 0;
  int plasmaAtt = 0;
  int meleeDmg = 0;
  int bulletDef = 0;
  int explosionDef = 0;
  int plasmaDef = 0;
};

struct TemplateLocalString {
  int index = 0;
  std::optional<std::string> ko, en, jp, ch;  // absent = null
};

// Outcome of loading one table; a failed load names the file and the place of the error.
struct TableLoadResult {
  bool ok = true;
  std::string error;
};

class TemplateManager : public Singleton<TemplateManager> {
 public:
  // Sets the language and loads the three tables. Returns false (with the reason in
  // lastError()) when a table is missing or malformed: a packaging error the program stops on.
  bool LoadTemplates();
  bool LoadCountryCodeTemplate();
  bool LoadItemParamTemplate();
  bool LoadLocalStringTemplate();
  const std::string& lastError() const { return m_lastError; }

  // The same loads from text, for tools and tests; `name` is used in error messages.
  TableLoadResult LoadCountryCodeText(const std::string& text, const std::string& name);
  TableLoadResult LoadItemParamText(const std::string& text, const std::string& name);
  TableLoadResult LoadLocalStringText(const std::string& text, const std::string& name);

  std::string GetCountryCode3(std::string key) const;
  const TemplateItemParam* FindItemParamTemplate(int itemID) const;
  int GetRandomItemIndex() const;
  void ClearItemParamTemplate();
  void ClearLocalStringTemplate();
  const TemplateLocalString* FindLocalStringTemplate(int index) const;
  int GetLocalIndex() const { return static_cast<int>(localIndex); }
  void SetLocalIndex(int index);
  std::string GetText(int index, std::string_view desc = {}) const;

  // Rows in the order they were first stored.
  const std::vector<TemplateItemParam>& itemParamRows() const { return m_itemRows; }
  const std::vector<TemplateLocalString>& localStringRows() const { return m_textRows; }
  size_t countryCodeCount() const { return m_countryCodeList.size(); }

  LocalIndex localIndex = LocalIndex::ko;

 private:
  std::unordered_map<std::string, std::string> m_countryCodeList;
  // Insertion-ordered maps: GetRandomItemIndex walks rows in first-stored order.
  std::unordered_map<int, size_t> m_itemParamList;
  std::vector<TemplateItemParam> m_itemRows;
  std::unordered_map<int, size_t> m_dicTexts;
  std::vector<TemplateLocalString> m_textRows;
  std::string m_lastError;
};
