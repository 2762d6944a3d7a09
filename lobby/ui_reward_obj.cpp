/*
 * Shows one reward at a time: coins, an item, or experience for an active or passive skill. Each
 * setter clears the card, sets the reward type and shows its own sub-object. Coins and items are
 * only displayed, but the skill setters also change the skill's entry in the game data. For these,
 * StartSkillReward books the experience at once and Update then counts the display up to it, a
 * point per call, from its own copies of level and experience.
 */
#include "lobby/ui_reward_obj.h"

#include <fmt/format.h>

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_text.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_item_info.h"

namespace {
constexpr const char* kSkillAtlas = "AtlasSprite/BattleUI";
// Texts of the reward card's messages.
constexpr int kTextSkillUnlocked = 7500;
constexpr int kTextSkillLevelUp = 7501;
}  // namespace

ENGINE_REGISTER_COMPONENT(UIRewardObj) {
  t.Field("rewarObjList", &UIRewardObj::rewarObjList)
      .Field("anyEffect", &UIRewardObj::anyEffect)
      .Field("unlockEff", &UIRewardObj::unlockEff)
      .Field("unlockMsg", &UIRewardObj::unlockMsg)
      .Field("levelUpMsg", &UIRewardObj::levelUpMsg)
      .Field("gainCoin", &UIRewardObj::gainCoin)
      .Field("itemName", &UIRewardObj::itemName)
      .Field("itemExplain", &UIRewardObj::itemExplain)
      .Field("invenSlot", &UIRewardObj::invenSlot)
      .Field("actSkillName", &UIRewardObj::actSkillName)
      .Field("actSkillExp", &UIRewardObj::actSkillExp)
      .Field("actLevel", &UIRewardObj::actLevel)
      .Field("actExp", &UIRewardObj::actExp)
      .Field("actAddExp", &UIRewardObj::actAddExp)
      .Field("actSkillIcon", &UIRewardObj::actSkillIcon)
      .Field("actExpGuage", &UIRewardObj::actExpGuage)
      .Field("pasSkillName", &UIRewardObj::pasSkillName)
      .Field("pasSkillExp", &UIRewardObj::pasSkillExp)
      .Field("pasLevel", &UIRewardObj::pasLevel)
      .Field("pasExp", &UIRewardObj::pasExp)
      .Field("pasAddExp", &UIRewardObj::pasAddExp)
      .Field("pasExpGuage", &UIRewardObj::pasExpGuage);
}

void UIRewardObj::ResetRewardObjList() {
  // Stops a count still running for the previous reward, which would go on writing to its texts
  // and could show the level-up message on the new card.
  isUpdateStart = false;
  if (unlockMsg) lobby_text::Show(unlockMsg->gameObject(), false);
  if (levelUpMsg) lobby_text::Show(levelUpMsg->gameObject(), false);
  for (auto& obj : rewarObjList) lobby_text::Show(obj.get(), false);
}

// Indices are fixed by the setters: 0 coins, 1 item, 2 active skill, 3 passive skill. One past the
// end of the list shows nothing.
void UIRewardObj::ShowSubObject(int index) {
  if (index < static_cast<int>(rewarObjList.size())) lobby_text::Show(rewarObjList[static_cast<size_t>(index)].get(), true);
}

void UIRewardObj::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  lobby_text::Set(unlockMsg.get(), texts.GetText(kTextSkillUnlocked, "new skill"));
  lobby_text::Set(levelUpMsg.get(), texts.GetText(kTextSkillLevelUp, "level up"));
  // A shown skill card follows a change of language.
  if (rewardType == RewardType::activeSkill && actSkillInfo) {
    // Skill texts are a base id plus the skill index: active index 3 reads 310003 and 311003,
    // while passive skills use 320000 and 321000.
    lobby_text::Set(actSkillName.get(), texts.GetText(310000 + actSkillInfo->skillIndex, "skill name"));
    lobby_text::SetWrapped(actSkillExp.get(), texts.GetText(311000 + actSkillInfo->skillIndex, "skill explain"));
  } else if (rewardType == RewardType::passiveSkill && pasSkillInfo) {
    lobby_text::Set(pasSkillName.get(), texts.GetText(320000 + pasSkillInfo->skillIndex, "passive skill name"));
    lobby_text::SetWrapped(pasSkillExp.get(), texts.GetText(321000 + pasSkillInfo->skillIndex, "passive skill explain"));
  }
}

void UIRewardObj::SetRewardObject_coin(int addCoin) {
  ResetRewardObjList();
  rewardType = RewardType::coin;
  ShowSubObject(0);
  lobby_text::Set(gainCoin.get(), fmt::format("+ {}", addCoin));
}

void UIRewardObj::SetRewardObject_item(const InvenDataPtr& item) {
  ResetRewardObjList();
  rewardType = RewardType::item;
  ShowSubObject(1);
  // The card's slot has no management panel behind it, so a tap on it does nothing.
  if (UIInvenSlot* slot = invenSlot.get()) slot->SetSimpleInvenSlot(item, nullptr);
  // Without an item the name is emptied, so none is left over from the last reward.
  lobby_text::Set(itemName.get(), item ? item->name : std::string());
  lobby_text::Set(itemExplain.get(), UIItemInfo::GetItemParamInfoString(item.get()));
}

