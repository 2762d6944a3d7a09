/*
 * Keeps the open pop-ups as a stack of layers in popUpObjList, newest last, each layer a dark
 * background with the pop-up as its child. Opening turns a type into a template path, and
 * OpenPopUp then builds the background and the pop-up through Make, which uses up trees prepared
 * by KeepReady before instantiating new ones. Closing takes the entry off the list before
 * destroying the object. Update also turns pending player notices into message pop-ups, one at a
 * time.
 */
#include "ui/ui_pop_up_manager.h"

#include <algorithm>

#include "core/sound_manager.h"
#include "online/pop_up_sink.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_cloud_account_create.h"
#include "ui/ui_pop_up_cloud_login.h"
#include "ui/ui_pop_up_cloud_menu.h"
#include "ui/ui_pop_up_nickname.h"
#include "ui/ui_pop_up_notice.h"

using engine::SceneObject;

namespace {
constexpr const char* kBlackBG = "UI/blackBG_Obj";
constexpr int kWaitText = 1007;
}  // namespace

void UIPopUpManager::Awake() {
  // A canvas that is already set wins; the search through the parents only fills an empty one.
  if (!canvas) canvas = gameObject()->GetComponentInParent<engine::Canvas>();
}

std::string UIPopUpManager::PopUpResource(PopUpActionType type) {
  switch (type) {
    case PopUpActionType::Btn1: return "UI/PopUp_1btn";
    case PopUpActionType::Btn2: return "UI/PopUp_2btn";
    case PopUpActionType::Btn3: return "UI/PopUp_3btn";
    case PopUpActionType::sellItem: return "UI/PopUp_sellItem";
    // none and alram have no template here; OpenPopUp answers the empty path with null before
    // building anything.
    default: return {};
  }
}

std::string UIPopUpManager::CloudPopResource(CloudPopType type) {
  switch (type) {
    case CloudPopType::menu: return "UI/PopUpCloudMenu";
    case CloudPopType::login: return "UI/PopUpCloudLogin";
    case CloudPopType::createUser:
      // The Korean terms of consent are laid out differently, so Korean has its own template.
      return TemplateManager::instance().localIndex == LocalIndex::ko ? "UI/PopUpCloudAccountCreate_ko"
                                                                       : "UI/PopUpCloudAccountCreate";
    default: return {};
  }
}

SceneObject* UIPopUpManager::MakeBlackBGObject() {
  SoundManager::instance()->PlayEffect("se_click_02");
  if (!canvas) {
    engine::LogWarning("[UIPopUpManager::MakeBlackBGObject] no canvas");
    return nullptr;
  }
  SceneObject* bg = Make(kBlackBG, &canvas->transform());
  if (!bg) return nullptr;
  bg->transform().setLocalScale(engine::Vector3::one());
  if (auto* rt = bg->GetComponent<engine::RectTransform>()) rt->Stretch();
  // Listed before it has any content, so a caller that fails to fill it must take it off again
  // with DropLayer.
  popUpObjList.emplace_back(bg);
  return bg;
}

SceneObject* UIPopUpManager::Make(const std::string& path, engine::Transform* parent) {
  for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
    if ((*it)->templatePath() != path) continue;
    // Moved out before the erase, which destroys the element and invalidates the iterator. A
    // prepared tree serves once; the next request for that path uses another spare or Instantiate.
    std::unique_ptr<engine::SpareTree> spare = std::move(*it);
    m_ready.erase(it);
    return spare->TakeAsTemplate(parent);
  }
  return engine::Instantiate(path, parent);
}

void UIPopUpManager::KeepReady(const std::string& path) {
  // A layer needs both trees, so each call adds one background and one pop-up. Calling twice for
  // the same path prepares two pairs.
  for (const std::string& p : {std::string(kBlackBG), path}) {
    auto tmpl = engine::ObjectTemplate::Load(p);
    if (!tmpl) continue;
    if (auto spare = engine::SpareTree::Build(*tmpl)) m_ready.push_back(std::move(spare));
  }
  // Makes room for two more entries now, so with three layers open the list can grow to five
  // without reallocating.
  popUpObjList.reserve(popUpObjList.size() + 2);
}

