#pragma once
// Feeds SDL's keyboard, game controllers, mouse and touches into the engine: keys and pads go to
// the world's Keyboard and Gamepad (so the input actions work), the mouse and each finger become
// UI pointers (mouse as pointer -1), the wheel scrolls, and while a text input is focused SDL's
// text input is on and typing goes to it instead of the keyboard.
#include <cstdint>
#include <map>
#include <set>

#include "engine/input_devices.h"
#include "engine/math.h"

union SDL_Event;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace engine {

class DesktopWindow;

// The engine key for an SDL scancode (the key's place on the keyboard, so WASD stays WASD on
// any layout); None for keys the engine does not name.
KeyCode KeyFromScancode(int scancode);

class SdlInput {
 public:
  SdlInput() = default;
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Opens the game controller subsystem and every pad already plugged in.
  bool Init();
  void Shutdown();

  // One event from the window's queue. Screen positions are flipped to the engine's bottom-left
  // origin and scaled to drawable pixels.
  void Handle(const SDL_Event& e, const DesktopWindow& window);
  // After each frame: text input follows the focused input field.
  void UpdateTextInput(const DesktopWindow& window);

  float stickDeadZone = 0.2f;    // radial, rescaled so the stick still reaches 1
  float triggerDeadZone = 0.05f;
  int padCount() const { return static_cast<int>(m_pads.size()); }
  bool textInputActive() const { return m_textInput; }

 private:
  void OpenPad(int deviceIndex);
  void ClosePad(int32_t instanceId);
  Vector2 Stick(int16_t x, int16_t y) const;
  void FeedKey(KeyCode key, bool down);
  void ReleaseKeys();
  int PointerIdFor(int64_t finger, bool create);

  bool m_up = false;
  std::map<int32_t, SDL_GameController*> m_pads;
  int16_t m_axes[6] = {};  // SDL's axis order: left x, left y, right x, right y, triggers
  std::set<KeyCode> m_held;
  std::map<int64_t, int> m_fingers;
  bool m_mouseDown = false;
  Vector2 m_mouse;
  bool m_textInput = false;
};

}  // namespace engine
