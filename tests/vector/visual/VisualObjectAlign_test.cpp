#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/CpuClock.h"
#include "support/TestScene.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

// Where a child stands in its parent: (X, Y, X + Width, Y + Height).
TvxRect PlaceOf(TvxVisualObject* C) { return C->GetParentedRect(); }

::testing::AssertionResult SameRect(const TvxRect& Actual, const TvxRect& Expected) {
  const bool same = std::fabs(Actual.Left - Expected.Left) < 1e-3f && std::fabs(Actual.Top - Expected.Top) < 1e-3f &&
                    std::fabs(Actual.Right - Expected.Right) < 1e-3f &&
                    std::fabs(Actual.Bottom - Expected.Bottom) < 1e-3f;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << RectToString(Actual) << " is not " << RectToString(Expected);
}

struct TChildSpec {
  TvxAlign Align;
  TvxRect Start;  // place before the layout, as (X, Y, X + Width, Y + Height)
  TvxRect Expected;
  TvxRect Padding{0, 0, 0, 0};
  bool Visible = true;
};

struct TAlignCase {
  const char* Name;
  float Width, Height;
  TvxRect Margins;
  std::vector<TChildSpec> Children;
  // When set, the parent is laid out at (Width, Height) first and then resized to this.
  float GrowWidth = 0, GrowHeight = 0;
};

struct AlignTest : ::testing::Test {
  ~AlignTest() override {
    Scene->Free();
    EXPECT_EQ(ObjectListCount(), 0) << "a test left live objects";
  }

  TvxVisualObject* Root(float W, float H) {
    auto* o = new TvxVisualObject(nullptr);
    Scene->AddObject(o);
    o->SetBounds(0, 0, W, H);
    // As a read layout would: the corner and scaling kinds follow growth from this size on.
    o->SetSizeSilent(W, H);
    return o;
  }

  static TvxVisualObject* Child(TvxVisualObject* Parent, TvxAlign Align, const TvxRect& Place) {
    auto* c = new TvxVisualObject(nullptr);
    c->SetBounds(Place.Left, Place.Top, Place.Right - Place.Left, Place.Bottom - Place.Top);
    c->SetAlign(Align);
    c->SetParent(Parent);
    return c;
  }

  TTestScene* Scene = new TTestScene(nullptr);
};

// Children whose parent sizes itself while its own layout runs, as text and containers do.
class TSelfSizing : public TvxVisualObject {
 public:
  using TvxVisualObject::TvxVisualObject;
  float OwnHeight = 20;
  void Realign() override {
    TvxVisualObject::Realign();
    SetSizeSilent(Width(), OwnHeight);
  }
};

}  // namespace

