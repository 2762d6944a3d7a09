/*
 * Checks how a mech is put together from item numbers and how it changes afterwards. Models form a
 * chain in which the leg hangs on the unit, the body on the leg, the head on the body and the guns
 * on the hands, so a model needs the one before it to find its place. The saved items, the models
 * and the parameters are separate state, and a change may touch only some of them. Replaced models
 * go as the frame runs, so tests step once before expecting them gone.
 */
#include "engine/animation.h"
#include "units/parts.h"
#include "units/unit_test_support.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Null for an object at the root of the scene, which is how the head without a body is recognised.
SceneObject* ParentOf(Component* c) {
  Transform* p = c->transform().parent();
  return p ? p->gameObject() : nullptr;
}

// An arm without a controller gives an empty path, so the comparison fails instead of
// dereferencing null; the part itself must have its ani.
std::string ControllerOf(Parts* p) {
  auto c = p->ani->runtimeAnimatorController();
  return c ? c->path() : "";
}

}  // namespace

TEST_F(UnitTest, AssemblyHangsEachModelOnTheSocketOfThePartBeforeIt) {
  // The numbers stand for leg, body, head, arms, main gun, sword, sub slot and backpack, with 0
  // for a slot given no item.
  Unit* u = MakeUnit(14001, 12001, 11001, 13001, 16101, 18001, 0, 15001);
  ASSERT_TRUE(u->_leg && u->_body && u->_head && u->_arm_left && u->_arm_right && u->_backpack);
  ASSERT_TRUE(u->_weapon_main && u->_weapon_sabel);
  EXPECT_EQ(ParentOf(u->_leg.get()), u->gameObject());
  EXPECT_EQ(ParentOf(u->_body.get()), u->socket_body.get());
  EXPECT_EQ(u->socket_body->name(), "Bip001_Spine_Socket");
  EXPECT_EQ(ParentOf(u->_head.get()), u->socket_head.get());
  EXPECT_EQ(ParentOf(u->_arm_left.get()), u->socket_arm_left.get());
  EXPECT_EQ(ParentOf(u->_arm_right.get()), u->socket_arm_right.get());
  EXPECT_EQ(ParentOf(u->_backpack.get()), u->socket_back.get());
  EXPECT_EQ(ParentOf(u->_weapon_main.get()), u->socket_hand_right.get());
  EXPECT_EQ(u->_arm_left->sideType, SideType::left);
  EXPECT_FALSE(u->_weapon_sabel->gameObject()->activeSelf()) << "the sword shows only while swinging";
  EXPECT_EQ(u->_weapon_main->masterUnit.get(), u);
  // Placed at the socket: the model takes its world pose.
  EXPECT_LT((u->_head->transform().position() - u->socket_head->transform().position()).magnitude(), 1e-4f);
  EXPECT_TRUE(u->socket_moveBoost_left && u->socket_moveSpark_right2);
  EXPECT_EQ(u->equipWeaponType, EquipWeaponType::soloShot);
}

TEST_F(UnitTest, CarryingStyleFollowsTheGuns) {
  Unit* u = MakeUnit(14001, 12001, 11001, 13001, 16102, 18001);
  EXPECT_EQ(u->equipWeaponType, EquipWeaponType::longShot) << "a rocket launcher is carried long";
  u->AddSubWeaponAssembly();
  EXPECT_EQ(u->equipWeaponType, EquipWeaponType::dualShot);
  ASSERT_TRUE(u->_weapon_sub);
  EXPECT_EQ(ParentOf(u->_weapon_sub.get()), u->socket_hand_left.get());
  EXPECT_FALSE(u->_weapon_sub->isMainWeapon);
  // From here _weapon_sub is empty while the style still says dualShot, so the style cannot tell
  // whether a sub gun is held.
  u->ReleaseEquipItem(PartsType::weapon_sub);
  EXPECT_FALSE(u->_weapon_sub);
  EXPECT_EQ(u->equipWeaponType, EquipWeaponType::dualShot) << "releasing the sub gun keeps the style";
}

TEST_F(UnitTest, AShieldModelBecomesTheShieldWhateverItsSlot) {
  // The shield goes once into the sword's place and once into the sub slot. The unit with the sub
  // slot filled also has four legs, so its base set on the left arm shows that a shield does not
  // count as a carried sub gun.
  for (bool inSubSlot : {false, true}) {
    Unit* u = inSubSlot ? MakeUnit(14002, 12001, 11001, 13001, 16101, 18001, 17001)
                        : MakeUnit(14001, 12001, 11001, 13001, 16101, 17001);
    ASSERT_TRUE(u->_shield) << inSubSlot;
    EXPECT_FALSE(u->_weapon_sub);
    EXPECT_EQ(ParentOf(u->_shield.get()), u->socket_shield_left.get());
    EXPECT_EQ(u->equipWeaponType, EquipWeaponType::soloShot) << "a shield is no second gun";
    EXPECT_EQ(ControllerOf(u->_arm_left.get()), "MechAni/LArmAniConOver") << "the shield arm takes the base set";
    EXPECT_EQ(u->paramData.bulletDef, 5 + 10) << "the shield's defence counts from either slot";
  }
}

