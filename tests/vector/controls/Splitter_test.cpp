// The splitter and the split layout: which sibling a bar resizes, dragging within MinSize on both sides, the split
// layout's parts and bar, and what streams keep of them.
#include "controls/Splitter.h"

#include <gtest/gtest.h>

#include <string>

#include "BuiltInStyle.h"
#include "model/Registry.h"
#include "visual/Rectangle.h"

namespace {

class SplitterTest : public testsupport::TPaintedStyleTest {
 public:
  // A 300 x 200 layout on the host.
  TvxLayout* Room() {
    auto* room = new TvxLayout(nullptr);
    room->SetBounds(0, 0, 300, 200);
    Scene->AddObject(room);
    return room;
  }
  template <class T = TvxRectangle>
  static T* Child(TvxObject* AParent, TvxAlign AAlign, float ASize) {
    auto* c = new T(AParent);
    c->SetBounds(0, 0, ASize, ASize);
    c->SetAlign(AAlign);
    c->SetParent(AParent);
    return c;
  }
  // A press on the bar's middle, a move by ADx, ADy and the release, in the bar's own coordinates as a host gives
  // them: the bar moves under the pointer as its target grows.
  static void Drag(TvxSplitter* ABar, float ADx, float ADy) {
    const TvxPoint at{ABar->Width() / 2, ABar->Height() / 2};
    const TvxPoint start = ABar->LocalToAbsolute(at);
    ABar->MouseDown(mbLeft, {ssLeft}, at.X, at.Y);
    const TvxPoint to = ABar->AbsoluteToLocal({start.X + ADx, start.Y + ADy});
    ABar->MouseMove({ssLeft}, to.X, to.Y, ADx, ADy);
    const TvxPoint end = ABar->AbsoluteToLocal({start.X + ADx, start.Y + ADy});
    ABar->MouseUp(mbLeft, {}, end.X, end.Y);
  }
};

TEST_F(SplitterTest, ABarResizesTheNearestSiblingAlignedToItsEdgeOnThatSide) {
  TvxLayout* room = Room();
  TvxRectangle* left = Child(room, vaLeft, 80);
  auto* leftBar = Child<TvxSplitter>(room, vaLeft, 6);
  auto* right = Child(room, vaRight, 60);
  auto* rightBar = Child<TvxSplitter>(room, vaRight, 6);
  auto* top = Child(room, vaTop, 30);
  auto* topBar = Child<TvxSplitter>(room, vaTop, 6);
  auto* loose = Child<TvxSplitter>(room, vaNone, 6);
  Child(room, vaClient, 10);
  // Left and top bars follow what they are placed after; the right one what it is placed before.
  leftBar->Position().SetX(90);
  topBar->Position().SetY(40);
  rightBar->Position().SetX(200);
  room->Realign();
  EXPECT_EQ(leftBar->Target(), left);
  EXPECT_EQ(rightBar->Target(), right);
  EXPECT_EQ(topBar->Target(), top);
  EXPECT_EQ(loose->Target(), nullptr);
  EXPECT_EQ(leftBar->Cursor(), crHSplit);
  EXPECT_EQ(topBar->Cursor(), crVSplit);
}

TEST_F(SplitterTest, DraggingResizesTheTarget_KeepingItAndTheRoomLeftAtLeastMinSize) {
  TvxLayout* room = Room();
  TvxRectangle* left = Child(room, vaLeft, 80);
  auto* bar = Child<TvxSplitter>(room, vaLeft, 6);
  bar->Position().SetX(90);
  TvxRectangle* rest = Child(room, vaClient, 10);
  room->Realign();
  bar->SetMinSize(30);
  struct Step {
    float Dx;
    float Left;
  };
  // The room is 300: the rest keeps 30 beside the bar's 6, so the left part is 264 at most.
  for (const Step s : {Step{40, 120}, Step{-70, 50}, Step{-100, 30}, Step{500, 264}, Step{-10, 254}}) {
    SCOPED_TRACE(s.Dx);
    Drag(bar, s.Dx, 0);
    EXPECT_EQ(left->Width(), s.Left);
    EXPECT_EQ(bar->GetParentedRect().Left, s.Left) << "the bar follows its target";
    EXPECT_EQ(rest->Width(), 300 - 6 - s.Left);
  }
  // A move with no press before it moves nothing.
  bar->MouseMove({}, 100, 3, 10, 0);
  EXPECT_EQ(left->Width(), 254);
}

TEST_F(SplitterTest, BarsOnTheFarEdgesGrowTheirTargetsAsTheyMoveInward) {
  TvxLayout* room = Room();
  TvxRectangle* right = Child(room, vaRight, 40);
  auto* rightBar = Child<TvxSplitter>(room, vaRight, 6);
  TvxRectangle* bottom = Child(room, vaBottom, 50);
  auto* bottomBar = Child<TvxSplitter>(room, vaBottom, 6);
  Child(room, vaClient, 10);
  room->Realign();
  ASSERT_EQ(rightBar->Target(), right);
  ASSERT_EQ(bottomBar->Target(), bottom);
  Drag(rightBar, -20, 0);
  EXPECT_EQ(right->Width(), 60);
  Drag(bottomBar, 0, -30);
  EXPECT_EQ(bottom->Height(), 80);
  Drag(bottomBar, 0, 300);
  EXPECT_EQ(bottom->Height(), 20) << "MinSize";
}

TEST_F(SplitterTest, TheSplitLayoutPutsItsBarBetweenItsTwoParts_SideBySideOrOneOverTheOther) {
  auto* split = new TvxSplitLayout(nullptr);
  split->SetBounds(0, 0, 300, 200);
  Scene->AddObject(split);
  TvxRectangle* first = Child(split, vaNone, 100);
  EXPECT_FALSE(split->Splitter()->Visible()) << "one part: no bar";
  EXPECT_EQ(first->Width(), 100) << "a part alone keeps its size";
  TvxRectangle* second = Child(split, vaNone, 10);
  TvxSplitter* bar = split->Splitter();
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(first->GetParentedRect(), MakeRect(0, 0, 100, 200));
  EXPECT_EQ(bar->GetParentedRect(), MakeRect(100, 0, 106, 200));
  EXPECT_EQ(second->GetParentedRect(), MakeRect(106, 0, 300, 200));
  Drag(bar, 50, 0);
  EXPECT_EQ(first->Width(), 150);
  EXPECT_EQ(second->GetParentedRect(), MakeRect(156, 0, 300, 200));
  // Made narrower than its first part, the layout leaves the second its least size.
  split->SetWidth(120);
  EXPECT_EQ(first->Width(), 120 - 6 - bar->MinSize());
  // Turned, the first part's height is the split, kept from the second's least size as any split is.
  split->SetOrientation(vgVertical);
  EXPECT_EQ(first->GetParentedRect(), MakeRect(0, 0, 120, 174));
  EXPECT_EQ(bar->GetParentedRect(), MakeRect(0, 174, 120, 180));
  EXPECT_EQ(second->GetParentedRect(), MakeRect(0, 180, 120, 200));
  EXPECT_EQ(bar->Cursor(), crVSplit);
  Drag(bar, 0, -74);
  EXPECT_EQ(first->GetParentedRect(), MakeRect(0, 0, 120, 100));

  // Streams keep the parts and their split; the bar is made again.
  TMemoryStream out;
  split->SaveToStream(out);
  const std::string written = out.AsString();
  EXPECT_EQ(written.find("TvxSplitter"), std::string::npos) << written;
  out.SetPosition(0);
  auto* again = dynamic_cast<TvxSplitLayout*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(again, nullptr);
  Scene->AddObject(again);
  EXPECT_EQ(again->Orientation(), vgVertical);
  ASSERT_NE(again->Part(1), nullptr);
  EXPECT_EQ(again->Part(2), nullptr);
  EXPECT_EQ(again->Part(0)->GetParentedRect(), MakeRect(0, 0, 120, 100));
  EXPECT_EQ(again->Splitter()->GetParentedRect(), MakeRect(0, 100, 120, 106));
}

}  // namespace
