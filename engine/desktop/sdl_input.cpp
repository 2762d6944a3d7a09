/*
 * Turns SDL events into the engine's input state: Handle takes one event at a time and passes it
 * to the current Keyboard, Gamepad or EventSystem, while UpdateTextInput follows which text field
 * has focus. The two share m_textInput, which decides whether a key press is a game key or belongs
 * to the field. Held keys, finger ids and open pads are remembered between events, so that
 * releases match their presses. Init opens the controller subsystem and must succeed before pads
 * can be opened; Shutdown closes them again.
 */
#include "engine/desktop/sdl_input.h"

#include <SDL.h>

#include <cmath>

#include "engine/desktop/desktop_window.h"
#include "engine/log.h"
#include "engine/ui.h"

namespace engine {

// Scancodes name a key's position, not its letter, so the layout does not matter. The ranges work
// by offset and need KeyCode to list those keys in the same unbroken order: SDL_SCANCODE_C is two
// after A, giving KeyCode::A + 2.
KeyCode KeyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (sc - SDL_SCANCODE_KP_1));
  switch (sc) {
    // SDL numbers 0 after 9, on the main row and the keypad alike, so neither zero fits the ranges
    // above that start at 1.
    case SDL_SCANCODE_0: return KeyCode::Digit0;
    case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_RETURN: return KeyCode::Enter;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_AC_BACK: return KeyCode::Escape;  // a device's back button is the back key too
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftCtrl;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightCtrl;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
    default: return KeyCode::None;
  }
}

namespace {

// When known comes back false the returned South is only a filler, and the caller must ignore it.
GamepadButton ButtonFor(int b, bool& known) {
  known = true;
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftStickPress;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightStickPress;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DpadRight;
    default: known = false; return GamepadButton::South;
  }
}

// Being selected is not enough: the selected object must have an InputField that also reports
// itself focused. Null in every other case, including when there is no event system.
InputField* FocusedInputField() {
  auto* es = EventSystem::current();
  if (!es) return nullptr;
  SceneObject* sel = es->currentSelectedGameObject();
  if (!sel) return nullptr;
  auto* f = sel->GetComponent<InputField>();
  return f && f->isFocused() ? f : nullptr;
}

}  // namespace

SdlInput::~SdlInput() { Shutdown(); }

bool SdlInput::Init() {
  // Makes a repeated Init start afresh, with the earlier pads closed and the subsystem's reference
  // given back.
  Shutdown();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    LogWarning("[SdlInput::Init] no game controller support: {}", SDL_GetError());
    return false;
  }
  m_up = true;
  // Opens the pads already plugged in. SDL may announce the same ones again as added devices,
  // which OpenPad then drops as duplicates.
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) OpenPad(i);
  // SDL starts with text input on; it turns on only while a text field is focused.
  SDL_StopTextInput();
  m_textInput = false;
  return true;
}

void SdlInput::Shutdown() {
  // The handles are closed before the subsystem they belong to quits. m_up keeps the quit paired
  // with a successful init, so a second call does nothing.
  for (auto& [id, pad] : m_pads) SDL_GameControllerClose(pad);
  m_pads.clear();
  if (m_up) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    m_up = false;
  }
}

void SdlInput::OpenPad(int deviceIndex) {
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  // The device index is only good for opening, as it shifts when pads come and go. The instance id
  // stays with the pad while it is connected, and it is what the removal event carries.
  int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  if (m_pads.count(id)) {
    // SDL counts opens of the same device, so this gives back only the extra one and the stored
    // handle stays open.
    SDL_GameControllerClose(pad);
    return;
  }
  m_pads[id] = pad;
  const char* name = SDL_GameControllerName(pad);
  LogInfo("[SdlInput] game controller connected: {}", name ? name : "?");
}

void SdlInput::ClosePad(int32_t id) {
  auto it = m_pads.find(id);
  if (it == m_pads.end()) return;
  SDL_GameControllerClose(it->second);
  m_pads.erase(it);
  LogInfo("[SdlInput] game controller disconnected");
  // Nothing stays held by a pad that is gone.
  if (Gamepad* g = Gamepad::current(); g && m_pads.empty()) {
    // All pads feed the one current Gamepad, so it is put to rest only when the last of them has
    // gone.
    g->SetLeftStick({});
    g->SetRightStick({});
    g->SetLeftTrigger(0.f);
    g->SetRightTrigger(0.f);
    for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b) g->SetButton(static_cast<GamepadButton>(b), false);
  }
}

