/*
 * Adds yaw each frame while isOn is set, and can snap yaw back to a fixed angle.
 */
#include "field/auto_rotation_object.h"

#include "engine/time.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(AutoRotationObject) { t.Field("isOn", &AutoRotationObject::isOn).Field("speed", &AutoRotationObject::speed); }

void AutoRotationObject::Update() {
  // At speed 20, a frame of 0.05 s turns the model 1 degree.
  if (isOn) transform().Rotate({0.f, speed * engine::Time::deltaTime(), 0.f});
}

void AutoRotationObject::ResetRotation() {
  const engine::Vector3 e = transform().eulerAngles();
  transform().setEulerAngles({e.x, 190.f, e.z});
}
