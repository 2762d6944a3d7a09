/*
 * Holds a fixed table of shaders and the materials that store values for their properties, and
 * turns JSON resources into shared materials. A read looks in the material's own lists first and
 * then at the shader's declared default, while each value written raises the version. Load and the
 * template field codec both go through LoadQuiet, which checks the path cache, parses the file,
 * lets FromJson validate it and caches only a success. Errors are gathered in a list, so one pass
 * can report several. A static initialiser registers the unloader and the validator with the
 * resource system.
 */
#include "engine/material.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/resources.h"

using nlohmann::json;

namespace engine {

// ---- Shader ----

Shader::Shader(std::string name, BlendMode blend, bool lit, int queue, std::vector<ShaderProperty> props)
    : m_name(std::move(name)), m_blend(blend), m_lit(lit), m_queue(queue), m_props(std::move(props)) {}

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
  for (const auto& p : m_props)
    if (p.name == name) return &p;
  return nullptr;
}

namespace {

// A string member, or "" when it is missing or not a string (json::value would throw).
std::string StringMember(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The field that does not match the type gets a filler, 0 here and white for floats; the getters
// check the type before they use a default, so a filler is not handed out.
ShaderProperty ColorProp(const char* name, Color c) { return {name, ShaderPropertyType::Color, c, 0.f}; }
ShaderProperty FloatProp(const char* name, float f) { return {name, ShaderPropertyType::Float, Color::white(), f}; }
ShaderProperty TextureProp(const char* name) { return {name, ShaderPropertyType::Texture, Color::white(), 0.f}; }

// Materials keep raw pointers to these elements and compare them for identity, so the vector must
// not change after it is built; a reallocation would leave them dangling.
const std::vector<Shader>& BuiltInShaders() {
  // What each shader does with its properties is written down in docs/RENDER_DATA.md; the desktop
  // renderer implements exactly that.
  static const std::vector<Shader> shaders = {
      Shader("Standard", BlendMode::Opaque, true, Shader::kQueueGeometry,
             {ColorProp("_Color", Color::white()), TextureProp("_MainTex"), ColorProp("_PartsColor", Color::white()),
              FloatProp("_Glossiness", 0.5f), FloatProp("_Metallic", 0.f), ColorProp("_EmissionColor", Color::black())}),
      Shader("Kestrix/DissolveEdge", BlendMode::Opaque, true, Shader::kQueueGeometry,
             {ColorProp("_Color", Color::white()), TextureProp("_MainTex"), ColorProp("_PartsColor", Color::white()),
              FloatProp("_Progress", 1.f), ColorProp("_EdgeColor", Color(1.f, 0.55f, 0.1f, 1.f)),
              FloatProp("_EdgeWidth", 0.05f)}),
      Shader("Kestrix/Highlight", BlendMode::AlphaBlend, false, Shader::kQueueTransparent,
             {ColorProp("_Color", Color(0.3f, 0.9f, 1.f, 0.55f)), TextureProp("_MainTex"),
              ColorProp("_PartsColor", Color::white()), ColorProp("_RimColor", Color::white()), FloatProp("_RimPower", 2.f)}),
      Shader("Effects/Additive", BlendMode::Additive, false, Shader::kQueueTransparent,
             {ColorProp("_TintColor", Color(0.5f, 0.5f, 0.5f, 0.5f)), TextureProp("_MainTex")}),
      Shader("Effects/Tinted", BlendMode::AlphaBlend, false, Shader::kQueueTransparent,
             {ColorProp("_TintColor", Color(0.5f, 0.5f, 0.5f, 0.5f)), TextureProp("_MainTex")}),
      Shader("Unlit/Color", BlendMode::Opaque, false, Shader::kQueueGeometry,
             {ColorProp("_Color", Color::white()), TextureProp("_MainTex")}),
      Shader("UI/Default", BlendMode::AlphaBlend, false, Shader::kQueueOverlay,
             {ColorProp("_Color", Color::white()), TextureProp("_MainTex")}),
  };
  return shaders;
}

}  // namespace

const Shader* Shader::Find(std::string_view name) {
  for (const auto& s : BuiltInShaders())
    if (s.name() == name) return &s;
  return nullptr;
}

const std::vector<const Shader*>& Shader::All() {
  static const std::vector<const Shader*> all = [] {
    std::vector<const Shader*> v;
    // The loop variable has to be a reference: by value, v would collect pointers to a copy that
    // ends with each pass.
    for (const auto& s : BuiltInShaders()) v.push_back(&s);
    return v;
  }();
  return all;
}

// ---- Material ----

namespace {

template <typename T>
T* FindValue(std::vector<Material::Value<T>>& list, std::string_view name) {
  for (auto& v : list)
    if (v.name == name) return &v.value;
  return nullptr;
}

template <typename T>
const T* FindValue(const std::vector<Material::Value<T>>& list, std::string_view name) {
  for (const auto& v : list)
    if (v.name == name) return &v.value;
  return nullptr;
}

template <typename T>
void Store(std::vector<Material::Value<T>>& list, std::string_view name, T value) {
  // Overwriting a found value keeps each name in the list once, so the first match FindValue
  // returns is the only one.
  if (T* v = FindValue(list, name)) *v = std::move(value);
  else list.push_back({std::string(name), std::move(value)});
}

// GetTexture returns a reference, so its answer for an unset name must be a string that outlives
// the call.
const std::string& NoTexture() {
  static const std::string none;
  return none;
}

}  // namespace

// m_shader is never null after this, and the getters rely on it: they follow the pointer without a
// check.
Material::Material(const Shader* shader) : m_shader(shader ? shader : Shader::Find("Standard")) {
  m_name = m_shader->name();
}

void Material::setShader(const Shader* shader) {
  if (!shader || shader == m_shader) return;
  m_shader = shader;
  ++m_version;
}

Color Material::GetColor(std::string_view name) const {
  if (const Color* c = FindValue(m_colors, name)) return *c;
  // The type must match too: GetColor("_Metallic") on a Standard material finds a float property
  // and falls through to black.
  if (const auto* p = m_shader->FindProperty(name); p && p->type == ShaderPropertyType::Color) return p->defaultColor;
  return Color::black();
}

void Material::SetColor(std::string_view name, Color c) {
  Store(m_colors, name, c);
  ++m_version;
}

float Material::GetFloat(std::string_view name) const {
  if (const float* f = FindValue(m_floats, name)) return *f;
  if (const auto* p = m_shader->FindProperty(name); p && p->type == ShaderPropertyType::Float) return p->defaultFloat;
  return 0.f;
}

void Material::SetFloat(std::string_view name, float v) {
  Store(m_floats, name, v);
  ++m_version;
}

const std::string& Material::GetTexture(std::string_view name) const {
  if (const std::string* t = FindValue(m_textures, name)) return *t;
  return NoTexture();
}

void Material::SetTexture(std::string_view name, std::string texture) {
  Store(m_textures, name, std::move(texture));
  ++m_version;
}

// This asks the shader alone: after SetFloat with an undeclared name, GetFloat returns the value
// but HasProperty still says false.
bool Material::HasProperty(std::string_view name) const { return m_shader->FindProperty(name) != nullptr; }

// Any negative stored queue means unset: with -1 an Effects/Additive material reports 3000, with
// 2500 it reports 2500.
int Material::renderQueue() const { return m_renderQueue >= 0 ? m_renderQueue : m_shader->renderQueue(); }

Material::Material(InstanceOf instance)
    : m_name(instance.source.m_name + " (Instance)"),
      m_shader(instance.source.m_shader),
      m_renderQueue(instance.source.m_renderQueue) {
  const Material& s = instance.source;
  // Reserving before assign is what keeps the spare room, since assign does not reallocate when
  // the capacity is enough. With 3 colours and room for 2, two new colour names can be added
  // before the vector must grow.
  m_colors.reserve(s.m_colors.size() + instance.room);
  m_colors.assign(s.m_colors.begin(), s.m_colors.end());
  m_floats.reserve(s.m_floats.size() + instance.room);
  m_floats.assign(s.m_floats.begin(), s.m_floats.end());
  m_textures.reserve(s.m_textures.size() + instance.room);
  m_textures.assign(s.m_textures.begin(), s.m_textures.end());
}

std::shared_ptr<Material> Material::CreateInstance(const Material& source) {
  return std::make_shared<Material>(InstanceOf{source, 2});
}

namespace {

// The key is the path exactly as given, so two spellings of one path give two separate materials.
std::unordered_map<std::string, std::shared_ptr<Material>>& MaterialCache() {
  static std::unordered_map<std::string, std::shared_ptr<Material>> c;
  return c;
}

const char* TypeWord(ShaderPropertyType t) {
  switch (t) {
    case ShaderPropertyType::Color: return "a colour";
    case ShaderPropertyType::Float: return "a float";
    case ShaderPropertyType::Texture: return "a texture";
  }
  return "?";
}

// A property written in the section for `type` must be declared by the shader with that type.
bool CheckProperty(const Shader& shader, const std::string& prop, ShaderPropertyType type, const std::string& where,
                   std::vector<std::string>& errors) {
  const ShaderProperty* p = shader.FindProperty(prop);
  if (!p) {
    errors.push_back(where + ": shader \"" + shader.name() + "\" has no property \"" + prop + "\"");
    return false;
  }
  if (p->type != type) {
    errors.push_back(where + ": \"" + prop + "\" is " + TypeWord(p->type) + " property of \"" + shader.name() +
                     "\", not " + TypeWord(type));
    return false;
  }
  return true;
}

// Failures are added to errors and not cached, so a later call tries the file again once it has
// been put right.
std::shared_ptr<Material> LoadQuiet(const std::string& path, std::vector<std::string>& errors) {
  auto& cache = MaterialCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Resources::Locate(path, {".json"});
  if (!file) {
    errors.push_back("no material at \"" + path + "\"");
    return nullptr;
  }
  auto text = ReadFile(*file);
  // Parsing with exceptions off yields a discarded value for bad JSON, so an unreadable file,
  // broken JSON and a wrong kind all end in the one error below.
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!doc.is_object() || StringMember(doc, "kind") != "material") {
    errors.push_back("\"" + path + "\" is not a material resource");
    return nullptr;
  }
  auto m = Material::FromJson(path, doc, errors);
  if (m) cache[path] = m;
  return m;
}

}  // namespace