TEST_F(AlignTest, EachKind_PlacesItsChildren_ByTheResultingRectangles) {
  const TvxRect none{0, 0, 0, 0};
  const TvxRect ten{10, 10, 10, 10};
  // clang-format off
  const TAlignCase cases[] = {
      {"top children stack by their Y, whatever their list order", 200, 100, none,
       {{vaTop, {0, 50, 50, 70}, {0, 30, 200, 50}},
        {vaTop, {0, 10, 50, 40}, {0, 0, 200, 30}}}},
      {"client fills what a docked top child leaves inside the margins", 200, 100, ten,
       {{vaTop, {0, 0, 50, 30}, {10, 10, 190, 40}},
        {vaClient, {0, 0, 5, 5}, {10, 40, 190, 90}}}},
      {"padding is room kept around the child", 200, 100, ten,
       {{vaTop, {0, 0, 50, 20}, {15, 15, 185, 35}, {5, 5, 5, 5}},
        {vaClient, {0, 0, 5, 5}, {10, 40, 190, 90}}}},
      {"bottom children stack from the bottom, the lowest edge nearest it", 100, 100, none,
       {{vaBottom, {0, 0, 50, 10}, {0, 70, 100, 80}},
        {vaBottom, {0, 80, 50, 100}, {0, 80, 100, 100}}}},
      {"left children take their own widths from the left", 100, 60, {5, 0, 0, 0},
       {{vaLeft, {30, 0, 40, 10}, {25, 0, 35, 60}},
        {vaLeft, {0, 0, 20, 10}, {5, 0, 25, 60}}}},
      {"of two right children with one right edge the later goes nearest the border", 100, 50, none,
       {{vaRight, {0, 0, 20, 10}, {60, 0, 80, 50}},
        {vaRight, {0, 0, 20, 10}, {80, 0, 100, 50}}}},
      {"the outermost kinds come before the plain edges whatever the list order", 100, 100, none,
       {{vaTop, {0, 0, 10, 20}, {15, 10, 95, 30}},
        {vaMostTop, {0, 0, 10, 10}, {0, 0, 100, 10}},
        {vaMostLeft, {0, 0, 15, 10}, {0, 10, 15, 95}},
        {vaMostBottom, {0, 0, 10, 5}, {0, 95, 100, 100}},
        {vaMostRight, {0, 0, 5, 10}, {95, 10, 100, 95}}}},
      {"once docked children use up the room the next keeps its own width", 100, 100, none,
       {{vaLeft, {0, 0, 120, 10}, {0, 0, 120, 100}},
        {vaClient, {0, 0, 10, 10}, {120, 0, 130, 100}}}},
      {"centre truncates the half of the room left", 100, 100, none,
       {{vaCenter, {0, 0, 31, 31}, {34, 34, 65, 65}}}},
      {"horizontal centre keeps the width and fills the height inside the margins", 100, 100, ten,
       {{vaHorzCenter, {0, 0, 31, 5}, {34, 10, 65, 90}}}},
      {"vertical centre keeps the height and fills the width inside the margins", 100, 100, ten,
       {{vaVertCenter, {0, 0, 5, 31}, {10, 34, 90, 65}}}},
      {"horizontal keeps its vertical place and height and takes the width", 100, 100, {10, 0, 10, 0},
       {{vaHorizontal, {3, 33, 8, 43}, {10, 33, 90, 43}, {0, 5, 0, 0}}}},
      {"vertical keeps its horizontal place and width and takes the height", 100, 100, {0, 10, 0, 10},
       {{vaVertical, {33, 3, 43, 8}, {33, 10, 43, 90}}}},
      {"contents takes the whole parent, margins ignored, padding kept", 100, 80, ten,
       {{vaContents, {0, 0, 5, 5}, {2, 3, 98, 77}, {2, 3, 2, 3}}}},
      {"fit grows a smaller child to fill the room, centred", 100, 100, none,
       {{vaFit, {0, 0, 20, 10}, {0, 25, 100, 75}}}},
      {"fit shrinks a larger child to whole units, centred with a rounded offset", 100, 100, none,
       {{vaFit, {0, 0, 300, 100}, {0, 34, 100, 67}}}},
      {"fit works inside the margins and keeps padding", 120, 120, ten,
       {{vaFit, {0, 0, 20, 20}, {15, 15, 105, 105}, {5, 5, 5, 5}}}},
      {"fit left and fit right go to the edges of the room", 200, 100, none,
       {{vaFit, {0, 0, 20, 20}, {50, 0, 150, 100}},
        {vaFitLeft, {0, 0, 20, 20}, {0, 0, 100, 100}},
        {vaFitRight, {0, 0, 20, 20}, {100, 0, 200, 100}}}},
      {"a fitted child with no size is left where it is", 100, 100, none,
       {{vaFit, {7, 8, 7, 8}, {7, 8, 7, 8}}}},
      {"an invisible child neither moves nor takes room", 100, 100, none,
       {{vaTop, {0, 77, 10, 107}, {0, 77, 10, 107}, {0, 0, 0, 0}, false},
        {vaClient, {0, 0, 5, 5}, {0, 0, 100, 100}}}},
      {"unaligned and top-left children stay put", 100, 100, ten,
       {{vaNone, {3, 4, 13, 14}, {3, 4, 13, 14}},
        {vaTopLeft, {5, 6, 15, 16}, {5, 6, 15, 16}},
        {vaClient, {0, 0, 5, 5}, {10, 10, 90, 90}}}},
      {"corner kinds follow the parent's growth, top-left does not", 100, 100, none,
       {{vaTopRight, {80, 5, 90, 15}, {130, 5, 140, 15}},
        {vaBottomLeft, {5, 80, 15, 90}, {5, 100, 15, 110}},
        {vaBottomRight, {80, 80, 90, 90}, {130, 100, 140, 110}},
        {vaTopLeft, {5, 5, 15, 15}, {5, 5, 15, 15}}},
       150, 120},
      {"scale follows the parent's growth in place and size", 100, 100, none,
       {{vaScale, {10, 10, 30, 30}, {15, 12, 45, 36}}},
       150, 120},
  };
  // clang-format on
  for (const TAlignCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxVisualObject* parent = Root(c.Width, c.Height);
    parent->Margins().SetRect(c.Margins);
    // Built under the guard so that the layout sees the children's places as given, all at once.
    parent->LockRealign();
    std::vector<TvxVisualObject*> kids;
    for (const TChildSpec& s : c.Children) {
      TvxVisualObject* k = Child(parent, s.Align, s.Start);
      k->Padding().SetRect(s.Padding);
      k->SetVisible(s.Visible);
      kids.push_back(k);
    }
    parent->UnlockRealign();
    parent->Realign();
    if (c.GrowWidth > 0) parent->SetBounds(0, 0, c.GrowWidth, c.GrowHeight);
    for (size_t i = 0; i < kids.size(); ++i) EXPECT_TRUE(SameRect(PlaceOf(kids[i]), c.Children[i].Expected)) << i;
    Scene->RemoveObject(parent);
    parent->Free();
  }
}

