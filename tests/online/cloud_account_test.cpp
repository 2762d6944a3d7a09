// The cloud account and the cloud save against the real server: sign-up, sign-in, the session
// across restarts, upload and download, refused tokens, password reset and sign-out.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "data/record_json.h"
#include "engine/file_util.h"
#include "online/cloud_account_flow.h"
#include "online/cloud_account_session.h"
#include "online_test_support.h"

namespace online_test {
namespace {

namespace fs = std::filesystem;

// Drives the cloud account flow as its pop-ups would and checks the messages shown, the stored
// session and the server's storage. The helpers fill a form or start an action and then settle, so
// a test sees the finished result; tests about double presses or confirmations call the flow
// directly. Three pieces of state matter together: the sign-in state in the game data, the session
// file on the device, and the account on the server. Tests change one of them alone to see how the
// others react. Messages are compared by their text index.
constexpr const char* kEmail = "pilot@example.com";
constexpr const char* kPassword = "hunter2-secret";

// An unreadable file gives an empty text, in which no secret is ever found. A check that something
// is absent therefore needs proof that the file was really read.
std::string ReadText(const fs::path& path) { return engine::ReadFile(path.string()).value_or(std::string()); }

class CloudAccountTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    server = std::make_unique<ArenaServer>();
    UseServer(server->base());
  }
  void TearDown() override {
    OnlineTest::TearDown();
    server.reset();
  }
  CloudLoginForm Form(std::string email, std::string password, std::string check = {}) {
    CloudLoginForm f;
    f.email = std::move(email);
    f.password = std::move(password);
    f.checkPassword = std::move(check);
    f.clearInputs = [this] { ++cleared; };
    // The form's own pop-up: the sign-in, or the account creation when there is a confirmation.
    const CloudPopType own = f.checkPassword.empty() ? CloudPopType::login : CloudPopType::createUser;
    f.closePopUp = [this, own] { popUp.CloseCloudPop(own); };
    return f;
  }
  void SignUp(const std::string& email = kEmail, const std::string& password = kPassword) {
    CloudAccountFlow::CreateAccountProcess(&popUp, Form(email, password, password));
    Settle();
    ASSERT_TRUE(CloudAccountFlow::IsSignedIn()) << log();
  }
  void SignIn(const std::string& email = kEmail, const std::string& password = kPassword) {
    CloudAccountFlow::EmailLoginProcess(&popUp, Form(email, password));
    Settle();
  }
  void Save() {
    CloudAccountFlow::CloudSaveProcess(&popUp);
    Settle();
  }
  void Load() {
    CloudAccountFlow::CheckCloudLoad(&popUp);
    ASSERT_TRUE(popUp.PressOk());
    Settle();
  }
  int LastText() {
    const auto* shown = popUp.lastShown();
    return shown ? shown->textIndex : 0;
  }
  fs::path SessionFile() { return dataDir() / CloudAccountSession::kFileName; }

  std::unique_ptr<ArenaServer> server;
  // The scene type decides how a sign-in ends: in the lobby with a message, in BrandScene with the
  // cloud menu.
  RecordingPopUpSink popUp{SceneType::LobbyScene};
  int cleared = 0;
};

TEST_F(CloudAccountTest, InputsAreCheckedInOrderBeforeTheServiceIsAsked) {
  struct Case {
    bool create;
    const char* email;
    const char* password;
    const char* check;
    int text;
  };
  // The rows fix the order of the checks: empty address, empty password, differing passwords, then
  // fewer than six characters. An empty repeat field counts as an empty password (1029), not as a
  // mismatch (1033).
  const Case cases[] = {
      {false, "", "secret1", "", 1028},
      {false, kEmail, "", "", 1029},
      {false, kEmail, "12345", "", 1030},
      {false, kEmail, "비밀번", "", 1030},  // three characters, nine bytes
      {true, "", "secret1", "secret1", 1028},
      {true, kEmail, "", "secret1", 1029},
      {true, kEmail, "secret1", "", 1029},
      {true, kEmail, "12345", "12346", 1033},  // the mismatch is found before the length
      {true, kEmail, "12345", "12345", 1030},
  };
  Connect();
  for (const Case& c : cases) {
    popUp.Clear();
    if (c.create) {
      CloudAccountFlow::CreateAccountProcess(&popUp, Form(c.email, c.password, c.check));
    } else {
      CloudAccountFlow::EmailLoginProcess(&popUp, Form(c.email, c.password));
    }
    EXPECT_EQ(popUp.shownTexts(), std::vector<int>{c.text}) << c.email << " / " << c.password;
    // Checked before any frame is stepped, so a request that had been sent would still be pending.
    EXPECT_EQ(engine::HttpClient::Get().pendingCount(), 0u) << "the service is not asked";
    EXPECT_TRUE(popUp.stack().size() == 1) << "the pop-up stays open";
  }
  // A form that fails the local checks keeps what the player typed; the inputs are emptied when
  // the service refuses.
  EXPECT_EQ(cleared, 0);
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());
}

