#pragma once
// Makes the map's geometry see-through while it stands between the battle camera and what the
// player must see: the focus mech and the mech it targets. A wall in the way fades to a faint
// glass in a quarter second and comes back the same way once the view is clear. Only scenery
// fades: objects with a box collider (walls, blocks, platforms), with every renderer they draw with
// (their own and their children's); units, pickups, shots and effects never do.
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine
class Unit;

class OccluderFade : public engine::Component {
 public:
  float fadeSeconds = 0.25f;
  float seeThroughAlpha = 0.35f;
  // Where on a mech the view must reach: its middle and its head, above the feet.
  float bodyHeight = 1.2f, headHeight = 2.6f;

  engine::Ref<Unit> focus;   // normally the player's mech
  engine::Ref<Unit> target;  // what it aims at (may be empty)

  void LateUpdate() override;

  // Whether the segment from `a` to `b` passes through the box.
  static bool SegmentHitsBox(engine::Vector3 a, engine::Vector3 b, const engine::BoundingBox& box);

  // The faded renderers and how far each has faded (0 solid, 1 fully see-through); tests read it.
  struct Faded {
    engine::Ref<engine::MeshRenderer> renderer;
    std::vector<std::shared_ptr<engine::Material>> original;
    std::shared_ptr<engine::Material> glass;
    float amount = 0.f;
    bool inTheWay = false;
  };
  const std::vector<Faded>& faded() const { return m_faded; }
  // How far that renderer has faded (0 when it is not faded).
  float FadeOf(const engine::MeshRenderer* r) const;

 private:
  void CollectScenery();
  Faded& Track(engine::MeshRenderer* r);
  void Apply(Faded& f);

  // A piece of scenery: the object with the collider and the renderers that draw it (its own and
  // its children's), which fade together.
  // Scenery stands still, so its box is taken once.
  struct Piece {
    engine::Ref<engine::SceneObject> root;
    std::vector<engine::Ref<engine::MeshRenderer>> renderers;
    engine::BoundingBox box;
  };
  std::vector<Piece> m_scenery;
  bool m_collected = false;
  std::vector<Faded> m_faded;
  // Solid scenery renderers with their glass made, ready to fade: made with the scenery's list, so
  // a wall coming into the way mid-battle takes no new material or list.
  std::vector<Faded> m_ready;
  // A new glass for the renderer, in its main material's colour.
  static std::shared_ptr<engine::Material> MakeGlass(const engine::MeshRenderer& r);
};
