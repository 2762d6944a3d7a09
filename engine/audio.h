#pragma once
// Audio: clips loaded from WAV resources, sources that play them, and the per-world system that
// keeps time for every playing sound and hands the mix to a backend (the sound device on the
// desktop, a recorder in tests and headless runs).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_codec.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world_system.h"

namespace engine {

class AudioListener;

// Decoded 16-bit PCM, interleaved. Immutable once made; shared by every source that plays it.
class AudioClip {
 public:
  // The clip of a resource path ("Sound/SE/se_shot" = Sound/SE/se_shot.wav), cached by path;
  // none when there is no such file (silently) or it is not a WAV we can play (logged).
  static std::shared_ptr<const AudioClip> Load(const std::string& path);
  // Decodes WAV bytes: PCM with 8 or 16 bits, one or two channels. `error` says why on failure.
  static std::shared_ptr<const AudioClip> FromWav(std::string name, const std::string& bytes, std::string& error);
  static std::shared_ptr<const AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                      std::vector<int16_t> interleaved);
  // Drops cached clips nobody plays or holds (run by Resources::UnloadUnusedAssets).
  static void UnloadUnused();
  static void ClearCache();
  static size_t cachedCount();

  const std::string& name() const { return m_name; }  // the file name without folder and extension
  int channels() const { return m_channels; }
  int frequency() const { return m_frequency; }
  int samples() const { return m_frames; }  // per channel
  float length() const { return m_frequency > 0 ? static_cast<float>(m_frames) / static_cast<float>(m_frequency) : 0.f; }
  const std::vector<int16_t>& data() const { return m_data; }

 private:
  std::string m_name;
  int m_channels = 1;
  int m_frequency = 22050;
  int m_frames = 0;
  std::vector<int16_t> m_data;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// One sound a source is playing: its own clip or a one-shot on top of it.
struct AudioVoice {
  uint64_t id = 0;
  AudioClipPtr clip;
  float time = 0.f;  // seconds into the clip
  float volumeScale = 1.f;
  bool loop = false;
  bool oneShot = false;
};

class AudioSource : public Component {
 public:
  AudioClipPtr clip;
  float volume = 1.f;  // 0..1
  bool loop = false;
  bool playOnAwake = false;  // plays `clip` whenever the source becomes enabled

  // Starts the own clip from its beginning (restarting it if it plays); one-shots go on.
  void Play();
  // Silences the source: its own clip and every one-shot.
  void Stop();
  // Whether the own clip plays (one-shots do not count).
  bool isPlaying() const { return m_main.has_value(); }
  float time() const { return m_main ? m_main->time : 0.f; }
  // Plays a clip once on top of whatever the source plays, the own clip included.
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.f);
  // The own clip (if playing) and the one-shots still sounding.
  std::vector<const AudioVoice*> voices() const;
  Vector3 position() const { return transform().position(); }

  // A source keeps at most this many one-shots; a new one ends the oldest.
  static constexpr size_t kMaxOneShots = 32;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AudioSystem;
  bool CanPlay(const char* op) const;
  std::optional<AudioVoice> m_main;
  std::vector<AudioVoice> m_oneShots;
};

// What a backend mixes: every voice sounding after this frame, at its current volume.
struct AudioMixVoice {
  uint64_t id = 0;
  AudioClipPtr clip;
  float time = 0.f;
  float volume = 1.f;
  bool loop = false;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // A voice starts, at once inside Play/PlayOneShot; `volume` is its effective volume.
  virtual void OnPlay(const AudioSource& source, const AudioVoice& voice, float volume) = 0;
  // Once per frame, after the frame's plays and stops. A voice missing from the list has ended.
  virtual void Render(const std::vector<AudioMixVoice>& voices) = 0;
};

struct AudioPlayRecord {
  std::string clip;  // the clip's name
  Ref<AudioSource> source;
  float volume = 0.f;
  bool oneShot = false;
  bool loop = false;
  Vector3 position;
  int64_t frame = 0;
};

// Plays nothing; records every play (the most recent kMaxRecords) and the last frame's mix.
class NullAudioBackend : public AudioBackend {
 public:
  static constexpr size_t kMaxRecords = 10000;

  void OnPlay(const AudioSource& source, const AudioVoice& voice, float volume) override;
  void Render(const std::vector<AudioMixVoice>& voices) override { m_lastMix = voices; }

  const std::deque<AudioPlayRecord>& plays() const { return m_plays; }
  int CountPlays(std::string_view clip) const;
  const std::vector<AudioMixVoice>& lastMix() const { return m_lastMix; }
  void Clear() { m_plays.clear(); }

 private:
  std::deque<AudioPlayRecord> m_plays;
  std::vector<AudioMixVoice> m_lastMix;
};

class AudioSystem : public WorldSystem {
 public:
  AudioSystem();

  // Playback time runs in real time, so pausing the game (time scale 0) does not hold sounds.
  void BeforeUpdate() override;
  void EndOfFrame() override;

  AudioBackend& backend() const { return *m_backend; }
  // Replaces the backend; none puts a NullAudioBackend back.
  void SetBackend(std::unique_ptr<AudioBackend> backend);
  // The recorder when it is the backend, otherwise none.
  NullAudioBackend* nullBackend() const { return dynamic_cast<NullAudioBackend*>(m_backend.get()); }

  // The most recently enabled listener that is still enabled; none when the scene has none.
  AudioListener* listener() const;

  // Plumbing for the components.
  void Add(AudioSource* source);
  void Remove(AudioSource* source);
  void Add(AudioListener* listener);
  void Remove(AudioListener* listener);
  void NotifyPlay(const AudioSource& source, const AudioVoice& voice);
  static float EffectiveVolume(const AudioSource& source, const AudioVoice& voice);

 private:
  std::vector<Ref<AudioSource>> m_sources;
  std::vector<Ref<AudioListener>> m_listeners;
  std::unique_ptr<AudioBackend> m_backend;
  std::vector<AudioMixVoice> m_mix;
};

// A clip field in a template is its resource path; null or "" leaves it empty.
template <>
struct FieldCodec<AudioClipPtr> {
  static bool Read(const nlohmann::json& j, AudioClipPtr& v, BuildContext&, std::string& err);
  static void Copy(AudioClipPtr& d, const AudioClipPtr& s, const CloneMap&) { d = s; }
};

}  // namespace engine
