/*
 * Checks the input document twice: first as data, then by driving it. The document test compares
 * the actions, bindings, ids and control scheme of the Mech map with tables written out here. The
 * fixture tests set keys, sticks and buttons on the current devices, run a frame with Step() and
 * read the result from the actions or from a logging handler. Device changes are looked at only
 * after a Step(), so each press and each release gets a frame of its own.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/input_control.h"
#include "support/world_fixture.h"

using namespace engine;

// Rows are matched by index, so the order of actions and bindings is checked as well as their
// content. Adding an action or a binding to the document means adding a row at the same place here
// and raising the expected count.
TEST(InputControlDocument, HoldsTheMechMapAsShipped) {
  World world;
  InputControl input;
  ASSERT_NE(input.asset, nullptr);
  EXPECT_EQ(input.asset->name(), "InputControl");
  ASSERT_EQ(input.asset->actionMaps().size(), 1u);
  ASSERT_NE(input.m_Mech, nullptr);
  EXPECT_EQ(input.m_Mech->name(), "Mech");

  struct ActionRow {
    const char* name;
    InputActionType type;
    const char* control;
  };
  const ActionRow actions[] = {
      {"Move", InputActionType::Value, "Axis"},       {"Attack", InputActionType::Value, "Axis"},
      {"Reload", InputActionType::Button, "Button"},  {"Skill01", InputActionType::Button, "Button"},
      {"Skill02", InputActionType::Button, "Button"}, {"Skill03", InputActionType::Button, "Button"},
      {"Skill04", InputActionType::Button, "Button"},
  };
  auto mapActions = input.m_Mech->actions();
  ASSERT_EQ(mapActions.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(mapActions[i]->name(), actions[i].name);
    EXPECT_EQ(mapActions[i]->type(), actions[i].type) << actions[i].name;
    EXPECT_EQ(mapActions[i]->expectedControlType(), actions[i].control) << actions[i].name;
    EXPECT_TRUE(mapActions[i]->processors().empty() && mapActions[i]->interactions().empty());
  }
  EXPECT_EQ(input.Mech().Move(), mapActions[0]);
  EXPECT_EQ(input.Mech().Skill04(), mapActions[6]);

  struct BindingRow {
    const char* action;
    const char* path;
    const char* name;
    bool composite, part;
    const char* groups;
  };
  // A composite takes several rows: a header row with no group, then one row per direction marked
  // as a part. The four key rows must therefore directly follow the "2DVector" row.
  const BindingRow bindings[] = {
      {"Move", "<Gamepad>/leftStick", "", false, false, "Main"},
      {"Move", "<Gamepad>/dpad", "", false, false, "Main"},
      {"Move", "2DVector", "2D Vector", true, false, ""},
      {"Move", "<Keyboard>/w", "up", false, true, "Main"},
      {"Move", "<Keyboard>/s", "down", false, true, "Main"},
      {"Move", "<Keyboard>/a", "left", false, true, "Main"},
      {"Move", "<Keyboard>/d", "right", false, true, "Main"},
      {"Attack", "<Gamepad>/rightStick", "", false, false, "Main"},
      {"Reload", "<Gamepad>/rightShoulder", "", false, false, "Main"},
      {"Skill01", "<Gamepad>/buttonEast", "", false, false, "Main"},
      {"Skill02", "<Gamepad>/buttonNorth", "", false, false, "Main"},
      {"Skill03", "<Gamepad>/buttonWest", "", false, false, "Main"},
      {"Skill04", "<Gamepad>/buttonSouth", "", false, false, "Main"},
  };
  const auto& b = input.m_Mech->bindings();
  // The fatal check on the size also guards the loop below, which indexes the table of 13 rows
  // with the document's own count.
  ASSERT_EQ(b.size(), 13u);
  for (size_t i = 0; i < b.size(); ++i) {
    SCOPED_TRACE(bindings[i].path);
    EXPECT_EQ(b[i].action, bindings[i].action);
    EXPECT_EQ(b[i].path, bindings[i].path);
    EXPECT_EQ(b[i].name, bindings[i].name);
    EXPECT_EQ(b[i].isComposite, bindings[i].composite);
    EXPECT_EQ(b[i].isPartOfComposite, bindings[i].part);
    EXPECT_EQ(b[i].groups, bindings[i].groups);
  }

  // The map, its 7 actions and its 13 bindings share one set, where a duplicate id would collapse:
  // the full size is 21. A single empty id would still count as unique, hence the separate check
  // for "".
  std::set<std::string> ids{input.m_Mech->id()};
  for (auto* a : mapActions) ids.insert(a->id());
  for (const auto& x : b) ids.insert(x.id);
  EXPECT_EQ(ids.size(), 1u + 7u + 13u) << "every id is unique";
  EXPECT_EQ(ids.count(""), 0u);

  ASSERT_EQ(input.controlSchemes().size(), 1u);
  const InputControlScheme& main = input.MainScheme();
  EXPECT_EQ(input.m_MainSchemeIndex, 0);
  EXPECT_EQ(main.name, "Main");
  EXPECT_EQ(main.bindingGroup, "Main");
  ASSERT_EQ(main.devices.size(), 2u);
  EXPECT_EQ(main.devices[0].devicePath, "<Gamepad>");
  EXPECT_EQ(main.devices[1].devicePath, "<Keyboard>");
  EXPECT_TRUE(main.devices[0].isOptional && main.devices[1].isOptional);
}

namespace {

// Records callbacks as "Action:phase" strings, so a test can compare the exact order of events
// across all the actions with one vector.
struct Handler : IMechActions {
  std::vector<std::string> log;
  void Note(const char* what, const InputCallbackContext& c) {
    // A context that is neither started nor performed is logged as canceled.
    const char* phase = c.started() ? "started" : c.performed() ? "performed" : "canceled";
    log.push_back(std::string(what) + ":" + phase);
  }
  void OnMove(const InputCallbackContext& c) override { Note("Move", c); }
  void OnAttack(const InputCallbackContext& c) override { Note("Attack", c); }
  void OnReload(const InputCallbackContext& c) override { Note("Reload", c); }
  void OnSkill01(const InputCallbackContext& c) override { Note("Skill01", c); }
  void OnSkill02(const InputCallbackContext& c) override { Note("Skill02", c); }
  void OnSkill03(const InputCallbackContext& c) override { Note("Skill03", c); }
  void OnSkill04(const InputCallbackContext& c) override { Note("Skill04", c); }
};

class InputControlTest : public WorldTest {
 protected:
  // The map must be enabled here, as the tests expect values and callbacks without enabling it
  // themselves.
  void SetUp() override {
    WorldTest::SetUp();
    input = std::make_unique<InputControl>();
    input->Mech().Enable();
    kb = Keyboard::current();
    pad = Gamepad::current();
  }
  void TearDown() override {
    // The input object was made after the world was set up, so it is released before the world is
    // torn down.
    input.reset();
    WorldTest::TearDown();
  }
  std::unique_ptr<InputControl> input;
  Keyboard* kb = nullptr;
  Gamepad* pad = nullptr;
};

}  // namespace

TEST_F(InputControlTest, GamepadAndKeyboardDriveTheMechActions) {
  // 1/√2: two directions held together give a vector of length 1, so up and right read as (0.707,
  // 0.707) and not (1, 1).
  const float d = 0.70710678f;
  struct Case {
    const char* what;
    // Called with true to press and with false to release, so one loop can drive sticks, d-pad and
    // keys alike.
    std::function<void(bool)> press;
    InputAction* action;
    Vector2 expect;
  };
  InputControl::MechActions m = input->Mech();
  const Case cases[] = {
      {"left stick", [&](bool on) { pad->SetLeftStick(on ? Vector2{0.5f, -0.25f} : Vector2{}); }, m.Move(), {0.5f, -0.25f}},
      {"dpad up-right",
       [&](bool on) {
         pad->SetButton(GamepadButton::DpadUp, on);
         pad->SetButton(GamepadButton::DpadRight, on);
       },
       m.Move(), {d, d}},
      {"dpad left", [&](bool on) { pad->SetButton(GamepadButton::DpadLeft, on); }, m.Move(), {-1, 0}},
      {"W", [&](bool on) { kb->SetKey(KeyCode::W, on); }, m.Move(), {0, 1}},
      {"S+A",
       [&](bool on) {
         kb->SetKey(KeyCode::S, on);
         kb->SetKey(KeyCode::A, on);
       },
       m.Move(), {-d, -d}},
      {"right stick", [&](bool on) { pad->SetRightStick(on ? Vector2{-0.6f, 0.8f} : Vector2{}); }, m.Attack(), {-0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.press(true);
    Step();
    Vector2 v = c.action->ReadValue<Vector2>();
    EXPECT_NEAR(v.x, c.expect.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expect.y, 1e-5f);
    EXPECT_TRUE(c.action->triggered());
    // Five of the six cases read the same Move action, so each must return to zero before the next
    // one presses, or its value would mix with the one before.
    c.press(false);
    Step();
    EXPECT_EQ(c.action->ReadValue<Vector2>(), Vector2(0, 0));
  }

  struct ButtonCase {
    GamepadButton button;
    InputAction* action;
  };
  const ButtonCase buttons[] = {{GamepadButton::RightShoulder, m.Reload()}, {GamepadButton::East, m.Skill01()},
                                {GamepadButton::North, m.Skill02()},        {GamepadButton::West, m.Skill03()},
                                {GamepadButton::South, m.Skill04()}};
  for (const auto& bc : buttons) {
    SCOPED_TRACE(bc.action->name());
    std::vector<InputActionPhase> seen;
    // The callbacks capture `seen`, which lives for one pass of the loop. The returned handles are
    // used to remove them before the pass ends; otherwise a later event would write to a dead
    // vector.
    int a = bc.action->performed.Add([&](const InputCallbackContext& c) { seen.push_back(c.phase); });
    int b = bc.action->canceled.Add([&](const InputCallbackContext& c) { seen.push_back(c.phase); });
    pad->SetButton(bc.button, true);
    Step();
    EXPECT_TRUE(bc.action->IsPressed());
    pad->SetButton(bc.button, false);
    Step();
    // One press and one release give exactly one event each, in this order.
    EXPECT_EQ(seen, (std::vector<InputActionPhase>{InputActionPhase::Performed, InputActionPhase::Canceled}));
    bc.action->performed.Remove(a);
    bc.action->canceled.Remove(b);
  }

  // The keyboard neither aims nor uses skills.
  for (InputAction* a : input->actions()) a->performed.Clear();
  int others = 0;
  for (InputAction* a : {m.Attack(), m.Reload(), m.Skill01(), m.Skill02(), m.Skill03(), m.Skill04()})
    a->performed.Add([&](const InputCallbackContext&) { ++others; });
  // W, A, S and D are left out because they drive Move; these keys must reach none of the six
  // other actions.
  for (KeyCode k : {KeyCode::Space, KeyCode::Enter, KeyCode::R, KeyCode::Digit1, KeyCode::Q, KeyCode::E, KeyCode::UpArrow}) kb->SetKey(k, true);
  Step();
  EXPECT_EQ(others, 0);
}

TEST_F(InputControlTest, SetCallbacksReplacesTheHandler) {
  Handler first, second;
  input->Mech().SetCallbacks(&first);
  pad->SetButton(GamepadButton::East, true);
  Step();
  // A button press passes through started and performed within the same frame.
  EXPECT_EQ(first.log, (std::vector<std::string>{"Skill01:started", "Skill01:performed"}));
  // The handler is swapped while the button is still held. The release then goes to the new
  // handler, which sees a canceled for a press it never saw start, so handlers must not count on a
  // matching started.
  input->Mech().SetCallbacks(&second);
  pad->SetButton(GamepadButton::East, false);
  kb->SetKey(KeyCode::D, true);
  Step();
  EXPECT_EQ(first.log.size(), 2u) << "the old handler hears nothing more";
  EXPECT_EQ(second.log, (std::vector<std::string>{"Skill01:canceled", "Move:started", "Move:performed"}));
  // Null detaches the current handler without putting another in its place, so the release of D is
  // not logged.
  input->Mech().SetCallbacks(nullptr);
  kb->SetKey(KeyCode::D, false);
  Step();
  EXPECT_EQ(second.log.size(), 3u);
}

TEST_F(InputControlTest, DisabledMapIsSilent) {
  Handler h;
  input->Mech().SetCallbacks(&h);
  pad->SetLeftStick({1, 0});
  Step();
  EXPECT_TRUE(input->Mech().enabled());
  input->Mech().Disable();
  EXPECT_FALSE(input->Mech().enabled());
  // There was no Step() since Disable(): turning the map off cancels the held stick at once,
  // within the call.
  EXPECT_EQ(h.log.back(), "Move:canceled");
  // The log length is kept after that cancel, so the check below covers only input that arrives
  // while the map is off.
  size_t n = h.log.size();
  pad->SetLeftStick({0, 1});
  pad->SetButton(GamepadButton::South, true);
  Step();
  EXPECT_EQ(h.log.size(), n);
  EXPECT_TRUE(input->Contains(input->Mech().Skill04()));
  // Dispose() drops the asset, yet Contains() must still answer afterwards, without reaching
  // through the null pointer. TearDown() later destroys this already disposed object.
  input->Dispose();
  EXPECT_EQ(input->asset, nullptr);
  EXPECT_FALSE(input->Contains(nullptr));
}
