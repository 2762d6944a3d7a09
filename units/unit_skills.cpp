// A mech's skills in battle: buffs and their one-second count, the passives spent at the moment
// of a hit, the EMP and hacking waves, and the missiles, mines and air beams it releases.
#include <algorithm>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/layers.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "field/air_beam_obj.h"
#include "field/mine_obj.h"
#include "field/missile_obj.h"
#include "units/unit.h"

namespace {

// The effect shown on a mech while the buff lasts; the dash boost shows the thigh boosters instead.
const char* BuffEffectPath(BuffState state) {
  // There is no default case, so boost and any state not listed here reach the nullptr at the end.
  // SetBuffStateObject takes nullptr to mean a buff without an effect object.
  switch (state) {
    case BuffState::protect: return "Effect/ProtectShield";
    case BuffState::hacking: return "Effect/HackingEffect";
    case BuffState::emp: return "Effect/ParalysisEffect";
    case BuffState::repair: return "Effect/HealEffect";
    case BuffState::powerUp: return "Effect/PowUpEffect";
    case BuffState::infiAmmo: return "Effect/InfiAmmoEffect";
    case BuffState::boost: break;
  }
  return nullptr;
}

// Returns null when the pool gives no object. The waves ignore the result, so a missing effect
// does not stop them.
engine::SceneObject* EffectAt(const char* path, engine::Vector3 position) {
  engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject(path, true);
  if (fx) fx->transform().setPosition(position);
  return fx;
}

// The living enemies of `self` whose colliders lie within `radius` of it (one entry per collider).
// The living enemies within the radius, into `out` (emptied first).
void EnemiesAround(Unit* self, float radius, std::vector<Unit*>& out) {
  // Used up before this returns; kept, with room for a crowded field, so a search makes no storage.
  static std::vector<engine::Collider*> s_colliders = [] {
    // The list is static, so one buffer serves every mech. That holds because the colliders are
    // copied out as units before the function returns and nothing in the loop starts another
    // search.
    std::vector<engine::Collider*> v;
    v.reserve(256);
    return v;
  }();
  out.clear();
  engine::Physics::OverlapSphere(self->transform().position(), radius, engine::Layers::Mask("Unit"), s_colliders);
  for (engine::Collider* c : s_colliders) {
    // A collider counts only when its own object carries a Unit. Wrecks, the searching mech itself
    // and its team are then left out, so callers may act on whatever they get without testing
    // again.
    Unit* u = c->gameObject()->GetComponent<Unit>();
    if (u && u->isAlive && u != self && !Unit::CheckSameTeam(self, u)) out.push_back(u);
  }
}

}  // namespace

// ---------------------------------------------------------------- skill use

bool Unit::UseActiveSkill(ActiveSkillType type, float power) {
  // True means the skill type is handled here, not that it hit or released anything: an EMP with
  // nobody in range still returns true. What power means depends on the case: for avoid it is cut
  // to a whole number (3.7 gives 3), for the timed buffs it is the duration in seconds, and repair
  // ignores it and lasts 10.
  switch (type) {
    case ActiveSkillType::avoid: SearchNewAvoidPosList(static_cast<int>(power)); return true;
    case ActiveSkillType::dash: DrawBuffState(BuffState::boost, power); return true;
    case ActiveSkillType::emp: ReleaseEMP(); return true;
    case ActiveSkillType::hacking: ReleaseHackingWave(); return true;
    case ActiveSkillType::missile: StartRoutine(ReleaseMissileDelay()); return true;
    case ActiveSkillType::protect: DrawBuffState(BuffState::protect, power); return true;
    case ActiveSkillType::repair: DrawBuffState(BuffState::repair, 10.f); return true;
    case ActiveSkillType::setMine: StartRoutine(ReleaseMineDelay()); return true;
    case ActiveSkillType::airBeam: ReleaseAirBeamControl(); return true;
    case ActiveSkillType::powerUp: DrawBuffState(BuffState::powerUp, power); return true;
    case ActiveSkillType::infiAmmo: DrawBuffState(BuffState::infiAmmo, power); return true;
    default: return false;  // the gun, sword and guard act while held, through SetAnimation
  }
}

