#include "battle/radar_control.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <string>

#include "battle/battle_scene.h"
#include "battle/hud_free_area.h"
#include "engine/screen.h"
#include "engine/camera.h"
#include "engine/object_template.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(RadarControl) {
  t.Field("center", &RadarControl::center)
      .Field("battleScene", &RadarControl::battleScene)
      .Field("radius", &RadarControl::radius)
      .Field("resolutionValue", &RadarControl::resolutionValue)
      .Field("mapScale", &RadarControl::mapScale);
}

ENGINE_REGISTER_COMPONENT(UIArrowObj) {
  t.Field("arrowObj", &UIArrowObj::arrowObj)
      .Field("distText", &UIArrowObj::distText)
      .Field("alphaImages", &UIArrowObj::alphaImages)
      .Field("imageColor", &UIArrowObj::imageColor);
}

ENGINE_REGISTER_COMPONENT(UIArrowController) {
  t.Field("canvas", &UIArrowController::canvas).Field("center", &UIArrowController::center);
}

namespace {

constexpr int kPoolStep = 20;
constexpr int kArrowCount = 20;
constexpr float kArrowMinDist = 10.f, kArrowMaxDist = 40.f;
constexpr float kRimMaxDist = 80.f;
// Screen width in pixels over this is the radar's pixels per world unit.
constexpr float kMapScaleDivisor = 384.f;
constexpr float kDegToRad = 3.14159265358979f / 180.f;
// The arrows' ring stays this share of the screen height inside the screen's edge.
constexpr float kArrowRingMargin = 0.1f;
// An arrow that would cover the fixed HUD or another arrow slides along the ring in these steps.
constexpr float kArrowSlideDegrees = 5.f;
constexpr int kArrowSlideSteps = 8;

// Adds up to `count` hidden markers under the centre. It adds none without a centre and stops at
// the first failed instantiation, so callers must compare the list size to know whether it grew.
void AddMarkers(engine::SceneObject* center, const char* path, int count,
                std::vector<engine::Ref<engine::SceneObject>>& list) {
  if (!center) return;
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* o = engine::Instantiate(path, &center->transform());
    if (!o) return;
    o->transform().setLocalScale(engine::Vector3::one());
    o->SetActive(false);
    list.emplace_back(o);
  }
}

}  // namespace

// ---- RadarControl ----

void RadarControl::OnEnable() {
  if (m_initialized) return;
  m_initialized = true;
  AddNearObject(kPoolStep);
  AddOverObject(kPoolStep);
  // Replaces any registered or default mapScale. A screen 1920 pixels wide gives 5. The width is
  // read only this once.
  mapScale = static_cast<float>(engine::Screen::width()) / kMapScaleDivisor;
}

void RadarControl::AddNearObject(int count) { AddMarkers(center.get(), "UI/radar_enemy", count, nearObjList); }

void RadarControl::AddOverObject(int count) { AddMarkers(center.get(), "UI/radar_over", count, overObjList); }

void RadarControl::HideFrom(std::vector<engine::Ref<engine::SceneObject>>& list, int from) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < list.size(); ++i)
    if (engine::SceneObject* o = list[i].get(); o && o->activeSelf()) o->SetActive(false);
}

// Returns the next live marker and moves the index past it. `near` must match the list passed in,
// as it decides which pool grows. The 21st request on a full pool of 20 adds 20 more; null comes
// back only when growing adds nothing, which also keeps the loop from running forever.
engine::SceneObject* RadarControl::NextMarker(std::vector<engine::Ref<engine::SceneObject>>& list, int& index,
                                              bool near) {
  // A marker destroyed with its object is skipped; the pool grows when used up.
  while (true) {
    if (index >= static_cast<int>(list.size())) {
      const size_t before = list.size();
      near ? AddNearObject(kPoolStep) : AddOverObject(kPoolStep);
      if (list.size() == before) return nullptr;
    }
    engine::SceneObject* o = list[static_cast<size_t>(index)].get();
    ++index;
    if (o) return o;
  }
}

