// The SDL backend on SDL's own drivers: "disk" writes the device output to a file, so what the
// device would have played can be read back; "dummy" stands for a machine without a sound card.
#include "engine/desktop/sdl_audio_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/file_util.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

constexpr float kPi = 3.14159265f;

AudioClipPtr Sine(float seconds, float amplitude, int rate = 22050) {
  std::vector<int16_t> pcm(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(amplitude * 32767.f * std::sin(2.f * kPi * 440.f * static_cast<float>(i) / static_cast<float>(rate))));
  return AudioClip::FromSamples("sine", 1, rate, std::move(pcm));
}

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class SdlAudioTest : public WorldTest {
 protected:
  // Frames paced to the wall clock, as the game runs, so the device drains what was queued.
  void RunFor(float seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      auto now = std::chrono::steady_clock::now();
      world->Step(std::chrono::duration<float>(now - last).count());
      last = now;
    }
  }
  AudioSource* MakeSource(float volume) {
    auto* s = world->CreateObject("speaker")->AddComponent<AudioSource>();
    s->volume = volume;
    return s;
  }
};

TEST_F(SdlAudioTest, PlayedClipReachesTheDeviceOnceAtItsVolume) {
  testsupport::TempDir dir;
  const std::string file = dir / "out.raw";
  EnvVar driver("SDL_AUDIODRIVER", "disk");
  EnvVar output("SDL_DISKAUDIOFILE", file);

  SdlAudioBackend* backend = InstallSdlAudio(*world);
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->driver(), "disk");
  AudioSource* source = MakeSource(0.5f);

  RunFor(0.15f);  // silence first
  source->PlayOneShot(Sine(0.3f, 0.5f));
  RunFor(0.9f);  // the clip, the queue ahead of the device, and slack for a busy machine
  backend->Close();

  auto bytes = ReadFile(file);
  ASSERT_TRUE(bytes);
  const size_t frames = bytes->size() / 4;
  ASSERT_GT(frames, 44100u / 2) << "the device wrote less than half a second";
  const auto* pcm = reinterpret_cast<const int16_t*>(bytes->data());
  int peak = 0;
  size_t sounding = 0, first = frames;
  bool channelsAgree = true;
  for (size_t f = 0; f < frames; ++f) {
    int l = pcm[2 * f], r = pcm[2 * f + 1];
    channelsAgree = channelsAgree && l == r;
    peak = std::max(peak, std::abs(l));
    if (l != 0) {
      ++sounding;
      first = std::min(first, f);
    }
  }
  // Amplitude 0.5 at volume 0.5.
  EXPECT_NEAR(peak / 32767.0, 0.25, 0.01);
  EXPECT_TRUE(channelsAgree) << "a mono clip plays the same on both sides";
  // 0.3 s at 44100 Hz, played once; pauses in the queue could only add silence.
  EXPECT_GE(sounding, static_cast<size_t>(0.3 * 44100 * 0.95));
  EXPECT_LE(sounding, static_cast<size_t>(0.3 * 44100 * 1.01));
  EXPECT_GE(first, static_cast<size_t>(0.05 * 44100)) << "sound before anything was played";
}

TEST_F(SdlAudioTest, MachineWithoutSoundDeviceFallsBackToDummyDriver) {
  EnvVar driver("SDL_AUDIODRIVER", "no-such-driver");
  SdlAudioBackend* backend = InstallSdlAudio(*world);
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->driver(), "dummy");

  AudioSource* source = MakeSource(1.f);
  source->clip = Sine(0.1f, 0.5f);
  source->Play();
  RunFor(0.2f);
  EXPECT_FALSE(source->isPlaying());
}

TEST(SdlAudioMix, LoopWrapsAndOneShotEndsWhileOverlapping) {
  SdlAudioBackend backend;  // mixing needs no device
  // 4 frames at 44100: the device steps one clip frame per output frame.
  auto ramp = AudioClip::FromSamples("ramp", 1, 44100, {1000, 2000, 3000, 4000});
  auto blip = AudioClip::FromSamples("blip", 2, 44100, {10000, -10000, 10000, -10000});
  std::vector<AudioMixVoice> voices = {{1, ramp, 0.f, 1.f, true}, {2, blip, 0.f, 1.f, false}};
  std::vector<int16_t> out(2 * 6);
  backend.Mix(voices, out.data(), 6);
  // Left: ramp + blip's left for two frames, then the ramp alone, wrapped after four frames.
  std::vector<int> left, right;
  for (size_t f = 0; f < 6; ++f) {
    left.push_back(out[2 * f] / 1000);
    right.push_back(out[2 * f + 1] / 1000);
  }
  EXPECT_EQ(left, (std::vector<int>{11, 12, 3, 4, 1, 2}));
  EXPECT_EQ(right, (std::vector<int>{-9, -8, 3, 4, 1, 2}));
  // The loop carries on where it left off in the next call.
  backend.Mix(voices, out.data(), 1);
  EXPECT_EQ(out[0] / 1000, 3);
}

}  // namespace
