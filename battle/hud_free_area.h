#pragma once
// The part of the screen floating HUD pieces (plates, damage numbers, arrows) may use: everything
// but the fixed panels at the top, the sticks, the skill buttons and the ammunition count. A piece that would
// cover a fixed one moves up or down just clear of it, or is not shown when there is no room.
#include <optional>
#include <vector>

#include "engine/math.h"

namespace engine {
class SceneObject;
}
class BattleScene;

namespace hud_free_area {

// Whether anything draws the HUD: where nothing does (the simulator, headless runs), floating
// pieces stay where their owners put them and nothing below is worked out.
bool Drawn();

// Screen rectangles of the fixed HUD pieces that are shown now.
std::vector<engine::Rect> BlockedRects(const BattleScene& scene);

// The rectangle of a piece and every shown rectangle under it (its name under a plate, a label
// under an arrow), in screen pixels; none when it has no rectangle.
std::optional<engine::Rect> PieceRect(const engine::SceneObject& piece);

bool Overlaps(const engine::Rect& a, const engine::Rect& b);
bool IsClear(const engine::Rect& r, const std::vector<engine::Rect>& blocked);

// The smallest vertical move that takes `r` clear of every blocked rectangle while it stays
// between 0 and `screenHeight`: 0 when it is clear already, none when nowhere is clear.
std::optional<float> VerticalShiftToClear(const engine::Rect& r, const std::vector<engine::Rect>& blocked,
                                          float screenHeight);

// Moves the piece clear (true) or leaves it where it is and says there is no room (false).
bool MoveClear(engine::SceneObject& piece, const std::vector<engine::Rect>& blocked, float screenHeight);

}  // namespace hud_free_area