// A forced time above zero wins; zero or less, such as the -1 passed when a mech is hacked, falls
// back to the skill's own recharge time from the game data. A mech without the skill ends the
// routine at once.
engine::Routine Unit::UseSkillActionAndRecharge_AI(ActiveSkillType skillType, float forceRechargeTime) {
  ActiveSkill* skill = GetEquipActiveSkill(skillType);
  if (!skill) co_return;
  skill->isUseAble = false;
  float wait = forceRechargeTime > 0.f
                   ? forceRechargeTime
                   : GameDataManager::instance().gameTempData.GetActiveSkillRechargeTime(static_cast<int>(skillType));
  co_await engine::WaitForSecondsRealtime(wait);
  // Looked up again: the entry is the unit's own, found by type.
  if (ActiveSkill* again = GetEquipActiveSkill(skillType)) again->isUseAble = true;
}

// ---------------------------------------------------------------- buffs

void Unit::DrawBuffState(BuffState state, float time) {
  // At most one buff of a state is added through here. A renewal overwrites the remaining time
  // even with a shorter one: 8 seconds left renewed with 5 becomes 5. It also skips the message,
  // the sound and the one-off effects below, so a renewed repair gives no second instant heal.
  if (Buff* existing = GetBuffObject(state)) {
    existing->time = time;  // a renewal never stacks nor starts again
    return;
  }
  auto buff = MakeBuff(state, time);
  buffList.push_back(buff);
  BattleScene* scene = battleScene.get();
  if (scene) scene->ShowMessageObj(this, TemplateManager::instance().GetText(2000 + static_cast<int>(state)), BuffMessageColor());

  if (state == BuffState::boost) {
    for (auto& eff : dashBoostEff)
      if (eff) eff->SetActive(true);
    boostSpeed = 5.f;
    // The agent keeps its own speed, so for an AI mech the boost has to be written there too: a
    // speed of 6 becomes 11. RemoveBuffState puts plain speed back, which is why speed itself is
    // not changed here.
    if (isAIControl && agent)
      agent->speed = speed + 5.f;
    else
      SoundManager::instance()->PlayEffect("se_boostStart");
    return;
  }

  SetBuffStateObject(buff.get(), true);
  switch (state) {
    case BuffState::hacking:
      SoundManager::instance()->PlaySpaceEffectSount("se_shotDown", &transform());
      // The magazine is emptied for both kinds of mech. After that an AI mech has each equipped
      // skill put on its normal recharge, while for the player the same is passed to the battle
      // scene, which handles the icons, the ammo display and the reload.
      ammoCount = 0;
      if (isAIControl) {
        for (const ActiveSkill& s : equipActiveSkillList) StartRoutine(UseSkillActionAndRecharge_AI(s.skillIndex, -1.f));
      } else if (scene) {
        for (const ActiveSkill& s : equipActiveSkillList) scene->SetSkillIconUsing(s.skillIndex);
        scene->ShowMainUnitAmmo();
        scene->HackedReloadMagazine();
      }
      break;
    case BuffState::emp:
      SoundManager::instance()->PlaySpaceEffectSount("se_shotDown", &transform());
      if (isAIControl) {
        SetActivateAIControl(false);
      } else {
        // The move input itself is cleared by the next input, which the buff turns into a stop.
        SetMoveSpeed(0.f);
        SetAnimation(AniType::forceIdle);
      }
      break;
    // A fifth of full health comes at once, rounded down: a maxHP of 503 gives 100. The rest comes
    // from OneSecendUpdate, one GetRepairPower per pass while health is below the maximum.
    case BuffState::repair: SetRepairHP(static_cast<int>(static_cast<float>(maxHP) * 0.2f)); break;
    case BuffState::infiAmmo:
      ammoCount = GetMagazineCapacity();
      if (!isAIControl && scene) scene->ShowMainUnitAmmo();
      break;
    default: break;
  }
}

