// A unit in battle: its frame update, the player's move and aim input, the evasive dash, the
// upper-body actions and the guns, the sword strike, target choice, pickups, and the geometry
// shared with the AI, the bots and the field objects.
#include <algorithm>
#include <cmath>
#include <utility>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/layers.h"
#include "engine/navigation.h"
#include "engine/object_template.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/world.h"
#include "field/field_item.h"
#include "units/parts.h"
#include "units/unit.h"
#include "units/weapons.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Input directions are given relative to the camera, which looks along the world's diagonal.
constexpr float kCameraYawOffset = -45.f;
// Degrees per call, not per second, so a half turn takes 18 calls.
constexpr float kMaxInputTurn = 10.f;
constexpr float kAvoidSpeed = 20.f;
// The dot product of the facing with a direction up to 135 degrees off it.
constexpr float kFrontDot = -0.70710677f;
constexpr float kSwingRadius = 4.f;
constexpr float kCatchRadius = 7.f;
constexpr int kWalkableMask = 1;

int UnitMask() {
  // Looked up by name once, on the first call, and kept for the rest of the run.
  static const int mask = engine::Layers::Mask("Unit");
  return mask;
}
int ItemMask() {
  static const int mask = engine::Layers::Mask("Item");
  return mask;
}

// Needs a direction other than zero, which both callers check first.
Quaternion InputRotation(Vector3 angle) {
  return Quaternion::LookRotation(angle) * Quaternion::Euler(0.f, kCameraYawOffset, 0.f);
}

// Reads the stick from x and y, unlike InputRotation, which uses the vector as a direction in the
// world. Stick up (0, 1) gives 0 - 45 = -45 degrees and stick right (1, 0) gives 90 - 45 = 45.
float StickYaw(Vector3 angle) { return std::atan2(angle.x, angle.y) * 57.29578f + kCameraYawOffset; }

// A copy of the effect template placed at the socket with the unit's facing and carried by it.
engine::SceneObject* AttachEffect(const char* path, engine::Transform& socket, Quaternion rotation, bool hidden) {
  engine::SceneObject* effect = engine::Instantiate(path);
  // A template that cannot be created leaves null, so users of the stored effects test each one.
  if (!effect) return nullptr;
  effect->transform().setPosition(socket.position());
  effect->transform().setRotation(rotation);
  effect->transform().SetParent(&socket, true);
  if (hidden) effect->SetActive(false);
  return effect;
}

}  // namespace

// ---------------------------------------------------------------- set-up and frame update

void Unit::SetBattleScene(BattleScene* scene) {
  if (agent) agent->setEnabled(true);
  battleScene = scene;
  StartRoutine(OneSecendUpdate());
  StartRoutine(CatchItemCheckUpdate());

  const Quaternion rot = transform().rotation();
  // The first set of effects is built only when all four sockets exist; a partial set gets none.
  if (socket_moveSpark_left && socket_moveSpark_right && socket_moveBoost_left && socket_moveBoost_right) {
    const engine::Ref<engine::SceneObject>* toes[2] = {&socket_moveSpark_left, &socket_moveSpark_right};
    const engine::Ref<engine::SceneObject>* thighs[2] = {&socket_moveBoost_left, &socket_moveBoost_right};
    for (int side = 0; side < 2; ++side) {
      engine::Transform& toe = (*toes[side])->transform();
      // Slots 0 and 1 hold the left and right sparks, kept hidden until SetMoveSpeed shows them.
      // The trails below are not stored, because they stay on.
      dashSparkEff[side] = AttachEffect("Effect/dash_spark", toe, rot, true);
      AttachEffect("Effect/boostTrail", toe, rot, false);
      dashBoostEff[side] = AttachEffect("Effect/dash_boost", (*thighs[side])->transform(), rot, true);
    }
  }
  if (socket_moveSpark_left2 && socket_moveSpark_right2) {
    const engine::Ref<engine::SceneObject>* toes[2] = {&socket_moveSpark_left2, &socket_moveSpark_right2};
    for (int side = 0; side < 2; ++side) {
      engine::Transform& toe = (*toes[side])->transform();
      // The second pair of sockets takes slots 2 and 3, so it does not overwrite the first.
      dashSparkEff[2 + side] = AttachEffect("Effect/dash_spark", toe, rot, true);
      AttachEffect("Effect/boostTrail", toe, rot, false);
    }
  }
}

