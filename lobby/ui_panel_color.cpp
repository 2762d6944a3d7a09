/*
 * Edits the main unit's colour with three sliders and with presets, and can return to the colour
 * read at the last ResetPanel. ChangeColor paints the unit at each slider change but only marks
 * the colour as unsaved; Update saves it once no slider is pressed, and OnDisable saves what is
 * still pending. Presets and the rollback save at once. While isLock is set, ChangeColor does
 * nothing, so the panel's own slider writes are not taken for the player's.
 */
#include "lobby/ui_panel_color.h"

#include <string>

#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_scene.h"
#include "lobby/hangar_rules.h"
#include "units/unit.h"

void UIPanelColor::Start() {
  ResetPanel();
  ChangeLocalString();
}

void UIPanelColor::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (localString) localString->setText(texts.GetText(73, "원래 컬러로 복귀"));
  // Channels 0 to 2 use texts 7430 to 7432. The limit of 3 keeps a longer list from running into
  // 7433, the preset label.
  for (size_t i = 0; i < channelLabels.size() && i < 3; ++i)
    if (channelLabels[i]) channelLabels[i]->setText(texts.GetText(7430 + static_cast<int>(i), "색상"));
  if (titleText) titleText->setText(texts.GetText(63, "컬러"));
  if (presetLabel) presetLabel->setText(texts.GetText(7433, "프리셋"));
}

void UIPanelColor::ResetPanel() {
  for (auto& e : effectList)
    if (e) e->Play();
  isLock = true;
  Unit* unit = hangar::MainUnit(lobbyScene.get());
  if (unit && unit->unitSaveData && originColorImg) {
    // The saved colour becomes the current one and also fills the image that RollbackColor later
    // reads.
    changeColor = unit->unitSaveData->mechColor;
    originColorImg->setColor(engine::Color(changeColor));
    SetSliders(changeColor);
  }
  ShowValues();
  isLock = false;
}

void UIPanelColor::ChangeColor() {
  if (isLock || !slidr_red || !slider_green || !slider_blue) return;
  // The fraction is cut off, so 127.9 becomes 127. The sliders have to run from 0 to 255 for the
  // result to fit a byte.
  auto channel = [](const engine::Slider& s) { return static_cast<uint8_t>(static_cast<int>(s.value())); };
  changeColor = engine::Color32(channel(*slidr_red), channel(*slider_green), channel(*slider_blue), 255);
  PaintMainUnit(changeColor);
  ShowValues();
  m_unsaved = true;
}

void UIPanelColor::SelectPresetColor(engine::Image* image) {
  isLock = true;
  if (hangar::MainUnit(lobbyScene.get()) && image) {
    changeColor = engine::Color32::From(image->color);
    PaintMainUnit(changeColor);
    SetSliders(changeColor);
    ShowValues();
    // The save below also covers a slider change still pending, so Update has nothing left to
    // write.
    m_unsaved = false;
    hangar::SaveNow("a colour change");
  }
  SoundManager::instance()->PlayEffect("se_click_01");
  isLock = false;
}

// The original colour is handled as one more preset: painted, copied to the sliders and saved the
// same way.
void UIPanelColor::RollbackColor() { SelectPresetColor(originColorImg.get()); }

void UIPanelColor::Update() {
  if (!m_unsaved) return;
  // Waits while a slider is held, so a drag across many values ends in one save and not one per
  // step.
  for (const auto& s : {slidr_red, slider_green, slider_blue})
    if (s && s->isPressed()) return;
  m_unsaved = false;
  hangar::SaveNow("a colour change");
}

void UIPanelColor::OnDisable() {
  // Covers a panel closed before Update got to save the last slider change.
  if (!m_unsaved) return;
  m_unsaved = false;
  hangar::SaveNow("a colour change");
}

void UIPanelColor::SetSliders(engine::Color32 c) {
  // Both callers hold isLock here. The values are written one by one, and a ChangeColor in between
  // would read the new red with the old green and blue.
  if (slidr_red) slidr_red->setValue(c.r);
  if (slider_green) slider_green->setValue(c.g);
  if (slider_blue) slider_blue->setValue(c.b);
}

void UIPanelColor::ShowValues() {
  if (redValue) redValue->setText(std::to_string(changeColor.r));
  if (greenValue) greenValue->setText(std::to_string(changeColor.g));
  if (blueValue) blueValue->setText(std::to_string(changeColor.b));
}

void UIPanelColor::PaintMainUnit(engine::Color32 c) {
  if (Unit* unit = hangar::MainUnit(lobbyScene.get())) unit->SetPartsColor(c);
}

ENGINE_REGISTER_COMPONENT(UIPanelColor) {
  t.Field("lobbyScene", &UIPanelColor::lobbyScene);
  t.Field("slidr_red", &UIPanelColor::slidr_red);
  t.Field("slider_green", &UIPanelColor::slider_green);
  t.Field("slider_blue", &UIPanelColor::slider_blue);
  t.Field("originColorImg", &UIPanelColor::originColorImg);
  t.Field("effectList", &UIPanelColor::effectList);
  t.Field("localString", &UIPanelColor::localString);
  t.Field("redValue", &UIPanelColor::redValue);
  t.Field("greenValue", &UIPanelColor::greenValue);
  t.Field("blueValue", &UIPanelColor::blueValue);
  t.Field("channelLabels", &UIPanelColor::channelLabels);
  t.Field("titleText", &UIPanelColor::titleText);
  t.Field("presetLabel", &UIPanelColor::presetLabel);
  t.Method("ResetPanel", &UIPanelColor::ResetPanel);
  t.Method("ChangeColor", &UIPanelColor::ChangeColor);
  t.Method("SelectPresetColor", &UIPanelColor::SelectPresetColor);
  t.Method("RollbackColor", &UIPanelColor::RollbackColor);
  t.Method("ChangeLocalString", &UIPanelColor::ChangeLocalString);
}
