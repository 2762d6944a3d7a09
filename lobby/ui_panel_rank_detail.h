#pragma once
// The ranking's detail view: the opened player's mech parameters and its skills.
#include <vector>

#include "engine/ref.h"
#include "engine/ui.h"

class UIPanelRanking;
class UIParamInfo;
class UISkillSimpleInfo;
class Unit;

class UIPanelRankDetail : public engine::Component {
 public:
  engine::Ref<UIPanelRanking> uiPanelRanking;
  engine::Ref<UIParamInfo> uiParamInfo;
  engine::Ref<engine::ScrollRect> activeSkillRect, passiveSkillRect;
  std::vector<engine::Ref<UISkillSimpleInfo>> activeSkillList, passiveSkillList;  // the rows under them
  engine::Ref<engine::UIPlayEffect> aniEffect;
  engine::Ref<engine::Text> activeTitle, passiveTitle;
  engine::Ref<engine::Text> backText, friendlyText;  // the ranking panel's labels 0 and 1

  void UpdataUnitInfo(Unit* unit);
  // The detail's buttons, for the ranking panel.
  void BackToList();
  void EnterFriendlyBattle();
  void ChangeLocalString();

  void Awake() override;
};
