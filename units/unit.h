#pragma once
// The component that makes a scene object a mech: its record, its assembly from part and weapon
// models hung on each other's sockets, and its parameters computed from items, level and skills.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/active_skill.h"
#include "data/inven_data.h"
#include "data/param_data.h"
#include "data/passive_skill.h"
#include "data/skill_info.h"
#include "data/unit_save_data.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "units/buff.h"
#include "units/unit_types.h"

namespace engine {
class NavMeshAgent;
class Transform;
}  // namespace engine
class BattleScene;
class Parts;
class Weapons;
class UIHpInfo;
class AirBeamObj;

class Unit : public engine::Component {
 public:
  Unit();
  void Awake() override;

  // ---- assembly ----
  void SetMechAssembly(const UnitSaveDataPtr& data);
  void AddMechPartsObject(Parts* partItem);
  void AddMechWeapon(Weapons* weapon, bool isMain);
  void ChangeMechAssemblyParts(const InvenDataPtr& invenData, PartsType equipPartsType);
  void ReleaseEquipItem(PartsType type);
  void AddMechAssembly();
  void AddSubWeaponAssembly();
  void ClearAllAseemblyMechParts();
  void SetPartsColor(engine::Color32 color);
  static engine::Transform* FindSocketTransform(engine::Transform& mainObj, const std::string& socketName);
  void PartsSelectAction(PartsType type, bool isSelect);
  void AllPartsSelectAction(bool isSelect);

  // The point `distVal` away from `oriPos` at `degreeVal` degrees counter-clockwise from world x.
  static engine::Vector3 GetDegreesDistVector3(engine::Vector3 oriPos, float degreeVal, float distVal);

  // Loads "Mech_object/<folder>/<name>", places it nowhere yet; none when missing.
  static Parts* LoadPartsModel(const char* folder, const std::string& name);
  static Weapons* LoadWeaponModel(const std::string& name);

  // ---- skill lists and parameters ----
  void SetActiveSkillList(const std::vector<SkillInfoPtr>& infos);
  void SetPassiveSkillList(const std::vector<SkillInfoPtr>& infos);
  ActiveSkill* GetEquipActiveSkill(ActiveSkillType type);
  bool IsContainsActiveSkill(ActiveSkillType type);
  bool IsReadyUseActiveSkill(ActiveSkillType type);
  PassiveSkill* GetPassiveSkill(PassiveSkillType type);
  void ResetParamData();

  virtual int64_t GetBulletAtt(bool isMainWeapon, bool isBullet);
  virtual int64_t GetRocketAtt();
  int64_t GetMissileDmg();
  int64_t GetMineDmg();
  virtual int64_t GetAirBeamDmg();
  virtual int64_t GetPlasmaAtt();
  int64_t GetSwordAtt();
  int64_t GetDefPoint(DamageType dType);
  int GetMagazineCapacity();
  int GetRepairPower();
  int GetTotalWeight();
  float GetMoveSpeed();
  int64_t GetMoveSpeedPoint();
  int GetMagazineCapacityPoint();
  int64_t GetPlasmaPoint();
  int64_t GetExplosionPoint();
  int64_t GetGunshotPoint();
  int64_t GetDurabilityPoint();

  // ---- battle: movement, actions, shooting ----
  // The frame update: the player's movement (or the AI's step) while the unit is in battle.
  void Update() override;
  // Player input; ignored while destroyed. angle is a world direction (keys, pad) or the
  // on-screen stick's screen direction (x right, y up); accel is 0 to 6.
  void UnitMoveToInput(engine::Vector3 angle, float accel);
  void UnitMoveToManual(engine::Vector3 angle, float accel);
  void UnitMoveStop();
  void UnitAttackToInput(engine::Vector3 angle);
  void UnitAttackAngleControl(engine::Vector3 angle);
  void UnitAttackAngleStop();
  // Turns the body to the nearest enemy within 20.
  void RotateAutoTargetAction();
  void HiddenMainWeapon(bool isHidden);
  void SetEquipWeaponType(int value);
  void SetMoveSpeed(float moveSpeed);
  void ResetAllAniTrigger();
  // Arms the guns 0.2 s (real time) after the gun action starts.
  engine::Routine ShotReady();
  // The evasive dash through avoidCount random reachable points.
  void SearchNewAvoidPosList(int avoidCount);
  void AvoidMoveAction();
  // Twice a second, offers this unit to the pickups within 7.
  engine::Routine CatchItemCheckUpdate();

