// The design frame as the host drives it: a press on a child selects it and drags it, the selection item's grips
// resize it, the arrow keys move it, a press on the empty surface selects nothing; the children themselves never
// take the pointer, and the selection item is never written with the frame.
#include "controls/DesignFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "controls/Buttons.h"
#include "visual/Rectangle.h"

namespace {

constexpr uint16_t Left = 37, Down = 40;

class DesignFrameTest : public testsupport::TPaintedStyleTest {
 public:
  void SetUp() override {
    TPaintedStyleTest::SetUp();
    Frame = new TvxDesignFrame(nullptr);
    Frame->SetBounds(10, 10, 200, 150);
    Scene->AddObject(Frame);
    Card = new TvxRectangle(Frame);
    Card->SetBounds(20, 20, 60, 40);
    Card->SetParent(Frame);
    Button = new TvxButton(Frame);
    Button->SetBounds(100, 80, 70, 26);
    Button->SetParent(Frame);
    Button->OnClick = [this](TPersistent*) { Told.push_back("button clicked"); };
    Frame->OnSelect = [this](TPersistent*) {
      Told.push_back(std::string("select ") + (Frame->Selected() ? Frame->Selected()->ClassName() : "none"));
    };
    Frame->OnChange = [this](TPersistent*) { Told.push_back("change"); };
  }
  void TearDown() override {
    Scene->RemoveObject(Frame);
    Frame->Free();
    TPaintedStyleTest::TearDown();
  }
  // A press, moves and a release at host points, delivered as a host does: to the object under the press, then to
  // the captured one.
  void Drag(std::vector<TvxPoint> APoints) {
    TvxVisualObject* o = Frame->ObjectAtPoint(APoints[0].X, APoints[0].Y);
    ASSERT_NE(o, nullptr);
    TvxPoint p = o->AbsoluteToLocal(APoints[0]);
    o->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    TvxVisualObject* target = Scene->Captured ? Scene->Captured : o;
    for (size_t i = 1; i < APoints.size(); ++i) {
      p = target->AbsoluteToLocal(APoints[i]);
      target->MouseMove({ssLeft}, p.X, p.Y, 0, 0);
    }
    p = target->AbsoluteToLocal(APoints.back());
    target->MouseUp(mbLeft, {}, p.X, p.Y);
  }
  static TvxRect Place(TvxVisualObject* O) { return O->GetParentedRect(); }

  TvxDesignFrame* Frame = nullptr;
  TvxRectangle* Card = nullptr;
  TvxButton* Button = nullptr;
  std::vector<std::string> Told;
};

TEST_F(DesignFrameTest, APressSelectsAChildAndDragsIt_TheGripsResizeIt_NothingElseTakesThePointer) {
  // The card at host (30, 30): pressed at its middle and dragged by (25, 15).
  Drag({{60, 50}, {70, 55}, {85, 65}});
  EXPECT_EQ(Frame->Selected(), Card);
  EXPECT_EQ(Place(Card), MakeRect(45, 35, 105, 75));
  EXPECT_EQ(Place(Frame->SelectionItem()), Place(Card));
  // Its bottom right grip, now at host (115, 85), dragged to (135, 95).
  Drag({{115, 85}, {135, 95}});
  EXPECT_EQ(Frame->Selected(), Card);
  EXPECT_EQ(Place(Card), MakeRect(45, 35, 125, 85));
  // The button is selected, not clicked; the frame keeps it inside.
  Drag({{140, 100}, {400, 100}});
  EXPECT_EQ(Frame->Selected(), Button);
  EXPECT_EQ(Place(Button), MakeRect(130, 80, 200, 106));
  // The empty surface selects nothing.
  Drag({{20, 150}});
  EXPECT_EQ(Frame->Selected(), nullptr);
  EXPECT_FALSE(Frame->SelectionItem()->Visible());
  EXPECT_EQ(Told, (std::vector<std::string>{"select TvxRectangle", "change", "change", "select TvxButton", "change",
                                            "select none"}));
}

TEST_F(DesignFrameTest, ArrowsMoveTheSelectedChild_ItsLeavingClearsTheSelection) {
  Frame->SetSelected(Card);
  uint16_t key = Left;
  char16_t ch = 0;
  Frame->KeyDown(key, ch, {});
  EXPECT_EQ(key, 0);
  key = Down;
  Frame->KeyDown(key, ch, {ssShift});
  EXPECT_EQ(Place(Card), MakeRect(19, 30, 79, 70));
  EXPECT_EQ(Place(Frame->SelectionItem()), Place(Card));
  // Something not its own child is never selected.
  Frame->SetSelected(Frame);
  EXPECT_EQ(Frame->Selected(), nullptr);
  Frame->SetSelected(Card);
  Card->Free();
  EXPECT_EQ(Frame->Selected(), nullptr);
  EXPECT_FALSE(Frame->SelectionItem()->Visible());
  EXPECT_EQ(Told, (std::vector<std::string>{"select TvxRectangle", "change", "change", "select none",
                                            "select TvxRectangle", "select none"}));
}

TEST_F(DesignFrameTest, IsWrittenWithItsChildrenOnly) {
  Frame->SetSelected(Card);
  TMemoryStream out;
  Frame->SaveToStream(out);
  const std::string text = out.AsString();
  EXPECT_EQ(text.find("TvxSelectionItem"), std::string::npos) << text;
  EXPECT_NE(text.find("object TvxRectangle"), std::string::npos) << text;
  EXPECT_NE(text.find("object TvxButton"), std::string::npos) << text;
}

}  // namespace
