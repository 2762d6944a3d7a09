// SDL's input events reach the engine: keys and the back key the keyboard, the mouse and fingers
// the UI as pointers, pad sticks the gamepad through a dead zone, and typing the focused field.
#include "engine/desktop/sdl_input.h"

#include <SDL.h>

#include <cstring>

#include "engine/input_devices.h"
#include "engine/ui.h"
#include "gl_fixture.h"

using namespace engine;

namespace {

// Builds SDL events by hand and passes them straight to input.Handle, so no real device or event
// queue is involved. The tests then call Step and look at the engine's devices, the UI or the
// focused field for the outcome.
class SdlInputTest : public GlTest {
 protected:
  // The base goes up first and TearDown runs in reverse, so the input object is initialised and
  // shut down while what GlTest set up still stands.
  void SetUp() override {
    GlTest::SetUp();
    input.Init();
  }
  void TearDown() override {
    input.Shutdown();
    GlTest::TearDown();
  }
  // A repeat is a key-down event with the repeat flag set, so pass it together with down = true.
  void Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    input.Handle(e, *s_window);
  }
  // Window coordinates: from the top left, as SDL reports them.
  void Mouse(int x, int y, int button, Uint8 which = SDL_BUTTON_LEFT) {
    // The sign of button picks the event: 0 moves, positive presses, negative releases. For a
    // move, which is ignored.
    SDL_Event e{};
    if (button == 0) {
      e.type = SDL_MOUSEMOTION;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.type = button > 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = which;
      e.button.x = x;
      e.button.y = y;
    }
    input.Handle(e, *s_window);
  }
  // The down and the up of one touch must carry the same id to belong together.
  void Finger(int64_t id, float x, float y, Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    input.Handle(e, *s_window);
  }
  // Takes SDL's raw range, -32768 to 32767 for sticks; a trigger rests at 0 and ends at 32767.
  void Axis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    input.Handle(e, *s_window);
  }
  void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copying at most one byte less than the array leaves the last byte of the zeroed event as
    // terminator. Longer text would be cut, possibly inside a UTF-8 character.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    input.Handle(e, *s_window);
  }
  // A button filling the screen rectangle (x, y from the bottom left, w, h).
  Button* MakeButton(Rect r) {
    SceneObject* canvas = world->CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* b = world->CreateObject("Button", &canvas->transform());
    auto* rt = b->AddComponent<RectTransform>();
    // With both anchors and the pivot in the bottom left corner, the position below is the
    // rectangle's corner and sizeDelta its full size.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y};
    rt->sizeDelta = {r.width, r.height};
    b->AddComponent<Image>();
    return b->AddComponent<Button>();
  }

  SdlInput input;
};

TEST_F(SdlInputTest, KeysReachTheKeyboardOncePerPressAndEscapeIsTheBackKey) {
  Keyboard* kb = Keyboard::current();
  ASSERT_NE(kb, nullptr);
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_W, true, true);  // the key repeating
  Step();
  EXPECT_TRUE(kb->isPressed(KeyCode::W));
  EXPECT_TRUE(kb->wasPressedThisFrame(KeyCode::W));
  Key(SDL_SCANCODE_W, true, true);
  Step();
  EXPECT_FALSE(kb->wasPressedThisFrame(KeyCode::W)) << "a repeat is no new press";
  Key(SDL_SCANCODE_W, false);
  Step();
  EXPECT_FALSE(kb->isPressed(KeyCode::W));

  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_ESCAPE, false);
  Step();
  EXPECT_TRUE(kb->escapeDownThisFrame()) << "a press and release between frames still counts";
  // The back key is checked through the mapping alone: it yields the same code as Escape, whose
  // path was exercised above.
  EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_AC_BACK), KeyCode::Escape);
  EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_0), KeyCode::Digit0);
  EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_F11), KeyCode::F11);
}

TEST_F(SdlInputTest, TheMouseDeviceFollowsTheCursorAndItsButtons) {
  // Qualified because the fixture's Mouse method hides the engine's type of that name here.
  engine::Mouse* mouse = engine::Mouse::current();
  ASSERT_NE(mouse, nullptr);
  EXPECT_FALSE(mouse->present());
  Mouse(200, 100, 0);  // no button down: the UI pointer does not move, the device does
  Step();
  EXPECT_TRUE(mouse->present());
  EXPECT_EQ(mouse->position(), (Vector2{200.f, static_cast<float>(kHeight - 100)}));
  Mouse(210, 110, 1, SDL_BUTTON_RIGHT);
  Step();
  EXPECT_TRUE(mouse->isPressed(engine::MouseButton::Right));
  EXPECT_TRUE(mouse->wasPressedThisFrame(engine::MouseButton::Right));
  EXPECT_FALSE(mouse->isPressed(engine::MouseButton::Left));
  // A frame without events: the press edge must be gone although the right button is still down.
  Step();
  EXPECT_FALSE(mouse->wasPressedThisFrame(engine::MouseButton::Right));
  Mouse(210, 110, 1);
  Step();
  EXPECT_TRUE(mouse->isPressed(engine::MouseButton::Left));
  // Focus lost: nothing stays held.
  SDL_Event e{};
  // Both buttons are down here with no release sent, so only the focus event can let go of them.
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  input.Handle(e, *s_window);
  Step();
  EXPECT_FALSE(mouse->isPressed(engine::MouseButton::Left));
  EXPECT_FALSE(mouse->isPressed(engine::MouseButton::Right));
  EXPECT_TRUE(mouse->wasReleasedThisFrame(engine::MouseButton::Left));
}

