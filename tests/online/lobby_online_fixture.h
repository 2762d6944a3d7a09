// The game started as the program starts it (brand scene, then the lobby through the scene
// manager) against the real server in-process, with the player's arena account made on it.
#pragma once

#include "core/global.h"
#include "core/scene_manager.h"
#include "data/record_json.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "online_test_support.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"

namespace online_test {

class LobbyOnlineTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    engine::Screen::SetResolution(1280, 720);
    m_oldRoot = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    engine::Prefs::Open((dataDir() / "prefs.json").string());
    server = std::make_unique<ArenaServer>();
    UseServer(server->base());
  }
  void TearDown() override {
    OnlineTest::TearDown();
    server.reset();
    engine::Prefs::Close();
    engine::Resources::SetRoot(m_oldRoot);
    engine::Screen::Reset();
  }

  // Players P1..Pcount, ranked in that order, countries in turn kr, jp, us, all with a mech.
  void AddPlayers(int count, int topPoint = 100000) {
    const std::string snapshot = RecordJson::PackArenaSaveData(data().GetArenaSaveData());
    static const char* kCountries[] = {"kr", "jp", "us"};
    for (int i = 0; i < count; ++i)
      server->AddPlayer("P" + std::to_string(i + 1), topPoint - i * 10, kCountries[i % 3], snapshot);
  }

  // The brand scene's start-up (tables, save, server info), the arena account when asked for,
  // then the lobby.
  void EnterLobby(const std::string& nickname = "Me") {
    ASSERT_TRUE(world->LoadScene("BrandScene"));
    ASSERT_NE(Global::sceneManager(), nullptr);
    Step(2);
    data().SetTutorialEndState();
    ASSERT_TRUE(StepUntil([this] { return web().isServerConnet; })) << log();
    if (!nickname.empty() && !data().GetArenaID()) {
      FakeLobby creator;
      web().SetArenaLobbyScene(&creator);
      web().SendArenaServerMessage(ArenaTag::kAccountCreate, ArenaMessages::AccountCreate(nickname));
      Settle();
      web().SetArenaLobbyScene(nullptr);
      ASSERT_TRUE(data().GetArenaID()) << log();
    }
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
    popUps = lobby->uiPopUpManager.get();
    ASSERT_NE(popUps, nullptr);
    Settle();
    Step(30);
  }
  void ChangeScene(SceneType type) {
    SceneManager* sm = Global::sceneManager();
    sm->ChangeScene(type);
    ASSERT_TRUE(WaitSceneChange()) << "the change to scene " << static_cast<int>(type) << " did not end";
    Step(2);
  }
  bool WaitSceneChange() {
    SceneManager* sm = Global::sceneManager();
    return StepUntil([sm] { return !sm->m_isFading && sm->m_nextSceneType == SceneType::None && sm->GetCurSceneBase(); });
  }

  static engine::Vector2 Centre(const engine::SceneObject* o) {
    engine::Rect r = engine::UILayout::WorldRect(*o).value_or(engine::Rect{});
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  void TapAt(engine::Vector2 p) {
    engine::EventSystem::current()->FeedPointer(0, p, true);
    engine::EventSystem::current()->FeedPointer(0, p, false);
    Step();
  }
  void Tap(const engine::Component* c) {
    ASSERT_NE(c, nullptr);
    engine::Canvas::ForceUpdateCanvases();
    TapAt(Centre(c->gameObject()));
  }
  void Type(engine::InputField* field, const std::string& text) {
    Tap(field);
    ASSERT_TRUE(field->isFocused());
    engine::EventSystem::current()->FeedText(text);
    Step();
  }
  // The component of the pop-up on the top layer, or none.
  template <typename T>
  T* TopPopUp() {
    for (size_t i = popUps->popUpObjList.size(); i-- > 0;) {
      engine::SceneObject* layer = popUps->popUpObjList[i].get();
      if (!layer || layer->destroyPending()) continue;
      return layer->GetComponentInChildren<T>();
    }
    return nullptr;
  }
  // The text index of the top message pop-up among `candidates`, 0 when none matches.
  int TopMessage(std::initializer_list<int> candidates) {
    UIPopUpBase* m = TopPopUp<UIPopUpBase>();
    if (!m || !m->mainMessage) return 0;
    for (int index : candidates)
      if (m->mainMessage->text == PopUpText(index)) return index;
    return 0;
  }
  void PressOk() {
    UIPopUpBase* m = TopPopUp<UIPopUpBase>();
    ASSERT_NE(m, nullptr);
    Tap(m->okBtn.get());
    Settle();
    Step(20);
  }

  std::unique_ptr<ArenaServer> server;
  LobbyScene* lobby = nullptr;
  UIPopUpManager* popUps = nullptr;

 private:
  std::string m_oldRoot;
};

}  // namespace online_test
