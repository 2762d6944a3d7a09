#pragma once
// Every clip name the game plays: effects under "Sound/SE/", music under "Sound/BGM/".
// A name the game starts to play goes here, and into tools/sound_synth.cpp.
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct GameSound {
  std::string name;
  std::string path;  // resource path
  bool music = false;
  bool loops = false;  // music and the mech's moving sound play as loops
};

inline void PrintTo(const GameSound& sound, std::ostream* os) { *os << sound.path; }

inline std::vector<GameSound> GameSounds() {
  std::vector<GameSound> clips;
  auto effect = [&](const std::string& name) { clips.push_back({name, "Sound/SE/" + name, false, name == "se_moving"}); };
  for (const char* name :
       {"se_battleStart", "se_blank_shot", "se_boostStart", "se_click_00", "se_click_01", "se_click_02",
        "se_destroy", "se_destroyed", "se_kestrix", "se_emp", "se_equip", "se_getOrb", "se_loading",
        "se_missile", "se_moveSpark", "se_moving", "se_protect", "se_reload", "se_repair", "se_shot",
        "se_shotDown", "se_spark", "se_swing", "se_synth", "se_type", "se_upgrade"}) {
    effect(name);
  }
  // Random variants, drawn by number.
  auto variants = [&](const std::string& stem, int last) {
    for (int n = 1; n <= last; ++n) effect(stem + std::to_string(n));
  };
  variants("se_hit_metal_", 2);
  variants("se_metal_", 6);
  variants("se_plasma_", 3);
  variants("se_shotGun_", 4);
  for (const char* name : {"Opening", "Lobby", "Battle_01", "Battle_02", "Battle_03", "Battle_04"}) {
    clips.push_back({name, std::string("Sound/BGM/") + name, true, true});
  }
  return clips;
}

}  // namespace testsupport
