// The battle controls driven the way a player drives them: pointer samples on the real HUD
// template for the on-screen sticks and buttons, the virtual gamepad and keyboard through the
// "Mech" actions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "battle/ui_joystic.h"
#include "battle/ui_skill_icon.h"
#include "engine/input_actions.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "support/battle_fixture.h"
#include "units/parts.h"
#include "units/weapons.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// Turns above 180 degrees are brought down by a full circle, so 315 reads as -45. That puts the
// result in the same signed range as the expected angles and as std::atan2(x, z), and lets
// EXPECT_NEAR compare them directly.
float Yaw(const engine::Transform& t) {
  float y = t.eulerAngles().y;
  if (y > 180.f) y -= 360.f;
  return y;
}

// An object without a layout rectangle gives the zero vector, so a press aimed at it lands at the
// screen's origin and the test fails on its expectations instead of crashing.
Vector2 ScreenCenter(engine::Component* c) {
  auto r = engine::UILayout::WorldRect(*c->gameObject());
  return r ? r->center() : Vector2{};
}

// The recharge is in seconds of game time. Tests pass 0 for the held skills such as the sword and
// the guard, and 12 or 15 for those that must wait between uses.
ActiveSkill Skill(ActiveSkillType type, float recharge) {
  ActiveSkill s(type);
  s.level = 1;
  s.rechargeTime = recharge;
  return s;
}

}  // namespace

// Sets up a player's mech and the real HUD template bound to the battle scene. Tests feed pointer
// samples at positions read from the laid-out widgets, step the world, then look at the mech, the
// scene's flags and the recorded sounds.
class ControlsTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // A failed ASSERT inside a called function only returns from that function, so each SetUp has
    // to check for it before it uses what the base should have built.
    if (HasFatalFailure()) return;
    mech = SpawnPlayer({0.f, 0.f, -30.f});
    // The aiming arrow starts switched off, so finding it active later proves that a stick, the
    // pad or the mouse switched it on.
    attackDir = world->CreateObject("attackDirObj");
    attackDir->SetActive(false);
    battle->attackDirObj = attackDir;
    AddHud();
    Step();  // lays the canvas out
  }

  // The HUD canvas with the controls template, wired to the scene as the map generator does it:
  // each field of the fragment file names a path inside the template.
  void AddHud() {
    engine::SceneObject* canvas = world->CreateObject("BattleCanvas");
    canvas->setLayer(5);
    canvas->AddComponent<engine::RectTransform>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1920.f, 1080.f};
    canvas->AddComponent<engine::Canvas>();
    hud = engine::Instantiate("UI/HUD_Controls", &canvas->transform());
    ASSERT_NE(hud, nullptr);

    std::ifstream in(std::string(STEELRANK_TEST_DIR) + "/../tools/battle_hud/controls.json");
    // With exceptions turned off, a missing or broken file parses to a discarded value, which the
    // is_object check below turns into a plain test failure.
    const auto fragment = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(fragment.is_object());
    EXPECT_EQ(fragment.value("template", ""), "UI/HUD_Controls");
    const engine::TypeInfo* type = engine::TypeRegistry::Find("BattleScene");
    ASSERT_NE(type, nullptr);
    for (const auto& [field, paths] : fragment["fields"].items()) {
      const engine::FieldInfo* info = type->FindField(field);
      ASSERT_NE(info, nullptr) << field;
      // The field reader takes a reference as an object with a "ref" key. A single path becomes
      // one such object and a list of paths becomes an array of them, in the file's order, which
      // fixes the order of the skill slots.
      auto toRef = [](const nlohmann::json& p) { return nlohmann::json{{"ref", p}}; };
      nlohmann::json value = paths.is_array() ? nlohmann::json::array() : toRef(paths);
      if (paths.is_array())
        for (const auto& p : paths) value.push_back(toRef(p));
      // Reading a field works in two stages: read notes the wanted paths in the context, and the
      // loop below looks each one up in the template and assigns the object found. A fresh context
      // per field keeps one field's references out of the next.
      engine::BuildContext ctx;
      std::string err;
      ASSERT_TRUE(info->read(*battle, value, ctx, err)) << field << ": " << err;
      for (auto& ref : ctx.refs) {
        // A lone dot stands for the template's root, which has to be picked out by hand because
        // any other path is searched for below that root.
        engine::Transform* t = ref.path == "." ? &hud->transform() : hud->transform().Find(ref.path);
        ASSERT_NE(t, nullptr) << field << ": no " << ref.path << " in the template";
        // The assignment reports false when the object is there but has no component of the
        // field's type. EXPECT rather than ASSERT lets the loop go on and name the other bad paths
        // too.
        EXPECT_TRUE(ref.assign(t->gameObject())) << field << ": " << ref.path << " lacks the component";
      }
    }
    // The tests use these without checking them again, so an unbound one must stop the set-up
    // here.
    for (const auto& icon : battle->skillIconList) ASSERT_NE(icon.get(), nullptr);
    ASSERT_NE(battle->attackSkill.get(), nullptr);
    ASSERT_NE(battle->btn_close.get(), nullptr);
  }

  // One pointer sample per frame.
  void Pointer(Vector2 pos, bool down) {
    engine::EventSystem::current()->FeedPointer(0, pos, down);
    Step();
  }
  // Press and release fall in two separate frames at the same spot, so the button sees a full tap.
  // It also means that a click moves game time on by two frames.
  void Click(engine::Component* c) {
    Pointer(ScreenCenter(c), true);
    Pointer(ScreenCenter(c), false);
  }
  // The knob's resting place serves both as the pointer position that grabs the stick and as the
  // zero point from which drags are measured.
  Vector2 Rest(UIJoystic* stick) { return {stick->StickFirstPos.x, stick->StickFirstPos.y}; }

  UISkillIcon* Slot(int i) { return battle->skillIconList[static_cast<size_t>(i)].get(); }
  void Equip(int slot, const ActiveSkill& s) { Slot(slot)->SetCurrentActiveSkill(&s); }

  Unit* mech = nullptr;
  engine::SceneObject* attackDir = nullptr;
  engine::SceneObject* hud = nullptr;
};

