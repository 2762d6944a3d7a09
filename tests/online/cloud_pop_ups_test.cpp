// The cloud pop-ups as the player uses them, against the real server: typing into their inputs and
// pressing their buttons on the pop-up stack of the title screen and of the lobby.
#include "core/sound_manager.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "online/cloud_account_flow.h"
#include "online_test_support.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_cloud_account_create.h"
#include "ui/ui_pop_up_cloud_login.h"
#include "ui/ui_pop_up_cloud_menu.h"
#include "ui/ui_pop_up_manager.h"

namespace online_test {
namespace {

using engine::EventSystem;
using engine::SceneObject;

constexpr const char* kEmail = "pilot@example.com";
constexpr const char* kPassword = "hunter2-secret";

// Fixture that shows the real pop-up canvas over a live ArenaServer and plays the user through
// taps and typed text. A test starts connected and on the title scene. The scene type matters to
// what follows a sign-in: BrandScene leads to the cloud menu, LobbyScene to message 1038.
class CloudPopUpsTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    engine::Screen::SetResolution(1280, 720);
    // The resource root is shared static state, so the old one is kept for TearDown. It has to be
    // switched before Instantiate below, which asks for the canvas by its resource path.
    m_oldRoot = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    server = std::make_unique<ArenaServer>();
    UseServer(server->base());
    SoundManager::instance();
    SceneObject* canvas = engine::Instantiate("UI/PopUpCanvas");
    ASSERT_NE(canvas, nullptr);
    popUps = canvas->GetComponent<UIPopUpManager>();
    popUps->currentSceneType = SceneType::BrandScene;
    Step();
    Connect();
  }
  void TearDown() override {
    // The base class is torn down while the server object still exists; only then is the server
    // released.
    OnlineTest::TearDown();
    server.reset();
    engine::Resources::SetRoot(m_oldRoot);
    engine::Screen::Reset();
  }

  // The component of the top layer's pop-up, or none when the top is something else.
  template <typename T>
  T* Top() {
    // Goes from the newest layer down and lets the first live one decide. With a message over the
    // menu, asking for the menu gives null instead of looking underneath. The test-then-decrement
    // form still visits index 0 with an unsigned counter.
    for (size_t i = popUps->popUpObjList.size(); i-- > 0;) {
      SceneObject* layer = popUps->popUpObjList[i].get();
      if (!layer || layer->destroyPending()) continue;
      return layer->GetComponentInChildren<T>();
    }
    return nullptr;
  }
  int OpenLayers() {
    int n = 0;
    // A closed pop-up can stay in the list until its destruction is carried out, so pending layers
    // are not counted. The condition adds 1 or 0.
    for (const auto& l : popUps->popUpObjList) n += l && !l->destroyPending();
    return n;
  }
  // The text index of the top message pop-up (0 when the top is not one).
  int TopMessage() {
    UIPopUpBase* m = Top<UIPopUpBase>();
    if (!m || !m->mainMessage) return 0;
    // The shown text is compared with the text of each candidate index and the first match wins. A
    // message whose index is not in this list gives -1, so an index that a new test expects has to
    // be added here.
    for (int index : {1021, 1022, 1025, 1026, 1027, 1031, 1032, 1035, 1036, 1037, 1038, 1039, 1040, 1046, 1028, 1029,
                      1030, 1033, 1034})
      if (m->mainMessage->text == PopUpText(index)) return index;
    return -1;
  }
  static engine::Vector2 Centre(const SceneObject* o) {
    // The middle of the laid-out rectangle: x 100 and width 40 give 120. An object without a
    // rectangle falls back to a default one.
    engine::Rect r = engine::UILayout::WorldRect(*o).value_or(engine::Rect{});
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  void Tap(const engine::Component* c) {
    // A fatal assertion leaves this helper only, not the test that called it, so tests check the
    // pop-up pointer themselves before they reach into it.
    ASSERT_NE(c, nullptr);
    // The layout is brought up to date first, because the tap is aimed at coordinates computed
    // from it. Press and release then go to the same point, and the step lets the interface react.
    engine::Canvas::ForceUpdateCanvases();
    const engine::Vector2 p = Centre(c->gameObject());
    EventSystem::current()->FeedPointer(0, p, true);
    EventSystem::current()->FeedPointer(0, p, false);
    Step();
  }
  void Type(engine::InputField* field, const std::string& text) {
    Tap(field);
    // Text is fed to the event system and not to a field, so the field must have the focus first;
    // otherwise the typed text would not reach it.
    ASSERT_TRUE(field->isFocused());
    EventSystem::current()->FeedText(text);
    Step();
  }
  // Lets the pop-ups open, their animations run out and the closed ones go.
  void Settle() {
    // This method hides the base one, so the qualified name is needed; a plain call would recurse
    // without end.
    OnlineTest::Settle();
    Step(20);
  }
  // Confirms the message or question on top, then settles, so that a request it starts is answered
  // and the next pop-up is in place when the caller looks.
  void PressOk() {
    UIPopUpBase* m = Top<UIPopUpBase>();
    ASSERT_NE(m, nullptr);
    Tap(m->okBtn.get());
    Settle();
  }

  std::unique_ptr<ArenaServer> server;
  // Borrowed from the canvas object, which owns the component.
  UIPopUpManager* popUps = nullptr;

 private:
  std::string m_oldRoot;
};

// One account goes through the whole cycle, and each stage builds on the one before: the sign-in
// at the end uses the account created at the start, and the download brings back the coins
// uploaded just before.
TEST_F(CloudPopUpsTest, SignUpUploadDownloadSignOutAndSignInThroughThePopUps) {
  popUps->ShowCloudDataPop(CloudPopType::login);
  Settle();
  UIPopUpCloudLogin* login = Top<UIPopUpCloudLogin>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->uiPopUpManager.get(), popUps);
  EXPECT_EQ(login->loginText->text, PopUpText(1009));
  Tap(login->newAccountText.get());
  Settle();
  EXPECT_EQ(OpenLayers(), 1) << "the sign-in made way for the account creation";