void Unit::Update() {
  if (!isAlive || !battleScene) return;
  UpdateLinkTargets();

  if (!isAIControl) {
    // The dash comes before the stick, so a push left over from before it cannot steer the unit
    // off its route.
    if (currentMovType == MovingType::avoid) {
      AvoidMoveAction();
    } else if (runManualAccel > 0.f) {
      // The transform walks; the navigation agent keeps it on the surface and out of walls.
      const float velocity = boostSpeed + runManualAccel + (speed - 6.f);
      engine::Transform& t = transform();
      t.setPosition(t.position() + t.forward() * (engine::Time::deltaTime() * velocity));
      currentMovType = MovingType::move;
      // A push of 5 gives 0.7 and counts as boosting in SetMoveSpeed, while a push of 2 gives 0.4
      // and does not.
      SetMoveSpeed(runManualAccel * 0.1f + 0.2f);
    } else {
      currentMovType = MovingType::idle;
      SetMoveSpeed(0.f);
    }
    // The flag was refreshed by the SetMoveSpeed calls above, so the sound follows this frame's
    // movement.
    if (isBoostMove) SoundManager::instance()->PlayMovingSound(true);
    return;
  }

  UpdateAIControl();
}

// ---------------------------------------------------------------- player input

void Unit::UnitMoveToInput(Vector3 angle, float accel) {
  if (!isAlive || isAIControl || currentMovType == MovingType::avoid) return;
  if (IsContainsBuff(BuffState::emp)) {
    // Update walks for as long as this value is positive, so returning without clearing it would
    // leave the unit moving under emp.
    runManualAccel = 0.f;
    return;
  }
  runManualAccel = accel;
  // Without a direction the unit keeps its facing but still takes the new push.
  if (angle == Vector3::zero()) return;
  transform().setRotation(Quaternion::RotateTowards(transform().rotation(), InputRotation(angle), kMaxInputTurn));
  if (agent && !agent->enabled()) agent->setEnabled(true);
}

void Unit::UnitMoveToManual(Vector3 angle, float accel) {
  if (!isAlive || isAIControl || currentMovType == MovingType::avoid) return;
  if (IsContainsBuff(BuffState::emp)) {
    runManualAccel = 0.f;
    return;
  }
  runManualAccel = accel;
  // Turns to the stick's heading at once, where UnitMoveToInput turns in limited steps.
  transform().setEulerAngles(Vector3(0.f, StickYaw(angle), 0.f));
  if (agent && !agent->enabled()) agent->setEnabled(true);
}

void Unit::UnitMoveStop() {
  if (isAlive) runManualAccel = 0.f;
}

void Unit::UnitAttackToInput(Vector3 angle) {
  if (!isAlive || IsContainsBuff(BuffState::emp)) return;
  // Firing waits for the battle to be ready. Without a scene nothing holds it back.
  if (battleScene && !battleScene->isReadyForBattle) return;
  SetAnimation(AniType::gunshot);
  if (!_body || angle == Vector3::zero()) return;
  engine::Transform& body = _body->transform();
  // Only the upper body turns, so the unit can walk one way and shoot another.
  body.setRotation(Quaternion::RotateTowards(body.rotation(), InputRotation(angle), kMaxInputTurn));
}

void Unit::UnitAttackAngleControl(Vector3 angle) {
  if (!isAlive || IsContainsBuff(BuffState::emp)) return;
  if (battleScene && !battleScene->isReadyForBattle) return;
  SetAnimation(AniType::gunshot);
  if (_body) _body->transform().setEulerAngles(Vector3(0.f, StickYaw(angle), 0.f));
}

