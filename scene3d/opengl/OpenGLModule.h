#pragma once
// The OpenGL module's start-up and its small helpers.
#include <cstdint>

struct TdxGLColor {
  float R = 0, G = 0, B = 0, A = 0;
};

// Each byte of a 0xAARRGGBB colour divided by 255, in GL's order.
TdxGLColor ColorToGLColor(uint32_t AColor);

// Sets MaxTextureSize from a temporary context; without one it stays as it is (2048 from the start).
void ProbeMaxTextureSize();

// Starts the GL driver and its texture size probe on a thread beside the program's start-up, once the window
// system is open; the first canvas then finds them ready.
void StartOpenGLDriver();

// Installs the GL canvas and the 3D codec as the process's classes, and has the texture size probed when first
// asked for: the program's window shows before anything needs it.
void InitOpenGLModule();
