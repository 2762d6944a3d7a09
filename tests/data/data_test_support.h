/*
 * Isolates data tests from the machine and from each other. SetUp resets both singletons, loads
 * the item table into the new template manager, points the fake platform at a unique folder and
 * redirects the log into a list; TearDown undoes this in an order that silences the log first.
 * Tests then work through the accessors, which go to the current manager instance, so they stay
 * usable after a test resets the manager to imitate a restart.
 */
#pragma once
// Shared set-up of the data tests: a fresh temporary data folder per test, fresh managers and a
// small item table with the six starting items and a few more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/platform.h"

namespace data_test {

// The cast is unchecked, so the test program must have a FakePlatform installed before this is
// called. It returns a reference, and changes to it are seen by the code under test.
inline engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }

// index, name, icon, render, partsType, isDualShotAble, durability, weight, moveSpeed,
// magazineCapacity, bulletAtt, explosionAtt, plasmaAtt, meleeDmg, bulletDef, explosionDef, plasmaDef
inline constexpr const char* kItemTable = R"({"itemParamList":[
 {"index":11001,"name":"Head A","iconFileName":"icon_h1","renderFileName":"head_01","partsType":1,"isDualShotAble":0,
  "durability":400,"weight":10,"moveSpeed":0,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,"plasmaAtt":0,
  "meleeDmg":0,"bulletDef":3,"explosionDef":2,"plasmaDef":1},
 {"index":12001,"name":"Body A","iconFileName":"icon_b1","renderFileName":"body_01","partsType":2,"isDualShotAble":0,
  "durability":600,"weight":20,"moveSpeed":0,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,"plasmaAtt":0,
  "meleeDmg":0,"bulletDef":4,"explosionDef":0,"plasmaDef":0},
 {"index":13001,"name":"Arms A","iconFileName":"icon_a1","renderFileName":"arm_l_01,arm_r_01","partsType":3,
  "isDualShotAble":0,"durability":300,"weight":8,"moveSpeed":0,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,
  "plasmaAtt":0,"meleeDmg":0,"bulletDef":0,"explosionDef":0,"plasmaDef":0},
 {"index":14001,"name":"Leg A","iconFileName":"icon_l1","renderFileName":"leg_01","partsType":4,"isDualShotAble":0,
  "durability":500,"weight":25,"moveSpeed":2,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,"plasmaAtt":0,
  "meleeDmg":0,"bulletDef":0,"explosionDef":0,"plasmaDef":0},
 {"index":15001,"name":"Pack A","iconFileName":"icon_p1","renderFileName":"pack_01","partsType":5,"isDualShotAble":0,
  "durability":50,"weight":5,"moveSpeed":0,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,"plasmaAtt":0,
  "meleeDmg":0,"bulletDef":0,"explosionDef":0,"plasmaDef":0},
 {"index":16101,"name":"Rifle A","iconFileName":"icon_g1","renderFileName":"gun_01","partsType":6,"isDualShotAble":1,
  "durability":100,"weight":6,"moveSpeed":0,"magazineCapacity":60,"bulletAtt":30,"explosionAtt":0,"plasmaAtt":0,
  "meleeDmg":0,"bulletDef":2,"explosionDef":0,"plasmaDef":0},
 {"index":17001,"name":"Plasma B","iconFileName":"icon_g2","renderFileName":"gun_02","partsType":7,"isDualShotAble":1,
  "durability":0,"weight":6,"moveSpeed":0,"magazineCapacity":40,"bulletAtt":0,"explosionAtt":0,"plasmaAtt":25,
  "meleeDmg":0,"bulletDef":0,"explosionDef":0,"plasmaDef":0},
 {"index":18001,"name":"Sword A","iconFileName":"icon_s1","renderFileName":"sword_01","partsType":8,
  "isDualShotAble":0,"durability":0,"weight":7,"moveSpeed":0,"magazineCapacity":0,"bulletAtt":0,"explosionAtt":0,
  "plasmaAtt":0,"meleeDmg":120,"bulletDef":0,"explosionDef":0,"plasmaDef":0}
]})";

// Every data test starts from empty managers, the fixture table and its own data folder.
class DataTest : public ::testing::Test {
 protected:
  // The table is loaded after the reset, because it has to end up in the new TemplateManager. A
  // failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamText(kItemTable, "fixture").ok);
    std::string pattern = (std::filesystem::temp_directory_path() / "steelrank-data-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs the
    // string's writable buffer, and the final name is known only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    // A copy by value, taken before the fields below are changed, so that TearDown can restore the
    // whole platform with one assignment.
    m_oldPlatform = Fake();
    Fake().dataPath = m_folder;
    // A level of -1 lets saves through whatever the status is, so tests that are not about the
    // battery can write.
    Fake().batteryLevel = -1.f;
    Fake().batteryStatus = engine::BatteryStatus::Unknown;
    Fake().country = "KR";
    // Log lines are kept for the tests that check what the player's support would read.
    m_oldSink = engine::SetLogSink([this](engine::LogLevel, std::string_view text) { m_log.emplace_back(text); });
  }
  void TearDown() override {
    // The sink captures this object, so it is replaced before anything else is torn down; later
    // log lines then cannot reach a destroyed fixture.
    engine::SetLogSink(m_oldSink);
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    Fake() = m_oldPlatform;
    std::error_code ec;
    // The error_code overload reports a failed clean-up instead of throwing out of TearDown.
    std::filesystem::remove_all(m_folder, ec);
  }

  const std::string& folder() const { return m_folder; }
  // Tests append .bak or .tmp and a number to this path to reach the files that sit beside the
  // save.
  std::string SavePath() const { return m_folder + "/SaveData.es3"; }
  GameDataManager& manager() { return GameDataManager::instance(); }
  // Refers to the current manager's data. Fetch it again after a reset, as a reference taken
  // earlier belongs to the previous instance.
  GameData& gameData() { return GameDataManager::instance().gameData; }
  // Searches for a substring in the lines gathered since SetUp or the last ClearLog, at whatever
  // level they were logged.
  bool Logged(const std::string& part) const {
    for (const std::string& line : m_log) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  void ClearLog() { m_log.clear(); }

 private:
  std::string m_folder;
  engine::FakePlatform m_oldPlatform;
  engine::LogSink m_oldSink;
  std::vector<std::string> m_log;
};

}  // namespace data_test
