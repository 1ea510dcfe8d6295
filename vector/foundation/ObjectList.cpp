/*
 * Keeps an ordered array of object pointers in one heap block, as a window that starts at FHead
 * and may slide forward. Adding and inserting first go through Reserve, which raises the capacity
 * or slides the window back to slot 0 when its end reaches the limit. Methods that address FItems
 * from slot 0, such as Sort, Pack and SetCount, call Compact first, and FHead + FCount stays
 * within FCapacity throughout.
 */
#include "ObjectList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "classlib/Errors.h"

TvxObjectList::~TvxObjectList() {
  FCount = 0;
  std::free(FItems);
}

void TvxObjectList::Error() const { throw EListError("List index error"); }

// Limit is inclusive: Insert passes FCount, so inserting at the end is allowed, while Delete and
// GetItem pass FCount - 1, which is -1 for an empty list and rejects every index.
void TvxObjectList::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index > Limit) Error();
}

void TvxObjectList::Grow() { SetCapacity(FCapacity + FGrowth); }

void TvxObjectList::Compact() {
  if (FHead == 0) return;
  std::memmove(FItems, FItems + FHead, sizeof(TvxObject*) * static_cast<size_t>(FCount));
  FHead = 0;
}

void TvxObjectList::Reserve() {
  if (FCount == FCapacity)
    Grow();
  else if (FHead + FCount == FCapacity)
    Compact();
}

int32_t TvxObjectList::Add(TvxObject* Item) {
  Reserve();
  FItems[FHead + FCount] = Item;
  return FCount++;
}

void TvxObjectList::Insert(int32_t Index, TvxObject* Item) {
  CheckIndex(Index, FCount);
  Reserve();
  // Taken only after Reserve, which may move the storage or reset FHead.
  TvxObject** items = FItems + FHead;
  if (FCount > Index) std::memmove(items + Index + 1, items + Index, sizeof(TvxObject*) * (FCount - Index));
  items[Index] = Item;
  ++FCount;
}

void TvxObjectList::Delete(int32_t Index) {
  CheckIndex(Index, FCount - 1);
  TvxObject** items = FItems + FHead;
  // Whichever side of the entry is shorter moves.
  if (Index < FCount / 2) {
    // With five entries, deleting index 1 moves one entry up and advances FHead; deleting index 2
    // moves the two behind it down.
    std::memmove(items + 1, items, sizeof(TvxObject*) * Index);
    ++FHead;
  } else {
    std::memmove(items + Index, items + Index + 1, sizeof(TvxObject*) * (FCount - Index - 1));
  }
  if (--FCount == 0) FHead = 0;
}

int32_t TvxObjectList::Remove(TvxObject* Item) {
  const int32_t index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

int32_t TvxObjectList::IndexOf(TvxObject* Item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[FHead + i] == Item) return i;
  return -1;
}

TvxObject* TvxObjectList::GetItem(int32_t Index) const {
  CheckIndex(Index, FCount - 1);
  return FItems[FHead + Index];
}

void TvxObjectList::Pack() {
  Compact();
  int32_t kept = 0;
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[i] != nullptr) FItems[kept++] = FItems[i];
  FCount = kept;
}

void TvxObjectList::SetCapacity(int32_t N) {
  if (N < 0) Error();
  if (N == FCapacity) return;
  Compact();
  if (FCount > N) FCount = N;
  if (N == 0) {
    std::free(FItems);
    FItems = nullptr;
    FAllocated = 0;
  } else if (N < FCapacity || N > FAllocated) {
    // The storage grows by half at least, whatever the step: grown 16 entries at a time, a list of many thousands
    // would be copied anew every 16 entries. A smaller capacity gives the rest back.
    const int32_t size =
        N < FCapacity ? N : int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(N, FAllocated + FAllocated / 2)));
    // If this fails, the old block stays valid and FItems, FAllocated and FCapacity still describe
    // it. Growing from 64 to 80 with 72 slots allocated asks for max(80, 108) = 108, so the step
    // to 96 needs no call.
    void* items = std::realloc(FItems, sizeof(TvxObject*) * static_cast<size_t>(size));
    if (items == nullptr) throw std::bad_alloc();
    FItems = static_cast<TvxObject**>(items);
    FAllocated = size;
  }
  FCapacity = N;
}

void TvxObjectList::SetCount(int32_t N) {
  if (N < 0) Error();
  if (FCapacity < N) SetCapacity(N);
  Compact();
  for (int32_t i = FCount; i < N; ++i) FItems[i] = nullptr;
  FCount = N;
}

void TvxObjectList::Sort(const TvxListSortCompare& Compare) {
  Compact();
  if (FCount > 1) QuickSort(0, FCount - 1, Compare);
}

void TvxObjectList::QuickSort(int32_t L, int32_t R, const TvxListSortCompare& Compare) {
  int32_t i;
  do {
    i = L;
    int32_t j = R;
    TvxObject* pivot = FItems[(L + R) / 2];
    do {
      // The bounds keep an inconsistent comparator from walking off the ends.
      while (i < R && Compare(FItems[i], pivot) < 0) ++i;
      while (j > L && Compare(FItems[j], pivot) > 0) --j;
      if (i <= j) {
        std::swap(FItems[i], FItems[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the right part becomes the next turn of the outer loop.
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (i < R);
}

void TvxObjectList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TvxObjectList::FreeAndClear(const TvxFreeItemProc& FreeItem) {
  for (int32_t i = FCount - 1; i >= 0; --i) {
    // FHead is read anew each turn because a removal made by FreeItem can shift it.
    if (i < FCount && FItems[FHead + i] != nullptr) FreeItem(FItems[FHead + i]);
  }
  Clear();
}

void FreeObjectList(TvxObjectList* List, const TvxFreeItemProc& FreeItem) {
  if (List == nullptr) return;
  List->FreeAndClear(FreeItem);
  delete List;
}
