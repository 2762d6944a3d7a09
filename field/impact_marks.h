#pragma once
// Marks hits leave on the arena: bullet holes and scorches on walls, crates and the ground. They
// are drawn only (the render system keeps them, and only where effects are simulated), so a
// headless battle is the same with or without them.
#include "engine/math.h"

namespace engine {
struct Collision;
}

namespace impact_marks {

enum class Kind { bullet, plasma, missile };

// A shot that struck something that is not a unit: the mark goes on the surface it hit. Units
// move, and a mark on one would be left floating.
void AtHit(const engine::Collision& hit, Kind kind);

// An explosion at `position`: the ground under it is scorched when it is near the ground.
void Scorch(engine::Vector3 position, float size);

}  // namespace impact_marks
