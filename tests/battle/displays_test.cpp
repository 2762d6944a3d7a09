// The battle's status displays on the status HUD as the scene is assembled from its fragment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "battle/hud_free_area.h"
#include "battle/status_displays.h"
#include "core/object_pool_manager.h"
#include "data/template_manager.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/render.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "ui/ui_rank_info.h"
#include "support/battle_fixture.h"

using namespace engine;

namespace {
// Returns a type-erased setter, so fields of different component types can share one map. It
// captures the field by reference, so the scene that owns the field must outlive the setter. The
// result tells the caller whether the field ended up filled.
template <typename T>
std::function<bool(SceneObject*)> Bind(Ref<T>& field) {
  return [&field](SceneObject* o) {
    // A SceneObject field takes the object itself; any other type is looked up among the object's
    // components, and the field stays empty when the component is absent.
    if constexpr (std::is_same_v<T, SceneObject>) field = o;
    else field = o->GetComponent<T>();
    return static_cast<bool>(field);
  };
}
// A missing text becomes a readable string, so a comparison fails with a message instead of
// dereferencing null.
std::string TextOf(const Ref<Text>& t) { return t ? t->text : std::string("<no text>"); }
// Looks at the whole hierarchy, so a component under a hidden parent counts as not shown, and so
// does a null one.
bool Shown(const Component* c) { return c && c->gameObject()->activeInHierarchy(); }
}  // namespace

