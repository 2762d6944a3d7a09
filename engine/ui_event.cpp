/*
 * Handles event calls written in templates. ReadPersistentCall checks the names and the argument
 * against the type registry while the file loads, and queues the object references on the build
 * context, to be assigned later. Invoke looks the names up again when the event fires, finds the
 * component on the target and passes either the fixed argument or the event's own value.
 */
#include "engine/ui_event.h"

namespace engine {

void PersistentCall::Invoke(std::type_index eventType, const void* eventValue) const {
  SceneObject* obj = target.get();
  if (!obj) return;  // the target was destroyed
  const TypeInfo* type = TypeRegistry::Find(component);
  const MethodInfo* m = type ? type->FindMethod(method) : nullptr;
  // Accepts a component of a derived type too, so a call naming a base type works on its
  // subclasses.
  Component* c = type ? FindComponentOfType(*obj, *type) : nullptr;
  if (!m || !c) {
    LogWarning("[UIEvent] {} has no {}.{}", obj->name(), component, method);
    return;
  }
  MethodArgs args;
  if (!argument.is_null()) args.value = &argument;
  // The flag tells a call without an object argument from one whose object is gone; a null pointer
  // alone would let the method fall back to the event's value.
  if (hasArgumentObject) {
    args.object = argumentObject.get();
    if (!args.object) return;  // the argument object was destroyed
  }
  // The event's value is passed even when a fixed argument exists; the bound method looks at the
  // fixed one first. The pointer is only read during this call.
  args.eventType = eventType;
  args.eventValue = eventValue;
  if (!m->invoke(*c, args)) LogWarning("[UIEvent] {}.{} cannot take this event's value", component, method);
}

bool ReadPersistentCall(const nlohmann::json& j, PersistentCall& call, std::type_index eventType, BuildContext& ctx,
                        std::string& err) {
  if (!j.is_object()) {
    err = "a call is {\"target\", \"component\", \"method\"[, \"arg\"]}";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "arg") {
      err = "unknown key \"" + it.key() + "\" in a call";
      return false;
    }
  }
  if (!j.contains("component") || !j["component"].is_string() || !j.contains("method") || !j["method"].is_string()) {
    err = "a call needs \"component\" and \"method\" strings";
    return false;
  }
  call.component = j["component"].get<std::string>();
  call.method = j["method"].get<std::string>();
  const TypeInfo* type = TypeRegistry::Find(call.component);
  if (!type) {
    err = "unknown component type \"" + call.component + "\"";
    return false;
  }
  const MethodInfo* m = type->FindMethod(call.method);
  if (!m) {
    err = call.component + " has no bindable method \"" + call.method + "\"";
    return false;
  }

  // The argument must fit the method's parameter.
  bool hasArg = j.contains("arg");
  const nlohmann::json* arg = hasArg ? &j["arg"] : nullptr;
  bool argIsRef = arg && arg->is_object() && arg->contains("ref");
  // void stands for a method without a parameter, which can be bound to any event because the
  // event's value is ignored.
  if (m->paramType == std::type_index(typeid(void))) {
    if (hasArg) {
      err = call.method + " takes no argument";
      return false;
    }
  } else if (!hasArg) {
    // Types must match exactly, with no conversion: a float event can feed a float parameter, but
    // an int parameter then needs an "arg".
    if (m->paramType != eventType) {
      err = call.method + " needs an \"arg\": the event's value is not of its parameter's type";
      return false;
    }
  } else if (m->paramFromObject) {
    if (!argIsRef) {
      err = call.method + " takes an object: \"arg\" must be {\"ref\": \"path\"}";
      return false;
    }
  } else if (!m->valueFits || argIsRef || !m->valueFits(*arg)) {
    err = "\"arg\" " + arg->dump() + " does not fit the parameter of " + call.method;
    return false;
  }

  if (!j.contains("target")) {
    err = "a call needs a \"target\"";
    return false;
  }
  std::string targetErr;
  if (!FieldCodec<Ref<SceneObject>>::Read(j["target"], call.target, ctx, targetErr)) {
    err = "target: " + targetErr;
    return false;
  }
  if (!ctx.refs.empty() && !j["target"].is_null()) {
    // The target must carry the component.
    auto assign = std::move(ctx.refs.back().assign);
    // Wraps the reference just queued for the target, so resolving it fails if the object lacks
    // the component. This must come before the argument is read, as that queues its own reference
    // at the back. The captured type pointer stays valid because the registry keeps its entries.
    ctx.refs.back().assign = [assign = std::move(assign), type](SceneObject* o) {
      return assign(o) && FindComponentOfType(*o, *type) != nullptr;
    };
  }
  if (argIsRef) {
    call.hasArgumentObject = true;
    std::string argErr;
    if (!FieldCodec<Ref<SceneObject>>::Read(*arg, call.argumentObject, ctx, argErr)) {
      err = "arg: " + argErr;
      return false;
    }
    auto assign = std::move(ctx.refs.back().assign);
    auto fits = m->objectFits;
    // The same wrapping for the argument: the object must carry the component that the parameter
    // points to. The check runs after assign succeeds, so it never sees an object that assign
    // turned down.
    ctx.refs.back().assign = [assign = std::move(assign), fits](SceneObject* o) { return assign(o) && fits(*o); };
  } else if (arg) {
    call.argument = *arg;
  }
  return true;
}

}  // namespace engine
