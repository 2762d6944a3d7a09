/*
 * Plays keyframe clips on scene objects under the control of a state machine read from JSON. Clips
 * and controllers are cached by path and shared read-only, while an Animator holds its own
 * parameter values, state and time. Once a frame AnimationSystem calls Advance on the enabled
 * animators, which takes at most one transition, moves the time, fires the events passed and
 * writes the pose. Event handlers may switch state, swap the controller or destroy the animator,
 * so the code after them checks again. Poses nobody sees may be put off; CatchUpPose writes them
 * before the state changes.
 */
#include "engine/animation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"

using nlohmann::json;

namespace engine {
namespace {

// A string member, or "" when it is missing or not a string (json::value would throw).
std::string StringMember(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr const char* kAnyState = "any";
// A clip far shorter than a frame could otherwise flood one frame with events.
constexpr int kMaxEventsPerAdvance = 1000;

// ---- parsing helpers ----

struct Checker {
  const std::string& file;
  std::vector<std::string>& errors;

  void Error(const std::string& where, const std::string& what) {
    errors.push_back(file + ": " + where + ": " + what);
  }
  // Refuses unknown keys, so a misspelt optional key such as "lop" is reported instead of silently
  // leaving the default in force.
  void Keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool known = false;
      for (const char* k : allowed) known = known || it.key() == k;
      if (!known) Error(where, "unknown key \"" + it.key() + "\"");
    }
  }
  // Optional number; false (and an error) when present but not a number.
  bool Number(const json& obj, const char* key, const std::string& where, float& out) {
    // The return value says whether the input was acceptable, not whether out was set: a missing
    // key returns true and leaves out at its default.
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_number()) {
      Error(where, std::string("\"") + key + "\" must be a number");
      return false;
    }
    out = it->get<float>();
    return true;
  }
  bool Bool(const json& obj, const char* key, const std::string& where, bool& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_boolean()) {
      Error(where, std::string("\"") + key + "\" must be true or false");
      return false;
    }
    out = it->get<bool>();
    return true;
  }
  bool String(const json& obj, const char* key, const std::string& where, std::string& out, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) Error(where, std::string("needs \"") + key + "\"");
      return !required;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
      Error(where, std::string("\"") + key + "\" must be a non-empty string");
      return false;
    }
    out = it->get<std::string>();
    return true;
  }
};

// Returning false makes both FromJson functions stop at once, so a document of another kind gives
// one error rather than one for each unexpected key.
bool CheckKind(Checker& c, const json& doc, const char* kind) {
  if (!doc.is_object()) {
    c.Error("document", "not a JSON object");
    return false;
  }
  if (StringMember(doc, "kind") != kind) {
    c.Error("document", std::string("\"kind\" must be \"") + kind + "\"");
    return false;
  }
  return true;
}

std::optional<json> ReadDocument(const std::string& path, std::string& file, std::string& err) {
  auto located = Resources::Locate(path, {".json"});
  if (!located) {
    err = "no resource \"" + path + "\"";
    return std::nullopt;
  }
  file = *located;
  auto text = ReadFile(file);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!text || doc.is_discarded()) {
    err = file + ": not valid JSON";
    return std::nullopt;
  }
  return doc;
}

template <typename T>
using Cache = std::unordered_map<std::string, std::shared_ptr<const T>>;

Cache<AnimationClip>& ClipCache() {
  static Cache<AnimationClip> c;
  return c;
}
Cache<AnimatorController>& ControllerCache() {
  static Cache<AnimatorController> c;
  return c;
}

// A use count of 1 means the cache holds the last reference. erase returns the iterator after the
// removed entry, so the loop advances by itself in that case and with std::next otherwise.
template <typename T>
void DropUnused(Cache<T>& cache) {
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.use_count() == 1 ? cache.erase(it) : std::next(it);
}

// Loads a clip through the cache; on failure `why` says what went wrong (the caller decides
// whether to log it or to report it as a validation error).
std::shared_ptr<const AnimationClip> LoadClip(const std::string& path, std::vector<std::string>& why) {
  auto& cache = ClipCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string file, err;
  auto doc = ReadDocument(path, file, err);
  if (!doc) {
    why.push_back(err);
    return nullptr;
  }
  auto clip = AnimationClip::FromJson(path, *doc, why);
  // Only clips that parsed are cached, so a broken file is read and reported again on the next
  // request.
  if (clip) cache[path] = clip;
  return clip;
}

// Reads one curve channel. Key times have to rise strictly and stay within 0 and length, because
// Sample finds its place with a binary search and divides by the gap between neighbours. A bad key
// does not stop the loop, so one run reports them all.
bool ReadKeys(Checker& c, const json& arr, const std::string& where, float length, std::vector<AnimationClip::Key>& out) {
  if (!arr.is_array()) {
    c.Error(where, "must be an array of [time, x, y, z] keys");
    return false;
  }
  bool ok = true;
  float last = -1.f;
  for (size_t i = 0; i < arr.size(); ++i) {
    const json& k = arr[i];
    std::string here = where + "[" + std::to_string(i) + "]";
    bool numbers = k.is_array() && k.size() == 4;
    for (size_t j = 0; numbers && j < 4; ++j) numbers = k[j].is_number();
    if (!numbers) {
      c.Error(here, "a key is [time, x, y, z]");
      ok = false;
      continue;
    }
    AnimationClip::Key key{k[0].get<float>(), {k[1].get<float>(), k[2].get<float>(), k[3].get<float>()}};
    if (key.time < 0.f || key.time > length) {
      c.Error(here, "key time outside the clip");
      ok = false;
    } else if (key.time <= last) {
      c.Error(here, "key times must increase");
      ok = false;
    }
    last = key.time;
    out.push_back(key);
  }
  return ok;
}

std::unordered_set<std::string>& WarnedKeys() {
  static std::unordered_set<std::string> s;
  return s;
}
bool FirstTime(std::string key) { return WarnedKeys().insert(std::move(key)).second; }

const char* TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}

}  // namespace

// ---- AnimationClip ----

Vector3 AnimationClip::Sample(const std::vector<Key>& keys, float time) {
  if (keys.empty()) return {};
  // Outside the keys the end values hold. These two returns also guarantee that upper_bound finds
  // a key that is neither the first nor past the end, so both hi and hi - 1 can be read.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  auto hi = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
  auto lo = hi - 1;
  float span = hi->time - lo->time;
  // With keys at 1 s and 3 s, time 1.5 gives u = 0.25; values 0 and 10 then give 2.5.
  float u = span > 0.f ? (time - lo->time) / span : 1.f;
  return lo->value + (hi->value - lo->value) * u;
}