// ---- on-screen sticks ----

TEST_F(ControlsTest, MoveStickKeepsTheKnobOnItsRimAndRunsByDeflection) {
  UIJoystic* stick = battle->moveJoystic.get();
  ASSERT_NE(stick, nullptr);
  // The drags below are multiples of the radius, so one left near zero by the layout would make
  // them all land on the resting place.
  ASSERT_GT(stick->Radius, 10.f);
  const Vector2 rest = Rest(stick);
  EXPECT_LT(rest.x, engine::Screen::width() / 2.f) << "the movement stick sits on the left";
  const Vector3 start = mech->transform().position();

  Pointer(rest, true);
  // The pointer is three radii out, yet the knob must stop one radius from its rest, and the run
  // value must be the full 6 and not 18.
  Pointer(rest + Vector2{stick->Radius * 3.f, 0.f}, true);  // far past the rim, to the right
  const Vector3 knob = stick->Stick->transform().position();
  EXPECT_NEAR(knob.x - stick->StickFirstPos.x, stick->Radius, 0.01f);
  EXPECT_NEAR(knob.y, stick->StickFirstPos.y, 0.01f);
  EXPECT_FLOAT_EQ(mech->runManualAccel, 6.f);
  EXPECT_TRUE(battle->isPadControl);
  EXPECT_NEAR(Yaw(mech->transform()), 45.f, 0.1f) << "right on the screen is 45 degrees on the map";

  // Inside the rim the run value is proportional to the drag: half a radius gives 0.5 x 6 = 3.
  Pointer(rest + Vector2{stick->Radius * 0.5f, 0.f}, true);
  EXPECT_NEAR(mech->runManualAccel, 3.f, 0.01f);
  // No new pointer samples arrive during this half second. The mech has to keep running on the
  // held stick alone.
  StepSeconds(0.5f);
  const Vector3 moved = mech->transform().position() - start;
  EXPECT_GT(moved.magnitude(), 0.1f);
  // Taking x before z measures the angle from +z towards +x, the same way as yaw, so the path
  // covered can be compared with the heading of 45 degrees.
  EXPECT_NEAR(std::atan2(moved.x, moved.z) * engine::Mathf::Rad2Deg, 45.f, 2.f);

  Pointer(rest + Vector2{stick->Radius * 0.5f, 0.f}, false);
  // An exact comparison: letting go puts the knob back on its stored position at once, with no
  // glide.
  EXPECT_EQ(stick->Stick->transform().position(), stick->StickFirstPos);
  EXPECT_EQ(stick->JoyVec, Vector3::zero());
  EXPECT_FLOAT_EQ(mech->runManualAccel, 0.f);
  EXPECT_FALSE(battle->isPadControl);
}

TEST_F(ControlsTest, AimStickTurnsBodyAndIndicatorAndReleasesTheGun) {
  UIJoystic* stick = battle->attackJoystic.get();
  ASSERT_NE(stick, nullptr);
  EXPECT_FALSE(stick->isLeftControl);
  EXPECT_GT(Rest(stick).x, engine::Screen::width() / 2.f) << "the aiming stick sits on the right";
  struct Case {
    Vector2 dir;
    float yaw;
  };
  // Up on the screen is -45 degrees on the map and right is 45, so the stick's direction is turned
  // by a fixed -45 degrees before it is used as a yaw.
  for (const Case& c : {Case{{0.f, 1.f}, -45.f}, Case{{1.f, 0.f}, 45.f}}) {
    SCOPED_TRACE(c.yaw);
    const Vector2 rest = Rest(stick);
    Pointer(rest, true);
    Pointer(rest + c.dir * (stick->Radius * 0.8f), true);
    EXPECT_TRUE(attackDir->activeSelf());
    EXPECT_NEAR(Yaw(attackDir->transform()), c.yaw, 0.1f);
    EXPECT_NEAR(Yaw(mech->_body->transform()), c.yaw, 0.1f);
    EXPECT_EQ(mech->currentAniType, AniType::gunshot);
    EXPECT_TRUE(battle->isPadAttControl);
    // The release comes at the dragged position, so it is the lifted pointer and not a return to
    // the centre that ends the aiming.
    Pointer(rest + c.dir * (stick->Radius * 0.8f), false);
    EXPECT_FALSE(attackDir->activeSelf());
    EXPECT_FALSE(battle->isPadAttControl);
    EXPECT_EQ(mech->currentAniType, AniType::forceIdle);
  }
}

