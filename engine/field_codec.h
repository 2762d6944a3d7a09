#pragma once
// How serialised component fields are read from JSON and copied when an object is cloned.
#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {

// References inside one file are by path and are resolved after the whole tree exists.
struct BuildContext {
  // The callback hides the wanted component type, so references of different types can wait in one
  // list and be resolved by the same loop.
  struct PendingRef {
    std::string path;
    std::function<bool(SceneObject*)> assign;  // false when the target lacks the wanted component
  };
  std::vector<PendingRef> refs;
  std::vector<std::string> errors;
  std::string file;
};

// What each object of a copied tree became: filled while the copy is made, then sealed (sorted)
// before the fields are copied. A flat list, so a kept map is refilled without new storage.
class CloneMap {
 public:
  using Entry = std::pair<const Object*, Object*>;
  void add(const Object* from, Object* to) { m_entries.emplace_back(from, to); }
  void seal() {
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  }
  void clear() { m_entries.clear(); }
  void reserve(size_t n) { m_entries.reserve(n); }
  size_t size() const { return m_entries.size(); }
  // The entry of `from`, or end() when it was not copied.
  const Entry* find(const Object* from) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), from,
                               [](const Entry& e, const Object* k) { return e.first < k; });
    return it != m_entries.end() && it->first == from ? &*it : end();
  }
  const Entry* end() const { return m_entries.data() + m_entries.size(); }

 private:
  std::vector<Entry> m_entries;
};

// Declared but not defined, so a field of an unsupported type fails to compile instead of being
// skipped. Enable is the slot through which the integer and enumeration versions select
// themselves.
template <typename T, typename Enable = void>
struct FieldCodec;

// Whether the JSON integer `j` has a value that T holds.
template <typename T>
bool FitsInteger(const nlohmann::json& j) {
  // The JSON library keeps unsigned and signed integers apart. Read as int64_t,
  // 18446744073709551615 would turn into -1 and seem to fit an int, so each kind is read in its
  // own width before the comparison.
  return j.is_number_unsigned() ? std::in_range<T>(j.get<uint64_t>()) : std::in_range<T>(j.get<int64_t>());
}

