/*
 * Turns canvas object trees into batched textured triangles for OpenGL. Each Render call has the
 * layout updated, starts a pass with BeginPass, walks the canvases parent before child, and sends
 * everything out with Flush. During the walk the Draw methods build shapes through Quad or
 * Polygon, and Push appends their vertices to one list and groups them into commands by texture
 * and clip. Nothing reaches GL's draw calls before Flush, so list order is paint order. The text
 * cache outlives a pass and is pruned at the end of RenderScreenCanvases.
 */
#include "engine/desktop/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/render.h"
#include "engine/sprite_atlas.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace engine {

namespace {

// Plain colour comes from the glyph atlas's solid corner, so boxes and text share one draw.
constexpr float kSolid = 1.f / static_cast<float>(FontAtlas::kAtlasSize);
// All four values are equal, so the uv box has no size and every vertex samples the same point,
// whatever part of a rectangle it covers.
constexpr float kFullUv[4] = {kSolid, kSolid, kSolid, kSolid};

// Where the ray from c in direction d leaves the unit square.
Vector2 ExitUnitSquare(Vector2 c, Vector2 d) {
  // The smallest positive distance to a side wins. From (0,0) along (0.6,0.8) the right side is at
  // 1.67 and the top at 1.25, so the exit is (0.75,1). The 1e-6 limits matter when c lies on a
  // side: cos of a quarter turn is a tiny nonzero float, and without them it could count as
  // leaving through that side at distance 0 and collapse the point onto c.
  float t = 1e30f;
  if (d.x > 1e-6f) t = std::min(t, (1.f - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, (0.f - c.x) / d.x);
  if (d.y > 1e-6f) t = std::min(t, (1.f - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, (0.f - c.y) / d.y);
  // No side was hit because d is almost zero: the result is c itself.
  if (t > 1e29f) t = 0.f;
  return {Mathf::Clamp01(c.x + d.x * t), Mathf::Clamp01(c.y + d.y * t)};
}

// The part of the unit square swept from `start` (radians) through `sweep` (negative: clockwise)
// around c, as a fan: c first, then the boundary points in sweep order.
std::vector<Vector2> Sector(Vector2 c, float start, float sweep) {
  // Points are gathered as distances travelled from `start`, between 0 and span, so one ascending
  // sort gives sweep order in both directions. Example: centre (0.5,0.5), start pointing down,
  // sweep minus half a turn. The two left corners fall at 1/8 and 3/8 of a turn and are kept; the
  // right ones come out at 5/8 and 7/8 and are dropped.
  std::vector<Vector2> fan{c};
  // A fan of one point is fewer than the three Polygon needs, so nothing is drawn.
  if (std::fabs(sweep) < 1e-5f) return fan;
  const float twoPi = 2.f * Mathf::PI;
  float dir = sweep < 0.f ? -1.f : 1.f;
  float span = std::fabs(sweep);
  std::vector<float> rel{0.f, span};
  for (Vector2 k : {Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}, Vector2{0, 1}}) {
    Vector2 d{k.x - c.x, k.y - c.y};
    // When c is itself a corner, that corner has no direction from c.
    if (d.x * d.x + d.y * d.y < 1e-10f) continue;
    float a = std::atan2(d.y, d.x);
    float r = std::fmod((a - start) * dir, twoPi);
    // fmod keeps the sign of its first argument, so negative distances are moved into 0 to a full
    // turn before the comparison with span.
    if (r < 0.f) r += twoPi;
    // Corners that coincide with either end of the sweep are left out, because the ends are
    // already in the list.
    if (r > 1e-5f && r < span - 1e-5f) rel.push_back(r);
  }
  // Long sweeps get in-between points so a sweep over half a turn never folds.
  for (float r = Mathf::PI * 0.5f; r < span; r += Mathf::PI * 0.5f) rel.push_back(r);
  std::sort(rel.begin(), rel.end());
  for (float r : rel) {
    float a = start + dir * r;
    fan.push_back(ExitUnitSquare(c, {std::cos(a), std::sin(a)}));
  }
  return fan;
}

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

}  // namespace

UiRenderer::~UiRenderer() { Shutdown(); }

// Needs m_textures set when there is no open font; the Render methods check it before they walk.
GLuint UiRenderer::SolidTexture() const {
  return m_font && m_font->isOpen() ? m_font->texture() : m_textures->White().id;
}

// Needs a current GL context. Both pointers are kept and not owned, so they must outlive their use
// here; `font` may be null, and then texts are skipped and plain shapes use the white texture.
// Calling it again releases the earlier GL objects first.
bool UiRenderer::Init(TextureCache* textures, FontAtlas* font) {
  Shutdown();
  m_textures = textures;
  m_font = font;
  if (!m_program.Build("ui", kTintedTextureVertex, kTintedTextureFragment)) return false;
  glGenVertexArrays(1, &m_vao);
  glGenBuffers(1, &m_vbo);
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  glEnableVertexAttribArray(0);
  // The vertex array remembers the buffer bound at this moment, so m_vbo has to be bound before
  // the attribute calls. The locations 0, 1 and 2 must agree with the shader's position, uv and
  // colour inputs, and sizes and offsets with Vertex.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  return true;
}

// Safe to repeat, since the ids are zeroed after deletion. The GL context must still be current
// while the ids are nonzero, and this also applies to the destructor.
void UiRenderer::Shutdown() {
  if (m_vao) glDeleteVertexArrays(1, &m_vao);
  if (m_vbo) glDeleteBuffers(1, &m_vbo);
  m_vao = m_vbo = 0;
  m_capacity = 0;
  m_textCache.clear();
}

// Screen pixels per local unit, used to choose the size glyphs are laid out for. The matrix is
// measured along its x axis alone, so an uneven scale follows the horizontal one.
float UiRenderer::PixelScale(const Matrix4x4& m, bool screenSpace) const {
  float unitsPerLocal = m.MultiplyVector({1, 0, 0}).magnitude();
  if (screenSpace) return unitsPerLocal;
  // World canvases: the size one local unit has on screen at the canvas's distance.
  const Camera* cam = Camera::main();
  if (!cam) return 1.f;
  float dist = (m.GetPosition() - cam->transform().position()).magnitude();
  // The orthographic view is 2 * orthographicSize units high: with size 5 on 1080 pixels, one
  // world unit covers 108 pixels at any distance.
  if (cam->orthographic) return unitsPerLocal * static_cast<float>(m_screenH) / (2.f * std::max(0.01f, cam->orthographicSize));
  // Height of the perspective view at that distance. With a 60 degree field of view at distance 10
  // it is about 11.55 units, so 1080 pixels give about 93.5 per unit. The lower limit on dist
  // avoids dividing by zero at the camera.
  float h = 2.f * std::max(0.1f, dist) * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  return unitsPerLocal * static_cast<float>(m_screenH) / h;
}

// Only the last command can be extended. Joining an earlier one with the same texture would move
// these vertices ahead of shapes queued in between and change what covers what.
void UiRenderer::Push(const Vertex* v, size_t n, GLuint tex) {
  if (m_commands.empty() || m_commands.back().texture != tex || m_commands.back().clip.on != m_clip.on ||
      (m_clip.on && (m_commands.back().clip.x != m_clip.x || m_commands.back().clip.y != m_clip.y ||
                     m_commands.back().clip.w != m_clip.w || m_commands.back().clip.h != m_clip.h)))
    m_commands.push_back(Command{tex, m_clip, m_vertices.size(), 0});
  m_vertices.insert(m_vertices.end(), v, v + n);
  m_commands.back().count += n;
}

void UiRenderer::Quad(const Matrix4x4& m, const Rect& r, float s0, float t0, float s1, float t1, const float uv[4],
                      Color c, GLuint tex) {
  // Corners are fractions of the rectangle, and the same fractions pick the uv, so a partial quad
  // crops the picture instead of squeezing it. For s from 0 to 0.25 on a rectangle 200 wide, the
  // quad is 50 wide and shows the left quarter of the uv box.
  std::vector<Vector2> st{{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
  Vertex v[6];
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    Vector2 p = st[static_cast<size_t>(order[i])];
    Vector3 w = m.MultiplyPoint3x4({r.x + p.x * r.width, r.y + p.y * r.height, 0.f});
    v[i] = {{w.x, w.y, w.z}, {uv[0] + (uv[2] - uv[0]) * p.x, uv[1] + (uv[3] - uv[1]) * p.y}, {c.r, c.g, c.b, c.a}};
  }
  Push(v, 6, tex);
  ++m_stats.quads;
}

void UiRenderer::Polygon(const Matrix4x4& m, const Rect& r, const std::vector<Vector2>& st, const float uv[4], Color c,
                         GLuint tex) {
  // `st` is a fan around its first point: n points make n - 2 triangles. The outline must be fully
  // visible from st[0], or triangles overlap and translucent colours blend twice.
  if (st.size() < 3) return;
  std::vector<Vertex> v;
  v.reserve((st.size() - 2) * 3);
  auto make = [&](Vector2 p) {
    Vector3 w = m.MultiplyPoint3x4({r.x + p.x * r.width, r.y + p.y * r.height, 0.f});
    return Vertex{{w.x, w.y, w.z}, {uv[0] + (uv[2] - uv[0]) * p.x, uv[1] + (uv[3] - uv[1]) * p.y}, {c.r, c.g, c.b, c.a}};
  };
  for (size_t i = 1; i + 1 < st.size(); ++i) {
    v.push_back(make(st[0]));
    v.push_back(make(st[i]));
    v.push_back(make(st[i + 1]));
  }
  Push(v.data(), v.size(), tex);
  ++m_stats.quads;
}

void UiRenderer::DrawImage(const Image& image, const Matrix4x4& m, const Rect& rect) {
  Color c = WithAlpha(image.color, image.EffectiveAlpha());
  if (c.a <= 0.f) return;
  GLuint tex = SolidTexture();
  float uv[4] = {kFullUv[0], kFullUv[1], kFullUv[2], kFullUv[3]};
  Rect r = rect;
  if (const Sprite* s = image.GetSprite(); s && s->atlas) {
    const GlTexture& t = m_textures->Get(s->atlas->imagePath());
    tex = t.id;
    // The atlas's own size stands in when the texture reports none.
    float w = static_cast<float>(t.width > 0 ? t.width : s->atlas->width());
    float h = static_cast<float>(t.height > 0 ? t.height : s->atlas->height());
    if (w > 0 && h > 0) {
      uv[0] = s->rect.x / w;
      uv[2] = (s->rect.x + s->rect.width) / w;
      // uv[1] belongs to the rectangle's bottom edge and uv[3] to its top. A sprite with y 32 and
      // height 64 in a texture 256 high gets 0.375 at the bottom and 0.125 at the top.
      uv[1] = (s->rect.y + s->rect.height) / h;  // the image's rows run top first
      uv[3] = s->rect.y / h;
    }
    // Shrinks the rectangle around its centre to the sprite's proportions. A 100 by 50 sprite in a
    // 300 by 100 rectangle becomes 200 wide and moves right by 50. Fills below then work on the
    // shrunken rectangle.
    if (image.preserveAspect && s->rect.width > 0 && s->rect.height > 0 && r.width > 0 && r.height > 0) {
      float aspect = s->rect.width / s->rect.height;
      if (r.width / r.height > aspect) {
        float w2 = r.height * aspect;
        r.x += (r.width - w2) * 0.5f;
        r.width = w2;
      } else {
        float h2 = r.width / aspect;
        r.y += (r.height - h2) * 0.5f;
        r.height = h2;
      }
    }
  }
  if (image.type != ImageType::Filled) {
    Quad(m, r, 0, 0, 1, 1, uv, c, tex);
    return;
  }
  float f = Mathf::Clamp01(image.fillAmount);
  if (f <= 0.f) return;
  int origin = image.fillOrigin;
  switch (image.fillMethod) {
    case FillMethod::Horizontal:
      // Origin 1 fills from the right, any other value from the left; the vertical case does the
      // same with top and bottom.
      if (origin == 1) Quad(m, r, 1 - f, 0, 1, 1, uv, c, tex);
      else Quad(m, r, 0, 0, f, 1, uv, c, tex);
      return;
    case FillMethod::Vertical:
      if (origin == 1) Quad(m, r, 0, 1 - f, 1, 1, uv, c, tex);
      else Quad(m, r, 0, 0, 1, f, uv, c, tex);
      return;
    case FillMethod::Radial90: {
      // Corners: 0 bottom left, 1 top left, 2 top right, 3 bottom right.
      static const Vector2 corner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      static const float startCcw[4] = {0.f, -0.5f, -1.f, 0.5f};  // in half turns: along the edge swept first
      int o = std::clamp(origin, 0, 3);
      float half = Mathf::PI * 0.5f;
      float start = startCcw[o] * Mathf::PI;
      float sweep = f * half;
      // Clockwise begins at the other end of the quarter and runs back. Top left corner at half
      // fill: the start moves from straight down to pointing right, and the sweep is minus 45
      // degrees, so the wedge hangs from the top edge.
      if (image.fillClockwise) {
        start += half;
        sweep = -sweep;
      }
      Polygon(m, r, Sector(corner[o], start, sweep), uv, c, tex);
      return;
    }
    case FillMethod::Radial180: {
      // Edges: 0 bottom, 1 left, 2 top, 3 right.
      static const Vector2 mid[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      // Again in half turns: the direction along the origin edge from which a counterclockwise
      // half turn passes through the inside of the rectangle.
      static const float startCcw[4] = {0.f, -0.5f, 1.f, 0.5f};
      int o = std::clamp(origin, 0, 3);
      float start = startCcw[o] * Mathf::PI;
      float sweep = f * Mathf::PI;
      if (image.fillClockwise) {
        start += Mathf::PI;
        sweep = -sweep;
      }
      Polygon(m, r, Sector(mid[o], start, sweep), uv, c, tex);
      return;
    }
    case FillMethod::Radial360: {
      // Starts pointing at the origin edge: 0 bottom, 1 right, 2 top, 3 left.
      static const float startAngle[4] = {-0.5f, 0.f, 0.5f, 1.f};
      int o = std::clamp(origin, 0, 3);
      float sweep = f * 2.f * Mathf::PI * (image.fillClockwise ? -1.f : 1.f);
      Polygon(m, r, Sector({0.5f, 0.5f}, startAngle[o] * Mathf::PI, sweep), uv, c, tex);
      return;
    }
  }
}

void UiRenderer::DrawText(const Text& text, const Matrix4x4& m, const Rect& r, bool screenSpace) {
  if (!m_font || !m_font->isOpen()) return;
  Color c = WithAlpha(text.color, text.EffectiveAlpha());
  // A text holding the caret continues even when fully transparent, so the input still shows where
  // typing goes.
  bool caret = m_caretTexts.count(&text) > 0;
  if (c.a <= 0.f && !caret) return;
  float scale = PixelScale(m, screenSpace);
  // The key is the Text's address. If a new Text takes over an address, the comparison below still
  // sees any difference in content, size, alignment, rectangle or scale and lays it out again.
  CachedText& ct = m_textCache[&text];
  ct.used = true;
  // The generation is part of the test because the stored quads hold atlas uvs, which stop being
  // valid once the atlas starts over. Scale changes of up to 0.001 reuse the old layout.
  if (ct.generation != m_font->generation() || ct.text != text.text || ct.fontSize != text.fontSize ||
      ct.alignment != text.alignment || !(ct.rect == r) || std::fabs(ct.pixelScale - scale) > 1e-3f) {
    ct.text = text.text;
    ct.fontSize = text.fontSize;
    ct.alignment = text.alignment;
    ct.rect = r;
    ct.pixelScale = scale;
    TextLayoutOptions o;
    o.fontSize = text.fontSize;
    o.pixelScale = scale;
    o.alignment = text.alignment;
    int before = m_font->generation();
    LayoutText(*m_font, text.text, r, o, ct.layout);
    // Rasterising may have started the atlas over halfway: lay out again on the new atlas.
    if (m_font->generation() != before) LayoutText(*m_font, text.text, r, o, ct.layout);
    ct.generation = m_font->generation();
  }
  GLuint tex = m_font->texture();
  for (const TextLayout::Quad& q : ct.layout.quads) {
    float uv[4] = {q.u0, q.v0, q.u1, q.v1};
    Rect g(q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0);
    Quad(m, g, 0, 0, 1, 1, uv, q.box ? WithAlpha(c, c.a * 0.5f) : c, tex);
  }
  ++m_stats.texts;
  // Visible for the first 0.6 of every second.
  if (caret && std::fmod(Time::unscaledTime(), 1.f) < 0.6f) {
    float h = ct.layout.lineHeight * 0.9f;
    // The bar is 8 percent of the font size wide and at least 1 local unit: size 24 gives 1.92.
    float w = std::max(1.f, static_cast<float>(text.fontSize) * 0.08f);
    Rect cr(ct.layout.caret.x + w * 0.5f, ct.layout.caret.y + ct.layout.lineHeight * 0.05f, w, h);
    Quad(m, cr, 0, 0, 1, 1, kFullUv, WithAlpha(text.color, std::max(0.6f, text.EffectiveAlpha())), SolidTexture());
  }
}

void UiRenderer::DrawRawImage(const RawImage& image, const Matrix4x4& m, const Rect& rect) {
  Color c = WithAlpha(image.color, image.EffectiveAlpha());
  if (c.a <= 0.f || image.texture.empty()) return;
  const GlTexture& t = m_textures->Get(image.texture);
  const Rect& u = image.uvRect;
  // Render targets hold their rows bottom first, image files top first.
  const bool bottomFirst = m_textures->IsRenderTarget(image.texture);
  // In a file image v is mirrored: a uvRect with y 0.5 and height 0.5 runs from v 0.5 at the
  // bottom to 0 at the top, which is the picture's upper half.
  float uv[4] = {u.x, bottomFirst ? u.y : 1.f - u.y, u.x + u.width, bottomFirst ? u.y + u.height : 1.f - (u.y + u.height)};
  Quad(m, rect, 0, 0, 1, 1, uv, c, t.id);
}

void UiRenderer::DrawRadar(const RadarChart& chart, const Matrix4x4& m) {
  Color c = WithAlpha(chart.color, chart.EffectiveAlpha());
  if (c.a <= 0.f) return;
  const auto& pts = chart.points();
  if (pts.size() < 3) return;
  // The points are local coordinates: a unit rectangle maps them straight through.
  std::vector<Vector2> fan{{0, 0}};
  for (Vector2 p : pts) fan.push_back(p);
  fan.push_back(pts.front());
  Polygon(m, Rect(0, 0, 1, 1), fan, kFullUv, c, SolidTexture());
}

// `r` is null for objects without a layout rectangle; the slider and toggle then use a fixed size
// around the object's origin, and the dropdown arrow is left out.
void UiRenderer::DrawWidgetLooks(SceneObject& o, const Matrix4x4& m, const Rect* r) {
  GLuint white = SolidTexture();
  if (auto* s = o.GetComponent<Slider>(); s && s->isActiveAndEnabled() && !s->fillRect && !s->handleRect) {
    // A bare slider (the loading bar): track and fill over its rectangle.
    Rect rr = r ? *r : Rect(-240.f, -6.f, 480.f, 12.f);
    float alpha = 1.f;
    // These boxes have no graphic to ask for EffectiveAlpha, so group alphas are multiplied up the
    // parent chain here. A group that ignores its parents still counts itself before the loop
    // stops: 0.5 inside 0.8 gives 0.4, or 0.5 if the inner one ignores parents.
    for (const SceneObject* p = &o; p; p = p->transform().parent() ? p->transform().parent()->gameObject() : nullptr)
      if (auto* g = p->GetComponent<CanvasGroup>()) {
        alpha *= g->alpha;
        if (g->ignoreParentGroups) break;
      }
    float t = s->normalizedValue();
    Quad(m, rr, 0, 0, 1, 1, kFullUv, Color(0.1f, 0.12f, 0.16f, 0.9f * alpha), white);
    switch (s->direction) {
      case SliderDirection::LeftToRight: Quad(m, rr, 0, 0, t, 1, kFullUv, Color(0.35f, 0.75f, 1.f, alpha), white); break;
      case SliderDirection::RightToLeft: Quad(m, rr, 1 - t, 0, 1, 1, kFullUv, Color(0.35f, 0.75f, 1.f, alpha), white); break;
      case SliderDirection::BottomToTop: Quad(m, rr, 0, 0, 1, t, kFullUv, Color(0.35f, 0.75f, 1.f, alpha), white); break;
      case SliderDirection::TopToBottom: Quad(m, rr, 0, 1 - t, 1, 1, kFullUv, Color(0.35f, 0.75f, 1.f, alpha), white); break;
    }
  }
  if (auto* t = o.GetComponent<Toggle>(); t && t->isActiveAndEnabled() && !t->graphic) {
    // A toggle without a check mark of its own: a box at its left, filled while on.
    float side = r ? std::min(r->height, 28.f) : 24.f;
    Rect box = r ? Rect(r->x, r->y + (r->height - side) * 0.5f, side, side) : Rect(-side / 2, -side / 2, side, side);
    Quad(m, box, 0, 0, 1, 1, kFullUv, Color(0.85f, 0.9f, 1.f, 0.9f), white);
    // Painted over the first box, this leaves a frame 12 percent of the side wide, 2.88 for a side
    // of 24. The order of the three quads matters, since later ones cover earlier ones.
    Quad(m, box, 0.12f, 0.12f, 0.88f, 0.88f, kFullUv, Color(0.1f, 0.12f, 0.16f, 1.f), white);
    if (t->isOn) Quad(m, box, 0.25f, 0.25f, 0.75f, 0.75f, kFullUv, Color(0.35f, 0.75f, 1.f, 1.f), white);
  }
  if (auto* d = o.GetComponent<Dropdown>(); d && d->isActiveAndEnabled() && r && r->width > 0 && r->height > 0) {
    // The arrow on the right of a closed list.
    float s = std::min(r->height * 0.3f, 14.f);
    // The arrow's centre sits one and a half arrow widths from the right edge: a height of 30
    // gives s 9 and a centre 13.5 from the edge. Over the unit rectangle the triangle's points are
    // plain local coordinates.
    float cx = r->xMax() - s * 1.5f, cy = r->y + r->height * 0.5f;
    Rect unit(0, 0, 1, 1);
    std::vector<Vector2> tri = d->isExpanded() ? std::vector<Vector2>{{cx - s * 0.5f, cy - s * 0.3f}, {cx, cy + s * 0.3f}, {cx + s * 0.5f, cy - s * 0.3f}}
                                               : std::vector<Vector2>{{cx - s * 0.5f, cy + s * 0.3f}, {cx + s * 0.5f, cy + s * 0.3f}, {cx, cy - s * 0.3f}};
    Polygon(m, unit, tri, kFullUv, Color(0.85f, 0.9f, 1.f, 1.f), white);
  }
}

// Draws an object's own components, then its widget looks, then its children, so children cover
// their parent. `clip` is passed by value: a mask narrows it for its own subtree and leaves
// siblings alone.
void UiRenderer::Walk(SceneObject& o, Clip clip, bool screenSpace) {
  // Skips the whole subtree, not just this object.
  if (!o.activeSelf() || o.destroyPending()) return;
  std::optional<Rect> rect = UILayout::LocalRect(o);
  if (auto* mask = o.GetComponent<RectMask2D>(); mask && mask->isActiveAndEnabled() && screenSpace) {
    if (auto wr = UILayout::WorldRect(o)) {
      // Rounded outwards so partly covered pixels stay visible: 10.3 to 20.2 becomes 10 to 21.
      int x0 = static_cast<int>(std::floor(wr->x)), y0 = static_cast<int>(std::floor(wr->y));
      int x1 = static_cast<int>(std::ceil(wr->xMax())), y1 = static_cast<int>(std::ceil(wr->yMax()));
      // Nested masks intersect, so an inner mask can never show more than the outer one.
      if (clip.on) {
        x0 = std::max(x0, clip.x), y0 = std::max(y0, clip.y);
        x1 = std::min(x1, clip.x + clip.w), y1 = std::min(y1, clip.y + clip.h);
      }
      // Masks that do not overlap would give negative sizes, which glScissor rejects; they become
      // 0 and the subtree is skipped.
      clip = {true, x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
      if (clip.w == 0 || clip.h == 0) return;  // nothing inside shows
    }
  }
  // Push reads the clip from m_clip, so it must be set before anything of this object is drawn.
  m_clip = clip;
  Matrix4x4 m = LocalToWorldMatrix(o.transform());
  for (const auto& comp : o.components()) {
    Component* c = comp.get();
    if (!c->isActiveAndEnabled()) continue;
    if (auto* img = dynamic_cast<Image*>(c)) {
      if (rect) DrawImage(*img, m, *rect);
    } else if (auto* txt = dynamic_cast<Text*>(c)) {
      // Texts are drawn even without a layout rectangle, from an empty one at the origin, whereas
      // images need a rectangle to fill.
      DrawText(*txt, m, rect ? *rect : Rect(0, 0, 0, 0), screenSpace);
    } else if (auto* radar = dynamic_cast<RadarChart*>(c)) {
      DrawRadar(*radar, m);
    } else if (auto* raw = dynamic_cast<RawImage*>(c)) {
      if (rect) DrawRawImage(*raw, m, *rect);
    }
  }
  DrawWidgetLooks(o, m, rect ? &*rect : nullptr);
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) Walk(*t.GetChild(i)->gameObject(), clip, screenSpace);
  m_clip = clip;
}

// Uploads the collected vertices, draws the commands in order and empties both lists for the next
// pass.
void UiRenderer::Flush(const Matrix4x4& viewProj, int screenWidth, int screenHeight, bool depthTest) {
  if (m_vertices.empty()) {
    m_commands.clear();
    return;
  }
  glBindVertexArray(m_vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
  size_t bytes = m_vertices.size() * sizeof(Vertex);
  // Grows with half as much again to spare, so a slowly growing UI does not change the buffer size
  // each time.
  if (bytes > m_capacity) m_capacity = bytes + bytes / 2;
  // Asking for new storage with no data lets the driver keep the old contents for draws still in
  // progress instead of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_capacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_vertices.data());
  m_program.Use();
  glUniformMatrix4fv(m_program.Loc("uViewProj"), 1, GL_FALSE, viewProj.m);
  glUniform1i(m_program.Loc("uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_BLEND);
  // Alpha has its own factors so coverage adds up in the target: 0.5 over 0.5 gives 0.75, where
  // the colour factors would give 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Fans wind either way depending on the fill direction, so culling would drop some of them.
  glDisable(GL_CULL_FACE);
  if (depthTest) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  // Translucent quads must not write depth, or they would hide what is drawn behind them later.
  glDepthMask(GL_FALSE);
  glViewport(0, 0, screenWidth, screenHeight);
  for (const Command& c : m_commands) {
    if (c.clip.on) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(c.clip.x, c.clip.y, c.clip.w, c.clip.h);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, c.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(c.first), static_cast<GLsizei>(c.count));
    ++m_stats.drawCalls;
  }
  // Puts GL into a fixed state rather than the one found on entry. The scissor and depth mask
  // matter most, since both also limit glClear.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  m_vertices.clear();
  m_commands.clear();
}

// Must run before Walk: PixelScale reads m_screenH, and the caret set is rebuilt so it holds no
// Text from an earlier pass.
void UiRenderer::BeginPass(int screenWidth, int screenHeight) {
  m_screenW = screenWidth;
  m_screenH = screenHeight;
  // The focused input shows its caret on the text it fills.
  m_caretTexts.clear();
  if (auto* es = EventSystem::current())
    if (SceneObject* sel = es->currentSelectedGameObject())
      if (auto* field = sel->GetComponent<InputField>(); field && field->isFocused())
        if (Text* t = field->textComponent.get()) m_caretTexts.insert(t);
  m_clip = {};
}

void UiRenderer::RenderCanvas(Canvas& canvas, const Matrix4x4& viewProj, int screenWidth, int screenHeight) {
  if (!m_textures) return;
  // Walk reads rectangles from the layout, so the layout has to be current first.
  UILayout::EnsureUpdated();
  BeginPass(screenWidth, screenHeight);
  bool screen = canvas.isScreenSpace();
  Walk(*canvas.gameObject(), Clip{}, screen);
  Flush(viewProj, screenWidth, screenHeight, !screen);
  ++m_stats.canvases;
}

// All canvases of a pass share one projection, so their quads go out together, in drawing order.
void UiRenderer::RenderWorldCanvases(const Matrix4x4* viewProj, int screenWidth, int screenHeight) {
  auto* es = EventSystem::current();
  if (!es || !viewProj || !m_textures) return;
  UILayout::EnsureUpdated();
  BeginPass(screenWidth, screenHeight);
  for (Canvas* c : es->RootCanvasesInDrawOrder())
    if (!c->isScreenSpace()) {
      Walk(*c->gameObject(), Clip{}, false);
      ++m_stats.canvases;
    }
  Flush(*viewProj, screenWidth, screenHeight, true);
}

void UiRenderer::RenderScreenCanvases(int screenWidth, int screenHeight) {
  auto* es = EventSystem::current();
  if (!es || !m_textures) return;
  UILayout::EnsureUpdated();
  // One unit is one pixel with the origin at the bottom left, the same space glScissor uses, so
  // mask rectangles need no conversion.
  Matrix4x4 ortho = Matrix4x4::Ortho(0.f, static_cast<float>(screenWidth), 0.f, static_cast<float>(screenHeight), -10000.f,
                                     10000.f);
  BeginPass(screenWidth, screenHeight);
  for (Canvas* c : es->RootCanvasesInDrawOrder())
    if (c->isScreenSpace()) {
      Walk(*c->gameObject(), Clip{}, true);
      ++m_stats.canvases;
    }
  Flush(ortho, screenWidth, screenHeight, false);
  // Layouts of texts that went away are dropped.
  for (auto it = m_textCache.begin(); it != m_textCache.end();) {
    if (!it->second.used) it = m_textCache.erase(it);
    else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace engine