TEST_F(ControlsTest, SticksDoNotSteerWhileTheGameIsPaused) {
  UIJoystic* stick = battle->moveJoystic.get();
  const Vector2 rest = Rest(stick);
  // The time scale is shared by the whole engine. It goes back to 1 before the checks so that
  // later frames and tests run at normal speed.
  engine::Time::setTimeScale(0.f);
  Pointer(rest, true);
  Pointer(rest + Vector2{0.f, stick->Radius}, true);
  engine::Time::setTimeScale(1.f);
  EXPECT_NE(stick->Stick->transform().position(), stick->StickFirstPos) << "the knob still follows";
  EXPECT_FLOAT_EQ(mech->runManualAccel, 0.f);
  EXPECT_FALSE(battle->isPadControl);

  // The pointer is still down from the drag above, so this covers a lock that arrives in the
  // middle of a drag, now with the game running again.
  stick->isLock = true;
  Pointer(rest + Vector2{stick->Radius, 0.f}, true);
  EXPECT_FLOAT_EQ(mech->runManualAccel, 0.f) << "a locked stick ignores drags";
}

// ---- gamepad and keyboard ----

class ControlsInputTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    if (HasFatalFailure()) return;
    // The scene binds its own actions when it wakes; the fixture keeps the controller disabled,
    // so its map is switched on here.
    ASSERT_NE(battle->inputControl, nullptr);
    battle->inputControl->Mech().Enable();
  }
  // Frames in which the scene reads the actions, as its frame update does.
  void StepInput(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The world steps first and the actions are read after it. What the reading sets, such as
      // the run value, can be checked right away, while the movement it causes shows only from the
      // next frame on.
      Step();
      battle->TestKeyInput();
    }
  }
  engine::Gamepad& pad() { return *engine::Gamepad::current(); }
};

TEST_F(ControlsInputTest, GamepadSticksMoveAndAimTheMech) {
  const Vector3 start = mech->transform().position();
  pad().SetLeftStick({0.f, 1.f});
  // The mech needs many frames here because the test also measures the distance covered and the
  // direction of the path.
  StepInput(60);
  EXPECT_EQ(battle->mechMoveVal, (Vector2{0.f, 1.f}));
  EXPECT_NEAR(Yaw(mech->transform()), -45.f, 0.5f) << "up on the stick runs along the camera's view";
  EXPECT_FLOAT_EQ(mech->runManualAccel, 6.f);
  const Vector3 moved = mech->transform().position() - start;
  EXPECT_GT(moved.magnitude(), 1.f);
  EXPECT_NEAR(std::atan2(moved.x, moved.z) * engine::Mathf::Rad2Deg, -45.f, 5.f);

  pad().SetLeftStick({0.f, 0.5f});
  StepInput(1);
  EXPECT_NEAR(mech->runManualAccel, 3.f, 0.01f);
  // Centring the stick is an input like any other and has to be read for one frame before the mech
  // stops.
  pad().SetLeftStick({});
  StepInput(1);
  EXPECT_EQ(battle->mechMoveVal, Vector2{});
  EXPECT_FLOAT_EQ(mech->runManualAccel, 0.f);

  pad().SetRightStick({1.f, 0.f});
  StepInput(30);
  EXPECT_EQ(mech->currentAniType, AniType::gunshot);
  EXPECT_TRUE(attackDir->activeSelf());
  EXPECT_NEAR(Yaw(attackDir->transform()), 45.f, 0.1f);
  EXPECT_NEAR(Yaw(mech->_body->transform()), 45.f, 0.5f);
  // Letting the right stick go must do the same as releasing the on-screen one: hide the arrow and
  // drop the firing pose.
  pad().SetRightStick({});
  StepInput(1);
  EXPECT_FALSE(attackDir->activeSelf());
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);
}

TEST_F(ControlsInputTest, KeyboardMovesAndFaceButtonsUseTheSkillSlots) {
  // A key has no half-way position, so D gives the same heading as the stick pushed fully right,
  // 45 degrees, and the full run value of 6.
  engine::Keyboard::current()->SetKey(engine::KeyCode::D, true);
  StepInput(30);
  EXPECT_NEAR(Yaw(mech->transform()), 45.f, 0.5f);
  EXPECT_FLOAT_EQ(mech->runManualAccel, 6.f);
  engine::Keyboard::current()->SetKey(engine::KeyCode::D, false);
  StepInput(1);
  EXPECT_FLOAT_EQ(mech->runManualAccel, 0.f);

  Equip(0, Skill(ActiveSkillType::protect, 12.f));
  Equip(1, Skill(ActiveSkillType::swing, 0.f));
  // East works the first slot and North the second. The slots are filled only now, after the
  // movement checks.
  pad().SetButton(engine::GamepadButton::East, true);
  StepInput(1);
  EXPECT_TRUE(mech->IsContainsBuff(BuffState::protect));
  EXPECT_EQ(audio().CountPlays("se_protect"), 1);
  // The release needs a frame of its own. Without it the second press would be one long hold, and
  // the sound count would stay at 1 whether or not the recharge blocked the skill.
  pad().SetButton(engine::GamepadButton::East, false);
  StepInput(1);
  pad().SetButton(engine::GamepadButton::East, true);
  StepInput(1);
  EXPECT_EQ(audio().CountPlays("se_protect"), 1) << "the pad cannot use a recharging skill either";
  pad().SetButton(engine::GamepadButton::East, false);

  pad().SetButton(engine::GamepadButton::North, true);  // slot 2 holds the sword
  StepInput(1);
  EXPECT_EQ(mech->currentAniType, AniType::swing);
  // The sword is a held skill: it swings while the button is down, and letting go returns the mech
  // to idle.
  pad().SetButton(engine::GamepadButton::North, false);
  StepInput(1);
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);
}