TEST_F(CloudAccountTest, SignUpSignsInAndKeepsSecretsOutOfTheSaveAndTheLog) {
  Connect();
  SignUp(kEmail, "abcdef");  // exactly six characters is enough
  EXPECT_EQ(data().GetCloudAccessKey(), kEmail);
  // The creation pop-up closes first, the wait indicator comes and goes, then the menu and 1031.
  ASSERT_GE(popUp.calls().size(), 3u);
  EXPECT_EQ(popUp.calls()[0].kind, RecordingPopUpSink::Kind::close);
  EXPECT_EQ(popUp.calls()[1].kind, RecordingPopUpSink::Kind::wait);
  EXPECT_FALSE(popUp.waitShown());
  ASSERT_EQ(popUp.stack().size(), 2u);
  EXPECT_EQ(popUp.stack()[0].cloud, CloudPopType::menu);
  EXPECT_EQ(popUp.stack()[1].message.textIndex, 1031);
  EXPECT_NE(log().find("signed in as pilot (user 1)"), std::string::npos) << log();

  // The session is on the device, for the owner only, and holds no password.
  struct stat st {};
  ASSERT_EQ(::stat(SessionFile().c_str(), &st), 0);
  // The mask leaves the permission bits, and 0600 means read and write for the owner and nothing
  // for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto session = CloudAccountSession::Load();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->userId, "1");
  const std::string sessionText = ReadText(SessionFile());
  EXPECT_EQ(sessionText.find("abcdef"), std::string::npos);

  // Neither the password nor a token reaches the save file or the log.
  const std::string saveText = ReadText(GameDataManager::instance().SaveFilePath());
  // Finding the address also proves that the save file was read, which gives the searches for
  // secrets below their meaning.
  EXPECT_NE(saveText.find(kEmail), std::string::npos) << "the sign-in state is in the save";
  for (const std::string& secret : {std::string("abcdef"), session->refreshToken}) {
    EXPECT_EQ(saveText.find(secret), std::string::npos);
    EXPECT_EQ(log().find(secret), std::string::npos);
  }
  EXPECT_EQ(log().find("v1."), std::string::npos) << "no identity token in the log";
}

TEST_F(CloudAccountTest, TakenAddressFailsTheSignUpAndEmptiesTheInputs) {
  Connect();
  SignUp();
  // Signs out in the game data alone; the server still has the account, so the address is taken.
  data().ClearCloudLoginInfo();
  popUp.Clear();
  CloudAccountFlow::CreateAccountProcess(&popUp, Form(kEmail, kPassword, kPassword));
  Settle();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1032});
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());
}

