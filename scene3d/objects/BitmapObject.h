#pragma once
// A scene object holding one bitmap that materials find by name: its component name, or its resource name once
// one is set.
#include <memory>

#include "bitmaps/BitmapList.h"
#include "objects/Object.h"

class TdxBitmapObject : public TdxObject, public IdxBitmapResource {
  DECLARE_CLASS(TdxBitmapObject, TdxObject)
  static void DescribeClass(TClassBuilder<TdxBitmapObject>& c);

 public:
  explicit TdxBitmapObject(TComponent* AOwner);

  TdxBitmap& Bitmap() const { return *FBitmap; }
  // The given bitmap is copied into the own one.
  void SetBitmap(const TdxBitmap& Value) { FBitmap->Assign(&Value); }

  void SetName(const std::string& NewName) override;
  // Clearing the resource name keeps the entry's name as it was.
  void SetResourceName(const std::string& Value) override;
  TdxBitmap* ResourceBitmap() override { return FBitmap.get(); }

 protected:
  ~TdxBitmapObject() override;
  void Teardown() override;

 private:
  std::unique_ptr<TdxBitmap> FBitmap;
};
