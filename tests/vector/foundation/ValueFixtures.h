#pragma once
// Objects the value-class tests name: a visual object, and resource objects that hold a brush or a bitmap.
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Brush.h"
#include "model/Object.h"

class TTestVisualObject : public TvxObject {
  DECLARE_CLASS(TTestVisualObject, TvxObject)

 public:
  explicit TTestVisualObject(TComponent* AOwner) : TvxObject(AOwner) { FIsVisual = true; }
};

class TTestBrushObject : public TvxObject, public IvxBrushObject {
  DECLARE_CLASS(TTestBrushObject, TvxObject)

 public:
  explicit TTestBrushObject(TComponent* AOwner) : TvxObject(AOwner) {}
  TvxBrush* GetBrush() override { return &Brush; }
  TvxBrush Brush{vgBrushSolid, 0xFFFFFFFF};
};

class TTestBitmapObject : public TvxObject, public IvxBitmapObject {
  DECLARE_CLASS(TTestBitmapObject, TvxObject)

 public:
  explicit TTestBitmapObject(TComponent* AOwner) : TvxObject(AOwner) {}
  TvxBitmap* GetBitmap() override { return &Bitmap; }
  TvxBitmap Bitmap{2, 2};
};

// Counts the change events of a value object.
struct TChangeCounter {
  int Count = 0;
  void Watch(TNotifyEvent& Event) {
    Event = [this](TPersistent*) { ++Count; };
  }
};

// Frees a component at the end of a test.
template <class T>
struct TFreeLater {
  T* Obj;
  explicit TFreeLater(T* O) : Obj(O) {}
  ~TFreeLater() {
    if (Obj) Obj->Free();
  }
  T* operator->() const { return Obj; }
};
