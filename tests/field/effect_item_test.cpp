/*
 * Places pickup capsules in the battle and follows them from drop to pickup: which unit may claim
 * one, what it grants, and how it leaves the scene's list and returns to the pool. Single capsules
 * are set up by the fixture in a chosen kind, while the last two tests use the scene's own random
 * drop. Those check what holds for any kind, and then the share of each kind over many drops.
 */
#include <algorithm>
#include <string>

#include "core/object_pool_manager.h"
#include "data/template_manager.h"
#include "engine/audio.h"
#include "field/effect_item.h"
#include "support/battle_fixture.h"

class EffectItemTest : public BattleTest {
 protected:
  // Fetches the capsule inactive and gives it its place and scene before switching it on, so both
  // are set when it becomes active. It is then added to the scene's list by hand, as Listed looks
  // it up there. Returns null if the pool has no such prefab, so callers check before use.
  EffectItem* Place(const std::string& kind, engine::Vector3 pos) {
    engine::SceneObject* o = ObjectPoolManager::instance()->GetObject("Prefabs/instance_" + kind, false);
    if (!o) return nullptr;
    EffectItem* item = o->GetComponent<EffectItem>();
    o->transform().setPosition(pos);
    item->battleScene = battle;
    o->SetActive(true);
    battle->effcetItemList.emplace_back(o);
    return item;
  }
  bool Listed(EffectItem* item) const {
    const auto& list = battle->effcetItemList;
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == item->gameObject(); });
  }
  int Plays(const char* clip) const { return world->GetSystem<engine::AudioSystem>()->nullBackend()->CountPlays(clip); }
};

TEST_F(EffectItemTest, EachCapsuleGivesItsTenSecondBuff) {
  struct Case {
    const char* kind;
    EffectItemType type;
    BuffState buff;
  };
  const Case cases[] = {{"shield", EffectItemType::protect, BuffState::protect},
                        {"power", EffectItemType::powerUp, BuffState::powerUp},
                        {"infinity", EffectItemType::infiAmmo, BuffState::infiAmmo}};
  float x = -30.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The cases lie 20 units apart, at x = -30, -10 and 10, so that each capsule is picked up by
    // its own unit and not by one from an earlier case.
    Unit* u = Spawn({x, 0, 0});
    ListenAt({x, 0, 0});
    // The log is not cleared between cases, so the test compares with the count from before the
    // pickup.
    const int sounds = Plays("se_protect");
    EffectItem* item = Place(c.kind, {x, 1, 4});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->effectType, c.type);
    EXPECT_TRUE(Listed(item));
    StepSeconds(1.5f);
    EXPECT_FALSE(item->isAlive);
    EXPECT_FALSE(Listed(item));
    ASSERT_TRUE(u->IsContainsBuff(c.buff));
    // The buff starts at 10 s and has been running since the pickup, at some moment within the 1.5
    // s stepped. The range allows for that instead of fixing the exact frame.
    EXPECT_GT(u->GetBuffObject(c.buff)->time, 8.f);
    EXPECT_LE(u->GetBuffObject(c.buff)->time, 10.f);
    EXPECT_EQ(Plays("se_protect"), sounds + 1);
    StepSeconds(0.2f);
    // The capsule leaves the list as soon as it is taken, but its object is switched off slightly
    // later, so the two are checked at different times.
    EXPECT_FALSE(item->gameObject()->activeSelf());
    x += 20.f;
  }
}

TEST_F(EffectItemTest, RepairCapsuleRestoresAFifthOfMaxHpTruncatedAndSaysSo) {
  Unit* u = Spawn({0, 0, 0});
  // Chosen so that a fifth is not whole: 1234 / 5 = 246.8, which must be cut to 246 and not
  // rounded to 247. Starting at 500 keeps the result of 746 below the maximum, so no cap hides the
  // amount.
  u->maxHP = 1234;
  u->curHP = 500;
  EffectItem* item = Place("repair", {0, 1, 4});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->effectType, EffectItemType::healing);
  StepSeconds(1.5f);
  EXPECT_FALSE(item->isAlive);
  EXPECT_EQ(u->curHP, 500 + 246);
  EXPECT_FALSE(u->IsContainsBuff(BuffState::repair));
  ASSERT_FALSE(battle->shownMessages.empty());
  const auto& msg = battle->shownMessages.back();
  EXPECT_EQ(msg.unit.get(), u);
  EXPECT_EQ(msg.msg, TemplateManager::instance().GetText(2004, "긴급수리"));
  EXPECT_EQ(msg.color, engine::Color32(0, 255, 96, 255));
}

