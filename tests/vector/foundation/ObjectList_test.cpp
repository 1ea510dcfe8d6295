#include "foundation/ObjectList.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "classlib/Errors.h"
#include "support/ImageTestUtil.h"

namespace {

// The list never looks inside its entries. Until the engine's object class exists, entries are stand-ins whose
// addresses travel as TvxObject pointers and are turned back on the way out.
struct TStandIn {
  int Id = 0;
};

TvxObject* AsObject(TStandIn& S) { return reinterpret_cast<TvxObject*>(&S); }
TStandIn* AsStandIn(TvxObject* O) { return reinterpret_cast<TStandIn*>(O); }

class ObjectListTest : public ::testing::Test {
 protected:
  ObjectListTest() {
    for (int i = 0; i < 40; ++i) FItems[i].Id = i;
  }
  TvxObject* Item(int I) { return AsObject(FItems[I]); }
  std::vector<int> Ids(const TvxObjectList& List) {
    std::vector<int> ids;
    for (int32_t i = 0; i < List.Count(); ++i) ids.push_back(List.GetItem(i) ? AsStandIn(List.GetItem(i))->Id : -1);
    return ids;
  }
  TStandIn FItems[40];
};

TEST_F(ObjectListTest, GrowsInStepsOfSixteen) {
  TvxObjectList list;
  EXPECT_EQ(list.Capacity(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(list.Add(Item(i)), i);
  EXPECT_EQ(list.Capacity(), 16);
  list.Add(Item(16));
  EXPECT_EQ(list.Capacity(), 32);
  for (int i = 17; i < 33; ++i) list.Add(Item(i));
  EXPECT_EQ(list.Capacity(), 48);
  EXPECT_EQ(list.Count(), 33);
  EXPECT_EQ(list.GetItem(32), Item(32));
}

// The capacity steps by sixteen, but the storage is not made anew at every step: growing to 50,000 entries, as a
// layout of that many children does, asks the heap for little more than the list holds (at every step it asked for
// 600 MB in all).
TEST_F(ObjectListTest, ALongList_GrowsWithoutCopyingItselfAtEveryStep) {
  TvxObjectList list;
  const int n = 50000;
  const std::int64_t requested = imagetest::BytesAllocatedDuring([&] {
    for (int i = 0; i < n; ++i) list.Add(Item(i % 40));
  });
  EXPECT_EQ(list.Capacity(), (n + 15) / 16 * 16);
  EXPECT_EQ(list.GetItem(n - 1), Item((n - 1) % 40));
  if (requested >= 0) {
    EXPECT_LT(requested, std::int64_t(8) * n * std::int64_t(sizeof(TvxObject*)));
  }
}

TEST_F(ObjectListTest, InsertAndDeleteKeepTheOrderOfTheOthers) {
  TvxObjectList list;
  for (int i = 0; i < 4; ++i) list.Add(Item(i));
  list.Insert(0, Item(10));
  list.Insert(5, Item(11));
  list.Insert(2, Item(12));
  EXPECT_EQ(Ids(list), (std::vector<int>{10, 0, 12, 1, 2, 3, 11}));
  list.Delete(0);
  list.Delete(5);
  list.Delete(2);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 12, 2, 3}));
}

// Entries taken from the front leave room there; every operation afterwards must still see the list as it is.
TEST_F(ObjectListTest, TakingEntriesFromTheFrontKeepsEveryOperationInOrder) {
  TvxObjectList list;
  for (int i = 0; i < 16; ++i) list.Add(Item(i));
  for (int i = 0; i < 5; ++i) list.Delete(0);
  list.Delete(2);   // nearer the front: the front moves
  list.Delete(8);   // nearer the back: the back moves
  EXPECT_EQ(Ids(list), (std::vector<int>{5, 6, 8, 9, 10, 11, 12, 13, 15}));
  EXPECT_EQ(list.IndexOf(Item(15)), 8);
  // The end is reached: the room at the front is used before the list grows.
  for (int i = 16; i < 23; ++i) list.Add(Item(i));
  EXPECT_EQ(list.Capacity(), 16);
  list.Insert(1, Item(30));
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_EQ(Ids(list), (std::vector<int>{5, 30, 6, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22}));
  for (int i = 0; i < 3; ++i) list.Delete(0);
  list.SetCount(16);
  EXPECT_EQ(Ids(list), (std::vector<int>{8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, -1, -1}));
  list.Pack();
  list.Sort([](TvxObject* A, TvxObject* B) { return AsStandIn(B)->Id - AsStandIn(A)->Id; });
  EXPECT_EQ(Ids(list), (std::vector<int>{22, 21, 20, 19, 18, 17, 16, 15, 13, 12, 11, 10, 9, 8}));
  list.Delete(0);
  list.SetCapacity(13);
  EXPECT_EQ(Ids(list), (std::vector<int>{21, 20, 19, 18, 17, 16, 15, 13, 12, 11, 10, 9, 8}));
  while (list.Count() > 0) list.Delete(0);
  list.Add(Item(1));
  EXPECT_EQ(Ids(list), (std::vector<int>{1}));
}

