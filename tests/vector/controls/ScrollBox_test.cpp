// The scroll box in the built-in style through the calls a host makes: which bars show for which content, the
// position moved by wheel and code and seen in the pixels painted, hits and focus inside the moved content.
#include "controls/ScrollBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "Engine.h"
#include "controls/Resources.h"
#include "support/PaintScene.h"
#include "visual/Effects.h"
#include "visual/Rectangle.h"


namespace {

using testsupport::TPaintScene;

class ScrollBoxTest : public testsupport::TPaintedStyleTest {
 public:

  // A box of class T at the origin, styled from the built-in style.
  template <class T>
  T* AddBox(float W, float H) {
    auto* box = new T(nullptr);
    box->SetBounds(0, 0, W, H);
    Scene->AddObject(box);
    box->ApplyResource();
    EXPECT_NE(box->StyleObject(), nullptr);
    return box;
  }
  // A rectangle of AColor put into ABox, which places it in its content.
  static TvxRectangle* AddRect(TvxScrollBox* ABox, float X, float Y, float W, float H, TvxColor AColor = 0xFF0000FF) {
    auto* r = new TvxRectangle(ABox);
    r->SetBounds(X, Y, W, H);
    r->Fill().SetColorValue(AColor);
    r->Stroke().SetStyle(vgBrushNone);
    r->SetParent(ABox);
    return r;
  }
  void Paint(TvxVisualObject* ABox) {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ABox, MakeRect(0, 0, 240, 240));
  }

};

TEST_F(ScrollBoxTest, ChildrenGoIntoTheContent_AndStreamBackThereAsTheBoxsOwn) {
  auto* box = AddBox<TvxScrollBox>(100, 80);
  TvxRectangle* r = AddRect(box, 10, 10, 20, 20);
  EXPECT_EQ(r->Parent(), box->Content());
  EXPECT_EQ(r->GetParentComponent(), box);
  // An effect is the box's own: it draws around the box, not inside the scrolled content.
  auto* shadow = new TvxShadowEffect(box);
  shadow->SetParent(box);
  EXPECT_EQ(shadow->Parent(), box);
  TvxObject* copy = box->Clone(nullptr);
  auto* copied = dynamic_cast<TvxScrollBox*>(copy);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->Content()->GetChildrenCount(), 1);
  EXPECT_NE(dynamic_cast<TvxRectangle*>(copied->Content()->GetChild(0)), nullptr);
  copy->Free();
  // Taken out through the box, it leaves the content.
  box->RemoveObject(r);
  EXPECT_EQ(r->Parent(), nullptr);
  EXPECT_EQ(box->Content()->GetChildrenCount(), 0);
  r->Free();
  box->Free();
}

// The style's bars are 12 thick; the plain style's viewport is the whole box less the bars shown.
TEST_F(ScrollBoxTest, BarsShowOnlyWhereTheContentExceedsTheViewport) {
  const struct {
    bool Vertical;
    float W, H;
    bool VBar, HBar;
    TvxPoint Viewport;
  } cases[] = {
      {false, 50, 50, false, false, {100, 80}},  {false, 100, 80, false, false, {100, 80}},
      {false, 200, 50, false, true, {100, 68}},  {false, 50, 200, true, false, {88, 80}},
      {false, 200, 200, true, true, {88, 68}},   {false, 95, 200, true, true, {88, 68}},
      {false, 200, 75, true, true, {88, 68}},    {true, 200, 200, true, false, {88, 80}},
      {true, 200, 50, false, false, {100, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Vertical ? "vertical " : "") << c.W << " x " << c.H);
    TvxScrollBox* box = c.Vertical ? AddBox<TvxVertScrollBox>(100, 80) : AddBox<TvxScrollBox>(100, 80);
    AddRect(box, 0, 0, c.W, c.H);
    EXPECT_EQ(box->VScrollBar() != nullptr, c.VBar);
    EXPECT_EQ(box->HScrollBar() != nullptr, c.HBar);
    const TvxRect vp = box->ViewportRect();
    EXPECT_EQ((TvxPoint{RectWidth(vp), RectHeight(vp)}), c.Viewport);
    // A bar's range is the content's extent along it, its viewport the viewport's.
    if (TvxScrollBar* v = box->VScrollBar()) {
      EXPECT_EQ(v->Orientation(), vgVertical);
      EXPECT_EQ(v->Min(), 0);
      EXPECT_EQ(v->Max(), c.H);
      EXPECT_EQ(v->ViewportSize(), c.Viewport.Y);
    }
    if (TvxScrollBar* h = box->HScrollBar()) {
      EXPECT_EQ(h->Orientation(), vgHorizontal);
      EXPECT_EQ(h->Max(), c.W);
      EXPECT_EQ(h->ViewportSize(), c.Viewport.X);
    }
    // The far end of the content reaches the viewport's far edge, never further.
    box->ScrollTo(1e6f, 1e6f);
    const TvxPoint most = box->ViewportPosition();
    EXPECT_EQ(most.X, c.HBar ? c.W - c.Viewport.X : 0);
    EXPECT_EQ(most.Y, c.VBar ? c.H - c.Viewport.Y : 0);
    if (c.VBar) {
      EXPECT_EQ(box->VScrollBar()->Value(), most.Y);
    }
    if (c.HBar) {
      EXPECT_EQ(box->HScrollBar()->Value(), most.X);
    }
    box->Free();
  }
}