// Gives each test a battle whose HUD fields are filled from the real template and fragment. A path
// or component that drifts away from the code therefore fails here, before a test reads the
// display.
class DisplaysTest : public BattleTest {
 protected:
  // The order matters: the base fixture makes the world and battle, the HUD is instantiated under
  // its canvas, the fields are then found inside that HUD, and one step runs with the camera in
  // place before the test body starts.
  void SetUp() override {
    BattleTest::SetUp();
    if (HasFatalFailure()) return;
    // The HUD as it is drawn: a world nothing draws leaves out where floating pieces avoid the panels.
    world->GetSystem<RenderSystem>()->setDrawn(true);
    SceneObject* canvas = world->CreateObject("BattleCanvas");
    canvas->setLayer(5);
    canvas->AddComponent<Canvas>();
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    // The canvas scales against 1920 by 1080, the same 1080 that the plate tests divide the screen
    // height by.
    scaler->uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1920.f, 1080.f};
    hud = Instantiate("UI/HUD_Status", &canvas->transform());
    ASSERT_NE(hud, nullptr);
    AssignFieldsFromFragment();
    battle->mainCamera = Camera::main();
    ASSERT_TRUE(battle->mainCamera);
    Step();
  }

  // Reads tools/battle_hud/status.json the way the map generator does and hands the scene its HUD.
  void AssignFieldsFromFragment() {
    // The path is built from the test directory macro rather than from the working directory.
    std::ifstream in(std::filesystem::path(STEELRANK_TEST_DIR) / "../tools/battle_hud/status.json");
    ASSERT_TRUE(in) << "the status fragment";
    nlohmann::json frag = nlohmann::json::parse(in);
    EXPECT_EQ(frag["template"], "UI/HUD_Status");
    BattleScene& b = *battle;
    auto one = [](auto& field) { return Bind(field); };
    // The keys must match the fragment's names exactly. The loop below rejects a name that is
    // absent from this table, and the check after it reports a table entry that the fragment
    // leaves out, so a new HUD field has to be added on both sides.
    std::map<std::string, std::function<bool(SceneObject*)>> fields = {
        {"uiMyInfo", one(b.uiMyInfo)}, {"panel_myInfo", one(b.panel_myInfo)}, {"uiEnemyInfo", one(b.uiEnemyInfo)},
        {"uiCoreInfo", one(b.uiCoreInfo)}, {"timeLimitText", one(b.timeLimitText)},
        {"killUnitCount", one(b.killUnitCount)}, {"destroyUnitInfo", one(b.destroyUnitInfo)},
        {"banner_combo", one(b.banner_combo)}, {"banner_hit", one(b.banner_hit)}, {"banner_dmg", one(b.banner_dmg)},
        {"uiEndBanner", one(b.uiEndBanner)}, {"uiTimeOverBanner", one(b.uiTimeOverBanner)},
        {"uiVictoryBanner", one(b.uiVictoryBanner)}, {"uiWaveBanner", one(b.uiWaveBanner)},
        {"uiStartCounter", one(b.uiStartCounter)}, {"uiPanelReload", one(b.uiPanelReload)},
        {"defenseGoalTextObj", one(b.defenseGoalTextObj)}, {"defenseGoalLabel", one(b.defenseGoalLabel)},
        {"defenseWaveText", one(b.defenseWaveText)}, {"defenseRemainEnemyText", one(b.defenseRemainEnemyText)}};
    std::set<std::string> seen;
    for (const auto& [name, path] : frag["fields"].items()) {
      seen.insert(name);
      // The rank list is an array of paths rather than a single one, so it bypasses the table. The
      // array's order becomes the order of the rows.
      if (name == "topRankList") {
        b.topRankList.clear();
        for (const auto& p : path) {
          Transform* t = hud->transform().Find(p.get<std::string>());
          ASSERT_NE(t, nullptr) << p;
          b.topRankList.emplace_back(t->gameObject()->GetComponent<UIRankInfo>());
          EXPECT_TRUE(b.topRankList.back()) << p;
        }
        continue;
      }
      auto it = fields.find(name);
      ASSERT_NE(it, fields.end()) << "unexpected field " << name;
      Transform* t = hud->transform().Find(path.get<std::string>());
      ASSERT_NE(t, nullptr) << name << " at " << path;
      // A missing component is only an EXPECT, so one run reports every field that lacks one; a
      // missing path stops the helper at once.
      EXPECT_TRUE(it->second(t->gameObject())) << name << " at " << path << " lacks its component";
    }
    for (const auto& [name, f] : fields) EXPECT_TRUE(seen.count(name)) << name << " is not in the fragment";
    EXPECT_EQ(b.topRankList.size(), 5u);
  }

  // The one active pooled object of the type (there must be exactly one).
  template <typename T>
  T* TheActive(const std::string& path) {
    // The pool's count and the search below check each other. The name is compared as a prefix, so
    // whatever follows the path in a pooled object's name is ignored. The result is null when
    // nothing active matches, and callers assert on it.
    EXPECT_EQ(ObjectPoolManager::instance()->GetCountObjectType(path), 1) << path;
    for (T* c : world->FindObjectsOfType<T>())
      if (c->gameObject()->activeInHierarchy() && c->gameObject()->name().rfind(path, 0) == 0) return c;
    return nullptr;
  }

  // Takes a plate from the pool and binds it to the unit and the main camera. It returns null if
  // the pool gives nothing or the object has no UIHpInfo, so callers assert before using it.
  UIHpInfo* BindPlate(const std::string& path, Unit* unit) {
    SceneObject* obj = ObjectPoolManager::instance()->GetObject(path, true, true);
    if (!obj) return nullptr;
    auto* plate = obj->GetComponent<UIHpInfo>();
    if (plate) plate->SetMainUnitInfo(unit, battle->mainCamera.get());
    return plate;
  }

  Vector3 ScreenPointOf(Unit* u) const { return battle->mainCamera->WorldToScreenPoint(u->transform().position()); }

  // This is a running total, so a test that cares about new plays takes a count first and
  // subtracts it.
  int Plays(const char* clip) { return world->GetSystem<AudioSystem>()->nullBackend()->CountPlays(clip); }

  SceneObject* hud = nullptr;
};

// The sign of the value picks the look: positive is damage, zero is a block and negative is a
// repair. Only positive damage depends on whose mech was hit.
TEST_F(DisplaysTest, DamageNumbersShowBlockRepairsAndWhoseMechWasHit) {
  struct Case {
    bool player;
    int damage;
    const char* text;
    Color color;
  };
  // A repair of -40 reads "40" in green on either side, while 25 points of damage are red on the
  // player and white on another unit.
  const Case cases[] = {{true, 25, "25", Color::red()},      {false, 25, "25", Color::white()},
                        {false, 0, "Block", Color::white()}, {true, -40, "40", Color::green()},
                        {false, -40, "40", Color::green()}};
  for (const Case& c : cases) {
    Unit* u = c.player ? SpawnPlayer({0.f, 0.f, 0.f}) : Spawn({4.f, 0.f, 4.f});
    battle->ShowDamageNum(u, c.damage);
    auto* num = TheActive<DamageNumObj>("UI/DamageNum");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(TextOf(num->damageNumText), c.text) << c.damage;
    EXPECT_EQ(num->damageNumText->color, c.color) << c.damage << (c.player ? " on the player" : " on another");
    // The record keeps the signed value, -40 for a repair, although the text drops the sign.
    EXPECT_EQ(battle->shownDamageNums.back().damageVal, c.damage);
    // The two waits add up to 0.55 s and so straddle the half-second life of a number.
    StepSeconds(0.45f);
    EXPECT_TRUE(Shown(num));
    StepSeconds(0.1f);
    EXPECT_FALSE(Shown(num)) << "back to the pool after half a second";
    // The unit goes before the next case. The number is already back in the pool, which keeps the
    // exactly-one check in TheActive true for each round.
    Destroy(u->gameObject());
    Step();
  }
}

