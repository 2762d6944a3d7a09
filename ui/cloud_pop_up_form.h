#pragma once
// What the sign-in and the account-creation pop-ups hand the cloud flow besides the inputs: how
// to empty them after a failure and how to close their own layer. Both run frames later, when
// the pop-up may be gone, so they hold it by a Ref.
#include "engine/ref.h"
#include "online/cloud_account_flow.h"
#include "ui/ui_pop_up_manager.h"

template <typename PopUp>
void BindCloudFormHooks(PopUp* popUp, CloudLoginForm& form) {
  engine::Ref<PopUp> self(popUp);
  form.clearInputs = [self] {
    if (PopUp* p = self.get()) {
      if (p->emailInput) p->emailInput->SetText("");
      if (p->passInput) p->passInput->SetText("");
    }
  };
  form.closePopUp = [self] {
    PopUp* p = self.get();
    if (p && p->uiPopUpManager) p->uiPopUpManager->ClosePopUpLayerOf(p->gameObject());
  };
}
