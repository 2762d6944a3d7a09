#pragma once
// The desktop player's controls on top of the action document: the mouse aims at the ground under
// the cursor and its left button fires, keys press the sword, hold the guard, use skill slots 1 to
// 4 and reload, and F1 (or the help key) opens the key map over the battle. Every input is turned
// into the calls the on-screen sticks and buttons make, so recharges, reloads and held skills
// follow the same rules.
//
// Preferences: "mouseAim" (1 on, 0 off; on by default) and "battleKeys", the key map as
// "action=key" pairs separated by spaces ("fire=space sword=q guard=e skill1=1 ... reload=r help=h
// mouseAim=m"; the mouseAim key switches mouse aim on and off and stores the choice),
// key names as the action document writes them after "<Keyboard>/".
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/input_devices.h"
#include "engine/math.h"
#include "engine/ref.h"

class BattleScene;
class UISkillIcon;
namespace engine {
class Camera;
class SceneObject;
}  // namespace engine

enum class DesktopAction : int { fire = 0, sword, guard, skill1, skill2, skill3, skill4, reload, help, mouseAim, count };
constexpr size_t kDesktopActionCount = static_cast<size_t>(DesktopAction::count);

struct BattleKeyMap {
  std::array<engine::KeyCode, kDesktopActionCount> keys{};

  static BattleKeyMap Defaults();
  // The action's name in the preference ("fire", "sword", ...).
  static const char* ActionName(DesktopAction action);
  // Keys no action may take: movement, the back key, the fixed help key and the window's keys.
  static bool IsReservedKey(engine::KeyCode key);

  // Reads "action=key" pairs. An unknown action or key, a reserved key or a key given to two
  // actions is refused with a line in `faults`; a refused action keeps its default key unless
  // another action holds it, in which case it stays unbound.
  static BattleKeyMap Parse(const std::string& text, std::vector<std::string>* faults = nullptr);
  std::string ToString() const;

  engine::KeyCode key(DesktopAction a) const { return keys[static_cast<size_t>(a)]; }
  // The key's label as the help shows it ("Q", "Space", "1").
  static std::string KeyLabel(engine::KeyCode key);

  // The stored map (faults go to the log), and writing it back.
  static BattleKeyMap Load();
  void Save() const;
};

class BattleDesktopControls {
 public:
  static constexpr const char* kMouseAimPref = "mouseAim";
  static constexpr const char* kKeyMapPref = "battleKeys";

  explicit BattleDesktopControls(BattleScene* scene);

  // Reads the preferences again (the scene does this when it starts).
  void LoadSettings();
  bool mouseAim = true;
  BattleKeyMap keyMap = BattleKeyMap::Defaults();
  static void SaveMouseAim(bool on);

  // One frame of desktop input, before the keyboard and pad actions are applied.
  void Update();
  // Lets go of everything held (the battle ended, the help opened, a pop-up took over).
  void ReleaseAll();

  bool isHelpOpen() const { return m_helpOpen; }
  void SetHelpOpen(bool open);
  // The help's rows from the key map and the current language.
  void FillHelp();

  // The point on the ground (the plane through the mech's feet) under a screen point; none when
  // the view ray does not meet it in front of the camera.
  static std::optional<engine::Vector3> GroundPointUnder(const engine::Camera& cam, engine::Vector2 screen, float groundY);
  // The stick direction whose yaw (after the view's turn) faces the world direction `dir`.
  static engine::Vector3 StickAngleFor(engine::Vector3 dir);

  // What the mouse does this frame (tests read these).
  bool isMouseFiring() const { return m_mouseFiring; }
  bool isGunHeld() const { return m_gunHeld; }

 private:
  void UpdateMouse();
  void UpdateKeys(engine::Keyboard& keys);
  void HoldSkill(int holdIndex, bool down, bool wasReleased, UISkillIcon* icon);
  bool PointerOverHud(engine::Vector2 p) const;

  BattleScene* m_scene;
  bool m_helpOpen = false;
  bool m_mouseFiring = false;  // mouse aim: the gun fires toward the cursor
  bool m_gunHeld = false;      // the gun button held through the mouse or the fire key
  bool m_mouseGunHeld = false, m_keyGunHeld = false;
  bool m_pressOnHud = false;  // the left button went down over a stick or button
  // Held skills (sword, guard) through their keys: what each held, so a release reaches it.
  std::array<engine::Ref<UISkillIcon>, 6> m_held{};
};
