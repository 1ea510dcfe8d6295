#pragma once
// Collections: owned, ordered items of one item class, streamed as a collection value (gradient stops,
// animation keys).
#include <memory>
#include <vector>

#include "Persistent.h"

class TCollection;

class TCollectionItem : public TPersistent {
  DECLARE_CLASS(TCollectionItem, TPersistent)

 public:
  TCollectionItem() = default;
  TCollection* Collection() const { return FCollection; }
  int Index() const;

 protected:
  // Tells the collection this item changed (AllItems: a change that concerns the whole collection).
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

class TCollection : public TPersistent {
  DECLARE_CLASS(TCollection, TPersistent)

 public:
  explicit TCollection(const TClassInfo& ItemClass);
  ~TCollection() override;

  const TClassInfo& ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index outside the collection raises EListError.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  void Assign(const TPersistent* Source) override;

 protected:
  // Called after every change; Item is null when the whole collection changed.
  virtual void Update(TCollectionItem* Item);
  void Changed();

 private:
  friend class TCollectionItem;
  void ItemChanged(TCollectionItem* Item);

  const TClassInfo& FItemClass;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int FUpdateCount = 0;
};
