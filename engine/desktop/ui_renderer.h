#pragma once
// Draws the UI canvases: world-space canvases (HP plates, damage numbers) into the 3D view with
// the main camera, then the screen canvases bottom to top. Images come from sprite atlases with
// their colour and fill (horizontal, vertical, radial); texts from the glyph atlas; widgets
// without graphics of their own (a bare slider, a toggle without a check mark) get a plain look;
// the focused text input shows a blinking caret. RectMask2D clips with the scissor.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/desktop/font_atlas.h"
#include "engine/desktop/gl.h"
#include "engine/desktop/gl_util.h"
#include "engine/math.h"

namespace engine {

class Canvas;
class Image;
class RadarChart;
class RawImage;
class SceneObject;
class Text;

struct UiRenderStats {
  int canvases = 0;
  int drawCalls = 0;
  int quads = 0;
  int texts = 0;
};

class UiRenderer {
 public:
  UiRenderer() = default;
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  bool Init(TextureCache* textures, FontAtlas* font);
  void Shutdown();

  // World-space canvases through `viewProj` (skipped without a main camera).
  void RenderWorldCanvases(const Matrix4x4* viewProj, int screenWidth, int screenHeight);
  // Screen-space canvases, bottom first.
  void RenderScreenCanvases(int screenWidth, int screenHeight);
  // One canvas, whatever its mode (tests).
  void RenderCanvas(Canvas& canvas, const Matrix4x4& viewProj, int screenWidth, int screenHeight);

  const UiRenderStats& stats() const { return m_stats; }
  void ResetStats() { m_stats = {}; }

 private:
  struct Vertex {
    float pos[3];
    float uv[2];
    float color[4];
  };
  struct Clip {
    bool on = false;
    int x = 0, y = 0, w = 0, h = 0;  // screen pixels
  };
  struct Command {
    GLuint texture;
    Clip clip;
    size_t first, count;
  };
  struct CachedText {
    std::string text;
    int fontSize = 0, alignment = 0;
    Rect rect;
    float pixelScale = 0;
    int generation = -1;
    bool used = false;
    TextLayout layout;
  };

  void BeginPass(int screenWidth, int screenHeight);
  GLuint SolidTexture() const;
  void Walk(SceneObject& o, Clip clip, bool screenSpace);
  void DrawImage(const Image& image, const Matrix4x4& m, const Rect& r);
  void DrawText(const Text& text, const Matrix4x4& m, const Rect& r, bool screenSpace);
  void DrawRadar(const RadarChart& chart, const Matrix4x4& m);
  void DrawRawImage(const RawImage& image, const Matrix4x4& m, const Rect& r);
  void DrawWidgetLooks(SceneObject& o, const Matrix4x4& m, const Rect* r);
  // A quad over the part (s0,t0)-(s1,t1) of the rectangle with the matching part of the uv box.
  void Quad(const Matrix4x4& m, const Rect& r, float s0, float t0, float s1, float t1, const float uv[4], Color c,
            GLuint tex);
  void Polygon(const Matrix4x4& m, const Rect& r, const std::vector<Vector2>& st, const float uv[4], Color c, GLuint tex);
  void Push(const Vertex* v, size_t n, GLuint tex);
  void Flush(const Matrix4x4& viewProj, int screenWidth, int screenHeight, bool depthTest);
  float PixelScale(const Matrix4x4& m, bool screenSpace) const;

  TextureCache* m_textures = nullptr;
  FontAtlas* m_font = nullptr;
  GlProgram m_program;
  GLuint m_vao = 0, m_vbo = 0;
  size_t m_capacity = 0;
  std::vector<Vertex> m_vertices;
  std::vector<Command> m_commands;
  Clip m_clip;
  std::unordered_map<const Text*, CachedText> m_textCache;
  std::unordered_set<const Text*> m_caretTexts;
  Matrix4x4 m_worldViewProj;
  int m_screenW = 0, m_screenH = 0;
  UiRenderStats m_stats;
};

}  // namespace engine
