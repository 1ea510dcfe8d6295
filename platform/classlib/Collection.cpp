/*
 * Keeps an owned, ordered list of items and reports changes through the virtual Update. Adding,
 * deleting and clearing all end in Changed, which stays silent while an update block is open.
 * Items keep a pointer back to their collection and pass their own changes to ItemChanged the same
 * way.
 */
#include "Collection.h"

#include <algorithm>

#include "ClassBuilder.h"

const TClassInfo& TCollectionItem::StaticClassInfo() { return ClassInfoOf<TCollectionItem>("TCollectionItem"); }
const TClassInfo& TCollection::StaticClassInfo() { return ClassInfoOf<TCollection>("TCollection"); }

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  for (int i = 0; i < FCollection->Count(); ++i)
    if (FCollection->Items(i) == this) return i;
  return -1;
}

void TCollectionItem::Changed(bool AllItems) {
  // A null item tells Update that the whole collection may have changed.
  if (FCollection) FCollection->ItemChanged(AllItems ? nullptr : this);
}

TCollection::TCollection(const TClassInfo& ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index error");
  return FItems[static_cast<size_t>(Index)].get();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int Index) {
  if (Index < 0 || Index > Count()) throw EListError("List index error");
  // The owning pointer frees the new object if the cast below shows it is not a collection item.
  std::unique_ptr<TPersistent> made(FItemClass.Create(nullptr));
  auto* item = dynamic_cast<TCollectionItem*>(made.get());
  if (!item) throw EConvertError(FormatMessage("%s is not a collection item class", {FItemClass.Name()}));
  made.release();
  item->FCollection = this;
  FItems.insert(FItems.begin() + Index, std::unique_ptr<TCollectionItem>(item));
  Changed();
  return item;
}

void TCollection::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EListError("List index error");
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TCollection::EndUpdate() {
  // Nested blocks report once: a count of 2 drops to 1 silently, then to 0 with one Changed. A
  // surplus call does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::ItemChanged(TCollectionItem* Item) {
  if (FUpdateCount == 0) Update(Item);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TCollection*>(Source)) {
    // Clearing the list below would destroy the source's items as well.
    if (s == this) return;
    BeginUpdate();
    try {
      FItems.clear();
      for (int i = 0; i < s->Count(); ++i) Add()->Assign(s->Items(i));
    } catch (...) {
      // Closes the block on failure too, or the collection would never report again; items copied
      // so far remain.
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}
