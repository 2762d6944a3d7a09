/*
 * Assembles a mech from its saved items, holds its skills and derives its fighting values from
 * both. Models hang on sockets found in the bones of other parts, so the leg goes on first, then
 * the body, then the head, arms and backpack, and the weapons last, on the arms. Each attached
 * model ends in ResetParamData, which rebuilds the sums the getters read from the save's items,
 * the level and the skill lists. The save is shared with whoever passed it in, so swapping parts
 * or painting changes that save too.
 */
#include "units/unit.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/object_template.h"
#include "engine/render.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "battle/battle_scene.h"
#include "units/parts.h"
#include "units/weapons.h"

ENGINE_REGISTER_COMPONENT(Unit) {
  t.Field("nickname", &Unit::nickname).Field("nationFlag", &Unit::nationFlag).Field("teamID", &Unit::teamID);
  t.Field("agent", &Unit::agent);
}

namespace {

// Stat sums wrap like the 32-bit arithmetic they model instead of overflowing.
int32_t Add32(int32_t a, int32_t b) {
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Add32(int32_t a, int32_t b, int32_t c) { return Add32(Add32(a, b), c); }

// Drops the fraction toward zero, so 12.9 gives 12 and -12.9 gives -12. Casting a float that does
// not fit an int is undefined, which is why the cases below come before the cast.
int32_t Trunc(float power) {
  // NaN is the only value that differs from itself.
  if (!(power == power)) return 0;
  // As a float this constant rounds up to 2147483648, so the test catches the floats too large for
  // the cast; the next lower float, 2147483520, still fits.
  if (power >= 2147483647.f) return INT32_MAX;
  if (power <= -2147483648.f) return INT32_MIN;
  return static_cast<int32_t>(power);
}

}  // namespace

// One stat of the whole unit: the items' base values, plus the items' additions and skill bonuses,
// plus the share of the level. It reads the sums as ResetParamData last left them.
#define UNIT_T(field) Add32(paramData.field, addParamData.field, levelParamData.field)

// A unit holds at most one buff of each kind: with room for that, gaining and ending buffs in a
// battle takes no new storage for the lists.
Unit::Unit() {
  constexpr size_t kBuffKinds = 7;
  buffList.reserve(kBuffKinds);
  removeBuffList.reserve(kBuffKinds);
  m_pendingBuffs.reserve(kBuffKinds);
  m_endedBuffs.reserve(kBuffKinds);
  m_around.reserve(32);
}

// Starting values for a unit without a save. ResetParamData returns early in that case, so
// attaching models alone does not replace them.
void Unit::Awake() {
  curHP = maxHP = 100;
  ammoCount = 100;
  paramData.magazineCapacity = 100;
  paramData.repairPow = 1;
  level = 1;
  // An agent already set on the component is kept; otherwise the one on the same object is used,
  // and there may be none.
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  missileCnt = mineCnt = airBeamCnt = 1;
  avoidTime = 0;
  temp_destroyCount = 0;
  levelParamData.ResetLevelParam(1);
}

// A point on a level circle around oriPos, at the same height. The factor turns degrees into
// radians; 0 degrees points along x and 90 along z, so 90 degrees at distance 5 moves the point by
// 5 in z.
engine::Vector3 Unit::GetDegreesDistVector3(engine::Vector3 oriPos, float degreeVal, float distVal) {
  float rad = degreeVal * 0.017453292f;
  return oriPos + engine::Vector3(std::cos(rad), 0.f, std::sin(rad)) * distVal;
}

// ---------------------------------------------------------------- assembly

Parts* Unit::LoadPartsModel(const char* folder, const std::string& name) {
  // The path has the same form that the arena check looks for: Mech_object, the folder, then the
  // model name. Callers must expect null, which also stands for a model without the component.
  engine::SceneObject* obj = engine::Instantiate(std::string("Mech_object/") + folder + "/" + name);
  if (!obj) return nullptr;
  Parts* p = obj->GetComponent<Parts>();
  if (!p) {
    engine::LogWarning("[Unit::LoadPartsModel] {}/{} has no Parts component; skipped", folder, name);
    // Without the component nothing would own the object, so it is removed rather than left in the
    // world.
    engine::Destroy(obj);
  }
  return p;
}

Weapons* Unit::LoadWeaponModel(const std::string& name) {
  engine::SceneObject* obj = engine::Instantiate("Mech_object/weapon/" + name);
  if (!obj) return nullptr;
  Weapons* w = obj->GetComponent<Weapons>();
  if (!w) {
    engine::LogWarning("[Unit::LoadWeaponModel] {} has no Weapons component; skipped", name);
    engine::Destroy(obj);
  }
  return w;
}

// The model takes the socket's position and rotation before becoming its child. With no model or
// no socket nothing happens, so a part whose socket was not found stays unparented where it was
// created.
void Unit::PlaceAt(engine::Component* model, const engine::Ref<engine::SceneObject>& socket) {
  if (!model || !socket) return;
  engine::Transform& s = socket->transform();
  engine::Transform& m = model->transform();
  m.setPosition(s.position());
  m.setRotation(s.rotation());
  m.SetParent(&s, true);
}

void Unit::FindSocket(engine::Ref<engine::SceneObject>& slot, engine::Component* model, const char* name) {
  engine::Transform* t = FindSocketTransform(model->transform(), name);
  // A name that is not found empties the slot, so a socket of the previous part is not used by
  // mistake. The model itself must not be null.
  slot = t ? t->gameObject() : nullptr;
}

// Searches breadth first below each bone of each skinned mesh, so under one bone the match nearest
// to it wins. Bones that lie under other bones may be visited again, which costs time but does not
// change the result. The name must match exactly.
engine::Transform* Unit::FindSocketTransform(engine::Transform& mainObj, const std::string& socketName) {
  for (auto* smr : mainObj.gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>(false)) {
    for (const auto& boneRef : smr->bones) {
      engine::SceneObject* bone = boneRef.get();
      if (!bone) continue;
      std::queue<engine::Transform*> open;
      open.push(&bone->transform());
      while (!open.empty()) {
        engine::Transform* t = open.front();
        open.pop();
        if (t->gameObject()->name() == socketName) return t;
        for (int i = 0; i < t->childCount(); ++i) open.push(t->GetChild(i));
      }
    }
  }
  return nullptr;
}

// Picks the arm animation sets from the leg and the guns. With a quad leg the right arm takes the
// second set, and the left arm does so only when two guns are carried; with other legs both take
// the base set.
void Unit::ApplyArmSets() {
  bool quad = _leg && _leg->sideType == SideType::quadLeg;
  if (_arm_left) _arm_left->ChangeArmsAniType(!(quad && equipWeaponType == EquipWeaponType::dualShot));
  if (_arm_right) _arm_right->ChangeArmsAniType(!quad);
}

void Unit::SetMechAssembly(const UnitSaveDataPtr& data) {
  // No data leaves the unit and its present save as they were.
  if (!data) return;
  unitSaveData = data;
  // The index chooses the file name, not the side: of the two arm models, the sideType on each
  // decides whether it becomes the left or the right arm.
  auto part = [this](const InvenDataPtr& item, const char* folder, int model) {
    if (!item) return;
    if (Parts* p = LoadPartsModel(folder, item->renderFileName[static_cast<size_t>(model)])) AddMechPartsObject(p);
  };
  // The leg supplies the body's socket and the body those of the head, arms and backpack, so this
  // order must hold. A part attached too early would find no socket and stay loose.
  part(data->inven_leg, "leg", 0);
  part(data->inven_body, "body", 0);
  part(data->inven_head, "head", 0);
  part(data->inven_arms, "arms", 0);
  part(data->inven_arms, "arms", 1);
  part(data->inven_backpack, "backpack", 0);
  if (data->inven_weapon) AttachMainWeaponFromItem(data->inven_weapon);
  if (data->inven_sword)
    if (Weapons* w = LoadWeaponModel(data->inven_sword->renderFileName[0])) AddMechWeapon(w, true);
  // This slot may hold a second gun or a shield; the model's own weaponType decides in
  // AddMechWeapon.
  if (data->inven_subWeapon)
    if (Weapons* w = LoadWeaponModel(data->inven_subWeapon->renderFileName[0])) AddMechWeapon(w, false);
  // Painting comes last because it reaches only the models already attached.
  SetPartsColor(data->mechColor);
}

void Unit::AttachMainWeaponFromItem(const InvenDataPtr& item) {
  Weapons* w = LoadWeaponModel(item->renderFileName[0]);
  if (!w) return;
  AddMechWeapon(w, true);
  // The guns valcan and plasma count as soloShot, the others, such as shotgun and rocket, as
  // longShot. A second gun turns this into dualShot, so SetMechAssembly attaches the main gun
  // first.
  equipWeaponType = (w->shotType == ShotType::valcan || w->shotType == ShotType::plasma) ? EquipWeaponType::soloShot
                                                                                         : EquipWeaponType::longShot;
}

// Takes over one part: stores it by its own partsType, finds the sockets it offers to others and
// places it on the socket it needs. Null is accepted, so the result of LoadPartsModel can be
// passed straight in. A part already in the slot is only dropped from the reference; destroying
// its object is up to the caller.
void Unit::AddMechPartsObject(Parts* part) {
  if (!part) return;
  part->masterUnit = this;
  switch (part->partsType) {
    case PartsType::head:
      _head = part;
      PlaceAt(part, socket_head);
      break;
    case PartsType::body:
      _body = part;
      // These sockets serve the head, arms and backpack attached afterwards. Parts that already
      // hang on an older body do not move by themselves; ChangeMechAssemblyParts places them
      // again.
      FindSocket(socket_head, part, "Bip001_Head_Socket");
      FindSocket(socket_arm_left, part, "Bip001_L_Arm_Socket");
      FindSocket(socket_arm_right, part, "Bip001_R_Arm_Socket");
      FindSocket(socket_weapon_left, part, "Bip001_L_Weapon_Socket");
      FindSocket(socket_weapon_right, part, "Bip001_R_Weapon_Socket");
      FindSocket(socket_back, part, "Bip001_Backpack_Socket");
      PlaceAt(part, socket_body);
      break;
    case PartsType::arms:
      if (part->sideType == SideType::left) {
        _arm_left = part;
        FindSocket(socket_hand_left, part, "Bip001_L_Hand_Socket");
        FindSocket(socket_shield_left, part, "Bip001_L_Shield_Socket");
        PlaceAt(part, socket_arm_left);
        // The arm set depends on the leg. If the leg is not there yet, ApplyArmSets makes the
        // choice when it arrives.
        if (_leg && _arm_left) {
          bool quad = _leg->sideType == SideType::quadLeg;
          _arm_left->ChangeArmsAniType(!(quad && equipWeaponType == EquipWeaponType::dualShot));
        }
      } else {
        // Arms whose side is anything other than left end up here.
        _arm_right = part;
        FindSocket(socket_hand_right, part, "Bip001_R_Hand_Socket");
        FindSocket(socket_shield_right, part, "Bip001_R_Shield_Socket");
        PlaceAt(part, socket_arm_right);
        if (_leg) _arm_right->ChangeArmsAniType(_leg->sideType != SideType::quadLeg);
      }
      break;
    case PartsType::leg: {
      // The leg is the root of the mech: it hangs on the unit's own transform instead of a socket
      // and carries the other parts.
      engine::Transform& root = transform();
      part->transform().setPosition(root.position());
      part->transform().setRotation(root.rotation());
      part->transform().SetParent(&root, true);
      _leg = part;
      FindSocket(socket_body, part, "Bip001_Spine_Socket");
      FindSocket(socket_moveSpark_left, part, "Bip001 L Toe0");
      FindSocket(socket_moveSpark_right, part, "Bip001 R Toe0");
      FindSocket(socket_moveSpark_left2, part, "Bip001 L Toe02");
      FindSocket(socket_moveSpark_right2, part, "Bip001 R Toe02");
      FindSocket(socket_moveBoost_left, part, "Bip001 L Thigh");
      FindSocket(socket_moveBoost_right, part, "Bip001 R Thigh");
      // The new leg may change between quad and other types, so arms already attached choose their
      // sets again.
      ApplyArmSets();
      break;
    }
    case PartsType::backpack:
      _backpack = part;
      PlaceAt(part, socket_back);
      break;
    default:
      break;
  }
  // Besides the sums, this refills hit points and ammunition and sets the energy to zero.
  ResetParamData();
}

// Stores and places a weapon by its own weaponType. The isMain flag is recorded for each kind but
// chooses the hand only for a gun: right for the main one, left for the second.
void Unit::AddMechWeapon(Weapons* weapon, bool isMain) {
  if (!weapon) return;
  weapon->masterUnit = this;
  weapon->isMainWeapon = isMain;
  switch (weapon->weaponType) {
    case WeaponType::shield:
      _shield = weapon;
      if (socket_shield_left) PlaceAt(weapon, socket_shield_left);
      // With a shield the left arm takes the base set, even on a quad leg.
      if (_arm_left) _arm_left->ChangeArmsAniType(true);
      break;
    case WeaponType::sabel:
      _weapon_sabel = weapon;
      if (socket_hand_right) PlaceAt(weapon, socket_hand_right);
      weapon->gameObject()->SetActive(false);  // shown only while swinging
      break;
    case WeaponType::riple:
      if (isMain) {
        _weapon_main = weapon;
        if (socket_hand_right) PlaceAt(weapon, socket_hand_right);
        equipWeaponType = (weapon->shotType == ShotType::valcan || weapon->shotType == ShotType::plasma)
                              ? EquipWeaponType::soloShot
                              : EquipWeaponType::longShot;
      } else {
        _weapon_sub = weapon;
        if (socket_hand_left) PlaceAt(weapon, socket_hand_left);
        // The second set on the left arm belongs to two guns on a quad leg, the same rule as in
        // ApplyArmSets.
        if (_leg && _arm_left) _arm_left->ChangeArmsAniType(_leg->sideType != SideType::quadLeg);
        equipWeaponType = EquipWeaponType::dualShot;
      }
      break;
    case WeaponType::none:
      break;
  }
  ResetParamData();
}

// Swaps one item in the save and its model on the unit. The save is updated first, because
// attaching the new model recalculates the stats from it.
void Unit::ChangeMechAssemblyParts(const InvenDataPtr& item, PartsType type) {
  if (!unitSaveData || !item) return;
  UnitSaveData& save = *unitSaveData;
  // The second weapon is marked with 2 and the other slots with 1; the replaced item is set to 0
  // below.
  item->SetEquipItemState(customMechSlot, type == PartsType::weapon_sub ? 2 : 1);
  InvenDataPtr* slot = nullptr;
  switch (type) {
    case PartsType::head: slot = &save.inven_head; break;
    case PartsType::body: slot = &save.inven_body; break;
    case PartsType::arms: slot = &save.inven_arms; break;
    case PartsType::leg: slot = &save.inven_leg; break;
    case PartsType::backpack: slot = &save.inven_backpack; break;
    case PartsType::weapon_main: slot = &save.inven_weapon; break;
    case PartsType::weapon_sub: slot = &save.inven_subWeapon; break;
    case PartsType::weapon_sword: slot = &save.inven_sword; break;
    default: return;
  }
  if (*slot) (*slot)->SetEquipItemState(customMechSlot, 0);
  *slot = item;

  // Remembered before the attach overwrites the reference, so that the old model can still be
  // destroyed at the end.
  engine::SceneObject* oldObject = nullptr;
  auto objectOf = [](auto& ref) -> engine::SceneObject* { return ref ? ref->gameObject() : nullptr; };
  switch (type) {
    case PartsType::head:
      oldObject = objectOf(_head);
      AddMechPartsObject(LoadPartsModel("head", item->renderFileName[0]));
      break;
    case PartsType::body:
      oldObject = objectOf(_body);
      AddMechPartsObject(LoadPartsModel("body", item->renderFileName[0]));
      // These parts hang under the old body, so they must move to the new body's sockets before
      // the old one is destroyed below.
      if (_head && socket_head) PlaceAt(_head.get(), socket_head);
      if (_arm_left && socket_arm_left) PlaceAt(_arm_left.get(), socket_arm_left);
      if (_arm_right && socket_arm_right) PlaceAt(_arm_right.get(), socket_arm_right);
      if (_backpack && socket_back) PlaceAt(_backpack.get(), socket_back);
      break;
    case PartsType::arms: {
      // Arms come as a pair, so the left one needs its own variable while oldObject holds the
      // right one.
      engine::SceneObject* oldLeft = objectOf(_arm_left);
      oldObject = objectOf(_arm_right);
      AddMechPartsObject(LoadPartsModel("arms", item->renderFileName[0]));
      AddMechPartsObject(LoadPartsModel("arms", item->renderFileName[1]));
      if (oldLeft) engine::Destroy(oldLeft);
      if (_weapon_main && socket_hand_right) PlaceAt(_weapon_main.get(), socket_hand_right);
      if (_weapon_sub && socket_hand_left) PlaceAt(_weapon_sub.get(), socket_hand_left);
      if (_shield && socket_shield_left) PlaceAt(_shield.get(), socket_shield_left);
      if (_weapon_sabel && socket_hand_right) PlaceAt(_weapon_sabel.get(), socket_hand_right);
      break;
    }
    case PartsType::leg:
      oldObject = objectOf(_leg);
      AddMechPartsObject(LoadPartsModel("leg", item->renderFileName[0]));
      // The body, and with it what hangs on it, moves over to the new leg before the old leg is
      // destroyed.
      if (_body && socket_body) PlaceAt(_body.get(), socket_body);
      break;
    case PartsType::backpack:
      oldObject = objectOf(_backpack);
      AddMechPartsObject(LoadPartsModel("backpack", item->renderFileName[0]));
      break;
    case PartsType::weapon_main:
      oldObject = objectOf(_weapon_main);
      AddMechWeapon(LoadWeaponModel(item->renderFileName[0]), true);
      break;
    case PartsType::weapon_sub:
      // The slot shows either a gun or a shield, so the old model is whichever of them is there.
      oldObject = _weapon_sub ? objectOf(_weapon_sub) : objectOf(_shield);
      AddMechWeapon(LoadWeaponModel(item->renderFileName[0]), false);
      break;
    default:  // the sword: only the saved item changes
      break;
  }
  if (oldObject) engine::Destroy(oldObject);
  // A freshly loaded model does not have the mech's colour yet.
  SetPartsColor(save.mechColor);
  // Attaching a model has already recalculated, but the sword case and a model that did not load
  // skip that step although the saved item has changed.
  ResetParamData();
}

// Takes off the second weapon or the backpack, from the unit and from the save. Other types have
// nothing removed and only cause the recalculation.
void Unit::ReleaseEquipItem(PartsType type) {
  if (!unitSaveData) return;
  if (type == PartsType::weapon_sub) {
    if (_weapon_sub) engine::Destroy(_weapon_sub->gameObject());
    if (_shield) engine::Destroy(_shield->gameObject());
    _weapon_sub.reset();
    _shield.reset();
    unitSaveData->inven_subWeapon.reset();
    // Without a second gun the left arm goes back to the base set.
    if (_arm_left) _arm_left->ChangeArmsAniType(true);
  } else if (type == PartsType::backpack) {
    if (_backpack) engine::Destroy(_backpack->gameObject());
    _backpack.reset();
    unitSaveData->inven_backpack.reset();
  }
  ResetParamData();
}

// Fits a fixed set of items and writes them into the save, replacing what those six slots held.
// The saved backpack and second weapon are not touched. The models go on in the same order as in
// SetMechAssembly, for the same reason.
void Unit::AddMechAssembly() {
  if (!unitSaveData) return;
  UnitSaveData& save = *unitSaveData;
  save.inven_leg = std::make_shared<InvenData>(14005);
  save.inven_body = std::make_shared<InvenData>(12005);
  save.inven_head = std::make_shared<InvenData>(11005);
  save.inven_arms = std::make_shared<InvenData>(13005);
  save.inven_weapon = std::make_shared<InvenData>(16101);
  save.inven_sword = std::make_shared<InvenData>(18001);
  AddMechPartsObject(LoadPartsModel("leg", save.inven_leg->renderFileName[0]));
  AddMechPartsObject(LoadPartsModel("body", save.inven_body->renderFileName[0]));
  AddMechPartsObject(LoadPartsModel("head", save.inven_head->renderFileName[0]));
  AddMechPartsObject(LoadPartsModel("arms", save.inven_arms->renderFileName[0]));
  AddMechPartsObject(LoadPartsModel("arms", save.inven_arms->renderFileName[1]));
  AttachMainWeaponFromItem(save.inven_weapon);
  AddMechWeapon(LoadWeaponModel(save.inven_sword->renderFileName[0]), true);
}

// Adds a gun model without writing an item to the save, so the gun itself contributes nothing to
// the stat sums.
void Unit::AddSubWeaponAssembly() {
  AddMechWeapon(LoadWeaponModel("riple_1"), false);
  equipWeaponType = EquipWeaponType::dualShot;
}

void Unit::ClearAllAseemblyMechParts() {
  for (engine::Component* c : std::initializer_list<engine::Component*>{
           _weapon_sabel.get(), _weapon_sub.get(), _weapon_main.get(), _arm_right.get(), _arm_left.get(), _head.get(),
           _body.get(), _leg.get()})
    if (c) engine::Destroy(c->gameObject());
  _head.reset();
  _body.reset();
  _arm_left.reset();
  _arm_right.reset();
  _leg.reset();
  _backpack.reset();
  _weapon_main.reset();
  _weapon_sub.reset();
  _shield.reset();
  _weapon_sabel.reset();
}

void Unit::SetPartsColor(engine::Color32 color) {
  if (!unitSaveData) return;
  // Kept in the save too, so a part swapped in later is painted with the same colour.
  unitSaveData->mechColor = color;
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get(), _leg.get()})
    if (p) p->SetPartsColor(color);
}

