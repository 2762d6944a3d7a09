/*
 * Turns an embedded JSON document into input actions and routes their events to one listener. The
 * constructor parses the document and looks up the map and its actions by name; SetCallbacks then
 * connects a listener to them. Most other methods pass straight through to the asset and fall back
 * to nothing or an empty value when there is none, as after a failed parse or Dispose.
 */
#include "core/input_control.h"

#include "engine/log.h"

// The constructor finds the map and actions by the names written here, and MainScheme finds
// "Main", so a rename must be made in both places. A binding refers to its action by name too. The
// four keyboard bindings after "2DVector" are its parts: together W, S, A and D act as one stick
// for Move. Each binding that names a device is in the group "Main", the bindingGroup of the
// scheme below.
const char* const InputControl::kDocument = R"json({
  "name": "InputControl",
  "maps": [
    {
      "name": "Mech",
      "id": "a4f214f4-bdc9-4b71-88d5-9ba1f8f2140b",
      "actions": [
        {"name": "Move", "type": "Value", "id": "9853d1b1-8350-4c59-96b3-006a62422bc1", "expectedControlType": "Axis", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Attack", "type": "Value", "id": "c3b9804a-2532-43dc-aff9-f8e10aa5adaf", "expectedControlType": "Axis", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Reload", "type": "Button", "id": "e1ac3c40-3583-429c-bee2-81178f808a60", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Skill01", "type": "Button", "id": "4ff1b13d-1f3c-4e8c-bc58-f623e8ba1a4f", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Skill02", "type": "Button", "id": "97d9e9c9-3705-4169-ad90-64e52cf091ca", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Skill03", "type": "Button", "id": "de861006-e91d-4080-98c3-84f6adc687e1", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Skill04", "type": "Button", "id": "9787febe-3d95-4286-852b-4894c2b69aff", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
      ],
      "bindings": [
        {"name": "", "id": "0fc17e29-d921-4c42-8767-85942eaa90e0", "path": "<Gamepad>/leftStick", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "f43f9384-11e3-4138-a565-7fd08f256680", "path": "<Gamepad>/dpad", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": false},
        {"name": "2D Vector", "id": "dc08e8ff-a07d-4513-99ca-c1a5d6a31244", "path": "2DVector", "interactions": "", "processors": "", "groups": "", "action": "Move", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "7d2890b8-87c5-4e8e-9d68-c87fe7dc6199", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "3331eaa0-27a6-4aa3-bd7c-bbf461370dd4", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "ae8bffde-4e96-436b-8555-4672dcc51250", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "7fe43e13-e6ee-4803-9b09-c1f232cb7166", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "Main", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "23b9aaed-29a3-46a2-91b5-e48b14a9c520", "path": "<Gamepad>/rightStick", "interactions": "", "processors": "", "groups": "Main", "action": "Attack", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "53198d9e-fac1-4a6b-bbfb-8fa7dbaf7a31", "path": "<Gamepad>/rightShoulder", "interactions": "", "processors": "", "groups": "Main", "action": "Reload", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "32eb77be-ed04-4735-99e9-2dbe86a685b9", "path": "<Gamepad>/buttonEast", "interactions": "", "processors": "", "groups": "Main", "action": "Skill01", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "4e7d2b7b-12cc-4dde-8095-1ceb2f63df13", "path": "<Gamepad>/buttonNorth", "interactions": "", "processors": "", "groups": "Main", "action": "Skill02", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "1c773d1b-50a3-410e-a83e-7e12794a9760", "path": "<Gamepad>/buttonWest", "interactions": "", "processors": "", "groups": "Main", "action": "Skill03", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "3ac598d4-9b90-4b2c-b962-ce79fb0fcefd", "path": "<Gamepad>/buttonSouth", "interactions": "", "processors": "", "groups": "Main", "action": "Skill04", "isComposite": false, "isPartOfComposite": false}
      ]
    }
  ],
  "controlSchemes": [
    {
      "name": "Main",
      "bindingGroup": "Main",
      "devices": [
        {"devicePath": "<Gamepad>", "isOptional": true, "isOR": false},
        {"devicePath": "<Keyboard>", "isOptional": true, "isOR": false}
      ]
    }
  ]
})json";

namespace {

// Accepts a null map and then returns null. A missing action is logged but does not stop
// construction, so users of the stored pointers must check them.
engine::InputAction* Lookup(engine::InputActionMap* map, const char* name) {
  engine::InputAction* a = map ? map->FindAction(name) : nullptr;
  if (!a) engine::LogError("[InputControl::InputControl] action \"Mech/{}\" is missing from the document", name);
  return a;
}

}  // namespace

// When parsing fails it returns before any lookup, leaving asset empty. When only the map is
// missing, the log gets one line for the map and one for each of the seven actions.
InputControl::InputControl() {
  std::string err;
  asset = engine::InputActionAsset::FromJson(kDocument, &err);
  if (!asset) {
    engine::LogError("[InputControl::InputControl] the action document does not parse: {}", err);
    return;
  }
  // This pointer and the action pointers below refer to objects of the asset, which is why Dispose
  // clears them together with it.
  m_Mech = asset->FindActionMap("Mech");
  if (!m_Mech) engine::LogError("[InputControl::InputControl] action map \"Mech\" is missing from the document");
  m_Mech_Move = Lookup(m_Mech, "Move");
  m_Mech_Attack = Lookup(m_Mech, "Attack");
  m_Mech_Reload = Lookup(m_Mech, "Reload");
  m_Mech_Skill01 = Lookup(m_Mech, "Skill01");
  m_Mech_Skill02 = Lookup(m_Mech, "Skill02");
  m_Mech_Skill03 = Lookup(m_Mech, "Skill03");
  m_Mech_Skill04 = Lookup(m_Mech, "Skill04");
}