void RadarControl::LateUpdate() {
  // The radar and the arrows only show where things are: where nothing draws them they are left
  // as they are.
  if (!hud_free_area::Drawn()) return;
  BattleScene* scene = battleScene.get();
  Unit* focus = scene ? scene->focusUnit.get() : nullptr;
  if (!focus) {
    HideFrom(nearObjList, 0);
    HideFrom(overObjList, 0);
    // Arrows of the last focus unit would point at stale places.
    if (UIArrowController* arrows = scene ? scene->arrowControl.get() : nullptr) arrows->ResetActivate();
    return;
  }
  activeIndex = overIndex = targetIndex = 0;
  m_arrowRects.clear();
  for (const auto& u : scene->enemyUnitList) UpdateRaderObject(u.get());
  for (const auto& u : scene->unitBotList) UpdateRaderObject(u.get());
  // Markers and arrows are kept active from one frame to the next; only the unused ones go dark.
  HideFrom(nearObjList, activeIndex);
  HideFrom(overObjList, overIndex);
  if (UIArrowController* arrows = scene->arrowControl.get()) arrows->ResetActivate(targetIndex);
}

void RadarControl::UpdateRaderObject(Unit* radarT) {
  BattleScene* scene = battleScene.get();
  Unit* focus = scene ? scene->focusUnit.get() : nullptr;
  if (!radarT || !focus || !radarT->isAlive || !radarT->isAIControl || radarT == focus) return;
  if (Unit::CheckSameTeam(focus, radarT)) return;

  const engine::Vector3 d = radarT->transform().position() - focus->transform().position();
  const float dist = d.magnitude();
  const float a = std::atan2(d.x, d.z) / kDegToRad - 225.f;
  const float phi = a * kDegToRad;
  const float c = std::cos(phi), s = std::sin(phi);

  engine::Camera* cam = scene->mainCamera.get();
  if (!cam) cam = engine::Camera::main();
  UIArrowController* arrows = scene->arrowControl.get();
  if (cam && arrows && scene->isBattleHudShown() && dist >= kArrowMinDist && dist <= kArrowMaxDist) {
    const engine::Vector3 vp = cam->WorldToViewportPoint(radarT->transform().position());
    // Behind the camera a point projects mirrored, so it counts as out of view whatever x and y say.
    if (vp.z < 0.f || vp.x < 0.f || vp.x > 1.f || vp.y < 0.f || vp.y > 1.f) {
      if (PlaceArrow(*arrows, a, dist)) ++targetIndex;
    }
  }

  engine::SceneObject* origin = center.get();
  if (!origin) return;
  const engine::Vector3 base = origin->transform().position();
  if (radarT->ai_state == AI_state::seachingTarget) {
    engine::SceneObject* dot = NextMarker(nearObjList, activeIndex, true);
    if (!dot) return;
    if (!dot->activeSelf()) dot->SetActive(true);
    dot->transform().setPosition(base + engine::Vector3(-dist * c * mapScale, dist * s * mapScale, -10.f));
  } else if (dist <= kRimMaxDist) {
    engine::SceneObject* rim = NextMarker(overObjList, overIndex, false);
    if (!rim) return;
    if (!rim->activeSelf()) rim->SetActive(true);
    rim->transform().setPosition(base + engine::Vector3(-radius * c * mapScale, radius * s * mapScale, -10.f));
    rim->transform().setEulerAngles(engine::Vector3(0.f, 0.f, -(a + 90.f)));
  }
}

engine::Vector2 RadarControl::ArrowRing() const {
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  // Room at the edge for the arrow and its distance label, which stand about 0.1 h tall.
  const float margin = kArrowRingMargin * h;
  return {std::max(0.f, w * 0.5f - margin), std::max(0.f, h * 0.5f - margin)};
}

bool RadarControl::PlaceArrow(UIArrowController& arrows, float a, float dist) {
  BattleScene* scene = battleScene.get();
  // Past the twentieth target there is no arrow, but the target still counts.
  if (targetIndex >= static_cast<int>(arrows.arrowObjectList.size())) return true;
  const engine::Vector2 ring = ArrowRing();
  if (!hud_free_area::Drawn()) {
    // Nothing draws the HUD: the arrow points along the true bearing and nothing is in its way.
    const float phi = a * kDegToRad;
    arrows.SetArrowAngle(targetIndex, engine::Vector3(0.f, 0.f, 90.f - a),
                         engine::Vector3(-ring.x * std::cos(phi), ring.y * std::sin(phi), -10.f), dist);
    return true;
  }
  static const std::vector<engine::Rect> kNone;
  const std::vector<engine::Rect>& fixed = scene ? scene->HudBlockedRects() : kNone;
  // The true bearing first, then ever further to either side.
  for (int k = 0; k <= 2 * kArrowSlideSteps; ++k) {
    const int side = (k + 1) / 2 * (k % 2 ? 1 : -1);
    const float phi = (a + static_cast<float>(side) * kArrowSlideDegrees) * kDegToRad;
    const engine::Vector3 pos(-ring.x * std::cos(phi), ring.y * std::sin(phi), -10.f);
    arrows.SetArrowAngle(targetIndex, engine::Vector3(0.f, 0.f, 90.f - a), pos, dist);
    if (targetIndex >= static_cast<int>(arrows.arrowObjectList.size())) return false;
    UIArrowObj* arrow = arrows.arrowObjectList[static_cast<size_t>(targetIndex)].get();
    if (!arrow) return false;
    std::optional<engine::Rect> r = hud_free_area::PieceRect(*arrow->gameObject());
    if (!r || (hud_free_area::IsClear(*r, fixed) && hud_free_area::IsClear(*r, m_arrowRects))) {
      if (r) m_arrowRects.push_back(*r);
      return true;
    }
  }
  arrows.arrowObjectList[static_cast<size_t>(targetIndex)]->gameObject()->SetActive(false);
  return false;
}