  // ---- battle: targets and geometry ----
  static bool CheckSameTeam(const Unit* a, const Unit* b);
  // Living enemies of `unit` within checkDist of form, in sight along the navigation surface and
  // not dashing, nearest first (once per collider).
  static std::vector<engine::Ref<Unit>> GetBestNearTargetList(Unit* unit, engine::Transform* form, float checkDist);
  // The same into the caller's vector, for use within the frame; returns the count.
  static int GetBestNearTargetList(Unit* unit, engine::Transform* form, float checkDist, std::vector<Unit*>& out);
  static Unit* GetBestNearTargetOne(Unit* unit, engine::Transform* form, float checkDist);
  // A random reachable point within radius of originPos, or originPos when none is found.
  static engine::Vector3 GetRandomVector(engine::Vector3 originPos, float radius);
  // A reachable point min to max + 1 away in a random whole-degree direction, or originPos.
  static engine::Vector3 GetRandomVector(engine::Vector3 originPos, float min, float max);
  // Formation slot offsetIndex (0 and up) around and behind oriForm.
  static engine::Vector3 GetOffsetMoveVector3(engine::Transform* oriForm, int offsetIndex);

  // ---- battle: damage, healing, destruction ----
  void SetRepairHP(int healPow);
  // Destroys the unit; suspectUnit is its destroyer, or none.
  void BreakingUnit(Unit* suspectUnit);
  engine::Routine ShakeUnit(float amount, float duration);
  bool IsEquipShield() const;

  // ---- the virtual operations (UnitBot overrides all nine) ----
  virtual void SetBattleScene(BattleScene* scene);
  virtual void SetAnimation(AniType type);
  virtual void SetDamage(int64_t dmg, DamageType dType, engine::Transform* form, Unit* suspectUnit);
  virtual void RemoveBuffState(Buff* buff);
  virtual void SetActivateAIControl(bool isActive);
  // A mech parked far from the fight: nobody reads its parts' poses, so its animators skip their
  // curves while nothing draws (see engine::Animator::cullCurves).
  void SetPoseCulled(bool culled);
  virtual void GunShotImpact(int right);
  virtual void SwingImpact();
  virtual void AmmoShot();

  // ---- skills and buffs ----
  // Carries out an equipped skill's use in battle: the hold skills switch the upper-body action,
  // the others act once. Sounds and recharges stay with the caller (buttons or AI). False for a
  // type that has no use.
  bool UseActiveSkill(ActiveSkillType type, float power);
  // Gives or renews a buff; renewing only replaces the time left.
  void DrawBuffState(BuffState _buffState, float _time);
  void RemoveBuffState(BuffState _buffState);
  void AllRemoveBuffList();
  // Ends every buff in removeBuffList and empties it. The list is walked as a copy (RemoveBuffState
  // may be overridden and change it), kept in a member so that a pass makes no new storage.
  void RemovePendingBuffs();
  bool IsContainsBuff(BuffState state) const;
  Buff* GetBuffObject(BuffState state) const;
  void SetBuffStateObject(Buff* buffObj, bool isShow);
  // Counts buffs down once a second of game time; started with the battle.
  engine::Routine OneSecendUpdate();
  // Whether the pilot has the passive; the ignore passives are spent (and start recharging) here.
  bool IsContainsPassiveSkill(PassiveSkillType type);
  engine::Routine RechargeIgnorePassiveSkill(float rechargeT, int index);
  void ReleaseEMP();
  void ReleaseHackingWave();
  engine::Routine StopLinkTargetList(float time);
  // Keeps the hacking beams between this mech and its victims; run by the frame update.
  void UpdateLinkTargets();
  void ReleaseMissile();
  engine::Routine ReleaseMissileDelay();
  void ReleaseMine();
  engine::Routine ReleaseMineDelay();
  void ReleaseAirBeamControl();
  // The AI's recharge of its own skill entry: unusable for the catalogue time (or forceRechargeTime
  // seconds when above 0), in real time.
  engine::Routine UseSkillActionAndRecharge_AI(ActiveSkillType skillType, float forceRechargeTime);
  // ---- AI ----
  // Only switches the AI state; the defense battle parks and wakes its bots this way.
  void SetActivateAIControl_simple(bool isActive);
  // The AI branch of the frame update: wandering, then one action chosen by priority.
  void UpdateAIControl();
  void AIDecisionStep();
  engine::Routine ReloadMagazine_AI(float delayTime);
  // Whether the two bodies face each other (yaws more than 160 degrees apart).
  bool IsOppositeTargetAttackAngle(Unit* target);
  static engine::Color32 BuffMessageColor() { return {0, 255, 96, 255}; }
  static engine::Color32 IgnoreMessageColor() { return {0, 138, 255, 255}; }

