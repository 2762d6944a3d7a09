#pragma once
// Animation: clips (length, looping, events, transform curves), animator controllers (parameters,
// states, transitions) as resources, the Animator component and the system that advances it.
// File formats and timing rules: docs/ANIMATION.md.
//
// Frame order: the AnimationSystem runs in AfterLateUpdate, so parameters set in Update or
// LateUpdate take effect in the same frame. Per animator and frame:
//   1. transitions are checked once (any-state transitions first, then the current state's, in
//      file order; the first that holds is taken and its triggers are consumed);
//   2. the current state advances by deltaTime x animator speed x state speed (x its speed
//      parameter), firing the clip events it passes, in time order;
//   3. transform curves are applied to the bones (unless the system's curves are off).
// Animators are processed in the order they were enabled, so a fixed-step run is repeatable.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world_system.h"

namespace engine {

// ---- clips ----

class AnimationClip {
 public:
  struct Event {
    float time = 0.f;  // seconds into the clip
    std::string function;
    int intParameter = 0;
  };
  struct Key {
    float time = 0.f;
    Vector3 value;  // position, Euler angles in degrees, or scale
  };
  // One bone's curves; an empty key list leaves that channel alone.
  struct Curve {
    std::string path;  // below the animator's object ("" = the object itself)
    std::vector<Key> position, rotation, scale;
  };

  const std::string& path() const { return m_path; }
  float length() const { return m_length; }
  bool loop() const { return m_loop; }
  const std::vector<Event>& events() const { return m_events; }  // sorted by time, file order kept
  const std::vector<Curve>& curves() const { return m_curves; }

  // Linear between keys, held before the first and after the last.
  static Vector3 Sample(const std::vector<Key>& keys, float time);

  // Cached by path; none (and the errors logged) when missing or invalid.
  static std::shared_ptr<const AnimationClip> Load(const std::string& path);
  // Builds a clip from a document; errors are appended and none is returned when there are any.
  static std::shared_ptr<const AnimationClip> FromJson(std::string path, const nlohmann::json& doc,
                                                       std::vector<std::string>& errors);
  static void UnloadUnused();
  static void ClearCache();

 private:
  std::string m_path;
  float m_length = 1.f;
  bool m_loop = false;
  std::vector<Event> m_events;
  std::vector<Curve> m_curves;
};

// ---- controllers ----

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0.f;
  int defaultInt = 0;
  bool defaultBool = false;  // bools; triggers always start unset
};

enum class AnimatorConditionMode { Greater, Less, Equals, NotEqual, If, IfNot };

struct AnimatorCondition {
  int parameter = -1;  // index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.f;  // floats and ints (ints compare exactly)
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // none: an empty state of length 1 s
  float speed = 1.f;
  int speedParameter = -1;  // a float parameter multiplying the speed, or -1
  bool loop = false;        // the clip's own flag unless the state says otherwise
  float length() const { return clip ? clip->length() : 1.f; }
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;  // state index, or kAnyState
  int to = 0;
  std::vector<AnimatorCondition> conditions;  // all must hold
  bool hasExitTime = false;
  float exitTime = 1.f;  // normalised time of the source state
  float duration = 0.f;  // cross-fade of the transform curves, in seconds
  bool canTransitionToSelf = false;  // any-state transitions only
};

class AnimatorController {
 public:
  const std::string& path() const { return m_path; }
  const std::vector<AnimatorParameter>& parameters() const { return m_parameters; }
  const std::vector<AnimatorState>& states() const { return m_states; }
  const std::vector<AnimatorTransition>& transitions() const { return m_transitions; }
  int defaultState() const { return m_defaultState; }
  // Indices into transitions(): the any-state ones, and those leaving a state, in file order.
  const std::vector<size_t>& anyStateTransitions() const { return m_anyStateTransitions; }
  const std::vector<size_t>& transitionsFrom(int state) const { return m_stateTransitions[static_cast<size_t>(state)]; }
  // Whether a transition that may leave the state waits for an exit time.
  bool timedTransitionsFrom(int state) const { return m_stateTimed[static_cast<size_t>(state)]; }
  int FindParameter(std::string_view name) const;  // -1 when absent
  int FindState(std::string_view name) const;      // -1 when absent

  // Cached by path; none (and the errors logged) when missing or invalid. Clips load with it.
  static std::shared_ptr<const AnimatorController> Load(const std::string& path);
  static std::shared_ptr<const AnimatorController> FromJson(std::string path, const nlohmann::json& doc,
                                                            std::vector<std::string>& errors);
  static void UnloadUnused();
  // Also forgets which unknown names were already warned about.
  static void ClearCache();

 private:
  std::string m_path;
  std::vector<AnimatorParameter> m_parameters;
  std::vector<AnimatorState> m_states;
  std::vector<AnimatorTransition> m_transitions;
  std::vector<size_t> m_anyStateTransitions;
  std::vector<std::vector<size_t>> m_stateTransitions;  // per state
  std::vector<bool> m_stateTimed;                       // per state
  int m_defaultState = 0;
};

// Checks one "animatorController" or "animationClip" file: structure, value types, unknown
// parameters, states and clips. Empty when clean. ValidateResourceFile calls it for these kinds.
std::vector<std::string> ValidateAnimationResourceFile(const std::string& file);