TEST_F(CloudAccountTest, UploadedGameDataComesBackOnTheOtherDevice) {
  Connect();
  SignUp();
  data().AddCoinValue(12345 - data().GetCoinValue());
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1021}) << log();

  // Another device: a new player, then the cloud account.
  NewDevice();
  Connect();
  EXPECT_NE(data().GetCoinValue(), 12345);
  popUp.Clear();
  SignIn(kEmail, "wrong-password");
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1027});
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());

  popUp.Clear();
  popUp.ShowCloudDataPop(CloudPopType::login);  // the sign-in pop-up that closes on success
  SignIn();
  EXPECT_TRUE(CloudAccountFlow::IsSignedIn());
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1038}) << "outside the title scene: a message, no menu";
  ASSERT_EQ(popUp.stack().size(), 1u);
  EXPECT_EQ(popUp.stack()[0].kind, RecordingPopUpSink::Kind::message);

  // A message opened over the sign-in while it waited stays: only the sign-in closes.
  popUp.Clear();
  popUp.ShowCloudDataPop(CloudPopType::login);
  CloudAccountFlow::EmailLoginProcess(&popUp, Form(kEmail, kPassword));
  popUp.ShowPopUp({PopUpActionType::Btn2, 1047, "a question", 0, {}});
  Settle();
  ASSERT_EQ(popUp.stack().size(), 2u);
  EXPECT_EQ(popUp.stack()[0].message.text, "a question");
  EXPECT_EQ(popUp.stack()[1].message.textIndex, 1038);

  popUp.Clear();
  Load();
  EXPECT_EQ(popUp.shownTexts(), (std::vector<int>{1039, 1022}));
  EXPECT_EQ(data().GetCoinValue(), 12345);
  GameDataManager::ResetInstance();
  GameDataManager::instance().LoadGameData();
  EXPECT_EQ(data().GetCoinValue(), 12345) << "the loaded record was saved";
}

TEST_F(CloudAccountTest, SignInOnTheTitleScreenOpensTheCloudMenu) {
  Connect();
  SignUp();
  NewDevice();
  Connect();
  popUp.SetSceneType(SceneType::BrandScene);
  popUp.Clear();
  SignIn();
  ASSERT_EQ(popUp.stack().size(), 1u);
  EXPECT_EQ(popUp.stack()[0].cloud, CloudPopType::menu);
  EXPECT_TRUE(popUp.shownTexts().empty());
}

TEST_F(CloudAccountTest, SessionSurvivesARestart) {
  Connect();
  SignUp();
  // Copied before the restart, because the file is rewritten when the token is spent.
  const std::string firstRefresh = CloudAccountSession::Load()->refreshToken;
  Restart();
  Connect();
  EXPECT_TRUE(CloudAccountFlow::IsSignedIn()) << "the sign-in state is in the save";
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1021}) << log();
  // The identity token came from the stored session, whose refresh token was spent and replaced.
  EXPECT_NE(CloudAccountSession::Load()->refreshToken, firstRefresh);
}

TEST_F(CloudAccountTest, RefusedTokensFailTheCloudActions) {
  Connect();
  // The first sign-up makes this account user 1, so the one signed up next, which stays signed in,
  // is user 2.
  SignUp("other@example.com");
  SignUp();
  // An expired token is refused; the next action gets a new one.
  server->clockOffsetUs = int64_t(2) * 3600 * 1'000'000;
  popUp.Clear();
  // The first save still carries the expired token and fails with 1036. That failure makes the
  // second save fetch a new token, and it succeeds with 1021.
  Save();
  Save();
  EXPECT_EQ(popUp.shownTexts(), (std::vector<int>{1036, 1021})) << log();

  // A cloud id that is not the token's account.
  data().SaveCloudLoginInfo("other@example.com");
  popUp.Clear();
  Save();
  // Called directly, past the question that Load would confirm, so that 1037 follows 1036 with no
  // 1039 between them.
  CloudAccountFlow::CloudLoadProcess(&popUp);
  Settle();
  EXPECT_EQ(popUp.shownTexts(), (std::vector<int>{1036, 1037}));
  // User 1 is the other account, the one named by the false cloud id; nothing may have been
  // written to it.
  EXPECT_FALSE(server->storage->GetCloudSave(1));

  // No session on the device at all: nothing to prove the account with.
  CloudAccountSession::Remove();
  // The restart is needed as well as the removed file, so that no token from the running client
  // can stand in for the session.
  Restart();
  Connect();
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1036});
}