void Unit::PartsSelectAction(PartsType type, bool isSelect) {
  switch (type) {
    case PartsType::head: if (_head) _head->PartsSelectAction(isSelect); break;
    case PartsType::body: if (_body) _body->PartsSelectAction(isSelect); break;
    case PartsType::arms:
      // One item covers both arm models, so they are highlighted together.
      if (_arm_left) _arm_left->PartsSelectAction(isSelect);
      if (_arm_right) _arm_right->PartsSelectAction(isSelect);
      break;
    case PartsType::leg: if (_leg) _leg->PartsSelectAction(isSelect); break;
    case PartsType::backpack: if (_backpack) _backpack->PartsSelectAction(isSelect); break;
    case PartsType::weapon_main: if (_weapon_main) _weapon_main->PartsSelectAction(isSelect); break;
    case PartsType::weapon_sub:
      if (_weapon_sub) _weapon_sub->PartsSelectAction(isSelect);
      if (_shield) _shield->PartsSelectAction(isSelect);
      break;
    default: break;
  }
}

void Unit::AllPartsSelectAction(bool isSelect) {
  for (Parts* p : {_head.get(), _body.get(), _arm_left.get(), _arm_right.get(), _leg.get(), _backpack.get()})
    if (p) p->PartsSelectAction(isSelect);
  // The sabel is not among them; it stays hidden outside a swing.
  for (Weapons* w : {_weapon_main.get(), _weapon_sub.get(), _shield.get()})
    if (w) w->PartsSelectAction(isSelect);
}