// The right arm's set follows the leg, the left arm's both the leg and a carried sub gun, so
// adding or releasing that gun has to choose the left set again.
TEST_F(UnitTest, FourLeggedMechsUseTheSecondArmSets) {
  Unit* u = MakeUnit(14002, 12001, 11001, 13001, 16101, 18001);
  EXPECT_EQ(ControllerOf(u->_arm_right.get()), "MechAni/RArmAniConOver2");
  EXPECT_EQ(ControllerOf(u->_arm_left.get()), "MechAni/LArmAniConOver");
  u->AddSubWeaponAssembly();
  EXPECT_EQ(ControllerOf(u->_arm_left.get()), "MechAni/LArmAniConOver2") << "only while a sub gun is carried";
  u->ReleaseEquipItem(PartsType::weapon_sub);
  EXPECT_EQ(ControllerOf(u->_arm_left.get()), "MechAni/LArmAniConOver");

  Unit* biped = MakeStandardUnit();
  EXPECT_EQ(ControllerOf(biped->_arm_right.get()), "MechAni/RArmAniConOver");
}

TEST_F(UnitTest, ChangingPartsReplacesModelsAndKeepsTheRestInPlace) {
  Unit* u = MakeStandardUnit();
  // A Ref turns false once its object is destroyed, where a raw pointer would dangle. The head
  // must move to the new body before the old one goes, or it would be destroyed along with its
  // parent.
  Ref<Parts> oldBody = u->_body.get();
  Ref<Weapons> rifle = u->_weapon_main.get();
  auto newBody = std::make_shared<InvenData>(12001);
  u->ChangeMechAssemblyParts(newBody, PartsType::body);
  EXPECT_NE(u->_body.get(), oldBody.get());
  EXPECT_EQ(u->unitSaveData->inven_body, newBody);
  EXPECT_EQ(ParentOf(u->_head.get()), u->socket_head.get()) << "the head moves to the new body";
  EXPECT_EQ(newBody->equipMechSlot[0], 1);
  Step();
  EXPECT_FALSE(oldBody);

  auto newArms = std::make_shared<InvenData>(13001);
  u->ChangeMechAssemblyParts(newArms, PartsType::arms);
  Step();
  ASSERT_TRUE(rifle) << "the guns survive the arms they hung on";
  EXPECT_EQ(ParentOf(rifle.get()), u->socket_hand_right.get());
}

TEST_F(UnitTest, ChangingTheSwordChangesOnlyTheSavedItemAndParameters) {
  Unit* u = MakeStandardUnit();
  Weapons* saber = u->_weapon_sabel.get();
  int64_t before = u->GetSwordAtt();
  auto oldSword = u->unitSaveData->inven_sword;
  // Marked as equipped by hand, so that the 0 expected at the end shows a real change.
  oldSword->SetEquipItemState(0, 1);
  auto sword = std::make_shared<InvenData>(18002);
  u->ChangeMechAssemblyParts(sword, PartsType::weapon_sword);
  EXPECT_EQ(u->unitSaveData->inven_sword, sword);
  EXPECT_EQ(u->_weapon_sabel.get(), saber);
  EXPECT_EQ(u->GetSwordAtt(), before + 25);
  EXPECT_EQ(oldSword->equipMechSlot[0], 0) << "the old item comes off the mech";
}

TEST_F(UnitTest, AfterClearingTheModelsSelectionAndPaintFindNothing) {
  Unit* u = MakeStandardUnit();
  // The calls after this must cope with empty part references. Paint is still written to the save,
  // though no model is there to take it.
  u->ClearAllAseemblyMechParts();
  EXPECT_FALSE(u->_head || u->_body || u->_leg || u->_weapon_main || u->_weapon_sabel);
  u->AllPartsSelectAction(true);
  u->PartsSelectAction(PartsType::head, true);
  u->SetPartsColor(Color32(10, 20, 30));
  EXPECT_EQ(u->unitSaveData->mechColor, Color32(10, 20, 30));
  Step();
  EXPECT_EQ(u->transform().childCount(), 0) << "every model went";
}

TEST_F(UnitTest, DefaultAssemblyFitsTheStarterItems) {
  // Without any items AddMechAssembly fills the save with the starter set and builds it; the bare
  // unit has no save to fill, so nothing is built.
  Unit* u = MakeUnit(0, 0, 0, 0, 0, 0);
  u->AddMechAssembly();
  EXPECT_EQ(u->unitSaveData->inven_leg->itemID, 14005);
  EXPECT_EQ(u->unitSaveData->inven_weapon->itemID, 16101);
  EXPECT_EQ(u->unitSaveData->inven_sword->itemID, 18001);
  EXPECT_TRUE(u->_leg && u->_body && u->_head && u->_arm_left && u->_arm_right && u->_weapon_main);

  Unit* bare = engine::Instantiate("Unit/UnitObject")->GetComponent<Unit>();
  bare->AddMechAssembly();
  EXPECT_FALSE(bare->_leg) << "a unit without a saved mech is left unchanged";
}

TEST_F(UnitTest, MissingModelIsSkippedAndTheRestAssembles) {
  // The body's entry names a model that cannot be loaded. The socket for the head is then absent
  // too, so the head is built but stays at the root of the scene.
  TemplateManager::instance().LoadItemParamText(
      R"({"itemParamList":[{"index":14001,"partsType":4,"renderFileName":"TLeg"},
        {"index":12001,"partsType":2,"renderFileName":"NoSuchBody"},{"index":11001,"partsType":1,"renderFileName":"THead"}]})",
      "t");
  Unit* u = MakeUnit(14001, 12001, 11001, 0, 0, 0);
  EXPECT_TRUE(u->_leg);
  EXPECT_FALSE(u->_body);
  EXPECT_TRUE(u->_head) << "no socket: the head stays where it was made";
  EXPECT_EQ(ParentOf(u->_head.get()), nullptr);
}
