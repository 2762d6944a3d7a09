// steelrank-players: writes made-up arena players, one JSON line each, for the server's seed import.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "data/player_generator.h"
#include "data/template_manager.h"
#include "engine/resources.h"

namespace {

constexpr const char* kUsage =
    "usage: steelrank-players --count N [--seed S] [--out FILE] [--resources DIR]\n"
    "Writes N arena players made from the item table, one JSON object per line:\n"
    "{\"nickname\", \"country\", \"level\", \"point\", \"arenaSaveData\"}. Without --out the lines go to\n"
    "standard output. The same seed gives the same players (default seed 1).\n";

// The whole text must be one decimal integer from lo to hi. from_chars stops at the first
// character that doesn't fit, so the ptr test refuses "12x", and empty text fails through ec.
// `out` is written only on success, so a refused value leaves the caller's variable as it was.
bool ParseNumber(std::string_view text, long long lo, long long hi, long long& out) {
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // -1 lies outside the range --count accepts, so a negative count after the loop means the option
  // was absent. --count 0 is valid and writes no lines.
  long long count = -1, seed = 1;
  std::string out, resources;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--count" && hasValue && ParseNumber(argv[i + 1], 0, 100'000'000, count)) {
      ++i;
    } else if (a == "--seed" && hasValue && ParseNumber(argv[i + 1], 0, UINT32_MAX, seed)) {
      ++i;
    } else if (a == "--out" && hasValue) {
      out = argv[++i];
    } else if (a == "--resources" && hasValue) {
      resources = argv[++i];
    } else {
      // An option without its value, or with a number out of range, ends up here too, because
      // those tests are part of each condition above. The message then names the option, not the
      // value.
      std::fprintf(stderr, "steelrank-players: bad argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (count < 0) {
    std::fprintf(stderr, "steelrank-players: --count is needed\n%s", kUsage);
    return 2;
  }
  // The root has to be set before the item table is loaded from it.
  if (!resources.empty()) engine::Resources::SetRoot(resources);
  if (!TemplateManager::instance().LoadItemParamTemplate()) {
    std::fprintf(stderr, "steelrank-players: no item table under %s\n", engine::Resources::Root().c_str());
    return 1;
  }
  // Written beside the target and renamed at the end, so a half-written file is never imported.
  std::ofstream file;
  const std::string partial = out + ".partial";
  if (!out.empty()) {
    file.open(partial, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "steelrank-players: cannot write %s: %s\n", partial.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::ostream& sink = out.empty() ? std::cout : file;
  // The parser held the seed to 0..UINT32_MAX, so this cast loses nothing.
  PlayerGenerator generator(static_cast<uint32_t>(seed));
  // The lower bound of 1 keeps the modulo below from dividing by zero when count is under 10. A
  // count of 250,000 gives a step of 25,000 and so ten progress lines.
  const long long step = std::max(1LL, count / 10);
  for (long long i = 0; i < count; ++i) {
    sink << PlayerSeedLine(*generator.Next()) << '\n';
    if (count >= 100'000 && (i + 1) % step == 0)
      std::fprintf(stderr, "steelrank-players: %lld of %lld\n", i + 1, count);
  }
  // Buffered lines may fail only when they are pushed out, so the stream is tested after the flush
  // and before the rename puts the file in place.
  sink.flush();
  if (!sink) {
    std::fprintf(stderr, "steelrank-players: writing failed\n");
    return 1;
  }
  if (!out.empty()) {
    file.close();
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
      std::fprintf(stderr, "steelrank-players: cannot rename to %s: %s\n", out.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
