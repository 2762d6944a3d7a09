#pragma once
// A small battlefield for unit and field-object tests: the fixture mechs, the game's real field
// object and effect templates, a flat 100 x 100 navigation mesh with optional walls, and a battle
// scene that records what it was asked to show.
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "engine/layers.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "units/unit_test_support.h"

class BattleUnitTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path fixture = fs::path(STEELRANK_TEST_DIR) / "fixtures/mech";
    const fs::path real = fs::path(oldRoot);
    // The field objects are the game's own; the part models and their materials the fixture's.
    Merge("Prefabs", real / "Prefabs", fixture / "Prefabs");
    Merge("Materials", fixture / "Materials", real / "Materials");
    fs::create_directory_symlink(real / "Effect", root.path() / "Effect");

    engine::SceneObject* ground = world->CreateObject("Ground");
    auto* src = ground->AddComponent<engine::NavMeshSource>();
    src->center = {0.f, -0.5f, 0.f};
    src->size = {100.f, 1.f, 100.f};
    nav = world->GetSystem<engine::NavigationSystem>();
    ASSERT_TRUE(nav->BuildNavMesh());

    scene = world->CreateObject("BattleScene")->AddComponent<BattleScene>();
    // The scene's own set-up and loop stay off: these tests place their units themselves.
    scene->setEnabled(false);
  }

  // A solid wall: an obstacle for the navigation mesh and a collider on the "Wall" layer.
  void AddWall(engine::Vector3 center, engine::Vector3 size) {
    engine::SceneObject* wall = world->CreateObject("Wall");
    wall->setLayer(engine::Layers::NameToLayer("Wall"));
    wall->transform().setPosition(center);
    auto* src = wall->AddComponent<engine::NavMeshSource>();
    src->size = size;
    src->area = engine::NavArea::obstacle;
    wall->AddComponent<engine::BoxCollider>()->size = size;
    ASSERT_TRUE(nav->BuildNavMesh());
  }

  // A standard mech in the battle, at `pos`, facing `yaw`.
  Unit* MakeFighter(engine::Vector3 pos, TeamID team = TeamID::soloTeam, float yaw = 0.f, bool ai = false) {
    Unit* u = MakeStandardUnit();
    u->ResetParamData();
    u->teamID = team;
    u->isAIControl = ai;
    u->transform().setPosition(pos);
    u->transform().setEulerAngles({0.f, yaw, 0.f});
    u->SetBattleScene(scene);
    engine::Physics::SyncTransforms();  // scene queries see it where it now stands
    return u;
  }

  static void GiveActive(Unit* u, const std::vector<std::pair<ActiveSkillType, int>>& skills) {
    std::vector<SkillInfoPtr> infos;
    u->unitSaveData->equipActiveSkillList.clear();
    for (auto [type, level] : skills) {
      u->unitSaveData->equipActiveSkillList.push_back(type);
      infos.push_back(std::make_shared<SkillInfo>(static_cast<int>(type), level, 0));
    }
    u->SetActiveSkillList(infos);
    u->ResetParamData();
  }

  static void GivePassive(Unit* u, const std::vector<std::pair<PassiveSkillType, int>>& skills) {
    std::vector<SkillInfoPtr> infos;
    for (auto [type, level] : skills) infos.push_back(std::make_shared<SkillInfo>(static_cast<int>(type), level, 0));
    u->SetPassiveSkillList(infos);
    u->ResetParamData();
  }

  // HP a hit of `dmg` takes from `target` after its defence, as the damage rules compute it.
  static int64_t AfterDefence(Unit* target, int64_t dmg, DamageType type) {
    float def = static_cast<float>(target->GetDefPoint(type));
    float rate = def / (def + 100.f) * 100.f * 0.008f;
    return static_cast<int64_t>(static_cast<float>(dmg) * (1.f - rate));
  }

  // Active objects of a pool (-1 when the pool was never used).
  static int InUse(const char* path) { return ObjectPoolManager::instance()->GetCountObjectType(path); }

  // Steps until `done` holds or `maxFrames` pass; the number of frames stepped.
  template <typename F>
  int StepUntil(F&& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return i;
      Step();
    }
    return maxFrames;
  }

  static float Dist(engine::Vector3 a, engine::Vector3 b) { return engine::Vector3::Distance(a, b); }
  static float FlatDist(engine::Vector3 a, engine::Vector3 b) {
    return engine::Vector3::Distance({a.x, 0.f, a.z}, {b.x, 0.f, b.z});
  }

  engine::NavigationSystem* nav = nullptr;
  BattleScene* scene = nullptr;

 private:
  // Replaces the link `name` by a folder of links to the files of `first`, then those of
  // `second` that `first` lacks.
  void Merge(const char* name, const std::filesystem::path& first, const std::filesystem::path& second) {
    namespace fs = std::filesystem;
    const fs::path dir = root.path() / name;
    fs::remove(dir);
    fs::create_directory(dir);
    for (const fs::path& from : {first, second})
      for (const auto& entry : fs::directory_iterator(from))
        if (!fs::exists(fs::symlink_status(dir / entry.path().filename())))
          fs::create_symlink(entry.path(), dir / entry.path().filename());
  }
};