TEST_F(SdlInputTest, MouseAndFingersPressButtons) {
  int clicks = 0;
  Button* button = MakeButton(Rect(100, 50, 200, 100));  // screen y 50..150 is window y 210..310
  button->onClick.AddListener([&] { ++clicks; });
  Step();
  Mouse(200, 250, 0);
  Mouse(200, 250, 1);
  Mouse(200, 250, -1);
  Step();
  EXPECT_EQ(clicks, 1) << "a click with the mouse";

  // Window y 100 is screen y 260, past the button's top edge at 150.
  Mouse(200, 100, 1);  // above the button (window y from the top)
  Mouse(200, 100, -1);
  Step();
  EXPECT_EQ(clicks, 1);

  // Fingers come as fractions of the window.
  Finger(7, 200.f / kWidth, 250.f / kHeight, SDL_FINGERDOWN);
  Finger(7, 200.f / kWidth, 250.f / kHeight, SDL_FINGERUP);
  Step();
  EXPECT_EQ(clicks, 2) << "a tap";
}

TEST_F(SdlInputTest, PadSticksPassADeadZoneAndPointUp) {
  Gamepad* pad = Gamepad::current();
  ASSERT_NE(pad, nullptr);
  // About 9% of full deflection. The result must be exactly zero, not merely small.
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // resting drift
  Step();
  EXPECT_EQ(pad->leftStick().magnitude(), 0.f);
  // Recentres x so that the drift value cannot linger into the check of x below.
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  // The negative end is one step longer than the positive: -32768 / 32767 is about -1.00003, which
  // the tolerance would also accept.
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed fully away from the player
  Step();
  EXPECT_NEAR(pad->leftStick().y, 1.f, 1e-3f) << "SDL's y runs down; the engine's up";
  EXPECT_NEAR(pad->leftStick().x, 0.f, 1e-3f);
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  input.Handle(e, *s_window);
  Step();
  EXPECT_NEAR(pad->rightStick().x, 1.f, 1e-3f);
  EXPECT_NEAR(pad->rightTrigger(), 1.f, 1e-3f);
  EXPECT_TRUE(pad->isPressed(GamepadButton::South));
}

TEST_F(SdlInputTest, FocusedFieldTakesTheTypingAndItsEditingKeys) {
  SceneObject* canvas = world->CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* fieldObj = world->CreateObject("Field", &canvas->transform());
  fieldObj->AddComponent<RectTransform>()->setSizeDelta({300, 40});
  fieldObj->AddComponent<Image>();
  auto* field = fieldObj->AddComponent<InputField>();
  field->SetText("pilot");
  Step();
  // Text input follows the field's focus only when this is called, so the test calls it after each
  // change of focus.
  input.UpdateTextInput(*s_window);
  EXPECT_FALSE(input.textInputActive());

  field->ActivateInputField();
  input.UpdateTextInput(*s_window);
  ASSERT_TRUE(input.textInputActive());
  // Two Hangul syllables of three UTF-8 bytes each.
  Text("강철");
  Key(SDL_SCANCODE_W, true);  // typing a letter is no move
  Step();
  EXPECT_EQ(field->text, "pilot강철");
  EXPECT_FALSE(Keyboard::current()->isPressed(KeyCode::W));
  // Backspace must remove a whole character, here three bytes; dropping a single byte would leave
  // broken UTF-8.
  Key(SDL_SCANCODE_BACKSPACE, true);
  Step();
  EXPECT_EQ(field->text, "pilot강");
  // The text returns to what it was on activation, "pilot", not to the state before the last edit.
  // Escape also ends the editing, so the update below switches text input off.
  Key(SDL_SCANCODE_ESCAPE, true);
  Step();
  EXPECT_EQ(field->text, "pilot") << "escape gives the text back";
  EXPECT_FALSE(Keyboard::current()->escapeDownThisFrame()) << "and is not the back key while typing";
  input.UpdateTextInput(*s_window);
  EXPECT_FALSE(input.textInputActive());
}

}  // namespace