// Showing twice reuses the object already held. If there is no path or the pool gives nothing, the
// buff simply runs without a visible effect.
void Unit::SetBuffStateObject(Buff* buffObj, bool isShow) {
  if (!buffObj) return;
  if (isShow) {
    if (!buffObj->buffObject) {
      const char* path = BuffEffectPath(buffObj->buffState);
      // The object is requested with false and switched on only after it has its place, scale and
      // parent.
      engine::SceneObject* fx = path ? ObjectPoolManager::instance()->GetObject(path, false) : nullptr;
      if (!fx) return;
      engine::Vector3 pos = transform().position();
      if (buffObj->buffState == BuffState::protect) {
        pos.y += 1.5f;
        fx->transform().setLocalScale({3.f, 3.f, 3.f});
      }
      fx->transform().setPosition(pos);
      fx->transform().SetParent(&transform());
      buffObj->buffObject = fx;
    }
    buffObj->buffObject->SetActive(true);
  } else if (engine::SceneObject* fx = buffObj->buffObject.get()) {
    // The effect goes back under the pool before the buff lets go of it, so it no longer hangs on
    // the mech and the next borrower does not find it there.
    fx->transform().SetParent(&ObjectPoolManager::instance()->transform());
    fx->SetActive(false);
    buffObj->buffObject.reset();
  }
}

// Undoes what DrawBuffState set up, then takes the buff out of the list. It erases from buffList,
// so it must not be called from inside a loop over that list; OneSecendUpdate queues ended buffs
// in removeBuffList for this reason.
void Unit::RemoveBuffState(Buff* buff) {
  if (!buff) return;
  const BuffState state = buff->buffState;
  if (state == BuffState::boost) {
    for (auto& eff : dashBoostEff)
      if (eff) eff->SetActive(false);
    boostSpeed = 0.f;
    if (isAIControl && agent) agent->speed = speed;
  } else if (IsContainsBuff(state)) {
    SetBuffStateObject(buff, false);
  }
  // The ended buff is kept for MakeBuff to use again. Only a buff still in buffList is kept, so
  // removing the same one twice does not store it twice. The size test means the push cannot
  // reallocate; once the list is full, the buff is freed when its last owner drops it.
  for (const auto& b : buffList)
    if (b.get() == buff && m_endedBuffs.size() < m_endedBuffs.capacity()) {
      m_endedBuffs.push_back(b);
      break;
    }
  std::erase_if(buffList, [buff](const std::shared_ptr<Buff>& b) { return b.get() == buff; });
}

// Reuses an ended buff when possible and allocates otherwise. A buff still held by a pending walk
// has a higher use count and is passed over, because overwriting it would change its state and
// time under that walk.
std::shared_ptr<Buff> Unit::MakeBuff(BuffState state, float time) {
  for (auto it = m_endedBuffs.begin(); it != m_endedBuffs.end(); ++it)
    if (it->use_count() == 1) {  // only here: whoever walked the ended list is done with it
      std::shared_ptr<Buff> b = std::move(*it);
      m_endedBuffs.erase(it);
      *b = Buff(state, time);
      return b;
    }
  return std::make_shared<Buff>(state, time);
}

void Unit::RemoveBuffState(BuffState state) { RemoveBuffState(GetBuffObject(state)); }

// Goes through the pending list instead of clearing buffList, so each buff gets its full removal:
// effects returned to the pool and the boost speed taken back.
void Unit::AllRemoveBuffList() {
  removeBuffList.insert(removeBuffList.end(), buffList.begin(), buffList.end());
  RemovePendingBuffs();
}

void Unit::RemovePendingBuffs() {
  // A walk started inside another (through an override) takes a copy of its own.
  std::vector<std::shared_ptr<Buff>> nestedCopy;
  const bool nested = m_walkingPendingBuffs;
  // The walk goes over a copy because RemoveBuffState may lead to changes in removeBuffList. The
  // copy also shares ownership, so each buff stays alive while it is being erased from buffList.
  // The outermost walk uses the member list to keep its storage between calls.
  auto& pending = nested ? nestedCopy : m_pendingBuffs;
  pending.assign(removeBuffList.begin(), removeBuffList.end());
  m_walkingPendingBuffs = true;
  for (const auto& b : pending) RemoveBuffState(b.get());
  // Puts back the value found on entry, so a nested walk leaves the flag set and only the
  // outermost one clears it.
  m_walkingPendingBuffs = nested;
  removeBuffList.clear();
  pending.clear();
}

