/*
 * Checks that a field item box loses strength with each hit, breaks once it is used up and hands
 * its contents to the battle scene it was given. Place takes a box from the pool and prepares it
 * as the game would, after which the tests damage it directly or through a sword strike.
 * Activation restores a broken box, so a pooled one can serve again.
 */
#include "core/object_pool_manager.h"
#include "engine/audio.h"
#include "engine/layers.h"
#include "field/effect_item.h"
#include "field/energy_orb.h"
#include "field/item_box.h"
#include "support/battle_fixture.h"

class ItemBoxTest : public BattleTest {
 protected:
  ItemBox* Place(engine::Vector3 pos, BattleScene* scene) {
    engine::SceneObject* o = ObjectPoolManager::instance()->GetObject("Unit/FieldItemBox", false);
    if (!o) return nullptr;
    ItemBox* box = o->GetComponent<ItemBox>();
    // Position and scene are set before activation, so whatever runs on activation finds them in
    // place.
    o->transform().setPosition(pos);
    box->battleScene = scene;
    o->SetActive(true);
    // Physics must learn the new position now, because the tests strike without stepping a frame
    // first.
    engine::Physics::SyncTransforms();
    return box;
  }
  int Plays(const char* clip) const { return world->GetSystem<engine::AudioSystem>()->nullBackend()->CountPlays(clip); }
};

TEST_F(ItemBoxTest, ABoxBreaksOnTheHitThatUsesUpItsStrengthAndReleasesItsContents) {
  ListenAt({10, 0, 10});
  ItemBox* box = Place({10, 0, 10}, battle);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->gameObject()->CompareTag("ItemBox")) << "shots find boxes by tag";
  EXPECT_EQ(box->gameObject()->layer(), engine::Layers::NameToLayer("Item"));
  EXPECT_EQ(box->curHP, 200);
  ASSERT_TRUE(box->collider);
  EXPECT_TRUE(box->collider->enabled());

  box->SetDamage(150);
  EXPECT_TRUE(box->isAlive);
  EXPECT_EQ(box->curHP, 50);
  EXPECT_TRUE(battle->orbsList.empty());

  // 50 is left, so a hit of 60 overshoots and must still count as one break.
  box->SetDamage(60);
  EXPECT_FALSE(box->isAlive);
  EXPECT_FALSE(box->gameObject()->activeSelf());
  EXPECT_FALSE(box->collider->enabled());
  EXPECT_EQ(Plays("se_destroy"), 1);
  EXPECT_GE(ObjectPoolManager::instance()->GetCountObjectType("Effect/Explosion_bot"), 1);
  ASSERT_EQ(battle->orbsList.size(), 10u);
  for (const auto& o : battle->orbsList) {
    EnergyOrb* orb = o->GetComponent<EnergyOrb>();
    EXPECT_TRUE(orb->point >= 1 && orb->point <= 4) << orb->point;
    // No frame has run since the break, so the orbs still lie where the box stood.
    EXPECT_LT((o->transform().position() - engine::Vector3(10, 0, 10)).magnitude(), 0.01f);
  }
  ASSERT_EQ(battle->effcetItemList.size(), 1u);
  EXPECT_TRUE(battle->effcetItemList[0]->GetComponent<EffectItem>()->isAlive);

  box->SetDamage(500);  // a broken box takes no more hits
  EXPECT_EQ(battle->orbsList.size(), 10u);
  EXPECT_EQ(battle->effcetItemList.size(), 1u);
  EXPECT_EQ(Plays("se_destroy"), 1);

  box->gameObject()->SetActive(true);  // reused from the pool: standing again at full strength
  EXPECT_TRUE(box->isAlive);
  EXPECT_EQ(box->curHP, 200);
  EXPECT_TRUE(box->collider->enabled());
}

TEST_F(ItemBoxTest, ABoxWithoutASceneBreaksEmpty) {
  ItemBox* box = Place({-10, 0, 10}, nullptr);
  ASSERT_NE(box, nullptr);
  // A hit of exactly 200 leaves zero, which already breaks the box.
  box->SetDamage(200);
  EXPECT_FALSE(box->isAlive);
  EXPECT_FALSE(box->gameObject()->activeSelf());
  EXPECT_TRUE(battle->orbsList.empty());
  EXPECT_TRUE(battle->effcetItemList.empty());
}

TEST_F(ItemBoxTest, ASwordStrikeNearTheBoxDamagesIt) {
  Unit* u = SpawnPlayer({0, 0, 0});
  ItemBox* box = Place({0, 0, 2.5f}, battle);
  ASSERT_NE(box, nullptr);
  u->SwingImpact();
  // The box loses the full sword attack; no defence is taken off.
  EXPECT_EQ(box->curHP, 200 - u->GetSwordAtt());
}