// ---- magazine ----

TEST_F(ControlsInputTest, ReloadEmptiesOnlyAPartlyUsedMagazineAndRefillsInItsTime) {
  const int capacity = mech->GetMagazineCapacity();
  // Makes sure that the 5 rounds set further down are a partly used magazine.
  ASSERT_GT(capacity, 5);
  UISkillIcon* gun = battle->attackSkill.get();
  // Neither a full nor an empty magazine may react to the reload button. The empty one is set
  // directly, without a last shot, so no automatic reload is running that could blur the result.
  for (int ammo : {capacity, 0}) {
    mech->ammoCount = ammo;
    pad().SetButton(engine::GamepadButton::RightShoulder, true);
    StepInput(1);
    pad().SetButton(engine::GamepadButton::RightShoulder, false);
    StepInput(1);
    EXPECT_EQ(mech->ammoCount, ammo);
    EXPECT_FALSE(gun->isReloadState);
  }
  EXPECT_EQ(audio().CountPlays("se_reload"), 0);

  // With some rounds left the button does work: the 5 rounds are given up at once, and the
  // magazine stays at 0 until the reload ends.
  mech->ammoCount = 5;
  pad().SetButton(engine::GamepadButton::RightShoulder, true);
  StepInput(1);
  EXPECT_EQ(mech->ammoCount, 0);
  EXPECT_TRUE(gun->isReloadState);
  EXPECT_TRUE(battle->isAttackReloading());
  EXPECT_TRUE(battle->reloadObj->activeSelf());
  EXPECT_FALSE(gun->mainSkillIcon->interactable);
  EXPECT_EQ(audio().CountPlays("se_reload"), 1);
  // Half the gauge after 1.5 seconds means a reload of 3 seconds.
  StepSeconds(1.5f);
  EXPECT_NEAR(battle->reloadGauge->fillAmount, 0.5f, 0.03f);
  EXPECT_EQ(mech->ammoCount, 0);
  // Together with the 1.5 seconds above this makes 3.05, just past the end of the reload.
  StepSeconds(1.55f);
  EXPECT_EQ(mech->ammoCount, capacity);
  EXPECT_FALSE(gun->isReloadState);
  EXPECT_FALSE(battle->reloadObj->activeSelf());
  EXPECT_FLOAT_EQ(battle->reloadGauge->fillAmount, 0.f);
  EXPECT_EQ(battle->ammoCountText->text, battle->ammoText);
  EXPECT_EQ(battle->ammoText, std::to_string(capacity) + " / " + std::to_string(capacity));
  // The reload sound plays once at the start and once more when the magazine is full.
  EXPECT_EQ(audio().CountPlays("se_reload"), 2);
  EXPECT_EQ(battle->attackReloadCount, 1);
}

TEST_F(ControlsTest, TheLastShotStartsTheGunButtonsReloadForTheScenesTime) {
  // A time other than the 3 seconds seen in the button's reload, which shows that the gun button
  // takes its length from the scene.
  battle->attackReloadTime = 2.f;
  // The shot is fired straight from the weapon, so the ready state that holding the gun button
  // would bring about is set by hand.
  mech->isShotReady = true;
  mech->ammoCount = 1;
  mech->_weapon_main->Fire();
  EXPECT_EQ(mech->ammoCount, 0);
  EXPECT_TRUE(battle->attackSkill->isReloadState);
  EXPECT_EQ(battle->ammoCountText->text, "0 / " + std::to_string(mech->GetMagazineCapacity()));
  // The two waits close in on the 2 seconds from both sides: still empty at 1.9, full again at
  // 2.05.
  StepSeconds(1.9f);
  EXPECT_EQ(mech->ammoCount, 0);
  StepSeconds(0.15f);
  EXPECT_EQ(mech->ammoCount, mech->GetMagazineCapacity());
  EXPECT_FALSE(battle->isAttackReloading());
}

// ---- skill buttons ----

TEST_F(ControlsTest, TapSkillShowsItsRechargeAndCannotBeUsedUntilReady) {
  Equip(0, Skill(ActiveSkillType::protect, 12.f));
  UISkillIcon* icon = Slot(0);
  EXPECT_EQ(icon->mainSkillIcon->gameObject()->GetComponent<engine::Image>()->sprite, "skill_protect");
  EXPECT_FALSE(icon->coolTimeText->gameObject()->activeSelf()) << "a fresh skill is ready";

  Click(icon);
  EXPECT_TRUE(mech->IsContainsBuff(BuffState::protect));
  EXPECT_EQ(audio().CountPlays("se_protect"), 1);
  EXPECT_EQ(mech->currentAniType, AniType::none);
  EXPECT_FALSE(icon->mainSkillIcon->interactable);

  // The recharge counts up from 0 to 12 seconds, so 6 seconds is half. The frames spent on the
  // click add well under one percent, which the tolerance allows for.
  StepSeconds(6.f);
  EXPECT_TRUE(icon->coolTimeText->gameObject()->activeSelf());
  EXPECT_EQ(icon->coolTimeText->text, "50%");
  EXPECT_NEAR(icon->coolTimeImg->fillAmount, 0.5f, 0.01f);
  Click(icon);
  // This call goes past the button and its interactable flag, so the icon itself has to refuse a
  // skill that is still recharging.
  icon->SkillUseAction();
  EXPECT_EQ(audio().CountPlays("se_protect"), 1);

  // Brings the wait to 12.1 seconds, a little over the full recharge, after which the next click
  // must work again.
  StepSeconds(6.1f);
  EXPECT_TRUE(icon->mainSkillIcon->interactable);
  EXPECT_FALSE(icon->coolTimeText->gameObject()->activeSelf());
  Click(icon);
  EXPECT_EQ(audio().CountPlays("se_protect"), 2);
}