TEST_F(DisplaysTest, PlatesAndFloatingTextsSitAtTheCamerasScreenPointOfTheirUnit) {
  Unit* player = SpawnPlayer({3.f, 0.f, 2.f});
  Unit* enemy = Spawn({-6.f, 0.f, 4.f});
  UIHpInfo* mine = BindPlate("UI/HpInfo_me", player);
  ASSERT_NE(mine, nullptr);
  battle->AddHpInfoObject(enemy);
  ASSERT_TRUE(enemy->uiHpInfo);
  UIHpInfo* theirs = enemy->uiHpInfo.get();
  EXPECT_EQ(player->uiHpInfo.get(), mine);
  ASSERT_NE(UILayout::RootCanvasOf(*mine->gameObject()), nullptr);
  EXPECT_TRUE(UILayout::RootCanvasOf(*mine->gameObject())->isScreenSpace()) << "plates are placed in screen pixels";

  // At a height of 1080 the ratio is 1 and the plate has full scale. At 540 it is 0.5, giving 0.5
  // * 0.15 + 0.85 = 0.925, so plates shrink far less than the screen does, while their offset of
  // 220 pixels halves to 110.
  const float ratio = static_cast<float>(Screen::height()) / 1080.f;
  EXPECT_FLOAT_EQ(mine->transform().localScale().x, ratio * 0.15f + 0.85f);
  auto expectAbove = [&](UIHpInfo* plate, Unit* u) {
    // Layout is brought up to date first, because the rectangle read below depends on it.
    Canvas::ForceUpdateCanvases();
    const Vector3 sp = ScreenPointOf(u);
    const Vector3 at = plate->transform().position();
    EXPECT_NEAR(at.x, sp.x, 0.01f);
    EXPECT_NEAR(at.y, sp.y + ratio * 220.f, 0.01f);
    EXPECT_FLOAT_EQ(at.z, -10.f);
    // Drawn there too: the laid-out rectangle is centred on that point.
    auto r = UILayout::WorldRect(*plate->gameObject());
    ASSERT_TRUE(r);
    // The transform's position alone would not reveal a pivot or anchor that shifts the drawn box,
    // so the centre of the box is compared as well, with a looser tolerance.
    EXPECT_NEAR(r->x + r->width / 2.f, sp.x, 0.5f);
    EXPECT_NEAR(r->y + r->height / 2.f, sp.y + ratio * 220.f, 0.5f);
  };
  Step();
  expectAbove(mine, player);
  expectAbove(theirs, enemy);
  // Moving the unit after binding shows that the plate is placed again on a later pass, not just
  // once when it is bound.
  player->transform().setPosition({-2.f, 0.f, -5.f});
  Step();
  expectAbove(mine, player);

  // The player's plate is drawn over the plates round it, though it was taken from the pool first.
  engine::Transform& plates = *mine->transform().parent();
  // Later siblings are drawn on top within a canvas, so the last index means the front.
  EXPECT_EQ(mine->transform().GetSiblingIndex(), plates.childCount() - 1);

  // A unit up under the top panels: its plate moves down clear of them rather than under them.
  enemy->transform().setPosition({-14.f, 0.f, 14.f});
  Step();
  Canvas::ForceUpdateCanvases();
  // With no blocked rectangles the clearance check below would pass without proving anything.
  ASSERT_FALSE(battle->HudBlockedRects().empty());
  auto plate = hud_free_area::PieceRect(*theirs->gameObject());
  ASSERT_TRUE(plate);
  EXPECT_TRUE(hud_free_area::IsClear(*plate, battle->HudBlockedRects()));
  // Screen y grows upwards, so a smaller value means the plate was pushed down from its usual
  // height by more than half a pixel.
  EXPECT_LT(theirs->transform().position().y, ScreenPointOf(enemy).y + ratio * 220.f - 0.5f);
  EXPECT_TRUE(theirs->showObject->activeSelf());
  // Where nothing draws, the plate is not placed (it stays where it was) but still shows.
  world->GetSystem<RenderSystem>()->setDrawn(false);
  const Vector3 before = theirs->transform().position();
  enemy->transform().setPosition({-10.f, 0.f, 8.f});
  Step();
  EXPECT_EQ(theirs->transform().position(), before);
  EXPECT_TRUE(theirs->showObject->activeSelf());
  world->GetSystem<RenderSystem>()->setDrawn(true);
  // The enemy returns to its first spot with drawing on again, before its screen point is measured
  // for the messages.
  enemy->transform().setPosition({-6.f, 0.f, 4.f});
  Step();

  // A message at the unit's point; damage numbers scattered by -100..99 pixels around it.
  battle->ShowMessageObj(enemy, "EMP", Color32(0, 138, 255, 255));
  auto* msg = TheActive<DamageNumObj>("UI/DamageMsg");
  ASSERT_NE(msg, nullptr);
  const Vector3 sp = ScreenPointOf(enemy);
  // A message sits on the unit's point itself, without the 220 pixel lift that plates get.
  EXPECT_EQ(msg->transform().position(), Vector3(sp.x, sp.y, -10.f));
  EXPECT_EQ(TextOf(msg->damageNumText), "EMP");
  // Compared in 8-bit channels, so float rounding of values such as 138 / 255 does not matter.
  EXPECT_EQ(Color32::From(msg->damageNumText->color), Color32(0, 138, 255, 255));
  std::set<int> dx;
  for (int i = 0; i < 40; ++i) battle->ShowDamageNum(enemy, 10);
  for (DamageNumObj* n : world->FindObjectsOfType<DamageNumObj>()) {
    // Inactive pooled objects keep old positions, and the message uses the same component type, so
    // both are left out of the scatter check.
    if (!n->gameObject()->activeInHierarchy() || n == msg) continue;
    const Vector3 p = n->transform().position();
    const float ox = p.x - sp.x, oy = p.y - sp.y;
    EXPECT_GE(ox, -100.f);
    EXPECT_LE(ox, 99.f);
    EXPECT_GE(oy, -100.f);
    EXPECT_LE(oy, 99.f);
    EXPECT_FLOAT_EQ(ox, std::round(ox)) << "whole pixels";
    EXPECT_FLOAT_EQ(p.z, -10.f);
    dx.insert(static_cast<int>(ox));
  }
  // Forty numbers over 200 possible whole offsets will repeat a few, so the bound is loose; a
  // fixed offset would leave just one entry in the set.
  EXPECT_GT(dx.size(), 10u) << "scattered";
  StepSeconds(1.1f);
  EXPECT_FALSE(Shown(msg)) << "a message lives a second";
}

