// The shipped mech models (tools/gen_mech_models.py): every item row's models load with the right
// component, carry their sockets, animate with the controllers the part code drives, fire at the
// designed rates, and stand together as a mech of the right size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/item_types.h"
#include "data/template_manager.h"
#include "data/unit_save_data.h"
#include "engine/animation.h"
#include "engine/layers.h"
#include "engine/material.h"
#include "engine/navigation.h"
#include "engine/object_template.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "support/world_fixture.h"
#include "units/parts.h"
#include "units/unit.h"
#include "units/weapons.h"

namespace {

// Slot to folder name below "Mech_object/". Main guns, second weapons and swords have no case of
// their own and share "weapon" through the default.
const char* FolderOf(PartsType t) {
  switch (t) {
    case PartsType::head: return "head";
    case PartsType::body: return "body";
    case PartsType::arms: return "arms";
    case PartsType::leg: return "leg";
    case PartsType::backpack: return "backpack";
    default: return "weapon";
  }
}

// Splits at commas without trimming spaces: "A,B" gives "A" and "B". The loop runs while start <=
// size, so an empty string still gives one empty name and "A," gives "A" and an empty one. That
// lets the row test's count catch a stray comma.
std::vector<std::string> SplitNames(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// What each gun family fires, by model name prefix.
ShotType ExpectedShot(const std::string& model) {
  static const std::pair<const char*, ShotType> table[] = {
      {"riple_", ShotType::valcan},          {"minigun_", ShotType::valcan},  {"sniper_", ShotType::valcan},
      {"laserGun_", ShotType::airBeam},      {"plasmaGun", ShotType::plasma}, {"shockRifles_", ShotType::plasma},
      {"shotgun_", ShotType::shotgun},       {"cannon_", ShotType::rocket},
  };
  // rfind with position 0 can match only at the start of the name, so this is a prefix test. The
  // first matching entry wins; keep a longer prefix ahead of a shorter one it begins with.
  for (const auto& [prefix, shot] : table)
    if (model.rfind(prefix, 0) == 0) return shot;
  // The test is already marked as failed here, so the valcan returned below only satisfies the
  // return type and can't hide an unknown gun.
  ADD_FAILURE() << "no gun family for " << model;
  return ShotType::valcan;
}

// Records the animation events the clips send to the model's object.
class EventRecorder : public engine::Component {
 public:
  struct Hit {
    std::string name;
    int arg;
    float time;
  };
  // Takes every event whatever its name and stamps it with the engine time on arrival. The tests
  // use the stamps to order shots from two arms and to measure the delay before the first one.
  bool OnAnimationEvent(std::string_view name, int arg) override {
    hits.push_back({std::string(name), arg, engine::Time::time()});
    return true;
  }
  // A negative arg counts every event of that name. Zero can't be the wildcard because it is a
  // real argument: GunShotImpact(0) is the left hand's gun.
  int Count(std::string_view name, int arg = -1) const {
    return static_cast<int>(std::count_if(hits.begin(), hits.end(), [&](const Hit& h) {
      return h.name == name && (arg < 0 || h.arg == arg);
    }));
  }
  std::vector<Hit> hits;
};

// Joins the world bounds of the renderers below root. Trails are left out because their bounds
// follow the path travelled and not the model's size. Callers should check for an empty box before
// reading its size.
engine::BoundingBox WorldBounds(engine::SceneObject& root) {
  engine::BoundingBox box;
  for (auto* r : root.GetComponentsInChildren<engine::Renderer>())
    if (r->kind() != engine::RendererKind::Trail) box.Encapsulate(r->bounds());
  return box;
}

// Fixture with the item table loaded into a live world. Load brings in single models for the tests
// of parts and clips, while MakeUnit assembles a complete mech through the unit's own assembly
// call.
class MechModelsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamTemplate()) << TemplateManager::instance().lastError();
  }
  void TearDown() override {
    TemplateManager::ResetInstance();
    WorldTest::TearDown();
  }

  // Reports a missing model but still returns null, since a fatal assertion can't be used in a
  // function that returns a value. Each caller decides whether to skip the model or stop the test.
  engine::SceneObject* Load(const std::string& folder, const std::string& name) {
    engine::SceneObject* obj = engine::Instantiate("Mech_object/" + folder + "/" + name);
    EXPECT_NE(obj, nullptr) << folder << "/" << name << " does not load";
    return obj;
  }

  const TemplateItemParam* Row(int id) { return TemplateManager::instance().FindItemParamTemplate(id); }

  // A unit built the way the game builds one, from item ids of the table.
  Unit* MakeUnit(int leg, int body, int head, int arms, int weapon, int sub, int backpack) {
    auto save = std::make_shared<UnitSaveData>();
    // Id 0 stands for an empty slot and gives a null item; the saber is the one item the caller
    // can't choose.
    auto item = [](int id) { return id ? std::make_shared<InvenData>(id) : nullptr; };
    save->inven_leg = item(leg);
    save->inven_body = item(body);
    save->inven_head = item(head);
    save->inven_arms = item(arms);
    save->inven_weapon = item(weapon);
    save->inven_sword = item(18001);
    save->inven_subWeapon = item(sub);
    save->inven_backpack = item(backpack);
    engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
    if (!obj) return nullptr;
    Unit* u = obj->GetComponent<Unit>();
    u->SetMechAssembly(save);
    return u;
  }
};