// Content that needed both bars and shrinks to fit the whole box, the bars' room included, loses both bars; one
// that still needs a bar keeps it.
TEST_F(ScrollBoxTest, BarsGoAgainWhenTheContentShrinksToFitTheRoomTheyTake) {
  const struct {
    float W, H;
    bool VBar, HBar;
  } cases[] = {{100, 80, false, false}, {60, 60, false, false}, {95, 200, true, true}, {80, 120, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    auto* box = AddBox<TvxScrollBox>(100, 80);
    TvxRectangle* r = AddRect(box, 0, 0, 200, 200);
    ASSERT_NE(box->VScrollBar(), nullptr);
    r->SetBounds(0, 0, c.W, c.H);
    box->Realign();
    EXPECT_EQ(box->VScrollBar() != nullptr, c.VBar);
    EXPECT_EQ(box->HScrollBar() != nullptr, c.HBar);
    box->Free();
  }
}

TEST_F(ScrollBoxTest, NoBarsWhenTheyAreSwitchedOff_YetTheContentStillScrolls) {
  auto* box = AddBox<TvxScrollBox>(100, 80);
  box->SetShowScrollBars(false);
  AddRect(box, 0, 0, 300, 300);
  EXPECT_EQ(box->VScrollBar(), nullptr);
  EXPECT_EQ(box->HScrollBar(), nullptr);
  box->ScrollTo(1e6f, 1e6f);
  EXPECT_EQ(box->ViewportPosition(), MakePoint(200, 220));
  box->Free();
}

// The bars and the box follow each other: a bar moved by the user scrolls the content, a scroll by the wheel or
// by code moves the bars.
TEST_F(ScrollBoxTest, BarsAndPositionFollowEachOther) {
  auto* box = AddBox<TvxScrollBox>(100, 80);
  AddRect(box, 0, 0, 300, 400);
  TvxScrollBar* v = box->VScrollBar();
  TvxScrollBar* h = box->HScrollBar();
  ASSERT_TRUE(v && h);
  v->SetValue(100);
  EXPECT_EQ(box->ViewportPosition(), MakePoint(0, 100));
  h->SetValue(50);
  EXPECT_EQ(box->ViewportPosition(), MakePoint(50, 100));
  bool handled = false;
  box->MouseWheel({}, -120, handled);
  EXPECT_EQ(v->Value(), 148);
  box->ScrollTo(7, 9);
  EXPECT_EQ(v->Value(), 9);
  EXPECT_EQ(h->Value(), 7);
  // The wheel over a bar moves the bar, and the box with it.
  handled = false;
  v->MouseWheel({}, -120, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(box->ViewportPosition().Y, v->Value());
  EXPECT_GT(v->Value(), 9);
  // Past its end a bar stops where the content ends.
  v->SetValue(1e6f);
  EXPECT_EQ(box->ViewportPosition().Y, 400 - 68);
  box->Free();
}

TEST_F(ScrollBoxTest, SmallBarsReplaceTheRegularOnesWhenAskedFor) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "plain");
    TvxScrollBox* box = framed ? AddBox<TvxFramedScrollBox>(100, 80) : AddBox<TvxScrollBox>(100, 80);
    AddRect(box, 0, 0, 300, 400);
    box->SetUseSmallScrollBars(true);
    ASSERT_NE(box->VScrollBar(), nullptr);
    ASSERT_NE(box->HScrollBar(), nullptr);
    EXPECT_EQ(box->VScrollBar()->ClassName(), "TvxSmallScrollBar");
    EXPECT_EQ(box->VScrollBar()->Width(), 6);
    EXPECT_EQ(dynamic_cast<TvxScrollBar*>(box->FindResource("vscrollbar"))->Visible(), false);
    const float inset = framed ? 1 : 0;
    EXPECT_EQ(box->ViewportRect(), MakeRect(inset, inset, 94 - inset, 74 - inset));
    box->Free();
  }
}

