#pragma once
// The GL entry points, for the renderer and the GL tests only: call them while a Context of ours is current.
// The compatibility profile's fixed-function calls and display lists are all here.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
