/*
 * Declares three classes of one pattern: an object that owns a single value and offers it twice,
 * as a reference for the published property and as a pointer through an interface. The setters
 * copy into the held value with Assign and do not replace it, so a pointer handed out earlier
 * stays valid as long as the holder lives.
 */
#pragma once
// Named value resources: objects that hold one brush, path or bitmap which brushes, paths and bitmaps elsewhere
// name as their resource. Placed on a form without a ResourceName, each is found by its component name.
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Brush.h"
#include "foundation/PathData.h"
#include "model/Object.h"

class TvxBrushObject : public TvxObject, public IvxBrushObject {
  DECLARE_CLASS(TvxBrushObject, TvxObject)
  static void DescribeClass(TClassBuilder<TvxBrushObject>& c);

 public:
  explicit TvxBrushObject(TComponent* AOwner);
  // Const applies to the holder only: the brush returned can still be edited in place.
  TvxBrush& Brush() const { return *FBrush; }
  void SetBrush(const TvxBrush& Value) { FBrush->Assign(&Value); }
  TvxBrush* GetBrush() override { return FBrush.get(); }
  void SetName(const std::string& NewName) override;

 protected:
  ~TvxBrushObject() override = default;

 private:
  // Filled by the constructor and not reseated by any method here, which is why Brush()
  // dereferences it without a test.
  std::unique_ptr<TvxBrush> FBrush;
};

class TvxPathObject : public TvxObject, public IvxPathResource {
  DECLARE_CLASS(TvxPathObject, TvxObject)
  static void DescribeClass(TClassBuilder<TvxPathObject>& c);

 public:
  explicit TvxPathObject(TComponent* AOwner);
  // The property's getter is GetPath because the interface already uses the name Path; in the
  // brush and bitmap classes the interface method is the one with the Get prefix.
  TvxPathData& GetPath() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }
  TvxPathData* Path() override { return FPath.get(); }
  void SetName(const std::string& NewName) override;

 protected:
  ~TvxPathObject() override = default;

 private:
  std::unique_ptr<TvxPathData> FPath;
};

class TvxBitmapObject : public TvxObject, public IvxBitmapObject {
  DECLARE_CLASS(TvxBitmapObject, TvxObject)
  static void DescribeClass(TClassBuilder<TvxBitmapObject>& c);

 public:
  explicit TvxBitmapObject(TComponent* AOwner);
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value) { FBitmap->Assign(&Value); }
  TvxBitmap* GetBitmap() override { return FBitmap.get(); }
  void SetName(const std::string& NewName) override;

 protected:
  ~TvxBitmapObject() override = default;

 private:
  std::unique_ptr<TvxBitmap> FBitmap;
};
