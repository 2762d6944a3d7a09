#pragma once
// Small OpenGL helpers: shader programs with cached uniform locations, image textures by resource
// name, and reading the frame back into a PNG.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/desktop/gl.h"

namespace engine {

// What the desktop layer built or uploaded for the first time during a frame, with the time it
// took: the usual causes of a long frame (the frame statistics report them per frame).
struct FirstUseWork {
  int programs = 0;  // shader programs compiled and linked
  int meshes = 0;    // meshes uploaded (with their coarser versions)
  int textures = 0;  // images read and uploaded
  int glyphs = 0;    // glyphs rasterised into the atlas
  float programMs = 0, meshMs = 0, textureMs = 0, glyphMs = 0;
};
// The counts since the last TakeFirstUseWork (which starts them over).
FirstUseWork& CurrentFirstUseWork();
FirstUseWork TakeFirstUseWork();

// Adds the time from its making to its end to one of the figures above.
class FirstUseTimer {
 public:
  explicit FirstUseTimer(float& ms);
  ~FirstUseTimer();
  FirstUseTimer(const FirstUseTimer&) = delete;
  FirstUseTimer& operator=(const FirstUseTimer&) = delete;

 private:
  float& m_ms;
  int64_t m_start;
};

class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  // Compiles and links; false (and the driver's log) on any error.
  bool Build(const std::string& name, const std::string& vertex, const std::string& fragment);
  GLuint id() const { return m_id; }
  void Use() const { glUseProgram(m_id); }
  // -1 for a uniform the linker dropped.
  GLint Loc(const char* uniform);

 private:
  GLuint m_id = 0;
  std::unordered_map<std::string, GLint> m_locs;
};

struct GlTexture {
  GLuint id = 0;
  int width = 0;
  int height = 0;
};

// Textures by resource name ("AtlasSprite/BattleUI.png", or a path without extension, which tries
// .png). A missing image is white, as materials expect; failures are logged once. Camera targets
// register under their name, so a material or image naming the mini-map shows it.
class TextureCache {
 public:
  TextureCache() = default;
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  const GlTexture& White();
  // A soft round spot, for particles without a texture of their own.
  const GlTexture& SoftDot();
  // The texture for a name; White() for an empty or missing one.
  const GlTexture& Get(const std::string& name);
  // Whether a name loaded from a file or names a render target.
  bool Has(const std::string& name);
  void SetRenderTarget(const std::string& name, GlTexture texture);
  bool IsRenderTarget(const std::string& name) const { return m_targets.count(name) != 0; }
  void Clear();

 private:
  GlTexture Load(const std::string& name);
  GlTexture m_white, m_dot;
  std::unordered_map<std::string, GlTexture> m_textures;  // id 0 = failed, White() is used
  std::unordered_map<std::string, GlTexture> m_targets;   // owned by the renderer
};

// Position, texture coordinate and colour per vertex; the texture times the colour. The UI and
// the scene's effect quads both draw with it.
extern const char* const kTintedTextureVertex;
extern const char* const kTintedTextureFragment;

// RGBA8 texture from pixels (rows top first), linear filtering, clamped.
GlTexture UploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps);

// Reads the current read buffer (the back buffer before a swap) into rows top first, RGBA.
std::vector<unsigned char> ReadFramePixels(int width, int height);
// Writes RGBA rows (top first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& file, const std::vector<unsigned char>& rgba, int width, int height);

}  // namespace engine