template <>
struct FieldCodec<bool> {
  static bool Read(const nlohmann::json& j, bool& v, BuildContext&, std::string& err) {
    if (j.is_boolean()) { v = j.get<bool>(); return true; }
    // Integers are accepted too: 0 is false, and other values such as 2 or -1 are true.
    if (j.is_number_integer()) { v = j.get<int64_t>() != 0; return true; }
    err = "expected a boolean";
    return false;
  }
  static void Copy(bool& d, const bool& s, const CloneMap&) { d = s; }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const nlohmann::json& j, T& v, BuildContext&, std::string& err) {
    // True for signed and unsigned JSON integers but not for 3.0. With a uint8_t field, 300 passes
    // here and is refused by the range check, where a plain conversion would have stored 44.
    if (!j.is_number_integer()) { err = "expected an integer"; return false; }
    // Checked wide: a narrowing read would wrap a value out of range round into a wrong one.
    if (!FitsInteger<T>(j)) { err = "integer out of range"; return false; }
    v = j.get<T>();
    return true;
  }
  static void Copy(T& d, const T& s, const CloneMap&) { d = s; }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool Read(const nlohmann::json& j, T& v, BuildContext&, std::string& err) {
    if (!j.is_number_integer()) { err = "expected an enumeration value (integer)"; return false; }
    // The limit is the range of the underlying type, not the list of enumerators, so a number
    // without an enumerator passes unchanged.
    if (!FitsInteger<std::underlying_type_t<T>>(j)) { err = "enumeration value out of range"; return false; }
    v = static_cast<T>(j.get<std::underlying_type_t<T>>());
    return true;
  }
  static void Copy(T& d, const T& s, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<float> {
  static bool Read(const nlohmann::json& j, float& v, BuildContext&, std::string& err) {
    // Integers pass as well, so 1 and 1.0 read the same.
    if (!j.is_number()) { err = "expected a number"; return false; }
    v = j.get<float>();
    return true;
  }
  static void Copy(float& d, const float& s, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const nlohmann::json& j, std::string& v, BuildContext&, std::string& err) {
    if (!j.is_string()) { err = "expected a string"; return false; }
    v = j.get<std::string>();
    return true;
  }
  static void Copy(std::string& d, const std::string& s, const CloneMap&) { d = s; }
};

bool ReadFloats(const nlohmann::json& j, float* out, size_t minCount, size_t maxCount, std::string& err);

template <>
struct FieldCodec<Vector2> {
  static bool Read(const nlohmann::json& j, Vector2& v, BuildContext&, std::string& err) {
    float f[2];
    // The parts go into a local array first, so a failed read leaves v as it was.
    if (!ReadFloats(j, f, 2, 2, err)) return false;
    v = {f[0], f[1]};
    return true;
  }
  static void Copy(Vector2& d, const Vector2& s, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<Vector3> {
  static bool Read(const nlohmann::json& j, Vector3& v, BuildContext&, std::string& err) {
    float f[3];
    if (!ReadFloats(j, f, 3, 3, err)) return false;
    v = {f[0], f[1], f[2]};
    return true;
  }
  static void Copy(Vector3& d, const Vector3& s, const CloneMap&) { d = s; }
};

// Written as Euler angles in degrees.
template <>
struct FieldCodec<Quaternion> {
  static bool Read(const nlohmann::json& j, Quaternion& v, BuildContext&, std::string& err) {
    float f[3];
    if (!ReadFloats(j, f, 3, 3, err)) return false;
    v = Quaternion::Euler(f[0], f[1], f[2]);
    return true;
  }
  static void Copy(Quaternion& d, const Quaternion& s, const CloneMap&) { d = s; }
};

bool ReadColor(const nlohmann::json& j, Color& c, std::string& err);

template <>
struct FieldCodec<Color> {
  static bool Read(const nlohmann::json& j, Color& v, BuildContext&, std::string& err) { return ReadColor(j, v, err); }
  static void Copy(Color& d, const Color& s, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<Rect> {
  static bool Read(const nlohmann::json& j, Rect& v, BuildContext&, std::string& err) {
    float f[4];
    if (!ReadFloats(j, f, 4, 4, err)) return false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
  }
  static void Copy(Rect& d, const Rect& s, const CloneMap&) { d = s; }
};

// {"ref": "Child/Path"}; "." is the file's own root. null leaves the reference empty.
template <typename T>
struct FieldCodec<Ref<T>> {
  // Success means only that the reference is well formed. Whether the path leads anywhere shows
  // when the queued callback runs.
  static bool Read(const nlohmann::json& j, Ref<T>& v, BuildContext& ctx, std::string& err) {
    if (j.is_null()) { v.reset(); return true; }
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
      err = "expected {\"ref\": \"path\"} or null";
      return false;
    }
    // The callback keeps the address of the field itself, so the object or vector holding the
    // field must not move or be destroyed before the queue has run.
    Ref<T>* slot = &v;
    ctx.refs.push_back({j["ref"].get<std::string>(), [slot](SceneObject* target) {
                          if constexpr (std::is_same_v<T, SceneObject>) {
                            *slot = target;
                            return true;
                          } else {
                            // target is dereferenced, so it must not be null here. If the
                            // component is absent the reference is set to null and the false
                            // result lets the caller report it.
                            T* c = target->GetComponent<T>();
                            *slot = c;
                            return c != nullptr;
                          }
                        }});
    return true;
  }
  static void Copy(Ref<T>& d, const Ref<T>& s, const CloneMap& map) {
    T* target = s.get();
    if (!target) { d.reset(); return; }
    auto it = map.find(target);
    // A target that was cloned too is swapped for its clone; one outside the cloned tree is still
    // shared with the original. The map holds plain Object pointers, hence the cast back to T.
    d = it != map.end() ? dynamic_cast<T*>(it->second) : target;
  }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const nlohmann::json& j, std::vector<T>& v, BuildContext& ctx, std::string& err) {
    if (!j.is_array()) { err = "expected an array"; return false; }
    // The JSON replaces the current contents, such as defaults, rather than adding to them.
    v.clear();
    v.reserve(j.size());  // element addresses must stay put: references point into them
    for (size_t i = 0; i < j.size(); ++i) {
      v.emplace_back();
      if (!FieldCodec<T>::Read(j[i], v.back(), ctx, err)) {
        // Each nesting level puts its index in front, so a bad first entry in the third inner
        // array reads "[2]: [0]: expected an integer".
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
    }
    return true;
  }
  static void Copy(std::vector<T>& d, const std::vector<T>& s, const CloneMap& map) {
    d.resize(s.size());
    // Copied one by one rather than by assigning the vector, so that references among the elements
    // go through the map.
    for (size_t i = 0; i < s.size(); ++i) FieldCodec<T>::Copy(d[i], s[i], map);
  }
};

// A field naming a shared resource (a material, a mesh): null clears it; otherwise it must be a
// name that `load(name, errors)` finds. A failure reads "<failBefore>name<failAfter>", followed by
// what the loader reported.
template <typename T, typename Load>
bool ReadNamedResource(const nlohmann::json& j, std::shared_ptr<T>& v, std::string& err, const char* expected,
                       const char* failBefore, const char* failAfter, Load&& load) {
  if (j.is_null()) {
    v.reset();
    return true;
  }
  if (!j.is_string()) {
    err = expected;
    return false;
  }
  const std::string& name = j.get_ref<const std::string&>();
  std::vector<std::string> errors;
  v = load(name, errors);
  if (!v) {
    err = failBefore + name + failAfter;
    for (const auto& e : errors) err += "; " + e;
    return false;
  }
  return true;
}

}  // namespace engine