void Unit::UnitAttackAngleStop() {
  if (!isAlive) return;
  // Lines the upper body up with the walking direction again.
  if (_body) _body->transform().setEulerAngles(transform().eulerAngles());
  SetAnimation(AniType::forceIdle);
}

void Unit::RotateAutoTargetAction() {
  Unit* target = GetBestNearTargetOne(this, &transform(), 20.f);
  // Stored even when nothing was found, which clears an old target.
  targetUnit = target;
  if (target && _body) _body->transform().LookAt(target->transform().position());
}

// ---------------------------------------------------------------- actions

void Unit::SetAnimation(AniType type) {
  if (!isAlive) return;
  if (type != AniType::gunshot && m_shotReadyRoutine) {
    // A gun pose left before it was armed must not arm the guns later.
    StopRoutine(m_shotReadyRoutine);
    m_shotReadyRoutine = {};
  }
  switch (type) {
    case AniType::swing:
      if (currentWeaponSetType != WeaponSetType::swing) {
        currentWeaponSetType = WeaponSetType::swing;
        HiddenMainWeapon(true);
      }
      // Disarms the guns for the strike. They are armed again only through a new gun pose and its
      // delay.
      isShotReady = false;
      break;
    case AniType::gunshot:
      if (currentWeaponSetType != WeaponSetType::shot) {
        currentWeaponSetType = WeaponSetType::shot;
        HiddenMainWeapon(false);
      }
      // The input methods ask for this pose on each call. Restarting the delay every time would
      // keep the guns from ever becoming ready.
      if (type != currentAniType) {
        if (m_shotReadyRoutine) StopRoutine(m_shotReadyRoutine);
        m_shotReadyRoutine = StartRoutine(ShotReady());
        SetEquipWeaponType(static_cast<int>(equipWeaponType));
      }
      break;
    default:
      isShotReady = false;
      break;
  }
  // Set after the switch, because the gunshot case compares the new pose with the old one.
  currentAniType = type;
  // The head takes no part in a swing and keeps its previous pose.
  if (_head && type != AniType::swing) _head->SetPartAni(type);
  for (Parts* p : {_body.get(), _arm_left.get(), _arm_right.get()})
    if (p) p->SetPartAni(type);
}

engine::Routine Unit::ShotReady() {
  // Runs on real time, so a changed game speed does not alter the delay.
  co_await engine::WaitForSecondsRealtime(0.2f);
  isShotReady = true;
  // Clears the handle so that SetAnimation does not try to stop a routine that has finished.
  m_shotReadyRoutine = {};
}

// Main weapon and sabel swap places, so exactly one of them is shown when both are fitted.
void Unit::HiddenMainWeapon(bool isHidden) {
  if (_weapon_main) _weapon_main->gameObject()->SetActive(!isHidden);
  if (_weapon_sabel) _weapon_sabel->gameObject()->SetActive(isHidden);
}

void Unit::SetEquipWeaponType(int value) {
  if (!isAlive) return;
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get()})
    if (p) p->SetEquipWeaponType(value);
}

void Unit::SetMoveSpeed(float moveSpeed) {
  if (!isAlive) return;
  // The upper body holds its action pose and walks only when idle.
  const bool upperWalks = currentAniType == AniType::none || currentAniType == AniType::forceIdle;
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get()})
    if (p) p->SetMoveSpeed(upperWalks ? moveSpeed : 0.f);
  if (_leg) _leg->SetMoveSpeed(moveSpeed);
  // The walking value also decides the boost: 0.5 and above lights the dash sparks, and Update
  // reads the flag for the moving sound.
  isBoostMove = moveSpeed >= 0.5f;
  for (auto& spark : dashSparkEff)
    if (spark) spark->SetActive(isBoostMove);
}

void Unit::ResetAllAniTrigger() {
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get(), _leg.get()})
    if (p) p->ResetAniTrigger();
}

