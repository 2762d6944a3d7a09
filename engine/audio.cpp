/*
 * Decodes WAV bytes into shared PCM clips, lets sources start and stop voices, and once a frame
 * moves the voices' clocks and hands a mix to the backend. A play reaches the backend's OnPlay at
 * once through NotifyPlay, but the voice itself stays in its source: BeforeUpdate advances or ends
 * it and EndOfFrame copies what is left into the mix. Sources find the system through the current
 * world and are in its list only while enabled. The clip cache and the voice id counter are shared
 * by all worlds and have no locking.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/audio_listener.h"
#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

// ---- clips ----

namespace {

std::unordered_map<std::string, AudioClipPtr>& ClipCache() {
  static std::unordered_map<std::string, AudioClipPtr> cache;
  return cache;
}

// The flag exists for its initialiser, which registers the unloader during static initialisation.
[[maybe_unused]] const bool s_clipUnloaderAdded = (Resources::AddUnloader(&AudioClip::UnloadUnused), true);

// Every start takes a new id, so a restarted clip counts as a new voice; 0 stays the id of a voice
// that was never started.
uint64_t g_nextVoiceId = 1;

// Little-endian, read from the last byte down: 44 AC gives 0xAC44 = 44100. The cast to uint8_t
// stops bytes from 0x80 up from sign-extending. The caller must have checked that the range lies
// inside the buffer.
uint32_t ReadLe(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name;
}

// Null when no world is current, so callers test it; a voice started then stays in its source
// without reaching a backend.
AudioSystem* System() {
  World* w = World::Current();
  return w ? w->GetSystem<AudioSystem>() : nullptr;
}

}  // namespace

AudioClipPtr AudioClip::FromSamples(std::string name, int channels, int frequency, std::vector<int16_t> interleaved) {
  if (channels < 1 || channels > 2 || frequency <= 0) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->m_name = std::move(name);
  clip->m_channels = channels;
  clip->m_frequency = frequency;
  // Drops an incomplete last frame: 5 stereo samples become 4, which is 2 frames.
  interleaved.resize(interleaved.size() - interleaved.size() % static_cast<size_t>(channels));
  clip->m_frames = static_cast<int>(interleaved.size() / static_cast<size_t>(channels));
  clip->m_data = std::move(interleaved);
  return clip;
}

AudioClipPtr AudioClip::FromWav(std::string name, const std::string& b, std::string& error) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    error = "not a RIFF/WAVE file";
    return nullptr;
  }
  uint32_t format = 0, channels = 0, rate = 0, bits = 0;
  bool haveFmt = false;
  size_t dataAt = 0, dataSize = 0;
  bool haveData = false;
  size_t at = 12;
  // Walks the chunks in whatever order they come; the condition guarantees a full 8-byte header,
  // so the subtraction for avail cannot wrap. A repeated chunk replaces the earlier one.
  while (at + 8 <= b.size()) {
    std::string id = b.substr(at, 4);
    size_t size = ReadLe(b, at + 4, 4);
    size_t body = at + 8;
    size_t avail = b.size() - body;
    if (id == "fmt ") {
      // The fields below reach up to byte 15 of the body, hence the minimum of 16.
      if (size < 16 || size > avail) {
        error = "broken fmt chunk";
        return nullptr;
      }
      format = ReadLe(b, body, 2);
      channels = ReadLe(b, body + 2, 2);
      rate = ReadLe(b, body + 4, 4);
      bits = ReadLe(b, body + 14, 2);
      // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
      if (format == 0xFFFE && size >= 26) format = ReadLe(b, body + 24, 2);
      haveFmt = true;
    } else if (id == "data") {
      // Streaming writers leave the size open; take what the file holds.
      dataAt = body;
      dataSize = std::min(size, avail);
      haveData = true;
    }
    if (size > avail) break;
    // Chunks are padded to an even size: a body of 5 bytes advances by 6.
    at = body + size + (size & 1);
  }
  if (!haveFmt || !haveData) {
    error = haveFmt ? "no data chunk" : "no fmt chunk";
    return nullptr;
  }
  if (format != 1 || (bits != 8 && bits != 16)) {
    error = "only 8- and 16-bit PCM is supported (format " + std::to_string(format) + ", " + std::to_string(bits) + " bits)";
    return nullptr;
  }
  if (channels < 1 || channels > 2 || rate == 0 || rate > 384000) {
    error = "unsupported layout: " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
    return nullptr;
  }
  std::vector<int16_t> pcm;
  if (bits == 16) {
    // The division drops an odd last byte, which would otherwise be read past the data.
    pcm.resize(dataSize / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(ReadLe(b, dataAt + 2 * i, 2));
  } else {
    // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    pcm.resize(dataSize);
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>((static_cast<int>(static_cast<uint8_t>(b[dataAt + i])) - 128) * 256);
  }
  return FromSamples(std::move(name), static_cast<int>(channels), static_cast<int>(rate), std::move(pcm));
}

// Failures are not cached, so a later call tries the file again. The key is the path as given.
AudioClipPtr AudioClip::Load(const std::string& path) {
  auto& cache = ClipCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Resources::Locate(path, {".wav"});
  if (!file) return nullptr;
  auto bytes = ReadFile(*file);
  if (!bytes) {
    LogError("[AudioClip::Load] {} cannot be read", *file);
    return nullptr;
  }
  std::string error;
  auto clip = FromWav(BaseName(path), *bytes, error);
  if (!clip) {
    LogError("[AudioClip::Load] {}: {}", *file, error);
    return nullptr;
  }
  cache[path] = clip;
  return clip;
}

void AudioClip::UnloadUnused() {
  auto& cache = ClipCache();
  for (auto it = cache.begin(); it != cache.end();) {
    // A count of 1 means that only the cache holds the clip; voices and the last mix hold
    // references too.
    if (it->second.use_count() == 1) it = cache.erase(it);
    else ++it;
  }
}

void AudioClip::ClearCache() { ClipCache().clear(); }
size_t AudioClip::cachedCount() { return ClipCache().size(); }

bool FieldCodec<AudioClipPtr>::Read(const nlohmann::json& j, AudioClipPtr& v, BuildContext&, std::string& err) {
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
    v.reset();
    return true;
  }
  if (!j.is_string()) {
    err = "expected a clip's resource path";
    return false;
  }
  v = AudioClip::Load(j.get<std::string>());
  if (!v) {
    err = "no audio clip at \"" + j.get<std::string>() + "\"";
    return false;
  }
  return true;
}

// ---- sources ----

ENGINE_REGISTER_COMPONENT(AudioSource) {
  t.Field("clip", &AudioSource::clip).Field("volume", &AudioSource::volume).Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
}

bool AudioSource::CanPlay(const char* op) const {
  if (isActiveAndEnabled()) return true;
  LogWarning("[AudioSource::{}] {} is disabled; nothing plays", op, name());
  return false;
}

void AudioSource::Play() {
  if (!clip || !CanPlay("Play")) return;
  AudioVoice v;
  v.id = g_nextVoiceId++;
  v.clip = clip;
  v.loop = loop;
  // Replacing the voice is what restarts the sound at time 0. It holds its own clip reference, so
  // assigning another clip to the source does not change what is playing.
  m_main = std::move(v);
  if (auto* audio = System()) audio->NotifyPlay(*this, *m_main);
}

void AudioSource::Stop() {
  m_main.reset();
  m_oneShots.clear();
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  if (!oneShot || !CanPlay("PlayOneShot")) return;
  // At the limit the oldest goes first, so the list stays at 32. Erasing and appending can move
  // voices, which invalidates pointers handed out by voices().
  if (m_oneShots.size() >= kMaxOneShots) m_oneShots.erase(m_oneShots.begin());
  AudioVoice v;
  v.id = g_nextVoiceId++;
  v.clip = oneShot;
  v.volumeScale = volumeScale;
  v.oneShot = true;
  m_oneShots.push_back(std::move(v));
  if (auto* audio = System()) audio->NotifyPlay(*this, m_oneShots.back());
}

std::vector<const AudioVoice*> AudioSource::voices() const {
  std::vector<const AudioVoice*> out;
  if (m_main) out.push_back(&*m_main);
  for (const auto& v : m_oneShots) out.push_back(&v);
  return out;
}

void AudioSource::OnEnable() {
  if (auto* audio = System()) audio->Add(this);
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  // Voices are discarded, not paused; enabling again starts from the beginning, and only with
  // playOnAwake.
  Stop();
  if (auto* audio = System()) audio->Remove(this);
}

// ---- recorder ----

void NullAudioBackend::OnPlay(const AudioSource& source, const AudioVoice& voice, float volume) {
  AudioPlayRecord r;
  r.clip = voice.clip ? voice.clip->name() : std::string();
  r.source = const_cast<AudioSource*>(&source);
  r.volume = volume;
  r.oneShot = voice.oneShot;
  r.loop = voice.loop;
  r.position = source.position();
  r.frame = Time::frameCount();
  m_plays.push_back(std::move(r));
  if (m_plays.size() > kMaxRecords) m_plays.pop_front();
}

int NullAudioBackend::CountPlays(std::string_view clip) const {
  return static_cast<int>(std::count_if(m_plays.begin(), m_plays.end(), [&](const AudioPlayRecord& r) { return r.clip == clip; }));
}

// ---- system ----

AudioSystem::AudioSystem() : m_backend(std::make_unique<NullAudioBackend>()) {}

void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend) {
  // Never leaves the backend null, since NotifyPlay and EndOfFrame use it unchecked.
  m_backend = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

// A source listed twice would have its clock advanced twice a frame and its voices mixed twice.
void AudioSystem::Add(AudioSource* source) {
  for (const auto& s : m_sources)
    if (s == source) return;
  m_sources.emplace_back(source);
}

void AudioSystem::Remove(AudioSource* source) {
  std::erase_if(m_sources, [&](const Ref<AudioSource>& s) { return !s || s == source; });
}

void AudioSystem::Add(AudioListener* listener) {
  // Removing first moves a listener that is enabled again to the back, where listener() starts
  // looking.
  Remove(listener);
  m_listeners.emplace_back(listener);
}

void AudioSystem::Remove(AudioListener* listener) {
  std::erase_if(m_listeners, [&](const Ref<AudioListener>& l) { return !l || l == listener; });
}

AudioListener* AudioSystem::listener() const {
  for (auto it = m_listeners.rbegin(); it != m_listeners.rend(); ++it)
    if (AudioListener* l = it->get(); l && l->isActiveAndEnabled()) return l;
  return nullptr;
}

// Only the source's volume is capped at 1; a volume of 0.5 with a scale of 3 gives 1.5.
float AudioSystem::EffectiveVolume(const AudioSource& source, const AudioVoice& voice) {
  return Mathf::Clamp01(source.volume) * std::max(0.f, voice.volumeScale);
}

void AudioSystem::NotifyPlay(const AudioSource& source, const AudioVoice& voice) {
  m_backend->OnPlay(source, voice, EffectiveVolume(source, voice));
}

void AudioSystem::BeforeUpdate() {
  const float dt = Time::unscaledDeltaTime();
  // Purging dead references first lets the loop use each pointer unchecked.
  std::erase_if(m_sources, [](const Ref<AudioSource>& s) { return !s; });
  for (const auto& ref : m_sources) {
    AudioSource* s = ref.get();
    if (auto& m = s->m_main) {
      m->loop = s->loop;  // turning loop off lets the running pass finish
      float len = m->clip->length();
      m->time += dt;
      // An empty clip ends even when looping, because fmod by 0 would make the time NaN.
      if (len <= 0.f) {
        m.reset();
      } else if (m->time >= len) {
        // Keeps the overshoot, even over several passes: with a length of 2 s, 4.5 s becomes 0.5
        // s.
        if (m->loop) m->time = std::fmod(m->time, len);
        else m.reset();
      }
    }
    std::erase_if(s->m_oneShots, [dt](AudioVoice& v) {
      v.time += dt;
      return v.time >= v.clip->length();
    });
  }
}

void AudioSystem::EndOfFrame() {
  m_mix.clear();
  for (const auto& ref : m_sources) {
    AudioSource* s = ref.get();
    // A source can be destroyed after BeforeUpdate purged the list.
    if (!s) continue;
    // The voices straight from the source: a list of them per source and frame would allocate.
    auto mix = [&](const AudioVoice& v) { m_mix.push_back({v.id, v.clip, v.time, EffectiveVolume(*s, v), v.loop}); };
    if (s->m_main) mix(*s->m_main);
    for (const AudioVoice& v : s->m_oneShots) mix(v);
  }
  // Called with an empty mix too, which is how a backend learns that the last voice has ended.
  m_backend->Render(m_mix);
}

ENGINE_REGISTER_SYSTEM(AudioSystem, 900);

}  // namespace engine
