/*
 * Keeps the process-wide table that finds a bitmap by name, and the collection items that enter
 * themselves in it. An item registers on construction, passes each new name on through SetName and
 * leaves on destruction, so a lookup ends at the bitmap the item owns. The table holds bare
 * pointers to its holders and owns none of them.
 */
#include "bitmaps/BitmapList.h"

#include <algorithm>
#include <vector>

const TClassInfo& TdxBitmapStream::StaticClassInfo() { return ClassInfoOf<TdxBitmapStream>("TdxBitmapStream"); }
const TClassInfo& TdxBitmapCollection::StaticClassInfo() {
  return ClassInfoOf<TdxBitmapCollection>("TdxBitmapCollection");
}
const TClassInfo& TdxBitmapList::StaticClassInfo() { return ClassInfoOf<TdxBitmapList>("TdxBitmapList"); }

namespace {

struct TBitmapEntry {
  std::string Name;
  IdxBitmapResource* Holder;
};

std::unique_ptr<std::vector<TBitmapEntry>> BitmapResourceList;

}  // namespace

void RegisterBitmapResource(IdxBitmapResource* AHolder) {
  if (!BitmapResourceList) BitmapResourceList = std::make_unique<std::vector<TBitmapEntry>>();
  BitmapResourceList->push_back({{}, AHolder});
}

void UnregisterBitmapResource(IdxBitmapResource* AHolder) {
  // After FreeBitmapResourceList there is no table, and a late holder's call does nothing.
  if (BitmapResourceList)
    std::erase_if(*BitmapResourceList, [AHolder](const TBitmapEntry& e) { return e.Holder == AHolder; });
}

void RenameBitmapResource(IdxBitmapResource* AHolder, std::string_view AName) {
  if (!BitmapResourceList) return;
  for (TBitmapEntry& e : *BitmapResourceList)
    if (e.Holder == AHolder) e.Name = AName;
}

TdxBitmap* FindBitmapResource(std::string_view AName) {
  if (AName.empty() || !BitmapResourceList) return nullptr;
  // Names need not be unique: of two entries called "Wood" and "wood" the one registered earlier
  // answers, until it is renamed or leaves.
  for (const TBitmapEntry& e : *BitmapResourceList)
    if (SameText(e.Name, AName)) return e.Holder->ResourceBitmap();
  return nullptr;
}

void FreeBitmapResourceList() { BitmapResourceList.reset(); }

void TdxBitmapStream::DescribeClass(TClassBuilder<TdxBitmapStream>& c) {
  c.Property("Bitmap", &TdxBitmapStream::Bitmap, &TdxBitmapStream::SetBitmap);
  c.Property("Name", &TdxBitmapStream::Name, &TdxBitmapStream::SetName);
}

TdxBitmapStream::TdxBitmapStream() : FBitmap(std::make_unique<TdxBitmap>(0, 0)) { RegisterBitmapResource(this); }

TdxBitmapStream::~TdxBitmapStream() { UnregisterBitmapResource(this); }

void TdxBitmapStream::SetBitmap(TdxBitmap* Value) {
  // The own bitmap object stays and only its content changes, so pointers handed out by
  // FindBitmapResource remain valid.
  if (Value) FBitmap->Assign(Value);
}

void TdxBitmapStream::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  RenameBitmapResource(this, FName);
}

void TdxBitmapList::DescribeClass(TClassBuilder<TdxBitmapList>& c) {
  c.Property("Bitmaps", &TdxBitmapList::Bitmaps, &TdxBitmapList::SetBitmaps);
}

TdxBitmapList::TdxBitmapList(TComponent* AOwner)
    : TComponent(AOwner), FBitmaps(std::make_unique<TdxBitmapCollection>()) {}