std::shared_ptr<const AnimationClip> AnimationClip::FromJson(std::string path, const json& doc,
                                                             std::vector<std::string>& errors) {
  // The list may already hold errors from the caller, so success is judged by whether it grew.
  size_t before = errors.size();
  Checker c{path, errors};
  if (!CheckKind(c, doc, "animationClip")) return nullptr;
  c.Keys(doc, "clip", {"kind", "length", "loop", "events", "curves"});
  auto clip = std::make_shared<AnimationClip>();
  clip->m_path = path;
  // The length is read before events and curves because their times are checked against it.
  if (!doc.contains("length") || !doc["length"].is_number() || doc["length"].get<float>() <= 0.f)
    c.Error("clip", "needs a \"length\" above 0 (seconds)");
  else
    clip->m_length = doc["length"].get<float>();
  c.Bool(doc, "loop", "clip", clip->m_loop);

  if (auto it = doc.find("events"); it != doc.end()) {
    if (!it->is_array()) c.Error("events", "must be an array");
    for (size_t i = 0; it->is_array() && i < it->size(); ++i) {
      const json& e = (*it)[i];
      std::string here = "events[" + std::to_string(i) + "]";
      if (!e.is_object()) {
        c.Error(here, "must be an object");
        continue;
      }
      c.Keys(e, here, {"time", "function", "int"});
      Event ev;
      if (!e.contains("time")) c.Error(here, "needs \"time\"");
      c.Number(e, "time", here, ev.time);
      if (ev.time < 0.f || ev.time > clip->m_length) c.Error(here, "time outside the clip");
      c.String(e, "function", here, ev.function, true);
      if (auto a = e.find("int"); a != e.end()) {
        if (a->is_number_integer()) ev.intParameter = a->get<int>();
        else c.Error(here, "\"int\" must be an integer");
      }
      clip->m_events.push_back(std::move(ev));
    }
    // FireEvents walks the events in list order, so they have to be sorted by time; the stable
    // sort keeps events of equal time in file order.
    std::stable_sort(clip->m_events.begin(), clip->m_events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
  }

  if (auto it = doc.find("curves"); it != doc.end()) {
    if (!it->is_array()) c.Error("curves", "must be an array");
    for (size_t i = 0; it->is_array() && i < it->size(); ++i) {
      const json& cj = (*it)[i];
      std::string here = "curves[" + std::to_string(i) + "]";
      if (!cj.is_object()) {
        c.Error(here, "must be an object");
        continue;
      }
      c.Keys(cj, here, {"path", "position", "rotation", "scale"});
      Curve curve;
      if (auto p = cj.find("path"); p == cj.end() || !p->is_string())
        c.Error(here, "needs a \"path\" (\"\" for the animator's own object)");
      else
        curve.path = p->get<std::string>();
      if (cj.contains("position")) ReadKeys(c, cj["position"], here + ".position", clip->m_length, curve.position);
      if (cj.contains("rotation")) ReadKeys(c, cj["rotation"], here + ".rotation", clip->m_length, curve.rotation);
      if (cj.contains("scale")) ReadKeys(c, cj["scale"], here + ".scale", clip->m_length, curve.scale);
      if (curve.position.empty() && curve.rotation.empty() && curve.scale.empty())
        c.Error(here, "has no keys");
      clip->m_curves.push_back(std::move(curve));
    }
  }
  // One error refuses the whole clip, but parsing goes on to this point so that one run reports
  // all it finds.
  if (errors.size() != before) return nullptr;
  return clip;
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(const std::string& path) {
  std::vector<std::string> why;
  auto clip = LoadClip(path, why);
  for (const auto& e : why) LogError("[AnimationClip::Load] {}", e);
  return clip;
}

void AnimationClip::UnloadUnused() { DropUnused(ClipCache()); }
void AnimationClip::ClearCache() { ClipCache().clear(); }

// ---- AnimatorController ----

int AnimatorController::FindParameter(std::string_view name) const {
  // The result is a position that speedParameter, the conditions and an animator's m_values all
  // use, so the order of m_parameters must not change after loading.
  for (size_t i = 0; i < m_parameters.size(); ++i)
    if (m_parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < m_states.size(); ++i)
    if (m_states[i].name == name) return static_cast<int>(i);
  return -1;
}

// The sections are read in the order parameters, states, transitions, because later ones refer to
// earlier ones by name and store the index found. Object rows with errors are still appended, so a
// state with a bad clip does not also make its transitions report an unknown state.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(std::string path, const json& doc,
                                                                       std::vector<std::string>& errors) {
  size_t before = errors.size();
  Checker c{path, errors};
  if (!CheckKind(c, doc, "animatorController")) return nullptr;
  c.Keys(doc, "controller", {"kind", "parameters", "states", "defaultState", "transitions"});
  auto ctl = std::make_shared<AnimatorController>();
  ctl->m_path = path;

  // Parameters.
  if (auto it = doc.find("parameters"); it != doc.end()) {
    if (!it->is_array()) c.Error("parameters", "must be an array");
    for (size_t i = 0; it->is_array() && i < it->size(); ++i) {
      const json& pj = (*it)[i];
      std::string here = "parameters[" + std::to_string(i) + "]";
      if (!pj.is_object()) {
        c.Error(here, "must be an object");
        continue;
      }
      c.Keys(pj, here, {"name", "type", "default"});
      AnimatorParameter p;
      c.String(pj, "name", here, p.name, true);
      std::string type;
      c.String(pj, "type", here, type, true);
      auto def = pj.find("default");
      if (type == "float") {
        p.type = AnimatorParameterType::Float;
        if (def != pj.end() && !def->is_number()) c.Error(here, "a float's default must be a number");
        else if (def != pj.end()) p.defaultFloat = def->get<float>();
      } else if (type == "int") {
        p.type = AnimatorParameterType::Int;
        if (def != pj.end() && !def->is_number_integer()) c.Error(here, "an int's default must be an integer");
        else if (def != pj.end()) p.defaultInt = def->get<int>();
      } else if (type == "bool") {
        p.type = AnimatorParameterType::Bool;
        if (def != pj.end() && !def->is_boolean()) c.Error(here, "a bool's default must be true or false");
        else if (def != pj.end()) p.defaultBool = def->get<bool>();
      } else if (type == "trigger") {
        p.type = AnimatorParameterType::Trigger;
        if (def != pj.end()) c.Error(here, "a trigger has no default (it starts unset)");
      } else if (!type.empty()) {
        c.Error(here, "\"type\" must be float, int, bool or trigger");
      }
      if (!p.name.empty() && ctl->FindParameter(p.name) >= 0) c.Error(here, "parameter \"" + p.name + "\" defined twice");
      ctl->m_parameters.push_back(std::move(p));
    }
  }

  // States.
  auto states = doc.find("states");
  if (states == doc.end() || !states->is_array() || states->empty()) {
    c.Error("states", "needs a non-empty \"states\" array");
  } else {
    for (size_t i = 0; i < states->size(); ++i) {
      const json& sj = (*states)[i];
      std::string here = "states[" + std::to_string(i) + "]";
      if (!sj.is_object()) {
        c.Error(here, "must be an object");
        continue;
      }
      c.Keys(sj, here, {"name", "clip", "speed", "speedParameter", "loop"});
      AnimatorState st;
      c.String(sj, "name", here, st.name, true);
      if (st.name == kAnyState) c.Error(here, "\"any\" is reserved for any-state transitions");
      if (!st.name.empty() && ctl->FindState(st.name) >= 0) c.Error(here, "state \"" + st.name + "\" defined twice");
      std::string clipPath;
      if (c.String(sj, "clip", here, clipPath, false) && !clipPath.empty()) {
        // LoadClip's messages go into a separate list because they concern the clip's own file;
        // the first is quoted inside this controller's error.
        std::vector<std::string> why;
        st.clip = LoadClip(clipPath, why);
        if (!st.clip) c.Error(here, "unknown or invalid clip \"" + clipPath + "\"" + (why.empty() ? "" : " (" + why.front() + ")"));
      }
      // The state takes the clip's loop setting unless its own "loop" key overrides it.
      st.loop = st.clip && st.clip->loop();
      c.Bool(sj, "loop", here, st.loop);
      c.Number(sj, "speed", here, st.speed);
      if (st.speed < 0.f) c.Error(here, "\"speed\" must not be negative");
      std::string sp;
      if (c.String(sj, "speedParameter", here, sp, false) && !sp.empty()) {
        st.speedParameter = ctl->FindParameter(sp);
        if (st.speedParameter < 0) c.Error(here, "unknown parameter \"" + sp + "\"");
        else if (ctl->m_parameters[static_cast<size_t>(st.speedParameter)].type != AnimatorParameterType::Float)
          c.Error(here, "speed parameter \"" + sp + "\" must be a float");
      }
      ctl->m_states.push_back(std::move(st));
    }
  }
  std::string def;
  if (c.String(doc, "defaultState", "defaultState", def, false) && !def.empty()) {
    ctl->m_defaultState = ctl->FindState(def);
    if (ctl->m_defaultState < 0) c.Error("defaultState", "unknown state \"" + def + "\"");
  }

  // Transitions.
  if (auto it = doc.find("transitions"); it != doc.end()) {
    if (!it->is_array()) c.Error("transitions", "must be an array");
    for (size_t i = 0; it->is_array() && i < it->size(); ++i) {
      const json& tj = (*it)[i];
      std::string here = "transitions[" + std::to_string(i) + "]";
      if (!tj.is_object()) {
        c.Error(here, "must be an object");
        continue;
      }
      c.Keys(tj, here, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "canTransitionToSelf"});
      AnimatorTransition t;
      std::string from, to;
      if (c.String(tj, "from", here, from, true) && from != kAnyState) {
        t.from = ctl->FindState(from);
        if (t.from < 0) c.Error(here, "unknown state \"" + from + "\" in \"from\"");
      }
      if (c.String(tj, "to", here, to, true)) {
        t.to = ctl->FindState(to);
        if (t.to < 0) c.Error(here, "unknown state \"" + to + "\" in \"to\"");
      }
      c.Bool(tj, "hasExitTime", here, t.hasExitTime);
      c.Number(tj, "exitTime", here, t.exitTime);
      c.Number(tj, "duration", here, t.duration);
      c.Bool(tj, "canTransitionToSelf", here, t.canTransitionToSelf);
      if (t.exitTime < 0.f) c.Error(here, "\"exitTime\" must not be negative");
      if (t.duration < 0.f) c.Error(here, "\"duration\" must not be negative");
      if (auto cs = tj.find("conditions"); cs != tj.end()) {
        if (!cs->is_array()) c.Error(here, "\"conditions\" must be an array");
        for (size_t k = 0; cs->is_array() && k < cs->size(); ++k) {
          const json& cj = (*cs)[k];
          std::string where = here + ".conditions[" + std::to_string(k) + "]";
          if (!cj.is_object()) {
            c.Error(where, "must be an object");
            continue;
          }
          c.Keys(cj, where, {"parameter", "mode", "value"});
          std::string pname, mode;
          AnimatorCondition cond;
          c.String(cj, "parameter", where, pname, true);
          c.String(cj, "mode", where, mode, true);
          if (pname.empty() || mode.empty()) continue;
          cond.parameter = ctl->FindParameter(pname);
          if (cond.parameter < 0) {
            c.Error(where, "unknown parameter \"" + pname + "\"");
            continue;
          }
          auto ptype = ctl->m_parameters[static_cast<size_t>(cond.parameter)].type;
          bool numeric = false, fits = false;
          if (mode == "greater") { cond.mode = AnimatorConditionMode::Greater; numeric = true; }
          else if (mode == "less") { cond.mode = AnimatorConditionMode::Less; numeric = true; }
          else if (mode == "equals") { cond.mode = AnimatorConditionMode::Equals; numeric = true; }
          else if (mode == "notEqual") { cond.mode = AnimatorConditionMode::NotEqual; numeric = true; }
          else if (mode == "true") cond.mode = AnimatorConditionMode::If;
          else if (mode == "false") cond.mode = AnimatorConditionMode::IfNot;
          else if (mode == "trigger") cond.mode = AnimatorConditionMode::If;
          else {
            c.Error(where, "unknown mode \"" + mode + "\"");
            continue;
          }
          // Ties the mode to the parameter's type. "true" and "trigger" both store If, and it is
          // this check that keeps "true" for bools and "trigger" for triggers; "equals" is
          // accepted for an int and refused for a float.
          switch (ptype) {
            case AnimatorParameterType::Float: fits = mode == "greater" || mode == "less"; break;
            case AnimatorParameterType::Int: fits = numeric; break;
            case AnimatorParameterType::Bool: fits = mode == "true" || mode == "false"; break;
            case AnimatorParameterType::Trigger: fits = mode == "trigger"; break;
          }
          if (!fits) {
            c.Error(where, "mode \"" + mode + "\" does not apply to " + TypeName(ptype) + " \"" + pname + "\"");
            continue;
          }
          auto v = cj.find("value");
          if (numeric) {
            // An int parameter needs an integer threshold: a "value" of 2.5 is refused, since
            // ConditionsHold cuts the threshold to int for equals and notEqual.
            if (v == cj.end() || !v->is_number() || (ptype == AnimatorParameterType::Int && !v->is_number_integer()))
              c.Error(where, std::string("needs a ") + (ptype == AnimatorParameterType::Int ? "an integer" : "numeric") + " \"value\"");
            else
              cond.threshold = v->get<float>();
          } else if (v != cj.end()) {
            c.Error(where, "mode \"" + mode + "\" takes no \"value\"");
          }
          t.conditions.push_back(cond);
        }
      }
      // An empty "conditions" array counts as none, because ConditionsHold is true for an empty
      // list.
      bool noConditions = !tj.contains("conditions") || tj["conditions"].empty();
      if (noConditions && !t.hasExitTime)
        c.Error(here, "needs a condition or an exit time (it would be taken at once, every time)");
      ctl->m_transitions.push_back(std::move(t));
    }
  }
  if (errors.size() != before) return nullptr;
  // Built once from the finished list, so that EvaluateTransitions looks at the any-state
  // transitions and those of the current state alone. The lists hold positions in m_transitions in
  // ascending order, which keeps file order as the priority.
  ctl->m_stateTransitions.assign(ctl->m_states.size(), {});
  ctl->m_stateTimed.assign(ctl->m_states.size(), false);
  bool anyTimed = false;
  for (size_t i = 0; i < ctl->m_transitions.size(); ++i) {
    const AnimatorTransition& t = ctl->m_transitions[i];
    if (t.from == AnimatorTransition::kAnyState) {
      ctl->m_anyStateTransitions.push_back(i);
      anyTimed = anyTimed || t.hasExitTime;
    } else if (t.from >= 0 && static_cast<size_t>(t.from) < ctl->m_states.size()) {
      ctl->m_stateTransitions[static_cast<size_t>(t.from)].push_back(i);
      if (t.hasExitTime) ctl->m_stateTimed[static_cast<size_t>(t.from)] = true;
    }
  }
  // An any-state transition can leave from every state, so one with an exit time makes every state
  // a timed one.
  if (anyTimed) ctl->m_stateTimed.assign(ctl->m_states.size(), true);
  return ctl;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path) {
  auto& cache = ControllerCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string file, err;
  auto doc = ReadDocument(path, file, err);
  if (!doc) {
    LogError("[AnimatorController::Load] {}", err);
    return nullptr;
  }
  std::vector<std::string> errors;
  auto ctl = FromJson(path, *doc, errors);
  for (const auto& e : errors) LogError("[AnimatorController::Load] {}", e);
  if (ctl) cache[path] = ctl;
  return ctl;
}

