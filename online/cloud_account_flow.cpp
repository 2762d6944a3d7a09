/*
 * Runs the cloud account's sign-in, account creation, save, load, password reset and sign-out, and
 * reports outcomes through the pop-up manager. Inputs and sign-in state are checked first; then
 * the account service or the request manager is called, and account results come back in a
 * callback. That callback holds the manager by a handle and may find it gone, yet it still updates
 * the game data. Reset, load and sign-out first ask a question, and the method run on confirm
 * checks the sign-in again.
 */
#include "online/cloud_account_flow.h"

#include "data/game_data_manager.h"
#include "data/record_json.h"
#include "engine/log.h"
#include "online/arena_messages.h"
#include "online/cloud_account_service.h"
#include "online/web_request_manager.h"

namespace {

// Text indices of the messages shown here. CheckPassword uses 0 for "no problem", so none of them
// may be 0.
constexpr int kTextResetMailFailed = 1025;
constexpr int kTextResetMailSent = 1026;
constexpr int kTextSignInFailed = 1027;
constexpr int kTextNoEmail = 1028;
constexpr int kTextNoPassword = 1029;
constexpr int kTextPasswordTooShort = 1030;
constexpr int kTextAccountCreated = 1031;
constexpr int kTextCreateFailed = 1032;
constexpr int kTextPasswordsDiffer = 1033;
constexpr int kTextAskReset = 1034;
constexpr int kTextAskSignOut = 1035;
constexpr int kTextSignedIn = 1038;
constexpr int kTextAskLoad = 1039;
constexpr int kTextSaveRefused = 1046;
constexpr int kTextCloudSaveFailed = 1036;
constexpr int kTextCloudLoadFailed = 1037;

GameData& Data() { return GameDataManager::instance().gameData; }

// A null manager drops the message, which lets the answer callbacks pass on whatever their handle
// gives without checking it first.
void Show(IPopUpSink* popUp, int textIndex, std::string_view arg = {}) {
  if (!popUp) return;
  PopUpMessage message;
  message.type = PopUpActionType::Btn1;
  message.textIndex = textIndex;
  message.text = PopUpText(textIndex, arg);
  popUp->ShowPopUp(std::move(message));
}

// A question whose confirm runs `then` with the same pop-up manager, if it is still there.
void Ask(IPopUpSink* popUp, int textIndex, void (*then)(IPopUpSink*)) {
  if (!popUp) return;
  // The question can stay open for any length of time, so the confirm action holds a handle and
  // not the raw pointer.
  engine::Ref<IPopUpSink> ref(popUp);
  PopUpMessage message;
  message.type = PopUpActionType::Btn2;
  message.textIndex = textIndex;
  message.text = PopUpText(textIndex);
  message.onOk = [ref, then] {
    if (IPopUpSink* p = ref.get()) then(p);
  };
  popUp->ShowPopUp(std::move(message));
}

void Wait(IPopUpSink* popUp, bool show) {
  if (popUp) popUp->ShowWaitPop(show);
}

// Input checks shared by both pop-ups; the text of the first that fails, or 0.
int CheckPassword(const std::string& password) {
  // Empty is tested before short, because an empty password would fail the length rule too and get
  // the less fitting message.
  if (password.empty()) return kTextNoPassword;
  if (CloudAccountFlow::CharacterCount(password) < CloudAccountFlow::kMinPasswordLength) return kTextPasswordTooShort;
  return 0;
}

}  // namespace

