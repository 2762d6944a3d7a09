#pragma once
// Layout checks for screen tests: texts that overlap each other or do not fit their rectangle, and
// panels that overlap, computed from the laid-out UI (screen pixels), not from a picture. A text's
// ink box is estimated from its lines, font size and alignment: full-width scripts (Hangul, kana,
// CJK) take one em per character, Latin about half an em, which errs on the wide side for the UI
// font.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"

namespace uicheck {

inline bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

// Width of a line in ems.
inline float LineEms(const std::string& s) {
  float ems = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    int n = 1;
    if (c >= 0xF0) { cp = c & 0x07; n = 4; }
    else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
    else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (IsWide(cp)) ems += 1.f;
    else if (cp == ' ') ems += 0.3f;
    else if (cp >= 'A' && cp <= 'Z') ems += 0.65f;
    else if (cp < 0x80) ems += 0.55f;
    else ems += 0.6f;
  }
  return ems;
}

inline std::string PathOf(const engine::SceneObject& o) {
  std::string path = o.name();
  for (engine::Transform* p = o.transform().parent(); p; p = p->parent()) path = p->gameObject()->name() + "/" + path;
  return path;
}

inline bool Overlap(const engine::Rect& a, const engine::Rect& b, float tolerance) {
  return a.xMin() + tolerance < b.xMax() && b.xMin() + tolerance < a.xMax() && a.yMin() + tolerance < b.yMax() &&
         b.yMin() + tolerance < a.yMax();
}

struct TextBox {
  const engine::Text* text;
  std::string path;
  engine::Rect rect;  // the text's own rectangle, screen pixels
  engine::Rect ink;   // where its lines are drawn, screen pixels
};

// The ink box of a visible, non-empty text; none for hidden, empty or unlaid texts. With `clip`,
// the box is cut to the masks above the text, and none when it lies outside one.
inline std::optional<TextBox> MeasureText(const engine::Text& t, bool clip = true) {
  if (!t.isActiveAndEnabled() || t.text.empty() || t.EffectiveAlpha() <= 0.01f) return std::nullopt;
  const engine::SceneObject& o = *t.gameObject();
  std::optional<engine::Rect> world = engine::UILayout::WorldRect(o);
  std::optional<engine::Rect> local = engine::UILayout::LocalRect(o);
  if (!world || !local || local->width <= 0 || local->height <= 0) return std::nullopt;
  float scale = world->width / local->width;
  float em = t.fontSize * scale;
  std::vector<std::string> lines = t.lines();
  float w = 0;
  for (const std::string& l : lines) w = std::max(w, LineEms(l) * em);
  float h = lines.size() * em * 1.2f;
  int a = static_cast<int>(t.anchor());
  int col = a % 3, row = a / 3;  // rows top to bottom
  float x = col == 0 ? world->xMin() : col == 1 ? world->center().x - w / 2 : world->xMax() - w;
  float y = row == 0 ? world->yMax() - h : row == 1 ? world->center().y - h / 2 : world->yMin();
  engine::Rect ink(x, y, w, h);
  // A mask above (a scroll view's clipping) cuts what is drawn; a text wholly outside it is not
  // seen at all.
  for (engine::Transform* p = clip ? o.transform().parent() : nullptr; p; p = p->parent()) {
    const engine::RectMask2D* mask = p->gameObject()->GetComponent<engine::RectMask2D>();
    if (!mask || !mask->isActiveAndEnabled()) continue;
    std::optional<engine::Rect> clip = engine::UILayout::WorldRect(*p->gameObject());
    if (!clip) continue;
    const float x0 = std::max(ink.xMin(), clip->xMin()), x1 = std::min(ink.xMax(), clip->xMax());
    const float y0 = std::max(ink.yMin(), clip->yMin()), y1 = std::min(ink.yMax(), clip->yMax());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    ink = engine::Rect(x0, y0, x1 - x0, y1 - y0);
  }
  return TextBox{&t, PathOf(o), *world, ink};
}

inline std::vector<TextBox> VisibleTexts(const engine::SceneObject& root) {
  std::vector<TextBox> out;
  for (engine::Text* t : root.GetComponentsInChildren<engine::Text>())
    if (auto box = MeasureText(*t)) out.push_back(*box);
  return out;
}

// Every fault found, one line each: texts whose ink overlaps another's, texts wider or taller than
// their rectangle (by more than `tolerance` pixels), and pairs of the given panels that overlap.
inline std::vector<std::string> LayoutFaults(const engine::SceneObject& root,
                                             const std::vector<const engine::SceneObject*>& panels = {},
                                             float tolerance = 1.f) {
  engine::Canvas::ForceUpdateCanvases();
  std::vector<std::string> faults;
  std::vector<TextBox> texts = VisibleTexts(root);
  for (const TextBox& b : texts) {
    // Measured on the whole text: clipping by a mask does not make a text fit.
    const std::optional<TextBox> whole = MeasureText(*b.text, false);
    const engine::Rect ink = whole ? whole->ink : b.ink;
    if (ink.width > b.rect.width + tolerance || ink.height > b.rect.height + tolerance)
      faults.push_back("text does not fit: " + b.path + " \"" + b.text->text + "\"");
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (Overlap(texts[i].ink, texts[j].ink, tolerance))
        faults.push_back("texts overlap: " + texts[i].path + " \"" + texts[i].text->text + "\" and " + texts[j].path +
                         " \"" + texts[j].text->text + "\"");
  std::vector<std::pair<const engine::SceneObject*, engine::Rect>> boxes;
  for (const engine::SceneObject* p : panels) {
    if (!p || !p->activeInHierarchy()) continue;
    if (auto r = engine::UILayout::WorldRect(*p)) boxes.emplace_back(p, *r);
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (Overlap(boxes[i].second, boxes[j].second, tolerance))
        faults.push_back("panels overlap: " + PathOf(*boxes[i].first) + " and " + PathOf(*boxes[j].first));
  return faults;
}

}  // namespace uicheck