// Applies a round dead zone to the stick's length and stretches the rest back to 0..1, keeping the
// direction. With a dead zone of 0.2, a push of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
Vector2 SdlInput::Stick(int16_t x, int16_t y) const {
  // SDL's y runs down; the engine's sticks point up for up.
  Vector2 v{static_cast<float>(x) / 32767.f, -static_cast<float>(y) / 32767.f};
  float m = v.magnitude();
  if (m <= stickDeadZone) return {};
  // The cap matters in the corners, where x and y both near 1 make a length of about 1.41.
  float scaled = std::min(1.f, (m - stickDeadZone) / (1.f - stickDeadZone));
  return v * (scaled / m);
}

// Passes on only real changes: m_held drops a second press, and also a release whose press was
// never recorded or was already undone by ReleaseKeys.
void SdlInput::FeedKey(KeyCode key, bool down) {
  Keyboard* kb = Keyboard::current();
  if (!kb || key == KeyCode::None) return;
  if (down) {
    if (!m_held.insert(key).second) return;  // key repeat
  } else if (!m_held.erase(key)) {
    return;
  }
  kb->SetKey(key, down);
}

void SdlInput::ReleaseKeys() {
  Keyboard* kb = Keyboard::current();
  for (KeyCode k : m_held)
    if (kb) kb->SetKey(k, false);
  // Cleared even without a keyboard. When the player later lets go of such a key, FeedKey finds it
  // missing here and ignores the release.
  m_held.clear();
}

// Gives the pointer id of a finger, or -2 for an unknown one when create is false; -1 is the
// mouse's. With fingers 0 and 1 down, lifting the first frees 0 for the next touch while the other
// keeps 1.
int SdlInput::PointerIdFor(int64_t finger, bool create) {
  auto it = m_fingers.find(finger);
  if (it != m_fingers.end()) return it->second;
  if (!create) return -2;
  // Fingers get the smallest free id from 0 up, as touch screens number them.
  int id = 0;
  auto taken = [&](int candidate) {
    for (auto& [f, i] : m_fingers)
      if (i == candidate) return true;
    return false;
  };
  while (taken(id)) ++id;
  m_fingers[finger] = id;
  return id;
}

