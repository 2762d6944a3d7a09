/*
 * Changes scenes in one routine: fade out, overlay, load, hand-over between controllers, fade in.
 * ChangeScene sets the state and starts CoroutineChangeScene, which waits at both ends for
 * m_alpha; OnGUI moves that value, so without GUI passes a change stands still. A failed load goes
 * to RecoverFromFailedLoad, which may start another change. m_changeRunning admits one change at a
 * time, and one further request waits in m_queuedSceneType.
 */
#include "core/scene_manager.h"

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object_template.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/world.h"

ENGINE_REGISTER_COMPONENT(SceneManager) { t.Field("m_fadeTime", &SceneManager::m_fadeTime); }

bool SceneManager::RecoverFromFailedLoad(const std::string& sceneName) {
  const SceneType failed = m_curSceneType;
  ++m_failedLoads;
  if (gameObjectCanvasScreenRaycast) engine::Destroy(gameObjectCanvasScreenRaycast.get());
  // Back where the player came from; when that fails too, the title; when the title fails, stay.
  SceneType target = m_failedLoads == 1 && m_prevSceneType != SceneType::None && m_prevSceneType != failed
                         ? m_prevSceneType
                         : SceneType::BrandScene;
  // If the way from lobby to battle fails, the lobby is tried (count 1); if that fails, the title
  // (count 2); if the title fails, nothing more is tried.
  if (failed == SceneType::BrandScene || m_failedLoads > 2) target = SceneType::None;
  m_changeRunning = false;  // the way back is a change of its own
  m_queuedSceneType = SceneType::None;
  engine::LogError("[SceneManager::CoroutineChangeScene] {} could not be loaded; {}",
                   sceneName, target == SceneType::None ? std::string("staying") : "going to " + GetSceneName(target));
  GameDataManager::instance().PostNotice(kTextSceneLoadFailed);
  // The routine had already advanced the current type. It is set back before ChangeScene so that
  // the next change records the right previous scene.
  m_curSceneType = m_prevSceneType;
  if (target == SceneType::None) return false;
  ChangeScene(target);
  return true;
}

std::string SceneManager::GetSceneName(SceneType sceneType) {
  static const char* const kNames[4] = {"BrandScene", "ExitScene", "LobbyScene", "BattleScene"};
  int v = static_cast<int>(sceneType);
  if (v < 1 || v > 4) return {};
  return kNames[v - 1];
}

void SceneManager::ChangeScene(SceneType sceneType) {
  if (m_changeRunning) {
    // Two routines would both load, and the second one an empty name.
    m_queuedSceneType = sceneType == m_changeTarget ? SceneType::None : sceneType;
    return;
  }
  m_changeRunning = true;
  m_changeTarget = sceneType;
  // Raised before the routine starts, because the routine keeps this number to recognise its own
  // change.
  ++m_changeSerial;
  m_nextSceneType = sceneType;
  colorValue = 0.f;
  StartRoutine(CoroutineChangeScene());
  m_isFading = true;
  m_fadeDir = 1;
}

void SceneManager::OnGUI() {
  if (!m_isFading) return;
  // A full fade takes m_fadeTime seconds: at 0.4 and a frame of 0.02, each pass moves the level by
  // 0.05.
  m_alpha += engine::Time::deltaTime() * static_cast<float>(m_fadeDir) / m_fadeTime;
  m_alpha = engine::Mathf::Clamp01(m_alpha);
}

void SceneManager::AddCanvasScreenRaycast() {
  engine::SceneObject* overlay = engine::Instantiate("Prefabs/canvas_screen_raycast");
  gameObjectCanvasScreenRaycast = overlay;
  if (overlay) overlay->transform().SetAsLastSibling();
}

void SceneManager::FindSceneBase() {
  engine::SceneObject* tagged = engine::World::Get().FindWithTag("Scene");
  if (!tagged) return;  // the old controller stays referenced and reads as absent once destroyed
  m_curSceneBase = tagged->GetComponent<SceneBase>();
  if (m_curSceneBase) m_curSceneBase->SetSceneType(m_curSceneType);
}

engine::Routine SceneManager::CoroutineChangeScene() {
  // A stopped routine must not leave the manager refusing every later change.
  struct EndsChange {
    SceneManager* manager;
    uint64_t serial;
    ~EndsChange() {
      // After a failed load the recovery has already begun a change with a higher serial; the old
      // routine must not clear the flag that now belongs to it.
      if (manager->m_changeSerial == serial) manager->m_changeRunning = false;
    }
  } endsChange{this, m_changeSerial};
  while (m_alpha < 1.f) co_await engine::NextFrame();

  AddCanvasScreenRaycast();
  if (m_curSceneBase) m_curSceneBase->OnExitScene();
  engine::Resources::UnloadUnusedAssets();

  std::string sceneName = GetSceneName(m_nextSceneType);
  engine::LogInfo("[SceneManager::CoroutineChangeScene] loading {}", sceneName);
  auto op = engine::World::Get().LoadSceneAsync(sceneName);
  loadOperation = op;
  m_prevSceneType = m_curSceneType;
  m_curSceneType = m_nextSceneType;
  m_nextSceneType = SceneType::None;

  if (colorValue < 0.5f && gameObjectCanvasScreenRaycast) {
    engine::Slider* bar = nullptr;
    engine::Transform& overlay = gameObjectCanvasScreenRaycast->transform();
    if (engine::Transform* s = overlay.Find("Slider")) bar = s->gameObject()->GetComponent<engine::Slider>();
    if (engine::Transform* m = overlay.Find("LoadingMessage")) {
      if (auto* text = m->gameObject()->GetComponent<engine::Text>()) {
        int r = engine::Random::Range(0, 9);
        text->text = TemplateManager::instance().GetText(6001 + r, "loading tip");
      }
    }
    if (bar) {
      // Held as a Ref because the overlay may be destroyed while the routine is suspended.
      engine::Ref<engine::Slider> barRef = bar;
      for (;;) {
        if (op->isDone) break;
        // Progress 0.45 shows a half-full bar, and 0.9 or more a full one.
        if (barRef) barRef->setValue(engine::Mathf::Clamp01(op->progress / 0.9f));
        co_await engine::NextFrame();
      }
    }
  }

  engine::AsyncOperation* load = op.get();  // `op` keeps it alive in this frame
  co_await engine::WaitUntil([load] { return load->isDone; });

  // A scene that did not load would leave the loading screen up for good.
  const bool loaded = !load->failed;
  // On true the new change owns the fade. On false control falls through to the fade-in, which
  // uncovers the scene still on screen.
  if (!loaded && RecoverFromFailedLoad(sceneName)) co_return;
  if (loaded) {
    m_failedLoads = 0;
    FindSceneBase();
    if (m_curSceneBase) {
      engine::LogInfo("[SceneManager::CoroutineChangeScene] entered {}", sceneName);
      m_curSceneBase->OnEnterScene();
      SoundManager::instance()->Listener = engine::World::Get().FindObjectOfType<engine::AudioListener>();
    }
  }

  m_fadeDir = -1;
  while (m_alpha > 0.f) co_await engine::NextFrame();
  m_isFading = false;
  // Cleared before the queued request is taken up, or ChangeScene would only store it again.
  m_changeRunning = false;
  if (m_queuedSceneType != SceneType::None) {
    const SceneType next = m_queuedSceneType;
    m_queuedSceneType = SceneType::None;
    ChangeScene(next);
  }
}
