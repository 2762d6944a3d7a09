// The three table loaders (built once per table, FUZZ_TABLE = 1 items, 2 texts, 3 countries):
// any document either loads whole or is refused with a message naming the file, and a refused
// document leaves the table that was loaded before untouched.
#include "data/template_manager.h"
#include "engine/resources.h"
#include "fuzz_support.h"

#ifndef FUZZ_TABLE
#error "FUZZ_TABLE must be 1 (items), 2 (texts) or 3 (countries)"
#endif

namespace {

// FUZZ_TABLE picks at compile time which kResource, Load, Count and UseTable exist, and the two
// entry points at the end are written once against those four names. Start-up loads the shipped
// table into the TemplateManager singleton and keeps its text and row count. An input is then
// loaded over it: a refusal has to leave the count as it was, while an accepted table is exercised
// by UseTable and then replaced by the shipped text, so the next input starts from the same state.
constexpr const char* kName = "fuzzed-table";

#if FUZZ_TABLE == 1
constexpr const char* kResource = "Templates/zv_itemParamList";
TableLoadResult Load(TemplateManager& tm, const std::string& text) { return tm.LoadItemParamText(text, kName); }
size_t Count(const TemplateManager& tm) { return tm.itemParamRows().size(); }
void UseTable(const TemplateManager& tm) {
  for (const TemplateItemParam& row : tm.itemParamRows()) {
    // Compares indexes and not addresses, so when two rows share an index either of them is a
    // right answer.
    const TemplateItemParam* found = tm.FindItemParamTemplate(row.index);
    if (!found || found->index != row.index) fuzz::Fail("a stored item row is not found by its index");
  }
  // An accepted table may have no rows, and then there is no index to pick.
  if (!tm.itemParamRows().empty() && !tm.FindItemParamTemplate(tm.GetRandomItemIndex())) {
    fuzz::Fail("the random item index is not in the table");
  }
}
#elif FUZZ_TABLE == 2
constexpr const char* kResource = "Templates/zv_localStringList";
TableLoadResult Load(TemplateManager& tm, const std::string& text) { return tm.LoadLocalStringText(text, kName); }
size_t Count(const TemplateManager& tm) { return tm.localStringRows().size(); }
void UseTable(TemplateManager& tm) {
  // For 0 to 3 an empty text is allowed and the call alone is the test; 4 stands for an unknown
  // language and must still give some text.
  for (int lang = 0; lang <= 4; ++lang) {
    tm.localIndex = static_cast<LocalIndex>(lang);
    for (const TemplateLocalString& row : tm.localStringRows()) {
      const std::string text = tm.GetText(row.index, "fuzz");
      if (text.empty() && lang == 4) fuzz::Fail("an unknown language gives an empty text instead of error:");
    }
  }
  // localIndex lives in the singleton, and the loop leaves it at 4.
  tm.localIndex = LocalIndex::en;
}
#elif FUZZ_TABLE == 3
constexpr const char* kResource = "Templates/zv_countryCodeList";
TableLoadResult Load(TemplateManager& tm, const std::string& text) { return tm.LoadCountryCodeText(text, kName); }
size_t Count(const TemplateManager& tm) { return tm.countryCodeCount(); }
void UseTable(const TemplateManager& tm) {
  // With no rows, each key must give UNI, even the empty one and the lone byte 0xFF, which is not
  // valid UTF-8.
  for (const char* key : {"kr", "KR", "us", "", "zz", "\xff"}) {
    if (Count(tm) == 0 && tm.GetCountryCode3(key) != "UNI") fuzz::Fail("an empty table gives no fallback");
  }
}
#endif

std::string g_real;
size_t g_realCount = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  const auto text = engine::Resources::LoadText(kResource);
  if (!text) fuzz::Fail("the shipped table is missing");
  g_real = *text;
  if (!Load(TemplateManager::instance(), g_real).ok) fuzz::Fail("the shipped table does not load");
  g_realCount = Count(TemplateManager::instance());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TemplateManager& tm = TemplateManager::instance();
  const TableLoadResult r = Load(tm, std::string(fuzz::AsText(data, size)));
  if (!r.ok) {
    // Searching backwards from position 0 can match only there, so this tests that the message
    // starts with kName.
    if (r.error.rfind(kName, 0) != 0) fuzz::Fail("a refused table does not name its file");
    if (Count(tm) != g_realCount) fuzz::Fail("a refused table changed the loaded one");
    return 0;
  }
  UseTable(tm);
  // Back to the shipped table for the next input.
  if (!Load(tm, g_real).ok || Count(tm) != g_realCount) fuzz::Fail("the shipped table does not load again");
  return 0;
}
