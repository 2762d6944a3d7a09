#pragma once
// The radar overlay (awake enemies as dots at their bearing and distance, sleeping ones on the rim)
// and the off-screen arrows pointing at enemies 10 to 40 units away.
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

class BattleScene;
class UIArrowController;
class Unit;
namespace engine {
class Canvas;
class Image;
class Text;
}  // namespace engine

class RadarControl : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> center;
  engine::Ref<BattleScene> battleScene;
  std::vector<engine::Ref<engine::SceneObject>> nearObjList;  // "UI/radar_enemy" dots
  std::vector<engine::Ref<engine::SceneObject>> overObjList;  // "UI/radar_over" rim markers
  float radius = 22.36068f;
  float resolutionValue = 25.f;
  float mapScale = 7.f;
  int activeIndex = 0, overIndex = 0, targetIndex = 0;
  // The arrows' ring round the screen centre, fitted to the view: its half width and half height
  // in pixels (worked out from the screen's size every frame).
  engine::Vector2 ArrowRing() const;

  void AddNearObject(int count);
  void AddOverObject(int count);
  void UpdateRaderObject(Unit* radarT);

  void OnEnable() override;
  // Rebuilt in LateUpdate, from where the units stand after this frame's moves.
  void LateUpdate() override;

 private:
  engine::SceneObject* NextMarker(std::vector<engine::Ref<engine::SceneObject>>& list, int& index, bool near);
  static void HideFrom(std::vector<engine::Ref<engine::SceneObject>>& list, int from);
  // Puts arrow `targetIndex` at the bearing, or as near it along the ring as it can go clear of
  // the fixed HUD and of the arrows already placed; false when there is no such place.
  bool PlaceArrow(UIArrowController& arrows, float a, float dist);
  std::vector<engine::Rect> m_arrowRects;
  bool m_initialized = false;
};

class UIArrowObj : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> arrowObj;  // the arrow head
  engine::Ref<engine::Text> distText;
  std::vector<engine::Ref<engine::Image>> alphaImages;
  // [0] far targets, [1] targets closer than 20 units.
  std::vector<engine::Color> imageColor = {engine::Color(0.f, 1.f, 239.f / 255.f, 160.f / 255.f),
                                           engine::Color(1.f, 200.f / 255.f, 0.f, 160.f / 255.f)};

  void SetArrowAngleAndAlpha(engine::Vector3 rot, float dist);
};

class UIArrowController : public engine::Component {
 public:
  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::SceneObject> center;
  std::vector<engine::Ref<UIArrowObj>> arrowObjectList;

  // Hides the arrows from `from` on (all by default).
  void ResetActivate(int from = 0);
  void SetArrowAngle(int index, engine::Vector3 rot, engine::Vector3 pos, float dist);

  // A template cannot name the canvas it is put under: a missing `canvas` is the nearest one above.
  void OnEnable() override;

 private:
  bool m_initialized = false;
};
