/*
 * Turns the mouse and keyboard state of each frame into calls on the battle scene and its skill
 * icons. Update reads the help and mouse-aim keys first, lets go of everything when the battle
 * can't take input, and otherwise runs the mouse part, the key part and last the gun button that
 * both share. What is held is remembered between frames, so a release can still be sent when the
 * help, a pop-up or a change of aim mode interrupts it. The key map travels as preference text,
 * and the keys asked for there are settled before defaults fill the gaps.
 */
#include "battle/battle_desktop_controls.h"

#include <cmath>
#include <sstream>

#include "battle/battle_scene.h"
#include "battle/ui_joystic.h"
#include "battle/ui_skill_icon.h"
#include "data/template_manager.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/ui_event_system.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

using engine::KeyCode;
using engine::Vector2;
using engine::Vector3;

namespace {

// The names stand in the order of DesktopAction, because the parser and the writer use the
// action's number as the index here. A new action needs its name at the same position.
constexpr const char* kActionNames[kDesktopActionCount] = {"fire",   "sword",  "guard", "skill1", "skill2",
                                                           "skill3", "skill4", "reload", "help", "mouseAim"};
// Stick and key input are turned by this yaw so "up" runs along the camera's view.
constexpr float kCameraYawOffset = -45.f;

// Help texts (the action labels, title and hint).
constexpr int kTextHelpTitle = 7200;
constexpr int kTextFire = 7201;
constexpr int kTextSword = 7202;
constexpr int kTextGuard = 7203;
constexpr int kTextSkill = 7204;
constexpr int kTextReload = 7205;
constexpr int kTextHelp = 7206;
constexpr int kTextMove = 7207;
constexpr int kTextAim = 7208;
constexpr int kTextGiveUp = 7209;
constexpr int kTextMouseLeft = 7210;
constexpr int kTextHint = 7211;
constexpr int kTextMouseAimOn = 7212;
constexpr int kTextMouseAimOff = 7213;

// Gives the action's slot in m_held: sword 0, guard 1, skill1 to skill4 2 to 5, which fills the
// array of six. Call it for these actions only; reload, for instance, would give 6, past the end.
int HoldIndexFor(DesktopAction a) {
  switch (a) {
    case DesktopAction::sword: return 0;
    case DesktopAction::guard: return 1;
    default: return 2 + (static_cast<int>(a) - static_cast<int>(DesktopAction::skill1));
  }
}

// These two types need to hear when the key goes up; the other types are set off once per press.
bool IsHold(ActiveSkillType t) { return t == ActiveSkillType::swing || t == ActiveSkillType::guard; }

// A reference that no longer leads to a text is skipped, so callers needn't check the panel's
// parts.
void SetText(const engine::Ref<engine::Text>& t, const std::string& s) {
  if (engine::Text* text = t.get()) text->setText(s);
}

}  // namespace

// ---- key map ----

BattleKeyMap BattleKeyMap::Defaults() {
  BattleKeyMap m;
  // Listed in the order of DesktopAction. The defaults must differ from one another and avoid the
  // reserved keys, since Parse fills them in without checking for either.
  m.keys = {KeyCode::Space, KeyCode::Q,      KeyCode::E,      KeyCode::Digit1, KeyCode::Digit2,
            KeyCode::Digit3, KeyCode::Digit4, KeyCode::R,      KeyCode::H,      KeyCode::M};
  return m;
}

const char* BattleKeyMap::ActionName(DesktopAction action) {
  const size_t i = static_cast<size_t>(action);
  // A value outside the table, `count` included, gives an empty name instead of a read past the
  // end.
  return i < kDesktopActionCount ? kActionNames[i] : "";
}

bool BattleKeyMap::IsReservedKey(KeyCode key) {
  switch (key) {
    case KeyCode::W: case KeyCode::A: case KeyCode::S: case KeyCode::D:
    case KeyCode::Escape: case KeyCode::F1: case KeyCode::F11:
    case KeyCode::LeftAlt: case KeyCode::RightAlt: case KeyCode::Enter:
    case KeyCode::None: case KeyCode::Count:
      return true;
    default:
      return false;
  }
}

