/*
 * Works out what graphics show: effective alpha, text lines, the sprite behind an atlas path and
 * name, and the radar polygon. Image keeps the names as its state and looks the sprite up through
 * a cached atlas. RadarChart keeps values and polygon apart, so Redraw must follow SetValue before
 * points() shows the change.
 */
#include "engine/ui_graphics.h"

#include <cmath>

#include "engine/sprite_atlas.h"
#include "engine/ui_rect.h"

namespace engine {

float Graphic::EffectiveAlpha() const {
  float a = color.a;
  for (const SceneObject* o = gameObject(); o; o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr) {
    if (auto* g = o->GetComponent<CanvasGroup>()) {
      a *= g->alpha;
      // The alpha of this group has already counted: colour 0.8 under a group of 0.5 that ignores
      // its parents gives 0.4, whatever lies above.
      if (g->ignoreParentGroups) break;
    }
  }
  return a;
}

// There is at least one line, even for empty text, and a final newline adds an empty one:
// "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string> Text::lines() const {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

bool Image::SetSprite(const std::string& atlasPath, const std::string& name) {
  atlas = atlasPath;
  m_atlasCache = SpriteAtlas::Load(atlasPath);
  bool found = m_atlasCache && m_atlasCache->GetSprite(name);
  sprite = found ? name : std::string();
  SetDirty();
  return found;
}

bool Image::SetSprite(const Sprite* s) {
  if (!s || !s->atlas) {
    ClearSprite();
    return false;
  }
  return SetSprite(s->atlas->path(), s->name);
}

void Image::ClearSprite() {
  sprite.clear();
  SetDirty();
}

const Sprite* Image::GetSprite() const {
  if (sprite.empty() || atlas.empty()) return nullptr;
  // The atlas field can be written directly, so the cache counts only while its path matches.
  if (!m_atlasCache || m_atlasCache->path() != atlas) m_atlasCache = SpriteAtlas::Load(atlas);
  return m_atlasCache ? m_atlasCache->GetSprite(sprite) : nullptr;
}

void RadarChart::SetValue(int axis, float value) {
  if (axis < 0 || axis >= kAxes) return;
  if (values.size() < static_cast<size_t>(kAxes)) values.resize(kAxes, 0.f);
  values[static_cast<size_t>(axis)] = Mathf::Clamp01(value);
}

float RadarChart::GetValue(int axis) const {
  if (axis < 0 || static_cast<size_t>(axis) >= values.size() || axis >= kAxes) return 0.f;
  return values[static_cast<size_t>(axis)];
}

Vector2 RadarChart::AxisEnd(int axis) const {
  Rect r = UILayout::LocalRect(*gameObject()).value_or(Rect{});
  Vector2 c = r.center();
  float radius = std::fmin(r.width, r.height) * 0.5f;
  // Angles run counterclockwise, hence the minus: axis 1 lies at 30 degrees, which in a 200 by 100
  // rectangle (radius 50) ends about 43.3 right of and 25 above the centre.
  float a = (90.f - 60.f * static_cast<float>(axis)) * Mathf::Deg2Rad;
  return {c.x + std::cos(a) * radius, c.y + std::sin(a) * radius};
}

void RadarChart::Redraw() {
  Rect r = UILayout::LocalRect(*gameObject()).value_or(Rect{});
  Vector2 c = r.center();
  m_points.assign(kAxes, c);
  for (int i = 0; i < kAxes; ++i) {
    Vector2 end = AxisEnd(i);
    // The values vector is public, so entries set without SetValue may lie outside 0..1.
    float v = Mathf::Clamp01(GetValue(i));
    m_points[static_cast<size_t>(i)] = c + (end - c) * v;
  }
  SetDirty();
}

}  // namespace engine