// Common part of both skill rewards. The caller must have set the reward type and the skill entry
// already, because ChangeLocalString uses them to write the name and explanation.
void UIRewardObj::StartSkillReward(SkillInfo& entry, int maxLevel, int addExp, const SkillCard& card) {
  ChangeLocalString();
  // Level 0 means not learned yet: the skill is raised to 1 before the count starts, so the unlock
  // has its own message and is not shown as a level-up.
  if (entry.level == 0) {
    entry.level = 1;
    if (unlockMsg) lobby_text::Show(unlockMsg->gameObject(), true);
    if (engine::UIPlayEffect* e = unlockEff.get()) e->Play();
  }
  // The old level and experience are copied before AddExp changes the entry, since the count
  // starts from them.
  currentLevel = entry.level;
  currentValue = entry.exp;
  counterMaxLevel = maxLevel;
  lobby_text::Set(card.level, lobby_text::Level(currentLevel));
  lobby_text::Set(card.exp, lobby_text::Exp(currentValue));
  if (card.gauge) card.gauge->setFillAmount(static_cast<float>(currentValue) / 100.f);
  // The entry gets the whole amount here, so closing the card in the middle of the count loses
  // nothing.
  entry.AddExp(addExp, maxLevel);

  remainValue = addExp;
  updateExp = card.exp;
  updateLevel = card.level;
  updateExpGuage = card.gauge;
  // With no experience to add, the card keeps the values written above and Update stays idle.
  isUpdateStart = remainValue > 0;
}

void UIRewardObj::SetRewardObject_activeSkill(ActiveSkillType skill, int addExp) {
  ResetRewardObjList();
  rewardType = RewardType::activeSkill;
  ShowSubObject(2);
  const int type = static_cast<int>(skill);
  if (engine::Image* icon = actSkillIcon.get()) icon->SetSprite(kSkillAtlas, SkillInfo::GetSkillIconImageName(skill));
  lobby_text::Set(actAddExp.get(), fmt::format("+{}", addExp));

  GameDataManager& m = GameDataManager::instance();
  // A skill the player does not have yet gets a new entry at level 0, which StartSkillReward then
  // turns into an unlock.
  SkillInfoPtr entry = m.gameData.FindActiveSkillInfo(type);
  if (!entry) {
    entry = std::make_shared<SkillInfo>(type, 0, 0);
    m.gameData.AddActiveSkill(entry);
  }
  // Set before StartSkillReward, which needs it for the texts.
  actSkillInfo = entry;
  StartSkillReward(*entry, m.gameTempData.GetActiveSkillMaxLevel(type), addExp,
                   {actSkillName.get(), actSkillExp.get(), actLevel.get(), actExp.get(), actAddExp.get(),
                    actExpGuage.get()});
}

// Same course as for an active skill, with the passive list, texts and level limit, but without an
// icon.
void UIRewardObj::SetRewardObject_passiveSkill(PassiveSkillType skill, int addExp) {
  ResetRewardObjList();
  rewardType = RewardType::passiveSkill;
  ShowSubObject(3);
  const int type = static_cast<int>(skill);
  lobby_text::Set(pasAddExp.get(), fmt::format("+{}", addExp));

  GameDataManager& m = GameDataManager::instance();
  SkillInfoPtr entry = m.gameData.FindPassiveSkillInfo(type);
  if (!entry) {
    entry = std::make_shared<SkillInfo>(type, 0, 0);
    m.gameData.AddPassiveSkill(entry);
  }
  pasSkillInfo = entry;
  StartSkillReward(*entry, m.gameTempData.GetPassiveSkillMaxLevel(type), addExp,
                   {pasSkillName.get(), pasSkillExp.get(), pasLevel.get(), pasExp.get(), pasAddExp.get(),
                    pasExpGuage.get()});
}

void UIRewardObj::Update() {
  if (!isUpdateStart) return;
  // One point per call: level 2 with 90 and a reward of 25 reaches level 3 on the 10th call and
  // ends at 15 on the 25th, if level 3 is not the highest.
  ++currentValue;
  if (currentValue >= 100) {
    currentValue -= 100;
    ++currentLevel;
    lobby_text::Set(updateLevel.get(), lobby_text::Level(currentLevel));
    if (levelUpMsg) lobby_text::Show(levelUpMsg->gameObject(), true);
  }
  // A skill that has reached its highest level keeps no experience, as the entry does.
  const bool atMax = counterMaxLevel > 0 && currentLevel >= counterMaxLevel;
  // At the highest level the count ends early. With a limit of 5, level 4 with 98 and a reward of
  // 10 stops on the second call at level 5 and 0, with 8 points left uncounted. A limit of 0 or
  // less means no limit here.
  if (atMax) currentValue = 0;
  lobby_text::Set(updateExp.get(), lobby_text::Exp(currentValue));
  if (engine::Image* gauge = updateExpGuage.get()) gauge->setFillAmount(static_cast<float>(currentValue) / 100.f);
  SoundManager* sound = SoundManager::instance();
  const engine::AudioSource* src = sound->effectSource();
  const engine::AudioClipPtr typing = sound->Load("se_type");
  // Started only when the effect source is idle or holds another clip, so the typing sound runs on
  // instead of restarting with each point.
  if (!src || !src->isPlaying() || src->clip != typing) sound->PlayEffectOnlyOne("se_type");
  --remainValue;
  if (remainValue <= 0 || atMax) isUpdateStart = false;
}
