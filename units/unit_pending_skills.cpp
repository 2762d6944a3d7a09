// Stand-ins for the buff and AI operations that movement and damage call, until the skills and
// buffs work and the unit AI replace this file: buffs are only looked up and dropped, and the
// once-a-second pass only counts the dash and the auto-repair pause down.
#include "data/game_data_manager.h"
#include "units/unit.h"

void Unit::AllRemoveBuffList() { buffList.clear(); }

bool Unit::IsContainsBuff(BuffState state) const {
  for (const auto& b : buffList)
    if (b && b->buffState == state) return true;
  return false;
}

engine::Routine Unit::OneSecendUpdate() {
  while (true) {
    co_await engine::WaitForSeconds(1.f);
    if (avoidTime > 0) avoidTime -= 1;
    if (recharge_repair > 0.f) recharge_repair -= 1.f;
  }
}

void Unit::UpdateLinkTargets() {}

engine::Routine Unit::UseSkillActionAndRecharge_AI(ActiveSkillType skillType, float forceRechargeTime) {
  if (ActiveSkill* s = GetEquipActiveSkill(skillType)) s->isUseAble = false;
  float wait = forceRechargeTime > 0.f
                   ? forceRechargeTime
                   : GameDataManager::instance().gameTempData.GetActiveSkillRechargeTime(static_cast<int>(skillType));
  co_await engine::WaitForSecondsRealtime(wait);
  if (ActiveSkill* s = GetEquipActiveSkill(skillType)) s->isUseAble = true;
}