  UIPopUpCloudAccountCreate* create = Top<UIPopUpCloudAccountCreate>();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->gameObject()->name(), "PopUpCloudAccountCreate") << "English: the common template";
  EXPECT_FALSE(create->okBtn->interactable) << "no consent yet";
  Type(create->emailInput.get(), kEmail);
  Type(create->passInput.get(), kPassword);
  Type(create->checkPassInput.get(), kPassword);
  // The visible text has one asterisk for each of the 14 characters of the password.
  EXPECT_EQ(create->passInput->textComponent->text, std::string(std::string(kPassword).size(), '*'));
  // The tap goes to the button's label. All inputs are valid by now, so the missing consent is
  // what keeps the account from being created.
  Tap(create->createText.get());
  Settle();
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn()) << "the create button does nothing without the consent";
  Tap(create->agreeToggle.get());
  EXPECT_TRUE(create->okBtn->interactable);
  Tap(create->createText.get());
  Settle();
  ASSERT_TRUE(CloudAccountFlow::IsSignedIn()) << log();
  EXPECT_EQ(TopMessage(), 1031) << "created, on top of the cloud menu";
  PressOk();
  UIPopUpCloudMenu* menu = Top<UIPopUpCloudMenu>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(OpenLayers(), 1);

  // Coins are changed by a difference, so the target minus the current value sets an exact
  // balance: from 1000 this adds 3321.
  data().AddCoinValue(4321 - data().GetCoinValue());
  // The menu stays open under the messages, so the same pointer serves the upload, the download
  // and the sign-out.
  Tap(menu->saveText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1021);
  PressOk();

  // A balance other than the uploaded one, so that a download that changed nothing would be
  // noticed.
  data().AddCoinValue(5 - data().GetCoinValue());
  Tap(menu->loadText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1039);
  PressOk();
  EXPECT_EQ(TopMessage(), 1022);
  EXPECT_EQ(data().GetCoinValue(), 4321);
  PressOk();

  Tap(menu->logOutText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1035);
  PressOk();
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());
  // Fetched again, because the first sign-in pop-up was closed when the account creation replaced
  // it.
  login = Top<UIPopUpCloudLogin>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(OpenLayers(), 1) << "the menu made way for the sign-in";

  // Signing in on the title screen opens the menu again.
  Type(login->emailInput.get(), kEmail);
  Type(login->passInput.get(), kPassword);
  Tap(login->loginText.get());
  Settle();
  EXPECT_TRUE(CloudAccountFlow::IsSignedIn());
  EXPECT_NE(Top<UIPopUpCloudMenu>(), nullptr);
  EXPECT_EQ(OpenLayers(), 1);
  Tap(Top<UIPopUpCloudMenu>()->closeText.get());
  Settle();
  EXPECT_EQ(OpenLayers(), 0);
}

TEST_F(CloudPopUpsTest, KoreanAccountCreationHasItsOwnTemplate) {
  // The language is set before the pop-up opens, and the object's name then tells which template
  // was used.
  TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::ko));
  popUps->ShowCloudDataPop(CloudPopType::createUser);
  Settle();
  UIPopUpCloudAccountCreate* create = Top<UIPopUpCloudAccountCreate>();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->gameObject()->name(), "PopUpCloudAccountCreate_ko");
  EXPECT_EQ(create->createText->text, "계정생성");
  EXPECT_EQ(create->closeText->text, "취소");
  Tap(create->closeText.get());
  Settle();
  EXPECT_EQ(OpenLayers(), 0);
}