bool Unit::IsContainsBuff(BuffState state) const { return GetBuffObject(state) != nullptr; }

// The pointer is borrowed from the list. Don't keep it past the buff's removal, since MakeBuff may
// hand the same object out again under another state.
Buff* Unit::GetBuffObject(BuffState state) const {
  for (const auto& b : buffList)
    if (b && b->buffState == state) return b.get();
  return nullptr;
}

// One endless routine drives all buff timing, so times run in whole passes. A repair buff of 10
// heals on at most nine passes: the tenth brings it to zero and ends it before the heal line.
engine::Routine Unit::OneSecendUpdate() {
  for (;;) {
    co_await engine::WaitForSeconds(1.f);
    for (const auto& b : buffList) {
      if (b->time <= 0.f) continue;  // never counted down nor removed here
      b->time -= 1.f;
      // Leaving the loop here delays the buffs after it. Two buffs of 5 added together end on
      // different passes: the first on the fifth, when the second still has 1 left, and the second
      // on the sixth.
      if (b->time <= 0.f) {
        b->time = 0.f;
        removeBuffList.push_back(b);
        break;  // one buff ends per pass; the rest are counted on the next
      }
      if (b->buffState == BuffState::repair && curHP < maxHP) SetRepairHP(GetRepairPower());
    }
    // Removal waits until the loop over buffList is finished, and comes before the auto-repair
    // test, so a mech whose EMP ends on this pass can already repair itself on it.
    if (!removeBuffList.empty()) RemovePendingBuffs();
    if (avoidTime > 0) avoidTime -= 1;
    // Counted down before the test below, so a pause of 3 lets auto-repair work again on the third
    // pass.
    if (recharge_repair > 0.f) recharge_repair -= 1.f;
    if (isAlive && IsContainsPassiveSkill(PassiveSkillType::autoRepair) && !IsContainsBuff(BuffState::emp) &&
        !IsContainsBuff(BuffState::hacking))
      SetRepairHP(autoRepairPow);
  }
}

// ---------------------------------------------------------------- passives at the moment of a hit

bool Unit::IsContainsPassiveSkill(PassiveSkillType type) {
  // This is more than a question: for the three ignore passives a true answer spends the charge
  // and may start the recharge. Call it once at the moment of the hit and keep the result; don't
  // use it merely to look whether a mech has the passive.
  if (!GetPassiveSkill(type)) return false;
  switch (type) {
    case PassiveSkillType::ignoreEMP:
      if (isIgnoreChargeEmp) return false;
      isIgnoreChargeEmp = true;
      StartRoutine(RechargeIgnorePassiveSkill(check_emp, 0));
      return true;
    case PassiveSkillType::ignoreHacking:
      if (isIgnoreChargeHacking) return false;
      isIgnoreChargeHacking = true;
      StartRoutine(RechargeIgnorePassiveSkill(check_hacking, 1));
      return true;
    // Three missiles in a row are ignored, with the count going 1, 2, 3. The next one brings it to
    // 4, starts the recharge and sets the count back to 0, so three more are ignored afterwards.
    // During the recharge missiles get through and the count stands still.
    case PassiveSkillType::ignoreMissile:
      if (isIgnoreChargeMissile || ignoreMissileCount > 3) return false;
      ignoreMissileCount += 1;
      if (ignoreMissileCount < 4) return true;
      // The fourth missile gets through and the passive recharges.
      isIgnoreChargeMissile = true;
      StartRoutine(RechargeIgnorePassiveSkill(check_missile, 2));
      ignoreMissileCount = 0;
      return false;
    case PassiveSkillType::autoRepair: return recharge_repair <= 0.f;
    default: return true;
  }
}