void AnimatorController::UnloadUnused() { DropUnused(ControllerCache()); }
void AnimatorController::ClearCache() {
  ControllerCache().clear();
  WarnedKeys().clear();  // warnings are once per loaded controller
}

// Checks one file without caching its own result. A kind other than animatorController goes to the
// clip parser, whose CheckKind then reports the wrong kind. The clips a controller names are
// loaded through the clip cache along the way.
std::vector<std::string> ValidateAnimationResourceFile(const std::string& file) {
  std::vector<std::string> errors;
  auto text = ReadFile(file);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!text || doc.is_discarded()) return {file + ": not valid JSON"};
  // Errors name the file being checked; clips named by a controller come from the resource root.
  std::string kind = doc.is_object() ? StringMember(doc, "kind") : std::string();
  if (kind == "animatorController") AnimatorController::FromJson(file, doc, errors);
  else AnimationClip::FromJson(file, doc, errors);
  return errors;
}

namespace {
const bool s_registered = [] {
  RegisterResourceKindValidator("animatorController", &ValidateAnimationResourceFile);
  RegisterResourceKindValidator("animationClip", &ValidateAnimationResourceFile);
  // Controllers hold their clips, so they go first.
  Resources::AddUnloader([] {
    AnimatorController::UnloadUnused();
    AnimationClip::UnloadUnused();
  });
  return true;
}();
}  // namespace

