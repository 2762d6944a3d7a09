#include "battle/status_displays.h"

#include "battle/battle_scene.h"
#include "engine/camera.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(UIHpInfo) {
  t.Field("hpGauge", &UIHpInfo::hpGauge)
      .Field("hpGauge_ex", &UIHpInfo::hpGauge_ex)
      .Field("nationFlag", &UIHpInfo::nationFlag)
      .Field("nickName", &UIHpInfo::nickName)
      .Field("pointText", &UIHpInfo::pointText)
      .Field("hpText", &UIHpInfo::hpText)
      .Field("showObject", &UIHpInfo::showObject)
      .Field("mainCamera", &UIHpInfo::mainCamera);
}

ENGINE_REGISTER_COMPONENT(UIMyInfo) {
  t.Field("battleScene", &UIMyInfo::battleScene)
      .Field("nationFlag", &UIMyInfo::nationFlag)
      .Field("hpGuage", &UIMyInfo::hpGuage)
      .Field("hpGuageEX", &UIMyInfo::hpGuageEX)
      .Field("nickname", &UIMyInfo::nickname)
      .Field("hpValue", &UIMyInfo::hpValue)
      .Field("rankValue", &UIMyInfo::rankValue)
      .Field("pointValue", &UIMyInfo::pointValue)
      .Field("rankInfoObj", &UIMyInfo::rankInfoObj);
}

ENGINE_REGISTER_COMPONENT(UIDestroyUnitInfo) {
  t.Field("aniEffect", &UIDestroyUnitInfo::aniEffect)
      .Field("nickName", &UIDestroyUnitInfo::nickName)
      .Field("nationFlag", &UIDestroyUnitInfo::nationFlag)
      .Field("openObj", &UIDestroyUnitInfo::openObj)
      .Field("disableDelayTime", &UIDestroyUnitInfo::disableDelayTime)
      .Field("minHeight", &UIDestroyUnitInfo::minHeight)
      .Field("addHeight", &UIDestroyUnitInfo::addHeight);
}

ENGINE_REGISTER_COMPONENT(UIComboEffect) {
  t.Field("aniEffect", &UIComboEffect::aniEffect)
      .Field("disableDelayTime", &UIComboEffect::disableDelayTime)
      .Field("comboText", &UIComboEffect::comboText);
}

ENGINE_REGISTER_COMPONENT(UIBanner) {
  t.Field("message", &UIBanner::message).Field("aniEffect", &UIBanner::aniEffect).Field("delayTime", &UIBanner::delayTime);
}

ENGINE_REGISTER_COMPONENT(UIStartCounter) {
  t.Field("countText", &UIStartCounter::countText)
      .Field("aniEffect", &UIStartCounter::aniEffect)
      .Field("count", &UIStartCounter::count)
      .Field("nextBanner", &UIStartCounter::nextBanner)
      .Field("battleScene", &UIStartCounter::battleScene);
}

ENGINE_REGISTER_COMPONENT(UIShowingEffect) {
  t.Field("aniEffect", &UIShowingEffect::aniEffect).Field("disableDelayTime", &UIShowingEffect::disableDelayTime);
}

ENGINE_REGISTER_COMPONENT(UIPanelReload) {}

ENGINE_REGISTER_COMPONENT(DamageNumObj) {
  t.Field("damageNumText", &DamageNumObj::damageNumText).Field("aniEffect", &DamageNumObj::aniEffect);
}
