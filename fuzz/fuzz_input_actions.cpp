// The input-action document reader (engine::InputActionAsset::FromJson). Any text is either read
// whole or refused with a reason; never a crash. A document that is read writes back to a
// document that reads to the same text; every action is found by its name and by "Map/Action";
// enabled and driven with keys, buttons and sticks, every action reports values that are finite
// and within the range its bindings can give, in a well-formed order of events.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input_actions.h"
#include "engine/time.h"
#include "engine/world.h"
#include "fuzz_support.h"

namespace {

using namespace engine;
using fuzz::Fail;

World& TheWorld() {
  static World* w = [] {
    Time::Reset();
    return new World();
  }();
  return *w;
}

// The events of one action in the order they came, checked as they come.
struct Watch {
  InputAction* action = nullptr;
  bool inProgress = false;

  void Attach(InputAction* a) {
    action = a;
    a->started.Add([this](const InputActionCallbackContext& c) { Event(c, 0); });
    a->performed.Add([this](const InputActionCallbackContext& c) { Event(c, 1); });
    a->canceled.Add([this](const InputActionCallbackContext& c) { Event(c, 2); });
  }
  void Event(const InputActionCallbackContext& c, int kind) {
    if (c.action != action) Fail("an event names another action");
    const Vector2 v = c.ReadValue<Vector2>();
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(c.magnitude)) Fail("an action reported a value that is not finite");
    // Sticks and keys give at most 1 per axis; a composite at most 1 per axis too.
    if (std::fabs(v.x) > 1.0001f || std::fabs(v.y) > 1.0001f) Fail("an action reported a value past its controls' range");
    const InputActionType type = action->type();
    if (type == InputActionType::PassThrough && kind != 1) Fail("a pass-through action started or was cancelled");
    if (kind == 0) {
      if (inProgress) Fail("an action started twice without ending");
      inProgress = true;
    } else if (kind == 1) {
      if (type != InputActionType::PassThrough && !inProgress) Fail("an action performed without starting");
    } else {
      if (!inProgress) Fail("an action was cancelled without starting");
      inProgress = false;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  std::string err;
  std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(text, &err);
  if (!asset) {
    if (err.empty()) Fail("a refused document gives no reason");
    return 0;
  }

  // Written and read again, the same document.
  const std::string once = asset->ToJson().dump();
  std::string againErr;
  const auto again = InputActionAsset::FromJson(once, &againErr);
  if (!again) Fail("a document that was read does not read back after writing");
  if (again->ToJson().dump() != once) Fail("writing a read document twice gives two texts");

  std::vector<Watch> watches;
  const std::vector<InputAction*> actions = asset->actions();
  watches.reserve(actions.size());
  for (InputAction* a : actions) {
    if (!asset->Contains(a)) Fail("the document does not contain its own action");
    InputActionMap* map = a->actionMap();
    if (!map || map->FindAction(a->name()) == nullptr) Fail("an action is not found in its map by its name");
    if (asset->FindActionMap(map->name()) == map && asset->FindAction(map->name() + "/" + a->name()) != map->FindAction(a->name())) {
      Fail("\"Map/Action\" finds another action");
    }
    watches.emplace_back();
    watches.back().Attach(a);
  }
  for (const auto& scheme : asset->controlSchemes()) {
    if (asset->FindControlSchemeIndex(scheme.name) < 0) Fail("a control scheme is not found by its name");
  }

  // Driven by a script drawn from the document's own bytes.
  World& world = TheWorld();
  InputSystem* input = world.GetSystem<InputSystem>();
  if (!input) Fail("no input system");
  uint32_t seed = 2166136261u;
  for (char c : text) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  asset->Enable();
  for (int round = 0; round < 3; ++round) {
    if (round == 1 && (seed & 1)) asset->setBindingMask(std::string("Main"));
    if (round == 2 && (seed & 2)) asset->setDevices(std::vector<std::string>{"<Gamepad>"});
    for (int i = 0; i < 8; ++i) {
      const uint32_t r = next();
      const bool down = (r & 1) != 0;
      switch ((r >> 1) % 3) {
        case 0: input->QueueKey(static_cast<KeyCode>(1 + (r >> 3) % (static_cast<int>(KeyCode::Count) - 1)), down); break;
        case 1:
          input->QueueGamepadButton(static_cast<GamepadButton>((r >> 3) % static_cast<int>(GamepadButton::Count)), down);
          break;
        default: {
          const float x = static_cast<float>(static_cast<int>((r >> 3) % 201) - 100) / 100.f;
          const float y = static_cast<float>(static_cast<int>((r >> 11) % 201) - 100) / 100.f;
          // Through the device, which keeps sticks in the unit circle and triggers in 0..1.
          Gamepad& pad = input->gamepad();
          switch ((r >> 19) % 4) {
            case 0: pad.SetLeftStick({x, y}); break;
            case 1: pad.SetRightStick({x, y}); break;
            case 2: pad.SetLeftTrigger(x); break;
            default: pad.SetRightTrigger(y); break;
          }
        }
      }
      world.Step(1.f / 60.f);
    }
  }
  asset->Disable();
  for (const Watch& w : watches) {
    if (w.inProgress) Fail("disabling left an action in progress");
    if (w.action->phase() != InputActionPhase::Disabled) Fail("a disabled action is not disabled");
  }
  // Nothing stays pressed for the next input.
  for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) input->QueueKey(static_cast<KeyCode>(k), false);
  for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b) input->QueueGamepadButton(static_cast<GamepadButton>(b), false);
  for (int a = 0; a < 4; ++a) input->QueueGamepadAxis(a, Vector2{0.f, 0.f});
  world.Step(1.f / 60.f);
  return 0;
}
