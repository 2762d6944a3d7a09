// A new player's arena identity in the lobby against the real server: the nickname entry on first
// entry, every refusal leading back to it, and the account with the player's mech at the end.
#include "engine/input_devices.h"
#include "lobby/ui_panel_user_info.h"
#include "lobby_online_fixture.h"
#include "ui/ui_pop_up_nickname.h"
#include "ui/ui_pop_up_notice.h"

namespace online_test {
namespace {

class NicknameFlowTest : public LobbyOnlineTest {
 protected:
  // Types the nickname into the open entry and presses its register button.
  void Register(const std::string& nickname) {
    UIPopUpNickname* entry = TopPopUp<UIPopUpNickname>();
    ASSERT_NE(entry, nullptr) << "the nickname entry is not open";
    Type(entry->nicknameField.get(), nickname);
    Tap(entry->btnText.get());
    Settle();
    Step(20);
  }
  // The refusal shown, then its OK leads back to the entry, which Escape cannot close.
  void ExpectRefusedWith(int text) {
    EXPECT_EQ(TopMessage({text}), text) << log();
    EXPECT_FALSE(data().GetArenaID());
    PressOk();
    ASSERT_NE(TopPopUp<UIPopUpNickname>(), nullptr) << "the entry opens again";
    engine::Keyboard::current()->Tap(engine::KeyCode::Escape);
    Step(3);
    ASSERT_NE(TopPopUp<UIPopUpNickname>(), nullptr) << "Escape leaves the player without a way to an account";
  }
};

TEST_F(NicknameFlowTest, EveryRefusalLeadsBackToTheEntryUntilTheNameIsRegistered) {
  server->AddPlayer("Taken", 500, "kr", RecordJson::PackArenaSaveData(data().GetArenaSaveData()));
  EnterLobby("");
  ASSERT_NE(TopPopUp<UIPopUpNickname>(), nullptr) << "first entry without an account opens the entry";
  EXPECT_TRUE(lobby->isNoMakeNickname);

  // Outside the server's rule: refused before anything is sent.
  Register("no spaces!");
  ExpectRefusedWith(7600);

  Register("TAKEN");  // the same name in other letter case
  ExpectRefusedWith(1003);

  // The server's creation limit (HTTP 429, error 6): "try again later", not the network failure.
  server->settings.rate_create_burst = 0;
  Register("Fresh");
  ExpectRefusedWith(7601);
  server->settings.rate_create_burst = 1000;
  server->clockOffsetUs += int64_t(3600) * 1000000;  // the limiter's bucket refills

  // The server out of reach.
  const std::string good = *web().battle_server_addr;
  web().battle_server_addr = "https://localhost:" + std::to_string(ClosedPort()) + "/";
  Register("Fresh");
  ExpectRefusedWith(1040);
  web().battle_server_addr = good;

  Register("강철Pilot");
  ASSERT_TRUE(data().GetArenaID()) << log();
  EXPECT_EQ(data().GetNickName(), "강철Pilot");
  UIPopUpNotice* notice = TopPopUp<UIPopUpNotice>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->mainNotice->text, PopUpText(1002, "강철Pilot"));
  EXPECT_FALSE(lobby->isNoMakeNickname);
  EXPECT_EQ(lobby->uiPanelUserInfo->nickName->text, "강철Pilot");
  EXPECT_TRUE(lobby->uiPanelUserInfo->nationFlag->gameObject()->activeSelf());
  // The mech went to the arena with the account.
  const auto me = server->storage->PlayerByNickname("강철Pilot");
  ASSERT_TRUE(me);
  EXPECT_TRUE(me->has_snapshot);
  // Kept across a restart of the game.
  GameDataManager::ResetInstance();
  GameDataManager::instance().LoadGameData();
  EXPECT_EQ(data().GetNickName(), "강철Pilot");
}

TEST_F(NicknameFlowTest, KoreanNicknameShowsItsSyllablesWhileComposing) {
  EnterLobby("");
  UIPopUpNickname* entry = TopPopUp<UIPopUpNickname>();
  ASSERT_NE(entry, nullptr);
  engine::InputField* field = entry->nicknameField.get();
  Tap(field);
  ASSERT_TRUE(field->isFocused());
  // The input method composes 강 from ㄱ, 가, 강, then commits it and starts 철.
  for (const char* step : {"ㄱ", "가", "강"}) {
    engine::EventSystem::current()->FeedComposition(step);
    Step();
    EXPECT_EQ(field->textComponent->text, step);
    EXPECT_TRUE(field->text.empty()) << "nothing is committed while composing";
  }
  engine::EventSystem::current()->FeedComposition("");
  engine::EventSystem::current()->FeedText("강");
  engine::EventSystem::current()->FeedComposition("처");
  Step();
  EXPECT_EQ(field->text, "강");
  EXPECT_EQ(field->textComponent->text, "강처");
  engine::EventSystem::current()->FeedComposition("");
  engine::EventSystem::current()->FeedText("철");
  Step();
  EXPECT_EQ(field->textComponent->text, "강철");
  Tap(entry->btnText.get());
  Settle();
  Step(20);
  EXPECT_EQ(data().GetNickName(), "강철");
}

}  // namespace
}  // namespace online_test

namespace online_test {
namespace {

TEST_F(NicknameFlowTest, ChangingTheCurrentMechSendsItToTheArena) {
  EnterLobby("Me");
  const auto me = server->storage->PlayerByNickname("Me");
  ASSERT_TRUE(me);
  auto snapshotSet = [&] {
    const auto packed = server->storage->PlayerSnapshot(me->id);
    const auto snap = packed ? RecordJson::UnpackArenaSaveData(*packed) : std::nullopt;
    return snap ? RecordJson::ToText(RecordJson::ToJson(*snap->mainUnitData)) : std::string();
  };
  const std::string first = snapshotSet();
  ASSERT_FALSE(first.empty());
  // Another mech set on the turntable.
  data().GetSelectUnitSaveData(1)->mechColor = engine::Color32(10, 220, 90, 255);
  lobby->customSetToggle[1]->SetIsOn(true);
  Settle();
  EXPECT_EQ(data().GetSelectUnitIndex(), 1);
  EXPECT_EQ(snapshotSet(), RecordJson::ToText(RecordJson::ToJson(*data().GetSelectUnitSaveData(1))));
  // The colour of the current mech changed in the colour menu.
  lobby->GoToColorMenu();
  data().GetSelectUnitSaveData(1)->mechColor = engine::Color32(250, 250, 10, 255);
  lobby->ReturnMainMenu();
  Settle();
  EXPECT_EQ(snapshotSet(), RecordJson::ToText(RecordJson::ToJson(*data().GetSelectUnitSaveData(1))));
}

}  // namespace
}  // namespace online_test
