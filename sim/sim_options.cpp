/*
 * Turns the command line into a SimOptions record and supplies the help text, the mode names and
 * the default number of opponents. ParseSimOptions goes through the arguments once from left to
 * right, writing over the defaults, so a repeated option keeps its last value. It stops at the
 * first argument it can't accept, and checks that involve two options wait until everything is
 * read. An empty result with an error text is a refusal; with an empty text it means that help was
 * asked for.
 */
#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "online/online_settings.h"

namespace {

// The whole text must be the number: "12x" fails because parsing stops before the end, and so do
// an empty text, a leading '+' and a value too large for T.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

bool ParseSeconds(std::string_view text, double& out) {
  // strtod needs a terminating zero, which a string_view doesn't promise, hence the copy.
  std::string s(text);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // An empty text also leaves end at the terminator, so it is tested separately. isfinite turns
  // away "inf", "nan" and overflows such as "1e999".
  return end && *end == '\0' && !s.empty() && std::isfinite(out);
}

}  // namespace

int SimOptions::OpponentCount() const {
  // A negative count means the option wasn't given; 0 is a real choice and gives a battle without
  // opponents.
  if (opponents >= 0) return opponents;
  switch (mode) {
    case BattleType::friendly: return 1;
    case BattleType::defense: return 8;
    default: return 49;
  }
}

const char* ModeName(BattleType mode) {
  switch (mode) {
    case BattleType::ranking: return "ranking";
    case BattleType::friendly: return "friendly";
    case BattleType::defense: return "defense";
    default: return "other";
  }
}

// The defaults in parentheses are plain text: a change to SimOptions or OpponentCount must be
// repeated here by hand.
const char* SimUsage() {
  return "usage: steelrank-sim [options]\n"
         "  --mode ranking|friendly|defense   the battle mode (ranking)\n"
         "  --seed S                          the first seed (1)\n"
         "  --battles N                       battles with the seeds S .. S+N-1 (1)\n"
         "  --jobs J                          battles run at once, one process each (1)\n"
         "  --opponents K                     arena mechs (49 ranking, 1 friendly, 8 defense)\n"
         "  --save FILE                       the player's mech from this save file (read only);\n"
         "                                    else a mech generated from the seed\n"
         "  --max-seconds T                   cap of simulated seconds per battle (700)\n"
         "  --step S                          seconds per frame (1/60)\n"
         "  --scene NAME                      the battle scene (BattleScene)\n"
         "  --place-units                     the simulator places the mechs itself (for maps\n"
         "                                    without the battle set-up, e.g. --scene TestMap)\n"
         "  --player-behaviour player|ai      the player's mech seeks the nearest opponent or orb,\n"
         "                                    fights and retreats when low (player), or runs the\n"
         "                                    opponents' AI alone (ai) (player)\n"
         "  --new-player                      the player is a new one: the starting items, level 1\n"
         "  --opponent-pick ladder|matched|top  made-up opponents: a sample of the whole ladder, players\n"
         "                                    within 2 levels of the player, or the top of the ranking\n"
         "                                    (ladder)\n"
         "  --full-length                     after the player's mech falls, the others fight on to\n"
         "                                    the time limit or the cap (for measuring)\n"
         "  --server URL                      the opponents from this game server (its server-info\n"
         "                                    address, https://host[:port]/), fetched once for all\n"
         "                                    battles; else made up from the seed. --opponents K\n"
         "                                    takes the first K of them\n"
         "  --ca-file FILE                    CA certificates the server must chain to (the system's)\n"
         "  --resources DIR                   the resource folder\n"
         "  --verbose                         the game's log on stderr\n"
         "  --alloc-trace N                   the N most frequent call stacks that allocate in the\n"
         "                                    steady state, on stderr\n"
         "Prints one JSON line per battle and a summary line.\n";
}