// The server gone during each action: the Part's failure text, and the pop-ups still work once it
// is back.
TEST_F(CloudPopUpsTest, ServerDownDuringEachActionShowsItsFailureAndThePopUpsStayUsable) {
  // In the lobby a sign-in ends with message 1038 and not with the menu, which the last step
  // relies on.
  popUps->currentSceneType = SceneType::LobbyScene;
  const std::string good = server->base();
  // The real server keeps running and only the address changes, so the account made on it is still
  // there when the good address returns.
  const std::string down = "https://localhost:" + std::to_string(ClosedPort()) + "/";
  auto serverDown = [&](bool isDown) {
    // The account service and the cloud actions both follow the server address.
    web().battle_server_addr = isDown ? down : good;
  };

  // Sign-up with the server down: 1032, the inputs emptied; then it goes through.
  serverDown(true);
  popUps->ShowCloudDataPop(CloudPopType::createUser);
  Settle();
  UIPopUpCloudAccountCreate* create = Top<UIPopUpCloudAccountCreate>();
  ASSERT_NE(create, nullptr);
  Type(create->emailInput.get(), kEmail);
  Type(create->passInput.get(), kPassword);
  Type(create->checkPassInput.get(), kPassword);
  Tap(create->agreeToggle.get());
  Tap(create->createText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1032) << log();
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());
  PressOk();
  EXPECT_EQ(OpenLayers(), 0) << "the creation closed before asking";
  serverDown(false);
  // The creation pop-up is gone after the failure, so the second attempt calls the flow directly.
  // The form has no callbacks, as there are no inputs to empty and no pop-up to close.
  CloudLoginForm form{kEmail, kPassword, kPassword, {}, {}};
  CloudAccountFlow::CreateAccountProcess(popUps, form);
  Settle();
  ASSERT_TRUE(CloudAccountFlow::IsSignedIn());
  popUps->CloseAllPopUpEvent();
  Settle();

  // The menu's actions with the server down.
  popUps->ShowCloudDataPop(CloudPopType::menu);
  Settle();
  UIPopUpCloudMenu* menu = Top<UIPopUpCloudMenu>();
  ASSERT_NE(menu, nullptr);
  struct Case {
    const char* what;
    engine::Text* button;
    bool asks;  // a question comes first
    int failure;
  };
  // The button pointers belong to the menu open now. The password reset closes that menu, so it
  // has to stay the last case; a case after it would tap a button of a closed pop-up.
  const Case cases[] = {
      {"upload", menu->saveText.get(), false, 1040},
      {"download", menu->loadText.get(), true, 1040},
      {"password reset", menu->resetText.get(), true, 1025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serverDown(true);
    Tap(c.button);
    Settle();
    if (c.asks) PressOk();
    EXPECT_EQ(TopMessage(), c.failure) << log();
    EXPECT_FALSE(popUps->waitObj->activeSelf());
    EXPECT_FALSE(web().isWaitMessage);
    // A failed action must not cost the sign-in. This covers the reset too, which signs the player
    // out when it succeeds.
    EXPECT_TRUE(CloudAccountFlow::IsSignedIn());
    PressOk();
    if (!Top<UIPopUpCloudMenu>()) {  // the reset closed the menu before asking
      popUps->ShowCloudDataPop(CloudPopType::menu);
      Settle();
    }
    // Taken again, since after the reset this is a new menu, and the upload below uses it.
    menu = Top<UIPopUpCloudMenu>();
    ASSERT_NE(menu, nullptr);
  }
  // Usable again: the upload goes through.
  serverDown(false);
  Tap(menu->saveText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1021);
  PressOk();

  // Sign-out needs no server; the sign-in with the server down fails with 1027 and empties the inputs.
  Tap(menu->logOutText.get());
  Settle();
  PressOk();
  UIPopUpCloudLogin* login = Top<UIPopUpCloudLogin>();
  ASSERT_NE(login, nullptr);
  serverDown(true);
  Type(login->emailInput.get(), kEmail);
  Type(login->passInput.get(), kPassword);
  Tap(login->loginText.get());
  Settle();
  EXPECT_EQ(TopMessage(), 1027);
  PressOk();
  // The same pointer shows that the pop-up was never closed and reopened, so the empty inputs
  // below come from the failure itself.
  ASSERT_EQ(Top<UIPopUpCloudLogin>(), login) << "the sign-in stays open";
  EXPECT_TRUE(login->emailInput->text.empty());
  EXPECT_TRUE(login->passInput->text.empty());
  serverDown(false);
  Type(login->emailInput.get(), kEmail);
  Type(login->passInput.get(), kPassword);
  Tap(login->loginText.get());
  Settle();
  EXPECT_TRUE(CloudAccountFlow::IsSignedIn());
  EXPECT_EQ(TopMessage(), 1038) << "in the lobby: a message, no menu";
  PressOk();
  EXPECT_EQ(OpenLayers(), 0);
}

}  // namespace
}  // namespace online_test
