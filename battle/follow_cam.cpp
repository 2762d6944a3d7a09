#include "battle/follow_cam.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(FollowCam) {
  t.Field("m_target", &FollowCam::m_target)
      .Field("AddX", &FollowCam::AddX)
      .Field("AddZ", &FollowCam::AddZ)
      .Field("Height", &FollowCam::Height)
      .Field("Speed", &FollowCam::Speed)
      .Field("type", &FollowCam::type);
}

ENGINE_REGISTER_COMPONENT(MinimapCam) {
  t.Field("m_target", &MinimapCam::m_target).Field("Height", &MinimapCam::Height).Field("Speed", &MinimapCam::Speed);
}
