#pragma once
// The battle HUD's status displays: the floating HP plates, the fixed unit panels, the kill feed,
// the combo counter, banners, the countdown, flashes, the reload backdrop and the floating damage
// numbers and messages. All are passive: the units and the battle loop tell them what to show.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

class BattleScene;
class Unit;
class UnitBot;
namespace engine {
class Camera;
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine

// The floating plate over a unit ("UI/HpInfo_me", "UI/HpInfo_enemy").
class UIHpInfo : public engine::Component {
 public:
  engine::Ref<engine::Image> hpGauge, hpGauge_ex;
  engine::Ref<engine::Image> nationFlag;
  engine::Ref<engine::Text> nickName, pointText, hpText;
  engine::Ref<engine::SceneObject> showObject;
  engine::Ref<engine::Camera> mainCamera;
  engine::Ref<Unit> currentUnit;
  float hpValue = 1.f;
  float checkT = 0.f;
  float heightRatio = 1.f;

  void SetMainUnitInfo(Unit* unit, engine::Camera* camera);
  void SetBotUnitInfo(UnitBot* bot, engine::Camera* camera);
  void ResetHpInfo();
  void UpdatePoint();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  engine::Routine CheckUpdate();

 private:
  void BindUnit(Unit* unit, engine::Camera* camera);
  void UpdatePass();
  // The bar in the player's side colour for an ally, in the template's own colour otherwise.
  void ShowSideColour();
  int64_t m_lastPassFrame = -1;
  engine::Color m_barColour;
  bool m_hasBarColour = false;
};

// A fixed panel: the player's mech, the friendly opponent or the defense core.
class UIMyInfo : public engine::Component {
 public:
  engine::Ref<BattleScene> battleScene;
  engine::Ref<Unit> mainUnit;
  engine::Ref<engine::Image> nationFlag, hpGuage, hpGuageEX;
  engine::Ref<engine::Text> nickname, hpValue, rankValue, pointValue;
  engine::Ref<engine::SceneObject> rankInfoObj;
  float hpExValue = 0.f;
  float hpFill = 1.f;
  float checkT = 0.f;

  void SetMainUnit(Unit* unit);
  void SetCoreUnit(Unit* unit);
  void SetRankInfoActive(bool active);

  void OnEnable() override;
  engine::Routine CheckUpdate();

 private:
  void ShowPoint();
  void ShowHpNumber();
  void StartChecking();
};

// The kill feed: up to five rows, newest first.
class UIDestroyUnitInfo : public engine::Component {
 public:
  engine::Ref<engine::UIPlayEffect> aniEffect;
  std::vector<engine::Ref<engine::Text>> nickName;        // 5 rows
  std::vector<engine::Ref<engine::Image>> nationFlag;     // 5 rows
  std::vector<engine::Ref<engine::SceneObject>> openObj;  // 5 rows
  engine::Ref<engine::Image> boxImage;
  std::vector<std::string> nameList, flagList;
  float disableDelayTime = 3.f;
  float curWidth = 0.f;
  float minHeight = 42.5f;
  float addHeight = 45.f;

  void AddShow(const std::string& name, const std::string& flagFileName);
  void SetBoxSize();

  void Awake() override;
  engine::Routine DisableAction();

 private:
  // The wake-up set-up; also run by a first AddShow that comes while the feed has never been shown.
  void Init();
  bool m_inited = false;
  engine::RoutineHandle m_hideRoutine;
};

class UIComboEffect : public engine::Component {
 public:
  engine::Ref<engine::UIPlayEffect> aniEffect;
  float disableDelayTime = -1.f;
  int comboCount = 0;
  int maxComboCount = 0;
  engine::Ref<engine::Text> comboText;

  void Show();
  engine::Routine DisableAction();

 private:
  engine::RoutineHandle m_hideRoutine;
};

class UIBanner : public engine::Component {
 public:
  engine::Ref<engine::Text> message;
  engine::Ref<engine::UIPlayEffect> aniEffect;
  float delayTime = 1.f;

  void Show();
  void SetMessage(const std::string& msg);

  void Awake() override;
  engine::Routine NextEvent();
};

// The 3-2-1 countdown (real time) that starts the battle.
class UIStartCounter : public engine::Component {
 public:
  engine::Ref<engine::Text> countText;
  engine::Ref<engine::UIPlayEffect> aniEffect;
  int count = 5;
  engine::Ref<UIBanner> nextBanner;
  engine::Ref<BattleScene> battleScene;

  void Show();
  engine::Routine OneSecendEvent();
};

class UIShowingEffect : public engine::Component {
 public:
  engine::Ref<engine::UIPlayEffect> aniEffect;
  float disableDelayTime = -1.f;  // 0 or less: stays shown

  void Show();
  engine::Routine DisableAction();

 private:
  engine::RoutineHandle m_hideRoutine;
};

// The backdrop shown for a second while a battle is set up again.
class UIPanelReload : public engine::Component {
 public:
  void Show();
  engine::Routine EndEvent();
};

// "UI/DamageNum" and "UI/DamageMsg".
class DamageNumObj : public engine::Component {
 public:
  engine::Ref<engine::Text> damageNumText;
  engine::Ref<engine::UIPlayEffect> aniEffect;

  void ShowDamage(int num, bool isMyDamage);
  void ShowMessage(const std::string& message, engine::Color color);
  engine::Routine HiddenObject(float delayT);
};