SceneObject* UIPopUpManager::OpenPopUp(const std::string& path) {
  if (path.empty()) return nullptr;
  // Checked before the layer is made: an empty dark layer would swallow every touch.
  auto tmpl = engine::ObjectTemplate::Load(path);
  if (!tmpl) return nullptr;
  SceneObject* bg = MakeBlackBGObject();
  if (!bg) return nullptr;
  SceneObject* popUp = Make(path, &bg->transform());
  if (!popUp) {
    // Without this the background would stay on the stack with nothing in it to close it.
    DropLayer(bg);
    return nullptr;
  }
  if (centerObj) popUp->transform().setPosition(centerObj->transform().position());
  popUp->transform().setLocalScale(engine::Vector3::one());
  return popUp;
}

UIPopUpBase* UIPopUpManager::ShowPopUpEvent(PopUpActionType type, const std::string& message) {
  UIPopUpBase* popUp = OpenPopUpWith<UIPopUpBase>(PopUpResource(type));
  if (popUp && popUp->mainMessage) popUp->mainMessage->setText(message);
  return popUp;
}

UIPopUpNickname* UIPopUpManager::ShowAccountNicknameEvent() {
  return OpenPopUpWith<UIPopUpNickname>("UI/PopUp_nickname");
}

UIPopUpNotice* UIPopUpManager::ShowNoticeEvent(const std::string& noticeStr, const std::string& btnStr) {
  UIPopUpNotice* popUp = OpenPopUpWith<UIPopUpNotice>("UI/PopUp_notice");
  if (!popUp) return nullptr;
  if (popUp->mainNotice) popUp->mainNotice->setText(noticeStr);
  if (popUp->btnText) popUp->btnText->setText(btnStr);
  return popUp;
}

void UIPopUpManager::ShowCloudDataPop(CloudPopType type) {
  const std::string path = CloudPopResource(type);
  switch (type) {
    case CloudPopType::menu: OpenPopUpWith<UIPopUpCloudMenu>(path); break;
    case CloudPopType::login: OpenPopUpWith<UIPopUpCloudLogin>(path); break;
    case CloudPopType::createUser: OpenPopUpWith<UIPopUpCloudAccountCreate>(path); break;
    default: break;
  }
}

void UIPopUpManager::ShowWaitPop(bool isShow) {
  if (!waitObj) return;
  // The last sibling is drawn over the others, so the wait object covers those sharing its parent.
  if (isShow) waitObj->transform().SetAsLastSibling();
  waitObj->SetActive(isShow);
  if (isShow && loadingText) loadingText->setText(TemplateManager::instance().GetText(kWaitText, "서버에서 데이터를 받아오는 중"));
}

void UIPopUpManager::PruneClosed() {
  // A layer may be destroyed without going through this list, or still be waiting for its
  // destruction. Dropping both kinds lets the close methods take back() as a live layer.
  std::erase_if(popUpObjList, [](const engine::Ref<SceneObject>& layer) { return !layer || layer->destroyPending(); });
}

void UIPopUpManager::DropLayer(SceneObject* layer) {
  std::erase_if(popUpObjList, [layer](const engine::Ref<SceneObject>& l) { return l.get() == layer; });
  engine::Destroy(layer);
}

void UIPopUpManager::ClosePopUpEvent() {
  SoundManager::instance()->PlayEffect("se_click_00");
  PruneClosed();
  if (popUpObjList.empty()) return;
  SceneObject* top = popUpObjList.back().get();
  popUpObjList.pop_back();
  engine::Destroy(top);
}

void UIPopUpManager::CloseAllPopUpEvent() {
  SoundManager::instance()->PlayEffect("se_click_00");
  PruneClosed();
  // The count is fixed before the loop: with three layers it runs at most three times, even if a
  // layer were added meanwhile, and the empty check covers a list that shrank.
  for (size_t n = popUpObjList.size(); n > 0 && !popUpObjList.empty(); --n) {
    SceneObject* top = popUpObjList.back().get();
    popUpObjList.pop_back();
    engine::Destroy(top);
  }
}