// Without an alignment of its own, a child that grows still changes what the box can scroll.
TEST_F(ScrollBoxTest, AChildThatGrowsRealignsTheBox) {
  auto* box = AddBox<TvxScrollBox>(100, 80);
  TvxRectangle* r = AddRect(box, 0, 0, 50, 50);
  EXPECT_EQ(box->VScrollBar(), nullptr);
  r->SetHeight(300);
  EXPECT_NE(box->VScrollBar(), nullptr);
  box->ScrollTo(0, 1e6f);
  EXPECT_EQ(box->ViewportPosition().Y, 220);
  r->SetWidth(400);
  EXPECT_NE(box->HScrollBar(), nullptr);
  box->Free();
}

// Panels docked to the top, as a settings column holds them: they take the viewport's width beside the bar, and
// one that opens further lengthens the scroll.
TEST_F(ScrollBoxTest, TopDockedChildrenStackAcrossTheViewport_AndOneGrowingLengthensTheScroll) {
  auto* box = AddBox<TvxFramedVertScrollBox>(100, 100);
  std::vector<TvxRectangle*> panels;
  for (int i = 0; i < 5; ++i) {
    TvxRectangle* p = AddRect(box, 0, 60.0f * i, 10, 50);
    p->SetAlign(vaTop);
    panels.push_back(p);
  }
  ASSERT_NE(box->VScrollBar(), nullptr);
  // The frame keeps a pixel on each side, the bar 12 on the right.
  EXPECT_EQ(box->ViewportRect(), MakeRect(1, 1, 87, 99));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panels[i]->Position().Y(), 50.0f * i);
    EXPECT_EQ(panels[i]->Width(), 86);
  }
  box->ScrollTo(0, 1e6f);
  EXPECT_EQ(box->ViewportPosition().Y, 250 - 98);
  panels[1]->SetHeight(150);
  EXPECT_EQ(panels[4]->Position().Y(), 300);
  box->ScrollTo(0, 1e6f);
  EXPECT_EQ(box->ViewportPosition().Y, 350 - 98);
  EXPECT_EQ(box->VScrollBar()->Max(), 350);
  box->Free();
}