TEST_F(AlignTest, ALayout_RebuildsTheMatricesAndUpdateRectanglesBelowIt) {
  TvxVisualObject* parent = Root(200, 100);
  TvxVisualObject* panel = Child(parent, vaClient, {0, 0, 10, 10});
  TvxVisualObject* item = Child(panel, vaBottom, {0, 0, 10, 10});
  // Read once so that the caches hold the old layout.
  EXPECT_TRUE(SameRect(item->GetAbsoluteRect(), {0, 90, 200, 100}));
  EXPECT_TRUE(SameRect(item->GetUpdateRect(), {0, 90, 200, 100}));
  parent->Position().SetPoint({5, 5});
  parent->SetBounds(5, 5, 300, 150);
  EXPECT_TRUE(SameRect(PlaceOf(panel), {0, 0, 300, 150}));
  EXPECT_TRUE(SameRect(item->GetAbsoluteRect(), {5, 145, 305, 155}));
  EXPECT_TRUE(SameRect(item->GetUpdateRect(), {5, 145, 305, 155}));
  EXPECT_TRUE(SameRect(parent->GetUpdateRect(), {5, 5, 305, 155}));
}

TEST_F(AlignTest, AChildThatSizesItself_GivesBackTheRoomItDidNotTake) {
  TvxVisualObject* parent = Root(200, 100);
  parent->LockRealign();
  auto* header = new TSelfSizing(nullptr);
  header->SetBounds(0, 0, 50, 30);
  header->SetAlign(vaTop);
  header->SetParent(parent);
  TvxVisualObject* body = Child(parent, vaClient, {0, 0, 10, 10});
  parent->UnlockRealign();
  parent->Realign();
  EXPECT_TRUE(SameRect(PlaceOf(header), {0, 0, 200, 20}));
  EXPECT_TRUE(SameRect(PlaceOf(body), {0, 20, 200, 100}));
}

TEST_F(AlignTest, AChildThatSizesItselfInPlace_IsRepaintedAtItsNewSize) {
  TvxVisualObject* parent = Root(100, 80);
  auto* content = new TSelfSizing(nullptr);
  content->OwnHeight = 80;
  content->SetAlign(vaContents);
  content->SetParent(parent);
  EXPECT_TRUE(SameRect(content->GetUpdateRect(), {0, 0, 100, 80}));
  // Placed where it already is, then it shrinks itself while realigned.
  content->OwnHeight = 20;
  parent->Realign();
  EXPECT_TRUE(SameRect(content->GetUpdateRect(), {0, 0, 100, 20}));
}

