#pragma once
// The pop-up stack of a scene. Every pop-up opens inside its own full-screen dark layer
// ("UI/blackBG_Obj") on the scene's canvas; the stack holds the layers, so closing one removes the
// layer and its pop-up together, and the newest layer (the last sibling) takes the touches. The
// wait indicator shown during server requests is a separate object, never on the stack.
#include "online/pop_up_sink.h"
#include <string>
#include <vector>

#include "core/scene_base.h"
#include "data/game_data_manager.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/object_template.h"
#include "engine/ref.h"
#include "engine/ui.h"
#include "ui/pop_up_types.h"

class UIPopUpBase;
class UIPopUpNickname;
class UIPopUpNotice;

class UIPopUpManager : public engine::Component, public IPopUpSink {
 public:
  // What the request routines and cloud flows ask of the stack.
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return engine::Component::lifeToken(); }
  SceneType popUpSceneType() const override { return currentSceneType; }
  void ShowPopUp(PopUpMessage message) override;
  void ShowNotice(int textIndex, std::string notice, std::string button) override;

  engine::Ref<engine::Canvas> canvas;         // the layers go under it; the nearest canvas above when unset
  engine::Ref<engine::SceneObject> centerObj;  // every pop-up takes its position
  engine::Ref<engine::SceneObject> waitObj;
  std::vector<engine::Ref<engine::SceneObject>> popUpObjList;  // open layers, oldest first
  engine::Ref<engine::Text> loadingText;
  SceneType currentSceneType = SceneType::None;

  // A message pop-up (Btn1, Btn2, Btn3, sellItem) showing `message`; none for other types or when
  // its template cannot be opened.
  UIPopUpBase* ShowPopUpEvent(PopUpActionType type, const std::string& message);
  UIPopUpNickname* ShowAccountNicknameEvent();
  UIPopUpNotice* ShowNoticeEvent(const std::string& noticeStr, const std::string& btnStr);
  // The cloud menu, sign-in or account-creation pop-up (Korean or other account-creation
  // template by the language).
  void ShowCloudDataPop(CloudPopType type) override;

  void ShowWaitPop(bool isShow) override;
  // Closes the top layer (only the sound with an empty stack).
  void ClosePopUpEvent() override;
  // Closes every layer open when called; the sound plays once.
  void CloseAllPopUpEvent();
  // Closes the layer that holds `popUp`, wherever it is in the stack; for a pop-up whose own
  // action may have opened another one on top of it.
  void ClosePopUpLayerOf(const engine::SceneObject* popUp);
  bool IsPopUpObject() const;
  void OKActionEvent();
  void OK2ActionEvent();
  // A new dark layer on the canvas, pushed on the stack; none without a canvas or template.
  engine::SceneObject* MakeBlackBGObject();
  // Builds one pop-up of the template (and its dark layer) now, kept out of the world until it
  // is opened: a scene that may have to show it mid-play (a report that could not be sent) does
  // not read and build the files then.
  void KeepReady(const std::string& path);

  // The template each opener uses ("" when the type has none).
  static std::string PopUpResource(PopUpActionType type);
  static std::string CloudPopResource(CloudPopType type);

  void Awake() override;
  // Shows the player's notices (save failures, damaged files, a screen that did not load), one at
  // a time on top of the stack.
  void Update() override;

  // The pop-up's component, opened from its template in a new layer; a template without it opens
  // nothing. Scenes open their own pop-ups (the lobby's battle choice) through this.
  template <typename T>
  T* OpenPopUpWith(const std::string& path) {
    engine::SceneObject* popUp = OpenPopUp(path);
    if (!popUp) return nullptr;
    T* comp = popUp->GetComponent<T>();
    if (!comp) {
      engine::LogWarning("[UIPopUpManager::OpenPopUp] \"{}\" has no pop-up component", path);
      DropLayer(popUp->transform().parent()->gameObject());
      return nullptr;
    }
    comp->uiPopUpManager = this;
    return comp;
  }

 private:
  // The kept tree of the template, used up; else one made now.
  engine::SceneObject* Make(const std::string& path, engine::Transform* parent);
  std::vector<std::unique_ptr<engine::SpareTree>> m_ready;
  // A new layer with the template's pop-up in it, placed at the centre; none (and no layer) when
  // the template cannot be opened.
  engine::SceneObject* OpenPopUp(const std::string& path);
  void DropLayer(engine::SceneObject* layer);
  void ShowPlayerNotices();

  engine::Ref<engine::SceneObject> m_noticeLayer;  // the notice on screen
  // Layers destroyed by other means leave empty handles; they no longer count as open.
  void PruneClosed();
};
