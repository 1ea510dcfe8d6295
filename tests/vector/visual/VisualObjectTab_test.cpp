// The tab order of visual children, read from and written to layouts, and the caret a visual object shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"
#include "controls/Control.h"
#include "model/Registry.h"
#include "support/TestScene.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/VisualObject.h"

namespace {

using testsupport::TTestScene;

// Answers false to the animated caret query, so ShowCaret on objects in this scene makes the caret
// visible without binding a blink animation to it.
class TStillCaretScene : public TTestScene {
 public:
  using TTestScene::TTestScene;
  bool GetAnimatedCaret() override { return false; }
};

std::vector<std::string> Names(const std::vector<TvxVisualObject*>& L) {
  std::vector<std::string> r;
  for (TvxVisualObject* v : L) r.push_back(v->Name());
  return r;
}

// With AChildren false the list holds only the direct children of Parent; with true it also
// descends into their children.
std::vector<std::string> TabNames(TvxVisualObject* Parent, bool AChildren = false) {
  std::vector<TvxVisualObject*> l;
  Parent->GetTabOrderList(l, AChildren);
  return Names(l);
}

// TearDown frees only the scene, so objects a test leaves behind rely on having been constructed
// with Scene as owner. A test that builds another scene must free it itself.
class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene = new TTestScene(nullptr);
    Root = new TvxVisualObject(Scene);
    Root->SetName("root");
    Scene->AddObject(Root);
  }
  void TearDown() override { Scene->Free(); }
  // SetParent appends to the parent's tab list, so the order of Add calls is the starting tab
  // order that the tests expect.
  TvxVisualObject* Add(const std::string& Name, TvxObject* Parent) {
    auto* v = new TvxVisualObject(Scene);
    v->SetName(Name);
    v->SetParent(Parent);
    return v;
  }

  TTestScene* Scene = nullptr;
  TvxVisualObject* Root = nullptr;
};

TEST_F(TabTest, TheListIsDepthFirst_ObjectsBeforeTheirChildren_AndFollowsAddsAndRemoves) {
  TvxVisualObject* Panel = Add("panel", Root);
  Add("p1", Panel);
  TvxVisualObject* P2 = Add("p2", Panel);
  Add("next", Root);
  auto* Plain = new TvxObject(Scene);  // not visual: never listed
  Plain->SetParent(Root);
  EXPECT_EQ(TabNames(Root, true), (std::vector<std::string>{"panel", "p1", "p2", "next"}));
  EXPECT_EQ(TabNames(Root), (std::vector<std::string>{"panel", "next"}));
  // The tab order is an index among siblings, not a place in the flattened list: p2 is 1 within
  // panel, though it stands at index 2 in the deep list above.
  EXPECT_EQ(P2->GetTabOrder(), 1);

  // Reparenting gives up the old place and appends at the end of the new parent's list, so p2
  // lands after next.
  P2->SetParent(Root);
  EXPECT_EQ(TabNames(Root, true), (std::vector<std::string>{"panel", "p1", "next", "p2"}));
  // Freeing panel takes its remaining child p1 along; p2 survives because it was moved out
  // beforehand.
  Panel->Free();
  EXPECT_EQ(TabNames(Root, true), (std::vector<std::string>{"next", "p2"}));

  // Under a parent that is not visual there is no place.
  TvxVisualObject* Loose = Add("loose", Plain);
  EXPECT_EQ(Loose->GetTabOrder(), -1);
  Loose->SetTabOrder(0);
  EXPECT_EQ(Loose->GetTabOrder(), -1);
}

TEST_F(TabTest, SetTabOrder_MovesWithinTheParentsList_ClampedToIt) {
  struct Case {
    int16_t Value;
    std::vector<std::string> Expected;
  };
  // Each case starts from a, b, c with b at index 1. The last valid index is 2, so 99 acts as 2
  // and -5 acts as 0, while 1 leaves the order unchanged.
  const Case Cases[] = {
      {0, {"b", "a", "c"}},
      {2, {"a", "c", "b"}},
      {99, {"a", "c", "b"}},
      {-5, {"b", "a", "c"}},
      {1, {"a", "b", "c"}},
  };
  for (const Case& C : Cases) {
    // A fresh parent for each case keeps one move from changing the starting order of the next.
    TvxVisualObject* Parent = Add("parent", Root);
    Add("a", Parent);
    TvxVisualObject* B = Add("b", Parent);
    Add("c", Parent);
    B->SetTabOrder(C.Value);
    EXPECT_EQ(TabNames(Parent), C.Expected) << C.Value;
    Parent->Free();
  }
}

