/*
 * Applies queued keyboard, gamepad and mouse events to device state, turns keyboard and gamepad
 * state into action values and callbacks, and reads and writes action definitions as JSON. An
 * asset owns maps, a map owns its actions and bindings, and an enabled action registers with the
 * current input system. ProcessEvents takes the queue one event at a time and evaluates the
 * registered actions after each. An action re-resolves its binding texts if they are stale, takes
 * the strongest control and moves its phase. Enable needs a current world with an input system, or
 * the action stays silent.
 */
#include "engine/input_actions.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_SYSTEM(InputSystem, 10);

namespace {

enum class DeviceKind { Keyboard, Gamepad };

// One control a binding reads.
struct Control {
  DeviceKind device = DeviceKind::Keyboard;
  // The kind decides which fields below count: key for Key, index for Stick and Trigger, button
  // for Button, and part for Stick and Dpad.
  enum Kind { Key, Stick, Trigger, Button, Dpad } kind = Key;
  KeyCode key = KeyCode::None;
  int index = 0;  // stick or trigger: 0 left, 1 right
  GamepadButton button = GamepadButton::South;
  // Part of a stick or the d-pad: 0 whole, 1 x, 2 y, 3 up, 4 down, 5 left, 6 right.
  int part = 0;
  // The binding's own text, handed to callbacks as the control that drove the action.
  std::string path;
};

// Compares without regard to case for the letters A to Z only; other bytes must match exactly, and
// no locale is involved.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// Gives the number that Control::part holds, or -1 for an unknown name. The search starts at 1, so
// an empty name is unknown here; 0, the whole control, is the default the caller leaves in place.
int PartFromName(std::string_view s) {
  static const std::string_view names[] = {"", "x", "y", "up", "down", "left", "right"};
  for (int i = 1; i < 7; ++i)
    if (Same(s, names[i])) return i;
  return -1;
}

// Splits "<Device>/name/part" and yields nothing when the text names no known control. For
// "<Keyboard>/w" the '>' is at 9, so the device is the 8 characters from 1 and the rest is the
// single character at 11.
std::optional<Control> ParseControl(const std::string& path) {
  Control c;
  c.path = path;
  if (path.size() < 3 || path[0] != '<') return std::nullopt;
  auto close = path.find('>');
  if (close == std::string::npos || close + 1 >= path.size() || path[close + 1] != '/') return std::nullopt;
  std::string_view device(path.data() + 1, close - 1);
  std::string_view rest(path.data() + close + 2, path.size() - close - 2);
  std::string_view name = rest, sub;
  // Only the first slash splits. In "dpad/up/x" the part becomes "up/x", which PartFromName
  // refuses.
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    name = rest.substr(0, slash);
    sub = rest.substr(slash + 1);
  }
  if (Same(device, "Keyboard")) {
    c.device = DeviceKind::Keyboard;
    c.kind = Control::Key;
    c.key = KeyFromName(name);
    // A key has no parts, so "<Keyboard>/w/x" is refused rather than read as w.
    if (c.key == KeyCode::None || !sub.empty()) return std::nullopt;
    return c;
  }
  if (!Same(device, "Gamepad")) return std::nullopt;
  c.device = DeviceKind::Gamepad;
  // The part is parsed before the control is known; the trigger and button branches below refuse
  // one, while sticks and the d-pad accept it.
  if (!sub.empty()) {
    c.part = PartFromName(sub);
    if (c.part < 0) return std::nullopt;
  }
  struct Named {
    std::string_view name;
    GamepadButton b;
  };
  // Several names may lead to one button. "x" here is the west button, as in "<Gamepad>/x"; as a
  // part, in "leftStick/x", it is the horizontal axis.
  static const Named buttons[] = {
      {"buttonSouth", GamepadButton::South}, {"a", GamepadButton::South}, {"cross", GamepadButton::South},
      {"buttonEast", GamepadButton::East},   {"b", GamepadButton::East},  {"circle", GamepadButton::East},
      {"buttonWest", GamepadButton::West},   {"x", GamepadButton::West},  {"square", GamepadButton::West},
      {"buttonNorth", GamepadButton::North}, {"y", GamepadButton::North}, {"triangle", GamepadButton::North},
      {"leftShoulder", GamepadButton::LeftShoulder}, {"rightShoulder", GamepadButton::RightShoulder},
      {"start", GamepadButton::Start}, {"select", GamepadButton::Select},
      {"leftStickPress", GamepadButton::LeftStickPress}, {"rightStickPress", GamepadButton::RightStickPress},
  };
  if (Same(name, "leftStick") || Same(name, "rightStick")) {
    c.kind = Control::Stick;
    c.index = Same(name, "leftStick") ? 0 : 1;
    return c;
  }
  if (Same(name, "leftTrigger") || Same(name, "rightTrigger")) {
    if (c.part) return std::nullopt;
    c.kind = Control::Trigger;
    c.index = Same(name, "leftTrigger") ? 0 : 1;
    return c;
  }
  if (Same(name, "dpad")) {
    c.kind = Control::Dpad;
    return c;
  }
  for (const auto& b : buttons)
    if (Same(name, b.name)) {
      if (c.part) return std::nullopt;
      c.kind = Control::Button;
      c.button = b.b;
      return c;
    }
  return std::nullopt;
}

