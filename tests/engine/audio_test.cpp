/*
 * Tests WAV decoding, clip caching and source playback without needing a sound device. Put, Pcm16
 * and Wav build WAV files in memory, which the decoder tests pass in directly and the resource
 * tests write to a temporary directory and load by path. The source tests make clips straight from
 * samples with Clip and read the outcome from the source itself and from the null backend, which
 * records plays and the last mix. A source's own state changes at once, but the mix is read only
 * after a Step.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_listener.h"
#include "engine/file_util.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Appends the lowest bytes of v, least significant first, as WAV requires. -100 cast to 16 bits is
// 0xFF9C and is written as 9C FF. bytes must not exceed 4, since a wider shift of a 32-bit value
// is undefined.
void Put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes a 44-byte header followed by the data. The fields go in as given, without checks, so the
// tests can also build files that must be refused.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data) {
  std::string b = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  Put(b, static_cast<uint32_t>(36 + data.size()), 4);
  b += "WAVEfmt ";
  Put(b, 16, 4);
  Put(b, static_cast<uint32_t>(format), 2);
  Put(b, static_cast<uint32_t>(channels), 2);
  Put(b, static_cast<uint32_t>(rate), 4);
  // Bytes per second: 44100 Hz, 2 channels and 16 bits give 176400.
  Put(b, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  Put(b, static_cast<uint32_t>(channels * bits / 8), 2);
  Put(b, static_cast<uint32_t>(bits), 2);
  b += "data";
  Put(b, static_cast<uint32_t>(data.size()), 4);
  return b + data;
}

std::string Pcm16(const std::vector<int16_t>& s) {
  std::string d;
  for (int16_t v : s) Put(d, static_cast<uint16_t>(v), 2);
  return d;
}

// A mono clip of `seconds` at 1000 Hz.
AudioClipPtr Clip(const std::string& name, float seconds) {
  // At this low rate a clip stays small and easy to reckon with: 0.5 s is 500 samples.
  return AudioClip::FromSamples(name, 1, 1000, std::vector<int16_t>(static_cast<size_t>(seconds * 1000), 1000));
}

TEST(AudioClipDecode, ReadsPcmAndRejectsWhatItCannotPlay) {
  std::string error;
  auto stereo = AudioClip::FromWav("s", Wav(1, 2, 44100, 16, Pcm16({100, -100, 200, -200, 300, -300})), error);
  ASSERT_NE(stereo, nullptr) << error;
  EXPECT_EQ(stereo->channels(), 2);
  EXPECT_EQ(stereo->frequency(), 44100);
  // Counts samples per channel: six values in two channels make 3.
  EXPECT_EQ(stereo->samples(), 3);
  EXPECT_EQ(stereo->data(), (std::vector<int16_t>{100, -100, 200, -200, 300, -300}));

  // The explicit length of 3 keeps the final zero byte, at which a plain C string would end.
  auto bytes8 = AudioClip::FromWav("e", Wav(1, 1, 8000, 8, std::string("\x80\xff\x00", 3)), error);
  ASSERT_NE(bytes8, nullptr) << error;
  // 8-bit WAV samples are unsigned with silence at 128, so each becomes (value - 128) * 256.
  EXPECT_EQ(bytes8->data(), (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
  EXPECT_FLOAT_EQ(bytes8->length(), 3.f / 8000.f);

  // A data size left open by a streaming writer: what the file holds is taken.
  std::string open = Wav(1, 1, 22050, 16, Pcm16({1, 2}));
  // Offset 40 is the data size field in the header Wav writes. It now claims about 4 GB while the
  // file holds 4 bytes, or two samples.
  open.replace(40, 4, std::string("\xff\xff\xff\xff", 4));
  auto streamed = AudioClip::FromWav("o", open, error);
  ASSERT_NE(streamed, nullptr) << error;
  EXPECT_EQ(streamed->samples(), 2);

  struct Bad {
    std::string bytes;
    const char* why;
  };
  const std::string good = Wav(1, 1, 22050, 16, Pcm16({1, 2}));
  // The format chunk's body fills bytes 20 to 35, so cutting at 30 ends the file inside it.
  for (const Bad& b : {Bad{"", "empty"}, Bad{good.substr(0, 30), "cut inside fmt"},
                       Bad{Wav(3, 1, 22050, 32, std::string(8, '\0')), "float samples"},
                       Bad{Wav(1, 6, 22050, 16, Pcm16({1, 2, 3, 4, 5, 6})), "six channels"},
                       Bad{Wav(1, 1, 0, 16, Pcm16({1})), "no sample rate"},
                       Bad{std::string("RIFF\x04\0\0\0WAVE", 12), "no chunks"}}) {
    // Cleared for each case, or a message left by the one before would satisfy the check below.
    error.clear();
    EXPECT_EQ(AudioClip::FromWav("x", b.bytes, error), nullptr) << b.why;
    EXPECT_FALSE(error.empty()) << b.why;
  }
}

class AudioResourceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Saved before the ASSERT lines: a fatal failure in SetUp still leads to TearDown, which needs
    // the real root to restore.
    oldRoot = Resources::Root();
    std::filesystem::create_directories(dir.path() / "Sound");
    ASSERT_TRUE(WriteFileAtomic(dir / "Sound/beep.wav", Wav(1, 1, 22050, 16, Pcm16({0, 5000, 0, -5000}))));
    ASSERT_TRUE(WriteFileAtomic(dir / "Sound/broken.wav", "RIFF nonsense"));
    Resources::SetRoot(dir.path().string());
    AudioClip::ClearCache();
  }
  void TearDown() override {
    AudioClip::ClearCache();
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }
  testsupport::TempDir dir;
  std::string oldRoot;
};

TEST_F(AudioResourceTest, ClipsAreCachedByPathAndUnloadedWhenUnused) {
  AudioClipPtr held = AudioClip::Load("Sound/beep");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->name(), "beep");
  EXPECT_EQ(AudioClip::Load("Sound/beep"), held);
  EXPECT_EQ(AudioClip::Load("Sound/none"), nullptr);
  EXPECT_EQ(AudioClip::Load("Sound/broken"), nullptr);
  EXPECT_EQ(AudioClip::Load("../Sound/beep"), nullptr);

  Resources::UnloadUnusedAssets();
  EXPECT_EQ(AudioClip::Load("Sound/beep"), held) << "a held clip stays";
  std::weak_ptr<const AudioClip> weak = held;
  held.reset();
  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(weak.expired());
  // The failed loads above leave no entry in the cache either.
  EXPECT_EQ(AudioClip::cachedCount(), 0u);
}

TEST_F(AudioResourceTest, TemplateNamesASourcesClipAndCopiesKeepIt) {
  auto tmpl = ObjectTemplate::FromJson("Prefabs/Speaker", nlohmann::json::parse(R"({"name": "Speaker",
      "components": [{"type": "AudioSource", "clip": "Sound/beep", "volume": 0.5, "loop": true}]})"));
  SceneObject* speaker = Instantiate(*tmpl);
  ASSERT_NE(speaker, nullptr);
  auto* source = speaker->GetComponent<AudioSource>();
  ASSERT_NE(source->clip, nullptr);
  EXPECT_EQ(source->clip->name(), "beep");
  SceneObject* copy = Instantiate(*speaker);
  auto* copied = copy->GetComponent<AudioSource>();
  // The copy shares the same clip object instead of holding a second one.
  EXPECT_EQ(copied->clip, source->clip);
  EXPECT_FLOAT_EQ(copied->volume, 0.5f);
  EXPECT_TRUE(copied->loop);
}

class AudioSourceTest : public WorldTest {
 protected:
  AudioSource* MakeSource(float volume = 1.f) {
    auto* s = world->CreateObject("speaker")->AddComponent<AudioSource>();
    s->volume = volume;
    return s;
  }
  // Dereferences the pointer unchecked, so the world's audio system must be running on the null
  // backend.
  NullAudioBackend& recorder() { return *world->GetSystem<AudioSystem>()->nullBackend(); }
};

TEST_F(AudioSourceTest, ClipEndsInRealTimeEvenWhenTheGameIsPaused) {
  AudioSource* s = MakeSource();
  s->clip = Clip("half", 0.5f);
  Time::setTimeScale(0.f);
  s->Play();
  Step(29);  // 0.483 s
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 29.f / 60.f, 1e-4f);
  // 31 frames are 0.517 s, just past the end of the clip.
  Step(2);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(recorder().lastMix().empty());
  // The time scale is global, so it is put back for whatever runs next.
  Time::setTimeScale(1.f);
}

TEST_F(AudioSourceTest, LoopWrapsUntilLoopIsTurnedOff) {
  AudioSource* s = MakeSource();
  s->clip = Clip("half", 0.5f);
  s->loop = true;
  s->Play();
  Step(40);  // 0.667 s: into the second pass
  ASSERT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 40.f / 60.f - 0.5f, 1e-4f);
  s->loop = false;  // the running pass finishes
  // 58 frames in all are 0.967 s, still inside the second pass; three more make 1.017 s, past its
  // end at 1 s.
  Step(18);
  EXPECT_TRUE(s->isPlaying());
  Step(3);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, OneShotsOverlapPlayRestartsStopSilencesAll) {
  AudioSource* s = MakeSource(0.8f);
  auto own = Clip("own", 1.f);
  auto blip = Clip("blip", 0.1f);
  s->clip = own;
  s->Play();
  Step(3);
  s->PlayOneShot(blip, 0.5f);
  s->PlayOneShot(blip);
  EXPECT_EQ(s->voices().size(), 3u);
  EXPECT_TRUE(s->isPlaying());

  const auto& plays = recorder().plays();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].clip, "own");
  EXPECT_FALSE(plays[0].oneShot);
  EXPECT_EQ(plays[0].source.get(), s);
  // The source's volume times the one-shot's own scale: 0.8 * 0.5 = 0.4. Without a scale the
  // source's volume stands.
  EXPECT_FLOAT_EQ(plays[1].volume, 0.4f);
  EXPECT_TRUE(plays[1].oneShot);
  EXPECT_FLOAT_EQ(plays[2].volume, 0.8f);

  Step();
  EXPECT_EQ(recorder().lastMix().size(), 3u);
  s->Play();  // restart: the one-shots go on
  EXPECT_EQ(s->time(), 0.f);
  EXPECT_EQ(s->voices().size(), 3u);
  // With the step before the restart the one-shots have had 8 frames, or 0.133 s, so only the main
  // clip is left.
  Step(7);  // the one-shots end after 0.1 s
  EXPECT_EQ(s->voices().size(), 1u);

  s->PlayOneShot(blip);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->voices().empty());
  Step();
  EXPECT_TRUE(recorder().lastMix().empty());
}

TEST_F(AudioSourceTest, DisabledOrDestroyedSourceFallsSilent) {
  AudioSource* s = MakeSource();
  s->clip = Clip("own", 1.f);
  s->Play();
  s->gameObject()->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  s->Play();  // refused while inactive
  EXPECT_FALSE(s->isPlaying());
  s->gameObject()->SetActive(true);
  s->Play();
  s->PlayOneShot(Clip("blip", 1.f));
  Step();
  EXPECT_EQ(recorder().lastMix().size(), 2u);
  // s is not touched after this, because it goes with its object; the backend's mix alone shows
  // the silence.
  Destroy(s->gameObject());
  Step();
  EXPECT_TRUE(recorder().lastMix().empty());
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsTheClipWhenEnabled) {
  SceneObject* obj = world->CreateObject("ambient");
  // Deactivated before the source is added, so the clip and the flag are in place by the time the
  // source is first enabled.
  obj->SetActive(false);
  auto* s = obj->AddComponent<AudioSource>();
  s->clip = Clip("hum", 1.f);
  s->playOnAwake = true;
  EXPECT_FALSE(s->isPlaying());
  obj->SetActive(true);
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioSourceTest, SystemKnowsTheEnabledListener) {
  auto* audio = world->GetSystem<AudioSystem>();
  EXPECT_EQ(audio->listener(), nullptr);
  auto* first = world->CreateObject("cam1")->AddComponent<AudioListener>();
  auto* second = world->CreateObject("cam2")->AddComponent<AudioListener>();
  // With two enabled, the one added last is used; switching it off brings back the earlier one at
  // once.
  EXPECT_EQ(audio->listener(), second);
  second->gameObject()->SetActive(false);
  EXPECT_EQ(audio->listener(), first);
  Destroy(first->gameObject());
  Step();
  EXPECT_EQ(audio->listener(), nullptr);
}

}  // namespace
