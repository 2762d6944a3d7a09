/*
 * Runs one tween per component: Play captures the rest scale and shows the first pose, Update
 * turns elapsed time into 0..1, and Apply poses the object from that number. Scale and alpha are
 * set outright, but position is moved by differences so that it can share the object with other
 * movers.
 */
#include "engine/ui_effects.h"

#include <cmath>

#include "engine/time.h"
#include "engine/ui_rect.h"

namespace engine {
namespace {

float EaseOut(float t) { return 1.f - (1.f - t) * (1.f - t); }
float EaseOutBack(float t) {
  const float c1 = 1.70158f, c3 = c1 + 1.f;
  float u = t - 1.f;
  return 1.f + c3 * u * u * u + c1 * u * u;
}

bool UsesAlpha(const std::string& p) {
  return p == "popIn" || p == "fadeIn" || p == "fadeOut" || p.rfind("slide", 0) == 0;
}

}  // namespace

void UIPlayEffect::Awake() { m_baseScale = transform().localScale(); }

void UIPlayEffect::OnEnable() {
  if (playOnEnable) Play();
}

void UIPlayEffect::OnDisable() {
  if (m_playing) Finish();
}

void UIPlayEffect::Play() {
  // A restart in mid-motion keeps the captured scale, since the current one is already tweened and
  // would become the new rest size.
  if (!m_playing) m_baseScale = transform().localScale();
  if (UsesAlpha(preset) && !GetComponent<CanvasGroup>()) gameObject()->AddComponent<CanvasGroup>();
  m_playing = true;
  m_elapsed = 0.f;
  // Posing at once keeps the start pose on screen during the delay, when Update returns early.
  Apply(0.f);
}

void UIPlayEffect::Finish() {
  if (!m_playing) return;
  Apply(1.f);
  m_playing = false;
}

void UIPlayEffect::Update() {
  if (!m_playing) return;
  m_elapsed += ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  if (m_elapsed < delay) return;
  // A zero or negative duration jumps to the end and avoids the division.
  float t = duration > 0.f ? (m_elapsed - delay) / duration : 1.f;
  if (t >= 1.f) {
    Apply(1.f);
    // Rewinding to `delay` rather than 0 means that only the first pass waits.
    if (loop) m_elapsed = delay;
    else m_playing = false;
    return;
  }
  Apply(t);
}

void UIPlayEffect::Apply(float t) {
  m_t = Mathf::Clamp01(t);
  float e = EaseOut(m_t);
  // A negative alpha means the preset leaves the CanvasGroup alone.
  float scale = 1.f, alpha = -1.f;
  Vector2 offset;
  if (preset == "popIn") {
    scale = 0.6f + 0.4f * EaseOutBack(m_t);
    alpha = Mathf::Clamp01(m_t * 2.f);
  } else if (preset == "fadeIn") {
    alpha = m_t;
  } else if (preset == "fadeOut") {
    alpha = 1.f - m_t;
  } else if (preset == "slideUp") {
    offset = {0.f, -distance * (1.f - e)};
    alpha = m_t;
  } else if (preset == "slideDown") {
    offset = {0.f, distance * (1.f - e)};
    alpha = m_t;
  } else if (preset == "slideLeft") {
    offset = {distance * (1.f - e), 0.f};
    alpha = m_t;
  } else if (preset == "slideRight") {
    offset = {-distance * (1.f - e), 0.f};
    alpha = m_t;
  } else if (preset == "punch") {
    scale = 1.3f - 0.3f * e;
  } else if (preset == "pulse") {
    scale = 1.f + 0.15f * std::sin(Mathf::PI * m_t);
  }
  transform().setLocalScale(m_baseScale * scale);
  if (alpha >= 0.f)
    if (auto* g = GetComponent<CanvasGroup>()) g->alpha = alpha;
  if (auto* rt = GetComponent<RectTransform>()) {
    // Only the change since the last call is added. With "slideUp" and distance 60 the offset is
    // -60 at t = 0 and -15 at t = 0.5, so y rises by 45 in between and moves made by other code
    // are kept.
    Vector2 d = offset - m_appliedOffset;
    if (d.x != 0.f || d.y != 0.f) rt->setAnchoredPosition(rt->anchoredPosition + d);
  } else {
    Vector2 d = offset - m_appliedOffset;
    transform().setLocalPosition(transform().localPosition() + Vector3{d.x, d.y, 0.f});
  }
  m_appliedOffset = offset;
}

}  // namespace engine