// The control's value as a 2D vector and whether it is two-dimensional.
std::pair<Vector2, bool> ReadControl(const Control& c, const Keyboard& kb, const Gamepad& gp) {
  // Cuts a vector down to the wanted part. A single part is returned in x with the flag false,
  // even when it came from y. The four directions are one-sided and never negative: with the stick
  // at (-0.8, 0.3), left gives 0.8, up gives 0.3 and right gives 0.
  auto pick = [&](Vector2 v) -> std::pair<Vector2, bool> {
    switch (c.part) {
      case 0: return {v, true};
      case 1: return {{v.x, 0.f}, false};
      case 2: return {{v.y, 0.f}, false};
      case 3: return {{std::fmax(0.f, v.y), 0.f}, false};
      case 4: return {{std::fmax(0.f, -v.y), 0.f}, false};
      case 5: return {{std::fmax(0.f, -v.x), 0.f}, false};
      case 6: return {{std::fmax(0.f, v.x), 0.f}, false};
    }
    return {v, true};
  };
  switch (c.kind) {
    // Keys and buttons read as 0 or 1, so they compare directly with sticks and triggers when the
    // strongest binding is chosen.
    case Control::Key: return {{kb.isPressed(c.key) ? 1.f : 0.f, 0.f}, false};
    case Control::Stick: return pick(c.index == 0 ? gp.leftStick() : gp.rightStick());
    case Control::Trigger: return {{c.index == 0 ? gp.leftTrigger() : gp.rightTrigger(), 0.f}, false};
    case Control::Button: return {{gp.isPressed(c.button) ? 1.f : 0.f, 0.f}, false};
    case Control::Dpad: return pick(gp.dpad());
  }
  return {{}, false};
}

// A scalar keeps its sign in x, so its strength is the absolute value: -0.7 on an x axis counts as
// 0.7.
float Magnitude(std::pair<Vector2, bool> v) { return v.second ? v.first.magnitude() : std::fabs(v.first.x); }

// The text between '<' and '>', or an empty string when the path does not start with a device.
std::string DeviceOf(const std::string& path) {
  auto close = path.find('>');
  return path.size() > 1 && path[0] == '<' && close != std::string::npos ? path.substr(1, close - 1) : std::string();
}

// A missing key, a value of another type and a `j` that is not an object all give an empty string,
// so the caller's check for an empty name also rejects malformed entries.
std::string Str(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Bool(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// A binding made ready for reading each frame. An entry that is not a composite and has no
// controls stands for an unsupported composite, and Compute skips it.
struct InputAction::Resolved {
  bool composite = false;
  int mode = 0;  // composites: 0 digital normalised, 1 digital, 2 analog
  std::string name;
  std::vector<Control> controls;          // plain binding: one
  // A direction may have several controls, such as W and the up arrow; Compute takes the
  // strongest, not the sum.
  std::vector<Control> parts[4];          // up, down, left, right
};

// Looks for an exact, case-sensitive entry in the list separated by semicolons. With "Pad;Key" the
// pieces start at 0 and 4, then start becomes 8, past the size of 7, and the loop ends. A binding
// with no groups matches only an empty group name.
bool InputBinding::InGroup(std::string_view group) const {
  size_t start = 0;
  while (start <= groups.size()) {
    size_t end = groups.find(';', start);
    if (end == std::string::npos) end = groups.size();
    if (std::string_view(groups).substr(start, end - start) == group) return true;
    start = end + 1;
  }
  return false;
}

// ---- events ----

int InputActionEvent::Add(Listener fn) {
  // Ids count up and are not reused after a removal, so an old id cannot remove a newer listener.
  int id = ++m_nextId;
  m_listeners.push_back({id, std::make_shared<Listener>(std::move(fn))});
  return id;
}

void InputActionEvent::Remove(int id) {
  m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.id == id; }),
                    m_listeners.end());
}