TEST_F(CloudAccountTest, WaitFlagRefusesASecondCloudSendUntilTheAnswer) {
  Connect();
  SignUp();
  popUp.Clear();
  CloudAccountFlow::CloudSaveProcess(&popUp);
  CloudAccountFlow::CloudSaveProcess(&popUp);  // pressed twice
  EXPECT_TRUE(web().isWaitMessage);
  Settle();
  EXPECT_EQ(popUp.shownTexts(), (std::vector<int>{1036, 1021})) << "one request, one answer; the refused press says so";
  EXPECT_FALSE(web().isWaitMessage);

  // A failed save gives the flag back: the next one goes out.
  const std::string base = *web().battle_server_addr;
  web().battle_server_addr = "https://localhost:1/";
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1040});
  web().battle_server_addr = base;
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1021});
}

TEST_F(CloudAccountTest, OversizedGameDataIsNotUploaded) {
  Connect();
  SignUp();
  // Names that do not compress: the packed record passes the limit.
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 90000; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>('a' + (x >> 16) % 26);
  }
  data().GetInvenItemList().front()->name = noise;
  ASSERT_GT(RecordJson::PackGameData(data()).size(), WebRequestManager::kMaxCloudGameDataBytes);
  popUp.Clear();
  Save();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1036}) << "not sent, and the player is told";
  EXPECT_FALSE(web().isWaitMessage);
  EXPECT_FALSE(server->storage->GetCloudSave(1));
}

TEST_F(CloudAccountTest, PasswordResetMailsTheLinkAndSignsOut) {
  Connect();
  SignUp();
  popUp.Clear();
  popUp.ShowCloudDataPop(CloudPopType::menu);
  CloudAccountFlow::ResetAccountProcess(&popUp);
  // Nothing is sent until this question is confirmed.
  ASSERT_EQ(popUp.stack().back().message.textIndex, 1034);
  ASSERT_TRUE(popUp.PressOk());
  Settle();
  const auto* shown = popUp.lastShown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->textIndex, 1026);
  EXPECT_NE(shown->text.find(kEmail), std::string::npos) << shown->text;
  ASSERT_EQ(popUp.stack().size(), 1u) << "the menu closed";
  EXPECT_FALSE(data().GetCloudLoginState());
  EXPECT_EQ(data().GetCloudAccessKey(), kEmail) << "the address stays for the next sign-in";
  EXPECT_FALSE(fs::exists(SessionFile()));
  int mails = 0;
  // The bool adds 1 for a regular file and 0 for anything else in the outbox.
  for (const auto& entry : fs::directory_iterator(server->settings.mail_outbox_dir)) mails += entry.is_regular_file();
  EXPECT_EQ(mails, 1);

  // An address the service does not know.
  data().SaveCloudLoginInfo("nobody@example.com");
  popUp.Clear();
  // Skips the question, so 1025 is the one text expected.
  CloudAccountFlow::ResetAccount(&popUp);
  Settle();
  EXPECT_EQ(popUp.shownTexts(), std::vector<int>{1025});
}

TEST_F(CloudAccountTest, SignOutEndsTheSessionAndOpensTheSignIn) {
  Connect();
  SignUp();
  // Read before signing out, which deletes the session file; the token is needed below to ask the
  // service directly.
  const std::string refresh = CloudAccountSession::Load()->refreshToken;
  popUp.Clear();
  popUp.ShowCloudDataPop(CloudPopType::menu);
  CloudAccountFlow::LogOutProcess(&popUp);
  ASSERT_TRUE(popUp.PressOk());
  Settle();
  ASSERT_EQ(popUp.stack().size(), 1u);
  EXPECT_EQ(popUp.stack()[0].cloud, CloudPopType::login);
  EXPECT_FALSE(CloudAccountFlow::IsSignedIn());
  EXPECT_FALSE(fs::exists(SessionFile()));
  // The service ended it too: the old refresh token gets nothing.
  const server::Answer answer = *server->accounts->Handle("auth_token_refresh", {{"refresh_token", refresh}}, {"127.0.0.1"});
  // The handler was called on the server without going through the client, so the refusal shows
  // that the session ended there and not just on the device.
  EXPECT_EQ(answer.body["error"], "113");
  // Signed out, the menu actions do nothing.
  popUp.Clear();
  // Save settles as well, so even a late pop-up would have been recorded.
  Save();
  EXPECT_TRUE(popUp.calls().empty());
}

}  // namespace
}  // namespace online_test