TEST_F(ObjectListTest, RemoveAndIndexOfFindTheFirstOccurrence) {
  TvxObjectList list;
  EXPECT_EQ(list.IndexOf(Item(1)), -1);
  for (int i : {0, 1, 2, 1, 3}) list.Add(Item(i));
  EXPECT_EQ(list.IndexOf(Item(1)), 1);
  EXPECT_EQ(list.IndexOf(Item(3)), 4);
  EXPECT_EQ(list.Remove(Item(1)), 1);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(list.Remove(Item(7)), -1);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(ObjectListTest, IndexesOutsideTheListRaiseTheListErrorAndChangeNothing) {
  TvxObjectList list;
  for (int i = 0; i < 3; ++i) list.Add(Item(i));
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"GetItem(-1)", [&] { list.GetItem(-1); }},        {"GetItem(Count)", [&] { list.GetItem(3); }},
      {"Delete(-1)", [&] { list.Delete(-1); }},          {"Delete(Count)", [&] { list.Delete(3); }},
      {"Insert(-1)", [&] { list.Insert(-1, Item(9)); }}, {"Insert(Count + 1)", [&] { list.Insert(4, Item(9)); }},
      {"SetCount(-1)", [&] { list.SetCount(-1); }},      {"SetCapacity(-1)", [&] { list.SetCapacity(-1); }},
  };
  for (const auto& [name, call] : cases) {
    try {
      call();
      ADD_FAILURE() << name << " did not raise";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "List index error") << name;
    }
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2})) << name;
  }
  TvxObjectList empty;
  EXPECT_THROW(empty.Delete(0), EListError);
  EXPECT_THROW(empty.GetItem(0), EListError);
  EXPECT_THROW(empty.Error(), EListError);
}

TEST_F(ObjectListTest, PackDropsNilsAndKeepsOrderAndCapacity) {
  TvxObjectList list;
  for (TvxObject* o : std::initializer_list<TvxObject*>{nullptr, Item(1), nullptr, Item(2), nullptr}) list.Add(o);
  list.Pack();
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Capacity(), 16);

  TvxObjectList nils;
  nils.SetCount(5);
  nils.Pack();
  EXPECT_EQ(nils.Count(), 0);
  EXPECT_EQ(nils.Capacity(), 5);

  TvxObjectList full;
  for (int i = 0; i < 3; ++i) full.Add(Item(i));
  full.Pack();
  EXPECT_EQ(Ids(full), (std::vector<int>{0, 1, 2}));
}

TEST_F(ObjectListTest, SetCountFillsWithNilsAndNeverShrinksTheCapacity) {
  TvxObjectList list;
  list.Add(Item(1));
  list.SetCount(20);
  EXPECT_EQ(list.Capacity(), 20);
  EXPECT_EQ(list.GetItem(0), Item(1));
  EXPECT_EQ(list.GetItem(19), nullptr);
  list.SetCount(2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Capacity(), 20);
  // Growing again must not bring back entries dropped before.
  list.Add(Item(3));
  list.SetCount(0);
  list.SetCount(3);
  EXPECT_EQ(Ids(list), (std::vector<int>{-1, -1, -1}));
  list.SetCapacity(1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Capacity(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST_F(ObjectListTest, SortOrdersByTheComparator) {
  TvxObjectList list;
  for (int i : {5, 3, 9, 1, 3, 7, 0, 8, 2, 6, 4, 3}) list.Add(Item(i));
  list.Sort([](TvxObject* A, TvxObject* B) { return AsStandIn(A)->Id - AsStandIn(B)->Id; });
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9}));

  TvxObjectList one;
  one.Add(Item(1));
  int calls = 0;
  one.Sort([&](TvxObject*, TvxObject*) { return ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(ObjectListTest, SortWithAnInconsistentComparatorStaysInsideTheList) {
  for (int answer : {-1, 1}) {
    TvxObjectList list;
    for (int i = 0; i < 40; ++i) list.Add(Item(i));
    list.Sort([&](TvxObject*, TvxObject*) { return answer; });
    std::set<int> ids;
    for (int id : Ids(list)) ids.insert(id);
    EXPECT_EQ(ids.size(), 40u) << answer;
  }
}

// A child that removes itself from its parent's list when freed, and frees its partner with it, as children
// freeing grouped children do.
struct TChild {
  TvxObjectList* Parent = nullptr;
  TChild* Partner = nullptr;
  std::vector<int>* Freed = nullptr;
  int Id = 0;
};

void FreeChild(TvxObject* Object) {
  auto* child = reinterpret_cast<TChild*>(Object);
  child->Parent->Remove(Object);
  child->Freed->push_back(child->Id);
  TChild* partner = child->Partner;
  delete child;
  if (partner != nullptr) {
    partner->Partner = nullptr;
    FreeChild(reinterpret_cast<TvxObject*>(partner));
  }
}

TEST(ObjectListFree, FreeAndClearSurvivesEntriesThatFreeOthers) {
  std::vector<int> freed;
  auto* list = new TvxObjectList;
  std::vector<TChild*> children;
  for (int i = 0; i < 6; ++i) {
    children.push_back(new TChild{list, nullptr, &freed, i});
    list->Add(reinterpret_cast<TvxObject*>(children.back()));
  }
  list->Add(nullptr);
  children[5]->Partner = children[1];  // freeing the last also frees the second
  children[1]->Partner = children[5];
  children[3]->Partner = children[2];
  children[2]->Partner = children[3];

  list->FreeAndClear(FreeChild);
  EXPECT_EQ(freed, (std::vector<int>{5, 1, 4, 3, 2, 0}));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Capacity(), 0);
  FreeObjectList(list, FreeChild);  // frees the emptied list itself; ASan reports a leak otherwise
  FreeObjectList(nullptr, FreeChild);
}

TEST(ObjectListFree, FreeObjectListFreesEntriesAndTheList) {
  std::vector<int> freed;
  auto* list = new TvxObjectList;
  for (int i = 0; i < 3; ++i) list->Add(reinterpret_cast<TvxObject*>(new TChild{list, nullptr, &freed, i}));
  FreeObjectList(list, FreeChild);
  EXPECT_EQ(freed, (std::vector<int>{2, 1, 0}));
}

}  // namespace