// Ten stripes 40 high, each its own colour: the stripe under the viewport's top tells the position.
TEST_F(ScrollBoxTest, WheelAndCodeMoveTheContent_ThePaintedStripesFollow) {
  auto* box = AddBox<TvxVertScrollBox>(100, 100);
  auto colour = [](int i) { return TvxColor(0xFF000000u | uint32_t(20 + i * 20) << 16 | uint32_t(200 - i * 15)); };
  for (int i = 0; i < 10; ++i) AddRect(box, 0, 40.0f * i, 100, 40, colour(i));
  Paint(box);
  EXPECT_EQ(Scene->At(40, 2), colour(0));
  EXPECT_EQ(Scene->At(40, 98), colour(2));

  const struct {
    const char* Step;
    int32_t Delta;
    bool Shift;
    float Y;
    bool Handled;
    int TopStripe;
  } steps[] = {
      {"a notch down scrolls three lines", -120, false, 48, true, 1},
      {"two more", -240, false, 144, true, 3},
      {"sideways does nothing in a vertical box", -120, true, 144, false, 3},
      {"far down stops at the end", -12000, false, 300, true, 7},
      {"at the end the wheel goes on to the parent", -120, false, 300, false, 7},
      {"up again", 120, false, 252, true, 6},
      {"far up stops at the top", 12000, false, 0, true, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    bool handled = false;
    box->MouseWheel(s.Shift ? TShiftState{ssShift} : TShiftState{}, s.Delta, handled);
    EXPECT_EQ(box->ViewportPosition(), MakePoint(0, s.Y));
    EXPECT_EQ(handled, s.Handled);
    Paint(box);
    EXPECT_EQ(Scene->At(40, 1), colour(s.TopStripe));
  }

  box->ScrollTo(0, 90);
  Paint(box);
  EXPECT_EQ(Scene->At(40, 1), colour(2));
  EXPECT_EQ(Scene->At(40, 31), colour(3));
  // Nothing of the content is drawn past the viewport, over the bar.
  EXPECT_NE(Scene->At(95, 50), colour(3));
  box->Free();
}

TEST_F(ScrollBoxTest, ShiftWheelScrollsSideways_AndAContentThatOnlyIsWideTakesThePlainWheelSideways) {
  auto* box = AddBox<TvxScrollBox>(100, 80);
  AddRect(box, 0, 0, 400, 300);
  bool handled = false;
  box->MouseWheel(TShiftState{ssShift}, -120, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(box->ViewportPosition(), MakePoint(48, 0));
  box->Free();

  box = AddBox<TvxScrollBox>(100, 80);
  AddRect(box, 0, 0, 400, 60);
  handled = false;
  box->MouseWheel(TShiftState{}, -120, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(box->ViewportPosition(), MakePoint(48, 0));
  box->Free();
}

TEST_F(ScrollBoxTest, HitsFindTheContentWhereItIsShown_NothingOutsideTheViewport) {
  auto* box = AddBox<TvxVertScrollBox>(100, 100);
  TvxRectangle* first = AddRect(box, 0, 0, 80, 100);
  TvxRectangle* second = AddRect(box, 0, 100, 80, 100);
  EXPECT_EQ(box->ObjectAtPoint(40, 50), first);
  box->ScrollTo(0, 60);
  EXPECT_EQ(box->ObjectAtPoint(40, 20), first);
  EXPECT_EQ(box->ObjectAtPoint(40, 50), second);
  const TvxPoint local = second->AbsoluteToLocal({40, 50});
  EXPECT_EQ(local, MakePoint(40, 10));
  // Below the box the second rectangle goes on, but is not shown there.
  EXPECT_EQ(box->ObjectAtPoint(40, 120), nullptr);
  box->Free();
}

TEST_F(ScrollBoxTest, AFocusedDescendantOrARectangleIsScrolledIntoView) {
  auto* box = AddBox<TvxScrollBox>(100, 100);
  AddRect(box, 0, 0, 300, 300);
  const struct {
    TvxPoint From;
    TvxRect Wanted;
    TvxPoint To;
  } cases[] = {
      {{0, 0}, {10, 10, 20, 20}, {0, 0}},           // already shown
      {{0, 0}, {10, 150, 20, 170}, {0, 82}},        // below: its bottom meets the viewport's
      {{0, 150}, {10, 100, 20, 120}, {0, 100}},     // above: its top meets the viewport's
      {{0, 0}, {150, 10, 170, 20}, {82, 0}},        // to the right
      {{0, 0}, {0, 100, 50, 250}, {0, 100}},        // taller than the viewport: its top first
      {{0, 0}, {250, 250, 400, 400}, {212, 212}},   // past the end: only as far as the content goes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RectToString(c.Wanted));
    box->ScrollTo(c.From.X, c.From.Y);
    box->ScrollRectInView(c.Wanted);
    EXPECT_EQ(box->ViewportPosition(), c.To);
  }

  box->ScrollTo(0, 0);
  auto* holder = AddRect(box, 20, 200, 40, 60);
  auto* focusable = new TvxRectangle(holder);
  focusable->SetBounds(5, 40, 10, 10);
  focusable->SetCanFocused(true);
  focusable->SetParent(holder);
  focusable->EnterFocus();
  // Bottom 250 in the content, a viewport 88 high.
  EXPECT_EQ(box->ViewportPosition(), MakePoint(0, 162));
  box->Free();
}

TEST_F(ScrollBoxTest, FramedBoxesUseTheFramedStyle_TheVerticalOnesFallBackToTheirParentsStyle) {
  const struct {
    std::function<TvxScrollBox*(ScrollBoxTest*)> Make;
    const char* Entry;
  } cases[] = {
      {[](ScrollBoxTest* t) { return t->AddBox<TvxScrollBox>(100, 80); }, "scrollboxstyle"},
      {[](ScrollBoxTest* t) { return t->AddBox<TvxVertScrollBox>(100, 80); }, "scrollboxstyle"},
      {[](ScrollBoxTest* t) { return t->AddBox<TvxFramedScrollBox>(100, 80); }, "framedscrollboxstyle"},
      {[](ScrollBoxTest* t) { return t->AddBox<TvxFramedVertScrollBox>(100, 80); }, "framedscrollboxstyle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    TvxScrollBox* box = c.Make(this);
    TvxObject* entry = DefaultStyle()->FindResource(c.Entry);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(box->StyleObject(), nullptr);
    EXPECT_EQ(box->StyleObject()->GetChildrenCount(), entry->GetChildrenCount());
    const TvxRect vp = box->ViewportRect();
    // The framed style keeps its frame out of the viewport.
    const float inset = std::string(c.Entry) == "framedscrollboxstyle" ? 1 : 0;
    EXPECT_EQ(vp, MakeRect(inset, inset, 100 - inset, 80 - inset));
    box->Free();
  }
}

}  // namespace