// ---------------------------------------------------------------- skills and parameters

void Unit::SetActiveSkillList(const std::vector<SkillInfoPtr>& infos) {
  // Keeps only the skills that the save lists as equipped, so the save must be set first. The list
  // follows the order of the given infos, not that of the save. The stats do not change until
  // ResetParamData runs.
  if (!unitSaveData) return;
  equipActiveSkillList.clear();
  const auto& equipped = unitSaveData->equipActiveSkillList;
  for (const auto& info : infos) {
    if (!info) continue;
    auto type = static_cast<ActiveSkillType>(info->skillIndex);
    if (std::find(equipped.begin(), equipped.end(), type) == equipped.end()) continue;
    ActiveSkill s(type);
    s.level = info->level;
    s.curExp = info->exp;
    equipActiveSkillList.push_back(std::move(s));
  }
}

// Passive skills have no equip list, so each given info is taken. As with the active ones,
// ResetParamData must run afterwards before they count.
void Unit::SetPassiveSkillList(const std::vector<SkillInfoPtr>& infos) {
  passiveSkillList.clear();
  for (const auto& info : infos) {
    if (!info) continue;
    PassiveSkill s(static_cast<PassiveSkillType>(info->skillIndex));
    s.level = info->level;
    s.curExp = info->exp;
    passiveSkillList.push_back(std::move(s));
  }
}

