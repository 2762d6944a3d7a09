/*
 * Grows a wave mesh and then fades it. OnEnable resets scale, tint and flags and starts StartFade,
 * which only raises isFadeOut after the delay; Update scales from the first frame and touches the
 * tint once that flag is up. The tint read in Awake is kept so that a reused effect starts from
 * its full colour.
 */
#include "field/pulsewave_effect.h"

#include "engine/material.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(PulsewaveEffect) {
  t.Field("FadeOutDelay", &PulsewaveEffect::FadeOutDelay)
      .Field("FadeOutTime", &PulsewaveEffect::FadeOutTime)
      .Field("ScaleTime", &PulsewaveEffect::ScaleTime)
      .Field("ScaleSize", &PulsewaveEffect::ScaleSize);
}

namespace {
constexpr const char* kTint = "_TintColor";
// The alpha aims below zero so the wave is fully clear in finite time.
constexpr engine::Color kFadedOut{0.f, 0.f, 0.f, -0.1f};
}  // namespace

void PulsewaveEffect::Awake() {
  m_renderer = GetComponent<engine::MeshRenderer>();
  if (engine::MeshRenderer* r = m_renderer.get())
    if (auto mat = r->material()) m_initialTint = mat->GetColor(kTint);
  currentColor = m_initialTint;
}

void PulsewaveEffect::OnEnable() {
  transform().setLocalScale(engine::Vector3::zero());
  isFadeOut = false;
  isEnabled = true;
  currentColor = m_initialTint;
  if (engine::MeshRenderer* r = m_renderer.get())
    if (auto mat = r->material()) mat->SetColor(kTint, m_initialTint);
  m_fade = StartRoutine(StartFade());
}

engine::Routine PulsewaveEffect::StartFade() {
  co_await engine::WaitForSeconds(FadeOutDelay);
  isFadeOut = true;
}

void PulsewaveEffect::Update() {
  if (!isEnabled) return;
  const float dt = engine::Time::deltaTime();
  // Covers a share of what is left: at 0.02 s and ScaleTime 4 that is 8%, so an axis aimed at 10
  // goes 0, 0.8, 1.536.
  transform().setLocalScale(engine::Vector3::Lerp(transform().localScale(), ScaleSize, dt * ScaleTime));
  if (!isFadeOut) return;
  currentColor = engine::Color::Lerp(currentColor, kFadedOut, dt * FadeOutTime);
  if (engine::MeshRenderer* r = m_renderer.get())
    if (auto mat = r->material()) mat->SetColor(kTint, currentColor);
}