TEST_F(MechModelsTest, EveryItemRowLoadsItsModelsWithTheComponentOfItsKind) {
  const auto& rows = TemplateManager::instance().itemParamRows();
  ASSERT_FALSE(rows.empty());
  int models = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.renderFileName);
    auto type = static_cast<PartsType>(row.partsType);
    auto names = SplitNames(row.renderFileName);
    // An arms row names two models, left first and then right; the side check below relies on that
    // order. Other rows name exactly one.
    ASSERT_EQ(names.size(), type == PartsType::arms ? 2u : 1u);
    for (size_t i = 0; i < names.size(); ++i) {
      engine::SceneObject* obj = Load(FolderOf(type), names[i]);
      // Load has already recorded the failure, so going on lets one run list every model that is
      // missing.
      if (!obj) continue;
      ++models;
      // low-poly: a few hundred triangles a model keeps a battle of fifty mechs cheap to draw
      int triangles = 0;
      // The true argument brings in inactive objects too, so parts that start switched off still
      // count towards the triangle budget.
      for (auto* r : obj->GetComponentsInChildren<engine::Renderer>(true)) {
        std::shared_ptr<const engine::Mesh> mesh;
        if (auto* mr = dynamic_cast<engine::MeshRenderer*>(r)) mesh = mr->mesh();
        if (auto* sr = dynamic_cast<engine::SkinnedMeshRenderer*>(r)) mesh = sr->mesh();
        // Only mesh and skinned mesh renderers fill in the mesh. Any other kind on a model leaves
        // it null and stops here, before the triangle count is read.
        ASSERT_NE(mesh, nullptr) << r->gameObject()->name();
        triangles += mesh->triangleCount();
      }
      EXPECT_GT(triangles, 50);
      EXPECT_LE(triangles, 600);
      if (IsArmourPart(type)) {
        Parts* p = obj->GetComponent<Parts>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->partsType, type);
        SideType side = SideType::none;
        if (type == PartsType::arms) side = i == 0 ? SideType::left : SideType::right;
        // Octopus is the one four-legged model; the other legs keep SideType::none.
        if (type == PartsType::leg && names[i] == "Octopus_RIG_Leg") side = SideType::quadLeg;
        EXPECT_EQ(p->sideType, side);
        // painted and highlighted through the renderers of its direct children
        ASSERT_FALSE(p->renders.empty());
        for (auto& r : p->renders) {
          auto mat = r->sharedMaterial();
          ASSERT_NE(mat, nullptr);
          EXPECT_TRUE(mat->HasProperty("_PartsColor")) << mat->name();
        }
        EXPECT_NE(p->selectedMat, nullptr);
        // the break-off: a collider that waits switched off, a body without gravity
        auto* box = obj->GetComponent<engine::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->enabled());
        // A box that is flat on any axis has a volume of 0 and fails.
        EXPECT_GT(box->size.x * box->size.y * box->size.z, 0.f);
        auto* body = obj->GetComponent<engine::Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->useGravity);
      } else {
        Weapons* w = obj->GetComponent<Weapons>();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->renders.empty());
        if (type == PartsType::weapon_main) {
          EXPECT_EQ(w->weaponType, WeaponType::riple);
          EXPECT_EQ(w->shotType, ExpectedShot(names[i]));
          ASSERT_TRUE(w->releasePos);
          ASSERT_TRUE(w->_Muzzle);
          EXPECT_TRUE(w->releasePos->transform().IsChildOf(&obj->transform()));
          EXPECT_FALSE(w->_Muzzle->activeSelf()) << "the flash shows only while firing";
          // the muzzle is ahead of the grip, the way the shots fly
          EXPECT_GT(w->releasePos->transform().localPosition().z, 0.3f);
        } else {
          EXPECT_EQ(w->weaponType, type == PartsType::weapon_sub ? WeaponType::shield : WeaponType::sabel);
        }
      }
    }
  }
  // With one model a row plus one more for each arms row, 30 rows would give 35 models. A model
  // that failed to load lowers the count as well, and a sixth arms row means raising the 5.
  EXPECT_EQ(models, static_cast<int>(rows.size()) + 5);  // five arms rows name two models
}

