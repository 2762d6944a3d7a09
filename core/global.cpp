/*
 * Runs start-up on the first root object to wake; later copies destroy themselves. Awake claims
 * the shared instance and finds the scene manager before InitApp uses it. InitApp seeds the random
 * numbers, then loads the templates; if that fails it stores the error and quits before game data
 * or the server connection is touched.
 */
#include "core/global.h"

#include <chrono>
#include <ctime>

#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "online/web_request_manager.h"

ENGINE_REGISTER_COMPONENT(Global) {}

void Global::Awake() {
  if (m_instance) {
    // A second root copy appears each time the brand scene loads again.
    engine::Destroy(gameObject());
  } else {
    m_instance = this;
    engine::DontDestroyOnLoad(gameObject());
    m_sceneManager = GetComponent<SceneManager>();
    InitApp();
  }
  engine::Time::setTargetFrameRate(60);
}

int32_t Global::LocalTickSeed() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Seconds from 0001-01-01 to 1970-01-01, then the local offset on top of UTC.
  constexpr int64_t kEpochSeconds = 62135596800LL;
  int64_t sub = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1000000000LL;
  // One second is 10,000,000 ticks of 100 ns, so the nanosecond remainder is divided by 100.
  int64_t ticks = (static_cast<int64_t>(t) + local.tm_gmtoff + kEpochSeconds) * 10000000LL + sub / 100;
  // Keeps the low 32 bits, which wrap about every 429 seconds and may read as a negative number.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu));
}

void Global::InitApp() {
  s_lastSeed = LocalTickSeed();
  engine::Random::InitState(s_lastSeed);
  if (m_sceneManager) m_sceneManager->m_curSceneType = SceneType::BrandScene;
  if (!TemplateManager::instance().LoadTemplates()) {
    s_startupError = TemplateManager::instance().lastError();
    engine::LogError("[Global::InitApp] cannot start: {}", s_startupError);
    engine::Platform::Get().Quit();
    return;
  }
  GameDataManager::instance().LoadGameData();
  // Answered later; until then arena requests are dropped and ask again.
  WebRequestManager::instance()->ConnectServer();
}