// ---------------------------------------------------------------- guns and sword

void Unit::GunShotImpact(int right) {
  // A right-hand shot falls through to the sub weapon when the main one is missing or hidden.
  if (right == 1 && _weapon_main && _weapon_main->gameObject()->activeSelf()) {
    _weapon_main->Fire();
  } else if (_weapon_sub && _weapon_sub->gameObject()->activeSelf()) {
    _weapon_sub->Fire();
  }
}

void Unit::AmmoShot() {
  if (!IsContainsBuff(BuffState::infiAmmo)) --ammoCount;
  BattleScene* scene = battleScene.get();
  if (isAIControl || !scene) return;  // the AI reloads by itself
  scene->ShowMainUnitAmmo();
  // Only a unit steered by the player gets this far, so an empty magazine starts the scene's
  // reload for it alone.
  if (ammoCount <= 0) scene->ReloadMagagine();
}

void Unit::SwingImpact() {
  const Vector3 pos = transform().position();
  // One list for every swing, kept for its storage (nothing here swings again).
  static std::vector<engine::Collider*> hits;
  engine::Physics::OverlapSphere(pos, kSwingRadius, UnitMask(), hits);
  for (engine::Collider* c : hits) {
    Unit* other = c->gameObject()->GetComponent<Unit>();
    // Without a body there is no facing to measure from, so the swing hits no unit.
    if (!other || !other->isAlive || other == this || CheckSameTeam(this, other) || !_body) continue;
    const Vector3 hitPos = c->transform().position();
    // Spares only enemies 135 degrees or more off the body's facing, that is, a quarter circle
    // behind it.
    if (Vector3::Dot((hitPos - pos).normalized(), _body->transform().forward()) <= kFrontDot) continue;
    if (engine::SceneObject* flare = ObjectPoolManager::instance()->GetObject("Effect/Impulse_flare"))
      flare->transform().setPosition(hitPos);
    other->SetDamage(GetSwordAtt(), DamageType::plasma, &transform(), this);
    SoundManager::instance()->PlaySwingHitSound(&transform());
  }
  // The same list is filled again for item boxes, which are struck all around, with no test of the
  // facing.
  engine::Physics::OverlapSphere(pos, kSwingRadius, ItemMask(), hits);
  for (engine::Collider* c : hits)
    if (auto* box = c->gameObject()->GetComponent<ItemDamageable>()) box->SetDamage(GetSwordAtt());
}

// ---------------------------------------------------------------- evasive dash

void Unit::SearchNewAvoidPosList(int avoidCount) {
  avoidPosList.clear();
  Vector3 from = transform().position();
  for (int k = 0; k < avoidCount; ++k) {
    Vector3 next = from;
    // Draws points until a clear line joins one to the previous stop. After 100 failures the last
    // draw is used as it is, so the search is sure to end.
    for (int tries = 0; tries < 100; ++tries) {
      next = GetRandomVector(from, 30.f);
      engine::NavMeshHit hit;
      if (!engine::NavMesh::Raycast(next, from, &hit)) break;
    }
    avoidPosList.push_back(next);
    // Each leg starts where the last one ended, so the points form a route and not a star around
    // the unit.
    from = next;
  }
  if (avoidPosList.empty()) return;
  // A time limit that grows with the route and drops fractions: 3 points give 4, and 1 point gives
  // 1.
  avoidTime = static_cast<int>(static_cast<float>(avoidPosList.size()) * 1.5f);
  AllPartsSelectAction(true);
  lastAvoidPos = avoidPosList.front();
  avoidPosList.pop_front();
  currentMovType = MovingType::avoid;
}