TEST_F(MechModelsTest, SocketsAreFoundWhereTheAssemblyLooksForThem) {
  const std::vector<std::string> legSockets = {"Bip001_Spine_Socket", "Bip001 L Toe0",  "Bip001 R Toe0",
                                               "Bip001 L Toe02",      "Bip001 R Toe02", "Bip001 L Thigh",
                                               "Bip001 R Thigh"};
  const std::vector<std::string> bodySockets = {"Bip001_Head_Socket",     "Bip001_L_Arm_Socket",
                                                "Bip001_R_Arm_Socket",    "Bip001_L_Weapon_Socket",
                                                "Bip001_R_Weapon_Socket", "Bip001_Backpack_Socket"};
  for (const char* family : {"FirstMan", "Salamander", "Titan", "Octopus", "Tanker"}) {
    SCOPED_TRACE(family);
    engine::SceneObject* leg = Load("leg", std::string(family) + "_RIG_Leg");
    engine::SceneObject* body = Load("body", std::string(family) + "_RIG_Body");
    ASSERT_TRUE(leg && body);
    for (const auto& s : legSockets) {
      // The lookup is Unit's own static function, not a separate search, so a change to its
      // matching rules is tested here too.
      engine::Transform* t = Unit::FindSocketTransform(leg->transform(), s);
      ASSERT_NE(t, nullptr) << s;
      // the spark points touch the ground; the waist sits at hip height
      if (s.find("Toe") != std::string::npos) {
        // Heights are world heights, which works because the leg is never moved after loading.
        // Only the four Toe points match; the Thigh sockets just have to exist.
        EXPECT_LT(t->position().y, 0.15f) << s;
      }
      if (s == "Bip001_Spine_Socket") {
        EXPECT_GT(t->position().y, 1.0f);
        EXPECT_LT(t->position().y, 1.8f);
      }
    }
    for (const auto& s : bodySockets) EXPECT_NE(Unit::FindSocketTransform(body->transform(), s), nullptr) << s;
    for (const char* side : {"L", "R"}) {
      engine::SceneObject* arm = Load("arms", std::string(family) + "_RIG_" + side + "arm");
      ASSERT_NE(arm, nullptr);
      for (const char* what : {"Hand", "Shield"}) {
        std::string name = std::string("Bip001_") + side + "_" + what + "_Socket";
        EXPECT_NE(Unit::FindSocketTransform(arm->transform(), name), nullptr) << name;
        // an arm carries only its own side's sockets
        std::string other = std::string("Bip001_") + (side[0] == 'L' ? "R" : "L") + "_" + what + "_Socket";
        // For the left arm, Bip001_L_Hand_Socket must be found and Bip001_R_Hand_Socket must not.
        // A model exported with both would let a right-hand item end up on the left arm.
        EXPECT_EQ(Unit::FindSocketTransform(arm->transform(), other), nullptr) << other;
      }
    }
  }
}