void InputActionEvent::Invoke(const InputActionCallbackContext& ctx) const {
  // Listeners may add or remove listeners while they run. The copy keeps the iteration valid and
  // its shared pointers keep a function alive even if it removes itself.
  auto snapshot = m_listeners;
  for (const auto& e : snapshot) {
    // A listener removed by an earlier one in this round is not called. One added during the round
    // is not in the copy and waits for the next event.
    bool still = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& x) { return x.id == e.id; });
    if (still) (*e.fn)(ctx);
  }
}

// ---- actions ----

std::vector<const InputBinding*> InputAction::bindings() const {
  std::vector<const InputBinding*> out;
  if (!m_map) return out;
  // Parts belong to the composite listed before them, whatever action they name themselves, so the
  // order of the map's bindings carries meaning. A plain binding ends the composite. The returned
  // pointers lead into the map's own list and last only while that list is unchanged.
  bool inComposite = false;
  for (const auto& b : m_map->m_bindings) {
    if (b.isComposite) inComposite = b.action == m_name;
    else if (!b.isPartOfComposite) inComposite = false;
    if (b.isComposite ? inComposite : (b.isPartOfComposite ? inComposite : b.action == m_name)) out.push_back(&b);
  }
  return out;
}

// Rebuilds the control list from the binding texts, filtered by the asset's binding mask and
// device list. Entries that cannot be used are logged and left out, and the others still work.
void InputAction::Resolve() {
  m_resolved.clear();
  m_resolveDirty = false;
  InputActionAsset* asset = m_map ? m_map->m_asset : nullptr;
  auto allowed = [&](const InputBinding& b) {
    if (asset && asset->m_bindingMask && !b.InGroup(*asset->m_bindingMask)) return false;
    if (asset && asset->m_devices) {
      std::string dev = DeviceOf(b.path);
      bool ok = false;
      // A device may be listed with or without brackets: both "Gamepad" and "<Gamepad>" let
      // through "<Gamepad>/a".
      for (const auto& d : *asset->m_devices) ok = ok || Same(d, dev) || Same(d, "<" + dev + ">");
      if (!ok) return false;
    }
    return true;
  };
  auto warn = [&](const InputBinding& b) {
    LogWarning("[InputAction] {}: binding \"{}\" names no control this engine has", m_name, b.path);
  };
  for (const InputBinding* b : bindings()) {
    if (!b->processors.empty() || !b->interactions.empty())
      LogWarning("[InputAction] {}: processors and interactions of bindings are not applied", m_name);
    // The mask and device filters are not applied to the composite itself but to each part. A
    // composite that loses all its parts stays in the list with value zero and never wins.
    if (b->isComposite) {
      Resolved r;
      r.composite = true;
      r.name = b->name;
      std::string kind = b->path, params;
      if (auto open = kind.find('('); open != std::string::npos) {
        // Takes what lies between the parentheses: for "2DVector(mode=2)" the '(' is at 8 of 16
        // characters, so 6 characters from 9 give "mode=2".
        params = kind.substr(open + 1, kind.size() - open - 2);
        kind = kind.substr(0, open);
      }
      if (!Same(kind, "2DVector")) {
        LogWarning("[InputAction] {}: composite \"{}\" is not supported", m_name, b->path);
        r.composite = false;  // kept empty: contributes nothing
      }
      // The 5 skips "mode=". Without a mode the default 0 stays, and text that is not a number
      // also reads as 0.
      if (auto m = params.find("mode="); m != std::string::npos) r.mode = std::atoi(params.c_str() + m + 5);
      m_resolved.push_back(std::move(r));
      continue;
    }
    if (b->isPartOfComposite) {
      // Drops the parts of an unsupported composite, whose entry was pushed with the flag cleared.
      // This relies on bindings() giving a composite before its parts.
      if (m_resolved.empty() || !m_resolved.back().composite) continue;
      if (!allowed(*b)) continue;
      static const char* partNames[4] = {"up", "down", "left", "right"};
      int part = -1;
      for (int i = 0; i < 4; ++i)
        if (Same(b->name, partNames[i])) part = i;
      auto c = ParseControl(b->path);
      if (part < 0 || !c) {
        warn(*b);
        continue;
      }
      m_resolved.back().parts[part].push_back(*c);
      continue;
    }
    if (!allowed(*b)) continue;
    auto c = ParseControl(b->path);
    if (!c) {
      warn(*b);
      continue;
    }
    Resolved r;
    r.controls.push_back(*c);
    m_resolved.push_back(std::move(r));
  }
}

