#pragma once
// The title scene's controller: the version and notice lines, the start, store, cloud, quit and
// language controls, and the back key closing the top pop-up. Starting leads into the tutorial
// battle while the tutorial is pending, into the lobby after it.
#include <vector>

#include "core/scene_base.h"
#include "engine/ref.h"

namespace engine {
class Dropdown;
class Image;
class SceneObject;
class Text;
}  // namespace engine

class UIPopUpManager;

class BrandScene : public SceneBase {
 public:
  static constexpr const char* kMoreGamesUrl = "market://search?q=kestrix";

  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> warningMsg;
  engine::Ref<engine::Text> verText;
  engine::Ref<engine::Image> blockImage;
  engine::Ref<engine::SceneObject> startObj;
  // The language choice and the labels it relabels (start, more games, cloud, quit, language).
  engine::Ref<engine::Dropdown> localControl;
  std::vector<engine::Ref<engine::Text>> localStringList;

  // Button actions.
  void EnterLobbyScene();
  void ToMoreGames();
  void ToCloudData();
  // A quit that did nothing would be a dead end on a desktop: it goes to the exit scene, which
  // closes the game after its farewell.
  void QuitGame();
  void SelectLocalString(engine::Dropdown* dropdown);
  void ChangeLocalString();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnExitScene() override {}

  bool isStarting() const { return m_starting; }

 private:
  bool m_starting = false;  // a scene change has been asked for
};
