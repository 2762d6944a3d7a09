#pragma once
// Things the UI draws: text, images (sprites from atlases) and the radar chart. Each is a
// Graphic: it has a colour and may catch pointers (raycastTarget) inside its object's rectangle.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class SpriteAtlas;
struct Sprite;

class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;

  // Colour alpha times the alpha of every canvas group above (as drawn).
  float EffectiveAlpha() const;
  // Bumped whenever what the graphic draws changes through its setters; renderers rebuild then.
  int version() const { return m_version; }
  void SetDirty() { ++m_version; }

 private:
  int m_version = 0;
};

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

// Text is shown exactly as it stands: "\n" (a newline character) breaks the line and nothing else
// is interpreted, so texts from other players can never carry markup.
class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 24;
  int alignment = 4;  // a TextAnchor: 0..8, rows top to bottom, columns left to right

  void setText(std::string t) { text = std::move(t); SetDirty(); }
  // The lines as drawn ("\r\n" counts as one break).
  std::vector<std::string> lines() const;
  TextAnchor anchor() const { return static_cast<TextAnchor>(alignment < 0 || alignment > 8 ? 4 : alignment); }
};

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

class Image : public Graphic {
 public:
  std::string atlas;   // resource path of the sprite atlas, e.g. "AtlasSprite/BattleUI"
  std::string sprite;  // sprite name in that atlas; empty draws a plain colour quad
  float fillAmount = 1.f;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 bottom, 1 right, 2 top, 3 left
  bool fillClockwise = true;
  bool preserveAspect = false;

  // Shows the named sprite of the atlas; a missing atlas or name leaves the image without sprite
  // (false).
  bool SetSprite(const std::string& atlasPath, const std::string& name);
  bool SetSprite(const Sprite* s);
  void ClearSprite();
  // The sprite shown, or none.
  const Sprite* GetSprite() const;
  void setFillAmount(float f) { fillAmount = Mathf::Clamp01(f); SetDirty(); }
  void setColor(Color c) { color = c; SetDirty(); }

 private:
  mutable std::shared_ptr<const SpriteAtlas> m_atlasCache;
};

// A whole texture by name: a camera's render target (the mini-map) or an image file under
// resources/. uvRect picks the part shown, in texture coordinates with v rising upwards.
class RawImage : public Graphic {
 public:
  std::string texture;
  Rect uvRect = Rect(0.f, 0.f, 1.f, 1.f);

  void setTexture(std::string name) { texture = std::move(name); SetDirty(); }
};

// A six-axis radar chart: value i (0..1) is drawn along axis i, axis 0 straight up and the others
// clockwise every 60 degrees, from the rectangle's centre out to the inscribed circle's radius.
class RadarChart : public Graphic {
 public:
  static constexpr int kAxes = 6;
  std::vector<float> values = std::vector<float>(kAxes, 0.f);

  void SetValue(int axis, float value);
  float GetValue(int axis) const;
  // Recomputes the polygon from the values.
  void Redraw();
  // Corner i of the polygon in the object's local space, as of the last Redraw.
  const std::vector<Vector2>& points() const { return m_points; }
  // The end of axis i at full value.
  Vector2 AxisEnd(int axis) const;

 private:
  std::vector<Vector2> m_points = std::vector<Vector2>(kAxes);
};

}  // namespace engine
