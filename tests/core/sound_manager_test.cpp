/*
 * Exercises SoundManager on a null audio backend, which records what would have been played
 * instead of making sound. The fixture points the resource root at the game's real assets, and the
 * tests place a listener and sound spots in a test world, call the manager, then read the play
 * records and source states. Volume, clip cache and resource root outlive a single test, so the
 * fixture resets them on both sides. One test swaps the world halfway, which is why the helpers
 * look up the manager and the backend again on each call.
 */
#include "core/sound_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "support/game_sound_names.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class SoundManagerTest : public WorldTest {
 protected:
  // The store is closed and the clip cache emptied before the test body runs, so volumes or clips
  // left by an earlier test cannot change the expected defaults. The old root is read before it is
  // replaced, because TearDown has to put it back.
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    Prefs::Close();  // memory only, nothing stored
    AudioClip::ClearCache();
  }
  void TearDown() override {
    Prefs::Close();
    AudioClip::ClearCache();
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }
  // Looked up through the current world on each call. A reference kept across world.reset() would
  // dangle, and records made in the old world do not show up in the new one.
  NullAudioBackend& plays() { return *world->GetSystem<AudioSystem>()->nullBackend(); }
  SoundManager* sound() { return SoundManager::instance(); }
  // Sets the manager's Listener by hand, since distance checks measure from it. The transform is
  // returned so that a test can reach the camera object and destroy it.
  Transform* ListenerAt(Vector3 p) {
    SceneObject* cam = world->CreateObject("Camera");
    cam->transform().setPosition(p);
    sound()->Listener = cam->AddComponent<AudioListener>();
    return &cam->transform();
  }
  Transform* PlaceAt(Vector3 p) {
    SceneObject* o = world->CreateObject("Spot");
    o->transform().setPosition(p);
    return &o->transform();
  }

  std::string oldRoot;
};

// With an empty store the volumes fall back to 0.2. Music is recorded as a looping play on the
// music source, an effect as a one-shot on the effect source, so the record order 0 and 1 follows
// the call order.
TEST_F(SoundManagerTest, FirstStartPlaysMusicAndEffectsAtOneFifth) {
  EXPECT_FLOAT_EQ(sound()->GetBGMVolume(), 0.2f);
  EXPECT_FLOAT_EQ(sound()->GetSEVolume(), 0.2f);
  EXPECT_FLOAT_EQ(sound()->movingSource()->volume, 0.2f);
  sound()->PlayMusic("Lobby");
  sound()->PlayEffect("se_shot");
  ASSERT_EQ(plays().plays().size(), 2u);
  const AudioPlayRecord& music = plays().plays()[0];
  EXPECT_EQ(music.clip, "Lobby");
  EXPECT_EQ(music.source.get(), sound()->musicSource());
  EXPECT_FLOAT_EQ(music.volume, 0.2f);
  EXPECT_TRUE(music.loop);
  const AudioPlayRecord& shot = plays().plays()[1];
  EXPECT_EQ(shot.clip, "se_shot");
  EXPECT_EQ(shot.source.get(), sound()->effectSource());
  EXPECT_FLOAT_EQ(shot.volume, 0.2f);
  EXPECT_TRUE(shot.oneShot);
}

// One effect volume drives two sources: setting 0.7 must reach both the effect source and the
// moving source, while 0.5 goes to the music source.
TEST_F(SoundManagerTest, VolumesAreStoredAndSurviveARestart) {
  testsupport::TempDir dir;
  const std::string file = dir / "prefs.json";
  Prefs::Open(file);
  sound()->SetBGMVolume(0.5f);
  sound()->SetSEVolume(0.7f);
  EXPECT_FLOAT_EQ(sound()->GetBGMVolume(), 0.5f);
  EXPECT_FLOAT_EQ(sound()->musicSource()->volume, 0.5f);
  EXPECT_FLOAT_EQ(sound()->effectSource()->volume, 0.7f);
  EXPECT_FLOAT_EQ(sound()->movingSource()->volume, 0.7f);

  // A new process: a new world and store read back from the file.
  world.reset();
  // Closing and reopening the store makes the second world read the volumes from the file. Without
  // it the test could pass on values still held in memory.
  Prefs::Close();
  world = std::make_unique<World>();
  Prefs::Open(file);
  EXPECT_FLOAT_EQ(sound()->GetBGMVolume(), 0.5f);
  EXPECT_FLOAT_EQ(sound()->GetSEVolume(), 0.7f);
  EXPECT_FLOAT_EQ(sound()->movingSource()->volume, 0.7f);
  sound()->PlayMovingSound(true);
  ASSERT_EQ(plays().plays().size(), 1u);
  EXPECT_FLOAT_EQ(plays().plays()[0].volume, 0.7f);
}

