#pragma once
#include "core/scene_base.h"

// The hangar scene's controller; its menus arrive with the lobby issue.
class LobbyScene : public SceneBase {};