// A skill at level 0 counts as not owned. The pointer leads into the list itself and is no longer
// valid once SetActiveSkillList has rebuilt it.
ActiveSkill* Unit::GetEquipActiveSkill(ActiveSkillType type) {
  for (auto& s : equipActiveSkillList)
    if (s.skillIndex == type && s.level > 0) return &s;
  return nullptr;
}

bool Unit::IsContainsActiveSkill(ActiveSkillType type) { return GetEquipActiveSkill(type) != nullptr; }

// True only for a skill that is equipped, above level 0 and marked usable at this moment.
bool Unit::IsReadyUseActiveSkill(ActiveSkillType type) {
  ActiveSkill* s = GetEquipActiveSkill(type);
  return s && s->isUseAble;
}

PassiveSkill* Unit::GetPassiveSkill(PassiveSkillType type) {
  for (auto& s : passiveSkillList)
    if (s.skillIndex == type && s.level > 0) return &s;
  return nullptr;
}

// Rebuilds the stats from nothing, so repeated calls do not add up. Items are summed first, skill
// bonuses go on top, and the values derived from the totals come last. It also restores hit points
// and ammunition to full, so calling it during a fight heals and reloads the unit.
void Unit::ResetParamData() {
  if (!unitSaveData) return;
  const UnitSaveData& save = *unitSaveData;
  paramData.Clear();
  addParamData.Clear();
  // The level's share follows the level field, so a new level counts only after another call.
  levelParamData.ResetLevelParam(level);
  for (const InvenDataPtr* item : {&save.inven_head, &save.inven_body, &save.inven_arms, &save.inven_leg,
                                   &save.inven_backpack, &save.inven_weapon, &save.inven_subWeapon, &save.inven_sword}) {
    if (!*item) continue;
    paramData.AddParam((*item)->paramData);
    addParamData.AddParam((*item)->addParamData);
  }
  isFarDistUnit = false;
  // Each count is 1 unless a passive skill replaces it below.
  missileCnt = mineCnt = airBeamCnt = 1;

  // Collects the skill bonuses, which join the sums in one step after both skill lists have been
  // read.
  ParamData b;
  // The gunshot bonus goes to the damage kind of the main gun: a power of 12.9 with a rocket adds
  // 12 to explosionAtt. With no main gun, or with an airBeam one, it adds nothing.
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::gunshot); s && _weapon_main) {
    int32_t p = Trunc(s->GetSkillPower());
    switch (_weapon_main->shotType) {
      case ShotType::valcan:
      case ShotType::shotgun: b.bulletAtt = p; break;
      case ShotType::plasma: b.plasmaAtt = p; break;
      case ShotType::rocket: b.explosionAtt = p; break;
      case ShotType::airBeam: break;
    }
  }
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::swing)) b.meleeDmg = Trunc(s->GetSkillPower());
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::guard)) ignoreShieldDef = Trunc(s->GetSkillPower());
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::missile)) b.missileDmg = Trunc(s->GetSkillPower());
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::setMine)) b.mineDmg = Trunc(s->GetSkillPower());
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::airBeam)) b.airBeamDmg = Trunc(s->GetSkillPower());
  if (ActiveSkill* s = GetEquipActiveSkill(ActiveSkillType::repair)) b.repairPow = Trunc(s->GetSkillPower());

  auto passive = [this](PassiveSkillType t) -> const PassiveSkill* { return GetPassiveSkill(t); };
  // Several skills can raise one field, and each power is truncated before it is added: dualShot
  // at 5.5 and ampBullet at 3.7 give 5 + 3 = 8, not 9.
  auto add = [](int32_t& field, const PassiveSkill* s) { field = Add32(field, Trunc(s->GetSkillPower())); };
  if (auto* s = passive(PassiveSkillType::dualShot)) add(b.bulletAtt, s);
  // The three check values keep their fraction and stay outside the stat sums.
  if (auto* s = passive(PassiveSkillType::ignoreEMP)) check_emp = s->GetSkillPower();
  if (auto* s = passive(PassiveSkillType::ignoreHacking)) check_hacking = s->GetSkillPower();
  if (auto* s = passive(PassiveSkillType::ignoreMissile)) check_missile = s->GetSkillPower();
  if (auto* s = passive(PassiveSkillType::ampBullet)) add(b.bulletAtt, s);
  if (auto* s = passive(PassiveSkillType::ampPlasma)) add(b.plasmaAtt, s);
  if (auto* s = passive(PassiveSkillType::ampExplosion)) add(b.explosionAtt, s);
  if (auto* s = passive(PassiveSkillType::subBullet)) add(b.bulletDef, s);
  if (auto* s = passive(PassiveSkillType::subPlasma)) add(b.plasmaDef, s);
  if (auto* s = passive(PassiveSkillType::subExplosion)) add(b.explosionDef, s);
  if (auto* s = passive(PassiveSkillType::addSpeed)) add(b.moveSpeed, s);
  if (auto* s = passive(PassiveSkillType::addMagazine)) add(b.magazineCapacity, s);
  // The power replaces the count instead of adding to it, so a power of 3 means 3 and not 4.
  if (auto* s = passive(PassiveSkillType::addMissile)) missileCnt = Trunc(s->GetSkillPower());
  if (auto* s = passive(PassiveSkillType::addMine)) mineCnt = Trunc(s->GetSkillPower());
  if (auto* s = passive(PassiveSkillType::addAirbeam)) airBeamCnt = Trunc(s->GetSkillPower());
  if (auto* s = passive(PassiveSkillType::autoRepair)) autoRepairPow = Trunc(s->GetSkillPower());
  if (auto* s = passive(PassiveSkillType::addDuration)) add(b.durability, s);
  // Must come before the lines below, which read the totals for hit points, magazine and speed.
  addParamData.AddParam(b);

  energyPoint = 0;
  curHP = maxHP = UNIT_T(durability);
  ammoCount = GetMagazineCapacity();
  speed = GetMoveSpeed();
  // The navigation agent holds its own copy of the speed and would keep the old one without this.
  if (agent) agent->speed = speed;
}

