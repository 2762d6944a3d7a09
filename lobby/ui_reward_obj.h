#pragma once
// One reward card of a supply box: coins, a new part or weapon, or experience for an active or
// passive skill. A skill card counts the experience up one point a frame; the entry itself has
// already been changed when the card is set.
#include <vector>

#include "data/inven_data.h"
#include "data/skill_info.h"
#include "data/skill_types.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine
class UIInvenSlot;

enum class RewardType : int { none = 0, coin = 1, item = 2, activeSkill = 3, passiveSkill = 4 };

class UIRewardObj : public engine::Component {
 public:
  RewardType rewardType = RewardType::none;
  std::vector<engine::Ref<engine::SceneObject>> rewarObjList;  // coin, item, active, passive
  engine::Ref<engine::UIPlayEffect> anyEffect;
  engine::Ref<engine::UIPlayEffect> unlockEff;
  engine::Ref<engine::Text> unlockMsg;
  engine::Ref<engine::Text> levelUpMsg;
  // The experience counter: the texts and gauge it drives are the shown skill card's.
  engine::Ref<engine::Text> updateExp;
  engine::Ref<engine::Text> updateLevel;
  engine::Ref<engine::Image> updateExpGuage;
  bool isUpdateStart = false;
  int currentValue = 0;
  int currentLevel = 0;
  int remainValue = 0;
  int counterMaxLevel = 0;  // the counted skill's highest level
  // Coin card.
  engine::Ref<engine::Text> gainCoin;
  // Item card.
  engine::Ref<engine::Text> itemName;
  engine::Ref<engine::Text> itemExplain;
  engine::Ref<UIInvenSlot> invenSlot;
  // Active-skill card.
  engine::Ref<engine::Text> actSkillName;
  engine::Ref<engine::Text> actSkillExp;
  engine::Ref<engine::Text> actLevel;
  engine::Ref<engine::Text> actExp;
  engine::Ref<engine::Text> actAddExp;
  engine::Ref<engine::Image> actSkillIcon;
  engine::Ref<engine::Image> actExpGuage;
  SkillInfoPtr actSkillInfo;
  // Passive-skill card.
  engine::Ref<engine::Text> pasSkillName;
  engine::Ref<engine::Text> pasSkillExp;
  engine::Ref<engine::Text> pasLevel;
  engine::Ref<engine::Text> pasExp;
  engine::Ref<engine::Text> pasAddExp;
  engine::Ref<engine::Image> pasExpGuage;
  SkillInfoPtr pasSkillInfo;

  void SetRewardObject_coin(int addCoin);
  void SetRewardObject_item(const InvenDataPtr& item);
  // Adds the experience to the player's entry at once (making and unlocking it when needed).
  void SetRewardObject_activeSkill(ActiveSkillType skill, int addExp);
  void SetRewardObject_passiveSkill(PassiveSkillType skill, int addExp);
  void ResetRewardObjList();
  // The unlock and level-up messages in the current language.
  void ChangeLocalString();

  void Update() override;

 private:
  struct SkillCard {
    engine::Text* name;
    engine::Text* explain;
    engine::Text* level;
    engine::Text* exp;
    engine::Text* addExp;
    engine::Image* gauge;
  };
  void ShowSubObject(int index);
  void StartSkillReward(SkillInfo& entry, int maxLevel, int addExp, const SkillCard& card);
};
