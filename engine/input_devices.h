#pragma once
// Virtual input devices: one keyboard and one gamepad per world, owned by the InputSystem. The
// desktop layer (or a test) feeds state changes; they take effect in order at the next frame's
// start, where "pressed this frame" is worked out and the input actions are evaluated. A press and
// release between two frames still counts as one press.
#include <array>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace engine {

class InputSystem;

enum class KeyCode {
  None = 0,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Space, Enter, Escape, Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, Comma, Period, Slash, Backquote,
  NumpadEnter, Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// Control names as bindings write them after "<Keyboard>/" ("w", "escape", "upArrow", "1", ...).
std::string_view KeyName(KeyCode key);
KeyCode KeyFromName(std::string_view name);  // None when unknown

class Keyboard {
 public:
  // The current world's keyboard (none without a world or input system).
  static Keyboard* current();

  // Feeding (desktop layer, tests): takes effect at the next frame's start.
  void SetKey(KeyCode key, bool down);
  // Press and release, both counted in the next frame.
  void Tap(KeyCode key) { SetKey(key, true); SetKey(key, false); }

  bool isPressed(KeyCode key) const { return Valid(key) && m_down[Index(key)]; }
  bool wasPressedThisFrame(KeyCode key) const { return Valid(key) && m_pressedThisFrame[Index(key)]; }
  bool wasReleasedThisFrame(KeyCode key) const { return Valid(key) && m_releasedThisFrame[Index(key)]; }
  // The back key.
  bool escapeDownThisFrame() const { return wasPressedThisFrame(KeyCode::Escape); }

 private:
  friend class InputSystem;
  static constexpr size_t kCount = static_cast<size_t>(KeyCode::Count);
  static bool Valid(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }
  static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
  InputSystem* m_system = nullptr;
  std::array<bool, kCount> m_down{};
  std::array<bool, kCount> m_pressedThisFrame{};
  std::array<bool, kCount> m_releasedThisFrame{};
};

enum class GamepadButton {
  South = 0, East, West, North, LeftShoulder, RightShoulder, Start, Select, LeftStickPress, RightStickPress,
  DpadUp, DpadDown, DpadLeft, DpadRight, Count
};

class Gamepad {
 public:
  static Gamepad* current();

  // Feeding: sticks are clamped to the unit circle, triggers to 0..1. Dead zones are the feeding
  // layer's business; the values arrive as given.
  void SetLeftStick(Vector2 v);
  void SetRightStick(Vector2 v);
  void SetLeftTrigger(float v);
  void SetRightTrigger(float v);
  void SetButton(GamepadButton b, bool down);

  Vector2 leftStick() const { return m_leftStick; }
  Vector2 rightStick() const { return m_rightStick; }
  float leftTrigger() const { return m_leftTrigger; }
  float rightTrigger() const { return m_rightTrigger; }
  // (right − left, up − down), diagonals normalised.
  Vector2 dpad() const;
  bool isPressed(GamepadButton b) const { return m_buttons[Index(b)]; }
  bool wasPressedThisFrame(GamepadButton b) const { return m_pressedThisFrame[Index(b)]; }
  bool wasReleasedThisFrame(GamepadButton b) const { return m_releasedThisFrame[Index(b)]; }

 private:
  friend class InputSystem;
  static constexpr size_t kCount = static_cast<size_t>(GamepadButton::Count);
  static size_t Index(GamepadButton b) { return static_cast<size_t>(b); }
  InputSystem* m_system = nullptr;
  Vector2 m_leftStick, m_rightStick;
  float m_leftTrigger = 0.f, m_rightTrigger = 0.f;
  std::array<bool, kCount> m_buttons{};
  std::array<bool, kCount> m_pressedThisFrame{};
  std::array<bool, kCount> m_releasedThisFrame{};
};

enum class MouseButton { Left = 0, Right, Middle, Count };

// The desktop mouse as a device of its own, beside the UI pointer it also drives: where it is
// (screen pixels, origin bottom left) even while no button is down, and its buttons.
class Mouse {
 public:
  static Mouse* current();

  // Feeding: takes effect at the next frame's start.
  void SetPosition(Vector2 screenPixels);
  void SetButton(MouseButton b, bool down);

  // Whether a mouse has reported at all (a touch screen or a pad alone never does).
  bool present() const { return m_present; }
  Vector2 position() const { return m_position; }
  bool isPressed(MouseButton b) const { return Valid(b) && m_buttons[Index(b)]; }
  bool wasPressedThisFrame(MouseButton b) const { return Valid(b) && m_pressedThisFrame[Index(b)]; }
  bool wasReleasedThisFrame(MouseButton b) const { return Valid(b) && m_releasedThisFrame[Index(b)]; }

 private:
  friend class InputSystem;
  static constexpr size_t kCount = static_cast<size_t>(MouseButton::Count);
  static bool Valid(MouseButton b) { return b < MouseButton::Count; }
  static size_t Index(MouseButton b) { return static_cast<size_t>(b); }
  InputSystem* m_system = nullptr;
  bool m_present = false;
  Vector2 m_position;
  std::array<bool, kCount> m_buttons{};
  std::array<bool, kCount> m_pressedThisFrame{};
  std::array<bool, kCount> m_releasedThisFrame{};
};

// Key checks in the shape game code uses: Input::GetKeyDown(KeyCode::Escape).
struct Input {
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
};

}  // namespace engine
