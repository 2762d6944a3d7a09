#pragma once
// The simulated player's hands: the player's mech keeps the opponents' AI for aiming, shooting and
// skills, and the pilot steers it as a player would. The AI alone only wanders, and the opponents
// wake only near the player, so a battle without a pilot is mostly a walk.
namespace engine {
class SceneObject;
}
class BattleScene;
class Unit;

namespace sim {

class PlayerPilot {
 public:
  // Below this share of its HP the mech backs off from the opponents nearer than the threat range;
  // with none so near it goes on seeking, as a player must to score.
  static constexpr float kRetreatHp = 0.5f;
  static constexpr float kThreatRange = 20.f;
  // So many awake opponents within the threat range are fought from further off.
  static constexpr int kCrowd = 3;
  // Orbs within this distance are picked up on the way when they are much nearer than an opponent.
  static constexpr float kOrbReach = 30.f;
  // Seconds between new destinations (a path costs a search).
  static constexpr float kReplanSeconds = 0.5f;

  // Once per frame before the step, while the mech lives and the fight is on.
  void Steer(BattleScene& battle, Unit& me, float dt);

 private:
  float m_untilReplan = 0.f;
};

}  // namespace sim