TEST_F(DisplaysTest, PlateShowsPointsAboveZeroFollowsTheCameraAndLeavesWithItsUnit) {
  Unit* enemy = Spawn({2.f, 0.f, 6.f});
  enemy->nickname = "rival";
  enemy->nationFlag = "jp";
  UIHpInfo* plate = BindPlate("UI/HpInfo_enemy", enemy);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(TextOf(plate->nickName), "rival");
  EXPECT_EQ(plate->nationFlag->sprite, "jp");
  EXPECT_FALSE(plate->pointText->gameObject()->activeSelf()) << "0 points: no points on the plate";
  enemy->energyPoint = 37;
  // The points text is refreshed through this call, which also switches it on once the value is
  // above zero.
  battle->UpdateHpInfoPoint(enemy);
  EXPECT_TRUE(plate->pointText->gameObject()->activeSelf());
  EXPECT_EQ(TextOf(plate->pointText), "37");
  Step();
  EXPECT_EQ(TextOf(plate->hpText), std::to_string(enemy->curHP));

  // A bot's plate carries no flag.
  UnitBot* bot = world->CreateObject("Bot")->AddComponent<UnitBot>();
  SceneObject* botPlateObj = ObjectPoolManager::instance()->GetObject("UI/HpInfo_enemy", true, true);
  auto* botPlate = botPlateObj->GetComponent<UIHpInfo>();
  // Bots are bound through a separate method, which must also set the bot's link back to its
  // plate.
  botPlate->SetBotUnitInfo(bot, battle->mainCamera.get());
  EXPECT_FALSE(Shown(botPlate->nationFlag.get()));
  EXPECT_EQ(bot->uiHpInfo.get(), botPlate);

  // The plates disappear while the main camera's object is off (the defense overview).
  battle->mainCamera->gameObject()->SetActive(false);
  Step();
  EXPECT_FALSE(plate->showObject->activeSelf());
  battle->mainCamera->gameObject()->SetActive(true);
  Step();
  // One step brings the plate back without binding it again, so the camera being off hides it but
  // does not release it.
  EXPECT_TRUE(plate->showObject->activeSelf());

  // The unit is only marked dead and its object still exists, so the plate has to react to the
  // flag rather than to a destroyed object.
  enemy->isAlive = false;
  Step();
  EXPECT_FALSE(Shown(plate)) << "a dead unit's plate goes back to the pool";
  EXPECT_FALSE(plate->currentUnit);
  // Handed out again it waits for its new unit instead of leaving for the old one.
  Unit* next = Spawn({-3.f, 0.f, 3.f});
  UIHpInfo* again = BindPlate("UI/HpInfo_enemy", next);
  // The pool must hand out the very same object, otherwise the checks below would say nothing
  // about state left over from the dead unit.
  EXPECT_EQ(again, plate);
  Step(3);
  EXPECT_TRUE(Shown(plate));
  // The dead unit's stale plate is not touched for it any more.
  enemy->energyPoint = 99;
  // The new unit has no points, so the text would appear with 99 only if the dead unit still
  // reached this plate.
  battle->UpdateHpInfoPoint(enemy);
  EXPECT_FALSE(plate->pointText->gameObject()->activeSelf());
}

