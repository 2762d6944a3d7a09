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

  void UpdataUnitInfo(Unit* unit);
  void ChangeLocalString();

  void Awake() override;
};