// Reads every resolved binding from the current device state and returns the one with the greatest
// magnitude. It changes nothing, so Enable can also use it to take a starting value.
InputAction::Sample InputAction::Compute() const {
  Sample best;
  if (!m_system) return best;
  const Keyboard& kb = m_system->keyboard();
  const Gamepad& gp = m_system->gamepad();
  // The winning binding's name is copied once at the end, not for every binding every frame.
  const std::string* bestControl = nullptr;
  for (const Resolved& r : m_resolved) {
    Sample s;
    const std::string* control = nullptr;
    if (r.composite) {
      float v[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (const Control& c : r.parts[i]) v[i] = std::fmax(v[i], Magnitude(ReadControl(c, kb, gp)));
      // Right minus left and up minus down, so opposite keys held together cancel to 0.
      Vector2 vec{v[3] - v[2], v[0] - v[1]};
      // In mode 0 two keys give the same strength as one: (1, 1) becomes about (0.71, 0.71). Other
      // modes keep the length of about 1.41. The zero test keeps a vector without direction from
      // being normalised.
      if (r.mode == 0 && (vec.x != 0.f || vec.y != 0.f)) vec = vec.normalized();
      s.value = vec;
      s.isVector = true;
      s.magnitude = vec.magnitude();
      control = &r.name;
    } else if (!r.controls.empty()) {
      auto rv = ReadControl(r.controls[0], kb, gp);
      s.value = rv.first;
      s.isVector = rv.second;
      s.magnitude = Magnitude(rv);
      control = &r.controls[0].path;
    } else {
      continue;
    }
    // Strictly greater, so on a tie the earlier binding wins, and with all controls at rest the
    // control name stays empty.
    if (s.magnitude > best.magnitude) {
      best = s;
      bestControl = control;
    }
  }
  if (bestControl) best.control = *bestControl;
  return best;
}

// The context copies the action's state, so the members must be updated before this call;
// listeners then see the new value both in the context and on the action.
void InputAction::Fire(const InputActionEvent& ev, InputActionPhase phase) {
  InputActionCallbackContext ctx;
  ctx.action = this;
  ctx.phase = phase;
  ctx.control = m_control;
  ctx.time = Time::unscaledTime();
  ctx.value = m_value;
  ctx.magnitude = m_magnitude;
  ctx.isVector = m_isVector;
  ev.Invoke(ctx);
}

void InputAction::Evaluate() {
  // An action enabled without a system, or one whose system has been destroyed, stays enabled but
  // does nothing here.
  if (!m_enabled || !m_system) return;
  if (m_resolveDirty) Resolve();
  Sample s = Compute();
  Vector2 before = m_value;
  m_value = s.value;
  m_magnitude = s.magnitude;
  m_isVector = s.isVector;
  // At rest the name is cleared, so a canceled callback from here carries no control. A winning
  // composite without a name leaves the earlier one in place.
  if (!s.control.empty() || s.magnitude == 0.f) m_control = s.control;
  int64_t frame = Time::frameCount();
  switch (m_type) {
    case InputActionType::Value:
      if (s.magnitude > 0.f) {
        // Leaving rest fires started and then performed in the same update. After that, performed
        // fires only when the value changes. A stick read as 0, 0.5, 0.5, 0 gives started and
        // performed, then nothing, then canceled.
        if (m_phase == InputActionPhase::Waiting) {
          m_phase = InputActionPhase::Started;
          Fire(started, InputActionPhase::Started);
          // The started listener may have disabled the action; going on would fire performed on a
          // stopped action.
          if (!m_enabled) return;
          m_performedFrame = frame;
          Fire(performed, InputActionPhase::Performed);
        } else if (!(before == s.value)) {
          m_performedFrame = frame;
          Fire(performed, InputActionPhase::Performed);
        }
      } else if (m_phase == InputActionPhase::Started) {
        m_phase = InputActionPhase::Waiting;
        Fire(canceled, InputActionPhase::Canceled);
      }
      break;
    case InputActionType::Button:
      // Nothing is reported until the control that was down at Enable falls below the release
      // point. The break also ends the update that clears the flag, so a press needs a later
      // evaluation.
      if (m_heldAtEnable) {
        if (s.magnitude < 0.375f) m_heldAtEnable = false;
        break;
      }
      // The press and release points differ so that a value hovering near one of them does not
      // flicker. A trigger at 0.6 presses, at 0.4 is still held and at 0.3 releases.
      if (!m_pressed && s.magnitude >= 0.5f) {
        m_pressed = true;
        m_pressedFrame = frame;
        m_phase = InputActionPhase::Started;
        Fire(started, InputActionPhase::Started);
        if (!m_enabled) return;
        // The frame is stored before the callback, so triggered() is already true inside it.
        m_performedFrame = frame;
        m_phase = InputActionPhase::Performed;
        Fire(performed, InputActionPhase::Performed);
      } else if (m_pressed && s.magnitude < 0.375f) {
        m_pressed = false;
        m_releasedFrame = frame;
        m_phase = InputActionPhase::Waiting;
        Fire(canceled, InputActionPhase::Canceled);
      }
      break;
    case InputActionType::PassThrough:
      // Reports each change, including the return to zero, and has no started or canceled.
      if (!(before == s.value)) {
        m_performedFrame = frame;
        m_phase = InputActionPhase::Performed;
        Fire(performed, InputActionPhase::Performed);
      }
      break;
  }
}

// Starts from a clean state, then registers and resolves. Resolve must come before the Compute
// calls below, which read the resolved list.
void InputAction::Enable() {
  if (m_enabled) return;
  m_enabled = true;
  m_phase = InputActionPhase::Waiting;
  m_value = {};
  m_magnitude = 0.f;
  m_pressed = false;
  m_control.clear();
  m_system = InputSystem::current();
  if (!m_system) {
    LogWarning("[InputAction::Enable] {}: no input system; the action stays silent", m_name);
    return;
  }
  m_system->Register(this);
  Resolve();
  // A button already held counts only after a release; values are checked at the next update.
  if (m_type == InputActionType::Button) m_heldAtEnable = Compute().magnitude >= 0.5f;
  else m_heldAtEnable = false;
  // The present value becomes the baseline, so a stick already pushed does not count as a change
  // at the first update.
  if (m_type == InputActionType::PassThrough) {
    Sample s = Compute();
    m_value = s.value;
    m_magnitude = s.magnitude;
    m_isVector = s.isVector;
  }
}

void InputAction::Disable() { Stop(true); }

// Shared by Disable, which tells listeners, and the asset's destructor, which does not. The value
// is zeroed first, so a canceled listener reads the resting value.
void InputAction::Stop(bool notify) {
  if (!m_enabled) return;
  bool inProgress = m_phase == InputActionPhase::Started || m_phase == InputActionPhase::Performed;
  // PassThrough keeps the Performed phase after its first change, which does not mean that
  // something is being held.
  if (m_type == InputActionType::PassThrough) inProgress = false;
  m_value = {};
  m_magnitude = 0.f;
  m_pressed = false;
  if (inProgress && notify) Fire(canceled, InputActionPhase::Canceled);
  m_enabled = false;
  m_phase = InputActionPhase::Disabled;
  if (m_system) m_system->Unregister(this);
  m_system = nullptr;
}

// These three compare a stored frame number with the current one, so nothing has to be reset: the
// answer turns false when the frame count moves on.
bool InputAction::triggered() const { return m_performedFrame == Time::frameCount(); }
bool InputAction::WasPressedThisFrame() const { return m_pressedFrame == Time::frameCount(); }
bool InputAction::WasReleasedThisFrame() const { return m_releasedFrame == Time::frameCount(); }

// ---- maps and assets ----

std::vector<InputAction*> InputActionMap::actions() const {
  std::vector<InputAction*> out;
  for (const auto& a : m_actions) out.push_back(a.get());
  return out;
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
  for (const auto& a : m_actions)
    if (a->m_name == name) return a.get();
  return nullptr;
}

void InputActionMap::Enable() {
  for (auto& a : m_actions) a->Enable();
}

void InputActionMap::Disable() {
  for (auto& a : m_actions) a->Disable();
}

// True only when every action is enabled; disabling a single one makes it false. A map without
// actions is never enabled.
bool InputActionMap::enabled() const {
  if (m_actions.empty()) return false;
  for (const auto& a : m_actions)
    if (!a->enabled()) return false;
  return true;
}

// Builds the whole asset or nothing: at the first error the partial asset is dropped, null is
// returned and the reason goes to `err` if one was given.
std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text, std::string* err) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<InputActionAsset> {
    if (err) *err = why;
    return nullptr;
  };
  // The last argument turns off exceptions, so malformed text gives a discarded value, tested
  // next.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  if (!doc.contains("maps") || !doc["maps"].is_array()) return fail("\"maps\" must be an array");
  auto asset = std::make_unique<InputActionAsset>();
  asset->m_name = Str(doc, "name");
  for (const auto& mj : doc["maps"]) {
    if (!mj.is_object()) return fail("a map must be an object");
    auto map = std::make_unique<InputActionMap>();
    map->m_name = Str(mj, "name");
    map->m_id = Str(mj, "id");
    // Maps and actions keep plain pointers to their owners. These stay valid when the unique
    // pointers are moved, as the objects themselves stay where they are.
    map->m_asset = asset.get();
    if (map->m_name.empty()) return fail("a map needs a name");
    // "Map/Action" finds an action: a slash in a name would find another one.
    if (map->m_name.find('/') != std::string::npos) return fail("map \"" + map->m_name + "\": a name may not hold '/'");
    if (mj.contains("actions")) {
      if (!mj["actions"].is_array()) return fail(map->m_name + ": \"actions\" must be an array");
      for (const auto& aj : mj["actions"]) {
        auto a = std::make_unique<InputAction>();
        a->m_name = Str(aj, "name");
        a->m_id = Str(aj, "id");
        std::string type = Str(aj, "type");
        if (type == "Value" || type.empty()) a->m_type = InputActionType::Value;
        else if (type == "Button") a->m_type = InputActionType::Button;
        else if (type == "PassThrough") a->m_type = InputActionType::PassThrough;
        else return fail(map->m_name + "/" + a->m_name + ": unknown action type \"" + type + "\"");
        a->m_expectedControlType = Str(aj, "expectedControlType");
        a->m_processors = Str(aj, "processors");
        a->m_interactions = Str(aj, "interactions");
        a->m_initialStateCheck = Bool(aj, "initialStateCheck");
        a->m_map = map.get();
        if (a->m_name.empty()) return fail(map->m_name + ": an action needs a name");
        if (a->m_name.find('/') != std::string::npos) {
          return fail(map->m_name + ": action \"" + a->m_name + "\": a name may not hold '/'");
        }
        // Checked before the action joins the map, or it would find itself.
        if (map->FindAction(a->m_name)) return fail(map->m_name + ": action \"" + a->m_name + "\" appears twice");
        if (!a->m_processors.empty() || !a->m_interactions.empty())
          LogWarning("[InputActionAsset] {}: processors and interactions are not applied", a->m_name);
        map->m_actions.push_back(std::move(a));
      }
    }
    if (mj.contains("bindings")) {
      if (!mj["bindings"].is_array()) return fail(map->m_name + ": \"bindings\" must be an array");
      for (const auto& bj : mj["bindings"]) {
        InputBinding b;
        b.name = Str(bj, "name");
        b.id = Str(bj, "id");
        b.path = Str(bj, "path");
        b.interactions = Str(bj, "interactions");
        b.processors = Str(bj, "processors");
        b.groups = Str(bj, "groups");
        b.action = Str(bj, "action");
        b.isComposite = Bool(bj, "isComposite");
        b.isPartOfComposite = Bool(bj, "isPartOfComposite");
        // The actions must be read first for this lookup. Parts are exempt because they take their
        // action from the composite before them.
        if (!b.isPartOfComposite && !map->FindAction(b.action))
          return fail(map->m_name + ": binding \"" + b.path + "\" names no action \"" + b.action + "\"");
        map->m_bindings.push_back(std::move(b));
      }
    }
    asset->m_maps.push_back(std::move(map));
  }
  if (doc.contains("controlSchemes")) {
    if (!doc["controlSchemes"].is_array()) return fail("\"controlSchemes\" must be an array");
    for (const auto& sj : doc["controlSchemes"]) {
      InputControlScheme s;
      s.name = Str(sj, "name");
      s.bindingGroup = Str(sj, "bindingGroup");
      if (sj.contains("devices") && sj["devices"].is_array())
        for (const auto& dj : sj["devices"]) s.devices.push_back({Str(dj, "devicePath"), Bool(dj, "isOptional"), Bool(dj, "isOR")});
      asset->m_schemes.push_back(std::move(s));
    }
  }
  return asset;
}