TEST_F(ControlsTest, SkillButtonsStayStillBeforeTheBattleAndUnderEmp) {
  Equip(0, Skill(ActiveSkillType::dash, 12.f));
  battle->isReadyForBattle = false;
  Click(Slot(0));
  EXPECT_FALSE(mech->IsContainsBuff(BuffState::boost));
  // The first obstacle is taken away before the second is added, so each refusal has one cause
  // only.
  battle->isReadyForBattle = true;
  mech->DrawBuffState(BuffState::emp, 5.f);
  Click(Slot(0));
  EXPECT_FALSE(mech->IsContainsBuff(BuffState::boost));
  // A refused press must not cost the player the recharge, or the button would now be greyed out
  // for 12 seconds.
  EXPECT_TRUE(Slot(0)->mainSkillIcon->interactable) << "nothing was used";
}

TEST_F(ControlsTest, HoldButtonsActWhileHeld) {
  // The enemy stands 6 units to the mech's +x side at the same z, so the body has to turn about 90
  // degrees from its forward direction to face it.
  Unit* target = Spawn({6.f, 0.f, -30.f});
  UISkillIcon* gun = battle->attackSkill.get();
  const Vector2 at = ScreenCenter(gun);
  Pointer(at, true);
  // The scene reads the pad every frame meanwhile; the held button keeps the gun up and ready.
  for (int i = 0; i < 18; ++i) {
    Step();
    battle->TestKeyInput();
  }
  EXPECT_EQ(mech->currentAniType, AniType::gunshot);
  EXPECT_TRUE(mech->isShotReady);
  EXPECT_TRUE(gun->isAutoTarget);
  // The angle is taken from the body's own position, since it is the body that turns, and not from
  // the root of the mech.
  const Vector3 toTarget = target->transform().position() - mech->_body->transform().position();
  EXPECT_NEAR(Yaw(mech->_body->transform()), std::atan2(toTarget.x, toTarget.z) * engine::Mathf::Rad2Deg, 3.f)
      << "the body turns to the enemy on its right";
  Pointer(at, false);
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);
  EXPECT_FALSE(gun->isAutoTarget);
  // Once the button is up the body swings back in line with the mech, which never moved from yaw
  // 0.
  EXPECT_NEAR(Yaw(mech->_body->transform()), 0.f, 0.5f);

  Equip(1, Skill(ActiveSkillType::guard, 0.f));
  Pointer(ScreenCenter(Slot(1)), true);
  Step(2);
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle) << "no shield, no guard";
  Pointer(ScreenCenter(Slot(1)), false);

  // This mech carries a shield. Built without the SpawnPlayer helper, it must be taken off
  // computer control, given the scene and made the main unit, because the buttons act on whichever
  // unit is the main one at the time of the press.
  Unit* shielded = MakeUnit(14001, 12001, 11001, 13001, 16101, 18001, 17001);
  shielded->transform().setPosition({-10.f, 0.f, -30.f});
  shielded->isAIControl = false;
  shielded->SetBattleScene(battle);
  battle->mainUnit = shielded;
  ASSERT_TRUE(shielded->IsEquipShield());
  Pointer(ScreenCenter(Slot(1)), true);
  Step(2);
  EXPECT_EQ(shielded->currentAniType, AniType::guard);
  Pointer(ScreenCenter(Slot(1)), false);
  EXPECT_EQ(shielded->currentAniType, AniType::forceIdle);
}

TEST_F(ControlsTest, LockedButtonNeitherRechargesNorReacts) {
  Equip(0, Skill(ActiveSkillType::dash, 12.f));
  UISkillIcon* icon = Slot(0);
  // Starts the recharge from 0 without using the skill, so the boost looked for below can only
  // come from a press.
  icon->SetUsingSkill();
  icon->SetSkillIconLock(true);
  // One second longer than the recharge needs, so a value still at 0 shows that the lock stops the
  // count altogether.
  StepSeconds(13.f);
  EXPECT_FLOAT_EQ(icon->rechargeTime, 0.f);
  EXPECT_FALSE(icon->mainSkillIcon->interactable);
  // Filled by hand so that the lock is the only thing left that can refuse the skill.
  icon->rechargeTime = icon->rechargeTimeMax;
  icon->SkillUseAction();
  EXPECT_FALSE(mech->IsContainsBuff(BuffState::boost));
  battle->attackSkill->SetSkillIconLock(true);
  battle->attackSkill->SkillPressedAction(true);
  EXPECT_NE(mech->currentAniType, AniType::gunshot);

  icon->SetSkillIconLock(false);
  // The recharge was filled while the icon was locked, so unlocking makes the button usable at
  // once.
  EXPECT_TRUE(icon->mainSkillIcon->interactable);
  Click(icon);
  EXPECT_TRUE(mech->IsContainsBuff(BuffState::boost));
}

