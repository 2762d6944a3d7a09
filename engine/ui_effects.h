#pragma once
// "Play" effects: short tweens a display plays when asked (a pop-up popping in, a banner sliding,
// a count pulsing). A preset names the motion; the component eases scale, alpha (through a
// CanvasGroup it adds when it needs one) and position (an offset of the anchored position) from
// the preset's start to rest over `duration`, in real time unless told otherwise. `progress()`
// (0..1) is there for shader-driven looks that the renderer animates.
//
// Presets: "popIn" (scale 0.6 → 1, alpha 0 → 1, overshooting), "fadeIn" (alpha 0 → 1),
// "fadeOut" (alpha 1 → 0, stays out), "slideUp"/"slideDown"/"slideLeft"/"slideRight" (from an
// offset of `distance`, with a fade), "punch" (scale 1.3 → 1), "pulse" (scale 1 → 1.15 → 1),
// "none" (only progress runs; for shader animations). `loop` restarts at the end.
#include <string>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class CanvasGroup;

class UIPlayEffect : public Component {
 public:
  std::string preset = "popIn";
  float duration = 0.3f;
  float delay = 0.f;
  float distance = 60.f;
  bool playOnEnable = false;
  bool loop = false;
  bool ignoreTimeScale = true;

  void Play();
  void Play(const std::string& presetName) { preset = presetName; Play(); }
  // Jumps to the end of the motion.
  void Finish();
  void Stop() { m_playing = false; }
  bool isPlaying() const { return m_playing; }
  float progress() const { return m_t; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Apply(float t);
  Vector3 m_baseScale = Vector3::one();
  Vector2 m_baseOffset;
  Vector2 m_appliedOffset;
  bool m_playing = false;
  float m_elapsed = 0.f;
  float m_t = 0.f;
};

}  // namespace engine
