/*
 * Plays music and sound effects through three audio sources that Awake adds to the manager's own
 * scene object; until then the play calls make no sound. The click, hit and shotgun helpers build
 * a file name and end in PlayEffect, which gets its clip through the cache in Load, with a
 * distance check first for sounds placed in the field. Volumes live in the preferences: Awake
 * reads them and the setters write them back.
 */
#include "core/sound_manager.h"

#include "engine/log.h"
#include "engine/math.h"
#include "engine/prefs.h"
#include "engine/random.h"

ENGINE_REGISTER_COMPONENT(SoundManager) {}

namespace {
constexpr float kDefaultVolume = 0.2f;
}  // namespace

void SoundManager::Awake() {
  ComponentSingleton<SoundManager>::Awake();
  if (m_instance.get() != this) return;  // a duplicate, already on its way out

  // Each source has its own clip, volume and loop flag, so the looping moving sound can start and
  // stop without cutting off effects or music. It has no stored volume of its own and takes the
  // effect volume.
  engine::SceneObject* self = gameObject();
  m_musicSource = self->AddComponent<engine::AudioSource>();
  m_audioSource = self->AddComponent<engine::AudioSource>();
  m_moveAudio = self->AddComponent<engine::AudioSource>();

  const float bgm = engine::Prefs::GetFloatInRange("bgmVol", 0.f, 1.f, kDefaultVolume);
  const float se = engine::Prefs::GetFloatInRange("seVol", 0.f, 1.f, kDefaultVolume);
  m_musicSource->volume = bgm;
  m_audioSource->volume = se;
  m_moveAudio->volume = se;
  m_moveAudio->loop = true;
  m_moveAudio->clip = engine::AudioClip::Load("Sound/SE/se_moving");
}

float SoundManager::GetBGMVolume() const { return m_musicSource ? m_musicSource->volume : 0.f; }
float SoundManager::GetSEVolume() const { return m_audioSource ? m_audioSource->volume : 0.f; }

void SoundManager::SetBGMVolume(float vol) {
  // Clamped before both uses, so a request of 1.5 is applied and stored as 1.
  vol = engine::Mathf::Clamp01(vol);
  if (m_musicSource) m_musicSource->volume = vol;
  engine::Prefs::SetFloat("bgmVol", vol);
}

void SoundManager::SetSEVolume(float vol) {
  vol = engine::Mathf::Clamp01(vol);
  if (m_audioSource) m_audioSource->volume = vol;
  if (m_moveAudio) m_moveAudio->volume = vol;
  engine::Prefs::SetFloat("seVol", vol);
}

engine::AudioClipPtr SoundManager::Load(const std::string& filename) {
  if (auto it = m_dicSoundClips.find(filename); it != m_dicSoundClips.end()) return it->second;
  engine::AudioClipPtr clip = engine::AudioClip::Load("Sound/SE/" + filename);
  // A miss is not cached: the next request for the same name tries the disk path again and logs
  // again.
  if (!clip) {
    engine::LogWarning("not found sound resource. sound name : {}", filename);
    return nullptr;
  }
  m_dicSoundClips[filename] = clip;
  return clip;
}

void SoundManager::PlayEffect(const std::string& filename) {
  engine::AudioClipPtr clip = Load(filename);
  if (clip && m_audioSource) m_audioSource->PlayOneShot(clip);
}

void SoundManager::PlayEffectOnlyOne(const std::string& filename) {
  engine::AudioClipPtr clip = Load(filename);
  if (!clip || !m_audioSource) return;
  m_audioSource->clip = clip;
  m_audioSource->Play();
}

void SoundManager::PlaySpaceEffectSount(const std::string& filename, const engine::Transform* form) {
  if (!Listener || !form) return;
  // Squared lengths are compared, which avoids a square root. An offset of (20, 0, 19) gives 761
  // and plays; (20, 0, 20) gives exactly 800 and stays silent.
  const float sqr = (Listener->transform().position() - form->position()).sqrMagnitude();
  if (sqr < kSpaceEffectSqrDistance) PlayEffect(filename);
}

void SoundManager::PlayAudioClip(const engine::AudioClipPtr& clip) {
  // Only the clip's name is used: the sound played is the one Load finds under "Sound/SE/" with
  // that name, not the object passed in.
  if (clip) PlayEffect(clip->name());
}

void SoundManager::PlayClickSound() { PlayEffect("se_click_00"); }

void SoundManager::PlayHitSound(int bulletType, const engine::Transform* form) {
  // The drawn number becomes the file name's ending, so a 3 gives "se_metal_3". Adding or removing
  // recordings means changing the range as well.
  if (bulletType == 0) PlaySpaceEffectSount("se_metal_" + std::to_string(engine::Random::Range(1, 7)), form);
  else PlaySpaceEffectSount("se_plasma_" + std::to_string(engine::Random::Range(1, 4)), form);
}

void SoundManager::PlaySwingHitSound(const engine::Transform* form) {
  PlaySpaceEffectSount("se_hit_metal_" + std::to_string(engine::Random::Range(1, 3)), form);
}

void SoundManager::PlayShotgunSound(const engine::Transform* form) {
  PlaySpaceEffectSount("se_shotGun_" + std::to_string(engine::Random::Range(1, 5)), form);
}

void SoundManager::PlayMusic(const std::string& fileName, bool isLoop) {
  engine::AudioClipPtr clip = engine::AudioClip::Load("Sound/BGM/" + fileName);
  // Checked before the source is touched, so a failed load changes neither the loop flag nor the
  // clip.
  if (!clip || !m_musicSource) return;
  m_musicSource->loop = isLoop;
  m_musicSource->clip = clip;
  m_musicSource->Play();
}

void SoundManager::StopMusic() {
  if (m_musicSource) m_musicSource->Stop();
}

void SoundManager::PlayMovingSound(bool isOn) {
  if (!m_moveAudio) return;
  // Acting only on a change of state lets callers repeat the same request without restarting the
  // loop.
  const bool playing = m_moveAudio->isPlaying();
  if (!playing && isOn) m_moveAudio->Play();
  else if (playing && !isOn) m_moveAudio->Stop();
}
