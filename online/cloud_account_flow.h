#pragma once
// What the cloud pop-ups do: sign-in, account creation, and the cloud menu's save, load, password
// reset and sign-out. The pop-up components call these with their pop-up manager; every message
// goes to that manager, and nothing is shown once it is gone.
#include <functional>
#include <string>
#include <string_view>

#include "online/pop_up_sink.h"

// The inputs of the sign-in or account-creation pop-up.
struct CloudLoginForm {
  std::string email;
  std::string password;
  std::string checkPassword;  // account creation only
  // Empties the pop-up's inputs after a failed sign-in or creation. It may run after the pop-up
  // has closed, so it must hold the pop-up by an engine::Ref.
  std::function<void()> clearInputs;
  // Closes the form's own pop-up, wherever it is on the stack by then (the sign-in succeeding
  // while some other message is open on top must not close that one). Same holding rule.
  std::function<void()> closePopUp;
};

class CloudAccountFlow {
 public:
  static constexpr int kMinPasswordLength = 6;

  // The game data says so: signed in and an account e-mail known.
  static bool IsSignedIn();

  // The sign-in pop-up's button.
  static void EmailLoginProcess(IPopUpSink* popUp, const CloudLoginForm& form);
  // The account-creation pop-up's button.
  static void CreateAccountProcess(IPopUpSink* popUp, const CloudLoginForm& form);

  // The cloud menu; each does nothing unless signed in.
  static void CloudSaveProcess(IPopUpSink* popUp);
  static void CheckCloudLoad(IPopUpSink* popUp);
  static void CloudLoadProcess(IPopUpSink* popUp);
  static void ResetAccountProcess(IPopUpSink* popUp);
  static void ResetAccount(IPopUpSink* popUp);
  static void LogOutProcess(IPopUpSink* popUp);
  static void EmailLogOut(IPopUpSink* popUp);

  // Characters (code points) of UTF-8 text, as the password rule counts them.
  static int CharacterCount(std::string_view text);
};