int Unit::GetMagazineCapacity() { return UNIT_T(magazineCapacity); }
int Unit::GetRepairPower() { return UNIT_T(repairPow); }
int Unit::GetTotalWeight() { return UNIT_T(weight); }

float Unit::GetMoveSpeed() {
  float s = static_cast<float>(UNIT_T(moveSpeed));
  int w = GetTotalWeight();
  // The heavier limit is tested first, since 451 would also pass the second test. A moveSpeed of 8
  // gives 8 up to weight 380, 7 from 381 to 450 and 6 from 451.
  if (w >= 451) return s - 2.f;
  if (w >= 381) return s - 1.f;
  return s;
}

// Reads the item of one gun instead of the unit's sums, so the other gun and the skill bonuses
// held in those sums are not counted. With isBullet false it gives the plasma attack of the same
// gun.
int64_t Unit::GetBulletAtt(bool isMainWeapon, bool isBullet) {
  const InvenDataPtr& item = !unitSaveData ? nullptr : (isMainWeapon ? unitSaveData->inven_weapon : unitSaveData->inven_subWeapon);
  int32_t lv = isBullet ? levelParamData.bulletAtt : levelParamData.plasmaAtt;
  if (!item) return lv;  // callers only ask for a slot that holds a gun
  int32_t base = isBullet ? item->paramData.bulletAtt : item->paramData.plasmaAtt;
  int32_t add = isBullet ? item->addParamData.bulletAtt : item->addParamData.plasmaAtt;
  return Add32(base, add, lv);
}