// The case offsets are relative to the listener at (10, 0, 10), so a check that measured from the
// world origin would fail. Worked squares: 28 gives 784 and plays, 29 gives 841 and does not,
// (19.9, 20) gives about 796 and plays.
TEST_F(SoundManagerTest, SpaceEffectPlaysOnlyNearTheListener) {
  struct Case {
    Vector3 at;
    bool plays;
  };
  ListenerAt({10, 0, 10});
  // Squared distance below 800: 28 units plays, 29 does not; exactly 800 (20, 20) does not.
  for (const Case& c : {Case{{28, 0, 0}, true}, Case{{0, 0, 29}, false}, Case{{-29, 0, 0}, false},
                        Case{{20, 0, 20}, false}, Case{{19.9f, 0, 20}, true}, Case{{0, 0, 0}, true}}) {
    // Cleared per case, so the count of 0 or 1 belongs to this offset alone.
    plays().Clear();
    sound()->PlaySpaceEffectSount("se_spark", PlaceAt({10 + c.at.x, c.at.y, 10 + c.at.z}));
    EXPECT_EQ(plays().CountPlays("se_spark"), c.plays ? 1 : 0) << c.at.x << "," << c.at.z;
  }
}

// Covers both ways of having no listener: none set yet, and one whose object has been destroyed.
// The spot lies right at the listener's place, so distance cannot be the reason for the silence.
TEST_F(SoundManagerTest, NoListenerMeansNoSpaceEffects) {
  sound()->PlaySpaceEffectSount("se_spark", PlaceAt({0, 0, 0}));
  Transform* cam = ListenerAt({0, 0, 0});
  Destroy(cam->gameObject());
  Step();
  sound()->PlaySpaceEffectSount("se_spark", PlaceAt({0, 0, 0}));
  EXPECT_EQ(plays().plays().size(), 0u);
}

// Repeated one-shots add voices, while PlayEffectOnlyOne uses the source's own clip and starts it
// again from 0. The voice count therefore goes 2, then 3 with the own clip, and stays 3 after the
// restart although two plays were recorded.
TEST_F(SoundManagerTest, EffectsOverlapButOnlyOneRestarts) {
  AudioSource* se = sound()->effectSource();
  sound()->PlayEffect("se_destroy");
  Step(3);
  sound()->PlayEffect("se_destroy");
  EXPECT_EQ(se->voices().size(), 2u);
  EXPECT_FALSE(se->isPlaying()) << "one-shots do not take the source's own clip";

  sound()->PlayEffectOnlyOne("se_getOrb");
  Step(3);
  // The time must have moved on first, otherwise the 0 after the restart would prove nothing.
  EXPECT_GT(se->time(), 0.f);
  sound()->PlayEffectOnlyOne("se_getOrb");
  EXPECT_EQ(se->time(), 0.f);
  // One own clip, restarted; the one-shots go on.
  EXPECT_EQ(se->voices().size(), 3u);
  EXPECT_EQ(plays().CountPlays("se_getOrb"), 2);
}

TEST_F(SoundManagerTest, MissingEffectWarnsEachTimeAndPlaysNothing) {
  std::vector<std::string> warnings;
  // The lambda writes into a local vector, so the old sink has to be put back before the test
  // returns.
  auto old = SetLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning) warnings.emplace_back(text);
  });
  EXPECT_EQ(sound()->Load("se_nothing"), nullptr);
  sound()->PlayEffect("se_nothing");
  SetLogSink(old);
  EXPECT_EQ(warnings, (std::vector<std::string>{"not found sound resource. sound name : se_nothing",
                                                "not found sound resource. sound name : se_nothing"}));
  EXPECT_EQ(plays().plays().size(), 0u);
}