// ---- the component ----

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0.f;  // whole part = loops done
  float length = 0.f;          // seconds of the state's clip
  float speed = 1.f;           // the state's speed with its multiplier
  bool loop = false;
  bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public Component {
 public:
  ~Animator() override;

  // Serialised: "controller" (resource path), "speed".
  std::string controller;
  float speed = 1.f;  // negative counts as 0
  // Set by the game where nobody reads this pose (a mech parked far from the fight): while
  // nothing draws the world, or no camera sees the object's renderers nor could see their shadow,
  // the state machine and its events run as ever but the curves are not evaluated. The pose is brought to what it would have been before any state change, when
  // the animator stops, and at once when culling is switched off, so nothing that reads it later
  // can tell.
  void setCullCurves(bool cull) {
    if (!cull) CatchUpPose();
    m_cullCurves = cull;
  }
  bool cullCurves() const { return m_cullCurves; }

  // The controller in use; loaded from `controller` on first use.
  std::shared_ptr<const AnimatorController> runtimeAnimatorController() const;
  // Swaps the controller: parameters with the same name and type keep their values, the rest take
  // the new defaults; a state of the same name continues at its normalised time, otherwise the
  // default state starts. None clears it.
  void setRuntimeAnimatorController(std::shared_ptr<const AnimatorController> c);
  // Loads by path and swaps; false (controller unchanged) when the path does not load.
  bool SetController(const std::string& path);

  // Unknown names and wrong types are ignored, with one warning per controller and name.
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void ResetAllTriggers();
  float GetFloat(std::string_view name) const;   // 0 when unknown
  int GetInteger(std::string_view name) const;   // 0 when unknown
  bool GetBool(std::string_view name) const;     // bools and triggers; false when unknown
  bool HasParameter(std::string_view name) const;
  const std::vector<AnimatorParameter>& parameters() const;

  // Jumps to a state now (no cross-fade), restarting it when it is the current one; its events
  // from `normalizedTime` on fire as it advances. An unknown state is ignored with a warning.
  void Play(std::string_view stateName, float normalizedTime = 0.f);
  bool HasState(std::string_view stateName) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
  bool IsInTransition() const { return m_blendFrom >= 0; }
  // Back to the default state with every parameter at its default.
  void Rebind();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;
  struct Value {
    float f = 0.f;
    int i = 0;
    bool b = false;
  };
  struct Binding {
    const AnimationClip* clip = nullptr;
    std::vector<Ref<SceneObject>> bones;  // one per curve
  };

  bool EnsureController();
  template <typename T>
  void Store(T& slot, T value);
  // The parameter's index when it exists and is of type a or b; warns once otherwise.
  int ParamIndex(std::string_view name, AnimatorParameterType a, AnimatorParameterType b, const char* op) const;
  void EnterState(int state, double time);
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool ExitTimeReached(const AnimatorTransition& t) const;
  float StateRate(int state) const;
  void EvaluateTransitions();
  void TakeTransition(const AnimatorTransition& t);
  // mayCull: nothing draws this pose this frame, so cullCurves may take effect.
  void Advance(float deltaTime, bool applyCurves, bool mayCull);
  // What the cameras see this frame, for the animators whose pose only the drawing needs.
  struct Sight {
    struct View {
      Frustum frustum;
      int layers;
    };
    std::vector<View> views;
    bool hasMain = false;
    Vector3 mainPosition;
  };
  // Whether a camera may show this animator's renderers (or their shadow near the main camera).
  bool InSight(const Sight& sight);
  // False when a handler destroyed this animator (nothing may touch it then).
  bool FireEvents(double from, double to);
  void ApplyCurves();
  // Puts the pose a culled advance skipped in place (at the time it was skipped).
  void CatchUpPose();
  Binding& BindingOf(const AnimationClip& clip);
  SceneObject* Bone(Binding& b, const AnimationClip& clip, size_t curve);

  std::shared_ptr<const AnimatorController> m_controller;
  bool m_loadTried = false;
  std::vector<Value> m_values;
  int m_state = -1;
  double m_time = 0.0;      // seconds into the current state's clip, not wrapped
  double m_prevTime = 0.0;  // before the last advance (exit-time crossings)
  int m_blendFrom = -1;     // state fading out, or -1
  double m_blendFromTime = 0.0;
  float m_blendElapsed = 0.f;
  float m_blendDuration = 0.f;
  unsigned m_generation = 0;  // bumped on every state or controller change
  // The transitions were checked at this generation with these parameters and none held (set to
  // another generation when some transition waits for an exit time and must be checked each frame).
  unsigned m_settledGeneration = ~0u;
  bool m_paramsChanged = true;
  std::vector<Binding> m_bindings;
  size_t m_systemIndex = SIZE_MAX;
  bool m_cullCurves = false;
  bool m_poseBehind = false;  // a culled advance skipped the curves at m_poseTime
  double m_poseTime = 0.0;
  // Round the object's position, what its renderers may reach in any pose; measured on first use.
  float m_sightRadius = -1.f;
  int m_sightLayers = 0;
};

// Advances every enabled animator on an active object once per frame, in AfterLateUpdate.
class AnimationSystem : public WorldSystem {
 public:
  void AfterLateUpdate() override;
  // Transform curves matter only to the desktop view; headless runs may switch them off. Events
  // and states are the same either way.
  void setCurvesEnabled(bool enabled) { m_curves = enabled; }
  bool curvesEnabled() const { return m_curves; }
  size_t animatorCount() const;
  // Animators whose curves were skipped in the last frame (parked, or unseen where drawn).
  size_t culledCount() const { return m_culled; }

 private:
  friend class Animator;
  void Add(Animator* a);
  void Remove(Animator* a);
  std::vector<Animator*> m_animators;  // enable order; null slots compacted after each frame
  bool m_dirty = false;
  bool m_curves = true;
  size_t m_culled = 0;
  Animator::Sight m_sight;  // kept to reuse its memory
};

}  // namespace engine
