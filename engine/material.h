#pragma once
// Shaders and materials. Nothing is drawn here: a shader is a name with its declared properties
// and how the desktop renderer blends it; a material is a shader with named colour, float and
// texture values. Materials are resources ({"kind": "material"}, docs/RENDER_DATA.md), loaded
// once per path and shared; a renderer's material() gives that renderer its own copy.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_codec.h"
#include "engine/math.h"

namespace engine {

enum class ShaderPropertyType { Color = 0, Float = 1, Texture = 2 };

struct ShaderProperty {
  std::string name;
  ShaderPropertyType type = ShaderPropertyType::Float;
  Color defaultColor = Color::white();
  float defaultFloat = 0.f;
};

enum class BlendMode { Opaque = 0, AlphaBlend = 1, Additive = 2 };

class Shader {
 public:
  // Render queues: opaque geometry first, then blended effects back to front, then UI.
  static constexpr int kQueueGeometry = 2000;
  static constexpr int kQueueTransparent = 3000;
  static constexpr int kQueueOverlay = 4000;

  Shader(std::string name, BlendMode blend, bool lit, int queue, std::vector<ShaderProperty> props);

  const std::string& name() const { return m_name; }
  BlendMode blend() const { return m_blend; }
  bool lit() const { return m_lit; }  // takes the scene's lights
  int renderQueue() const { return m_queue; }
  const std::vector<ShaderProperty>& properties() const { return m_props; }
  const ShaderProperty* FindProperty(std::string_view name) const;

  // The known shaders: "Standard", "Kestrix/DissolveEdge", "Kestrix/Highlight",
  // "Effects/Additive", "Effects/Tinted", "Unlit/Color", "UI/Default". None for another name.
  static const Shader* Find(std::string_view name);
  static const std::vector<const Shader*>& All();

 private:
  std::string m_name;
  BlendMode m_blend;
  bool m_lit;
  int m_queue;
  std::vector<ShaderProperty> m_props;
};

class Material {
 public:
  explicit Material(const Shader* shader = nullptr);  // none means "Standard"
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  const std::string& name() const { return m_name; }
  void setName(std::string n) { m_name = std::move(n); }
  // The resource path it was loaded from; empty for copies made at run time.
  const std::string& path() const { return m_path; }

  const Shader* shader() const { return m_shader; }
  // Values set so far are kept across a shader change (properties go by name). None is ignored.
  void setShader(const Shader* shader);

  // A property the material has no value for reads as the shader's default, or as black, 0 or
  // no texture when the shader does not declare it either. Setting works for any name.
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color c);
  void SetColor(std::string_view name, Color32 c) { SetColor(name, static_cast<Color>(c)); }
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float v);
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  void SetInt(std::string_view name, int v) { SetFloat(name, static_cast<float>(v)); }
  // Textures are resource names; empty means none.
  const std::string& GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, std::string texture);
  // Whether the shader declares the property.
  bool HasProperty(std::string_view name) const;

  Color color() const { return GetColor("_Color"); }
  void setColor(Color c) { SetColor("_Color", c); }
  const std::string& mainTexture() const { return GetTexture("_MainTex"); }
  void setMainTexture(std::string t) { SetTexture("_MainTex", std::move(t)); }

  // The shader's queue unless the material sets its own.
  int renderQueue() const;
  void setRenderQueue(int queue) { m_renderQueue = queue; }

  // Values held by the material itself (not the defaults), for the renderer's uniforms.
  template <typename T>
  struct Value {
    std::string name;
    T value;
  };
  const std::vector<Value<Color>>& colors() const { return m_colors; }
  const std::vector<Value<float>>& floats() const { return m_floats; }
  const std::vector<Value<std::string>>& textures() const { return m_textures; }
  // Grows with every change, so the renderer can keep uploaded values until it moves.
  uint64_t version() const { return m_version; }

  // A copy for one renderer: the same values, named "<name> (Instance)", with no path.
  static std::shared_ptr<Material> CreateInstance(const Material& source);
  // CreateInstance's: the copy has room for `room` more values of each kind, so a property an
  // instance sets for the first time (a part's dissolve progress) takes no new storage.
  struct InstanceOf {
    const Material& source;
    size_t room;
  };
  explicit Material(InstanceOf instance);

  // The shared material at a resource path, loaded once; none (and the errors logged) when it
  // is missing or invalid.
  static std::shared_ptr<Material> Load(const std::string& path);
  static std::shared_ptr<Material> FromJson(const std::string& path, const nlohmann::json& doc,
                                            std::vector<std::string>& errors);
  static std::vector<std::string> ValidateFile(const std::string& file);
  static void UnloadUnused();
  static void ClearCache();

 private:
  std::string m_name;
  std::string m_path;
  const Shader* m_shader;
  std::vector<Value<Color>> m_colors;
  std::vector<Value<float>> m_floats;
  std::vector<Value<std::string>> m_textures;
  int m_renderQueue = -1;
  uint64_t m_version = 0;
};

// A material field in a template: the material's resource path.
template <>
struct FieldCodec<std::shared_ptr<Material>> {
  static bool Read(const nlohmann::json& j, std::shared_ptr<Material>& v, BuildContext&, std::string& err);
  static void Copy(std::shared_ptr<Material>& d, const std::shared_ptr<Material>& s, const CloneMap&) { d = s; }
};

}  // namespace engine