TEST_F(ControlsTest, ButtonsShowTheEquippedSkillsAndHideEmptySlots) {
  // The gun on the main button, two skills in the first two slots.
  Equip(0, Skill(ActiveSkillType::missile, 12.f));
  Equip(1, Skill(ActiveSkillType::repair, 15.f));
  Slot(2)->SetCurrentActiveSkill(nullptr);
  Slot(3)->SetCurrentActiveSkill(nullptr);
  EXPECT_TRUE(Slot(0)->gameObject()->activeSelf());
  EXPECT_TRUE(Slot(1)->gameObject()->activeSelf());
  EXPECT_FALSE(Slot(2)->gameObject()->activeSelf());
  EXPECT_FALSE(Slot(3)->gameObject()->activeSelf());
  EXPECT_EQ(Slot(1)->mainSkillIcon->gameObject()->GetComponent<engine::Image>()->sprite, "skill_repair");
  // The small shortcut icon is made on an object of its own, since it needs only an image to show
  // the sprite for a skill type.
  engine::SceneObject* small = world->CreateObject("shortCut");
  auto* shortCut = small->AddComponent<UISkillShortCut>();
  shortCut->skillIcon = small->AddComponent<engine::Image>();
  shortCut->SetSkillShortCut(ActiveSkillType::emp);
  EXPECT_EQ(shortCut->skillIcon->sprite, "skill_emp");

  EXPECT_EQ(battle->GetSkillIcon(ActiveSkillType::repair), Slot(1));
  EXPECT_EQ(battle->GetSkillIcon(ActiveSkillType::gunshot), nullptr) << "the gun is not in a slot";
  // The empty slots must not match a search for no skill, or callers would be handed a hidden
  // button.
  EXPECT_EQ(battle->GetSkillIcon(ActiveSkillType::none), nullptr);

  // A hacked mech's buttons restart their recharge.
  battle->SetSkillIconUsing(ActiveSkillType::repair);
  EXPECT_FLOAT_EQ(Slot(1)->rechargeTime, 0.f);
  EXPECT_FALSE(Slot(1)->mainSkillIcon->interactable);
  // The value counts up, so 12 means fully charged: the other skill's button is left alone.
  EXPECT_FLOAT_EQ(Slot(0)->rechargeTime, 12.f);
}

// ---- the desktop layer: mouse aim and the key map ----

#include "battle/battle_desktop_controls.h"
#include "engine/camera.h"
#include "engine/prefs.h"

// Adds the mouse and the remappable keys on top of the pad and keyboard set-up. It needs a camera,
// because the aim is worked out from where the cursor meets the ground.
class DesktopControlsTest : public ControlsInputTest {
 protected:
  void SetUp() override {
    ControlsInputTest::SetUp();
    if (HasFatalFailure()) return;
    if (!battle->mainCamera) battle->mainCamera = world->FindObjectOfType<engine::Camera>();
    ASSERT_NE(battle->mainCamera.get(), nullptr);
    controls = battle->desktopControls.get();
    ASSERT_NE(controls, nullptr);
    // Starting from the default keys with mouse aim on keeps stored preferences from changing what
    // the tests press.
    controls->keyMap = BattleKeyMap::Defaults();
    controls->mouseAim = true;
  }
  // Frames as the scene's update runs them: the desktop layer, then the keyboard and pad.
  void StepDesktop(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Step();
      // The desktop layer runs before the pad and keyboard are read, as in the scene. Swapping the
      // two calls would let the tests pass on an order the game does not use.
      controls->Update();
      battle->TestKeyInput();
    }
  }
  engine::Mouse& mouse() { return *engine::Mouse::current(); }
  engine::Keyboard& keys() { return *engine::Keyboard::current(); }
  // Gives the cursor position that covers a point of the world. The depth is dropped, so the point
  // has to lie in front of the camera.
  Vector2 ScreenOf(Vector3 world) {
    const Vector3 p = battle->mainCamera->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  BattleDesktopControls* controls = nullptr;
};

TEST(BattleKeyMap, ParsesRemapsAndRefusesClashes) {
  using engine::KeyCode;
  struct Case {
    const char* text;
    DesktopAction action;
    KeyCode key;
    size_t faults;
  };
  // Each row parses one text and checks a single action, so the clash over x appears twice, once
  // for each side. It counts as one fault, not two. Taking over another action's default key is
  // allowed and counts as none.
  const Case cases[] = {
      {"", DesktopAction::fire, KeyCode::Space, 0},
      {"sword=f guard=leftShift", DesktopAction::guard, KeyCode::LeftShift, 0},
      {"sword=f guard=leftShift", DesktopAction::sword, KeyCode::F, 0},
      {"reload=w", DesktopAction::reload, KeyCode::R, 1},          // movement keys stay movement
      {"help=escape", DesktopAction::help, KeyCode::H, 1},         // so does the back key
      {"skill1=nosuchkey", DesktopAction::skill1, KeyCode::Digit1, 1},
      {"jump=j", DesktopAction::fire, KeyCode::Space, 1},
      {"sword=x guard=x", DesktopAction::sword, KeyCode::Q, 1},     // one key, two actions: neither
      {"sword=x guard=x", DesktopAction::guard, KeyCode::E, 1},
      {"sword=e", DesktopAction::guard, KeyCode::None, 0},          // guard's default is taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> faults;
    const BattleKeyMap m = BattleKeyMap::Parse(c.text, &faults);
    EXPECT_EQ(m.key(c.action), c.key);
    EXPECT_EQ(faults.size(), c.faults);
  }
  const BattleKeyMap d = BattleKeyMap::Defaults();
  // No two actions may share a default key, and none may sit on a reserved one, or the defaults
  // would break the rules that Parse applies to the player's own text.
  for (size_t i = 0; i < kDesktopActionCount; ++i)
    for (size_t j = i + 1; j < kDesktopActionCount; ++j) EXPECT_NE(d.keys[i], d.keys[j]);
  for (engine::KeyCode k : d.keys) EXPECT_FALSE(BattleKeyMap::IsReservedKey(k));
  // Writing the map out and parsing it again must give the same keys, since the stored setting is
  // plain text.
  EXPECT_EQ(BattleKeyMap::Parse(d.ToString()).keys, d.keys);

  // Stored in the preferences and read back, as a player edits it.
  engine::Prefs::SetString(BattleDesktopControls::kKeyMapPref, "fire=f reload=t");
  EXPECT_EQ(BattleKeyMap::Load().key(DesktopAction::fire), KeyCode::F);
  EXPECT_EQ(BattleKeyMap::Load().key(DesktopAction::reload), KeyCode::T);
  // Removing the entry cleans up after the test and also covers the case where nothing is stored,
  // which must give the defaults.
  engine::Prefs::DeleteKey(BattleDesktopControls::kKeyMapPref);
  EXPECT_EQ(BattleKeyMap::Load().keys, d.keys);
}

