/*
 * Feeds mouse presses, moves and releases straight to a selection frame and a selection point,
 * then checks their bounds, event counts, hit tests and pixels. TFrameStage builds the usual
 * scene: a root, a frame on it, and counters for the frame's two events. Pointer targets are
 * written in parent coordinates and converted to local ones just before each move, because the
 * dragged object shifts under the pointer. The repaint test paints just the requested rectangles
 * after each event through RepaintRects and compares the outcome with a full repaint.
 */
#include "visual/Selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"

namespace {

using shapetest::TStage;

struct TFrameStage {
  TFrameStage() : Stage(300, 200) {
    Root = Stage.Add<TvxVisualObject>(0, 0, 300, 200);
    Frame = new TvxSelection(Root);
    Frame->SetBounds(10, 10, 100, 60);
    Frame->SetParent(Root);
    // The handlers hold this, so the object must stay where it was built. TStage's deleted copy
    // constructor already rules out copying it.
    Frame->OnTrack = [this](TPersistent*) { ++Tracks; };
    Frame->OnChange = [this](TPersistent*) { ++Changes; };
  }
  // A left press at a local point, moves to points in the parent's coordinates, and the release.
  void Drag(TvxPoint Press, const std::vector<TvxPoint>& Targets, TMouseButton Button = mbLeft) {
    const TShiftState held = Button == mbLeft ? TShiftState{ssLeft} : TShiftState{ssRight};
    Frame->MouseDown(Button, held, Press.X, Press.Y);
    for (const TvxPoint& t : Targets) {
      // Converted anew for each target, since the last move may have shifted the frame's origin.
      // With the frame at (10, 10), parent point (90, 60) is local (80, 50); pressed at (50, 30),
      // the body moves by (30, 20).
      const TvxPoint local = Frame->AbsoluteToLocal(Root->LocalToAbsolute(t));
      Frame->MouseMove(held, local.X, local.Y, 0, 0);
    }
    // The release point plays no part in the result: the expected bounds follow from the last
    // move.
    Frame->MouseUp(Button, {}, 0, 0);
  }
  TvxRect Rect() const {
    const TvxPoint p = Frame->Position().GetPoint();
    return MakeRect(p.X, p.Y, p.X + Frame->Width(), p.Y + Frame->Height());
  }