// ---- Animator ----

ENGINE_REGISTER_COMPONENT(Animator) {
  t.Field("controller", &Animator::controller).Field("speed", &Animator::speed);
}

Animator::~Animator() {
  // SIZE_MAX means not registered, as after OnDisable. Otherwise the system still holds this raw
  // pointer and has to drop it, provided that a world and the system still exist.
  if (m_systemIndex == SIZE_MAX) return;
  if (World* w = World::Current())
    if (auto* s = w->GetSystem<AnimationSystem>()) s->Remove(this);
}

void Animator::Awake() { EnsureController(); }

void Animator::OnEnable() {
  if (auto* s = World::Get().GetSystem<AnimationSystem>()) s->Add(this);
}

void Animator::OnDisable() {
  // A disabled animator is no longer advanced, so a pose put off while culled is written now;
  // otherwise the object would be left in an outdated pose.
  CatchUpPose();
  if (auto* s = World::Get().GetSystem<AnimationSystem>()) s->Remove(this);
}

bool Animator::EnsureController() {
  if (!m_controller && !m_loadTried && !controller.empty()) {
    // Set before the load, so a path that fails is tried once and not again on each call.
    m_loadTried = true;
    if (auto c = AnimatorController::Load(controller)) setRuntimeAnimatorController(std::move(c));
  }
  return m_controller != nullptr;
}

std::shared_ptr<const AnimatorController> Animator::runtimeAnimatorController() const {
  const_cast<Animator*>(this)->EnsureController();
  return m_controller;
}

