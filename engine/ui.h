#pragma once
// The UI module: canvases and rectangles, graphics, widgets, pointer events, lists and effects.
// The desktop layer draws it; the game and tests read and set its state.
#include "engine/screen.h"
#include "engine/sprite_atlas.h"
#include "engine/ui_effects.h"
#include "engine/ui_event.h"
#include "engine/ui_event_system.h"
#include "engine/ui_graphics.h"
#include "engine/ui_list.h"
#include "engine/ui_rect.h"
#include "engine/ui_widgets.h"