TEST_F(MechModelsTest, ControllersProvideTheAnimatorParametersThePartsSet) {
  using PT = engine::AnimatorParameterType;
  // The type matters as much as the name: act_forceIdle is a trigger, while the other act_
  // parameters are bools that stay set until changed.
  const std::map<std::string, PT> wanted = {{"speed", PT::Float},        {"weaponType", PT::Int},
                                            {"act_gunshot", PT::Bool},   {"act_swing", PT::Bool},
                                            {"act_guard", PT::Bool},     {"act_forceIdle", PT::Trigger}};
  // These four are listed outright because an arm can change sets after loading, and a set that no
  // model starts with would otherwise go unchecked. The loop below adds the controllers the models
  // themselves name; repeats are merely checked again.
  std::vector<std::string> paths = {"MechAni/LArmAniConOver", "MechAni/LArmAniConOver2", "MechAni/RArmAniConOver",
                                    "MechAni/RArmAniConOver2"};
  for (const auto& row : TemplateManager::instance().itemParamRows()) {
    auto type = static_cast<PartsType>(row.partsType);
    if (!IsArmourPart(type)) continue;
    for (const auto& name : SplitNames(row.renderFileName)) {
      engine::SceneObject* obj = Load(FolderOf(type), name);
      if (!obj) continue;
      auto* a = obj->GetComponent<engine::Animator>();
      if (type == PartsType::arms) {
        ASSERT_NE(a, nullptr) << name;
        // an arm starts with its side's base set
        EXPECT_EQ(a->controller, ArmAnimationSet(obj->GetComponent<Parts>()->sideType, true)) << name;
      }
      if (type == PartsType::leg || type == PartsType::body) {
        ASSERT_NE(a, nullptr) << name;
      }
      // Heads and backpacks may go without an animator, but one that is present has to meet the
      // same parameter list.
      if (a) paths.push_back(a->controller);
    }
  }
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto c = engine::AnimatorController::Load(path);
    ASSERT_NE(c, nullptr);
    for (const auto& [name, type] : wanted) {
      int i = c->FindParameter(name);
      // Must stay fatal: a negative index cast to size_t would read far outside the parameter
      // list.
      ASSERT_GE(i, 0) << name;
      EXPECT_EQ(c->parameters()[static_cast<size_t>(i)].type, type) << name;
    }
  }
}

TEST_F(MechModelsTest, GunClipsFireAtTheDesignedRateForEachCarryingStyle) {
  // Each arm set on its own arm model: the gun state runs for four seconds.
  struct Case {
    const char* arm;
    const char* set;
    EquipWeaponType style;
    // 1 is the right hand's gun and 0 the left's.
    int arg;
    float perSecond;  // GunShotImpact(arg) events per second
  } cases[] = {
      {"FirstMan_RIG_Rarm", "MechAni/RArmAniConOver", EquipWeaponType::soloShot, 1, 6.f},
      {"FirstMan_RIG_Rarm", "MechAni/RArmAniConOver", EquipWeaponType::dualShot, 1, 4.f},
      {"FirstMan_RIG_Rarm", "MechAni/RArmAniConOver", EquipWeaponType::longShot, 1, 1.5f},
      {"FirstMan_RIG_Larm", "MechAni/LArmAniConOver", EquipWeaponType::soloShot, 0, 0.f},
      {"FirstMan_RIG_Larm", "MechAni/LArmAniConOver", EquipWeaponType::dualShot, 0, 4.f},
      {"FirstMan_RIG_Larm", "MechAni/LArmAniConOver", EquipWeaponType::longShot, 0, 0.f},
      {"Octopus_RIG_Rarm", "MechAni/RArmAniConOver2", EquipWeaponType::soloShot, 1, 6.f},
      {"Octopus_RIG_Rarm", "MechAni/RArmAniConOver2", EquipWeaponType::longShot, 1, 1.5f},
      {"Octopus_RIG_Larm", "MechAni/LArmAniConOver2", EquipWeaponType::dualShot, 0, 4.f},
  };
  const float seconds = 4.f;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " style " + std::to_string(static_cast<int>(c.style)));
    engine::SceneObject* arm = Load("arms", c.arm);
    ASSERT_NE(arm, nullptr);
    Parts* part = arm->GetComponent<Parts>();
    // The set goes in before the style and the pose, so the events recorded come from the set
    // under test and not from the one the model started with.
    ASSERT_TRUE(part->ani->SetController(c.set));
    auto* rec = arm->AddComponent<EventRecorder>();
    part->SetEquipWeaponType(static_cast<int>(c.style));
    part->SetPartAni(AniType::gunshot);
    const float start = engine::Time::time();
    // 4 s at 60 frames a second is 240 steps.
    Step(static_cast<int>(seconds * 60));
    // Only the beginning of the state name is compared, so each carrying style can have a gunshot
    // state of its own.
    EXPECT_EQ(part->ani->GetCurrentAnimatorStateInfo().name.rfind("gunshot", 0), 0u);
    // At 6 shots a second 24 are expected, at 4 a second 16 and at 1.5 a second 6. The margin of
    // one covers the lead-in and where the last loop is cut off.
    EXPECT_NEAR(rec->Count("GunShotImpact", c.arg), c.perSecond * seconds, 1.0);
    EXPECT_EQ(rec->Count("GunShotImpact", 1 - c.arg), 0) << "one arm fires one hand's gun";
    // the first shot comes soon after the guns are ready (0.2 s into the pose)
    if (c.perSecond > 0) {
      ASSERT_FALSE(rec->hits.empty());
      // The limit is the lead-in, one full shot interval and about a frame: 0.2 + 1/6 + 0.02, or
      // 0.39 s, for a single rifle and 0.89 s for a long gun. The condition above keeps styles
      // with a rate of 0 out of the division.
      EXPECT_LT(rec->hits.front().time - start, 0.2f + 1.f / c.perSecond + 0.02f);
    }
    engine::World::Get().Destroy(arm);
    Step();
  }
}

