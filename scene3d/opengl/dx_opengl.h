#pragma once
#include "opengl/CanvasOpenGL.h"
#include "opengl/FilterOpenGL.h"
#include "opengl/InternalFont.h"
#include "opengl/OpenGLModule.h"