// The caller must pass an empty error: several branches write their message only if none is there
// yet, so an old text would hide the new one.
std::optional<SimOptions> ParseSimOptions(int argc, char** argv, std::string& error) {
  SimOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Moves i onto the value, so the loop doesn't read it again as an option. The next argument is
    // taken whatever it looks like: "--save --verbose" names a file "--verbose".
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--help" || a == "-h") {
      // The empty text is what tells a request for help from a mistake.
      error.clear();
      return std::nullopt;
    } else if (a == "--mode") {
      if (!value(v)) return std::nullopt;
      if (v == "ranking") o.mode = BattleType::ranking;
      else if (v == "friendly") o.mode = BattleType::friendly;
      else if (v == "defense") o.mode = BattleType::defense;
      else {
        error = "--mode takes ranking, friendly or defense";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v) || !ParseNumber(v, o.seed)) {
        // When the value is missing altogether, the "needs a value" message is already set and is
        // kept.
        if (error.empty()) error = "--seed takes a whole number";
        return std::nullopt;
      }
    } else if (a == "--battles" || a == "--jobs" || a == "--opponents") {
      int n = 0;
      // Parsed into n first, so that one range check serves three options: "--opponents 0" passes,
      // while "--jobs 0" and "--battles 0" are refused.
      if (!value(v) || !ParseNumber(v, n) || n < (a == "--opponents" ? 0 : 1) || n > 100000) {
        if (error.empty()) error = std::string(a) + (a == "--opponents" ? " takes a number from 0" : " takes a number from 1");
        return std::nullopt;
      }
      (a == "--battles" ? o.battles : a == "--jobs" ? o.jobs : o.opponents) = n;
    } else if (a == "--save") {
      if (!value(v)) return std::nullopt;
      o.saveFile = v;
    } else if (a == "--max-seconds") {
      // Writes straight into the record, which does no harm on failure because the record is then
      // dropped.
      if (!value(v) || !ParseSeconds(v, o.maxSeconds) || o.maxSeconds <= 0.) {
        if (error.empty()) error = "--max-seconds takes a positive number";
        return std::nullopt;
      }
    } else if (a == "--step") {
      double s = 0.;
      // The limit is checked on the double, before the cast: 0.1 as a float is slightly above 0.1,
      // so a check afterwards would refuse the largest step allowed.
      if (!value(v) || !ParseSeconds(v, s) || s <= 0. || s > 0.1) {
        if (error.empty()) error = "--step takes seconds above 0 and up to 0.1";
        return std::nullopt;
      }
      o.step = static_cast<float>(s);
    } else if (a == "--scene") {
      if (!value(v)) return std::nullopt;
      o.scene = v;
    } else if (a == "--player-behaviour") {
      if (!value(v)) return std::nullopt;
      if (v != "player" && v != "ai") {
        error = "--player-behaviour takes player or ai";
        return std::nullopt;
      }
      // Only two words get this far, so anything but "player" means the AI alone.
      o.playerPilot = v == "player";
    } else if (a == "--new-player") {
      o.newPlayer = true;
    } else if (a == "--opponent-pick") {
      if (!value(v)) return std::nullopt;
      if (v == "ladder") o.opponentPick = SimOptions::OpponentPick::ladder;
      else if (v == "matched") o.opponentPick = SimOptions::OpponentPick::matched;
      else if (v == "top") o.opponentPick = SimOptions::OpponentPick::top;
      else {
        error = "--opponent-pick takes ladder, matched or top";
        return std::nullopt;
      }
    } else if (a == "--full-length") {
      o.fullLength = true;
    } else if (a == "--place-units") {
      o.placeUnits = true;
    } else if (a == "--resources") {
      if (!value(v)) return std::nullopt;
      o.resourceDir = v;
    } else if (a == "--server") {
      if (!value(v)) return std::nullopt;
      if (!OnlineSettings::IsHttpsBaseAddress(v)) {
        error = "--server needs an https address with a path ending in '/', e.g. https://localhost:8443/";
        return std::nullopt;
      }
      o.serverUrl = v;
    } else if (a == "--ca-file") {
      if (!value(v)) return std::nullopt;
      o.caFile = std::string(v);
    } else if (a == "--alloc-trace") {
      // At least 1, because RunBattle takes 0 as tracing switched off.
      if (!value(v) || !ParseNumber(v, o.allocTrace) || o.allocTrace < 1) {
        if (error.empty()) error = "--alloc-trace takes a number from 1";
        return std::nullopt;
      }
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      error = "unknown option " + std::string(a);
      return std::nullopt;
    }
  }
  // Checked after the loop so that the two options may come in either order.
  if (o.caFile && o.serverUrl.empty()) {
    error = "--ca-file goes with --server";
    return std::nullopt;
  }
  return o;
}
