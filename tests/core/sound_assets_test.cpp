// Every clip the game asks the sound manager for must exist as a playable, clean WAV file.
// A missing clip only logs a warning at run time, so this is where a lost or broken asset shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/file_util.h"
#include "engine/resources.h"
#include "support/game_sound_names.h"

namespace {

using Clip = testsupport::GameSound;

struct Wave {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // interleaved
  // Samples of all channels are counted together, so 88,200 samples in stereo at 44,100 Hz are one
  // second. A wave without channels has length 0.
  double Seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0.0; }
};

// Reads up to four bytes, lowest first, starting from the last: 44 AC 00 00 gives 0x0000AC44, or
// 44,100. The cast to uint8_t stops bytes of 0x80 and above from being sign-extended. The caller
// must make sure that the bytes exist.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Walks the RIFF chunks; `why` says what is wrong when nothing comes back.
std::optional<Wave> ParseWave(const std::string& b, std::string& why) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    why = "no RIFF/WAVE header";
    return std::nullopt;
  }
  // The stored size leaves out the first 8 bytes, the tag and the size itself.
  if (Le(b, 4, 4) + 8 > b.size()) {
    why = "RIFF size runs past the end of the file";
    return std::nullopt;
  }
  Wave w;
  bool haveFmt = false, haveData = false;
  size_t at = 12;
  // A chunk needs 8 bytes for its header; a shorter rest at the end of the file is ignored.
  while (at + 8 <= b.size()) {
    std::string id = b.substr(at, 4);
    size_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (body + size > b.size()) {
      why = "chunk '" + id + "' runs past the end of the file";
      return std::nullopt;
    }
    // The bit depth sits at offsets 14 and 15, so a shorter chunk cannot be read; it is passed
    // over and ends up as "no fmt chunk".
    if (id == "fmt " && size >= 16) {
      w.format = static_cast<uint16_t>(Le(b, body, 2));
      w.channels = static_cast<uint16_t>(Le(b, body + 2, 2));
      w.rate = Le(b, body + 4, 4);
      w.bits = static_cast<uint16_t>(Le(b, body + 14, 2));
      haveFmt = true;
    } else if (id == "data") {
      if (size % 2 != 0) {
        why = "data is not whole 16-bit samples";
        return std::nullopt;
      }
      w.samples.resize(size / 2);
      // The cast to int16_t brings back the sign: FF FF reads as 65,535 and becomes -1.
      for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = static_cast<int16_t>(Le(b, body + 2 * i, 2));
      haveData = true;
    }
    // Chunks start at even offsets, so an odd size is followed by one padding byte: a body of 5
    // bytes takes 6.
    at = body + size + (size & 1);
  }
  if (!haveFmt || !haveData) {
    why = haveFmt ? "no data chunk" : "no fmt chunk";
    return std::nullopt;
  }
  return w;
}

class SoundClipTest : public ::testing::TestWithParam<Clip> {
 protected:
  void SetUp() override {
    oldRoot_ = engine::Resources::Root();
    // The root is shared by the whole program, so the old one is kept and put back after each
    // clip.
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
  }
  void TearDown() override { engine::Resources::SetRoot(oldRoot_); }

  // Loads the clip the way the game finds it; fails the test when that is not possible.
  std::optional<Wave> Load() {
    auto file = engine::Resources::Locate(GetParam().path, {".wav"});
    if (!file) {
      ADD_FAILURE() << GetParam().path << " has no .wav file under " << engine::Resources::Root();
      return std::nullopt;
    }
    auto bytes = engine::ReadFile(*file);
    if (!bytes) {
      ADD_FAILURE() << *file << " cannot be read";
      return std::nullopt;
    }
    std::string why;
    auto wave = ParseWave(*bytes, why);
    if (!wave) ADD_FAILURE() << *file << ": " << why;
    return wave;
  }

 private:
  std::string oldRoot_;
};

TEST_P(SoundClipTest, IsPcm16WaveOfFittingLength) {
  auto w = Load();
  // Load() has already recorded the failure, so returning here does not hide it.
  if (!w) return;
  EXPECT_EQ(w->format, 1) << "not PCM";
  EXPECT_EQ(w->bits, 16);
  EXPECT_TRUE(w->channels == 1 || w->channels == 2) << w->channels << " channels";
  EXPECT_TRUE(w->rate == 22050 || w->rate == 44100) << w->rate << " Hz";
  if (GetParam().music) {
    EXPECT_GE(w->Seconds(), 15.0);
    EXPECT_LE(w->Seconds(), 60.0);
  } else {
    EXPECT_GE(w->Seconds(), 0.03);
    EXPECT_LE(w->Seconds(), 2.0);
  }
}

TEST_P(SoundClipTest, IsAudibleAndNeverClips) {
  auto w = Load();
  // Wrong bit depths and empty clips are reported by the format test; returning early avoids a
  // second, misleading failure.
  if (!w || w->bits != 16 || w->samples.empty()) return;
  int peak = 0, run = 0, longestRun = 0;
  for (int16_t s : w->samples) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Both ends of the range count as full scale, and any smaller sample starts the run again.
    run = (s >= 32767 || s <= -32767) ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  // -20 dB is a tenth of full scale, and a tenth of 32,767 is about 3,277.
  EXPECT_GE(peak, 3277) << "peak below -20 dBFS: silent or nearly so";
  EXPECT_LT(longestRun, 3) << "samples stuck at full scale: clipped";
}

// One-shot clips fade in and out; loops join their end to their start without a jump.
TEST_P(SoundClipTest, EdgesDoNotClick) {
  auto w = Load();
  // At least two frames are needed, or the first and last sample would be the same one.
  if (!w || w->bits != 16 || w->channels == 0 || w->samples.size() < 2u * w->channels) return;
  const auto& s = w->samples;
  for (size_t c = 0; c < w->channels; ++c) {
    // The last frame starts one channel count before the end: with 10 stereo samples, channel 1
    // begins at index 1 and ends at index 9.
    int first = s[c], last = s[s.size() - w->channels + c];
    if (GetParam().loops) {
      // 6,554 is about a fifth of full scale, far looser than the 656, about a fiftieth, that
      // one-shot clips may have at each edge.
      EXPECT_LT(std::abs(last - first), 6554) << "loop seam jumps by " << std::abs(last - first);
    } else {
      EXPECT_LT(std::abs(first), 656) << "starts at " << first;
      EXPECT_LT(std::abs(last), 656) << "ends at " << last;
    }
  }
}

// Each clip becomes its own test, named after the clip. GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(GameClips, SoundClipTest, ::testing::ValuesIn(testsupport::GameSounds()),
                         [](const ::testing::TestParamInfo<Clip>& info) { return info.param.name; });

}  // namespace
