#pragma once
// The hacking pulse wave: the wave mesh grows from nothing towards ScaleSize and, after
// FadeOutDelay, fades its tint out.
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class MeshRenderer;
}

class PulsewaveEffect : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

  float FadeOutDelay = 0.3f;
  float FadeOutTime = 3.f;  // blend factor per second
  float ScaleTime = 4.f;    // blend factor per second
  engine::Vector3 ScaleSize{10.f, 1.f, 10.f};

  bool isFadeOut = false;
  bool isEnabled = false;
  engine::Color currentColor;

 private:
  engine::Routine StartFade();

  engine::Ref<engine::MeshRenderer> m_renderer;
  engine::Color m_initialTint;
  engine::RoutineHandle m_fade;
};
