/*
 * Gives the renderers their shared OpenGL helpers: building shader programs, uploading and caching
 * textures by name, and reading the frame back for a PNG. Programs and image loads add their count
 * and time to one global tally, which TakeFirstUseWork hands over and clears, so its caller sees
 * the work done since the previous call. The tally has no lock, so the work belongs on one thread,
 * the one where the GL context is current.
 */
#include "engine/desktop/gl_util.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "engine/resources.h"

namespace engine {

namespace {
FirstUseWork g_firstUse;

// The steady clock does not jump when the system time is set, so differences are never negative.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns 0 after logging a failure, with the shader object already deleted, so the caller has
// only successful stages to release.
GLuint CompileStage(GLenum stage, const std::string& source, const std::string& name) {
  GLuint s = glCreateShader(stage);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    LogError("[GlProgram::Build] {} {} shader: {}", name, stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

FirstUseWork& CurrentFirstUseWork() { return g_firstUse; }

FirstUseWork TakeFirstUseWork() {
  FirstUseWork w = g_firstUse;
  g_firstUse = {};
  return w;
}

FirstUseTimer::FirstUseTimer(float& ms) : m_ms(ms), m_start(NowNs()) {}
FirstUseTimer::~FirstUseTimer() { m_ms += static_cast<float>(NowNs() - m_start) * 1e-6f; }

GlProgram::~GlProgram() {
  if (m_id) glDeleteProgram(m_id);
}

// Both stages are compiled even if the first fails, so one run logs the errors of both. On failure
// the program built before stays in use.
bool GlProgram::Build(const std::string& name, const std::string& vertex, const std::string& fragment) {
  ++g_firstUse.programs;
  FirstUseTimer timer(g_firstUse.programMs);
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, name);
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, name);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // The shaders are still attached, so GL only marks them here and frees them together with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    LogError("[GlProgram::Build] {} link: {}", name, log);
    glDeleteProgram(p);
    return false;
  }
  // The old program is replaced only once the new one has linked. Its cached uniform locations
  // mean nothing in the new one and go with it.
  if (m_id) glDeleteProgram(m_id);
  m_id = p;
  m_locs.clear();
  return true;
}

// A uniform that does not exist is cached as -1 as well, a location that GL's uniform calls
// silently ignore.
GLint GlProgram::Loc(const char* uniform) {
  auto it = m_locs.find(uniform);
  if (it != m_locs.end()) return it->second;
  GLint l = glGetUniformLocation(m_id, uniform);
  m_locs.emplace(uniform, l);
  return l;
}

// There is no model matrix: positions must already be in the space that uViewProj starts from.
const char* const kTintedTextureVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The vertex colour multiplies the texel, so a white texture shows the plain vertex colour.
const char* const kTintedTextureFragment = R"(#version 330 core
uniform sampler2D uTex;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = texture(uTex, vUv) * vColor;
}
)";

// Expects tightly packed rows of 4 bytes per pixel, top row first for images as loaded here. The
// caller owns the texture returned.
GlTexture UploadTexture(const unsigned char* rgba, int width, int height, bool mipmaps) {
  GlTexture t;
  t.width = width;
  t.height = height;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (mipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // GL's default minifying filter needs mipmaps; without this the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return t;
}

TextureCache::~TextureCache() { Clear(); }

const GlTexture& TextureCache::White() {
  if (!m_white.id) {
    const unsigned char px[4] = {255, 255, 255, 255};
    m_white = UploadTexture(px, 1, 1, false);
  }
  return m_white;
}

const GlTexture& TextureCache::SoftDot() {
  if (!m_dot.id) {
    constexpr int n = 64;
    std::vector<unsigned char> px(n * n * 4);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Pixel centres are mapped to -1..1, and alpha falls off as the square of the distance
        // left to the rim: halfway out it is 0.25, stored as 64. Beyond the rim it is 0.
        float dx = (static_cast<float>(x) + 0.5f) / n * 2.f - 1.f, dy = (static_cast<float>(y) + 0.5f) / n * 2.f - 1.f;
        float d = std::sqrt(dx * dx + dy * dy);
        float a = d >= 1.f ? 0.f : (1.f - d) * (1.f - d);
        unsigned char* p = &px[static_cast<size_t>((y * n + x) * 4)];
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<unsigned char>(std::lround(a * 255.f));
      }
    m_dot = UploadTexture(px.data(), n, n, true);
  }
  return m_dot;
}

GlTexture TextureCache::Load(const std::string& name) {
  std::string file;
  size_t slash = name.find_last_of('/');
  // The search starts at the last slash, so a dot in a folder name, as in "a.b/c", is not taken
  // for an extension.
  bool hasExt = name.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
  if (hasExt) {
    file = Resources::Root() + "/" + name;
  } else if (auto found = Resources::Locate(name, {".png", ".jpg", ".tga"})) {
    file = *found;
  } else {
    LogWarning("[TextureCache::Get] no image for \"{}\"; drawn white", name);
    return {};
  }
  ++g_firstUse.textures;
  FirstUseTimer timer(g_firstUse.textureMs);
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb_image expand the file to RGBA; n receives the file's own channel count.
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!data) {
    LogWarning("[TextureCache::Get] cannot read \"{}\" ({}); drawn white", file, stbi_failure_reason());
    return {};
  }
  GlTexture t = UploadTexture(data, w, h, true);
  stbi_image_free(data);
  return t;
}

// A render target wins over an image file of the same name.
const GlTexture& TextureCache::Get(const std::string& name) {
  if (name.empty()) return White();
  if (auto it = m_targets.find(name); it != m_targets.end()) return it->second;
  auto it = m_textures.find(name);
  // A failed load is stored with id 0, so a missing image is looked up and logged once and then
  // drawn white.
  if (it == m_textures.end()) it = m_textures.emplace(name, Load(name)).first;
  return it->second.id ? it->second : White();
}

bool TextureCache::Has(const std::string& name) {
  if (m_targets.count(name)) return true;
  // Get falls back to the white texture, so that id means not found. Asking may load the image,
  // and an empty name gives false.
  return Get(name).id != White().id;
}

void TextureCache::SetRenderTarget(const std::string& name, GlTexture texture) { m_targets[name] = texture; }

// Render targets are only forgotten, since their textures belong to whoever registered them;
// loaded images and the two built-in textures are deleted.
void TextureCache::Clear() {
  for (auto& [name, t] : m_textures)
    if (t.id) glDeleteTextures(1, &t.id);
  m_textures.clear();
  m_targets.clear();
  for (GlTexture* t : {&m_white, &m_dot})
    if (t->id) {
      glDeleteTextures(1, &t->id);
      *t = {};
    }
}

std::vector<unsigned char> ReadFramePixels(int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (px.empty()) return px;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run bottom first; images run top first.
  size_t row = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> tmp(row);
  // Swaps rows from the outside in; with 5 rows, 0 trades with 4 and 1 with 3, and the middle one
  // stays.
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* a = &px[static_cast<size_t>(y) * row];
    unsigned char* b = &px[static_cast<size_t>(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the frame is opaque
  return px;
}

bool WritePng(const std::string& file, const std::vector<unsigned char>& rgba, int width, int height) {
  // A buffer too short for the stated size is refused, as the writer would read past its end.
  if (rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
  return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace engine