TEST_F(EffectItemTest, AClaimPassesOnlyToAStrictlyNearerUnit) {
  EffectItem* item = Place("power", {0, 1, 30});
  Unit* far = Spawn({0, 0, 40});
  // The capsule is at z = 30, so this unit and the one at z = 40 are both 10 units away and the
  // earlier claim must hold. The third unit, 5 units away, takes it over.
  Unit* same = Spawn({0, 0, 20});
  Unit* nearer = Spawn({5, 0, 30});
  item->OfferCatch(*far);
  EXPECT_EQ(item->followUnit.get(), far);
  item->OfferCatch(*same);
  EXPECT_EQ(item->followUnit.get(), far) << "just as far is not nearer";
  item->OfferCatch(*nearer);
  EXPECT_EQ(item->followUnit.get(), nearer);
  nearer->isAlive = false;
  // The claim is dropped on the next frame, not at the moment the unit dies. The capsule itself
  // stays alive, so others can still claim it.
  Step();
  EXPECT_FALSE(item->followUnit) << "a claim dies with its unit";
  EXPECT_TRUE(item->isAlive);
  // Switching off and on stands for a reuse from the pool: the capsule must come back alive and
  // unclaimed.
  item->gameObject()->SetActive(false);
  item->gameObject()->SetActive(true);
  EXPECT_TRUE(item->isAlive);
  EXPECT_FALSE(item->followUnit);
}

TEST_F(EffectItemTest, TheSceneDropsACapsuleAtTheGivenPlace) {
  engine::SceneObject* marker = world->CreateObject("Marker");
  marker->transform().setPosition({-10, 1, -10});
  // The kind is random, so twenty drops are made and each must be complete whatever it turned out
  // to be.
  for (int k = 0; k < 20; ++k) battle->RandomGenInstanceItemBox(&marker->transform());
  ASSERT_EQ(battle->effcetItemList.size(), 20u);
  for (const auto& o : battle->effcetItemList) {
    ASSERT_TRUE(o);
    EffectItem* item = o->GetComponent<EffectItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isAlive);
    EXPECT_EQ(item->battleScene.get(), battle);
    EXPECT_NE(item->effectType, EffectItemType::none);
    // The capsule must appear on the marker itself, without any scatter; the tolerance just
    // absorbs rounding.
    EXPECT_LT((o->transform().position() - engine::Vector3(-10, 1, -10)).magnitude(), 0.01f);
  }
}

TEST_F(EffectItemTest, RepairIsTheCommonDropAndShieldTheRare) {
  engine::SceneObject* marker = world->CreateObject("Marker");
  // One counter per type, indexed by the enum's value.
  int counts[static_cast<int>(EffectItemType::max)] = {};
  constexpr int kDrops = 600;
  for (int k = 0; k < kDrops; ++k) battle->RandomGenInstanceItemBox(&marker->transform());
  for (const auto& o : battle->effcetItemList) ++counts[static_cast<int>(o->GetComponent<EffectItem>()->effectType)];
  // Expected shares: shield 19, power 80, infinity 100, repair 300 in 499.
  EXPECT_EQ(counts[0], 0);
  // Over 600 drops the shares come to about 23, 96, 120 and 361. Since the drops are random, each
  // range is wide enough for chance but still tells the rare kind from the common one; changed
  // weights need new limits here.
  EXPECT_GT(counts[static_cast<int>(EffectItemType::protect)], 5);
  EXPECT_LT(counts[static_cast<int>(EffectItemType::protect)], 50);
  EXPECT_GT(counts[static_cast<int>(EffectItemType::powerUp)], 60);
  EXPECT_LT(counts[static_cast<int>(EffectItemType::powerUp)], 135);
  EXPECT_GT(counts[static_cast<int>(EffectItemType::infiAmmo)], 85);
  EXPECT_LT(counts[static_cast<int>(EffectItemType::infiAmmo)], 160);
  EXPECT_GT(counts[static_cast<int>(EffectItemType::healing)], 310);
  EXPECT_LT(counts[static_cast<int>(EffectItemType::healing)], 410);
}