InputControl::~InputControl() { Dispose(); }

// Drops the stored ids without calling Remove on each event, because those events belong to
// actions of the asset released here. Running it again changes nothing, so the destructor may
// follow an explicit call.
void InputControl::Dispose() {
  m_callbackIds.clear();
  m_MechActionsCallbackInterface = nullptr;
  asset.reset();
  m_Mech = nullptr;
  m_Mech_Move = m_Mech_Attack = m_Mech_Reload = nullptr;
  m_Mech_Skill01 = m_Mech_Skill02 = m_Mech_Skill03 = m_Mech_Skill04 = nullptr;
}

void InputControl::Enable() {
  if (asset) asset->Enable();
}

void InputControl::Disable() {
  if (asset) asset->Disable();
}

bool InputControl::Contains(const engine::InputAction* action) const { return asset && asset->Contains(action); }

std::vector<engine::InputAction*> InputControl::actions() const { return asset ? asset->actions() : std::vector<engine::InputAction*>{}; }

// Returns a reference, so the empty case needs a static vector that outlives the call.
const std::vector<engine::InputControlScheme>& InputControl::controlSchemes() const {
  static const std::vector<engine::InputControlScheme> none;
  return asset ? asset->controlSchemes() : none;
}

// An empty result can mean either that no mask is set or that there is no asset.
std::optional<std::string> InputControl::bindingMask() const { return asset ? asset->bindingMask() : std::nullopt; }

void InputControl::setBindingMask(std::optional<std::string> group) {
  if (asset) asset->setBindingMask(std::move(group));
}

std::optional<std::vector<std::string>> InputControl::devices() const { return asset ? asset->devices() : std::nullopt; }

void InputControl::setDevices(std::optional<std::vector<std::string>> devices) {
  if (asset) asset->setDevices(std::move(devices));
}

// Looks the index up on first use and keeps it; -1 means not found yet, so the search is then
// tried again on the next call. Without a valid index the caller gets a static default scheme,
// never a dangling reference.
const engine::InputControlScheme& InputControl::MainScheme() {
  static const engine::InputControlScheme missing;
  if (m_MainSchemeIndex == -1 && asset) m_MainSchemeIndex = asset->FindControlSchemeIndex("Main");
  const auto& schemes = controlSchemes();
  // The upper bound matters after Dispose: the cached index may still be 0 while the list is
  // empty, and 0 >= 0 then selects the default.
  if (m_MainSchemeIndex < 0 || m_MainSchemeIndex >= static_cast<int>(schemes.size())) return missing;
  return schemes[static_cast<size_t>(m_MainSchemeIndex)];
}

// Does nothing when Get() yields no map; Disable and enabled make the same check.
void InputControl::MechActions::Enable() const {
  if (Get()) Get()->Enable();
}

void InputControl::MechActions::Disable() const {
  if (Get()) Get()->Disable();
}

bool InputControl::MechActions::enabled() const { return Get() && Get()->enabled(); }

// Replaces the listener instead of adding a second one. Passing null only disconnects the current
// one.
void InputControl::MechActions::SetCallbacks(IMechActions* instance) const {
  InputControl& w = *m_Wrapper;
  if (w.m_MechActionsCallbackInterface) {
    // Each stored id is valid only for the event it came from, so the two are kept as a pair.
    // Without this removal the old listener would go on receiving input next to the new one.
    for (auto& [event, id] : w.m_callbackIds) event->Remove(id);
    w.m_callbackIds.clear();
  }
  w.m_MechActionsCallbackInterface = instance;
  if (!instance) return;
  using Handler = void (IMechActions::*)(const InputCallbackContext&);
  // Pairs each action with its handler. A new action needs a row here as well as its entry in the
  // document, its lookup in the constructor and its reset in Dispose.
  const std::pair<engine::InputAction*, Handler> table[] = {
      {w.m_Mech_Move, &IMechActions::OnMove},       {w.m_Mech_Attack, &IMechActions::OnAttack},
      {w.m_Mech_Reload, &IMechActions::OnReload},   {w.m_Mech_Skill01, &IMechActions::OnSkill01},
      {w.m_Mech_Skill02, &IMechActions::OnSkill02}, {w.m_Mech_Skill03, &IMechActions::OnSkill03},
      {w.m_Mech_Skill04, &IMechActions::OnSkill04},
  };
  // Plain locals, not a structured binding: clang 14 (the fuzz build) cannot capture those.
  for (const auto& entry : table) {
    engine::InputAction* action = entry.first;
    const Handler handler = entry.second;
    // An action whose lookup failed is left out, and the others still get connected.
    if (!action) continue;
    // All three phases call the same handler, which has to tell them apart from the context. With
    // all seven actions present this makes 21 registrations.
    for (engine::InputActionEvent* event : {&action->started, &action->performed, &action->canceled}) {
      // Holds the plain listener pointer, so the listener must stay alive until SetCallbacks is
      // called with null or another listener, or the events themselves are gone.
      int id = event->Add([instance, handler](const InputCallbackContext& c) { (instance->*handler)(c); });
      w.m_callbackIds.emplace_back(event, id);
    }
  }
}
