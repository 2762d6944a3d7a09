#pragma once
// A spawn marker placed in the map. The battle picks markers by their tag ("StartPos", "RegenPos",
// "ItemGenPos") and keeps those of its own mode; the label and colour are for the level editor.
#include <cstdint>
#include <string>

#include "data/battle_type.h"
#include "engine/math.h"
#include "engine/object.h"

enum class GenType : int32_t { none = 0, start = 1, enemyGen = 2, itemBoxGen = 3, eventGen = 4 };

class GenPosition : public engine::Component {
 public:
  GenType genType = GenType::none;
  BattleType battleType = BattleType::ranking;
  int posIndex = 0;  // the defense spawn group, 0 to 3
  std::string showLabelStr;
  engine::Color mashColor = engine::Color(1.f, 1.f, 1.f, 1.f);

  // Editor-only arrow drawing; a running game draws nothing.
  static void ForGizmoArrow(engine::Vector3 pos, engine::Vector3 direction, float arrowHeadLength = 0.25f,
                            float arrowHeadAngle = 20.f);
};
