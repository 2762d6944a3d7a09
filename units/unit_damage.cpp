// A unit taking hits: protect, guard, power-up and defence, the damage number, kill credit and
// destruction; healing and the shake that marks a hit.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"
#include "field/impact_marks.h"
#include "units/parts.h"
#include "units/unit.h"

using engine::Vector3;

namespace {

// The cosine of 135 degrees.
constexpr float kFrontDot = -0.70710677f;

// Truncation towards zero that saturates instead of overflowing on absurd values.
int32_t ToInt32(float v) {
  // Only NaN differs from itself. Converting it to an integer is undefined, so it counts as 0.
  if (!(v == v)) return 0;
  // As a float this limit rounds up to 2^31, the first value that no longer fits, hence the test
  // with >=.
  if (v >= 2147483647.f) return INT32_MAX;
  if (v <= -2147483648.f) return INT32_MIN;
  return static_cast<int32_t>(v);
}
int64_t ToInt64(float v) {
  if (!(v == v)) return 0;
  // This literal rounds to 2^63, one past the largest 64-bit value.
  if (v >= 9.2233720e18f) return INT64_MAX;
  if (v <= -9.2233720e18f) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

// The order of the stages matters: protect and guard can swallow a hit whole, then power-up scales
// it, and only then does defence reduce it.
void Unit::SetDamage(int64_t dmg, DamageType dType, engine::Transform* form, Unit* suspectUnit) {
  BattleScene* scene = battleScene.get();
  if (!isAlive || !scene || isFarDistUnit) return;

  // Tested before the guard, so a protected unit does not wear down its shield counter.
  if (IsContainsBuff(BuffState::protect)) {
    scene->ShowDamageNum(this, 0);
    return;
  }

  // A guard takes hits from up to 135 degrees off the facing on its shield counter.
  if (currentAniType == AniType::guard && form) {
    const Vector3 toHit = (form->position() - transform().position()).normalized();
    // A hit from the side gives 0 and is guarded, while one from straight behind gives -1 and goes
    // through. A hit without a source transform skips the guard altogether.
    if (Vector3::Dot(toHit, transform().forward()) > kFrontDot) {
      // Added as unsigned because signed overflow would be undefined.
      ignoreShieldDef = static_cast<int32_t>(static_cast<uint32_t>(ignoreShieldDef) + static_cast<uint32_t>(dmg));
      // With a limit of 100, a hit of 60 is absorbed. A following 50 brings the counter to 110,
      // breaks the shield and then goes on below as a full 50.
      if (ignoreShieldDef < checkShieldDef) {
        scene->ShowDamageNum(this, 0);
        StartRoutine(ShakeUnit(0.2f, 0.1f));
        return;
      }
      scene->ShowMessageObj(this, TemplateManager::instance().GetText(52, "쉴드 파괴"), engine::Color32(255, 132, 0, 255));
      // Cleared so that the next guard starts with a whole shield.
      ignoreShieldDef = 0;
      if (isAIControl) StartRoutine(UseSkillActionAndRecharge_AI(ActiveSkillType::guard, 3.f));
      else scene->SetSkillIconUsing(ActiveSkillType::guard);
      SetAnimation(AniType::forceIdle);
    }
  }

  // Reset only by hits that got past protect and guard.
  recharge_repair = check_repair;

  if (suspectUnit) {
    lastDamageUnit = suspectUnit;
    if (suspectUnit->IsPlayerUnit()) {
      scene->ShowBanner(BattleBanner::hit);
      scene->ShowBanner(BattleBanner::combo);
    }
  }
  if (IsPlayerUnit()) scene->ShowBanner(BattleBanner::dmg);

  float d = static_cast<float>(dmg);
  if (suspectUnit && suspectUnit->isAlive && suspectUnit->IsContainsBuff(BuffState::powerUp)) d = std::ceil(d * 1.5f);

  // The defence rate approaches 0.8 and never reaches it.
  const float def = static_cast<float>(GetDefPoint(dType));
  // Defence 100 gives 100 / 200 * 0.8 = 0.4, so a hit of 50 lands as 30. Defence 0 leaves the hit
  // unchanged.
  const float rate = def / (def + 100.f) * 100.f * 0.008f;
  const float before = d;
  d = d * (1.f - rate);
  engine::LogDebug("Dmg: {}, def: {}, rate:{}, Fin:{}", before, def, rate, d);

  scene->ShowDamageNum(this, ToInt32(d));
  // Any fraction is dropped, so 30.7 takes 30 points, the same as the number shown.
  curHP -= ToInt64(d);

  if (curHP <= 0) {
    curHP = 0;
    if (suspectUnit) {
      // The killer receives half of the energy this unit was holding, rounded down: 15 yields 7.
      suspectUnit->energyPoint += ToInt32(static_cast<float>(energyPoint) * 0.5f);
      suspectUnit->temp_destroyCount += 1;
      scene->UpdateHpInfoPoint(suspectUnit);
    }
    BreakingUnit(suspectUnit);
  } else {
    StartRoutine(ShakeUnit(0.2f, 0.1f));
  }
}

void Unit::BreakingUnit(Unit* suspectUnit) {
  // A wreck is not destroyed again: no second kill, feed entry or orb drop.
  if (!isAlive) return;
  AllRemoveBuffList();
  if (auto* col = GetComponent<engine::Collider>()) col->setEnabled(false);

  // Taken before ShakeUnit moves the wreck, so the effects and the energy balls share one spot.
  const Vector3 pos = transform().position();
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot"))
    fx->transform().setPosition(pos);
  impact_marks::Scorch(pos, 3.f);
  SoundManager::instance()->PlaySpaceEffectSount("se_destroy", &transform());

  isAlive = false;
  SetPoseCulled(false);  // the wreck's parts fly from where they are
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get(), _leg.get(), _backpack.get()})
    if (p) p->BreakParts();
  // From here SetMoveSpeed returns early because the unit is dead, so the dash sparks have to be
  // switched off by hand.
  if (agent) agent->Stop();
  for (auto& spark : dashSparkEff)
    if (spark) spark->SetActive(false);