// Collects the valid requests, drops those that clash, then fills the gaps with defaults. For
// "fire=q", fire gets Q, sword finds its default Q taken and stays unbound, and the other actions
// keep their defaults.
BattleKeyMap BattleKeyMap::Parse(const std::string& text, std::vector<std::string>* faults) {
  auto fault = [&](std::string s) {
    if (faults) faults->push_back(std::move(s));
  };
  // The later passes take KeyCode::None as "not asked for", so a value-initialised entry has to
  // equal it.
  std::array<KeyCode, kDesktopActionCount> asked{};
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      fault("not action=key: \"" + pair + "\"");
      continue;
    }
    const std::string name = pair.substr(0, eq), keyName = pair.substr(eq + 1);
    size_t action = kDesktopActionCount;
    for (size_t i = 0; i < kDesktopActionCount; ++i)
      if (name == kActionNames[i]) action = i;
    if (action == kDesktopActionCount) {
      fault("unknown action \"" + name + "\"");
      continue;
    }
    const KeyCode key = engine::KeyFromName(keyName);
    if (key == KeyCode::None) {
      fault("unknown key \"" + keyName + "\" for " + name);
      continue;
    }
    if (IsReservedKey(key)) {
      fault("key \"" + keyName + "\" is kept for movement, the back key, help or the window (" + name + ")");
      continue;
    }
    // When an action is named twice, the last valid pair counts: "fire=z fire=x" leaves X.
    asked[action] = key;
  }
  // A key asked for by two actions goes to neither.
  for (size_t i = 0; i < kDesktopActionCount; ++i)
    for (size_t j = i + 1; j < kDesktopActionCount; ++j)
      if (asked[i] != KeyCode::None && asked[i] == asked[j]) {
        // The message is built before the entries are cleared, because it takes the key's name
        // from asked[i].
        fault(std::string("key \"") + std::string(engine::KeyName(asked[i])) + "\" given to both " + kActionNames[i] +
              " and " + kActionNames[j]);
        asked[j] = KeyCode::None;
        asked[i] = KeyCode::None;
      }
  BattleKeyMap m;
  const BattleKeyMap d = Defaults();
  // All requested keys go in before any default, so a request wins even over an action that comes
  // earlier: with "skill4=space", fire loses Space.
  for (size_t i = 0; i < kDesktopActionCount; ++i) m.keys[i] = asked[i];
  // The rest keep their defaults where no asked key took them.
  for (size_t i = 0; i < kDesktopActionCount; ++i) {
    if (m.keys[i] != KeyCode::None) continue;
    bool taken = false;
    for (size_t j = 0; j < kDesktopActionCount; ++j) taken = taken || m.keys[j] == d.keys[i];
    if (!taken) m.keys[i] = d.keys[i];
  }
  return m;
}

std::string BattleKeyMap::ToString() const {
  std::string s;
  for (size_t i = 0; i < kDesktopActionCount; ++i) {
    // An unbound action is left out of the text. Reading it back leaves the action unbound again
    // as long as another action there holds its default key.
    if (keys[i] == KeyCode::None) continue;
    if (!s.empty()) s += ' ';
    s += kActionNames[i];
    s += '=';
    s += engine::KeyName(keys[i]);
  }
  return s;
}