std::shared_ptr<Material> Material::FromJson(const std::string& path, const json& doc, std::vector<std::string>& errors) {
  if (!doc.is_object()) {
    errors.push_back(path + ": not a JSON object");
    return nullptr;
  }
  // The list may already hold the caller's errors; only growth past this size makes this material
  // fail.
  const size_t before = errors.size();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    if (k != "kind" && k != "shader" && k != "colors" && k != "floats" && k != "textures" && k != "renderQueue")
      errors.push_back(path + ": unknown key \"" + k + "\" (a material has \"shader\", \"colors\", \"floats\", \"textures\", \"renderQueue\")");
  }
  const Shader* shader = nullptr;
  if (auto it = doc.find("shader"); it == doc.end() || !it->is_string()) {
    errors.push_back(path + ": \"shader\" must name a shader");
  } else if (!(shader = Shader::Find(it->get<std::string>()))) {
    errors.push_back(path + ": unknown shader \"" + it->get<std::string>() + "\"");
  }
  // Without a shader there is nothing to check the sections against, so loading stops here; later
  // errors are collected to the end.
  if (!shader) return nullptr;

  auto m = std::make_shared<Material>(shader);
  m->m_path = path;
  auto slash = path.find_last_of('/');
  // The name is the last part of the path: "units/tank" gives "tank".
  m->m_name = slash == std::string::npos ? path : path.substr(slash + 1);

  // An absent section and one of the wrong type both give null, but only the second records an
  // error, which fails the load at the end.
  auto section = [&](const char* key) -> const json* {
    auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    if (!it->is_object()) {
      errors.push_back(path + ": \"" + key + "\" must be an object of property names");
      return nullptr;
    }
    return &*it;
  };
  if (const json* colors = section("colors")) {
    for (auto it = colors->begin(); it != colors->end(); ++it) {
      std::string where = path + ": colors." + it.key();
      if (!CheckProperty(*shader, it.key(), ShaderPropertyType::Color, path, errors)) continue;
      Color c;
      std::string err;
      if (!ReadColor(*it, c, err) || !std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) ||
          !std::isfinite(c.a)) {
        errors.push_back(where + ": " + (err.empty() ? "not a colour" : err));
        continue;
      }
      m->SetColor(it.key(), c);
    }
  }
  if (const json* floats = section("floats")) {
    for (auto it = floats->begin(); it != floats->end(); ++it) {
      if (!CheckProperty(*shader, it.key(), ShaderPropertyType::Float, path, errors)) continue;
      // The test is on the float, not the JSON double: 1e39 is a valid double but becomes infinite
      // here.
      if (!it->is_number() || !std::isfinite(it->get<float>())) {
        errors.push_back(path + ": floats." + it.key() + ": expected a number");
        continue;
      }
      m->SetFloat(it.key(), it->get<float>());
    }
  }
  if (const json* textures = section("textures")) {
    for (auto it = textures->begin(); it != textures->end(); ++it) {
      if (!CheckProperty(*shader, it.key(), ShaderPropertyType::Texture, path, errors)) continue;
      if (!it->is_string()) {
        errors.push_back(path + ": textures." + it.key() + ": expected a texture name");
        continue;
      }
      m->SetTexture(it.key(), it->get<std::string>());
    }
  }
  if (auto it = doc.find("renderQueue"); it != doc.end()) {
    // Negative values are refused because m_renderQueue uses them for unset.
    if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 5000)
      errors.push_back(path + ": \"renderQueue\" must be an integer 0..5000");
    else m->m_renderQueue = it->get<int>();
  }
  if (errors.size() != before) return nullptr;
  // The setters above raised the version once per value; a loaded material starts again at 0.
  m->m_version = 0;
  return m;
}