  BattleScene* scene = battleScene.get();
  if (scene) {
    const bool isPlayer = IsPlayerUnit();
    // Four outcomes: a friendly opponent ends in victory, other opponents are retired and removed,
    // a fallen player gets the destroyed banner, and in a defense battle the player's fall ends
    // the game.
    if (!isPlayer && scene->currentBattleType == BattleType::friendly) {
      scene->ShowVictoryBanner();
    } else if (!isPlayer) {
      scene->retireNicknameList.push_back(nickname);
      ai_state = AI_state::destroy;
      engine::Destroy(gameObject(), 5.f);
      // Leaves the list at once, although the wreck itself stays for another 5 seconds.
      std::erase_if(scene->enemyUnitList, [this](const engine::Ref<Unit>& u) { return u.get() == this; });
      Unit* last = lastDamageUnit.get();
      // Uses the last known attacker instead of suspectUnit, so a final hit without an owner still
      // counts for the player who struck before it.
      if (last && last->isAlive && last->IsPlayerUnit()) scene->AddDestroyUnitInfo(nickname, nationFlag);
      scene->RandomGenInstanceItemBox(&transform());
      scene->UpdateKillCount();
    } else if (scene->currentBattleType != BattleType::defense) {
      // Ranking bots aim at the focus unit, so this also makes the killer their next candidate.
      if (suspectUnit && suspectUnit->isAlive) scene->focusUnit = suspectUnit;
      scene->ShowDestroyedBanner();
    } else if (!scene->isEndDefense) {
      scene->DefenseGameEndProcess();
    }
  }

  if (gameObject()->activeInHierarchy()) StartRoutine(ShakeUnit(1.f, 0.2f));

  if (scene)
    for (int i = 0; i < 10; ++i) scene->AddNewEnergyBall(pos, engine::Random::Range(2, 10));
}

engine::Routine Unit::ShakeUnit(float amount, float duration) {
  float elapsed = 0.f;
  // The test includes equality, so even a duration of 0 shifts the unit once. The offsets add up
  // from frame to frame.
  while (elapsed <= duration) {
    const engine::Vector2 r = engine::Random::insideUnitCircle();
    transform().setPosition(transform().position() + Vector3(r.x, r.y, 0.f) * amount);
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
}

void Unit::SetRepairHP(int healPow) {
  curHP += healPow;
  // At 95 of 100 points, a heal of 10 stops at 100 and returns without a number or sound.
  if (curHP > maxHP) {
    curHP = maxHP;
    return;
  }
  BattleScene* scene = battleScene.get();
  if (!scene) return;
  // Negative, unlike the amounts shown for hits.
  scene->ShowDamageNum(this, -healPow);
  if (!isAIControl) SoundManager::instance()->PlayEffect("se_spark");
}

bool Unit::IsEquipShield() const { return static_cast<bool>(_shield); }

bool Unit::IsPlayerUnit() const {
  if (!isAIControl) return true;
  const BattleScene* scene = battleScene.get();
  // A unit run by the AI still counts as the player's when it is the scene's main unit.
  return scene && scene->mainUnit.get() == this;
}