// Writes the keys that FromJson reads, with bindings in their stored order, which ties parts to
// their composite. The binding mask, device list and enabled state are not written.
nlohmann::json InputActionAsset::ToJson() const {
  nlohmann::json doc;
  doc["name"] = m_name;
  doc["maps"] = nlohmann::json::array();
  for (const auto& m : m_maps) {
    nlohmann::json mj;
    mj["name"] = m->m_name;
    mj["id"] = m->m_id;
    mj["actions"] = nlohmann::json::array();
    for (const auto& a : m->m_actions) {
      const char* type = a->m_type == InputActionType::Button ? "Button" : a->m_type == InputActionType::PassThrough ? "PassThrough" : "Value";
      // Each inner pair starts with a string, so the JSON library makes the list an object, not an
      // array of arrays.
      mj["actions"].push_back({{"name", a->m_name}, {"type", type}, {"id", a->m_id},
                               {"expectedControlType", a->m_expectedControlType}, {"processors", a->m_processors},
                               {"interactions", a->m_interactions}, {"initialStateCheck", a->m_initialStateCheck}});
    }
    mj["bindings"] = nlohmann::json::array();
    for (const auto& b : m->m_bindings)
      mj["bindings"].push_back({{"name", b.name}, {"id", b.id}, {"path", b.path}, {"interactions", b.interactions},
                                {"processors", b.processors}, {"groups", b.groups}, {"action", b.action},
                                {"isComposite", b.isComposite}, {"isPartOfComposite", b.isPartOfComposite}});
    doc["maps"].push_back(std::move(mj));
  }
  doc["controlSchemes"] = nlohmann::json::array();
  for (const auto& s : m_schemes) {
    nlohmann::json sj{{"name", s.name}, {"bindingGroup", s.bindingGroup}, {"devices", nlohmann::json::array()}};
    for (const auto& d : s.devices)
      sj["devices"].push_back({{"devicePath", d.devicePath}, {"isOptional", d.isOptional}, {"isOR", d.isOR}});
    doc["controlSchemes"].push_back(std::move(sj));
  }
  return doc;
}