int64_t Unit::GetRocketAtt() {
  const InvenDataPtr item = unitSaveData ? unitSaveData->inven_weapon : nullptr;
  // Rockets are read from the main weapon slot only; with no save or no item there, the level's
  // share alone remains.
  if (!item) return levelParamData.explosionAtt;
  return Add32(item->paramData.explosionAtt, item->addParamData.explosionAtt, levelParamData.explosionAtt);
}

// Missiles and mines grow with the level's explosionAtt instead of a level value of their own,
// which is why UNIT_T is not used.
int64_t Unit::GetMissileDmg() { return Add32(paramData.missileDmg, addParamData.missileDmg, levelParamData.explosionAtt); }
int64_t Unit::GetMineDmg() { return Add32(paramData.mineDmg, addParamData.mineDmg, levelParamData.explosionAtt); }
// The air beam, like the sword below, takes its level share from plasmaAtt.
int64_t Unit::GetAirBeamDmg() { return Add32(paramData.airBeamDmg, addParamData.airBeamDmg, levelParamData.plasmaAtt); }
// The sum over the whole unit, skills included, unlike GetBulletAtt, which can give the plasma
// attack of a single gun.
int64_t Unit::GetPlasmaAtt() { return UNIT_T(plasmaAtt); }
int64_t Unit::GetSwordAtt() { return Add32(paramData.meleeDmg, addParamData.meleeDmg, levelParamData.plasmaAtt); }

