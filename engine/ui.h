#pragma once
// UI components. The desktop layer draws them; the game and tests read and set their state.
#include <string>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

enum class CanvasRenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
};

// Text shown as it stands: texts from other players are never read as markup.
class Text : public Component {
 public:
  std::string text;
  int fontSize = 24;
  Color color = Color::white();
  int alignment = 4;  // 0..8, rows top to bottom, columns left to right; 4 = middle centre
};

class Image : public Component {
 public:
  std::string atlas;
  std::string sprite;
  Color color = Color::white();
  float fillAmount = 1.f;
  bool raycastTarget = true;
};

class Slider : public Component {
 public:
  float minValue = 0.f;
  float maxValue = 1.f;
  float value() const { return m_value; }
  void setValue(float v) { m_value = Mathf::Clamp(v, minValue, maxValue); }
  float m_value = 0.f;
};

}  // namespace engine