void SdlInput::Handle(const SDL_Event& e, const DesktopWindow& window) {
  EventSystem* es = EventSystem::current();
  float sx = window.pixelScaleX(), sy = window.pixelScaleY();
  float h = static_cast<float>(window.pixelHeight());
  // Window coordinates run down from the top, the engine's pixels up from the bottom. At scale 2
  // and 1200 pixels high, the mouse at (100, 50) becomes (200, 1100).
  auto toScreen = [&](float x, float y) { return Vector2{x * sx, h - y * sy}; };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      KeyCode key = KeyFromScancode(e.key.keysym.scancode);
      if (m_textInput) {
        // Typing belongs to the text field: only its editing keys go through, to it alone.
        if (down && es && (key == KeyCode::Backspace || key == KeyCode::Enter || key == KeyCode::NumpadEnter ||
                           key == KeyCode::Escape))
          es->FeedEditKey(key == KeyCode::NumpadEnter ? KeyCode::Enter : key);
        // Releases are swallowed here too, which is why UpdateTextInput lets go of the held keys
        // before typing starts.
        return;
      }
      // FeedKey alone would not catch every repeat: after ReleaseKeys a key still physically down
      // is no longer in m_held, and its next repeat would count as a new press.
      if (down && e.key.repeat) return;
      FeedKey(key, down);
      return;
    }
    case SDL_TEXTINPUT:
      if (m_textInput && es) es->FeedText(e.text.text);
      return;
    case SDL_TEXTEDITING:
      if (m_textInput && es) es->FeedComposition(e.edit.text);
      return;
    case SDL_TEXTEDITING_EXT:
      // A composition longer than the plain event holds.
      if (m_textInput && es && e.editExt.text) es->FeedComposition(e.editExt.text);
      // SDL hands over ownership of this text, so it is freed even when no field took it.
      if (e.editExt.text) SDL_free(e.editExt.text);
      return;
    case SDL_MOUSEMOTION:
      // SDL also sends touches as mouse events; they arrive as finger events below and would
      // otherwise count twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      m_mouse = toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      if (es) es->FeedPointer(-1, m_mouse, m_mouseDown);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
      m_mouseDown = e.type == SDL_MOUSEBUTTONDOWN;
      m_mouse = toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (es) es->FeedPointer(-1, m_mouse, m_mouseDown);
      return;
    case SDL_MOUSEWHEEL:
      if (es && e.wheel.which != SDL_TOUCH_MOUSEID) {
        // With flipped scrolling SDL reports the opposite sign, so this brings both settings to
        // the same direction.
        float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
        es->FeedScroll(m_mouse, Vector2{e.wheel.preciseX, e.wheel.preciseY} * dir);
      }
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window.
      Vector2 p{e.tfinger.x * static_cast<float>(window.pixelWidth()), h - e.tfinger.y * h};
      // Only a touch going down creates an id. Movement or lifting of a finger not seen going down
      // gives -2 and is ignored.
      int id = PointerIdFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < -1) return;
      if (es) es->FeedPointer(id, p, e.type != SDL_FINGERUP);
      // Forgotten only after the release was fed, so that the release carries the same id as the
      // press.
      if (e.type == SDL_FINGERUP) m_fingers.erase(e.tfinger.fingerId);
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Here which is a device index, but in the removal event below it is an instance id.
      OpenPad(e.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      ClosePad(e.cdevice.which);
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool known = false;
      GamepadButton b = ButtonFor(e.cbutton.button, known);
      if (Gamepad* g = Gamepad::current(); g && known) g->SetButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Gamepad* g = Gamepad::current();
      if (!g) return;
      // An event carries one axis, while a stick needs both, so the last value of each is kept.
      int16_t* a = m_axes;
      int axis = e.caxis.axis;
      if (axis < 0 || axis >= 6) return;
      a[axis] = e.caxis.value;
      switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY:
          g->SetLeftStick(Stick(a[SDL_CONTROLLER_AXIS_LEFTX], a[SDL_CONTROLLER_AXIS_LEFTY]));
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY:
          g->SetRightStick(Stick(a[SDL_CONTROLLER_AXIS_RIGHTX], a[SDL_CONTROLLER_AXIS_RIGHTY]));
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
          float v = static_cast<float>(e.caxis.value) / 32767.f;
          // Rescaled so the trigger starts from 0 at the dead zone's edge instead of jumping: with
          // a dead zone of 0.1, 0.55 becomes 0.45 / 0.9 = 0.5.
          v = v <= triggerDeadZone ? 0.f : (v - triggerDeadZone) / (1.f - triggerDeadZone);
          if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) g->SetLeftTrigger(v);
          else g->SetRightTrigger(v);
          break;
        }
        default:
          break;
      }
      return;
    }
    case SDL_WINDOWEVENT:
      // Keys held while the window lost focus would stay down for ever.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        ReleaseKeys();
        // Ends a press or drag at the last known position, as the button's own release may go to
        // another window.
        if (m_mouseDown && es) es->FeedPointer(-1, m_mouse, false);
        m_mouseDown = false;
      }
      return;
    default:
      return;
  }
}

// Compares the focused field with m_textInput, so SDL's text input is switched only when focus is
// gained or lost. Moving straight from one field to another leaves it on and just moves the
// rectangle.
void SdlInput::UpdateTextInput(const DesktopWindow& window) {
  InputField* field = FocusedInputField();
  if (field && !m_textInput) {
    ReleaseKeys();
    SDL_StartTextInput();
    m_textInput = true;
  } else if (!field && m_textInput) {
    SDL_StopTextInput();
    m_textInput = false;
  }
  if (field) {
    // The input method's candidate window opens by the field.
    if (auto r = UILayout::WorldRect(*field->gameObject())) {
      // A scale of zero would divide by zero below, so it counts as 1.
      float sx = window.pixelScaleX() > 0 ? window.pixelScaleX() : 1.f;
      float sy = window.pixelScaleY() > 0 ? window.pixelScaleY() : 1.f;
      // The reverse of Handle's toScreen: SDL wants the top edge, in window units from the top. At
      // scale 2 and 1200 pixels high, a field whose yMax is 160 starts at (1200 - 160) / 2 = 520.
      SDL_Rect rect{static_cast<int>(r->x / sx), static_cast<int>((static_cast<float>(window.pixelHeight()) - r->yMax()) / sy),
                    static_cast<int>(r->width / sx), static_cast<int>(r->height / sy)};
      SDL_SetTextInputRect(&rect);
    }
  }
}

}  // namespace engine