// The index picks the flag to clear and must match the callers in IsContainsPassiveSkill: 0 for
// EMP, 1 for hacking, 2 for missiles.
engine::Routine Unit::RechargeIgnorePassiveSkill(float rechargeT, int index) {
  co_await engine::WaitForSecondsRealtime(rechargeT);
  switch (index) {
    case 0: isIgnoreChargeEmp = false; break;
    case 1: isIgnoreChargeHacking = false; break;
    case 2: isIgnoreChargeMissile = false; break;
    default: break;
  }
}

// ---------------------------------------------------------------- EMP and hacking

void Unit::ReleaseEMP() {
  EffectAt("Effect/Explosion_emp", transform().position());
  AroundList around(*this);
  EnemiesAround(this, 20.f, around.list);
  for (Unit* u : around.list) {
    // The call uses up the target's ignore charge, so its one answer decides both the stun and the
    // message.
    if (!u->IsContainsPassiveSkill(PassiveSkillType::ignoreEMP)) {
      u->DrawBuffState(BuffState::emp, 5.f);
      // Beams the target already released are marked dead as well, but only when the EMP gets
      // through.
      for (auto& beam : u->airBeamObjList)
        if (beam) beam->isAlive = false;
    } else if (BattleScene* scene = battleScene.get()) {
      scene->ShowMessageObj(u, TemplateManager::instance().GetText(320002, "emp 무시"), IgnoreMessageColor());
    }
  }
}

void Unit::ReleaseHackingWave() {
  EffectAt("Effect/pulsewave_hacking", transform().position());
  AroundList around(*this);
  EnemiesAround(this, 20.f, around.list);
  for (Unit* u : around.list) {
    if (u->IsContainsPassiveSkill(PassiveSkillType::ignoreHacking)) {
      if (BattleScene* scene = battleScene.get())
        scene->ShowMessageObj(u, TemplateManager::instance().GetText(320003, "해킹 무시"), IgnoreMessageColor());
      continue;
    }
    // Clearing first takes away helpful buffs such as the shield. It also drops an earlier hacking
    // buff, so DrawBuffState runs in full instead of just renewing the time, and the ammo and
    // skills are hit again.
    u->AllRemoveBuffList();
    u->DrawBuffState(BuffState::hacking, 5.f);
    // The victim's air beams change sides.
    for (auto& beam : u->airBeamObjList) {
      if (!beam) continue;
      beam->masterUnit = this;
      // Adding to this mech's list while walking the target's is possible because EnemiesAround
      // leaves the mech itself out, so they are two different lists. The target's list is cleared
      // afterwards so that a later EMP on it does not kill beams it no longer owns.
      airBeamObjList.push_back(beam);
    }
    u->airBeamObjList.clear();
    LinkTarget link;
    link.target = u;
    link.link = ObjectPoolManager::instance()->GetObject("Effect/plasma_beam", true);
    linkTargetList.push_back(link);
  }
  UpdateLinkTargets();  // the new beams start at their places, not at the pool's
  // The link beams are only a display and go after 3 seconds, while the hacking buff itself lasts
  // 5.
  StartRoutine(StopLinkTargetList(3.f));
}

void Unit::UpdateLinkTargets() {
  const engine::Vector3 from = transform().position();
  for (const LinkTarget& lt : linkTargetList) {
    engine::SceneObject* link = lt.link.get();
    Unit* target = lt.target.get();
    if (!link || !target || !target->isAlive) continue;  // a beam to a wreck stays where it was
    link->SetActive(true);
    engine::Transform& t = link->transform();
    t.setPosition(from);
    const engine::Vector3 to = target->transform().position();
    t.LookAt(to);
    // The beam's model is one unit long along its facing.
    engine::Vector3 s = t.localScale();
    // Only the length changes; the width and height of the model are kept. A target 12 away gives
    // a z scale of 12, and the lower limit of 0.01 keeps the scale from reaching zero when both
    // stand on the same spot.
    t.setLocalScale({s.x, s.y, std::max(0.01f, engine::Vector3::Distance(from, to))});
  }
}

engine::Routine Unit::StopLinkTargetList(float time) {
  co_await engine::WaitForSeconds(time);
  for (const LinkTarget& lt : linkTargetList)
    if (engine::SceneObject* link = lt.link.get()) link->SetActive(false);
  linkTargetList.clear();
}

