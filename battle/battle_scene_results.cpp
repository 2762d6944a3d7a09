#include "battle/battle_scene.h"

// The result sequence: being written.
void BattleScene::ShowBattleResults(int) {}