TEST_F(TabTest, StoredTabOrders_AreAppliedWhenLoadingEnds_AndWrittenBackAsTheyAre) {
  // The reader has to find TvxControl by the class name in the layout, so registration comes
  // before reading.
  RegisterObjectClasses("test", {&TvxControl::StaticClassInfo()});
  // The children are created as A, B, C, D. Applying 2, 0 and 1 gives B, C, A, and 7 lies beyond
  // the last index, 3.
  const std::vector<uint8_t> Layout = plat::classlib::ObjectTextToBinary(
      "object Host: TTestScene\n"
      "  object Panel: TvxControl\n"
      "    object A: TvxControl\n      TabOrder = 2\n    end\n"
      "    object B: TvxControl\n      TabOrder = 0\n    end\n"
      "    object C: TvxControl\n      TabOrder = 1\n    end\n"
      "    object D: TvxControl\n      TabOrder = 7\n    end\n"
      "  end\n"
      "end\n");
  auto* Host = new TTestScene(nullptr);
  TMemoryStream In(Layout);
  ReadComponentBinary(In, *Host);
  ASSERT_EQ(Host->Roots.size(), 1u);
  TvxVisualObject* Panel = Host->Roots.front()->GetVisual();
  // The value out of range is ignored: D stays last.
  EXPECT_EQ(TabNames(Panel), (std::vector<std::string>{"B", "C", "A", "D"}));

  TMemoryStream Out;
  WriteComponentBinary(Out, *Panel);
  const std::string Text = plat::classlib::ObjectBinaryToText(Out.Bytes());
  // Panel is the root of this output, so its children are indented by two spaces and their
  // properties by four. D is written with its actual place, 3, not the 7 it was loaded with.
  EXPECT_NE(Text.find("object A: TvxControl\n    TabOrder = 2\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("object D: TvxControl\n    TabOrder = 3\n"), std::string::npos) << Text;
  auto* Again = new TTestScene(nullptr);
  auto* Copy = new TvxControl(Again);
  Again->AddObject(Copy);
  // Reading the written bytes into an existing control checks the round trip: the stored orders
  // alone must rebuild the same list.
  TMemoryStream In2(Out.Bytes());
  ReadComponentBinary(In2, *Copy);
  EXPECT_EQ(TabNames(Copy), (std::vector<std::string>{"B", "C", "A", "D"}));
  Again->Free();
  Host->Free();
}

TEST_F(TabTest, TheCaret_IsAHiddenUnstoredBlueBarUntilShown_RoundedToWholePixels) {
  TvxVisualObject* Edit = Add("edit", Root);
  // Hiding must not create a caret as a side effect, hence the null pointer and the child count of
  // zero afterwards.
  Edit->HideCaret();
  EXPECT_EQ(Edit->Caret(), nullptr);
  EXPECT_EQ(Edit->GetChildrenCount(), 0);

  // The first caret setter creates the bar, still hidden, as a child owned by the edit.
  Edit->SetCaretColor(0xFF00FF00);
  TvxRectangle* Caret = Edit->Caret();
  ASSERT_NE(Caret, nullptr);
  EXPECT_EQ(Caret->Parent(), Edit);
  EXPECT_EQ(Caret->Owner(), Edit);
  EXPECT_FALSE(Caret->Visible());
  EXPECT_EQ(Caret->Fill().ColorValue(), 0xFF00FF00u);
  EXPECT_EQ(Caret->Fill().Style(), vgBrushSolid);
  EXPECT_EQ(Caret->Stroke().Style(), vgBrushNone);
  EXPECT_EQ(Caret->Width(), 3);
  EXPECT_EQ(Caret->Height(), 20);
  EXPECT_FALSE(Caret->Stored());
  EXPECT_FALSE(Caret->HitTest());
  EXPECT_TRUE(Caret->Locked());

  struct Case {
    TvxPoint Asked, Placed;
  };
  // Halves round to the even neighbour: 10.5 gives 10, 3.5 gives 4, 2.5 gives 2 and -1.5 gives -2.
  // Other values go to the nearest integer, so 7.6 gives 8.
  const Case Cases[] = {{{10.5f, 3.5f}, {10, 4}}, {{2.5f, 0.4f}, {2, 0}}, {{-1.5f, 7.6f}, {-2, 8}}};
  for (const Case& C : Cases) {
    Edit->SetCaretPos(C.Asked);
    EXPECT_EQ(Caret->Position().X(), C.Placed.X);
    EXPECT_EQ(Caret->Position().Y(), C.Placed.Y);
  }
  // The same place again still moves the bar's matrix and repaints it.
  Edit->ShowCaret();
  // Cleared after ShowCaret so that only the rectangles from the repeated SetCaretPos can satisfy
  // the check.
  Scene->UpdateRects.clear();
  Edit->SetCaretPos({-1.5f, 7.6f});
  EXPECT_FALSE(Scene->UpdateRects.empty());

  Edit->SetCaretSize({2, 16});
  EXPECT_EQ(Caret->Width(), 2);
  EXPECT_EQ(Caret->Height(), 16);
  EXPECT_EQ(Edit->Caret(), Caret);  // made once
}

TEST_F(TabTest, ShowCaret_StartsTheBlinkOnce_HideLeavesItRunning) {
  TvxVisualObject* Edit = Add("edit", Root);
  Edit->ShowCaret();
  // The animation is found through the caret's binding named "caret", yet its owner is the edit,
  // not the caret it animates.
  auto* Blink = dynamic_cast<TvxFloatAnimation*>(Edit->Caret()->FindBinding("caret"));
  ASSERT_NE(Blink, nullptr);
  EXPECT_EQ(Blink->Owner(), Edit);
  EXPECT_EQ(Blink->PropertyName(), "Opacity");
  EXPECT_EQ(Blink->Duration(), 0.1f);
  EXPECT_TRUE(Blink->Loop());
  EXPECT_TRUE(Blink->AutoReverse());
  ASSERT_TRUE(Blink->Running());
  EXPECT_TRUE(Edit->Caret()->Visible());
  // 0.05 s is half of the 0.1 s duration, so the opacity is halfway, at 0.5.
  Blink->ProcessTick(0, 0.05f);
  EXPECT_NEAR(Edit->Caret()->Opacity(), 0.5f, 1e-4f);
  Edit->ShowCaret();  // not restarted: the blink keeps its time
  EXPECT_NEAR(Blink->Time(), 0.05f, 1e-6f);
  Edit->HideCaret();
  EXPECT_FALSE(Edit->Caret()->Visible());
  EXPECT_TRUE(Blink->Running());
  Blink->ProcessTick(0, 0.01f);  // its caret is hidden: the tick stops it
  EXPECT_FALSE(Blink->Running());
  // Once a tick has stopped the blink, showing the caret must start it again.
  Edit->ShowCaret();
  EXPECT_TRUE(Blink->Running());

  // Freed in either order.
  Edit->Caret()->Free();
  // Freeing the caret directly must clear the edit's pointer to it; otherwise the next ShowCaret
  // would use a dead object.
  EXPECT_EQ(Edit->Caret(), nullptr);
  // Builds a new caret, so that the edit is then freed while its caret and blink still exist.
  Edit->ShowCaret();
  Edit->Free();
}

// Uses no fixture, because TabTest always builds a plain TTestScene and this case needs the
// overriding one.
TEST(CaretTest, AHostWithoutAnimatedCarets_GetsACaretThatDoesNotBlink) {
  auto* Scene = new TStillCaretScene(nullptr);
  auto* Edit = new TvxVisualObject(Scene);
  Scene->AddObject(Edit);
  Edit->ShowCaret();
  ASSERT_NE(Edit->Caret(), nullptr);
  EXPECT_TRUE(Edit->Caret()->Visible());
  EXPECT_EQ(Edit->Caret()->FindBinding("caret"), nullptr);
  Scene->Free();
}

}  // namespace