// Unregisters the actions so the input system keeps no pointer to freed ones. Listeners are not
// called, as what they refer to may already be gone.
InputActionAsset::~InputActionAsset() {
  for (auto& m : m_maps)
    for (auto& a : m->m_actions) a->Stop(false);
}

std::vector<InputActionMap*> InputActionAsset::actionMaps() const {
  std::vector<InputActionMap*> out;
  for (const auto& m : m_maps) out.push_back(m.get());
  return out;
}

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
  for (const auto& m : m_maps)
    if (m->m_name == name) return m.get();
  return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view nameOrPath) const {
  // Names hold no slash, as FromJson ensures, so the first one separates map from action. A bare
  // name is looked up in each map in order and the first match wins.
  if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
    InputActionMap* m = FindActionMap(nameOrPath.substr(0, slash));
    return m ? m->FindAction(nameOrPath.substr(slash + 1)) : nullptr;
  }
  for (const auto& m : m_maps)
    if (InputAction* a = m->FindAction(nameOrPath)) return a;
  return nullptr;
}

bool InputActionAsset::Contains(const InputAction* action) const {
  return action && action->m_map && action->m_map->m_asset == this;
}

std::vector<InputAction*> InputActionAsset::actions() const {
  std::vector<InputAction*> out;
  for (const auto& m : m_maps)
    for (const auto& a : m->m_actions) out.push_back(a.get());
  return out;
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
  for (size_t i = 0; i < m_schemes.size(); ++i)
    if (m_schemes[i].name == name) return static_cast<int>(i);
  return -1;
}