void Unit::AvoidMoveAction() {
  // The dash ends in one of two ways: its time runs out here, or the last point is reached below.
  if (avoidTime <= 0) {
    avoidTime = 0;
    AllPartsSelectAction(false);
    currentMovType = MovingType::idle;
    return;
  }
  engine::Transform& t = transform();
  // Arrival means within 1 unit. At 20 units per second an exact match could be overshot.
  if ((t.position() - lastAvoidPos).sqrMagnitude() < 1.f) {
    if (avoidPosList.empty()) {
      AllPartsSelectAction(false);
      currentMovType = MovingType::idle;
      return;
    }
    lastAvoidPos = avoidPosList.front();
    avoidPosList.pop_front();
  }
  const float dt = engine::Time::deltaTime();
  const Vector3 toGoal = lastAvoidPos - t.position();
  // The turn share is capped at 1, which frames of 0.05 seconds or longer reach. When the unit is
  // exactly on the goal there is no direction to turn to.
  if (toGoal.sqrMagnitude() > 0.f)
    t.setRotation(Quaternion::Lerp(t.rotation(), Quaternion::LookRotation(toGoal), std::min(1.f, dt * 20.f)));
  // Moves along the facing and not straight at the goal, so the path curves while the unit is
  // still turning.
  t.setPosition(t.position() + t.forward() * (dt * kAvoidSpeed));
  SetMoveSpeed(1.f);
}

// ---------------------------------------------------------------- pickups

engine::Routine Unit::CatchItemCheckUpdate() {
  // Shared by every unit's check and filled anew each time, so a new unit's check takes no storage.
  static std::vector<engine::Collider*> found;
  while (isAlive) {
    co_await engine::WaitForSeconds(0.5f);
    if (!isAlive) break;
    // The list is filled and read without a wait in between, so another unit's routine cannot
    // refill it halfway. Keep it that way when changing the loop.
    engine::Physics::OverlapSphere(transform().position(), kCatchRadius, ItemMask(), found);
    for (engine::Collider* c : found)
      if (auto* item = c->gameObject()->GetComponent<UnitCatchable>()) item->OfferCatch(*this);
  }
}

// ---------------------------------------------------------------- targets

bool Unit::CheckSameTeam(const Unit* a, const Unit* b) {
  // Solo units have no allies: two of them count as enemies although their team values are equal.
  // A missing unit is on nobody's team either.
  if (!a || !b || a->teamID == TeamID::soloTeam) return false;
  return b->teamID != TeamID::soloTeam && b->teamID == a->teamID;
}

namespace {

// Living enemies of unit within checkDist of form that are not dashing, nearest first, each kept
// when the navigation surface gives a clear line to it; with firstOnly, the search stops at the
// first one kept (the lines of sight cost the most, so the far ones are not traced).
void FindTargets(Unit* unit, engine::Transform& form, float checkDist, bool firstOnly, std::vector<Unit*>& out) {
  // Reused between calls so that the per-frame searches of the AI and the shots allocate nothing.
  // Room for a crowded field from the start, so a new peak takes no new storage either.
  constexpr size_t kRoom = 256;
  // These lists are shared by all calls, so a search must not be started from inside another one.
  static std::vector<engine::Collider*> s_colliders = [] {
    std::vector<engine::Collider*> v;
    v.reserve(kRoom);
    return v;
  }();
  static std::vector<std::pair<float, Unit*>> s_found = [] {
    std::vector<std::pair<float, Unit*>> v;
    v.reserve(kRoom);
    return v;
  }();
  out.clear();
  const Vector3 from = form.position();
  engine::Physics::OverlapSphere(from, checkDist, UnitMask(), s_colliders);
  s_found.clear();
  for (engine::Collider* c : s_colliders) {
    Unit* other = c->gameObject()->GetComponent<Unit>();
    // The unit itself is skipped explicitly, because CheckSameTeam would not match a solo unit
    // with itself.
    if (!other || !other->isAlive || other == unit || Unit::CheckSameTeam(unit, other)) continue;
    if (other->currentMovType == MovingType::avoid) continue;
    // Squared distances sort in the same order as real ones and need no root.
    s_found.emplace_back((other->transform().position() - from).sqrMagnitude(), other);
  }
  std::sort(s_found.begin(), s_found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& f : s_found) {
    engine::NavMeshHit hit;
    // True means the line is blocked, so this target is passed over and the next nearest is tried.
    if (engine::NavMesh::Raycast(from, f.second->transform().position(), &hit, kWalkableMask)) continue;
    out.push_back(f.second);
    if (firstOnly) return;
  }
}

}  // namespace