TEST_F(AlignTest, Realign_EndsWithTheSizeRecorded_AndARepaintOfTheWholeNewLayout) {
  TvxVisualObject* parent = Root(100, 100);
  TvxVisualObject* child = Child(parent, vaClient, {0, 0, 10, 10});
  // Grown while the guard is on: not laid out yet.
  parent->LockRealign();
  parent->SetWidth(120);
  parent->UnlockRealign();
  EXPECT_EQ(parent->LastWidth(), 100);
  Scene->UpdateRects.clear();
  parent->Realign();
  EXPECT_EQ(parent->LastWidth(), 120);
  EXPECT_TRUE(SameRect(PlaceOf(child), {0, 0, 120, 100}));
  ASSERT_FALSE(Scene->UpdateRects.empty());
  EXPECT_TRUE(SameRect(Scene->UpdateRects.back(), {0, 0, 120, 100}));
}

TEST_F(AlignTest, Realign_DoesNothing_ForTinyParents_UnderTheGuard_OrWhileLoading) {
  TvxVisualObject* parent = Root(100, 100);
  parent->LockRealign();
  TvxVisualObject* child = Child(parent, vaClient, {1, 2, 11, 12});
  parent->UnlockRealign();

  parent->SetSizeSilent(1.5f, 100);
  parent->Realign();
  EXPECT_TRUE(SameRect(PlaceOf(child), {1, 2, 11, 12})) << "a parent under two units wide";
  parent->SetSizeSilent(100, -1.9f);
  parent->Realign();
  EXPECT_TRUE(SameRect(PlaceOf(child), {1, 2, 11, 12})) << "a parent just above minus two high";

  parent->SetSizeSilent(100, 100);
  parent->LockRealign();
  parent->Realign();
  EXPECT_TRUE(SameRect(PlaceOf(child), {1, 2, 11, 12})) << "under the guard";
  parent->UnlockRealign();

  // While loading only the size is recorded; the first layout afterwards moves corner children by the growth
  // since then.
  child->SetAlign(vaTopRight);
  parent->SetSizeSilent(100, 100);
  parent->SetComponentState(csLoading, true);
  parent->SetBounds(0, 0, 130, 100);
  parent->Realign();
  EXPECT_EQ(parent->LastWidth(), 130);
  EXPECT_TRUE(SameRect(PlaceOf(child), {1, 2, 11, 12}));
  parent->SetComponentState(csLoading, false);
  parent->SetBounds(0, 0, 150, 100);
  EXPECT_TRUE(SameRect(PlaceOf(child), {21, 2, 31, 12}));
}

TEST_F(AlignTest, ALayout_ReachesGrandchildren_WhoseParentItResized) {
  TvxVisualObject* parent = Root(200, 100);
  TvxVisualObject* panel = Child(parent, vaLeft, {0, 0, 80, 10});
  TvxVisualObject* inner = Child(panel, vaClient, {0, 0, 5, 5});
  panel->Margins().SetRect({4, 4, 4, 4});
  EXPECT_TRUE(SameRect(PlaceOf(inner), {4, 4, 76, 96}));
  parent->SetBounds(0, 0, 200, 60);
  EXPECT_TRUE(SameRect(PlaceOf(panel), {0, 0, 80, 60}));
  EXPECT_TRUE(SameRect(PlaceOf(inner), {4, 4, 76, 56}));
}

namespace {

// Notes the order in which the layout places it: a placed child that changes size lays out its own children.
class TPlacementLog : public TvxVisualObject {
 public:
  explicit TPlacementLog(std::vector<TvxVisualObject*>& ALog) : TvxVisualObject(nullptr), FLog(ALog) {}
  void Realign() override {
    FLog.push_back(this);
    TvxVisualObject::Realign();
  }

 private:
  std::vector<TvxVisualObject*>& FLog;
};

// The order children of one edge were always placed in: each child in turn went before the first one already
// listed that it sorts before, a NaN edge comparing false with everything.
std::vector<TvxVisualObject*> PlacedOneByOne(const std::vector<TvxVisualObject*>& AChildren, TvxAlign AKind) {
  auto before = [AKind](TvxVisualObject* C, TvxVisualObject* E) {
    switch (AKind) {
      case vaTop: return E->Position().Y() > C->Position().Y();
      case vaLeft: return E->Position().X() > C->Position().X();
      case vaBottom: return !(E->Position().Y() + E->Height() > C->Position().Y() + C->Height());
      default: return !(E->Position().X() + E->Width() > C->Position().X() + C->Width());
    }
  };
  std::vector<TvxVisualObject*> list;
  for (TvxVisualObject* c : AChildren) {
    auto at = list.begin();
    while (at != list.end() && !before(c, *at)) ++at;
    list.insert(at, c);
  }
  return list;
}

}  // namespace

