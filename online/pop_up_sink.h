#pragma once
// What the request routines and the cloud flows ask of a scene's pop-up stack. The scene's
// UIPopUpManager implements it; RecordingPopUpSink keeps what was asked for, for headless runs
// and tests.
#include "ui/pop_up_types.h"
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene_base.h"
#include "engine/ref.h"


// A message pop-up: one button (Btn1) or confirm and cancel (Btn2).
struct PopUpMessage {
  PopUpActionType type = PopUpActionType::Btn1;
  int textIndex = 0;  // the text's index; `text` holds it looked up (and formatted)
  std::string text;
  int okLabelIndex = 0;  // the confirm button relabelled with this text; 0 keeps the default (text 2)
  // Runs when the confirm button is pressed, after the pop-up has closed itself.
  std::function<void()> onOk;
};

// Handles to a sink are kept as engine::Ref<IPopUpSink>, so a sink that is an engine component
// answers lifeToken() with the component's own token:
//   const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return Component::lifeToken(); }
class IPopUpSink {
 public:
  virtual ~IPopUpSink() = default;
  virtual const std::shared_ptr<engine::LifeToken>& lifeToken() const = 0;

  // The scene the stack lives in (the cloud sign-in opens the menu only in the brand scene).
  virtual SceneType popUpSceneType() const = 0;
  virtual void ShowPopUp(PopUpMessage message) = 0;
  // A notice with its main text and button label, both already looked up.
  virtual void ShowNotice(int textIndex, std::string notice, std::string button) = 0;
  virtual void ShowCloudDataPop(CloudPopType type) = 0;
  // The wait indicator (text 1007); not part of the stack.
  virtual void ShowWaitPop(bool isShow) = 0;
  // Closes the top layer; nothing when the stack is empty.
  virtual void ClosePopUpEvent() = 0;
};

// Keeps a stack of what was opened and every call in order. Not an engine object: it lives as
// long as its owner and its handles go empty when it is destroyed.
class RecordingPopUpSink : public IPopUpSink {
 public:
  enum class Kind { message, notice, cloud, close, wait };
  struct Call {
    Kind kind = Kind::message;
    PopUpActionType type = PopUpActionType::none;
    CloudPopType cloud = CloudPopType::none;
    int textIndex = 0;
    std::string text;
    int okLabelIndex = 0;
    bool show = false;  // wait calls
    std::string button;  // notices
  };
  // An open layer: a message, a notice or a cloud pop-up.
  struct Layer {
    Kind kind = Kind::message;
    PopUpMessage message;
    CloudPopType cloud = CloudPopType::none;
  };

  explicit RecordingPopUpSink(SceneType scene = SceneType::LobbyScene) : m_scene(scene) {}
  ~RecordingPopUpSink() override { m_life->alive = false; }
  RecordingPopUpSink(const RecordingPopUpSink&) = delete;
  RecordingPopUpSink& operator=(const RecordingPopUpSink&) = delete;

  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return m_life; }
  SceneType popUpSceneType() const override { return m_scene; }
  void SetSceneType(SceneType scene) { m_scene = scene; }

  void ShowPopUp(PopUpMessage message) override;
  void ShowNotice(int textIndex, std::string notice, std::string button) override;
  void ShowCloudDataPop(CloudPopType type) override;
  void ShowWaitPop(bool isShow) override;
  void ClosePopUpEvent() override;

  // Closes the topmost open cloud pop-up of that type, wherever it is in the stack (what a cloud
  // pop-up closing its own layer does). False when none is open.
  bool CloseCloudPop(CloudPopType type);
  // The confirm button of the top layer: it closes, then its action runs. False when the top
  // layer is not a message.
  bool PressOk();

  const std::vector<Call>& calls() const { return m_calls; }
  const std::vector<Layer>& stack() const { return m_stack; }
  bool waitShown() const { return m_waitShown; }
  // Text indices of the message and notice pop-ups opened, in order.
  std::vector<int> shownTexts() const;
  // The last message or notice opened, or none.
  const Call* lastShown() const;
  void Clear();

 private:
  std::shared_ptr<engine::LifeToken> m_life = std::make_shared<engine::LifeToken>();
  SceneType m_scene;
  std::vector<Call> m_calls;
  std::vector<Layer> m_stack;
  bool m_waitShown = false;
};

// Text `index` in the current language with "{0}" replaced by `arg`.
std::string PopUpText(int index, std::string_view arg = {});
