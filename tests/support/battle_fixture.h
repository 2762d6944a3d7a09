#pragma once
// A battle in the test map "Scenes/TestMap": a 100 x 100 ground (x and z from -50 to 50) walled
// round, a wall "Wall_Center" from x 19 to 21 and z -10 to 10, a block at (-25, -25), a camera with
// the listener at (0, 24, -24) and the BattleScene. The game's resources are used as they are,
// except that the test mechs of tests/fixtures/mech stand in for the real part models.
#include <filesystem>
#include <string>

#include "battle/battle_scene.h"
#include "engine/audio_listener.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "units/unit_test_support.h"

class BattleTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    namespace fs = std::filesystem;
    const fs::path game = oldRoot;
    const fs::path fixture = fs::path(STEELRANK_TEST_DIR) / "fixtures/mech";
    for (const auto& entry : fs::directory_iterator(game)) {
      const std::string name = entry.path().filename().string();
      if (IsFixtureFolder(name)) LinkTree(entry.path(), battleRoot.path() / name);
      else fs::create_directory_symlink(entry.path(), battleRoot.path() / name);
    }
    for (const char* sub : {"Mech_object", "MechAni", "Materials", "Unit"}) LinkTree(fixture / sub, battleRoot.path() / sub);
    engine::Resources::SetRoot(battleRoot.path().string());

    ASSERT_TRUE(world->LoadScene("TestMap"));
    nav = world->GetSystem<engine::NavigationSystem>();
    ASSERT_TRUE(nav && nav->hasNavMesh());
    battle = world->FindObjectOfType<BattleScene>();
    ASSERT_NE(battle, nullptr);
    // The scene's own set-up and loop stay off: these tests place their units themselves.
    battle->setEnabled(false);
    battle->isReadyForBattle = true;
    SoundManager::instance()->Listener = world->FindObjectOfType<engine::AudioListener>();
  }

  // A standard test mech placed on the map, facing yaw degrees, in battle.
  Unit* Spawn(engine::Vector3 pos, float yaw = 0.f, TeamID team = TeamID::soloTeam, bool ai = true) {
    Unit* u = MakeStandardUnit();
    u->transform().setPosition(pos);
    u->transform().setEulerAngles({0.f, yaw, 0.f});
    u->teamID = team;
    u->isAIControl = ai;
    u->SetBattleScene(battle);
    engine::Physics::SyncTransforms();
    return u;
  }
  // The player's mech: not AI-driven, and the scene's main and focus unit.
  Unit* SpawnPlayer(engine::Vector3 pos, float yaw = 0.f, TeamID team = TeamID::blueTeam) {
    Unit* u = Spawn(pos, yaw, team, false);
    battle->mainUnit = u;
    battle->focusUnit = u;
    return u;
  }

  void StepSeconds(float seconds) { Step(static_cast<int>(seconds * 60.f + 0.5f)); }

  // Field sounds play only near the listener (about 28 units): moves it above pos.
  void ListenAt(engine::Vector3 pos) {
    if (auto* l = SoundManager::instance()->Listener.get()) l->transform().setPosition(pos + engine::Vector3(0.f, 10.f, 0.f));
  }

  BattleScene* battle = nullptr;
  engine::NavigationSystem* nav = nullptr;
  testsupport::TempDir battleRoot;

 private:
  static bool IsFixtureFolder(const std::string& name) {
    return name == "Mech_object" || name == "MechAni" || name == "Materials" || name == "Unit";
  }
  // Links every file under src into the same place under dst; files already there are replaced.
  static void LinkTree(const std::filesystem::path& src, const std::filesystem::path& dst) {
    namespace fs = std::filesystem;
    fs::create_directories(dst);
    for (const auto& entry : fs::directory_iterator(src)) {
      const fs::path target = dst / entry.path().filename();
      if (entry.is_directory()) {
        LinkTree(entry.path(), target);
      } else {
        fs::remove(target);
        fs::create_symlink(entry.path(), target);
      }
    }
  }
};
