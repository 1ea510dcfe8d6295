#pragma once
// Named bitmaps: the process-wide list a material's bitmap name is looked up in, and the bitmap list component
// whose items register there.
#include <memory>
#include <string>
#include <string_view>

#include "bitmaps/Bitmap.h"
#include "classlib/classlib.h"

// What a holder of a named bitmap offers the list.
class IdxBitmapResource {
 public:
  virtual TdxBitmap* ResourceBitmap() = 0;

 protected:
  ~IdxBitmapResource() = default;
};

// Holders enter under the empty name when made and leave when freed; the first registration makes the list.
void RegisterBitmapResource(IdxBitmapResource* AHolder);
void UnregisterBitmapResource(IdxBitmapResource* AHolder);
void RenameBitmapResource(IdxBitmapResource* AHolder, std::string_view AName);
// The bitmap of the first entry, in registration order, whose name matches without regard to case; nil for the
// empty name, an unknown one, or before the list is made.
TdxBitmap* FindBitmapResource(std::string_view AName);
// Module shutdown, after every holder is gone.
void FreeBitmapResourceList();

class TdxBitmapStream : public TCollectionItem, public IdxBitmapResource {
  DECLARE_CLASS(TdxBitmapStream, TCollectionItem)
  static void DescribeClass(TClassBuilder<TdxBitmapStream>& c);

 public:
  TdxBitmapStream();
  ~TdxBitmapStream() override;

  TdxBitmap& Bitmap() const { return *FBitmap; }
  // A given bitmap is copied into the own one; nil changes nothing.
  void SetBitmap(TdxBitmap* Value);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  std::string DisplayName() const { return "(Bitmap)"; }

  TdxBitmap* ResourceBitmap() override { return FBitmap.get(); }

 private:
  std::unique_ptr<TdxBitmap> FBitmap;
  std::string FName;
};

class TdxBitmapCollection : public TCollection {
  DECLARE_CLASS(TdxBitmapCollection, TCollection)

 public:
  TdxBitmapCollection() : TCollection(TdxBitmapStream::StaticClassInfo()) {}
  // Raises EListError outside the collection.
  TdxBitmapStream* GetItem(int Index) const { return static_cast<TdxBitmapStream*>(Items(Index)); }
};

class TdxBitmapList : public TComponent {
  DECLARE_CLASS(TdxBitmapList, TComponent)
  static void DescribeClass(TClassBuilder<TdxBitmapList>& c);

 public:
  explicit TdxBitmapList(TComponent* AOwner);

  TdxBitmapCollection& Bitmaps() const { return *FBitmaps; }
  void SetBitmaps(const TdxBitmapCollection& Value) { FBitmaps->Assign(&Value); }

 private:
  std::unique_ptr<TdxBitmapCollection> FBitmaps;
};
