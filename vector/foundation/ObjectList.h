#pragma once
// The growable list of references that holds the children of every vector object.
#include <cstdint>
#include <functional>

class TvxObject;

// Frees one entry. The list cannot free its entries itself: an object is freed in two phases by its own class,
// so whoever fills the list says how (for children, the object's Free()).
using TvxFreeItemProc = std::function<void(TvxObject* Item)>;
using TvxListSortCompare = std::function<int(TvxObject* Item1, TvxObject* Item2)>;

// Its capacity grows by a fixed step, never doubles, while the storage behind it grows by half at least, so that a
// list of many thousands is not copied at every step; does not own its entries unless FreeAndClear is called.
// Indexes outside the valid range raise EListError ("List index error") rather than touching memory.
class TvxObjectList {
 public:
  TvxObjectList() = default;
  TvxObjectList(const TvxObjectList&) = delete;
  TvxObjectList& operator=(const TvxObjectList&) = delete;
  // Entries are not freed.
  virtual ~TvxObjectList();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  int32_t Growth() const { return FGrowth; }

  int32_t Add(TvxObject* Item);
  void Insert(int32_t Index, TvxObject* Item);
  void Delete(int32_t Index);
  int32_t Remove(TvxObject* Item);
  int32_t IndexOf(TvxObject* Item) const;
  TvxObject* GetItem(int32_t Index) const;
  // Removes nil entries, keeping the order of the others.
  void Pack();
  void SetCapacity(int32_t N);
  // Growing adds nil entries; shrinking keeps the capacity.
  void SetCount(int32_t N);
  // Not stable.
  void Sort(const TvxListSortCompare& Compare);

  [[noreturn]] virtual void Error() const;
  virtual void Clear();
  // Frees last to first; an entry freed may remove others from this list, so Count is checked again each step.
  virtual void FreeAndClear(const TvxFreeItemProc& FreeItem);

 private:
  void Grow();
  // Makes room for one more entry at the end.
  void Reserve();
  void Compact();
  void CheckIndex(int32_t Index, int32_t Limit) const;
  void QuickSort(int32_t L, int32_t R, const TvxListSortCompare& Compare);

  // Entries live at FItems[FHead .. FHead + FCount): taking the first entry out moves no others, so a parent
  // that frees its children first to last does so in linear time.
  TvxObject** FItems = nullptr;
  int32_t FHead = 0;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FGrowth = 16;
  // The entries the storage has room for: at least the capacity.
  int32_t FAllocated = 0;
};

// When List is not nil: frees its entries, then the list itself.
void FreeObjectList(TvxObjectList* List, const TvxFreeItemProc& FreeItem);
