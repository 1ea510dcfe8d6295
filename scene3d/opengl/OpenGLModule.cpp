/*
 * Makes the OpenGL canvas and codec the 3D engine's defaults and passes the driver's texture limit
 * on to it.
 */
#include "opengl/OpenGLModule.h"

#include "canvas/Canvas.h"
#include "gl/Context.h"
#include "opengl/CanvasOpenGL.h"
#include "opengl/FilterOpenGL.h"

// 0x80FF0000 gives R 1, G 0, B 0 and A 128/255, about 0.5.
TdxGLColor ColorToGLColor(uint32_t AColor) {
  return {float((AColor >> 16) & 0xFF) / 255, float((AColor >> 8) & 0xFF) / 255, float(AColor & 0xFF) / 255,
          float(AColor >> 24) / 255};
}

void ProbeMaxTextureSize() {
  if (const int size = plat::gl::ProbeMaxTextureSize(); size > 0) SetMaxTextureSize(size);
}

void StartOpenGLDriver() { plat::gl::StartDriver(); }

void InitOpenGLModule() {
  // Static because its address is handed over and must outlive this call.
  static const TdxCanvasClass CanvasClass{&TdxCanvasOpenGL::CreateFromBitmap, &TdxCanvasOpenGL::CreateFromWindow};
  RegisterClass(TdxFilterOpenGL::StaticClassInfo());
  SetDefault3DFilterClass(&TdxFilterOpenGL::StaticClassInfo());
  SetDefault3DCanvasClass(&CanvasClass);
  SetMaxTextureSizeProbe([] { return int32_t(plat::gl::MaxTextureSize()); });
}