TEST_F(DisplaysTest, DelayedBarWaitsTwentyPassesThenFallsAHundredthPerPass) {
  Unit* enemy = Spawn({2.f, 0.f, 6.f});
  UIHpInfo* plate = BindPlate("UI/HpInfo_enemy", enemy);
  ASSERT_NE(plate, nullptr);
  Step();
  EXPECT_FLOAT_EQ(plate->hpGauge_ex->fillAmount, 1.f);
  enemy->curHP = enemy->maxHP / 2;
  // Taken from the halved integer rather than written as 0.5, since an odd maxHP rounds down.
  const float half = static_cast<float>(enemy->curHP) / static_cast<float>(enemy->maxHP);
  Step();
  EXPECT_FLOAT_EQ(plate->hpGauge->fillAmount, half) << "the bar drops at once";
  EXPECT_FLOAT_EQ(plate->hpGauge_ex->fillAmount, 1.f);
  // The pass that dropped the main bar counts as the first of the twenty, so nineteen more
  // complete the wait and the next one moves the delayed bar to 0.99.
  Step(19);
  EXPECT_FLOAT_EQ(plate->hpGauge_ex->fillAmount, 1.f) << "20 passes of waiting";
  Step();
  EXPECT_NEAR(plate->hpGauge_ex->fillAmount, 0.99f, 1e-4f);
  Step(9);
  EXPECT_NEAR(plate->hpGauge_ex->fillAmount, 0.90f, 1e-4f);
  // Sixty more passes at a hundredth each would reach 0.30 from 0.90, so this also proves that the
  // fall stops at the main bar. The tolerance allows it to stop up to one step away.
  Step(60);
  EXPECT_NEAR(plate->hpGauge_ex->fillAmount, half, 0.011f) << "it settles on the bar";
  EXPECT_EQ(plate->hpGauge->type, ImageType::Filled);
}