int Unit::GetBestNearTargetList(Unit* unit, engine::Transform* form, float checkDist, std::vector<Unit*>& out) {
  // Cleared before the test on form, so a missing form yields an empty list and 0 instead of old
  // results.
  out.clear();
  if (form) FindTargets(unit, *form, checkDist, false, out);
  return static_cast<int>(out.size());
}

std::vector<engine::Ref<Unit>> Unit::GetBestNearTargetList(Unit* unit, engine::Transform* form, float checkDist) {
  std::vector<Unit*> found;
  GetBestNearTargetList(unit, form, checkDist, found);
  return {found.begin(), found.end()};
}

Unit* Unit::GetBestNearTargetOne(Unit* unit, engine::Transform* form, float checkDist) {
  static std::vector<Unit*> s_first;
  if (!form) return nullptr;
  FindTargets(unit, *form, checkDist, true, s_first);
  // Only the pointer leaves the function; the shared list is overwritten by the next call.
  return s_first.empty() ? nullptr : s_first.front();
}

// ---------------------------------------------------------------- geometry

Vector3 Unit::GetRandomVector(Vector3 originPos, float radius) {
  for (int i = 0; i < 10; ++i) {
    const Vector3 p = originPos + engine::Random::insideUnitSphere() * radius;
    engine::NavMeshHit hit;
    // The draw is flattened to height 0 and then moved to the nearest walkable spot within the
    // radius, so the result can lie further out than the draw itself.
    if (engine::NavMesh::SamplePosition(Vector3(p.x, 0.f, p.z), radius, kWalkableMask, &hit)) return hit.position;
  }
  // After ten failures the origin comes back, so a caller may be told to go where it already
  // stands.
  return originPos;
}

Vector3 Unit::GetRandomVector(Vector3 originPos, float min, float max) {
  for (int i = 0; i < 10; ++i) {
    const int angle = engine::Random::Range(0, 360);
    // With min 5 and max 10 the draw runs from 5 up to 11. The sampling below may then shift the
    // point by up to min, so neither bound is strict.
    const float dist = engine::Random::Range(min, max + 1.f);
    const Vector3 p = GetDegreesDistVector3(originPos, static_cast<float>(angle), dist);
    engine::NavMeshHit hit;
    if (engine::NavMesh::SamplePosition(p, min, kWalkableMask, &hit)) return hit.position;
  }
  return originPos;
}

Vector3 Unit::GetOffsetMoveVector3(engine::Transform* oriForm, int offsetIndex) {
  if (!oriForm) return Vector3::zero();
  const Vector3 pos = oriForm->position();
  // Index 0 and below stand for the leader's own position.
  if (offsetIndex <= 0) return pos;
  // Degrees counter-clockwise from the facing: 180 is straight behind.
  static constexpr float kInner[4] = {160.f, 200.f, 240.f, 120.f};
  static constexpr float kOuter[5] = {180.f, 165.f, 195.f, 220.f, 140.f};
  float angle, dist;
  if (offsetIndex <= 4) {
    angle = kInner[offsetIndex - 1];
    dist = 2.f;
  } else {
    angle = kOuter[offsetIndex % 5];
    // Outer slots come in rings of five: 5 to 9 stand 4 units away, 10 to 14 stand 5 units away.
    // Index 5 takes the first angle, straight behind.
    dist = static_cast<float>(offsetIndex / 5 + 3);
  }
  // Converts from facing-relative to world degrees: with yaw 0, straight behind is 180 - 0 + 90 =
  // 270, and with yaw 90 it is 180.
  return GetDegreesDistVector3(pos, angle - oriForm->eulerAngles().y + 90.f, dist);
}