void InputActionAsset::Enable() {
  for (auto& m : m_maps) m->Enable();
}

void InputActionAsset::Disable() {
  for (auto& m : m_maps) m->Disable();
}

bool InputActionAsset::enabled() const {
  for (const auto& m : m_maps)
    if (!m->enabled()) return false;
  return !m_maps.empty();
}

// Bindings are resolved again at each action's next evaluation, not here, so several changes in a
// row cost one rebuild.
void InputActionAsset::MarkDirty() {
  for (auto& m : m_maps)
    for (auto& a : m->m_actions) a->m_resolveDirty = true;
}

// No value lifts the filter. If the new mask drops a control that is being held, the next
// evaluation no longer reads it, and the action cancels unless another binding holds it.
void InputActionAsset::setBindingMask(std::optional<std::string> group) {
  m_bindingMask = std::move(group);
  MarkDirty();
}

void InputActionAsset::setDevices(std::optional<std::vector<std::string>> devices) {
  m_devices = std::move(devices);
  MarkDirty();
}

// ---- system ----

InputSystem::InputSystem() {
  m_keyboard.m_system = this;
  m_gamepad.m_system = this;
  m_mouse.m_system = this;
}

InputSystem::~InputSystem() {
  // Actions can outlive the system. Clearing the pointer makes their Evaluate do nothing and their
  // Stop skip the unregistering.
  for (InputAction* a : m_actions) a->m_system = nullptr;
}

InputSystem* InputSystem::current() {
  World* w = World::Current();
  return w ? w->GetSystem<InputSystem>() : nullptr;
}

void InputSystem::Register(InputAction* a) {
  // The check keeps an action from being evaluated twice in one pass.
  if (std::find(m_actions.begin(), m_actions.end(), a) == m_actions.end()) m_actions.push_back(a);
}

void InputSystem::Unregister(InputAction* a) { m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), a), m_actions.end()); }

// The Queue methods only record; device state changes when ProcessEvents runs. Fields that an
// event kind does not use get filler values.
void InputSystem::QueueKey(KeyCode key, bool down) { m_queue.push_back({DeviceEvent::Key, key, 0, {}, GamepadButton::South, down}); }

