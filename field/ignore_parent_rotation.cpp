/*
 * Writes an identity rotation on each Update, replacing the turned one.
 */
#include "field/ignore_parent_rotation.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(IgnoreParentRotation) {}

void IgnoreParentRotation::Update() { transform().setRotation(engine::Quaternion::identity()); }
