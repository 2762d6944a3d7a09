#pragma once
// The hangar scene's controller: the player's three saved mechs (one on the turntable), the main
// menu and its six sub-menus, the status graph of the current mech, the part previews, and the
// way into every battle. It is also where the arena answers land while the lobby is open.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/scene_base.h"
#include "data/battle_type.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "online/arena_scene_handlers.h"

namespace engine {
class Camera;
class RadarChart;
class SceneObject;
class Text;
class Toggle;
class Transform;
class UIPlayEffect;
struct PointerEventData;
}  // namespace engine

class AutoRotationObject;
class InvenData;
class Unit;
class UIPanelAssembly;
class UIPanelColor;
class UIPanelManagement;
class UIPanelOpenBox;
class UIPanelOption;
class UIPanelPurchase;
class UIPanelRanking;
class UIPanelRotationControl;
class UIPanelSkill;
class UIPanelUserInfo;
class UIPopUpManager;

enum class LobbyMenuSeq : int { mainMenu = 0, assembly = 1, skill = 2, color = 3, management = 4, ranking = 5, openBox = 6 };

enum class PartsPreview : int { head = 0, body = 1, arms = 2, leg = 3, backpack = 4, sword = 5, weapon = 6, shield = 7 };

class LobbyScene : public SceneBase, public IArenaLobbyHandler {
 public:
  static constexpr int kSetCount = 3;
  static constexpr int kStatusAxes = 6;

  // Mechs.
  engine::Ref<Unit> mainUnit;
  std::array<engine::Ref<Unit>, kSetCount> customUnit;
  engine::Ref<Unit> arenaUnit;
  engine::Ref<Unit> winnerUnit;

  // Turntable.
  engine::Ref<engine::SceneObject> centerPos;
  engine::Vector3 StickFirstPos;
  engine::Vector3 lastTransform;
  bool isFirstTouch = false;
  engine::Ref<engine::SceneObject> startPos;

  // Menu.
  LobbyMenuSeq lobbyMenuSeq = LobbyMenuSeq::mainMenu;
  engine::Ref<engine::SceneObject> mainMenuObj;
  engine::Ref<engine::SceneObject> backMenuObj;
  engine::Ref<engine::UIPlayEffect> backBtnEff;
  engine::Ref<engine::UIPlayEffect> rotationBGEff;
  engine::Ref<engine::UIPlayEffect> blankBGEff;
  engine::Ref<engine::SceneObject> rotationCanvas;
  engine::Ref<engine::SceneObject> blankCanvas;
  engine::Ref<engine::UIPlayEffect> rotationEff;
  std::vector<engine::Ref<engine::Toggle>> customSetToggle;
  int selectCustomSetIndex = 0;

  // Supply boxes.
  engine::Ref<engine::Text> openBoxCount;
  engine::Ref<engine::SceneObject> newOpenBoxAlram;

  // Status graph.
  engine::Ref<engine::RadarChart> statusRader;
  bool isChangeStatus = false;
  std::array<int64_t, kStatusAxes> maxStatusValue{};
  std::array<float, kStatusAxes> curStatusValue{};
  std::array<float, kStatusAxes> curStatusValue_ex{};

  // Part preview: one anchor per PartsPreview.
  std::vector<engine::Ref<engine::SceneObject>> partsRenderTransform;
  std::vector<engine::Ref<AutoRotationObject>> partsRenderScript;
  std::map<std::string, engine::Ref<engine::SceneObject>> partsRenderObjectPool;
  // Draws the previews into their texture; it runs only while a preview is shown.
  engine::Ref<engine::Camera> partsRenderCamera;

  // Panels.
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<UIPanelUserInfo> uiPanelUserInfo;
  engine::Ref<UIPanelAssembly> uiPanelAssembly;
  engine::Ref<UIPanelColor> uiPanelColor;
  engine::Ref<UIPanelManagement> uiPanelManagement;
  engine::Ref<UIPanelSkill> uiPanelSkill;
  engine::Ref<UIPanelRanking> uiPanelRanking;
  engine::Ref<UIPanelOpenBox> uiPanelOpenBox;
  engine::Ref<UIPanelOption> uiPanelOption;
  engine::Ref<UIPanelPurchase> uiPanelPurchase;
  engine::Ref<UIPanelRotationControl> uiPanelRotationControl;

  // The ten labels of the main menu.
  std::vector<engine::Ref<engine::Text>> localStringList;
  engine::Ref<engine::Text> mechSetLabel;  // over the set toggles
  std::vector<engine::Ref<engine::Text>> statusLabels;  // the status graph's six axes, in axis order
  bool isNoMakeNickname = false;

  // Bound to the scene's controls.
  void GoToAssembly();
  void GoToSkillMenu();
  void GoToColorMenu();
  void GoToManagementMenu();
  void GoToRankingMenu();
  void GoToOpenBoxMenu();
  void ReturnMainMenu();
  void CheckCustomSetToggle(int index);
  void Drag(const engine::PointerEventData& data);
  void DragEnd();
  void ShowOptionPop();
  void PurchaseProcess();
  void ShowEnterBattlePop();
  void EnterFriendlyBatte();
  void RequestUserNickname() override;

  // Called by other parts of the game.
  void EnterBattleScene(BattleType bType);
  void BattleStart() override;
  void SendMyMechInfoSave() override;
  void RequestResetGameData() override;
  void ResetAndGoToTitle(bool isReset) override;
  void OpenBoxCountProcess(int count);
  void ShowPartsRenderObject(const InvenData& data);
  void ChangeLocalString();
  void SetChangeStatusValue();
  void ReloadUnitsSkillList();
  void ResetPartsRenderObject();
  void HiddenMainMenu(bool isBackMenuShow);
  void ShowMainMenu();
  void SwitchMainUnitLayout(bool show);

  // Saves the game data after a change the player made in the lobby (mech set, purchases); the
  // lobby has no other save point between its menu returns.
  void SaveChange();
  // A battle has been asked for and its opponents are awaited (or the scene is changing).
  bool isEnteringBattle() const { return m_isEnteringBattle; }
  // The opponents' request came back without opponents: the lobby is usable again.
  void OnBattleEnemyGetFailed(bool isPopUpShown) override;

  // IArenaLobbyHandler
  const std::shared_ptr<engine::LifeToken>& lifeToken() const override { return Component::lifeToken(); }
  IPopUpSink* popUpManager() override;
  IArenaRankingHandler* rankingPanel() override;
  void UpdateMyArenaInfo() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The preview models, by PartsPreview, in the order they are preloaded.
  static const std::vector<std::vector<std::string>>& PreviewModelNames();
  static std::string PreviewFolder(PartsPreview parts);
  void PreLoadPartsRenderObject();
  void AddPartsRenderObject(PartsPreview parts, const std::string& fileName);

 private:
  engine::Routine DrawStatusGraph();
  void StepStatusAnimation();
  // Enters a sub-menu: state, click sound and the main menu hidden.
  void EnterMenu(LobbyMenuSeq seq, bool isBackMenuShow);
  Unit* MakeDisplayUnit();
  void SetUnitsEuler(engine::Vector3 euler);
  // Clears the "new" marks, saves, plays the loading sound and sends the player's mech.
  void PrepareBattleEntry();
  void ChangeSceneTo(SceneType type);
  // Whether a pop-up asking for a decision (its answer decides what happens) is on top.
  bool IsDecisionPopUpOnTop() const;

  engine::RoutineHandle m_statusRoutine;
  bool m_isEnteringBattle = false;
};