// Swaps controllers while keeping what still fits: parameters of the same name and type keep their
// values, and a state of the same name goes on at the same relative time. 1.5 s into a 2 s state
// is 0.75, which becomes 3 s in a 4 s state. Without a matching state the new default state starts
// at 0.
void Animator::setRuntimeAnimatorController(std::shared_ptr<const AnimatorController> c) {
  // Has to come first: the postponed pose belongs to the old controller's state and clip.
  CatchUpPose();
  m_loadTried = true;
  std::vector<Value> values;
  int keepState = -1;
  double keepNormalized = 0.0;
  if (c) {
    for (const auto& p : c->parameters()) {
      Value v;
      v.f = p.defaultFloat;
      v.i = p.defaultInt;
      v.b = p.type == AnimatorParameterType::Bool && p.defaultBool;
      if (m_controller) {
        int old = m_controller->FindParameter(p.name);
        if (old >= 0 && m_controller->parameters()[static_cast<size_t>(old)].type == p.type)
          v = m_values[static_cast<size_t>(old)];
      }
      values.push_back(v);
    }
    if (m_controller && m_state >= 0) {
      const auto& cur = m_controller->states()[static_cast<size_t>(m_state)];
      keepState = c->FindState(cur.name);
      keepNormalized = m_time / cur.length();
    }
  }
  m_controller = std::move(c);
  controller = m_controller ? m_controller->path() : std::string();
  m_values = std::move(values);
  // Bindings are keyed by clip address and m_blendFrom is a state index; both had their meaning in
  // the old controller.
  m_bindings.clear();
  m_blendFrom = -1;
  if (!m_controller) {
    m_state = -1;
    ++m_generation;
    return;
  }
  // Every clip's binding made now, with the controller, rather than the first time the clip
  // plays in the middle of a battle (the bones are still found on first use).
  m_bindings.reserve(m_controller->states().size());
  for (const auto& st : m_controller->states())
    if (st.clip && !st.clip->curves().empty()) BindingOf(*st.clip);
  if (keepState >= 0)
    EnterState(keepState, keepNormalized * m_controller->states()[static_cast<size_t>(keepState)].length());
  else
    EnterState(m_controller->defaultState(), 0.0);
}

bool Animator::SetController(const std::string& path) {
  auto c = AnimatorController::Load(path);
  if (!c) return false;
  setRuntimeAnimatorController(std::move(c));
  return true;
}

// Finds a parameter and checks its type against a or b; callers with one accepted type pass it
// twice. A failure gives -1, which the setters ignore and the getters turn into 0 or false. The
// warning is logged once per controller path and name.
int Animator::ParamIndex(std::string_view name, AnimatorParameterType a, AnimatorParameterType b, const char* op) const {
  auto* self = const_cast<Animator*>(this);
  if (!self->EnsureController()) return -1;
  int i = m_controller->FindParameter(name);
  if (i < 0) {
    if (FirstTime(m_controller->path() + "|" + std::string(name)))
      LogWarning("[Animator::{}] controller \"{}\" has no parameter \"{}\"", op, m_controller->path(), name);
    return -1;
  }
  auto t = m_controller->parameters()[static_cast<size_t>(i)].type;
  if (t != a && t != b) {
    if (FirstTime(m_controller->path() + "|" + std::string(name)))
      LogWarning("[Animator::{}] parameter \"{}\" of \"{}\" is a {}", op, name, m_controller->path(), TypeName(t));
    return -1;
  }
  return i;
}

// A value that changes lets the transitions be checked again (see EvaluateTransitions).
template <typename T>
void Animator::Store(T& slot, T value) {
  if (!(slot == value)) m_paramsChanged = true;
  slot = value;
}

void Animator::SetFloat(std::string_view name, float value) {
  int i = ParamIndex(name, AnimatorParameterType::Float, AnimatorParameterType::Float, "SetFloat");
  if (i >= 0) Store(m_values[static_cast<size_t>(i)].f, value);
}
void Animator::SetInteger(std::string_view name, int value) {
  int i = ParamIndex(name, AnimatorParameterType::Int, AnimatorParameterType::Int, "SetInteger");
  if (i >= 0) Store(m_values[static_cast<size_t>(i)].i, value);
}
void Animator::SetBool(std::string_view name, bool value) {
  int i = ParamIndex(name, AnimatorParameterType::Bool, AnimatorParameterType::Bool, "SetBool");
  if (i >= 0) Store(m_values[static_cast<size_t>(i)].b, value);
}
// Triggers live in the same b field as bools. A set trigger stays set until a transition that
// tests it is taken, it is reset, or the animator is rebound.
void Animator::SetTrigger(std::string_view name) {
  int i = ParamIndex(name, AnimatorParameterType::Trigger, AnimatorParameterType::Trigger, "SetTrigger");
  if (i >= 0) Store(m_values[static_cast<size_t>(i)].b, true);
}
void Animator::ResetTrigger(std::string_view name) {
  int i = ParamIndex(name, AnimatorParameterType::Trigger, AnimatorParameterType::Trigger, "ResetTrigger");
  if (i >= 0) Store(m_values[static_cast<size_t>(i)].b, false);
}
void Animator::ResetAllTriggers() {
  if (!EnsureController()) return;
  const auto& ps = m_controller->parameters();
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i].type == AnimatorParameterType::Trigger) Store(m_values[i].b, false);
}
float Animator::GetFloat(std::string_view name) const {
  int i = ParamIndex(name, AnimatorParameterType::Float, AnimatorParameterType::Float, "GetFloat");
  return i >= 0 ? m_values[static_cast<size_t>(i)].f : 0.f;
}
int Animator::GetInteger(std::string_view name) const {
  int i = ParamIndex(name, AnimatorParameterType::Int, AnimatorParameterType::Int, "GetInteger");
  return i >= 0 ? m_values[static_cast<size_t>(i)].i : 0;
}
bool Animator::GetBool(std::string_view name) const {
  int i = ParamIndex(name, AnimatorParameterType::Bool, AnimatorParameterType::Trigger, "GetBool");
  return i >= 0 && m_values[static_cast<size_t>(i)].b;
}
bool Animator::HasParameter(std::string_view name) const {
  auto c = runtimeAnimatorController();
  return c && c->FindParameter(name) >= 0;
}
// The reference leads into the controller, or to a shared empty list when there is none; it must
// not be kept across a controller change.
const std::vector<AnimatorParameter>& Animator::parameters() const {
  static const std::vector<AnimatorParameter> none;
  auto c = runtimeAnimatorController();
  return c ? c->parameters() : none;
}

bool Animator::HasState(std::string_view stateName) const {
  auto c = runtimeAnimatorController();
  return c && c->FindState(stateName) >= 0;
}

