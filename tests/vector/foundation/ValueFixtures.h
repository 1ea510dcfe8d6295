#pragma once
// Objects the value-class tests name: a visual object, and resource objects that hold a brush or a bitmap.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Brush.h"
#include "foundation/Font.h"
#include "model/Object.h"

// Stands in for the visual class, which is only declared yet. It names itself by a handle that is deliberately
// not its own address, so a test fails wherever code gets by on how a visual object is laid out.
class TTestVisualObject : public TvxObject {
  DECLARE_CLASS(TTestVisualObject, TvxObject)

 public:
  explicit TTestVisualObject(TComponent* AOwner) : TvxObject(AOwner) {
    SetVisualSelf(reinterpret_cast<TvxVisualObject*>(&FHandle));
  }

 private:
  char FHandle = 0;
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

// An object that owns one of each value class as published properties, as shapes and controls do.
class TTestValueShape : public TvxObject {
  DECLARE_CLASS(TTestValueShape, TvxObject)
  static void DescribeClass(TClassBuilder<TTestValueShape>& c);

 public:
  explicit TTestValueShape(TComponent* AOwner) : TvxObject(AOwner) {}

  TvxBounds& Margins() const { return *FMargins; }
  void SetMargins(const TvxBounds& V) { FMargins->Assign(&V); }
  TvxBounds& Padding() const { return *FPadding; }
  void SetPadding(const TvxBounds& V) { FPadding->Assign(&V); }
  TvxPosition& Position() const { return *FPosition; }
  void SetPosition(const TvxPosition& V) { FPosition->Assign(&V); }
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& V) { FFill->Assign(&V); }
  TvxBrush& Stroke() const { return *FStroke; }
  void SetStroke(const TvxBrush& V) { FStroke->Assign(&V); }
  TvxFont& Font() const { return *FFont; }
  void SetFont(const TvxFont& V) { FFont->Assign(&V); }
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& V) { FBitmap->Assign(&V); }

 private:
  std::unique_ptr<TvxBounds> FMargins = std::make_unique<TvxBounds>();
  std::unique_ptr<TvxBounds> FPadding = std::make_unique<TvxBounds>(TvxRect{2, 2, 2, 2});
  std::unique_ptr<TvxPosition> FPosition = std::make_unique<TvxPosition>();
  std::unique_ptr<TvxBrush> FFill = std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF);
  std::unique_ptr<TvxBrush> FStroke = std::make_unique<TvxBrush>(vgBrushSolid, 0xFF000000);
  std::unique_ptr<TvxFont> FFont = std::make_unique<TvxFont>();
  std::unique_ptr<TvxBitmap> FBitmap = std::make_unique<TvxBitmap>(0, 0);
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

// The bytes of the binary property Name (e.g. "Bitmap.PNG") of a binary component stream's root object; empty
// when the root has none.
std::vector<uint8_t> BinaryValueOf(const std::vector<uint8_t>& Stream, const std::string& Name);
