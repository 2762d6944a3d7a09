/*
 * Gives each test a resource root of its own: a temporary directory holding links to the fixture
 * models and the real sounds. SetUp points the global resource root and TemplateManager at it, and
 * TearDown puts the old root back and drops the tables. MakeUnit turns item ids into saved data,
 * hands that to a unit created from its prefab and returns the assembled unit.
 */
#pragma once
// A small set of test mech models (tests/fixtures/mech) with the game's sounds, a fixture item
// table pointing at them, and helpers to build a unit from item ids.
#include <filesystem>
#include <memory>

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "data/unit_save_data.h"
#include "engine/audio.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "units/unit.h"

class UnitTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    namespace fs = std::filesystem;
    // Kept before the root is replaced: the Sound link below needs it, and TearDown restores it.
    oldRoot = engine::Resources::Root();
    fs::path fixture = fs::path(STEELRANK_TEST_DIR) / "fixtures/mech";
    for (const char* sub : {"Mech_object", "MechAni", "Materials", "Prefabs", "Unit"})
      fs::create_directory_symlink(fixture / sub, root.path() / sub);
    fs::create_directory_symlink(fs::path(oldRoot) / "Sound", root.path() / "Sound");
    engine::Resources::SetRoot(root.path().string());
    // The reset follows SetRoot so that tables loaded under the old root are not carried over.
    TemplateManager::ResetInstance();
    // A failed load ends SetUp here, and the test body is then skipped.
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamText(kItems, "fixture items").ok);
    SoundManager::instance();
  }
  void TearDown() override {
    // The root is switched back before the member holding the temporary directory is destroyed.
    engine::Resources::SetRoot(oldRoot);
    TemplateManager::ResetInstance();
    WorldTest::TearDown();
  }

  // A unit from "Unit/UnitObject" with a saved mech holding the given items (0 = empty slot).
  Unit* MakeUnit(int leg, int body, int head, int arms, int weapon, int sword, int sub = 0, int backpack = 0) {
    auto save = std::make_shared<UnitSaveData>();
    // An empty slot is a null pointer, not an item with id 0.
    auto item = [](int id) { return id ? std::make_shared<InvenData>(id) : nullptr; };
    save->inven_leg = item(leg);
    save->inven_body = item(body);
    save->inven_head = item(head);
    save->inven_arms = item(arms);
    save->inven_weapon = item(weapon);
    save->inven_sword = item(sword);
    save->inven_subWeapon = item(sub);
    save->inven_backpack = item(backpack);
    engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
    Unit* u = obj->GetComponent<Unit>();
    u->SetMechAssembly(save);
    return u;
  }
  // Legs, body, head, arms, rifle and saber weigh 300 together, below the 381 at which speed
  // starts to drop.
  Unit* MakeStandardUnit() { return MakeUnit(14001, 12001, 11001, 13001, 16101, 18001); }

  engine::NullAudioBackend& audio() { return *world->GetSystem<engine::AudioSystem>()->nullBackend(); }

  // Tests rely on these numbers, so a changed row can break sums written out elsewhere. Rows
  // ending in 005 give just a type and a model and leave the stats to their defaults. Arms name
  // two models, split by a comma.
  static constexpr const char* kItems = R"({"itemParamList":[
    {"index":14001,"partsType":4,"renderFileName":"TLeg","durability":300,"weight":100,"moveSpeed":6},
    {"index":14002,"partsType":4,"renderFileName":"TQuadLeg","durability":400,"weight":150,"moveSpeed":5},
    {"index":12001,"partsType":2,"renderFileName":"TBody","durability":400,"weight":100,"bulletDef":5},
    {"index":11001,"partsType":1,"renderFileName":"THead","durability":100,"weight":20},
    {"index":13001,"partsType":3,"renderFileName":"TLarm,TRarm","durability":200,"weight":50},
    {"index":15001,"partsType":5,"renderFileName":"TPack","weight":30},
    {"index":16101,"partsType":6,"renderFileName":"TRifle","bulletAtt":20,"magazineCapacity":30,"weight":20,"isDualShotAble":1},
    {"index":16102,"partsType":6,"renderFileName":"TRocket","explosionAtt":50,"magazineCapacity":6,"weight":40},
    {"index":16103,"partsType":6,"renderFileName":"TShotgun","bulletAtt":12,"weight":25},
    {"index":16104,"partsType":6,"renderFileName":"TBeam","plasmaAtt":15,"weight":25},
    {"index":16105,"partsType":6,"renderFileName":"riple_1","bulletAtt":18,"weight":18,"isDualShotAble":1},
    {"index":17001,"partsType":7,"renderFileName":"TShield","bulletDef":10,"weight":30},
    {"index":18001,"partsType":8,"renderFileName":"TSaber","meleeDmg":30,"weight":10},
    {"index":18002,"partsType":8,"renderFileName":"TSaber","meleeDmg":55,"weight":12},
    {"index":14005,"partsType":4,"renderFileName":"TLeg"},{"index":12005,"partsType":2,"renderFileName":"TBody"},
    {"index":11005,"partsType":1,"renderFileName":"THead"},{"index":13005,"partsType":3,"renderFileName":"TLarm,TRarm"}
  ]})";

  testsupport::TempDir root;
  std::string oldRoot;
};