// Jumps to a state without blending, even when it is already the current one. normalizedTime
// counts in lengths of the state: 0.5 in a 3 s state starts at 1.5 s, and negative values start at
// 0.
void Animator::Play(std::string_view stateName, float normalizedTime) {
  if (!EnsureController()) return;
  int s = m_controller->FindState(stateName);
  if (s < 0) {
    if (FirstTime(m_controller->path() + "|state|" + std::string(stateName)))
      LogWarning("[Animator::Play] controller \"{}\" has no state \"{}\"", m_controller->path(), stateName);
    return;
  }
  CatchUpPose();
  m_blendFrom = -1;
  EnterState(s, static_cast<double>(std::max(0.f, normalizedTime)) * m_controller->states()[static_cast<size_t>(s)].length());
}

// During a blend this describes the state being entered. normalizedTime is not wrapped for loops:
// 5 s in a 2 s state reads 2.5, the whole part being the loops completed.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
  AnimatorStateInfo info;
  auto c = runtimeAnimatorController();
  if (!c || m_state < 0) return info;
  const auto& st = c->states()[static_cast<size_t>(m_state)];
  info.name = st.name;
  info.length = st.length();
  info.normalizedTime = static_cast<float>(m_time / st.length());
  info.speed = StateRate(m_state);
  info.loop = st.loop;
  return info;
}

void Animator::Rebind() {
  if (!EnsureController()) return;
  CatchUpPose();
  // With m_controller empty, the setter finds no old parameters or state to keep, so the values
  // return to their defaults and the default state starts.
  auto c = std::move(m_controller);  // installed afresh, so nothing carries over
  m_state = -1;
  setRuntimeAnimatorController(std::move(c));
}

// Common end of Play, TakeTransition and a controller swap. Setting both times equal gives
// ExitTimeReached an empty window, and the new generation tells FireEvents and EvaluateTransitions
// that a state was entered, even when it is the same one again.
void Animator::EnterState(int state, double time) {
  CatchUpPose();
  m_state = state;
  m_time = m_prevTime = time;
  ++m_generation;
}

// The state's speed times its speed parameter, if it has one: 1.5 with a parameter of 2 gives 3.
// Negative results become 0, so a state is not played backwards; the time windows in FireEvents
// and ExitTimeReached rely on that.
float Animator::StateRate(int state) const {
  const auto& st = m_controller->states()[static_cast<size_t>(state)];
  float rate = st.speed;
  if (st.speedParameter >= 0) rate *= m_values[static_cast<size_t>(st.speedParameter)].f;
  return std::max(0.f, rate);
}

