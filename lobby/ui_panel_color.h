#pragma once
// The colour menu: paints the mech on the turntable with three channel sliders or a preset
// swatch, and can go back to the colour it had when the menu opened.
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
namespace engine {
class Image;
class Slider;
class Text;
class UIPlayEffect;
}  // namespace engine

class UIPanelColor : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<engine::Slider> slidr_red, slider_green, slider_blue;
  engine::Ref<engine::Image> originColorImg;
  engine::Color32 changeColor{255, 255, 255, 255};
  std::vector<engine::Ref<engine::UIPlayEffect>> effectList;
  engine::Ref<engine::Text> localString;
  // The channel values beside the sliders.
  engine::Ref<engine::Text> redValue, greenValue, blueValue;
  std::vector<engine::Ref<engine::Text>> channelLabels;  // red, green, blue
  engine::Ref<engine::Text> presetLabel;
  engine::Ref<engine::Text> titleText;
  bool isLock = false;

  void ResetPanel();
  void ChangeColor();
  void SelectPresetColor(engine::Image* image);
  void RollbackColor();
  void ChangeLocalString();

  void Start() override;
  // A slider drag paints every step but is kept once, when the slider is let go.
  void Update() override;
  void OnDisable() override;

 private:
  void SetSliders(engine::Color32 c);
  void ShowValues();
  void PaintMainUnit(engine::Color32 c);
  bool m_unsaved = false;
};