TEST_F(DesktopControlsTest, MouseAimTurnsTheGunToTheGroundUnderTheCursorAndFiresWhileHeld) {
  struct Case {
    Vector3 offset;  // from the mech, on the ground
    float yaw;       // the body's yaw on the map
  };
  // The yaw follows from atan2(x, z) of the offset: (8, 0) gives 90, (0, 8) gives 0 and (-6, -6)
  // gives -135. The last one checks the quadrant behind the mech.
  for (const Case& c : {Case{{8.f, 0.f, 0.f}, 90.f}, Case{{0.f, 0.f, 8.f}, 0.f}, Case{{-6.f, 0.f, -6.f}, -135.f}}) {
    SCOPED_TRACE(c.yaw);
    mouse().SetPosition(ScreenOf(mech->transform().position() + c.offset));
    // One frame with the cursor moved but no button down: the arrow must already point while the
    // gun stays quiet.
    StepDesktop();
    EXPECT_TRUE(attackDir->activeSelf()) << "the aiming arrow follows the cursor";
    EXPECT_NE(mech->currentAniType, AniType::gunshot) << "no shot without the button";
    mouse().SetButton(engine::MouseButton::Left, true);
    StepDesktop(3);
    EXPECT_TRUE(controls->isMouseFiring());
    EXPECT_EQ(mech->currentAniType, AniType::gunshot);
    EXPECT_NEAR(Yaw(mech->_body->transform()), c.yaw, 1.f);
    mouse().SetButton(engine::MouseButton::Left, false);
    StepDesktop();
    EXPECT_FALSE(controls->isMouseFiring());
    EXPECT_EQ(mech->currentAniType, AniType::forceIdle);
    EXPECT_FALSE(battle->isPadAttControl);
  }
}

TEST_F(DesktopControlsTest, MouseAimWaitsWhileTheAimingStickIsLocked) {
  battle->attackJoystic->isLock = true;  // as the tutorial's first steps have it
  mouse().SetPosition(ScreenOf(mech->transform().position() + Vector3(6.f, 0.f, 0.f)));
  mouse().SetButton(engine::MouseButton::Left, true);
  StepDesktop(3);
  EXPECT_FALSE(controls->isMouseFiring());
  EXPECT_NE(mech->currentAniType, AniType::gunshot);
  // The button has been down since before the unlock. Firing starts without a new press, so the
  // hold was put off and not thrown away.
  battle->attackJoystic->isLock = false;
  StepDesktop(2);
  EXPECT_TRUE(controls->isMouseFiring());
}

TEST_F(DesktopControlsTest, WithMouseAimOffTheLeftButtonIsTheGunButton) {
  controls->mouseAim = false;
  UISkillIcon* gun = battle->attackSkill.get();
  // The cursor is placed over the field, clear of the HUD, so the press counts as the gun's and
  // not as one on a widget.
  mouse().SetPosition(ScreenOf(mech->transform().position() + Vector3(5.f, 0.f, 0.f)));
  mouse().SetButton(engine::MouseButton::Left, true);
  StepDesktop(3);
  EXPECT_TRUE(gun->isAutoTarget) << "held like the on-screen gun button: aims at the best target";
  EXPECT_EQ(mech->currentAniType, AniType::gunshot);
  mouse().SetButton(engine::MouseButton::Left, false);
  StepDesktop();
  EXPECT_FALSE(gun->isAutoTarget);
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);

  // The fire key holds the same button.
  keys().SetKey(engine::KeyCode::Space, true);
  StepDesktop(2);
  EXPECT_TRUE(gun->isAutoTarget);
  keys().SetKey(engine::KeyCode::Space, false);
  StepDesktop();
  EXPECT_FALSE(gun->isAutoTarget);
}

TEST_F(DesktopControlsTest, APressOnTheHudBelongsToItsButtonNotToTheGun) {
  // Where the press begins decides whose it is, so the cursor is put on the gun button before the
  // mouse button goes down.
  mouse().SetPosition(ScreenCenter(battle->attackSkill.get()));
  mouse().SetButton(engine::MouseButton::Left, true);
  StepDesktop(2);
  EXPECT_FALSE(controls->isMouseFiring());
  // Dragged off the button onto the field, the press still is not the gun's.
  mouse().SetPosition(ScreenOf(mech->transform().position() + Vector3(6.f, 0.f, 0.f)));
  StepDesktop(2);
  EXPECT_FALSE(controls->isMouseFiring());
  mouse().SetButton(engine::MouseButton::Left, false);
  StepDesktop();
}