// All conditions have to hold, and an empty list holds. Greater and Less are strict, so an int of
// 3 does not pass "greater" 3. An either-or choice takes two transitions.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  const auto& ps = m_controller->parameters();
  for (const auto& c : t.conditions) {
    const Value& v = m_values[static_cast<size_t>(c.parameter)];
    bool isFloat = ps[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Float;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::Greater: ok = isFloat ? v.f > c.threshold : static_cast<float>(v.i) > c.threshold; break;
      case AnimatorConditionMode::Less: ok = isFloat ? v.f < c.threshold : static_cast<float>(v.i) < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = v.i == static_cast<int>(c.threshold); break;
      case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<int>(c.threshold); break;
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::ExitTimeReached(const AnimatorTransition& t) const {
  const auto& st = m_controller->states()[static_cast<size_t>(m_state)];
  double len = st.length();
  double prev = m_prevTime / len, cur = m_time / len, e = t.exitTime;
  if (st.loop && e < 1.0) {
    // The exit point comes round once per loop; it counts in the frame that passed it.
    double k = std::floor(cur - e);
    // With e = 0.75, prev = 1.7 and cur = 1.8, k is 1 and the exit point 1.75 lies after prev, so
    // it counts; in the next frame prev is 1.8 and it does not. A k below 0 means the first exit
    // point is still ahead.
    return k >= 0.0 && k + e > prev;
  }
  // For a state that does not loop, or an exit time of 1 or more, the test stays true once passed,
  // so the transition can wait for its conditions.
  return cur >= e;
}

void Animator::EvaluateTransitions() {
  // Without exit times, whether a transition holds depends only on the parameters and the state:
  // when neither changed since a check that took none, this one would take none either.
  if (!m_paramsChanged && m_settledGeneration == m_generation) return;
  // Any-state transitions first, then the current state's, each in file order.
  const auto& ts = m_controller->transitions();
  for (size_t i : m_controller->anyStateTransitions()) {
    const AnimatorTransition& t = ts[i];
    // Without this test an any-state transition whose conditions stay true would restart its own
    // target each frame.
    if (t.to == m_state && !t.canTransitionToSelf) continue;
    if (t.hasExitTime && !ExitTimeReached(t)) continue;
    if (!ConditionsHold(t)) continue;
    TakeTransition(t);
    return;
  }
  for (size_t i : m_controller->transitionsFrom(m_state)) {
    const AnimatorTransition& t = ts[i];
    if (t.hasExitTime && !ExitTimeReached(t)) continue;
    if (!ConditionsHold(t)) continue;
    TakeTransition(t);
    return;
  }
  const bool timed = m_controller->timedTransitionsFrom(m_state);
  // A generation that cannot match makes the next call check again, since with an exit time the
  // answer changes as time passes. Taking a transition returns before these lines, and the new
  // generation from EnterState has the same effect.
  m_settledGeneration = timed ? m_generation - 1 : m_generation;
  m_paramsChanged = false;
}

void Animator::TakeTransition(const AnimatorTransition& t) {
  // The postponed pose has to be written before m_blendFrom changes, because ApplyCurves reads it.
  CatchUpPose();
  const auto& ps = m_controller->parameters();
  // Uses up the triggers this transition tested; other triggers that are set stay waiting.
  for (const auto& c : t.conditions)
    if (ps[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      m_values[static_cast<size_t>(c.parameter)].b = false;
  if (t.duration > 0.f && m_state >= 0) {
    // A blend already running is replaced: its older source state is dropped, and the state being
    // left becomes the source.
    m_blendFrom = m_state;
    m_blendFromTime = m_time;
    m_blendElapsed = 0.f;
    m_blendDuration = t.duration;
  } else {
    m_blendFrom = -1;
  }
  EnterState(t.to, 0.0);
}

// One step of playback. Transitions are checked before the time moves, so an exit point passed in
// this call is acted on in the next one. Both factors of dt are held at 0 or above, so a negative
// speed pauses.
void Animator::Advance(float deltaTime, bool applyCurves, bool mayCull) {
  if (!EnsureController() || m_state < 0) return;
  EvaluateTransitions();
  float dt = std::max(0.f, deltaTime) * std::max(0.f, speed);
  double from = m_time;
  m_prevTime = m_time;
  m_time += static_cast<double>(dt) * StateRate(m_state);
  if (m_blendFrom >= 0) {
    m_blendFromTime += static_cast<double>(dt) * StateRate(m_blendFrom);
    // The blend runs on the animator's time without the state's own rate: at speed 2 a duration of
    // 0.2 s takes 0.1 s of the time passed in.
    m_blendElapsed += dt;
  }
  // False means a handler destroyed the animator, and no member may be touched any more. On true a
  // handler may still have removed the controller or disabled the animator, hence the checks that
  // follow.
  if (!FireEvents(from, m_time)) return;
  if (applyCurves && m_controller && m_state >= 0 && isActiveAndEnabled()) {
    // Blends are always evaluated: a culled pose is only ever one clip at one time.
    if (m_cullCurves && m_blendFrom < 0 && mayCull) {
      // Kept apart from m_time because CatchUpPose can run from an event handler, when m_time has
      // already moved on to the next frame.
      m_poseBehind = true;
      m_poseTime = m_time;
    } else {
      m_poseBehind = false;
      ApplyCurves();
    }
  }
  // Comes after the pose, so the frame in which the blend ends is still evaluated, with full
  // weight on the new state.
  if (m_blendFrom >= 0 && m_blendElapsed >= m_blendDuration) m_blendFrom = -1;
}

// Delivers the events in [from, to). The half-open window keeps neighbouring frames from firing
// the same event twice. Returns false only when the animator no longer exists; a handler that
// changes the state ends the delivery, but the result is true.
bool Animator::FireEvents(double from, double to) {
  const auto& st = m_controller->states()[static_cast<size_t>(m_state)];
  if (!st.clip || st.clip->events().empty() || to <= from) return true;
  std::shared_ptr<const AnimationClip> clip = st.clip;  // a handler may swap the controller
  const auto& events = clip->events();
  const double len = clip->length();
  Ref<Animator> self(this);
  const unsigned generation = m_generation;
  int fired = 0;

  // Delivers one event; false once the animator is gone or a handler changed its state.
  auto deliver = [&](const AnimationClip::Event& e) {
    SceneObject* obj = gameObject();
    bool handled = false;
    // The loop goes by index and reads the size again each round, because a handler may add
    // components and move the vector's storage.
    for (size_t i = 0; i < obj->components().size(); ++i) {
      Component* c = obj->components()[i].get();
      if (c->destroyPending()) continue;
      // The call stands left of ||, so the event reaches the remaining components even after one
      // has handled it.
      handled = c->OnAnimationEvent(e.function, e.intParameter) || handled;
      if (!self) return false;
    }
    if (!handled && FirstTime(clip->path() + "|event|" + e.function))
      LogWarning("[Animator] nothing on \"{}\" handles animation event \"{}\" of clip \"{}\"", obj->name(), e.function,
                 clip->path());
    if (++fired >= kMaxEventsPerAdvance) {
      LogWarning("[Animator] \"{}\" fired {} events in one frame; the rest are dropped", obj->name(), fired);
      return false;
    }
    return isActiveAndEnabled() && m_generation == generation;
  };

  if (st.loop) {
    // Every loop the window touches, in order: events at loop*len + time in [from, to).
    double first = std::floor(from / len), last = std::floor(to / len);
    if (last - first > kMaxEventsPerAdvance) first = last - kMaxEventsPerAdvance;
    for (double k = first; k <= last; k += 1.0)
      for (const auto& e : events) {
        double at = k * len + e.time;
        if (at >= from && at < to && !deliver(e)) return static_cast<bool>(self);
      }
  } else {
    // Once the clip has ended it holds its last frame; an event at the very end fires on arrival.
    if (from >= len) return true;
    // When to reaches len the upper bound is lifted, so an event at exactly len fires; later
    // frames start with from at or above len and have returned by now.
    for (const auto& e : events)
      if (e.time >= from && (e.time < to || to >= len) && !deliver(e)) return static_cast<bool>(self);
  }
  return true;
}

// The clip's address is the key: the controller holds the clip, and the bindings are cleared when
// the controller is swapped. A later call that adds a binding can invalidate the returned
// reference.
Animator::Binding& Animator::BindingOf(const AnimationClip& clip) {
  for (auto& x : m_bindings)
    if (x.clip == &clip) return x;
  m_bindings.push_back({&clip, std::vector<Ref<SceneObject>>(clip.curves().size())});
  return m_bindings.back();
}

// Looks the object up by path on first use and again once the remembered one is gone. A path
// without an object gives null, and the search is repeated at the next pose, so a part attached
// later is picked up.
SceneObject* Animator::Bone(Binding& b, const AnimationClip& clip, size_t curve) {
  Ref<SceneObject>& slot = b.bones[curve];
  if (SceneObject* o = slot.get()) return o;
  const std::string& path = clip.curves()[curve].path;
  Transform* t = path.empty() ? &transform() : transform().Find(path);
  slot = t ? t->gameObject() : nullptr;
  return slot.get();
}

void Animator::CatchUpPose() {
  if (!m_poseBehind) return;
  m_poseBehind = false;
  if (!m_controller || m_state < 0) return;
  const double now = m_time;
  // ApplyCurves reads m_time, so the postponed time is put in for the call and the real one
  // restored afterwards.
  m_time = m_poseTime;
  ApplyCurves();
  m_time = now;
}

// Writes the pose of the current state to its bones, mixed with the source state during a blend.
// Objects and channels that the current clip has no keys for are left as they are, even if the
// source clip moved them.
void Animator::ApplyCurves() {
  const auto& states = m_controller->states();
  const auto& st = states[static_cast<size_t>(m_state)];
  if (!st.clip || st.clip->curves().empty()) return;
  // At 5 s a looping 2 s state samples its clip at 1 s, and one that does not loop at 2 s, its
  // last frame.
  auto clipTime = [](const AnimatorState& s, double t) {
    double len = s.length();
    return static_cast<float>(s.loop ? std::fmod(t, len) : std::min(t, len));
  };
  const AnimationClip& clip = *st.clip;
  float t = clipTime(st, m_time);
  const AnimationClip* fromClip = nullptr;
  float fromT = 0.f, w = 1.f;
  if (m_blendFrom >= 0) {
    const auto& fs = states[static_cast<size_t>(m_blendFrom)];
    fromClip = fs.clip.get();
    fromT = clipTime(fs, m_blendFromTime);
    // Weight of the new state: 0.05 s into a 0.2 s blend gives 0.25. TakeTransition sets
    // m_blendFrom for durations above 0 alone, so the divisor is not 0.
    w = Mathf::Clamp01(m_blendElapsed / m_blendDuration);
  }
  Binding& binding = BindingOf(clip);  // once per clip, not per curve
  for (size_t i = 0; i < clip.curves().size(); ++i) {
    const auto& curve = clip.curves()[i];
    SceneObject* bone = Bone(binding, clip, i);
    if (!bone) continue;
    const AnimationClip::Curve* old = nullptr;
    if (fromClip && w < 1.f)
      for (const auto& fc : fromClip->curves())
        if (fc.path == curve.path) old = &fc;
    Transform& tr = bone->transform();
    if (!curve.position.empty()) {
      Vector3 p = AnimationClip::Sample(curve.position, t);
      if (old && !old->position.empty()) p = Vector3::Lerp(AnimationClip::Sample(old->position, fromT), p, w);
      tr.setLocalPosition(p);
    }
    if (!curve.rotation.empty()) {
      // Euler keys are interpolated as angles, so a key pair may turn a part more than half a turn.
      Quaternion q = Quaternion::Euler(AnimationClip::Sample(curve.rotation, t));
      if (old && !old->rotation.empty())
        q = Quaternion::Slerp(Quaternion::Euler(AnimationClip::Sample(old->rotation, fromT)), q, w);
      tr.setLocalRotation(q);
    }
    if (!curve.scale.empty()) {
      Vector3 s = AnimationClip::Sample(curve.scale, t);
      if (old && !old->scale.empty()) s = Vector3::Lerp(AnimationClip::Sample(old->scale, fromT), s, w);
      tr.setLocalScale(s);
    }
  }
}

// ---- AnimationSystem ----

ENGINE_REGISTER_SYSTEM(AnimationSystem, 100);

// An animator already listed is left alone, so it is not advanced twice a frame. The stored index
// lets Remove find the entry without a search.
void AnimationSystem::Add(Animator* a) {
  if (a->m_systemIndex != SIZE_MAX) return;
  a->m_systemIndex = m_animators.size();
  m_animators.push_back(a);
}

// Empties the slot instead of erasing it, because this can be called from an event handler while
// AfterLateUpdate walks the list by index. An animator that was not listed has SIZE_MAX and fails
// the bounds test.
void AnimationSystem::Remove(Animator* a) {
  size_t i = a->m_systemIndex;
  a->m_systemIndex = SIZE_MAX;
  if (i < m_animators.size() && m_animators[i] == a) {
    m_animators[i] = nullptr;
    m_dirty = true;
  }
}

size_t AnimationSystem::animatorCount() const {
  return static_cast<size_t>(std::count_if(m_animators.begin(), m_animators.end(), [](Animator* a) { return a; }));
}

namespace {
// Shadows reach the view from objects outside it: anything this near the main camera may cast one
// into it (the desktop's shadows cover its nearest 35 m).
constexpr float kShadowSight = 45.f;
}  // namespace

// Tells whether a camera may see the object or a shadow it casts. The object is taken as a region
// around its position, whose radius is measured on the first call and then kept; a negative radius
// means not yet measured.
bool Animator::InSight(const Sight& sight) {
  const Vector3 centre = transform().position();
  if (m_sightRadius < 0.f) {
    // Measured in the pose it has now, with room for the others: a part may swing out further.
    BoundingBox box;
    gameObject()->ForEachComponentInChildren<Renderer>([&](Renderer* r) {
      box.Encapsulate(r->bounds());
      m_sightLayers |= 1 << (r->gameObject()->layer() & 31);
    }, true);
    float reach = 0.f;
    if (!box.empty())
      for (int i = 0; i < 8; ++i) {
        // The bits of i choose the side on each axis: i = 5 takes max x, min y and max z, and 0 to
        // 7 cover the eight corners.
        Vector3 corner{i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z};
        reach = std::max(reach, (corner - centre).magnitude());
      }
    m_sightRadius = reach * 1.5f + 1.f;
  }
  const float r = m_sightRadius;
  // Squared lengths spare the square root: with a radius of 4 m the limit is 49 m, so the squared
  // distance is compared with 2401.
  if (sight.hasMain && (sight.mainPosition - centre).sqrMagnitude() < (kShadowSight + r) * (kShadowSight + r)) return true;
  const BoundingBox around(centre - Vector3{r, r, r}, centre + Vector3{r, r, r});
  for (const Sight::View& v : sight.views)
    if ((v.layers & m_sightLayers) && v.frustum.Intersects(around)) return true;
  return false;
}

void AnimationSystem::AfterLateUpdate() {
  float dt = Time::deltaTime();
  const RenderSystem* render = RenderSystem::Current();
  const bool drawn = render && render->simulateEffects();
  // Where the world is drawn, a pose only the drawing needs is skipped while no camera sees it;
  // the cameras have their poses for the frame by now (they follow in LateUpdate).
  bool sightTaken = false;
  m_culled = 0;
  // Animators enabled by an event handler start next frame.
  size_t n = m_animators.size();
  for (size_t i = 0; i < n; ++i) {
    Animator* a = m_animators[i];
    if (!a || !a->isActiveAndEnabled()) continue;
    // Where nothing is drawn, culling is allowed from the start, so animators with m_cullCurves
    // put their poses off until CatchUpPose is called.
    bool mayCull = !drawn;
    if (drawn && a->m_cullCurves && a->m_blendFrom < 0 && m_curves) {
      // The cameras are gathered once, for the first animator that needs them, and reused for the
      // rest of the frame.
      if (!sightTaken) {
        sightTaken = true;
        m_sight.views.clear();
        for (const Camera* c : render->cameras())
          if (c->isActiveAndEnabled()) m_sight.views.push_back({c->frustum(), c->cullingMask});
        const Camera* main = Camera::main();
        m_sight.hasMain = main != nullptr;
        if (main) m_sight.mainPosition = main->transform().position();
      }
      mayCull = !a->InSight(m_sight);
    }
    a->Advance(dt, m_curves, mayCull);
    // The animator may have been destroyed during Advance. Its destructor empties the slot, so the
    // comparison has to come before a is read.
    if (m_animators[i] == a && a->m_poseBehind) ++m_culled;
  }
  if (!m_dirty) return;
  m_dirty = false;
  // out never passes the read position, so the list can be compacted in place. The stored indexes
  // are updated along with it, as Remove depends on them.
  size_t out = 0;
  for (Animator* a : m_animators)
    if (a) {
      a->m_systemIndex = out;
      m_animators[out++] = a;
    }
  m_animators.resize(out);
}

}  // namespace engine
