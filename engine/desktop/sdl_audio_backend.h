#pragma once
// Plays the audio system's voices on the sound device through SDL2. Mixing happens on the main
// thread once per frame and is queued a little ahead of the device, so no state is shared with
// SDL's audio thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"

namespace engine {

class World;

class SdlAudioBackend : public AudioBackend {
 public:
  struct Options {
    int frequency = 44100;  // the device runs stereo 16-bit at this rate; SDL converts for the hardware
    float latency = 0.06f;  // seconds of sound kept queued ahead of the device
  };

  SdlAudioBackend() = default;
  ~SdlAudioBackend() override;
  SdlAudioBackend(const SdlAudioBackend&) = delete;
  SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

  // Opens the default device; where there is none (no sound card), SDL's silent dummy driver.
  // False only when not even that opens.
  bool Open(const Options& options);
  bool Open() { return Open(Options{}); }
  void Close();
  bool isOpen() const { return m_device != 0; }
  const std::string& driver() const { return m_driver; }
  int frequency() const { return m_options.frequency; }

  void OnPlay(const AudioSource&, const AudioVoice&, float) override {}
  void Render(const std::vector<AudioMixVoice>& voices) override;

  // Mixes `frames` stereo frames of the voices into `out` and moves each voice on by as much.
  // A voice seen for the first time starts at its time; one that is no longer listed is dropped.
  void Mix(const std::vector<AudioMixVoice>& voices, int16_t* out, int frames);

 private:
  struct Cursor {
    AudioClipPtr clip;
    double frame = 0.0;  // position in the clip's frames
    bool finished = false;
    bool listed = false;
  };
  bool OpenDevice();
  // Starts cursors for new voices and drops those of ended ones.
  void Track(const std::vector<AudioMixVoice>& voices);

  Options m_options;
  uint32_t m_device = 0;
  bool m_subsystemUp = false;
  std::string m_driver;
  std::unordered_map<uint64_t, Cursor> m_cursors;
  std::vector<float> m_accum;
  std::vector<int16_t> m_out;
};

// Opens the sound device and makes it the world's audio output; none when no device opens at all
// (the world keeps its silent recorder then).
SdlAudioBackend* InstallSdlAudio(World& world, const SdlAudioBackend::Options& options = {});

}  // namespace engine
