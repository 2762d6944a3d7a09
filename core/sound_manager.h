#pragma once
// Music and sound effects for the whole process: one source for music, one for effects and one for
// the looping sound of the player's mech moving. The scene manager hands it the listener of each
// new scene.
#include <string>
#include <unordered_map>

#include "core/component_singleton.h"
#include "engine/audio.h"
#include "engine/audio_listener.h"

class SoundManager : public ComponentSingleton<SoundManager> {
 public:
  engine::Ref<engine::AudioListener> Listener;

  engine::AudioSource* musicSource() const { return m_musicSource.get(); }
  engine::AudioSource* effectSource() const { return m_audioSource.get(); }
  engine::AudioSource* movingSource() const { return m_moveAudio.get(); }

  float GetBGMVolume() const;
  float GetSEVolume() const;
  // Stored under "bgmVol"; the music source follows at once.
  void SetBGMVolume(float vol);
  // Stored under "seVol"; effects and the moving sound follow at once.
  void SetSEVolume(float vol);

  // The effect "Sound/SE/<filename>", loaded once and kept; none (with a warning) when missing.
  engine::AudioClipPtr Load(const std::string& filename);
  // Once, on top of whatever plays.
  void PlayEffect(const std::string& filename);
  // As the effect source's own clip: a second call restarts it instead of overlapping.
  void PlayEffectOnlyOne(const std::string& filename);
  // An effect at a place in the field: played only near the listener, at full volume.
  void PlaySpaceEffectSount(const std::string& filename, const engine::Transform* form);
  void PlayAudioClip(const engine::AudioClipPtr& clip);
  void PlayClickSound();
  // bulletType 0 is a bullet or missile, anything else plasma.
  void PlayHitSound(int bulletType, const engine::Transform* form);
  void PlaySwingHitSound(const engine::Transform* form);
  void PlayShotgunSound(const engine::Transform* form);
  // "Sound/BGM/<fileName>"; a missing track leaves the current music playing.
  void PlayMusic(const std::string& fileName, bool isLoop = true);
  void StopMusic();
  void PlayMovingSound(bool isOn);

  void Awake() override;

  // A space effect plays when its squared distance to the listener is below this (about 28.3 units).
  static constexpr float kSpaceEffectSqrDistance = 800.f;

 private:
  engine::Ref<engine::AudioSource> m_musicSource;
  engine::Ref<engine::AudioSource> m_audioSource;
  engine::Ref<engine::AudioSource> m_moveAudio;
  std::unordered_map<std::string, engine::AudioClipPtr> m_dicSoundClips;
};