// ---- UIArrowObj ----

void UIArrowObj::SetArrowAngleAndAlpha(engine::Vector3 rot, float dist) {
  // Only the head turns, not the arrow's root object. With no colours set, the head still turns
  // and the images and text keep theirs.
  if (engine::SceneObject* head = arrowObj.get()) head->transform().setEulerAngles(rot);
  if (imageColor.empty()) return;
  // A list with one colour uses it at every distance; exactly 20 units still counts as far.
  const size_t pick = dist < 20.f && imageColor.size() > 1 ? 1 : 0;
  const engine::Color c = imageColor[pick];
  // Redrawn only on a change: arrows are set again every frame.
  for (const auto& img : alphaImages)
    if (engine::Image* i = img.get(); i && !(i->color == c)) i->setColor(c);
  if (engine::Text* t = distText.get(); t && !(t->color == c)) {
    t->color = c;
    t->SetDirty();
  }
}

// ---- UIArrowController ----

void UIArrowController::OnEnable() {
  if (m_initialized) return;
  m_initialized = true;
  if (!canvas) canvas = gameObject()->GetComponentInParent<engine::Canvas>();
  engine::Canvas* c = canvas.get();
  engine::Transform* parent = c ? &c->transform() : &transform();
  // The arrows go right after the HUD piece holding this controller, so pieces drawn above it
  // (the result panel) stay above the arrows too.
  int insertAt = -1;
  // Climbs to the ancestor directly below the canvas. If that piece has sibling index 3, the
  // arrows take 4 to 23. When this object is itself the parent, the loop does not run and the
  // arrows keep the order they were created in.
  for (engine::Transform* t = &transform(); t && t != parent; t = t->parent())
    if (t->parent() == parent) insertAt = t->GetSiblingIndex() + 1;
  for (int i = 0; i < kArrowCount; ++i) {
    engine::SceneObject* o = engine::Instantiate("UI/arrowTarget", parent);
    if (!o) break;
    if (insertAt >= 0) o->transform().SetSiblingIndex(insertAt + i);
    o->transform().setLocalScale(engine::Vector3::one());
    // An instance without a UIArrowObj is left out of the list but still hidden below.
    if (UIArrowObj* arrow = o->GetComponent<UIArrowObj>()) arrowObjectList.emplace_back(arrow);
    o->SetActive(false);
  }
}

void UIArrowController::ResetActivate(int from) {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < arrowObjectList.size(); ++i)
    if (UIArrowObj* arrow = arrowObjectList[i].get(); arrow && arrow->gameObject()->activeSelf())
      arrow->gameObject()->SetActive(false);
}

void UIArrowController::SetArrowAngle(int index, engine::Vector3 rot, engine::Vector3 pos, float dist) {
  // The set of arrows does not grow, so enemies beyond it simply get no arrow.
  if (index < 0 || index >= static_cast<int>(arrowObjectList.size())) return;
  UIArrowObj* arrow = arrowObjectList[static_cast<size_t>(index)].get();
  if (!arrow) return;
  arrow->SetArrowAngleAndAlpha(rot, dist);
  if (engine::Text* t = arrow->distText.get()) {
    // The distance is cut, not rounded: 23.9 shows as "23 m". The text is then set only when the
    // label differs.
    std::string label = fmt::format("{0} m", static_cast<int>(dist));
    if (t->text != label) t->setText(std::move(label));
  }
  arrow->gameObject()->SetActive(true);
  // Without a centre, positions count from the world origin.
  const engine::Vector3 base = center ? center->transform().position() : engine::Vector3();
  arrow->transform().setPosition(base + pos);
}
