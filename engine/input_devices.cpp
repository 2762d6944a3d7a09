/*
 * Maps key codes to control names and back, and turns calls on the keyboard, gamepad and mouse
 * into queued input changes. A setter checks or clamps its argument and hands it to the
 * InputSystem; it touches no device state itself, so the change counts only once ProcessEvents has
 * applied it. Each current() goes through the current World to its InputSystem, and the static
 * Input queries build on that, so without a world or system they give null or false.
 */
#include "engine/input_devices.h"

#include <utility>

#include "engine/input_actions.h"
#include "engine/world.h"

namespace engine {
namespace {

struct KeyNameEntry {
  KeyCode key;
  std::string_view name;
};

// Read in both directions by a linear scan in which the first match wins. A key without a row here
// has no name and can't be found by one.
constexpr KeyNameEntry kKeyNames[] = {
    {KeyCode::A, "a"}, {KeyCode::B, "b"}, {KeyCode::C, "c"}, {KeyCode::D, "d"}, {KeyCode::E, "e"}, {KeyCode::F, "f"},
    {KeyCode::G, "g"}, {KeyCode::H, "h"}, {KeyCode::I, "i"}, {KeyCode::J, "j"}, {KeyCode::K, "k"}, {KeyCode::L, "l"},
    {KeyCode::M, "m"}, {KeyCode::N, "n"}, {KeyCode::O, "o"}, {KeyCode::P, "p"}, {KeyCode::Q, "q"}, {KeyCode::R, "r"},
    {KeyCode::S, "s"}, {KeyCode::T, "t"}, {KeyCode::U, "u"}, {KeyCode::V, "v"}, {KeyCode::W, "w"}, {KeyCode::X, "x"},
    {KeyCode::Y, "y"}, {KeyCode::Z, "z"},
    {KeyCode::Digit0, "0"}, {KeyCode::Digit1, "1"}, {KeyCode::Digit2, "2"}, {KeyCode::Digit3, "3"}, {KeyCode::Digit4, "4"},
    {KeyCode::Digit5, "5"}, {KeyCode::Digit6, "6"}, {KeyCode::Digit7, "7"}, {KeyCode::Digit8, "8"}, {KeyCode::Digit9, "9"},
    {KeyCode::Space, "space"}, {KeyCode::Enter, "enter"}, {KeyCode::Escape, "escape"}, {KeyCode::Backspace, "backspace"},
    {KeyCode::Tab, "tab"}, {KeyCode::Delete, "delete"}, {KeyCode::Insert, "insert"}, {KeyCode::Home, "home"},
    {KeyCode::End, "end"}, {KeyCode::PageUp, "pageUp"}, {KeyCode::PageDown, "pageDown"},
    {KeyCode::UpArrow, "upArrow"}, {KeyCode::DownArrow, "downArrow"}, {KeyCode::LeftArrow, "leftArrow"},
    {KeyCode::RightArrow, "rightArrow"},
    {KeyCode::LeftShift, "leftShift"}, {KeyCode::RightShift, "rightShift"}, {KeyCode::LeftCtrl, "leftCtrl"},
    {KeyCode::RightCtrl, "rightCtrl"}, {KeyCode::LeftAlt, "leftAlt"}, {KeyCode::RightAlt, "rightAlt"},
    {KeyCode::Minus, "minus"}, {KeyCode::Equals, "equals"}, {KeyCode::LeftBracket, "leftBracket"},
    {KeyCode::RightBracket, "rightBracket"}, {KeyCode::Backslash, "backslash"}, {KeyCode::Semicolon, "semicolon"},
    {KeyCode::Quote, "quote"}, {KeyCode::Comma, "comma"}, {KeyCode::Period, "period"}, {KeyCode::Slash, "slash"},
    {KeyCode::Backquote, "backquote"},
    {KeyCode::NumpadEnter, "numpadEnter"}, {KeyCode::Numpad0, "numpad0"}, {KeyCode::Numpad1, "numpad1"},
    {KeyCode::Numpad2, "numpad2"}, {KeyCode::Numpad3, "numpad3"}, {KeyCode::Numpad4, "numpad4"},
    {KeyCode::Numpad5, "numpad5"}, {KeyCode::Numpad6, "numpad6"}, {KeyCode::Numpad7, "numpad7"},
    {KeyCode::Numpad8, "numpad8"}, {KeyCode::Numpad9, "numpad9"},
    {KeyCode::F1, "f1"}, {KeyCode::F2, "f2"}, {KeyCode::F3, "f3"}, {KeyCode::F4, "f4"}, {KeyCode::F5, "f5"},
    {KeyCode::F6, "f6"}, {KeyCode::F7, "f7"}, {KeyCode::F8, "f8"}, {KeyCode::F9, "f9"}, {KeyCode::F10, "f10"},
    {KeyCode::F11, "f11"}, {KeyCode::F12, "f12"},
};

// Folds ASCII letters only, independent of locale; other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Limits the length and keeps the direction: (3, 4) has length 5 and becomes (0.6, 0.8). Shorter
// vectors, zero included, come back as they are, so there is no division by zero.
Vector2 ClampUnit(Vector2 v) {
  float m = v.magnitude();
  return m > 1.f ? v / m : v;
}

}  // namespace

// Empty for a key with no row, such as KeyCode::None. The view points at a string literal, so it
// stays valid.
std::string_view KeyName(KeyCode key) {
  for (const auto& e : kKeyNames)
    if (e.key == key) return e.name;
  return {};
}

KeyCode KeyFromName(std::string_view name) {
  for (const auto& e : kKeyNames)
    if (SameName(e.name, name)) return e.key;
  // An alias for lookup only: KeyName gives "enter" for this key, so "return" does not survive a
  // round trip.
  if (SameName(name, "return")) return KeyCode::Enter;
  // None doubles as "not found", so callers must test for it.
  return KeyCode::None;
}

// The pointer refers to a member of the InputSystem and must not outlive it.
Keyboard* Keyboard::current() {
  World* w = World::Current();
  auto* s = w ? w->GetSystem<InputSystem>() : nullptr;
  return s ? &s->keyboard() : nullptr;
}

void Keyboard::SetKey(KeyCode key, bool down) {
  // A key out of range, or a keyboard with no system, drops the change silently.
  if (!Valid(key) || !m_system) return;
  m_system->QueueKey(key, down);
}

Gamepad* Gamepad::current() {
  World* w = World::Current();
  auto* s = w ? w->GetSystem<InputSystem>() : nullptr;
  return s ? &s->gamepad() : nullptr;
}

// Clamped by length, not per axis, so (1, 1) becomes about (0.71, 0.71). The first argument is the
// axis number that QueueGamepadAxis expects.
void Gamepad::SetLeftStick(Vector2 v) {
  if (m_system) m_system->QueueGamepadAxis(0, ClampUnit(v));
}
void Gamepad::SetRightStick(Vector2 v) {
  if (m_system) m_system->QueueGamepadAxis(1, ClampUnit(v));
}
void Gamepad::SetLeftTrigger(float v) {
  // A trigger travels in x with y at 0; 1.5 is queued as (1, 0).
  if (m_system) m_system->QueueGamepadAxis(2, {Mathf::Clamp01(v), 0.f});
}
void Gamepad::SetRightTrigger(float v) {
  if (m_system) m_system->QueueGamepadAxis(3, {Mathf::Clamp01(v), 0.f});
}
void Gamepad::SetButton(GamepadButton b, bool down) {
  if (m_system && b < GamepadButton::Count) m_system->QueueGamepadButton(b, down);
}

// Opposite buttons cancel out: left and right together give x = 0.
Vector2 Gamepad::dpad() const {
  float x = (isPressed(GamepadButton::DpadRight) ? 1.f : 0.f) - (isPressed(GamepadButton::DpadLeft) ? 1.f : 0.f);
  float y = (isPressed(GamepadButton::DpadUp) ? 1.f : 0.f) - (isPressed(GamepadButton::DpadDown) ? 1.f : 0.f);
  Vector2 v{x, y};
  // Up and right give (1, 1), scaled to about (0.71, 0.71) so that a diagonal is no longer than a
  // single direction. Both parts are exactly -1, 0 or 1, so comparing with 0 is exact.
  return x != 0.f && y != 0.f ? v.normalized() : v;
}

Mouse* Mouse::current() {
  World* w = World::Current();
  auto* s = w ? w->GetSystem<InputSystem>() : nullptr;
  return s ? &s->mouse() : nullptr;
}

void Mouse::SetPosition(Vector2 screenPixels) {
  // Unlike the sticks, the position is passed on unclamped.
  if (m_system) m_system->QueueMousePosition(screenPixels);
}
void Mouse::SetButton(MouseButton b, bool down) {
  if (m_system && Valid(b)) m_system->QueueMouseButton(b, down);
}

// Looks the keyboard up on each call, so the answer follows whichever World is current then.
bool Input::GetKey(KeyCode key) {
  Keyboard* k = Keyboard::current();
  return k && k->isPressed(key);
}
bool Input::GetKeyDown(KeyCode key) {
  Keyboard* k = Keyboard::current();
  return k && k->wasPressedThisFrame(key);
}
bool Input::GetKeyUp(KeyCode key) {
  Keyboard* k = Keyboard::current();
  return k && k->wasReleasedThisFrame(key);
}

}  // namespace engine
