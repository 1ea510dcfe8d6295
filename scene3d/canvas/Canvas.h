#pragma once
// The abstract 3D canvas, as far as bitmaps and scene objects reach it: its size, its copy of the current picture,
// the textures it makes from bitmaps, the camera and the lights. Renderers derive from it; the process-wide canvas
// class makes every bitmap's canvas.
#include <cstdint>

#include "classlib/classlib.h"

class TdxBitmap;
class TdxCamera;
class TdxLight;

class TdxCanvas : public TPersistent {
  DECLARE_CLASS(TdxCanvas, TPersistent)

 public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Copies the current picture, Width x Height pixels, into ABits (rows as the renderer holds them).
  virtual void CopyBits(uint32_t* ABits) = 0;
  // Drops the texture made from ABitmap and leaves its canvas list: the bitmap is being resized or freed.
  virtual void DestroyBitmapHandle(TdxBitmap& ABitmap) = 0;
  // The camera of the coming frame.
  virtual void SetCamera(TdxCamera& ACamera) = 0;
  // Lights add themselves while a frame is prepared, children before their parent.
  virtual void AddLight(TdxLight& ALight) = 0;
};

// The canvas class every bitmap's own canvas is made from, installed by the renderer module at start-up. Until
// one is installed, a bitmap has no canvas.
struct TdxCanvasClass {
  // A canvas drawing into ABitmap; the bitmap owns it.
  TdxCanvas* (*CreateFromBitmap)(TdxBitmap& ABitmap) = nullptr;
};
void SetDefault3DCanvasClass(const TdxCanvasClass* AClass);
const TdxCanvasClass* Default3DCanvasClass();