TEST_F(SoundManagerTest, EffectsAreLoadedOnceAndKept) {
  // A weak pointer keeps the test from owning the clip. If it held a shared pointer, the clip
  // would survive the unload whatever the manager did.
  std::weak_ptr<const AudioClip> loaded = sound()->Load("se_click_00");
  ASSERT_FALSE(loaded.expired());
  // Nothing plays it, yet the manager keeps it through an asset unload.
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(loaded.expired());
  EXPECT_EQ(sound()->Load("se_click_00"), loaded.lock());
  sound()->PlayClickSound();
  sound()->PlayAudioClip(loaded.lock());
  EXPECT_EQ(plays().CountPlays("se_click_00"), 2);
}

// A missing track leaves the current music alone: after the failed request the source still plays
// Lobby. The loop flag is set per call, so the false from the first track does not carry over to
// the second.
TEST_F(SoundManagerTest, MusicLoopsStopsAndIgnoresMissingTracks) {
  AudioSource* music = sound()->musicSource();
  sound()->PlayMusic("Battle_02", false);
  EXPECT_FALSE(music->loop);
  sound()->PlayMusic("Lobby", true);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->loop);
  sound()->PlayMusic("NoSuchTrack", true);
  ASSERT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clip->name(), "Lobby");
  sound()->StopMusic();
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(SoundManagerTest, MovingSoundStartsOnceLoopsAndStops) {
  AudioSource* moving = sound()->movingSource();
  ASSERT_NE(moving->clip, nullptr);
  EXPECT_EQ(moving->clip->name(), "se_moving");
  sound()->PlayMovingSound(true);
  Step(3);
  sound()->PlayMovingSound(true);  // already playing: not restarted
  EXPECT_EQ(plays().CountPlays("se_moving"), 1);
  EXPECT_GT(moving->time(), 0.f);
  // Still playing after this many steps shows that the sound loops; a single pass would have
  // ended.
  Step(120);  // past the clip's length
  EXPECT_TRUE(moving->isPlaying());
  sound()->PlayMovingSound(false);
  EXPECT_FALSE(moving->isPlaying());
  sound()->PlayMovingSound(false);
  EXPECT_FALSE(moving->isPlaying());
}

// Draws 200 times and compares the set of clips heard with the full numbered range, so a number
// that is never drawn fails as much as one outside the range. With six variants drawn evenly, the
// chance of missing a given one is (5/6)^200, far below one in a trillion.
TEST_F(SoundManagerTest, RandomVariantsDrawEveryNumberAndNothingElse) {
  struct Case {
    std::function<void(SoundManager*, const Transform*)> play;
    std::string stem;
    int last;
  };
  const std::vector<Case> cases = {
      {[](SoundManager* s, const Transform* t) { s->PlayHitSound(0, t); }, "se_metal_", 6},
      {[](SoundManager* s, const Transform* t) { s->PlayHitSound(2, t); }, "se_plasma_", 3},
      {[](SoundManager* s, const Transform* t) { s->PlaySwingHitSound(t); }, "se_hit_metal_", 2},
      {[](SoundManager* s, const Transform* t) { s->PlayShotgunSound(t); }, "se_shotGun_", 4},
  };
  Transform* at = PlaceAt({1, 0, 1});
  ListenerAt({0, 0, 0});
  for (const Case& c : cases) {
    plays().Clear();
    for (int i = 0; i < 200; ++i) c.play(sound(), at);
    std::set<std::string> heard, expected;
    for (const auto& r : plays().plays()) heard.insert(r.clip);
    for (int n = 1; n <= c.last; ++n) expected.insert(c.stem + std::to_string(n));
    EXPECT_EQ(heard, expected) << c.stem;
    EXPECT_EQ(plays().plays().size(), 200u);
  }
  // Far away, nothing plays.
  plays().Clear();
  sound()->PlayHitSound(0, PlaceAt({100, 0, 0}));
  EXPECT_EQ(plays().plays().size(), 0u);
}

TEST_F(SoundManagerTest, EveryGameSoundResolvesToAClip) {
  for (const auto& s : testsupport::GameSounds()) {
    if (s.music) {
      sound()->PlayMusic(s.name, true);
      // Guards back(), which is undefined on an empty list. A track that fails to load would leave
      // the previous record last, and the name check then catches it.
      ASSERT_FALSE(plays().plays().empty());
      EXPECT_EQ(plays().plays().back().clip, s.name) << s.path;
    } else {
      AudioClipPtr clip = sound()->Load(s.name);
      ASSERT_NE(clip, nullptr) << s.path;
      EXPECT_EQ(clip->name(), s.name);
      EXPECT_GT(clip->length(), 0.f) << s.path;
    }
  }
}

}  // namespace