// The number approaches the real HP by a step that shrinks with the remaining gap, while the test
// follows it one pass at a time.
TEST_F(DisplaysTest, PanelHpNumberCountsDownInFallingSteps) {
  Unit* player = SpawnPlayer({0.f, 0.f, 0.f});
  player->nickname = "pilot";
  player->maxHP = player->curHP = 5000;
  player->energyPoint = 120;
  player->lastPoint = 800;
  battle->currentBattleType = BattleType::ranking;
  UIMyInfo* panel = battle->uiMyInfo.get();
  panel->battleScene = battle;
  panel->SetMainUnit(player);
  EXPECT_EQ(TextOf(panel->nickname), "pilot");
  EXPECT_EQ(TextOf(panel->hpValue), "5000/5000");
  EXPECT_EQ(TextOf(panel->rankValue), "999th");
  // In a ranking battle the current points are followed by lastPoint in brackets.
  EXPECT_EQ(TextOf(panel->pointValue), "120 (800)");

  player->curHP = 3000;
  // The gap of 2000 first closes by 1000, then by hundreds from 4000 to 3100, then by tens from
  // 3100 to 3010. The last 10 go in one pass, and the repeated final entry checks that the number
  // then rests.
  std::vector<std::string> expected = {"4000/5000"};
  for (int v = 3900; v >= 3100; v -= 100) expected.push_back(std::to_string(v) + "/5000");
  for (int v = 3090; v >= 3010; v -= 10) expected.push_back(std::to_string(v) + "/5000");
  expected.push_back("3000/5000");
  expected.push_back("3000/5000");
  std::vector<std::string> shown;
  for (size_t i = 0; i < expected.size(); ++i) {
    Step();
    shown.push_back(TextOf(panel->hpValue));
  }
  // Comparing whole lists makes a failure print the complete sequence, not just the first wrong
  // value.
  EXPECT_EQ(shown, expected);
  EXPECT_FLOAT_EQ(panel->hpGuage->fillAmount, 0.6f);

  // Outside ranking the points stand alone; the rank part can be hidden.
  battle->currentBattleType = BattleType::friendly;
  player->energyPoint = 5;
  Step();
  EXPECT_EQ(TextOf(panel->pointValue), "5");
  panel->SetRankInfoActive(false);
  EXPECT_FALSE(panel->rankInfoObj->activeSelf());

  // The core panel, bound while hidden, counts once it is shown.
  UnitBot* core = world->CreateObject("Core")->AddComponent<UnitBot>();
  core->maxHP = core->curHP = 2000;
  UIMyInfo* corePanel = battle->uiCoreInfo.get();
  corePanel->SetCoreUnit(core);
  EXPECT_EQ(TextOf(corePanel->hpValue), "2000/2000");
  core->curHP = 1500;
  // A hidden panel does not count, so the text keeps the value written when the core was bound.
  Step(3);
  EXPECT_EQ(TextOf(corePanel->hpValue), "2000/2000");
  corePanel->gameObject()->SetActive(true);
  Step(3);
  // 2000 - 4 * 100 = 1600, which is one pass more than the three steps taken since the panel was
  // shown.
  EXPECT_EQ(TextOf(corePanel->hpValue), "1600/2000") << "four passes of 100";
}

