#pragma once
// The lobby's skill menu: the player's active and passive skills as cards in two tabs, and the
// choice of the active skills the mech set on the turntable takes into battle (the basic attack
// and up to four more, previewed in four short-cut icons).
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class ScrollRect;
class Text;
class Toggle;
class UIPlayEffect;
}  // namespace engine
class LobbyScene;
class UIActiveSkill;
class UIPassiveSkill;
class UISkillShortCut;
class UnitSaveData;

class UIPanelSkill : public engine::Component {
 public:
  // The basic attack and four more.
  static constexpr int kMaxEquipSkills = 5;

  engine::Ref<LobbyScene> lobbyScene;
  std::vector<engine::Ref<engine::Toggle>> skillTogle;        // 0 active tab, 1 passive tab
  std::vector<engine::Ref<engine::SceneObject>> skillPanel;   // the two tab panels
  std::vector<engine::Ref<UISkillShortCut>> skillSlot;        // previews of equipped skills 1..4
  std::vector<engine::Ref<engine::Text>> localStringList;     // the two tab labels
  engine::Ref<engine::UIPlayEffect> activeAniEffect;
  engine::Ref<engine::UIPlayEffect> passiveAniEffect;
  engine::Ref<engine::ScrollRect> activeSkillRect;
  engine::Ref<engine::ScrollRect> passiveSkillRect;
  std::vector<engine::Ref<UIActiveSkill>> uiActiveSkillList;
  std::vector<engine::Ref<UIPassiveSkill>> uiPassiveSkillList;
  int activeSkillCount = 0;  // active cards shown

  void ReloadAllSkillInfoList();
  void ResetFirstToggle();
  void ReloadEquipState();
  void ReloadEquipActiveSkillSlot();
  // Entries in the main unit's equipped list; 0 without main unit or save data.
  int GetShortCutSkillCount() const;
  void SelectSkillTypeToggle(int index);
  // Scrolls the active list to the index-th equipped card (0 is the basic attack).
  void GoToCurrentEquipSkill(int index);
  void ChangeLocalString();

  void Awake() override;

 private:
  // Cards under the two lists' contents, in child order; collected once.
  void CollectCards();
  UnitSaveData* MainSaveData() const;
  bool m_collected = false;
};