TEST_F(MechModelsTest, DualGunsAlternateAndTheSwordAndLegsSendTheirEvents) {
  engine::SceneObject* left = Load("arms", "Titan_RIG_Larm");
  engine::SceneObject* right = Load("arms", "Titan_RIG_Rarm");
  ASSERT_TRUE(left && right);
  auto* recL = left->AddComponent<EventRecorder>();
  auto* recR = right->AddComponent<EventRecorder>();
  // Both arms get style and pose in the same frame, so their clips start together. The alternation
  // comes only from the offset between the two clips; starting one arm later would shift it.
  for (auto* arm : {left, right}) {
    Parts* p = arm->GetComponent<Parts>();
    p->SetEquipWeaponType(static_cast<int>(EquipWeaponType::dualShot));
    p->SetPartAni(AniType::gunshot);
  }
  Step(120);
  // merged in time order, the shots go right, left, right, left...
  std::vector<std::pair<float, int>> shots;
  for (auto& h : recL->hits) shots.push_back({h.time, h.arg});
  for (auto& h : recR->hits) shots.push_back({h.time, h.arg});
  // Pairs sort by time first and by hand second, so two shots in the same frame would still stand
  // side by side with different hands.
  std::sort(shots.begin(), shots.end());
  // Two guns at 4 shots a second give about 16 in 2 s; 12 leaves room for the lead-in and still
  // makes the alternation check meaningful.
  ASSERT_GE(shots.size(), 12u);
  // Compares neighbours only: it proves that the hands take turns, not which one begins.
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i].second, shots[i - 1].second) << i;

  // The sword: one strike per swing loop, on the right arm only.
  for (auto* arm : {left, right}) arm->GetComponent<Parts>()->SetPartAni(AniType::swing);
  // Cleared after the change of pose and before the next step, so the gun shots above don't count
  // against the swing.
  recL->hits.clear();
  recR->hits.clear();
  Step(96);  // 1.6 s: two swing loops
  // 96 frames for two loops makes a swing 48 frames, or 0.8 s. The count is exact, so changing the
  // clip's length means changing the step count too.
  EXPECT_EQ(recR->Count("SwingImpact"), 2);
  EXPECT_EQ(recR->Count("GunShotImpact"), 0);
  EXPECT_EQ(recL->Count("SwingImpact"), 0);

  // Back to idle: silence.
  for (auto* arm : {left, right}) arm->GetComponent<Parts>()->SetPartAni(AniType::forceIdle);
  // Two frames let the idle trigger take effect; whatever the old pose still sends in them is
  // thrown away by the clears below.
  Step(2);
  recL->hits.clear();
  recR->hits.clear();
  Step(60);
  EXPECT_TRUE(recL->hits.empty());
  EXPECT_TRUE(recR->hits.empty());

  // Each leg plants a foot twice a stride, with the spark sound; standing still is silent.
  for (const char* family : {"FirstMan", "Salamander", "Titan", "Octopus", "Tanker"}) {
    SCOPED_TRACE(family);
    engine::SceneObject* leg = Load("leg", std::string(family) + "_RIG_Leg");
    ASSERT_NE(leg, nullptr);
    auto* rec = leg->AddComponent<EventRecorder>();
    Parts* p = leg->GetComponent<Parts>();
    Step(30);
    // No speed has been set yet, so half a second of standing must not produce a footstep.
    EXPECT_EQ(rec->Count("MoveSparkSound"), 0);
    p->SetMoveSpeed(0.8f);  // full stick
    Step(120);
    EXPECT_EQ(p->ani->GetCurrentAnimatorStateInfo().name, "walk");
    // Two strides in 2 s with two feet each make 4 sounds; the margin of one allows for the point
    // in the stride where walking starts.
    EXPECT_NEAR(rec->Count("MoveSparkSound"), 4, 1);  // one stride a second at this speed
  }
}