void UIPopUpManager::ClosePopUpLayerOf(const SceneObject* popUp) {
  SoundManager::instance()->PlayEffect("se_click_00");
  PruneClosed();
  if (!popUp) return;
  // Counts down from the newest layer without the unsigned index wrapping: for two layers i is 1,
  // then 0, then the loop ends. The caller may pass the layer itself or an object inside it.
  // DropLayer changes the list, so the search must stop there.
  for (size_t i = popUpObjList.size(); i-- > 0;) {
    SceneObject* layer = popUpObjList[i].get();
    if (popUp == layer || popUp->transform().IsChildOf(&layer->transform())) {
      DropLayer(layer);
      return;
    }
  }
}

bool UIPopUpManager::IsPopUpObject() const {
  // Being const, this can't prune, so it skips closed entries itself; a list holding only those
  // counts as no pop-up.
  return std::any_of(popUpObjList.begin(), popUpObjList.end(),
                     [](const engine::Ref<SceneObject>& layer) { return layer && !layer->destroyPending(); });
}

// Both confirm events only close the top layer; a caller's own action is a separate listener on
// the button.
void UIPopUpManager::OKActionEvent() { ClosePopUpEvent(); }

void UIPopUpManager::OK2ActionEvent() { ClosePopUpEvent(); }

ENGINE_REGISTER_COMPONENT(UIPopUpManager) {
  t.Field("canvas", &UIPopUpManager::canvas);
  t.Field("centerObj", &UIPopUpManager::centerObj);
  t.Field("waitObj", &UIPopUpManager::waitObj);
  t.Field("loadingText", &UIPopUpManager::loadingText);
  t.Field("currentSceneType", &UIPopUpManager::currentSceneType);
  t.Method("ClosePopUpEvent", &UIPopUpManager::ClosePopUpEvent);
  t.Method("CloseAllPopUpEvent", &UIPopUpManager::CloseAllPopUpEvent);
  t.Method("OKActionEvent", &UIPopUpManager::OKActionEvent);
  t.Method("OK2ActionEvent", &UIPopUpManager::OK2ActionEvent);
}

void UIPopUpManager::ShowPopUp(PopUpMessage message) {
  UIPopUpBase* popUp = ShowPopUpEvent(message.type, message.text);
  if (!popUp) return;
  // Index 0 means no relabelling, so the confirm text set in Awake stays.
  if (message.okLabelIndex != 0 && popUp->localStringText.size() > 1 && popUp->localStringText[1])
    popUp->localStringText[1]->text = TemplateManager::instance().GetText(message.okLabelIndex, "");
  // The callback is moved into the listener, which outlives this call and its by-value message.
  if (message.onOk && popUp->okBtn) popUp->okBtn->onClick.AddListener([onOk = std::move(message.onOk)] { onOk(); });
}

// The first argument is ignored, as notices have a single template.
void UIPopUpManager::ShowNotice(int, std::string notice, std::string button) { ShowNoticeEvent(notice, button); }

void UIPopUpManager::Update() { ShowPlayerNotices(); }

void UIPopUpManager::ShowPlayerNotices() {
  // While the last notice's layer still exists, the next one waits; the Ref tests false once that
  // layer is gone.
  if (m_noticeLayer) return;
  GameDataManager& data = GameDataManager::instance();
  // The canvas is checked before TakeNotice, so a notice isn't taken while there is nowhere to
  // show it.
  if (!data.HasNotices() || !canvas) return;
  PlayerNotice notice;
  data.TakeNotice(notice);
  engine::LogInfo("[UIPopUpManager::ShowPlayerNotices] text {}", notice.textIndex);
  // The layer just opened is the last in the list, so back() is the one to wait for.
  if (ShowPopUpEvent(PopUpActionType::Btn1, PopUpText(notice.textIndex, notice.detail)) && !popUpObjList.empty())
    m_noticeLayer = popUpObjList.back();
}