// Children of one edge with many equal places, and infinite sizes whose far edge is NaN, are placed in exactly
// the order they always were: the near edges keep ties in child order, the far edges reverse them.
TEST_F(AlignTest, ChildrenOfOneEdge_ArePlacedInTheOrderTheyAlwaysWere_TiesAndNaNEdgesIncluded) {
  const float places[] = {0, 1, 2, 2, 3, 7, INFINITY, -INFINITY};
  const float sizes[] = {1, 1, 2, 5, INFINITY, -INFINITY};
  uint32_t seed = 12345;
  auto pick = [&seed](size_t N) {
    seed = seed * 1664525u + 1013904223u;
    return size_t(seed >> 8) % N;
  };
  for (const TvxAlign kind : {vaTop, vaBottom, vaLeft, vaRight}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(int(kind)) + " round " + std::to_string(round));
      TvxVisualObject* parent = Root(100, 100);
      parent->LockRealign();
      std::vector<TvxVisualObject*> log, kids;
      const bool vertical = kind == vaTop || kind == vaBottom;
      for (int i = 0; i < 40; ++i) {
        auto* k = new TPlacementLog(log);
        // Across the edge the child is one unit, so the layout sizes, and logs, every one of them.
        const float at = places[pick(std::size(places))], size = sizes[pick(std::size(sizes))];
        if (vertical)
          k->SetBounds(0, at, 1, size);
        else
          k->SetBounds(at, 0, size, 1);
        k->SetAlign(kind);
        k->SetParent(parent);
        kids.push_back(k);
      }
      const std::vector<TvxVisualObject*> expected = PlacedOneByOne(kids, kind);
      log.clear();
      parent->UnlockRealign();
      parent->Realign();
      EXPECT_EQ(log, expected);
      Scene->RemoveObject(parent);
      parent->Free();
    }
  }
}

// Forty thousand children docked at the top, as a long document has them, laid out in time that grows as n log n
// from four thousand: placed one by one into an ordered list, ten times the children took a hundred times as long,
// tens of seconds here.
TEST_F(AlignTest, FortyThousandChildrenOfOneEdge_AreLaidOutInTimeGrowingAsNLogN) {
  auto layoutTime = [this](int ACount) {
    SCOPED_TRACE(ACount);
    TvxVisualObject* parent = Root(100, 100);
    parent->LockRealign();
    std::vector<TvxVisualObject*> kids;
    for (int i = 0; i < ACount; ++i) kids.push_back(Child(parent, vaTop, {0, float(i), 10, float(i) + 1}));
    parent->UnlockRealign();
    parent->Realign();
    EXPECT_TRUE(SameRect(PlaceOf(kids.front()), {0, 0, 100, 1}));
    EXPECT_TRUE(SameRect(PlaceOf(kids.back()), {0, float(ACount - 1), 100, float(ACount)}));
    // Laid out again in place: the same sort, without the first layout's resizing of every child.
    auto least = std::chrono::nanoseconds::max();
    for (int pass = 0; pass < 3; ++pass) {
      const auto start = testsupport::ThreadCpuTime();
      parent->Realign();
      least = std::min(least, testsupport::ThreadCpuTime() - start);
    }
    EXPECT_TRUE(SameRect(PlaceOf(kids.back()), {0, float(ACount - 1), 100, float(ACount)}));
    Scene->RemoveObject(parent);
    parent->Free();
    return double(least.count());
  };
  const double small = layoutTime(4000), large = layoutTime(40000);
  std::printf("layout of 4000 children: %.1f ms, of 40000: %.1f ms (%.1fx)\n", small / 1e6, large / 1e6,
              large / small);
  EXPECT_LT(large, 30 * small);
}