  TStage Stage;
  TvxVisualObject* Root;
  TvxSelection* Frame;
  int Tracks = 0, Changes = 0;
};

// A 100 x 60 frame at (10, 10) in a 300 x 200 parent, dragged by a grip or its body.
TEST(Selection, Drags_ResizeOrMoveTheFrameByTheGripPressed) {
  // A dragged right or bottom edge goes to the pointer itself. A proportional frame takes the mean
  // of the dragged width and height: 140 x 80 becomes 110 x 110, and from the top left 82 x 52
  // becomes 67 x 67, which puts the corner at (43, 3). Dragged past the opposite corner, the frame
  // keeps a least size of 15 and is pushed along, to (198, 148, 213, 163).
  const struct {
    const char* What;
    TvxPoint Press;               // local
    std::vector<TvxPoint> Moves;  // parent coordinates
    // ParentBounds stops a resized edge at the parent's edge, but a moved body is shifted back
    // with its size kept: top 180 - 30 = 150 becomes 200 - 60 = 140.
    bool Proportional, ParentBounds;
    TvxRect Expected;
  } cases[] = {
      {"bottom-right", {99, 59}, {{150, 90}}, false, true, {10, 10, 150, 90}},
      {"bottom-right, in steps", {99, 59}, {{120, 80}, {135, 85}, {150, 90}}, false, true, {10, 10, 150, 90}},
      {"bottom-right, square", {99, 59}, {{150, 90}}, true, true, {10, 10, 120, 120}},
      {"bottom-right, beyond the parent", {99, 59}, {{400, 300}}, false, true, {10, 10, 300, 200}},
      {"bottom-right, beyond a parent that does not bound", {99, 59}, {{400, 300}}, false, false, {10, 10, 400, 300}},
      // A dragged left or top edge keeps the distance from the pointer it had at the press.
      {"top-left", {2, 2}, {{30, 20}}, false, true, {28, 18, 110, 70}},
      {"top-left, square", {2, 2}, {{30, 20}}, true, true, {43, 3, 110, 70}},
      {"top-left, past the opposite corner", {2, 2}, {{200, 150}}, false, true, {198, 148, 213, 163}},
      {"top-left, from just outside the frame", {-2, -2}, {{30, 20}}, false, true, {32, 22, 110, 70}},
      {"top-right", {98, 2}, {{150, 30}}, false, true, {10, 28, 150, 70}},
      {"bottom-left, beyond the parent's left", {2, 58}, {{-20, 100}}, false, true, {0, 10, 110, 100}},
      // So a grip pressed and moved back onto the press point leaves the frame as it was: nothing jumps.
      {"top-left, back to the press point", {2, 1}, {{30, 20}, {12, 11}}, false, true, {10, 10, 110, 70}},
      {"top-left, from outside, not moved", {-3, -3}, {{7, 7}}, false, true, {10, 10, 110, 70}},
      {"top-right, not moved", {97, 3}, {{107, 13}}, false, true, {10, 10, 107, 70}},
      {"bottom-left, not moved", {3, 57}, {{13, 67}}, false, true, {10, 10, 110, 67}},
      {"body", {50, 30}, {{90, 60}}, false, true, {40, 30, 140, 90}},
      {"body, beyond the parent", {50, 30}, {{250, 180}}, false, true, {200, 140, 300, 200}},
      {"body, beyond the parent's top left", {50, 30}, {{0, 0}}, false, true, {0, 0, 100, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TFrameStage s;
    s.Frame->SetProportional(c.Proportional);
    s.Frame->SetParentBounds(c.ParentBounds);
    s.Drag(c.Press, c.Moves);
    EXPECT_EQ(RectToString(s.Rect()), RectToString(c.Expected));
    // One OnTrack for each move, even one that leaves the frame as it was, and one OnChange at the
    // release.
    EXPECT_EQ(s.Tracks, int(c.Moves.size()));
    EXPECT_EQ(s.Changes, 1);
    EXPECT_FALSE(s.Frame->Moving() || s.Frame->LeftTopDrag() || s.Frame->RightBottomDrag());
  }
}

TEST(Selection, PressesWithoutAMoveOrWithTheRightButton_ReportAsTheyShould) {
  TFrameStage s;
  s.Drag({50, 30}, {});
  EXPECT_EQ(s.Tracks, 0);
  EXPECT_EQ(s.Changes, 1) << "a press and release without a move ends a drag too";
  // The right button starts no drag, so the 1 expected below is still the count from the left
  // press.
  s.Drag({99, 59}, {{150, 90}}, mbRight);
  EXPECT_EQ(s.Tracks, 0);
  EXPECT_EQ(s.Changes, 1);
  EXPECT_EQ(RectToString(s.Rect()), RectToString(MakeRect(10, 10, 110, 70)));
}

TEST(Selection, Settings_AreClamped) {
  TFrameStage s;
  s.Frame->SetGripSize(0.5f);
  EXPECT_EQ(s.Frame->GripSize(), 1.0f);
  s.Frame->SetGripSize(25);
  EXPECT_EQ(s.Frame->GripSize(), 20.0f);
  s.Frame->SetMinSize(0);
  EXPECT_EQ(s.Frame->MinSize(), 1);
}

TEST(Selection, HitTest_TakesTheGripSquaresBeyondTheFrame) {
  TFrameStage s;
  // The frame covers 10..110 by 10..70 and its grips reach 3 further, so the limits are 7 and 113
  // across, 7 and 73 down, with the limits themselves counted as hits.
  const struct {
    TvxPoint P;  // host coordinates
    bool Hit;
  } cases[] = {{{60, 40}, true},      {{8, 8}, true},   {{7, 7}, true},  {{6.9f, 10}, false}, {{113, 73}, true},
               {{113.5f, 40}, false}, {{112, 8}, true}, {{8, 72}, true}, {{5, 40}, false}};
  for (const auto& c : cases) EXPECT_EQ(s.Frame->PointInObject(c.P.X, c.P.Y), c.Hit) << c.P.X << "," << c.P.Y;
}

TEST(Selection, Paint_DrawsTheDashedOutlineAndGrips_HotGripRed_NothingWhenHidden) {
  TFrameStage s;
  s.Frame->MouseMove({}, 99, 59, 0, 0);
  EXPECT_TRUE(s.Frame->RightBottomHot());
  s.Stage.Paint(s.Frame);
  shapetest::SaveAndReadPng(s.Stage.Bitmap, testsupport::OutputDir("shapes") / "selection.png");
  EXPECT_EQ(s.Stage.At(110, 70), 0xFFFF0000u) << "the hot grip";
  EXPECT_EQ(s.Stage.At(10, 10), 0xFFFFFFFFu) << "a cold grip";
  EXPECT_EQ(s.Stage.At(60, 40), 0u) << "the inside is not filled";
  int32_t blue = 0, gaps = 0;
  // The range keeps clear of the grips at x = 10 and 110. Whatever is not exactly the outline's
  // blue counts as a gap, so the two counts add up to 80.
  for (int32_t x = 20; x < 100; ++x) (s.Stage.At(x, 10) == 0xFF1072C5u ? blue : gaps) += 1;
  EXPECT_GT(blue, 20) << "the outline on the top row";
  EXPECT_GT(gaps, 10) << "dashed";

  s.Frame->MouseLeave();
  EXPECT_FALSE(s.Frame->RightBottomHot());
  s.Frame->SetHideSelection(true);
  // Without clearing, the grips painted earlier would still be there and the alpha check would
  // fail.
  s.Stage.Clear();
  s.Stage.Paint(s.Frame);
  EXPECT_EQ(s.Stage.Alpha(10, 10), 0u);
  s.Drag({50, 30}, {{70, 40}});
  EXPECT_EQ(s.Frame->Position().X(), 20) << "a hidden frame still drags";
}

// Paints what the host was asked to repaint, each rectangle widened to whole pixels, as a window host does.
void RepaintRects(TStage& AStage, TvxVisualObject* ARoot, const std::vector<TvxRect>& ARects) {
  // ARects may be the scene's own UpdateRects, which is overwritten below, so the widened
  // rectangles are gathered in a separate list first.
  std::vector<TvxRect> rects;
  for (const TvxRect& r : ARects) {
    const TvxRect w = MakeRect(std::max(0.0f, std::floor(r.Left)), std::max(0.0f, std::floor(r.Top)),
                               std::min(float(AStage.Bitmap.Width()), std::ceil(r.Right)),
                               std::min(float(AStage.Bitmap.Height()), std::ceil(r.Bottom)));
    if (IsRectEmpty(w)) continue;
    rects.push_back(w);
    // Old pixels are wiped first, since painting adds to what is there: a grip that has moved away
    // would otherwise stay visible.
    for (int32_t y = int32_t(w.Top); y < int32_t(w.Bottom); ++y)
      for (int32_t x = int32_t(w.Left); x < int32_t(w.Right); ++x) AStage.Bitmap.GetScanline(y)[x] = 0;
  }
  if (rects.empty()) return;
  AStage.Scene->UpdateRects = rects;
  AStage.Canvas().SetClipRects(rects);
  AStage.Canvas().SetMatrix(ARoot->GetAbsoluteMatrix());
  ARoot->PaintChildren();
  AStage.Canvas().ResetClipRect();
  AStage.Scene->UpdateRects.clear();
}

// After each drag step only the rectangles the frame asked for are painted again; the result must be what a
// full repaint gives, so no grip is left behind.
TEST(Selection, DragsRepaintEnough_IncrementalPaintsMatchAFullRepaint) {
  for (float grip : {3.0f, 12.0f, 20.0f}) {
    SCOPED_TRACE("grip size " + std::to_string(grip));
    TFrameStage s;
    s.Frame->SetGripSize(grip);
    auto* point = new TvxSelectionPoint(s.Root);
    // Kept apart from the frame: the test's bitmap canvas is not clipped, so an object a neighbour's rectangle
    // meets is drawn whole over pixels nobody cleared.
    point->Position().SetPoint({250, 150});
    point->SetParent(s.Root);
    const TvxRect all = MakeRect(0, 0, 300, 200);
    RepaintRects(s.Stage, s.Root, {all});

    const auto step = [&](const std::function<void()>& Move) {
      s.Stage.Scene->UpdateRects.clear();
      Move();
      RepaintRects(s.Stage, s.Root, s.Stage.Scene->UpdateRects);
    };
    const auto toLocal = [&](TvxVisualObject* O, TvxPoint P) { return O->AbsoluteToLocal(s.Root->LocalToAbsolute(P)); };
    step([&] { s.Frame->MouseDown(mbLeft, {ssLeft}, 99, 59); });
    // The frame grows, shrinks and grows again. Shrinking is the telling step, as the grips' old
    // places lie outside the new frame and must be requested too.
    for (TvxPoint p : {TvxPoint{130, 90}, TvxPoint{90, 50}, TvxPoint{160, 120}}) {
      step([&] {
        const TvxPoint l = toLocal(s.Frame, p);
        s.Frame->MouseMove({ssLeft}, l.X, l.Y, 0, 0);
      });
    }
    step([&] { s.Frame->MouseUp(mbLeft, {}, 0, 0); });
    step([&] { s.Frame->MouseDown(mbLeft, {ssLeft}, 2, 2); });
    step([&] {
      const TvxPoint l = toLocal(s.Frame, {40, 30});
      s.Frame->MouseMove({ssLeft}, l.X, l.Y, 0, 0);
    });
    step([&] { s.Frame->MouseUp(mbLeft, {}, 0, 0); });
    // Local (30, 30) lies beyond even the largest grip of 20, so this press takes the body.
    step([&] { s.Frame->MouseDown(mbLeft, {ssLeft}, 30, 30); });
    step([&] {
      const TvxPoint l = toLocal(s.Frame, {80, 60});
      s.Frame->MouseMove({ssLeft}, l.X, l.Y, 0, 0);
    });
    step([&] { s.Frame->MouseUp(mbLeft, {}, 0, 0); });
    step([&] { point->MouseDown(mbLeft, {ssLeft}, 0, 0); });
    step([&] {
      // Half-pixel targets put the dot's edges inside pixels, so the requested rectangle has to
      // take in partly covered ones.
      const TvxPoint l = toLocal(point, {280.5f, 180.5f});
      point->MouseMove({ssLeft}, l.X, l.Y, 0, 0);
    });
    step([&] { point->MouseUp(mbLeft, {}, 0, 0); });

    // Copied out now because the full repaint below overwrites the same bitmap.
    const std::vector<uint32_t> incremental(s.Stage.Bitmap.Bits(), s.Stage.Bitmap.Bits() + 300 * 200);
    RepaintRects(s.Stage, s.Root, {all});
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        ASSERT_EQ(shapetest::Hex(incremental[size_t(y) * 300 + size_t(x)]), shapetest::Hex(s.Stage.At(x, y)))
            << "left behind at " << x << "," << y;
  }
}

TEST(SelectionPoint, IsASixBySixDotOnItsPosition_HitWithinThree_AndFollowsThePointerInsideItsParent) {
  TStage stage(200, 100);
  auto* root = stage.Add<TvxVisualObject>(0, 0, 200, 100);
  auto* point = new TvxSelectionPoint(root);
  point->SetParent(root);
  point->Position().SetPoint({50, 50});
  point->SetWidth(20);
  point->SetHeight(0);
  EXPECT_EQ(point->Width(), 6);
  EXPECT_EQ(point->Height(), 6);
  EXPECT_TRUE(point->PointInObject(52.9f, 47.1f));
  // Exactly 3 from the centre is already outside.
  EXPECT_FALSE(point->PointInObject(53, 50));
  EXPECT_TRUE(point->PointInObject(47.5f, 50));

  int tracks = 0, changes = 0;
  point->OnTrack = [&](TPersistent*) { ++tracks; };
  point->OnChange = [&](TPersistent*) { ++changes; };
  point->MouseDown(mbLeft, {ssLeft}, 1, 1);
  // The position becomes (50 + 30, 50 - 10) = (80, 40). The press at (1, 1) leaves no offset,
  // unlike a drag of the frame's left or top edge.
  point->MouseMove({ssLeft}, 30, -10, 0, 0);
  EXPECT_EQ(point->Position().GetPoint(), (TvxPoint{80, 40})) << "the dot's centre goes to the pointer";
  // No button is given as held, yet the dot follows: the drag lasts from MouseDown to MouseUp,
  // whatever the shift state says.
  point->MouseMove({}, 500, 500, 0, 0);
  EXPECT_EQ(point->Position().GetPoint(), (TvxPoint{200, 100})) << "kept inside the parent";
  point->MouseUp(mbLeft, {}, 0, 0);
  EXPECT_EQ(tracks, 2);
  EXPECT_EQ(changes, 1);
  point->MouseMove({ssLeft}, 10, 10, 0, 0);
  EXPECT_EQ(tracks, 2) << "released, it stays";

  stage.Scene->UpdateRects = {MakeRect(0, 0, 200, 100)};
  stage.Canvas().SetMatrix(root->GetAbsoluteMatrix());
  root->PaintChildren();
  // Centred on (200, 100), the dot starts at (197, 97), so the bitmap's last pixel lies in the
  // quarter that is visible.
  EXPECT_EQ(stage.At(199, 99), 0xFFFFFFFFu) << "the white dot centred on the corner";
}

}  // namespace