int64_t Unit::GetDefPoint(DamageType dType) {
  switch (dType) {
    case DamageType::gunshot: return UNIT_T(bulletDef);
    case DamageType::plasma: return UNIT_T(plasmaDef);
    // Damage that is neither gunshot nor plasma is met with the explosion defence.
    default: return UNIT_T(explosionDef);
  }
}

// The distance from 5, before any loss through weight: a moveSpeed of 8 gives 3 and one of 4 gives
// -1. It is widened to 64 bits first, so the subtraction cannot overflow.
int64_t Unit::GetMoveSpeedPoint() { return static_cast<int64_t>(UNIT_T(moveSpeed)) - 5; }
// The distance from 100: a magazine of 130 gives 30, and a smaller one than 100 gives a negative
// number.
int Unit::GetMagazineCapacityPoint() { return Add32(UNIT_T(magazineCapacity), -100); }
// Attack and defence of one damage kind as a single figure, so 40 and 25 give 65; the next two
// getters do the same for theirs.
int64_t Unit::GetPlasmaPoint() { return Add32(UNIT_T(plasmaAtt), UNIT_T(plasmaDef)); }
int64_t Unit::GetExplosionPoint() { return Add32(UNIT_T(explosionAtt), UNIT_T(explosionDef)); }
int64_t Unit::GetGunshotPoint() { return Add32(UNIT_T(bulletAtt), UNIT_T(bulletDef)); }
int64_t Unit::GetDurabilityPoint() { return UNIT_T(durability); }

// ---------------------------------------------------------------- battle

// Movement and shooting are in unit_movement.cpp, damage and destruction in unit_damage.cpp, skills
// and buffs in unit_skills.cpp, the AI in unit_ai.cpp.