TEST_F(DisplaysTest, KillFeedListsFiveNewestFirstAndStartsAgainAfterHiding) {
  UIDestroyUnitInfo* feed = battle->destroyUnitInfo.get();
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  const char* flags[] = {"kr", "jp", "us", "de", "fr", "gb"};
  for (int i = 0; i < 6; ++i) {
    battle->AddDestroyUnitInfo(names[i], flags[i]);
    // Kills come faster than the feed's three seconds run out, so it stays up through the whole
    // loop.
    StepSeconds(0.5f);
  }
  EXPECT_EQ(battle->shownKills.size(), 6u) << "every kill is recorded";
  // The list keeps the order of arrival and the rows show it reversed, so row 0 holds "e", the
  // last one accepted. With five names listed, a further kill goes to shownKills alone.
  EXPECT_EQ(feed->nameList, (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "the sixth is not listed";
  EXPECT_EQ(TextOf(feed->nickName[0]), "e");
  EXPECT_EQ(TextOf(feed->nickName[4]), "a");
  EXPECT_EQ(feed->nationFlag[0]->sprite, "fr");
  for (const auto& row : feed->openObj) EXPECT_TRUE(row->activeSelf());
  ASSERT_TRUE(feed->boxImage);
  // The box grows with its rows: 42.5 + 45 * 5 = 267.5 when full and 87.5 for a single row.
  EXPECT_FLOAT_EQ(feed->GetComponent<RectTransform>()->rect().height, 42.5f + 45.f * 5);
  EXPECT_GT(feed->curWidth, 0.f);
  EXPECT_FLOAT_EQ(feed->GetComponent<RectTransform>()->rect().width, feed->curWidth);

  // The sixth kill did not restart the timer: 3 s after the fifth the feed hides.
  StepSeconds(2.1f);
  EXPECT_FALSE(Shown(feed));
  EXPECT_TRUE(feed->nameList.empty());
  battle->AddDestroyUnitInfo("g", "it");
  EXPECT_TRUE(Shown(feed));
  EXPECT_EQ(feed->nameList, (std::vector<std::string>{"g"}));
  EXPECT_TRUE(feed->openObj[0]->activeSelf());
  EXPECT_FALSE(feed->openObj[1]->activeSelf());
  EXPECT_FLOAT_EQ(feed->GetComponent<RectTransform>()->rect().height, 42.5f + 45.f);
  // Each kill keeps it up three more seconds.
  StepSeconds(2.f);
  battle->AddDestroyUnitInfo("h", "kr");
  // By now 4.5 s have passed since "g", so only the restart by "h" can still hold the feed up; 0.6
  // s later "h" has run out too.
  StepSeconds(2.5f);
  EXPECT_TRUE(Shown(feed));
  EXPECT_EQ(TextOf(feed->nickName[0]), "h");
  StepSeconds(0.6f);
  EXPECT_FALSE(Shown(feed));
}

TEST_F(DisplaysTest, CountdownStartsTheBattleInRealTimeWhileTheGameIsStopped) {
  UIStartCounter* counter = battle->uiStartCounter.get();
  counter->battleScene = battle;
  counter->count = 3;
  battle->isReadyForBattle = false;
  // With game time stopped, only a countdown that runs on unscaled time can advance.
  Time::setTimeScale(0.f);
  const int clicks = Plays("se_click_01");
  counter->Show();
  std::vector<std::string> counts = {TextOf(counter->countText)};
  // Half a second of offset puts the samples at 1.5 s and 2.5 s, in the middle of a number rather
  // than on the moment it changes.
  StepSeconds(0.5f);
  for (int s = 0; s < 2; ++s) {
    StepSeconds(1.f);
    counts.push_back(TextOf(counter->countText));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(Plays("se_click_01") - clicks, 3);
  EXPECT_FALSE(battle->isReadyForBattle);
  // This reaches 2.9 s, just short of the end; the next wait crosses 3 s, where the battle becomes
  // ready and the counter gives way to its next banner.
  StepSeconds(0.4f);
  EXPECT_FALSE(battle->isReadyForBattle);
  StepSeconds(0.15f);
  EXPECT_TRUE(battle->isReadyForBattle);
  EXPECT_FALSE(Shown(counter));
  ASSERT_TRUE(counter->nextBanner);
  EXPECT_TRUE(Shown(counter->nextBanner.get()));
  EXPECT_EQ(Plays("se_battleStart"), 1);
  // The time scale is global state, so it is put back for the tests that follow.
  Time::setTimeScale(1.f);
}

TEST_F(DisplaysTest, ComboCountsHitsWithinItsWindowAndKeepsTheBest) {
  UIComboEffect* combo = battle->banner_combo.get();
  // The waits below are multiples of this window, so they need it to be positive.
  ASSERT_GT(combo->disableDelayTime, 0.f);
  for (int i = 0; i < 3; ++i) {
    battle->ShowBanner(BattleBanner::combo);
    // The hits span more than two windows in total, so the count reaches 3 only if each hit
    // restarts the window.
    StepSeconds(combo->disableDelayTime * 0.8f);
  }
  EXPECT_TRUE(Shown(combo));
  EXPECT_EQ(TextOf(combo->comboText), "3 COMBO");
  EXPECT_EQ(combo->maxComboCount, 3);
  // Together with the last wait in the loop this makes 1.1 windows since the third hit.
  StepSeconds(combo->disableDelayTime * 0.3f);
  EXPECT_FALSE(Shown(combo)) << "the window lapsed";
  EXPECT_EQ(combo->comboCount, 0);
  battle->ShowBanner(BattleBanner::combo);
  EXPECT_EQ(TextOf(combo->comboText), "1 COMBO");
  // Lapsing clears the running count but not the best one, and a new combo of 1 does not lower it.
  EXPECT_EQ(combo->maxComboCount, 3);

  // The hit and damage flashes go after their own time; a flash without one stays.
  for (BattleBanner b : {BattleBanner::hit, BattleBanner::dmg}) {
    UIShowingEffect* flash = (b == BattleBanner::hit ? battle->banner_hit : battle->banner_dmg).get();
    ASSERT_GT(flash->disableDelayTime, 0.f);
    battle->ShowBanner(b);
    EXPECT_TRUE(Shown(flash));
    StepSeconds(flash->disableDelayTime + 0.05f);
    EXPECT_FALSE(Shown(flash));
    // Zero means no timed hiding, so the same flash must now outlast a two-second wait.
    flash->disableDelayTime = 0.f;
    flash->Show();
    StepSeconds(2.f);
    EXPECT_TRUE(Shown(flash));
  }
}

TEST_F(DisplaysTest, BannersBackdropAndKillCount) {
  UIBanner* wave = battle->uiWaveBanner.get();
  wave->SetMessage("WAVE 2 START");
  // An empty message leaves the earlier text in place.
  wave->SetMessage("");
  EXPECT_EQ(TextOf(wave->message), "WAVE 2 START");
  const int shots = Plays("se_shotDown");
  wave->Show();
  EXPECT_EQ(Plays("se_shotDown") - shots, 1);
  EXPECT_TRUE(Shown(wave));
  StepSeconds(wave->delayTime - 0.1f);
  EXPECT_TRUE(Shown(wave));
  StepSeconds(0.2f);
  EXPECT_FALSE(Shown(wave));
  // These texts are not set by the test; they come with the HUD.
  EXPECT_EQ(TextOf(battle->uiEndBanner->message), "DESTROYED");
  EXPECT_EQ(TextOf(battle->uiTimeOverBanner->message), "TIME OVER");
  EXPECT_EQ(TextOf(battle->uiVictoryBanner->message), "VICTORY");

  battle->uiPanelReload->Show();
  EXPECT_TRUE(Shown(battle->uiPanelReload.get()));
  StepSeconds(1.05f);
  EXPECT_FALSE(Shown(battle->uiPanelReload.get()));

  Unit* player = SpawnPlayer({0.f, 0.f, 0.f});
  player->temp_destroyCount = 4;
  battle->UpdateKillCount();
  EXPECT_EQ(TextOf(battle->killUnitCount), "4");
  // The new count of 5 is ignored once the player is dead, so the label keeps the last value from
  // when it was alive.
  player->isAlive = false;
  player->temp_destroyCount = 5;
  battle->UpdateKillCount();
  EXPECT_EQ(TextOf(battle->killUnitCount), "4") << "a destroyed mech's count stays";
}

TEST_F(DisplaysTest, RankRowsShowRankNameFlagAndCountryCodes) {
  // The country codes must be loaded before a country row can turn "kr" into its three-letter
  // code.
  ASSERT_TRUE(TemplateManager::instance().LoadCountryCodeTemplate());
  UIRankInfo* row = battle->topRankList[0].get();
  row->UpdateRankUserInfo(ArenaUserSimpleInfo(1, 5230, "ace", "jp"));
  EXPECT_EQ(TextOf(row->nickNameLabel), "1. ace");
  EXPECT_EQ(TextOf(row->pointLabel), "5230");
  EXPECT_EQ(row->nationFlag->sprite, "jp");
  EXPECT_EQ(row->userName, "ace");

  row->UpdateRankCountryInfo(2, 900, "kr");
  EXPECT_EQ(TextOf(row->nickNameLabel), "2. " + TemplateManager::instance().GetCountryCode3("kr"));
  // UNI is what an unknown country gets, so this rules out that the label check above passed
  // merely because both sides fell back to it.
  EXPECT_NE(TemplateManager::instance().GetCountryCode3("kr"), "UNI");
  EXPECT_EQ(row->nationFlag->sprite, "kr");
  // An unknown code falls back in both places, the label to UNI and the flag to "un".
  row->UpdateRankCountryInfo(3, 10, "zz");
  EXPECT_EQ(TextOf(row->nickNameLabel), "3. UNI");
  EXPECT_EQ(row->nationFlag->sprite, "un");
}