TEST_F(MechModelsTest, AssembledFamiliesStandAboutThreeMetresTallOnTheGround) {
  struct Case {
    const char* family;
    int base;  // item id of the head; body, arms and leg follow by slot
    float minHeight, maxHeight, maxWidth;
  } cases[] = {
      {"FirstMan", 11001, 2.7f, 3.2f, 1.8f}, {"Salamander", 11002, 2.5f, 3.1f, 1.6f},
      {"Titan", 11003, 2.5f, 3.2f, 2.2f},    {"Octopus", 11004, 2.3f, 3.0f, 2.6f},
      {"Tanker", 11005, 2.3f, 3.0f, 2.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    // 11004 % 100 is 4, which gives leg 14004, body 12004, head 11004 and arms 13004.
    int n = c.base % 100;
    // The arguments run leg, body, head, arms, weapon, sub, backpack. The second weapon here is a
    // shield, so the left arm has something to carry.
    Unit* u = MakeUnit(14000 + n, 12000 + n, 11000 + n, 13000 + n, 16101, 17005, 15006);
    ASSERT_NE(u, nullptr);
    ASSERT_TRUE(u->_leg && u->_body && u->_head && u->_arm_left && u->_arm_right && u->_backpack);
    ASSERT_TRUE(u->_weapon_main && u->_shield);
    // every model ended up on its socket
    EXPECT_TRUE(u->_body->transform().IsChildOf(&u->_leg->transform()));
    EXPECT_TRUE(u->_weapon_main->transform().IsChildOf(&u->_arm_right->transform()));
    EXPECT_TRUE(u->_shield->transform().IsChildOf(&u->_arm_left->transform()));
    // The saber would stretch the box and hide the mech's real size. WorldBounds doesn't ask for
    // inactive objects, so switching it off leaves it out.
    u->_weapon_sabel->gameObject()->SetActive(false);
    engine::BoundingBox box = WorldBounds(*u->gameObject());
    ASSERT_FALSE(box.empty());
    // Works both ways: feet sunk into the ground fail just like feet hovering above it.
    EXPECT_NEAR(box.min.y, 0.f, 0.06f) << "feet on the ground";
    EXPECT_GT(box.size().y, c.minHeight);
    EXPECT_LT(box.size().y, c.maxHeight);
    EXPECT_LT(box.size().x, c.maxWidth);
    // the head is the top of the mech's body and sits above the arms' shoulders
    EXPECT_GT(u->_head->transform().position().y, u->_arm_left->transform().position().y);
    // the gun points where the mech faces, ahead of it
    engine::Transform& muzzle = u->_weapon_main->releasePos->transform();
    // World z means "ahead" only because the unit is never moved or turned in this test.
    EXPECT_GT(muzzle.position().z, 0.4f);
    // The dot product of two unit vectors is the cosine of the angle between them, so 0.95 lets
    // the barrel stray by about 18 degrees.
    EXPECT_NEAR(engine::Vector3::Dot(muzzle.forward(), u->transform().forward()), 1.f, 0.05f);
    // The next family is built in the same spot, so this one is removed and a frame stepped first.
    engine::World::Get().Destroy(u->gameObject());
    Step();
  }
}

TEST_F(MechModelsTest, ABrokenPartFallsAndAnIntactOneStaysPut) {
  engine::SceneObject* intact = Load("head", "Titan_RIG_Head");
  engine::SceneObject* broken = Load("head", "FirstMan_RIG_Head");
  ASSERT_TRUE(intact && broken);
  intact->transform().setPosition({3, 2, 0});
  broken->transform().setPosition({0, 2, 0});
  broken->GetComponent<Parts>()->BreakParts();
  // Half a second of free fall from rest covers about 1.2 m at normal gravity, which would bring
  // the part from 2 m to about 0.8 m, well under the 1.5 m limit below.
  Step(30);
  // The intact head has a rigid body too. It stays at exactly 2 only because its gravity is off
  // until the part breaks.
  EXPECT_FLOAT_EQ(intact->transform().position().y, 2.f);
  EXPECT_LT(broken->transform().position().y, 1.5f);
  EXPECT_TRUE(broken->GetComponent<engine::BoxCollider>()->enabled());
}

TEST_F(MechModelsTest, TheUnitAndTheEffectsItPlacesLoad) {
  engine::SceneObject* unit = engine::Instantiate("Unit/UnitObject");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->tag(), "Unit");
  EXPECT_EQ(unit->layer(), engine::Layers::NameToLayer("Unit"));
  Unit* u = unit->GetComponent<Unit>();
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->agent);
  auto* cap = unit->GetComponent<engine::CapsuleCollider>();
  ASSERT_NE(cap, nullptr);
  EXPECT_NEAR(cap->radius, 1.f, 0.25f);
  EXPECT_NEAR(cap->height, 3.f, 0.5f);
  // A capsule 3 m high centred at 1.5 m has its lower end at 0, level with the mech's feet.
  EXPECT_NEAR(cap->center.y, 1.5f, 0.25f);
  auto* agent = unit->GetComponent<engine::NavMeshAgent>();
  ASSERT_NE(agent, nullptr);
  // Same size and tolerance as the capsule, so the room the navigation keeps clear matches the
  // body that collides.
  EXPECT_NEAR(agent->radius, 1.f, 0.25f);
  EXPECT_NEAR(agent->height, 3.f, 0.5f);

  for (const char* path : {"Effect/dash_spark", "Effect/dash_boost"}) {
    engine::SceneObject* fx = engine::Instantiate(path);
    ASSERT_NE(fx, nullptr) << path;
    auto systems = fx->GetComponentsInChildren<engine::ParticleSystem>();
    // Fatal, since the checks below read the first system; a second one in the effect would
    // otherwise go untested.
    ASSERT_EQ(systems.size(), 1u) << path;
    EXPECT_TRUE(systems[0]->loop);
    EXPECT_NE(systems[0]->material, nullptr) << path;
    // placed with the unit's facing, it still blows out behind the mech
    fx->transform().setRotation(engine::Quaternion::identity());
    // Unrotated, the mech faces +z. A z below -0.5 keeps the jet within 60 degrees of straight
    // back, so it may still tilt down or sideways.
    EXPECT_LT(systems[0]->transform().forward().z, -0.5f) << path;
  }
  engine::SceneObject* trail = engine::Instantiate("Effect/boostTrail");
  ASSERT_NE(trail, nullptr);
  ASSERT_NE(trail->GetComponent<engine::TrailRenderer>(), nullptr);

  EXPECT_NE(engine::Material::Load("Materials/SelectedPartMat"), nullptr);
  const engine::Shader* dissolve = engine::Shader::Find("Kestrix/DissolveEdge");
  // Must be fatal, because the property lookups below go through this pointer.
  ASSERT_NE(dissolve, nullptr);
  EXPECT_NE(dissolve->FindProperty("_Progress"), nullptr);
  EXPECT_NE(dissolve->FindProperty("_MainTex"), nullptr);
}

}  // namespace