// ---------------------------------------------------------------- missiles, mines, air beams

namespace {

// Where missiles and mines leave the mech: its backpack socket, or its own position without one.
engine::Vector3 BackPosition(const Unit& u) {
  return u.socket_back ? u.socket_back->transform().position() : u.transform().position();
}

// A point 1 behind the backpack, fanned out by 10 degrees more for each release, alternating sides
// (0, -10, 20, -30, ...).
engine::Vector3 FanPoint(const Unit& u, engine::Vector3 from, int i) {
  // With a facing of 90 degrees, release 1 uses 270 - 90 - 10 = 170 and release 2 uses 270 - 90 +
  // 20 = 200, one on each side of the straight line back at 180.
  float s = 10.f * static_cast<float>(i);
  if (i % 2 == 1) s = -s;
  return Unit::GetDegreesDistVector3(from, 270.f - u.transform().eulerAngles().y + s, 1.f);
}

void Face(engine::Transform& t, engine::Vector3 from, engine::Vector3 to) {
  engine::Vector3 dir = to - from;
  // Two equal points give no direction to look in, so the old rotation is kept.
  if (dir.sqrMagnitude() > 0.f) t.setRotation(engine::Quaternion::LookRotation(dir));
}

}  // namespace

void Unit::ReleaseMissile() { StartRoutine(ReleaseMissileDelay()); }

engine::Routine Unit::ReleaseMissileDelay() {
  // Targets are chosen once, before the first missile, and are not searched for again during the
  // salvo. Missile i takes target i; with two targets and four missiles, the last two are released
  // with a null target.
  const std::vector<engine::Ref<Unit>> targets = GetBestNearTargetList(this, &transform(), 100.f);
  for (int i = 0; i < missileCnt; ++i) {
    co_await engine::WaitForSecondsRealtime(0.1f);
    engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("Prefabs/MissileObj", false);
    if (!obj) continue;
    // Read again for each missile, because the mech can move and turn during the 0.1 second waits.
    const engine::Vector3 from = BackPosition(*this);
    obj->transform().setPosition(from);
    obj->SetActive(true);
    if (MissileObj* missile = obj->GetComponent<MissileObj>()) {
      Face(obj->transform(), from, FanPoint(*this, from, i));
      Unit* target = static_cast<size_t>(i) < targets.size() ? targets[static_cast<size_t>(i)].get() : nullptr;
      missile->ReleaseMissile(this, target);
    }
  }
}

void Unit::ReleaseMine() { StartRoutine(ReleaseMineDelay()); }

engine::Routine Unit::ReleaseMineDelay() {
  for (int i = 0; i < mineCnt; ++i) {
    co_await engine::WaitForSeconds(0.1f);
    engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("Prefabs/MineObj", false);
    if (!obj) continue;
    if (MineObj* mine = obj->GetComponent<MineObj>()) {
      // The damage, place and owner are set before the mine is switched on at the end of the loop,
      // so it does not become active with values left from an earlier use.
      mine->damageValue = GetMineDmg();
      const engine::Vector3 from = BackPosition(*this);
      const engine::Vector3 p = FanPoint(*this, from, i);
      Face(obj->transform(), from, p);
      obj->transform().setPosition(p);
      mine->masterUnit = this;
    }
    obj->SetActive(true);
  }
}

void Unit::ReleaseAirBeamControl() {
  // Counting starts at 1 because k is also the place number, given both to the offset and to the
  // beam. A beam the pool can't supply leaves its place empty; the others don't move up.
  for (int k = 1; k <= airBeamCnt; ++k) {
    engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("Prefabs/AirBeamObj", false);
    if (!obj) continue;
    obj->transform().setPosition(GetOffsetMoveVector3(&transform(), k));
    obj->SetActive(true);
    if (AirBeamObj* beam = obj->GetComponent<AirBeamObj>()) {
      beam->SetMasterUnit(this, k);
      // This list is how ReleaseEMP finds the beams to kill and how ReleaseHackingWave hands them
      // to the other side.
      airBeamObjList.emplace_back(beam);
    }
  }
}