std::shared_ptr<Material> Material::Load(const std::string& path) {
  std::vector<std::string> errors;
  auto m = LoadQuiet(path, errors);
  for (const auto& e : errors) LogError("[Material::Load] {}", e);
  return m;
}

std::vector<std::string> Material::ValidateFile(const std::string& file) {
  std::vector<std::string> errors;
  auto text = ReadFile(file);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!doc.is_object()) return {file + ": not a JSON object"};
  FromJson(file, doc, errors);
  return errors;
}

void Material::UnloadUnused() {
  auto& cache = MaterialCache();
  for (auto it = cache.begin(); it != cache.end();) {
    // A count of 1 is the cache's own pointer, so nobody else uses the material. erase returns the
    // next iterator, which is why the loop only advances by hand in the other branch.
    if (it->second.use_count() == 1) it = cache.erase(it);
    else ++it;
  }
}

// Holders keep their materials alive through their own pointers, but the next Load of the same
// path builds a different object.
void Material::ClearCache() { MaterialCache().clear(); }

bool FieldCodec<std::shared_ptr<Material>>::Read(const json& j, std::shared_ptr<Material>& v, BuildContext&,
                                                 std::string& err) {
  // Uses LoadQuiet instead of Load so that the messages go to ReadNamedResource and are not logged
  // here.
  return ReadNamedResource(j, v, err, "expected a material resource path", "material \"", "\" does not load",
                           [](const std::string& path, std::vector<std::string>& errors) { return LoadQuiet(path, errors); });
}

namespace {
// The initialiser runs for its side effects when the program starts; the variable itself is never
// read.
[[maybe_unused]] const bool s_registered = [] {
  Resources::AddUnloader(&Material::UnloadUnused);
  RegisterResourceKindValidator("material", &Material::ValidateFile);
  return true;
}();
}  // namespace

}  // namespace engine