int CloudAccountFlow::CharacterCount(std::string_view text) {
  int count = 0;
  for (unsigned char c : text) {
    // In UTF-8 every byte after a character's first has the bits 10xxxxxx, so those are skipped.
    // For "é" (C3 A9), C3 masks to C0 and counts, A9 masks to 80 and does not: one character from
    // two bytes.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool CloudAccountFlow::IsSignedIn() {
  const GameData& data = Data();
  return data.GetCloudLoginState() && !data.GetCloudAccessKey().empty();
}

void CloudAccountFlow::EmailLoginProcess(IPopUpSink* popUp, const CloudLoginForm& form) {
  if (form.email.empty()) return Show(popUp, kTextNoEmail);
  if (const int problem = CheckPassword(form.password)) return Show(popUp, problem);

  Wait(popUp, true);
  engine::Ref<IPopUpSink> ref(popUp);
  // The form is only a reference and may be gone when the answer arrives, so the callback gets its
  // own copies of what it needs.
  const std::string email = form.email;
  const std::function<void()> clearInputs = form.clearInputs;
  const std::function<void()> closePopUp = form.closePopUp;
  CloudAccountService::instance()->SignInWithEmail(email, form.password, [ref, email, clearInputs, closePopUp](CloudAuthResult result) {
    IPopUpSink* p = ref.get();
    // The wait indicator is taken down before the result is looked at, so neither outcome can
    // leave it showing.
    Wait(p, false);
    if (result != CloudAuthResult::success) {
      Show(p, kTextSignInFailed);
      if (clearInputs) clearInputs();
      return;
    }
    // The form closes before the cloud menu or the message opens. This and the saving below happen
    // even when the manager is gone, since the sign-in itself has succeeded.
    if (closePopUp) closePopUp();
    Data().SaveCloudLoginInfo(email);
    const bool saved = GameDataManager::instance().SaveGameData();
    if (p && p->popUpSceneType() == SceneType::BrandScene) {
      p->ShowCloudDataPop(CloudPopType::menu);
    } else {
      Show(p, kTextSignedIn);
    }
    // Shown last, so it is opened over the menu or the signed-in message and does not replace
    // them.
    if (!saved) Show(p, kTextSaveRefused);
  });
}

void CloudAccountFlow::CreateAccountProcess(IPopUpSink* popUp, const CloudLoginForm& form) {
  if (form.email.empty()) return Show(popUp, kTextNoEmail);
  if (form.password.empty() || form.checkPassword.empty()) return Show(popUp, kTextNoPassword);
  if (form.password != form.checkPassword) return Show(popUp, kTextPasswordsDiffer);
  // The two passwords are equal by now, so checking one for length covers both.
  if (const int problem = CheckPassword(form.password)) return Show(popUp, problem);

  // Unlike the sign-in, creation closes the top layer before the request goes out and not on
  // success. After a failure the error message therefore appears without the form beneath it.
  if (popUp) popUp->ClosePopUpEvent();
  Wait(popUp, true);
  engine::Ref<IPopUpSink> ref(popUp);
  const std::string email = form.email;
  const std::function<void()> clearInputs = form.clearInputs;
  CloudAccountService::instance()->CreateUser(email, form.password, [ref, email, clearInputs](CloudAuthResult result) {
    IPopUpSink* p = ref.get();
    Wait(p, false);
    if (result != CloudAuthResult::success) {
      Show(p, kTextCreateFailed);
      if (clearInputs) clearInputs();
      return;
    }
    Data().SaveCloudLoginInfo(email);
    const bool saved = GameDataManager::instance().SaveGameData();
    if (p) p->ShowCloudDataPop(CloudPopType::menu);
    Show(p, kTextAccountCreated);
    if (!saved) Show(p, kTextSaveRefused);
  });
}

void CloudAccountFlow::CloudSaveProcess(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  // Packed once, so the size that is checked is that of the very data sent.
  const std::string packed = RecordJson::PackGameData(Data());
  // A save that does not go out is a failed save to the player, not a silent button.
  if (packed.size() > WebRequestManager::kMaxCloudGameDataBytes) {
    engine::LogWarning("[CloudAccountFlow::CloudSaveProcess] the packed game data is {} bytes; not uploaded",
                       packed.size());
    return Show(popUp, kTextCloudSaveFailed);
  }
  if (!WebRequestManager::instance()->SendCloudServerMessage(
          popUp, ArenaTag::kGameDataModify, ArenaMessages::GameDataModify(Data().GetCloudAccessKey(), packed))) {
    Show(popUp, kTextCloudSaveFailed);
  }
}

void CloudAccountFlow::CheckCloudLoad(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  // CloudLoadProcess tests the sign-in again, because the state may have changed while the
  // question was open.
  Ask(popUp, kTextAskLoad, &CloudLoadProcess);
}

void CloudAccountFlow::CloudLoadProcess(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  if (!WebRequestManager::instance()->SendCloudServerMessage(popUp, ArenaTag::kGameDataGet,
                                                             ArenaMessages::GameDataGet(Data().GetCloudAccessKey()))) {
    Show(popUp, kTextCloudLoadFailed);
  }
}

void CloudAccountFlow::ResetAccountProcess(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  Ask(popUp, kTextAskReset, &ResetAccount);
}

void CloudAccountFlow::ResetAccount(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  // A confirmed question has already closed itself when its action runs, so this closes the layer
  // that was beneath it.
  if (popUp) popUp->ClosePopUpEvent();
  Wait(popUp, true);
  engine::Ref<IPopUpSink> ref(popUp);
  const std::string email = Data().GetCloudAccessKey();
  CloudAccountService::instance()->SendPasswordResetEmail(email, [ref, email](CloudAuthResult result) {
    IPopUpSink* p = ref.get();
    Wait(p, false);
    // On failure the method stops here and the player stays signed in; only a mail that went out
    // ends the session.
    if (result != CloudAuthResult::success) return Show(p, kTextResetMailFailed);
    Show(p, kTextResetMailSent, email);
    // The old password's session ends with it.
    Data().ClearCloudLoginInfo();
    CloudAccountService::instance()->SignOut();
    // Saved after the login info is cleared, so that the stored game data no longer says the
    // player is signed in.
    GameDataManager::instance().SaveGameData();
  });
}

void CloudAccountFlow::LogOutProcess(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  Ask(popUp, kTextAskSignOut, &EmailLogOut);
}

void CloudAccountFlow::EmailLogOut(IPopUpSink* popUp) {
  if (!IsSignedIn()) return;
  if (popUp) {
    popUp->ClosePopUpEvent();
    // Opened after the close above; the other way round, the close would remove the login pop-up
    // just opened.
    popUp->ShowCloudDataPop(CloudPopType::login);
  }
  Data().ClearCloudLoginInfo();
  CloudAccountService::instance()->SignOut();
  GameDataManager::instance().SaveGameData();
}
