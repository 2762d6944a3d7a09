/*
 * Keeps floating HUD pieces off the fixed ones by comparing plain rectangles. The caller gathers
 * the rectangles of the fixed pieces shown at that moment, then passes that list with each
 * floating piece; the piece is measured with its children, a vertical shift is searched for, and
 * its transform is moved. Nothing is stored between calls, so the list is a snapshot that goes
 * stale once a panel opens, closes or moves. The overlap tests also work alone, as when the radar
 * slides its arrows along their ring.
 */
#include "battle/hud_free_area.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_scene.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "battle/ui_joystic.h"
#include "battle/ui_skill_icon.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "ui/ui_rank_info.h"

namespace hud_free_area {
namespace {

void AddShown(std::vector<engine::Rect>& out, const engine::SceneObject* o) {
  if (!o || !o->activeInHierarchy()) return;
  // Empty rectangles are dropped because the overlap test would still count them: one of zero
  // width at x = 50 "overlaps" a piece spanning 0 to 100.
  if (auto r = engine::UILayout::WorldRect(*o); r && r->width > 0.f && r->height > 0.f) out.push_back(*r);
}

template <typename T>
void AddShown(std::vector<engine::Rect>& out, const engine::Ref<T>& c) {
  if (const T* comp = c.get()) AddShown(out, comp->gameObject());
}

// A text's box, or the box it sits in (the timer's and the kill count's frames).
void AddBoxOf(std::vector<engine::Rect>& out, const engine::Ref<engine::Text>& text) {
  const engine::Text* t = text.get();
  if (!t) return;
  const engine::Transform* parent = t->transform().parent();
  // The parent counts as the frame only when it carries an Image; a plain layout parent could be
  // far larger than the text and block too much.
  const engine::SceneObject* box = parent && parent->gameObject()->GetComponent<engine::Image>() ? parent->gameObject()
                                                                                                 : t->gameObject();
  AddShown(out, box);
}

}  // namespace

bool Drawn() {
  const engine::RenderSystem* rs = engine::RenderSystem::Current();
  return rs && rs->drawn();
}

std::vector<engine::Rect> BlockedRects(const BattleScene& s) {
  std::vector<engine::Rect> out;
  AddShown(out, s.panel_myInfo.get());
  AddShown(out, s.uiEnemyInfo);
  AddShown(out, s.uiCoreInfo);
  for (const auto& row : s.topRankList) AddShown(out, row);
  AddBoxOf(out, s.timeLimitText);
  AddBoxOf(out, s.killUnitCount);
  AddShown(out, s.btn_close.get());
  AddShown(out, s.radarControl);
  AddShown(out, s.defenseGoalTextObj.get());
  AddBoxOf(out, s.defenseWaveText);
  AddBoxOf(out, s.defenseRemainEnemyText);
  AddShown(out, s.attackSkill);
  for (const auto& icon : s.skillIconList) AddShown(out, icon);
  AddShown(out, s.ammoCountText);
  // The sticks too: an arrow or a plate on a stick hides what the thumb is doing.
  AddShown(out, s.moveJoystic);
  AddShown(out, s.attackJoystic);
  AddShown(out, s.helpHint);
  AddShown(out, s.helpPanel.get());  // while the key help is open
  AddShown(out, s.tutorial_panel.get());  // the guided steps' messages
  return out;
}

std::optional<engine::Rect> PieceRect(const engine::SceneObject& piece) {
  std::optional<engine::Rect> box;
  auto add = [&](const engine::SceneObject& o) {
    auto r = engine::UILayout::WorldRect(o);
    if (!r || r->width <= 0.f || r->height <= 0.f) return;
    if (!box) {
      box = *r;
      return;
    }
    // Grows the box to the union through its corners, as a Rect holds a size: x 10 to 50 joined
    // with 40 to 90 gives x 10, width 80.
    const float x0 = std::min(box->xMin(), r->xMin()), y0 = std::min(box->yMin(), r->yMin());
    const float x1 = std::max(box->xMax(), r->xMax()), y1 = std::max(box->yMax(), r->yMax());
    box = engine::Rect(x0, y0, x1 - x0, y1 - y0);
  };
  add(piece);
  piece.ForEachComponentInChildren<engine::Graphic>([&](engine::Graphic* g) {
    if (g->isActiveAndEnabled()) add(*g->gameObject());
  });
  return box;
}

// Strict comparisons, so rectangles that merely share an edge do not overlap.
bool Overlaps(const engine::Rect& a, const engine::Rect& b) {
  return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

bool IsClear(const engine::Rect& r, const std::vector<engine::Rect>& blocked) {
  return std::none_of(blocked.begin(), blocked.end(), [&](const engine::Rect& b) { return Overlaps(r, b); });
}

std::optional<float> VerticalShiftToClear(const engine::Rect& r, const std::vector<engine::Rect>& blocked,
                                          float screenHeight) {
  if (IsClear(r, blocked)) return 0.f;
  // Candidates: just above or just below each blocked rectangle the piece meets in x.
  std::vector<float> shifts;
  for (const engine::Rect& b : blocked) {
    // A vertical move cannot bring the piece into a rectangle it misses in x, so that one gives no
    // candidates.
    if (!(r.xMin() < b.xMax() && b.xMin() < r.xMax())) continue;
    // The extra pixel leaves a gap. A piece at y 100 to 140 against a block at 120 to 200 gets
    // +101 (201 to 241) and -21 (79 to 119); the shorter -21 is tried first.
    shifts.push_back(b.yMax() - r.yMin() + 1.f);
    shifts.push_back(b.yMin() - r.yMax() - 1.f);
  }
  std::sort(shifts.begin(), shifts.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  for (float dy : shifts) {
    engine::Rect moved(r.x, r.y + dy, r.width, r.height);
    if (moved.yMin() < 0.f || moved.yMax() > screenHeight) continue;
    // Tested against the whole list again, since leaving one rectangle can land the piece in
    // another.
    if (IsClear(moved, blocked)) return dy;
  }
  return std::nullopt;
}

bool MoveClear(engine::SceneObject& piece, const std::vector<engine::Rect>& blocked, float screenHeight) {
  if (blocked.empty()) return true;
  std::optional<engine::Rect> r = PieceRect(piece);
  if (!r) return true;
  std::optional<float> dy = VerticalShiftToClear(*r, blocked, screenHeight);
  if (!dy) return false;
  if (*dy != 0.f) {
    engine::Vector3 p = piece.transform().position();
    // The shift is added to the world position as it is, so rectangles and positions must share
    // one scale.
    piece.transform().setPosition({p.x, p.y + *dy, p.z});
  }
  return true;
}

}  // namespace hud_free_area
