/*
 * Feeds keyboard and gamepad state through frame steps and checks what key polling and input
 * actions report. A test sets device state, calls Step() so that the frame takes it in, then reads
 * an action's value or the events a Recorder has gathered. The action tests use one JSON document,
 * parsed anew for each test, so masks, device lists and callbacks set on one asset do not reach
 * the next. The last test needs no devices and covers rejected documents and the round trip
 * through JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_actions.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Move has a stick and a key composite, so tests can let the two compete. The parts of a composite
// follow its own entry. The order of bindings matters as well: the round trip test picks one by
// index.
const char* kDoc = R"doc({
  "name": "Test",
  "maps": [{
    "name": "Play", "id": "m1",
    "actions": [
      {"name": "Move", "type": "Value", "id": "a1", "expectedControlType": "Vector2"},
      {"name": "Fire", "type": "Button", "id": "a2", "expectedControlType": "Button"},
      {"name": "Look", "type": "PassThrough", "id": "a3", "expectedControlType": "Vector2"},
      {"name": "Strafe", "type": "Value", "id": "a4"}
    ],
    "bindings": [
      {"id": "b1", "path": "<Gamepad>/leftStick", "groups": "Pad", "action": "Move"},
      {"name": "WASD", "id": "b2", "path": "2DVector", "action": "Move", "isComposite": true},
      {"name": "up", "id": "b3", "path": "<Keyboard>/w", "groups": "Keys", "action": "Move", "isPartOfComposite": true},
      {"name": "down", "id": "b4", "path": "<Keyboard>/s", "groups": "Keys", "action": "Move", "isPartOfComposite": true},
      {"name": "left", "id": "b5", "path": "<Keyboard>/a", "groups": "Keys", "action": "Move", "isPartOfComposite": true},
      {"name": "right", "id": "b6", "path": "<Keyboard>/d", "groups": "Keys", "action": "Move", "isPartOfComposite": true},
      {"id": "b7", "path": "<Gamepad>/rightTrigger", "groups": "Pad", "action": "Fire"},
      {"id": "b8", "path": "<Keyboard>/space", "groups": "Keys", "action": "Fire"},
      {"id": "b9", "path": "<Gamepad>/rightStick", "groups": "Pad", "action": "Look"},
      {"name": "Arrows", "id": "b10", "path": "2DVector(mode=1)", "action": "Strafe", "isComposite": true},
      {"name": "up", "id": "b11", "path": "<Keyboard>/upArrow", "action": "Strafe", "isPartOfComposite": true},
      {"name": "right", "id": "b12", "path": "<Keyboard>/rightArrow", "action": "Strafe", "isPartOfComposite": true}
    ]
  }],
  "controlSchemes": [{"name": "Keys", "bindingGroup": "Keys", "devices": [{"devicePath": "<Keyboard>", "isOptional": false}]}]
})doc";

// Writes every event of an action as "<phase>(x,y)".
struct Recorder {
  std::vector<std::string> log;
  // The callbacks hold a pointer to this Recorder, so it must not be copied or moved once
  // attached.
  void Attach(InputAction* a) {
    auto rec = [this](const char* what) {
      return [this, what](const InputActionCallbackContext& c) {
        // A button read as Vector2 has its value in x, so a pressed key is written as
        // (1.000,0.000).
        Vector2 v = c.ReadValue<Vector2>();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s(%.3f,%.3f)", what, v.x, v.y);
        log.emplace_back(buf);
      };
    };
    a->started.Add(rec("started"));
    a->performed.Add(rec("performed"));
    a->canceled.Add(rec("canceled"));
  }
  // Hands over the log and leaves it empty, so the next check sees only events that came later.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

class InputTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::string err;
    asset = InputActionAsset::FromJson(kDoc, &err);
    ASSERT_NE(asset, nullptr) << err;
    kb = Keyboard::current();
    pad = Gamepad::current();
    ASSERT_TRUE(kb && pad);
  }
  void TearDown() override {
    // The asset is released before the base fixture takes its world down, in the reverse order of
    // SetUp.
    asset.reset();
    WorldTest::TearDown();
  }
  InputAction* Action(const char* name) { return asset->FindAction(name); }
  std::unique_ptr<InputActionAsset> asset;
  Keyboard* kb = nullptr;
  Gamepad* pad = nullptr;
};

}  // namespace

TEST_F(InputTest, BackKeyIsSeenOncePerPress) {
  kb->SetKey(KeyCode::Escape, true);
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(kb->escapeDownThisFrame());
  Step(3);  // still held
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  kb->SetKey(KeyCode::Escape, false);
  Step();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  // A tap between two frames still counts, once.
  kb->Tap(KeyCode::Escape);
  Step();
  // The key is already up again when the frame looks, so the press is reported by GetKeyDown while
  // GetKey gives false.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
}

TEST_F(InputTest, ButtonStartsPerformsOnPressAndCancelsOnRelease) {
  Recorder r;
  r.Attach(Action("Fire"));
  asset->Enable();
  kb->SetKey(KeyCode::Space, true);
  Step();
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"started(1.000,0.000)", "performed(1.000,0.000)"}));
  EXPECT_TRUE(Action("Fire")->WasPressedThisFrame());
  Step(2);
  EXPECT_TRUE(r.Take().empty());
  kb->SetKey(KeyCode::Space, false);
  Step();
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"canceled(0.000,0.000)"}));
  // A tap inside one frame gives the whole sequence.
  kb->Tap(KeyCode::Space);
  Step();
  EXPECT_EQ(r.Take().size(), 3u);
  // An analog trigger presses at half travel.
  pad->SetRightTrigger(0.3f);
  Step();
  EXPECT_TRUE(r.Take().empty());
  // At 0.3 the trigger is below the press point and not even started is raised. At 0.8 started and
  // performed come in the same frame, which makes two events.
  pad->SetRightTrigger(0.8f);
  Step();
  EXPECT_EQ(r.Take().size(), 2u);
}

TEST_F(InputTest, ButtonHeldWhenEnabledWaitsForARelease) {
  Recorder r;
  r.Attach(Action("Fire"));
  // The key goes down before the action is enabled, so this press must not fire it.
  kb->SetKey(KeyCode::Space, true);
  Step();
  asset->Enable();
  Step(2);
  EXPECT_TRUE(r.Take().empty());
  // Release and new press fall into one frame, and the action has to notice the release between
  // them. The two events are started and performed; there is no canceled, as the action had not
  // started before.
  kb->SetKey(KeyCode::Space, false);
  kb->SetKey(KeyCode::Space, true);
  Step();
  EXPECT_EQ(r.Take().size(), 2u);
}

TEST_F(InputTest, ValueActionFollowsTheStickAndDisableCancels) {
  Recorder r;
  r.Attach(Action("Move"));
  asset->Enable();
  // Leaving zero gives started and performed together, a further change gives performed alone, and
  // the return to zero gives canceled.
  pad->SetLeftStick({0.5f, 0.f});
  Step();
  pad->SetLeftStick({0.5f, 0.25f});
  Step();
  Step();  // no change, no event
  pad->SetLeftStick({0.f, 0.f});
  Step();
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"started(0.500,0.000)", "performed(0.500,0.000)",
                                                "performed(0.500,0.250)", "canceled(0.000,0.000)"}));
  pad->SetLeftStick({0.f, 1.f});
  Step();
  // Drops the events of the new deflection, so that what follows can only come from Disable.
  r.Take();
  // Disable raises canceled during the call, without waiting for a frame.
  asset->Disable();
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"canceled(0.000,0.000)"}));
  EXPECT_EQ(Action("Move")->phase(), InputActionPhase::Disabled);
  Step();
  EXPECT_TRUE(r.Take().empty());
}

TEST_F(InputTest, CompositeNormalisesDiagonalsAndCancelsOpposites) {
  asset->Enable();
  struct Case {
    std::vector<KeyCode> keys;
    Vector2 expect;
  };
  // One divided by the square root of two: W and D add up to (1,1), which is scaled to length 1.
  // With W, A and D the sideways keys cancel out and (0,1) remains.
  const float d = 0.70710678f;
  const Case cases[] = {
      {{KeyCode::W}, {0, 1}},           {{KeyCode::S}, {0, -1}},          {{KeyCode::A}, {-1, 0}},
      {{KeyCode::D}, {1, 0}},           {{KeyCode::W, KeyCode::D}, {d, d}}, {{KeyCode::S, KeyCode::A}, {-d, -d}},
      {{KeyCode::W, KeyCode::S}, {0, 0}}, {{KeyCode::W, KeyCode::A, KeyCode::D}, {0, 1}},
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) kb->SetKey(k, true);
    Step();
    Vector2 v = Action("Move")->ReadValue<Vector2>();
    EXPECT_NEAR(v.x, c.expect.x, 1e-5f) << "case with " << c.keys.size() << " keys";
    EXPECT_NEAR(v.y, c.expect.y, 1e-5f);
    // Letting go of the keys and checking for zero makes each case start from rest.
    for (KeyCode k : c.keys) kb->SetKey(k, false);
    Step();
    EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0, 0));
  }
  // Digital mode keeps the diagonal unnormalised.
  kb->SetKey(KeyCode::UpArrow, true);
  kb->SetKey(KeyCode::RightArrow, true);
  Step();
  EXPECT_EQ(Action("Strafe")->ReadValue<Vector2>(), Vector2(1, 1));
}

TEST_F(InputTest, MostActuatedBindingDrivesTheValue) {
  asset->Enable();
  // The stick has length 0.3 and the W key gives the composite length 1, so the composite wins
  // until the key is released. The active control is then a composite's name, but a plain
  // binding's path.
  pad->SetLeftStick({0.3f, 0.f});
  kb->SetKey(KeyCode::W, true);
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0, 1));
  EXPECT_EQ(Action("Move")->activeControl(), "WASD");
  kb->SetKey(KeyCode::W, false);
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0.3f, 0));
  EXPECT_EQ(Action("Move")->activeControl(), "<Gamepad>/leftStick");
}

TEST_F(InputTest, BindingMaskAndDeviceListFilterBindings) {
  asset->Enable();
  // The stick binding is in group Pad and drops out, even at full deflection. The composite's own
  // entry has no group, yet it still works through its parts, which are in Keys.
  asset->setBindingMask(std::string("Keys"));
  pad->SetLeftStick({1.f, 0.f});
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0, 0));
  kb->SetKey(KeyCode::D, true);
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(1, 0));
  // The mask is cleared so that the device list alone decides. The W key pressed further down then
  // has no effect, because its device is not listed.
  asset->setBindingMask(std::nullopt);
  asset->setDevices(std::vector<std::string>{"<Gamepad>"});
  kb->SetKey(KeyCode::D, false);
  pad->SetLeftStick({0.f, -1.f});
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0, -1));
  kb->SetKey(KeyCode::W, true);
  pad->SetLeftStick({0.f, 0.f});
  Step();
  EXPECT_EQ(Action("Move")->ReadValue<Vector2>(), Vector2(0, 0));
}

TEST_F(InputTest, PassThroughPerformsOnEveryChangeOnly) {
  Recorder r;
  r.Attach(Action("Look"));
  asset->Enable();
  // A pass-through action raises neither started nor canceled; going back to zero is one more
  // performed.
  pad->SetRightStick({0.2f, 0.f});
  Step();
  pad->SetRightStick({0.f, 0.f});
  Step();
  EXPECT_EQ(r.Take(), (std::vector<std::string>{"performed(0.200,0.000)", "performed(0.000,0.000)"}));
}

TEST(InputActionDocument, RejectsBrokenDocumentsAndKeepsIdsOnRoundTrip) {
  std::string err;
  // Refused in turn are a document that is not an object, a binding to an unknown action, which
  // the message must name, and an unknown action type.
  EXPECT_EQ(InputActionAsset::FromJson("[1,2]", &err), nullptr);
  EXPECT_EQ(InputActionAsset::FromJson(R"({"maps":[{"name":"M","actions":[{"name":"A","type":"Button"}],
      "bindings":[{"path":"<Keyboard>/w","action":"Nope"}]}]})", &err), nullptr);
  EXPECT_NE(err.find("Nope"), std::string::npos);
  EXPECT_EQ(InputActionAsset::FromJson(R"({"maps":[{"name":"M","actions":[{"name":"A","type":"Hold"}]}]})", &err), nullptr);
  // "Map/Action" names one action: a slash in a map or action name would make it name another.
  for (const char* doc : {R"({"maps":[{"name":"/M","actions":[{"name":"A"}]},{"name":"","actions":[{"name":"M/A"}]}]})",
                          R"({"maps":[{"name":"M","actions":[{"name":"A/B"}]},{"name":"A","actions":[{"name":"B"}]}]})"}) {
    // Cleared so that a message from the previous document cannot satisfy the check. Without the
    // rule, both actions of the first document would read "/M/A", and in the second "A/B" could be
    // an action's name or action B of map A.
    err.clear();
    EXPECT_EQ(InputActionAsset::FromJson(doc, &err), nullptr) << doc;
    EXPECT_NE(err.find("may not hold '/'"), std::string::npos) << err;
  }

  auto a = InputActionAsset::FromJson(kDoc, &err);
  ASSERT_NE(a, nullptr);
  // Comparing the JSON of both assets finds anything lost on the way. The checks after it look at
  // single values: index 9 is the tenth binding, whose path must keep its mode parameter.
  auto again = InputActionAsset::FromJson(a->ToJson().dump(), &err);
  ASSERT_NE(again, nullptr) << err;
  EXPECT_EQ(again->ToJson(), a->ToJson());
  EXPECT_EQ(again->FindAction("Play/Fire")->id(), "a2");
  EXPECT_EQ(again->FindActionMap("Play")->bindings()[9].path, "2DVector(mode=1)");
  EXPECT_EQ(again->controlSchemes()[0].devices[0].devicePath, "<Keyboard>");
}
