// The shipped models and item table: each family assembled the way a player would fit it.
#include "data/template_manager.h"
#include "engine/animation.h"
#include "support/world_fixture.h"
#include "units/parts.h"
#include "units/unit.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Fixture that loads the item and string tables for each test and assembles a whole unit from item
// ids. The tests then read the unit's sockets, totals, carrying style and arm animation sets.
class FamilyAssemblyTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    TemplateManager::ResetInstance();
    auto& tm = TemplateManager::instance();
    // If the item table fails, && skips the strings, so lastError() tells of the loader that
    // failed. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_TRUE(tm.LoadItemParamTemplate() && tm.LoadLocalStringTemplate()) << tm.lastError();
  }
  void TearDown() override {
    WorldTest::TearDown();
    TemplateManager::ResetInstance();
  }
  // The slot gives the thousands and the family the last digit: family 4 is head 11004, body
  // 12004, arms 13004 and leg 14004. The saber is fixed; sub 0 leaves the second weapon slot
  // unset.
  Unit* Build(int family, int gun, int sub = 0) {
    auto save = std::make_shared<UnitSaveData>();
    save->inven_head = std::make_shared<InvenData>(11000 + family);
    save->inven_body = std::make_shared<InvenData>(12000 + family);
    save->inven_arms = std::make_shared<InvenData>(13000 + family);
    save->inven_leg = std::make_shared<InvenData>(14000 + family);
    save->inven_weapon = std::make_shared<InvenData>(gun);
    save->inven_sword = std::make_shared<InvenData>(18001);
    if (sub) save->inven_subWeapon = std::make_shared<InvenData>(sub);
    Unit* u = Instantiate("Unit/UnitObject")->GetComponent<Unit>();
    u->SetMechAssembly(save);
    return u;
  }
  static std::string Set(Parts* arm) { return arm->ani->runtimeAnimatorController()->path(); }
};

}  // namespace

TEST_F(FamilyAssemblyTest, EachFamilyWithTheStarterGunAndSaber) {
  // Worked out from the table's rows (docs/ITEMS.md): HP = the parts' durability + the rifle's and
  // saber's + the level-1 block; speed = the leg's bonus + the level block, less 1 above 380 weight.
  struct Case {
    int family;
    int64_t hp;
    int weight;
    // Families 3 (395) and 5 (460) are above the 380 limit, so their 6 and 5 already include the
    // lost point; family 4 at 326 keeps its full speed.
    float speed;
    const char* rightSet;
  } cases[] = {{1, 1400, 280, 7, "MechAni/RArmAniConOver"},  {2, 1120, 210, 8, "MechAni/RArmAniConOver"},
               {3, 2000, 395, 6, "MechAni/RArmAniConOver"},  {4, 1680, 326, 7, "MechAni/RArmAniConOver2"},
               {5, 2380, 460, 5, "MechAni/RArmAniConOver"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    Unit* u = Build(c.family, 16101);
    // Fatal, because the arms are dereferenced further down.
    ASSERT_TRUE(u->_leg && u->_body && u->_head && u->_arm_left && u->_arm_right && u->_weapon_main && u->_weapon_sabel);
    for (auto* socket : {&u->socket_body, &u->socket_head, &u->socket_arm_left, &u->socket_arm_right, &u->socket_back,
                         &u->socket_hand_left, &u->socket_hand_right, &u->socket_shield_left})
      EXPECT_TRUE(*socket);
    EXPECT_EQ(u->maxHP, c.hp);
    EXPECT_EQ(u->GetTotalWeight(), c.weight);
    EXPECT_FLOAT_EQ(u->GetMoveSpeed(), c.speed);
    EXPECT_EQ(u->equipWeaponType, EquipWeaponType::soloShot);
    EXPECT_EQ(Set(u->_arm_right.get()), c.rightSet);
    // With a single rifle even the four-legged family 4 keeps the plain left set; only its right
    // arm changes. The next test shows the left one change with two guns.
    EXPECT_EQ(Set(u->_arm_left.get()), "MechAni/LArmAniConOver");
  }
}

TEST_F(FamilyAssemblyTest, LongAndDualCarryingOnTwoAndFourLegs) {
  const int cannon = 16801, rifle = 16101, second = 16102;
  for (int family : {1, 4}) {
    SCOPED_TRACE(family);
    Unit* longShot = Build(family, cannon);
    EXPECT_EQ(longShot->equipWeaponType, EquipWeaponType::longShot);
    EXPECT_EQ(longShot->_weapon_main->shotType, ShotType::rocket);

    Unit* dual = Build(family, rifle, second);
    EXPECT_EQ(dual->equipWeaponType, EquipWeaponType::dualShot);
    ASSERT_TRUE(dual->_weapon_sub);
    EXPECT_EQ(Set(dual->_arm_left.get()), family == 4 ? "MechAni/LArmAniConOver2" : "MechAni/LArmAniConOver");
    // The expected value comes from the second gun's own item data, so using the main rifle's
    // attack shows up whenever the two differ.
    EXPECT_EQ(dual->GetBulletAtt(false, true), dual->unitSaveData->inven_subWeapon->paramData.bulletAtt +
                                                   dual->levelParamData.bulletAtt);
  }
}
