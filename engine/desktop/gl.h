#pragma once
// OpenGL 3.3 core straight from the GLVND library's exported entry points: Mesa exports every core
// function, so no loader is needed.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
