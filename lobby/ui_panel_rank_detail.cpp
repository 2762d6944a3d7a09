/*
 * Shows one unit's parameters and skills in rows that already exist in the scene, and passes its
 * two button actions on to the ranking panel. Awake collects the rows from both scroll areas;
 * UpdataUnitInfo then fills or hides them for each unit, so it needs Awake to have run before it
 * can show skills.
 */
#include "lobby/ui_panel_rank_detail.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_param_info.h"
#include "lobby/ui_skill_simple_info.h"
#include "units/unit.h"

namespace {
constexpr int kTextActiveSkills = 7609;
constexpr int kTextPassiveSkills = 7610;

// Clearing first keeps a repeated call from listing rows twice. Without a scroll area the list
// stays empty, and the loops that use it do nothing.
template <typename T>
void Collect(const engine::Ref<engine::ScrollRect>& rect, std::vector<engine::Ref<T>>& out) {
  out.clear();
  if (!rect) return;
  for (T* row : rect->gameObject()->template GetComponentsInChildren<T>(true)) out.emplace_back(row);
}

void SetLabel(const engine::Ref<engine::Text>& label, int index) {
  if (label) label->setText(TemplateManager::instance().GetText(index));
}

}  // namespace

void UIPanelRankDetail::BackToList() {
  if (uiPanelRanking) uiPanelRanking->BackToList();
}

void UIPanelRankDetail::EnterFriendlyBattle() {
  if (uiPanelRanking) uiPanelRanking->EnterFriendlyBattle();
}

void UIPanelRankDetail::Awake() {
  Collect(activeSkillRect, activeSkillList);
  Collect(passiveSkillRect, passiveSkillList);
}

void UIPanelRankDetail::ChangeLocalString() {
  if (uiParamInfo) uiParamInfo->ChangeLocalString();
  SetLabel(activeTitle, kTextActiveSkills);
  SetLabel(passiveTitle, kTextPassiveSkills);
}

void UIPanelRankDetail::UpdataUnitInfo(Unit* unit) {
  // Without a unit the panel keeps what it showed before.
  if (!unit) return;
  if (uiParamInfo) uiParamInfo->UpdateParamInfo(unit);
  // A unit without save data yields an empty list, which hides all the active skill rows.
  const std::vector<ActiveSkillType> equipped =
      unit->unitSaveData ? unit->unitSaveData->equipActiveSkillList : std::vector<ActiveSkillType>{};
  for (size_t i = 0; i < activeSkillList.size(); ++i) {
    UISkillSimpleInfo* row = activeSkillList[i].get();
    if (!row) continue;
    // Row i stands for equipped entry i. With five rows and three equipped skills, rows 3 and 4
    // are hidden; an entry whose skill is not found leaves its own row hidden, and later ones do
    // not move up.
    const ActiveSkill* skill = i < equipped.size() ? unit->GetEquipActiveSkill(equipped[i]) : nullptr;
    row->gameObject()->SetActive(skill != nullptr);
    if (skill) row->UpdateActiveSkillInfo(skill);
  }
  for (size_t i = 0; i < passiveSkillList.size(); ++i) {
    UISkillSimpleInfo* row = passiveSkillList[i].get();
    if (!row) continue;
    const PassiveSkill* skill = i < unit->passiveSkillList.size() ? &unit->passiveSkillList[i] : nullptr;
    // A passive skill at level 0 counts as not learned and hides its row.
    const bool show = skill && skill->level > 0;
    row->gameObject()->SetActive(show);
    if (show) row->UpdatePassiveSkillInfo(skill);
  }
}

ENGINE_REGISTER_COMPONENT(UIPanelRankDetail) {
  t.Field("uiPanelRanking", &UIPanelRankDetail::uiPanelRanking)
      .Field("activeSkillRect", &UIPanelRankDetail::activeSkillRect)
      .Field("passiveSkillRect", &UIPanelRankDetail::passiveSkillRect)
      .Field("aniEffect", &UIPanelRankDetail::aniEffect)
      .Field("activeTitle", &UIPanelRankDetail::activeTitle)
      .Field("passiveTitle", &UIPanelRankDetail::passiveTitle)
      .Field("uiParamInfo", &UIPanelRankDetail::uiParamInfo)
      .Field("backText", &UIPanelRankDetail::backText)
      .Field("friendlyText", &UIPanelRankDetail::friendlyText);
  t.Method("BackToList", &UIPanelRankDetail::BackToList);
  t.Method("EnterFriendlyBattle", &UIPanelRankDetail::EnterFriendlyBattle);
}
