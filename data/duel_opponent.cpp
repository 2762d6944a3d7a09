#include "data/duel_opponent.h"

#include <cstdlib>

#include "data/arena_save_data.h"

ArenaUserDetailInfoPtr PickDuelOpponent(const std::vector<ArenaUserDetailInfoPtr>& players, int level) {
  // The ladder's top would end a new pilot's duel in seconds.
  ArenaUserDetailInfoPtr best;
  int bestGap = 0;
  for (const auto& p : players) {
    if (!p || !p->arenaSaveData) continue;
    const int gap = std::abs(p->arenaSaveData->level - level);
    if (!best || gap < bestGap) {
      best = p;
      bestGap = gap;
    }
  }
  return best;
}
