/*
 * Keeps an SDL queue topped up with 16-bit stereo sound mixed from a list of voices. Render works
 * out how many frames the queue lacks, Mix sums the voices into a float buffer and converts the
 * result, and Track carries one playback cursor per voice id from call to call. Render does
 * nothing until Open has succeeded, and Close forgets every cursor. Nothing here locks, so all
 * calls belong on one thread.
 */
#include "engine/desktop/sdl_audio_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {

SdlAudioBackend::~SdlAudioBackend() { Close(); }

bool SdlAudioBackend::OpenDevice() {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = m_options.frequency;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = nullptr;  // queued from the main thread
  // No changes allowed: SDL converts to whatever the hardware wants.
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m_device == 0) return false;
  const char* driver = SDL_GetCurrentAudioDriver();
  m_driver = driver ? driver : "";
  SDL_PauseAudioDevice(m_device, 0);
  return true;
}

bool SdlAudioBackend::Open(const Options& options) {
  Close();
  m_options = options;
  if (m_options.frequency <= 0) m_options.frequency = 44100;
  // Written as a negated comparison so that NaN also falls back to the default.
  if (!(m_options.latency > 0.f)) m_options.latency = 0.06f;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    m_subsystemUp = true;
    if (OpenDevice()) {
      LogInfo("[SdlAudioBackend::Open] sound device open on \"{}\" at {} Hz", m_driver, m_options.frequency);
      return true;
    }
    // SDL picks its driver when the subsystem starts, so it has to be shut down here for the
    // second attempt to see the changed variable.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystemUp = false;
  }
  // A machine without a sound card: SDL's default driver initialises but cannot open a device.
  LogWarning("[SdlAudioBackend::Open] no sound device ({}); sound goes to SDL's dummy driver", SDL_GetError());
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    m_subsystemUp = true;
    if (OpenDevice()) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystemUp = false;
  }
  LogError("[SdlAudioBackend::Open] not even the dummy sound device opens: {}", SDL_GetError());
  return false;
}

void SdlAudioBackend::Close() {
  // The device goes before the subsystem that owns it. Both checks make a second Close harmless.
  if (m_device != 0) {
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
  }
  if (m_subsystemUp) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystemUp = false;
  }
  m_driver.clear();
  m_cursors.clear();
}

// Mark and sweep: every cursor is unmarked, those of the listed voices are marked again, and the
// rest are erased.
void SdlAudioBackend::Track(const std::vector<AudioMixVoice>& voices) {
  for (auto& [id, c] : m_cursors) c.listed = false;
  for (const AudioMixVoice& v : voices) {
    if (!v.clip || v.clip->samples() <= 0) continue;
    auto [it, fresh] = m_cursors.try_emplace(v.id);
    Cursor& c = it->second;
    c.listed = true;
    // The voice's time is read only once; afterwards the cursor runs by itself. At 0.5 s, a 44100
    // Hz clip starts at frame 22050.
    if (fresh) {
      c.clip = v.clip;
      c.frame = static_cast<double>(v.time) * c.clip->frequency();
    }
  }
  std::erase_if(m_cursors, [](const auto& entry) { return !entry.second.listed; });
}

void SdlAudioBackend::Mix(const std::vector<AudioMixVoice>& voices, int16_t* out, int frames) {
  Track(voices);
  if (frames <= 0) return;
  const size_t n = static_cast<size_t>(frames) * 2;
  m_accum.assign(n, 0.f);
  const double deviceRate = static_cast<double>(m_options.frequency);

  for (const AudioMixVoice& v : voices) {
    auto it = m_cursors.find(v.id);
    // A finished voice keeps its cursor while it is listed; erasing it would make Track start the
    // sound over.
    if (it == m_cursors.end() || it->second.finished) continue;
    Cursor& c = it->second;
    const AudioClip& clip = *c.clip;
    const int len = clip.samples();
    const int ch = clip.channels();
    const std::vector<int16_t>& pcm = clip.data();
    // Clip frames per device frame, which also resamples: a 22050 Hz clip on a 44100 Hz device
    // moves 0.5 each time.
    const double step = clip.frequency() / deviceRate;
    const float gain = v.volume / 32768.f;
    for (size_t i = 0; i < n; i += 2) {
      if (c.frame >= len) {
        if (!v.loop) {
          c.finished = true;
          break;
        }
        // Wrapping with fmod keeps the fraction beyond the end, so the loop does not drift.
        c.frame = std::fmod(c.frame, static_cast<double>(len));
      }
      // Linear interpolation between neighbouring frames; a loop reads its start after its end.
      const int a = static_cast<int>(c.frame);
      int b = a + 1;
      if (b >= len) b = v.loop ? 0 : a;
      const float t = static_cast<float>(c.frame - a);
      for (int k = 0; k < 2; ++k) {
        // A stereo clip feeds each side from its own channel; any other layout plays its first
        // channel on both.
        const int src = ch == 2 ? k : 0;
        const float sa = pcm[static_cast<size_t>(a * ch + src)];
        const float sb = pcm[static_cast<size_t>(b * ch + src)];
        m_accum[i + static_cast<size_t>(k)] += (sa + (sb - sa) * t) * gain;
      }
      c.frame += step;
    }
  }

  for (size_t i = 0; i < n; ++i) {
    // Clamping comes after the sum, so loud voices that overlap saturate instead of wrapping
    // around in 16 bits.
    const float s = std::clamp(m_accum[i], -1.f, 1.f) * 32767.f;
    out[i] = static_cast<int16_t>(std::lround(s));
  }
}

void SdlAudioBackend::Render(const std::vector<AudioMixVoice>& voices) {
  if (m_device == 0) return;
  const int queuedFrames = static_cast<int>(SDL_GetQueuedAudioSize(m_device) / (2 * sizeof(int16_t)));
  // With the defaults, 0.06 s at 44100 Hz is 2646 frames; if 2000 are still queued, 646 get mixed.
  const int target = static_cast<int>(std::ceil(m_options.latency * static_cast<float>(m_options.frequency)));
  const int frames = target - queuedFrames;
  if (frames <= 0) {
    Track(voices);  // a voice that starts now still starts from its beginning
    return;
  }
  m_out.resize(static_cast<size_t>(frames) * 2);
  Mix(voices, m_out.data(), frames);
  if (SDL_QueueAudio(m_device, m_out.data(), static_cast<Uint32>(m_out.size() * sizeof(int16_t))) != 0)
    LogWarning("[SdlAudioBackend::Render] {}", SDL_GetError());
}

SdlAudioBackend* InstallSdlAudio(World& world, const SdlAudioBackend::Options& options) {
  auto* audio = world.GetSystem<AudioSystem>();
  if (!audio) return nullptr;
  auto backend = std::make_unique<SdlAudioBackend>();
  if (!backend->Open(options)) return nullptr;
  // Ownership moves to the audio system on the next line, so the returned pointer is only
  // borrowed.
  SdlAudioBackend* raw = backend.get();
  audio->SetBackend(std::move(backend));
  return raw;
}

}  // namespace engine