TEST_F(DesktopControlsTest, KeysDriveSwordGuardSkillsAndReloadWithTheButtonsRules) {
  Equip(0, Skill(ActiveSkillType::protect, 12.f));
  Equip(1, Skill(ActiveSkillType::swing, 0.f));
  // The mech has no shield, so the guard key further down finds its skill in a slot and still must
  // do nothing.
  Equip(2, Skill(ActiveSkillType::guard, 0.f));

  keys().SetKey(engine::KeyCode::Q, true);  // the sword, wherever its slot is
  StepDesktop(3);
  EXPECT_EQ(mech->currentAniType, AniType::swing);
  keys().SetKey(engine::KeyCode::Q, false);
  StepDesktop();
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);

  keys().SetKey(engine::KeyCode::E, true);  // guard without a shield: nothing, as on the button
  StepDesktop(2);
  EXPECT_NE(mech->currentAniType, AniType::guard);
  keys().SetKey(engine::KeyCode::E, false);
  StepDesktop();

  keys().Tap(engine::KeyCode::Digit1);
  StepDesktop();
  EXPECT_TRUE(mech->IsContainsBuff(BuffState::protect));
  EXPECT_EQ(audio().CountPlays("se_protect"), 1);
  // A value below its maximum shows that the key started the recharge just as a click on the
  // button does.
  EXPECT_LT(Slot(0)->rechargeTime, Slot(0)->rechargeTimeMax);
  keys().Tap(engine::KeyCode::Digit1);
  StepDesktop();
  EXPECT_EQ(audio().CountPlays("se_protect"), 1) << "a recharging skill waits, whichever way it is pressed";

  keys().SetKey(engine::KeyCode::Digit2, true);  // slot 2 holds the sword: held while the key is
  StepDesktop(2);
  EXPECT_EQ(mech->currentAniType, AniType::swing);
  keys().SetKey(engine::KeyCode::Digit2, false);
  StepDesktop();
  EXPECT_EQ(mech->currentAniType, AniType::forceIdle);

  // A partly used magazine, since neither a full nor an empty one answers to a reload.
  mech->ammoCount = 5;
  keys().Tap(engine::KeyCode::R);
  StepDesktop();
  EXPECT_EQ(mech->ammoCount, 0);
  EXPECT_TRUE(battle->attackSkill->isReloadState);
  EXPECT_EQ(audio().CountPlays("se_reload"), 1);
}

TEST_F(DesktopControlsTest, HelpOpensWithF1OrTheHelpKeyAndHoldsTheFightStill) {
  ASSERT_NE(battle->helpPanel.get(), nullptr);
  EXPECT_FALSE(battle->helpPanel->activeSelf());
  // Either key both opens and closes the panel, so each pass leaves it closed for the next one.
  for (engine::KeyCode key : {engine::KeyCode::F1, engine::KeyCode::H}) {
    keys().Tap(key);
    StepDesktop();
    EXPECT_TRUE(battle->helpPanel->activeSelf());
    EXPECT_FALSE(battle->helpActionTexts[0]->text.empty());
    EXPECT_EQ(battle->helpKeyTexts[3]->text, "Q") << "the sword's row shows its key";
    mouse().SetPosition(ScreenOf(mech->transform().position() + Vector3(6.f, 0.f, 0.f)));
    mouse().SetButton(engine::MouseButton::Left, true);
    StepDesktop(2);
    EXPECT_FALSE(controls->isMouseFiring()) << "no shots under the help";
    // The button goes up before the panel closes. Were it still held, the gun could start firing
    // as soon as the help is gone.
    mouse().SetButton(engine::MouseButton::Left, false);
    keys().Tap(key);
    StepDesktop();
    EXPECT_FALSE(battle->helpPanel->activeSelf());
  }
  // The mouse-aim key switches it and keeps the choice for the next battles.
  const std::string aimOn = battle->helpActionTexts[1]->text;
  keys().Tap(engine::KeyCode::M);
  StepDesktop();
  EXPECT_FALSE(controls->mouseAim);
  // The fallback is the opposite of the expected value, here and in the check for 1 below, so a
  // setting that was never stored cannot pass by chance.
  EXPECT_EQ(engine::Prefs::GetInt(BattleDesktopControls::kMouseAimPref, 1), 0);
  EXPECT_NE(battle->helpActionTexts[1]->text, aimOn) << "the help says it is off";
  // Loading again stands for the next battle: the choice must come back from the preferences as
  // off.
  controls->LoadSettings();
  EXPECT_FALSE(controls->mouseAim);
  keys().Tap(engine::KeyCode::M);
  StepDesktop();
  EXPECT_TRUE(controls->mouseAim);
  EXPECT_EQ(engine::Prefs::GetInt(BattleDesktopControls::kMouseAimPref, 0), 1);

  // A remapped key shows in the help.
  controls->keyMap = BattleKeyMap::Parse("sword=f");
  // The key map was replaced directly, behind the panel's back, so its texts have to be filled in
  // again before the new key can show.
  controls->FillHelp();
  EXPECT_EQ(battle->helpKeyTexts[3]->text, "F");
}