// Axis 0 is the left stick, 1 the right stick, 2 the left trigger and any other the right trigger.
// Triggers use only x.
void InputSystem::QueueGamepadAxis(int axis, Vector2 v) {
  m_queue.push_back({DeviceEvent::Axis, KeyCode::None, axis, v, GamepadButton::South, false});
}

void InputSystem::QueueGamepadButton(GamepadButton b, bool down) {
  m_queue.push_back({DeviceEvent::Button, KeyCode::None, 0, {}, b, down});
}

void InputSystem::QueueMousePosition(Vector2 p) {
  DeviceEvent e{DeviceEvent::MousePosition, KeyCode::None, 0, p, GamepadButton::South, false};
  m_queue.push_back(e);
}

void InputSystem::QueueMouseButton(MouseButton b, bool down) {
  DeviceEvent e{DeviceEvent::MouseButtonChange, KeyCode::None, 0, {}, GamepadButton::South, down};
  e.mouseButton = b;
  m_queue.push_back(e);
}

void InputSystem::EvaluateAll() {
  // A copy, as a callback may add or remove actions; kept between frames for its buffer, and a
  // nested call takes its own.
  std::vector<InputAction*> nested;
  std::vector<InputAction*>& snapshot = m_evaluating ? nested : m_evalSnapshot;
  const bool outer = !m_evaluating;
  m_evaluating = true;
  snapshot.assign(m_actions.begin(), m_actions.end());
  // Each pointer is looked up again before use, as an earlier callback may have disabled or
  // destroyed that action. Actions added meanwhile wait for the next pass.
  for (InputAction* a : snapshot)
    if (std::find(m_actions.begin(), m_actions.end(), a) != m_actions.end()) a->Evaluate();
  snapshot.clear();
  if (outer) m_evaluating = false;
}

void InputSystem::ProcessEvents() {
  // The per-frame flags are cleared once, before the first event, so they gather every press and
  // release of this batch.
  m_keyboard.m_pressedThisFrame.fill(false);
  m_keyboard.m_releasedThisFrame.fill(false);
  m_gamepad.m_pressedThisFrame.fill(false);
  m_gamepad.m_releasedThisFrame.fill(false);
  m_mouse.m_pressedThisFrame.fill(false);
  m_mouse.m_releasedThisFrame.fill(false);
  std::vector<DeviceEvent> events;
  // Taking the queue away first lets callbacks queue events without disturbing the loop; those are
  // handled at the next call.
  events.swap(m_queue);
  for (const DeviceEvent& e : events) {
    switch (e.kind) {
      case DeviceEvent::Key: {
        size_t i = Keyboard::Index(e.key);
        // Only a change counts, so a repeated down event for a held key is not a new press.
        if (e.down && !m_keyboard.m_down[i]) m_keyboard.m_pressedThisFrame[i] = true;
        if (!e.down && m_keyboard.m_down[i]) m_keyboard.m_releasedThisFrame[i] = true;
        m_keyboard.m_down[i] = e.down;
        break;
      }
      case DeviceEvent::Axis:
        if (e.axis == 0) m_gamepad.m_leftStick = e.value;
        else if (e.axis == 1) m_gamepad.m_rightStick = e.value;
        else if (e.axis == 2) m_gamepad.m_leftTrigger = e.value.x;
        else m_gamepad.m_rightTrigger = e.value.x;
        break;
      case DeviceEvent::Button: {
        size_t i = Gamepad::Index(e.button);
        if (e.down && !m_gamepad.m_buttons[i]) m_gamepad.m_pressedThisFrame[i] = true;
        if (!e.down && m_gamepad.m_buttons[i]) m_gamepad.m_releasedThisFrame[i] = true;
        m_gamepad.m_buttons[i] = e.down;
        break;
      }
      case DeviceEvent::MousePosition:
        m_mouse.m_present = true;
        m_mouse.m_position = e.value;
        break;
      case DeviceEvent::MouseButtonChange: {
        size_t i = Mouse::Index(e.mouseButton);
        if (e.down && !m_mouse.m_buttons[i]) m_mouse.m_pressedThisFrame[i] = true;
        if (!e.down && m_mouse.m_buttons[i]) m_mouse.m_releasedThisFrame[i] = true;
        m_mouse.m_buttons[i] = e.down;
        m_mouse.m_present = true;
        break;
      }
    }
    // Evaluating after each event lets actions see a press and release that arrive in one batch;
    // evaluated only at the end, the key would look untouched.
    EvaluateAll();
  }
  EvaluateAll();  // actions enabled since the last frame, masks changed
}

}  // namespace engine