std::string BattleKeyMap::KeyLabel(KeyCode key) {
  if (key == KeyCode::None) return "-";
  std::string name(engine::KeyName(key));
  if (name.empty()) return "?";
  // The cast to unsigned char matters because toupper is undefined for negative char values. Only
  // the first letter changes, so "space" becomes "Space".
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

BattleKeyMap BattleKeyMap::Load() {
  if (!engine::Prefs::HasKey(BattleDesktopControls::kKeyMapPref)) return Defaults();
  std::vector<std::string> faults;
  BattleKeyMap m = Parse(engine::Prefs::GetString(BattleDesktopControls::kKeyMapPref), &faults);
  for (const std::string& f : faults) engine::LogWarning("[BattleKeyMap::Load] battleKeys: {}", f);
  return m;
}

void BattleKeyMap::Save() const { engine::Prefs::SetString(BattleDesktopControls::kKeyMapPref, ToString()); }

// ---- controls ----

BattleDesktopControls::BattleDesktopControls(BattleScene* scene) : m_scene(scene) {}

void BattleDesktopControls::LoadSettings() {
  // With no stored value the 1 applies, so mouse aim starts switched on.
  mouseAim = engine::Prefs::GetInt(kMouseAimPref, 1) != 0;
  keyMap = BattleKeyMap::Load();
}

void BattleDesktopControls::SaveMouseAim(bool on) { engine::Prefs::SetInt(kMouseAimPref, on ? 1 : 0); }

std::optional<Vector3> BattleDesktopControls::GroundPointUnder(const engine::Camera& cam, Vector2 screen, float groundY) {
  const engine::Ray ray = cam.ScreenPointToRay(screen);
  // A ray almost parallel to the ground is turned away before the division by its y direction.
  if (std::fabs(ray.direction.y) < 1e-4f) return std::nullopt;
  // Solves origin.y + t * direction.y = groundY. From a height of 10 with direction.y -0.5 and the
  // ground at 0, t is 20. Zero or a negative t means the plane is not in front of the origin.
  const float t = (groundY - ray.origin.y) / ray.direction.y;
  if (t <= 0.f) return std::nullopt;
  return ray.GetPoint(t);
}

// The result has length 1, so the distance to the target plays no part. For a direction along +x,
// atan2 gives 90, taking off the -45 offset gives 135, and the stick is about (0.71, -0.71); the
// mech's own turn of -45 brings that back to 90.
Vector3 BattleDesktopControls::StickAngleFor(Vector3 dir) {
  // The mech turns a stick (x, y) to yaw atan2(x, y) + the view's turn; this undoes that turn.
  const float yaw = std::atan2(dir.x, dir.z) * engine::Mathf::Rad2Deg - kCameraYawOffset;
  const float r = yaw * engine::Mathf::Deg2Rad;
  return {std::sin(r), std::cos(r), 0.f};
}

bool BattleDesktopControls::PointerOverHud(Vector2 p) const {
  engine::EventSystem* es = engine::EventSystem::current();
  return es && es->Raycast(p) != nullptr;
}

void BattleDesktopControls::SetHelpOpen(bool open) {
  // Without this return, a repeated call to open would release the controls and fill the texts
  // again.
  if (open == m_helpOpen) return;
  m_helpOpen = open;
  if (open) {
    // Held inputs are let go at once, without waiting for Update to find itself blocked.
    ReleaseAll();
    FillHelp();
  }
  if (engine::SceneObject* panel = m_scene->helpPanel.get()) panel->SetActive(open);
}

// The rows are a snapshot of keyMap and mouseAim, so this has to run again after either changes
// while the panel is showing.
void BattleDesktopControls::FillHelp() {
  const TemplateManager& t = TemplateManager::instance();
  SetText(m_scene->helpTitle, t.GetText(kTextHelpTitle, "조작 안내"));
  SetText(m_scene->helpHint, t.GetText(kTextHint, "F1 / H: 조작 안내"));
  struct Row {
    std::string action, key;
  };
  auto key = [&](DesktopAction a) { return BattleKeyMap::KeyLabel(keyMap.key(a)); };
  const std::string mouseLeft = t.GetText(kTextMouseLeft, "마우스 왼쪽 버튼");
  std::vector<Row> rows = {
      {t.GetText(kTextMove, "이동"), "W A S D"},
      {t.GetText(kTextAim, "마우스 조준") + ": " +
           t.GetText(mouseAim ? kTextMouseAimOn : kTextMouseAimOff, mouseAim ? "켜짐" : "꺼짐"),
       key(DesktopAction::mouseAim)},
      {t.GetText(kTextFire, "주포 발사"), mouseLeft + " / " + key(DesktopAction::fire)},
      {t.GetText(kTextSword, "검"), key(DesktopAction::sword)},
      {t.GetText(kTextGuard, "방어 (누르는 동안)"), key(DesktopAction::guard)},
  };
  // Counting up from skill1 relies on the four skill actions being consecutive in the enum.
  for (int i = 0; i < 4; ++i)
    rows.push_back({t.GetText(kTextSkill, "스킬") + " " + std::to_string(i + 1),
                    key(static_cast<DesktopAction>(static_cast<int>(DesktopAction::skill1) + i))});
  rows.push_back({t.GetText(kTextReload, "재장전"), key(DesktopAction::reload)});
  rows.push_back({t.GetText(kTextHelp, "조작 안내 열기/닫기"), "F1 / " + key(DesktopAction::help)});
  rows.push_back({t.GetText(kTextGiveUp, "포기"), "Esc"});
  // The panel's own list of texts sets the length: spare lines are blanked, and rows beyond its
  // end are not shown.
  for (size_t i = 0; i < m_scene->helpActionTexts.size(); ++i) {
    const bool used = i < rows.size();
    SetText(m_scene->helpActionTexts[i], used ? rows[i].action : "");
    if (i < m_scene->helpKeyTexts.size()) SetText(m_scene->helpKeyTexts[i], used ? rows[i].key : "");
  }
}

// Update calls this on every blocked frame; the flags and references are cleared as they are
// handled, so later calls send nothing more. m_pressOnHud stays untouched, since it belongs to the
// physical button and not to a held action.
void BattleDesktopControls::ReleaseAll() {
  if (m_mouseFiring) {
    m_mouseFiring = false;
    m_scene->UnitAttackAngleStop();
  }
  if (m_gunHeld) {
    m_gunHeld = m_mouseGunHeld = m_keyGunHeld = false;
    if (UISkillIcon* gun = m_scene->attackSkill.get()) gun->SkillPressedAction(false);
  }
  for (auto& held : m_held) {
    if (UISkillIcon* icon = held.get()) icon->SkillPressedAction(false);
    held = nullptr;
  }
}

void BattleDesktopControls::Update() {
  // The help and aim keys are read before the blocked test below. Otherwise an open help, which
  // itself blocks input, could not be closed by its key.
  engine::Keyboard* keys = engine::Keyboard::current();
  if (keys && (keys->wasPressedThisFrame(KeyCode::F1) || keys->wasPressedThisFrame(keyMap.key(DesktopAction::help))))
    SetHelpOpen(!m_helpOpen);
  if (keys && keys->wasPressedThisFrame(keyMap.key(DesktopAction::mouseAim))) {
    // The two aim modes fire by different means, the aiming direction or the gun button, so the
    // old one is released before the switch.
    ReleaseAll();
    mouseAim = !mouseAim;
    SaveMouseAim(mouseAim);
    FillHelp();
  }

  // Only a fight takes these inputs: not while a pop-up asks something, the help covers the
  // field, or before and after the battle.
  const UIPopUpManager* popUps = m_scene->uiPopUpManager.get();
  const bool blocked = m_helpOpen || !m_scene->isReadyForBattle || (popUps && popUps->IsPopUpObject()) ||
                       !m_scene->mainUnit || !m_scene->mainUnit->isAlive;
  if (blocked) {
    ReleaseAll();
    return;
  }
  UpdateMouse();
  if (keys) UpdateKeys(*keys);

  // The gun button is held by the mouse (aim off) or the fire key: pressed every frame while held,
  // as the on-screen button's hold does.
  const bool gunHeld = m_mouseGunHeld || m_keyGunHeld;
  if (UISkillIcon* gun = m_scene->attackSkill.get()) {
    if (gunHeld) gun->SkillPressedAction(true);
    else if (m_gunHeld) gun->SkillPressedAction(false);
  }
  // Stored last, because the branch above needs the previous frame's value to send the release
  // once, on the frame the hold ends.
  m_gunHeld = gunHeld;
}

void BattleDesktopControls::UpdateMouse() {
  engine::Mouse* mouse = engine::Mouse::current();
  if (!mouse || !mouse->present()) return;
  const Vector2 p = mouse->position();
  // A press that lands on the HUD belongs to its stick or button.
  if (mouse->wasPressedThisFrame(engine::MouseButton::Left) && PointerOverHud(p)) m_pressOnHud = true;
  // The mark lasts until the button goes up. Dragging off a HUD button therefore doesn't start the
  // gun, and a shot begun on the field goes on when the cursor crosses the HUD.
  if (!mouse->isPressed(engine::MouseButton::Left)) m_pressOnHud = false;
  const bool down = mouse->isPressed(engine::MouseButton::Left) && !m_pressOnHud;

  if (!mouseAim) {
    // Only recorded here; Update joins it with the fire key and presses the gun button.
    m_mouseGunHeld = down;
    return;
  }
  m_mouseGunHeld = false;
  // Aiming by the cursor is the aiming stick's job: locked with it (the tutorial's early steps).
  if (const UIJoystic* stick = m_scene->attackJoystic.get(); stick && stick->isLock) {
    // A lock that arrives in the middle of firing still has to end the attack before the mouse is
    // ignored.
    if (m_mouseFiring) {
      m_mouseFiring = false;
      m_scene->UnitAttackAngleStop();
    }
    return;
  }
  Unit* mech = m_scene->mainUnit.get();
  engine::Camera* cam = m_scene->mainCamera.get();
  std::optional<Vector3> ground;
  // The plane lies at the mech's own height, so the direction runs level from the mech to the
  // cursor. Without a camera or a mech, `ground` stays empty and nothing is aimed.
  if (cam && mech) ground = GroundPointUnder(*cam, p, mech->transform().position().y);
  Vector3 dir;
  if (ground) {
    dir = *ground - mech->transform().position();
    dir.y = 0.f;
  }
  // A cursor within 0.05 units of the mech gives no usable direction; moving it there while firing
  // stops the attack through the branch below.
  const bool aimed = ground && dir.magnitude() > 0.05f;
  if (down && aimed) {
    m_mouseFiring = true;
    m_scene->UnitAttackAngleControl(StickAngleFor(dir));
  } else if (m_mouseFiring) {
    m_mouseFiring = false;
    m_scene->UnitAttackAngleStop();
  }
  // Between shots the aiming arrow under the mech follows the cursor.
  if (!m_mouseFiring && aimed && !m_scene->isPadAttControl && m_scene->mechAttVal.magnitude() <= 0.1f)
    m_scene->ShowAimIndicator(StickAngleFor(dir));
}

// Keeps the icon that was pressed, so the release goes to that one even if the caller passes null
// by then. While the key is down, the press is repeated every frame.
void BattleDesktopControls::HoldSkill(int holdIndex, bool down, bool wasReleased, UISkillIcon* icon) {
  engine::Ref<UISkillIcon>& held = m_held[static_cast<size_t>(holdIndex)];
  if (down && icon) {
    held = icon;
    icon->SkillPressedAction(true);
  } else if ((wasReleased || !down) && held) {
    if (UISkillIcon* h = held.get()) h->SkillPressedAction(false);
    held = nullptr;
  }
}

void BattleDesktopControls::UpdateKeys(engine::Keyboard& keys) {
  auto k = [&](DesktopAction a) { return keyMap.key(a); };
  m_keyGunHeld = keys.isPressed(k(DesktopAction::fire));

  // The indexes 0 and 1 here must agree with HoldIndexFor, which gives the skill slots 2 to 5. A
  // sword or guard sitting in a skill slot is thus tracked apart from the one held by its own key.
  HoldSkill(0, keys.isPressed(k(DesktopAction::sword)), keys.wasReleasedThisFrame(k(DesktopAction::sword)),
            m_scene->GetSkillIcon(ActiveSkillType::swing));
  HoldSkill(1, keys.isPressed(k(DesktopAction::guard)), keys.wasReleasedThisFrame(k(DesktopAction::guard)),
            m_scene->GetSkillIcon(ActiveSkillType::guard));

  for (int i = 0; i < 4; ++i) {
    const KeyCode key = k(static_cast<DesktopAction>(static_cast<int>(DesktopAction::skill1) + i));
    // skillIconList must have at least four entries, though an entry may be empty.
    UISkillIcon* icon = m_scene->skillIconList[static_cast<size_t>(i)].get();
    if (icon && IsHold(icon->skillType)) {
      HoldSkill(HoldIndexFor(static_cast<DesktopAction>(static_cast<int>(DesktopAction::skill1) + i)),
                keys.isPressed(key), keys.wasReleasedThisFrame(key), icon);
    } else if (keys.wasPressedThisFrame(key)) {
      // An empty slot takes this path too, so the scene receives the press with no icon behind it.
      m_scene->SkillActionToInput(i, true);
    }
  }
  if (keys.wasPressedThisFrame(k(DesktopAction::reload))) m_scene->ForceReloadMagazine();
}