  // ---- record, in declaration order ----
  std::string nickname;
  std::string nationFlag = "kr";
  TeamID teamID = TeamID::soloTeam;
  ParamData paramData;
  ParamData addParamData;
  ParamData levelParamData;
  int customMechSlot = 0;
  int64_t curHP = 0, maxHP = 0;
  int ammoCount = 0;
  int level = 0;
  int energyPoint = 0;
  int lastPoint = 0;
  int maxPoint = 0;
  float speed = 0.f;
  int missileCnt = 0, mineCnt = 0, airBeamCnt = 0;
  int autoRepairPow = 0;
  engine::Ref<BattleScene> battleScene;
  bool isAIControl = false;
  // The player's mech: the one not under AI, or the scene's main unit when the simulator lets
  // the AI drive it. Battle ends, kill counts and combos follow this, not who steers.
  bool IsPlayerUnit() const;
  bool isAlive = true;
  float runManualAccel = 0.f;
  engine::Ref<engine::NavMeshAgent> agent;
  AniType currentAniType = AniType::forceIdle;
  MovingType currentMovType = MovingType::idle;
  UnitSaveDataPtr unitSaveData;
  std::vector<ActiveSkill> equipActiveSkillList;
  std::vector<PassiveSkill> passiveSkillList;
  engine::Ref<Parts> _head, _body, _arm_left, _arm_right, _leg, _backpack;
  engine::Ref<Weapons> _weapon_main, _weapon_sub, _shield, _weapon_sabel;
  engine::Ref<engine::SceneObject> socket_body, socket_head, socket_arm_left, socket_arm_right, socket_weapon_left,
      socket_weapon_right, socket_back, socket_hand_left, socket_hand_right, socket_shield_left,
      socket_shield_right, socket_moveSpark_left, socket_moveSpark_right, socket_moveSpark_left2,
      socket_moveSpark_right2, socket_moveBoost_left, socket_moveBoost_right;
  engine::Ref<UIHpInfo> uiHpInfo;
  engine::Ref<engine::SceneObject> dashSparkEff[4];
  engine::Ref<engine::SceneObject> dashBoostEff[2];
  std::vector<std::shared_ptr<Buff>> buffList, removeBuffList;
  std::vector<engine::Ref<AirBeamObj>> airBeamObjList;
  std::vector<LinkTarget> linkTargetList;
  std::deque<engine::Vector3> avoidPosList;
  int avoidTime = 0;
  engine::Vector3 lastAvoidPos;
  bool isBoostMove = false;
  float boostSpeed = 0.f;
  WeaponSetType currentWeaponSetType = WeaponSetType::shot;
  EquipWeaponType equipWeaponType = EquipWeaponType::soloShot;
  bool isShotReady = false;
  bool isFarDistUnit = false;
  bool poseCulled = false;
  int temp_destroyCount = 0;
  AI_state ai_state = AI_state::ready;
  engine::Ref<Unit> targetUnit;
  engine::Ref<Unit> lastDamageUnit;
  bool isReloadWait = false;
  bool isIgnoreChargeEmp = false, isIgnoreChargeHacking = false, isIgnoreChargeMissile = false;
  float recharge_repair = 0.f;
  float check_emp = 50.f, check_hacking = 50.f, check_missile = 50.f;
  float check_repair = 5.f;
  int ignoreMissileCount = 0;
  int ignoreShieldDef = 0;
  int checkShieldDef = 1000;

 private:
  void PlaceAt(engine::Component* model, const engine::Ref<engine::SceneObject>& socket);
  void FindSocket(engine::Ref<engine::SceneObject>& slot, engine::Component* model, const char* name);
  void ApplyArmSets();
  void AttachMainWeaponFromItem(const InvenDataPtr& item);

  engine::RoutineHandle m_shotReadyRoutine;
  // A new buff, made from an ended one nobody holds any more when there is one, so that a unit
  // using its skills again and again makes no new storage for them.
  std::shared_ptr<Buff> MakeBuff(BuffState state, float time);
  std::vector<std::shared_ptr<Buff>> m_pendingBuffs;  // RemovePendingBuffs' copy
  std::vector<std::shared_ptr<Buff>> m_endedBuffs;    // MakeBuff's, at most one of each kind
  bool m_walkingPendingBuffs = false;
  // The enemies an EMP or hacking wave reaches, kept so that a release makes no new storage; a
  // release inside another (through what the first does to its targets) takes a list of its own.
  std::vector<Unit*> m_around;
  bool m_aroundInUse = false;
  struct AroundList {
    explicit AroundList(Unit& u) : owner(u), borrowed(!u.m_aroundInUse), list(borrowed ? u.m_around : own) {
      if (borrowed) owner.m_aroundInUse = true;
    }
    ~AroundList() {
      if (borrowed) owner.m_aroundInUse = false;
    }
    AroundList(const AroundList&) = delete;
    AroundList& operator=(const AroundList&) = delete;
    Unit& owner;
    bool borrowed;
    std::vector<Unit*> own;
    std::vector<Unit*>& list;
  };
};
