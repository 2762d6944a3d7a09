// The cloud save from the lobby against the real server: a download replaces the player's record
// and the lobby starts again on it, so the turntable shows the downloaded mech; the low-battery
// refusal of the local save is told after the success.
#include "data/record_json.h"
#include "lobby/ui_panel_option.h"
#include "lobby/ui_panel_user_info.h"
#include "ui/ui_pop_up_cloud_account_create.h"
#include "ui/ui_pop_up_cloud_login.h"
#include "lobby_online_fixture.h"
#include "online/cloud_account_flow.h"
#include "units/unit.h"

namespace online_test {
namespace {

constexpr const char* kEmail = "pilot@example.com";
constexpr const char* kPassword = "hunter2-secret";

class CloudLobbyTest : public LobbyOnlineTest {
 protected:
  void SignUp() {
    CloudLoginForm form{kEmail, kPassword, kPassword, {}, {}};
    CloudAccountFlow::CreateAccountProcess(popUps, form);
    Settle();
    ASSERT_TRUE(CloudAccountFlow::IsSignedIn()) << log();
    popUps->CloseAllPopUpEvent();
    Step(20);
  }
};

TEST_F(CloudLobbyTest, DownloadReloadsTheLobbyOnTheDownloadedMech) {
  EnterLobby();
  SignUp();
  // The record uploaded: a red mech and 4321 coins.
  UnitSaveData& mech = *data().GetSelectUnitSaveData();
  mech.mechColor = engine::Color32(200, 30, 30, 255);
  lobby->mainUnit->SetPartsColor(mech.mechColor);
  data().AddCoinValue(4321 - data().GetCoinValue());
  const std::string uploaded = RecordJson::ToText(RecordJson::ToJson(mech));
  CloudAccountFlow::CloudSaveProcess(popUps);
  Settle();
  EXPECT_EQ(TopMessage({1021}), 1021);
  PressOk();

  // Changed here afterwards: a green mech, 5 coins.
  mech.mechColor = engine::Color32(30, 200, 30, 255);
  data().AddCoinValue(5 - data().GetCoinValue());
  GameDataManager::instance().SaveGameData();

  CloudAccountFlow::CheckCloudLoad(popUps);
  Step(5);
  PressOk();  // the question
  EXPECT_EQ(TopMessage({1022}), 1022) << log();
  const engine::Ref<LobbyScene> before(lobby);
  PressOk();  // the success: the lobby starts again
  ASSERT_TRUE(WaitSceneChange());
  Step(10);
  lobby = world->FindObjectOfType<LobbyScene>();
  ASSERT_NE(lobby, nullptr);
  EXPECT_FALSE(before) << "the lobby of the old record is gone";
  EXPECT_EQ(data().GetCoinValue(), 4321);
  ASSERT_TRUE(lobby->mainUnit);
  EXPECT_EQ(RecordJson::ToText(RecordJson::ToJson(*lobby->mainUnit->unitSaveData)), uploaded);
  EXPECT_EQ(lobby->mainUnit->unitSaveData.get(), data().GetSelectUnitSaveData().get())
      << "the turntable's mech is the loaded record's own";
  EXPECT_EQ(lobby->uiPanelUserInfo->goldText->text, "4321");
}

TEST_F(CloudLobbyTest, DownloadWhoseLocalSaveIsRefusedSaysSoAfterTheSuccess) {
  EnterLobby();
  SignUp();
  CloudAccountFlow::CloudSaveProcess(popUps);
  Settle();
  PressOk();
  // The battery at 3 % and discharging: the local save is refused.
  Fake().batteryLevel = 0.03f;
  Fake().batteryStatus = engine::BatteryStatus::Discharging;
  CloudAccountFlow::CheckCloudLoad(popUps);
  Step(5);
  PressOk();
  EXPECT_EQ(TopMessage({1046}), 1046) << "the refusal on top of the success";
  ASSERT_GE(popUps->popUpObjList.size(), 2u);
  PressOk();
  EXPECT_EQ(TopMessage({1022}), 1022);
}

}  // namespace
}  // namespace online_test

namespace online_test {
namespace {

TEST_F(CloudLobbyTest, OptionsPanelSignsInThenUploads) {
  EnterLobby();
  lobby->ShowOptionPop();
  Step(5);
  UIPanelOption& options = *lobby->uiPanelOption;
  options.CloudSaveProcess();
  Step(20);
  UIPopUpCloudLogin* login = TopPopUp<UIPopUpCloudLogin>();
  ASSERT_NE(login, nullptr) << "without a sign-in the options panel opens the sign-in";
  // A new account from there, then the upload.
  Tap(login->newAccountText.get());
  Step(20);
  UIPopUpCloudAccountCreate* create = TopPopUp<UIPopUpCloudAccountCreate>();
  ASSERT_NE(create, nullptr);
  Type(create->emailInput.get(), kEmail);
  Type(create->passInput.get(), kPassword);
  Type(create->checkPassInput.get(), kPassword);
  Tap(create->agreeToggle.get());
  Tap(create->createText.get());
  Settle();
  Step(20);
  ASSERT_TRUE(CloudAccountFlow::IsSignedIn()) << log();
  popUps->CloseAllPopUpEvent();
  Step(20);
  options.CloudSaveProcess();
  Settle();
  Step(20);
  EXPECT_EQ(TopMessage({1021}), 1021) << log();
  EXPECT_TRUE(server->storage->GetCloudSave(1));
}

}  // namespace
}  // namespace online_test
