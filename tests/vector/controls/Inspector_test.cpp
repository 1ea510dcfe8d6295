// The inspector on a live rectangle: a row per published property by name (value objects' properties under
// dotted names, events left out), each showing the current value in the editor of its kind; an edit reaches the
// object at once, one the object refuses changes nothing, and a freed object leaves no rows.
#include "controls/Inspector.h"

#include <gtest/gtest.h>

#include <string>

#include "BuiltInStyle.h"
#include "classlib/StrUtils.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/Labels.h"
#include "controls/PopupBox.h"
#include "controls/TextBox.h"
#include "visual/Rectangle.h"

namespace {

class InspectorTest : public testsupport::TPaintedStyleTest {
 public:
  void SetUp() override {
    TPaintedStyleTest::SetUp();
    Card = new TvxRectangle(nullptr);
    Card->SetName("Card");
    Card->SetBounds(5, 6, 120, 80);
    Inspector = new TvxInspector(nullptr);
    Inspector->SetBounds(0, 0, 220, 200);
    Scene->AddObject(Inspector);
    Inspector->ApplyResource();
    Inspector->SetSelectedObject(Card);
    Inspector->OnChange = [this](TPersistent*) { ++Edits; };
  }
  void TearDown() override {
    Scene->RemoveObject(Inspector);
    Inspector->Free();
    if (Card) Card->Free();
    TPaintedStyleTest::TearDown();
  }
  template <class T>
  T* Editor(const char* APath) {
    const int row = Inspector->RowOf(APath);
    EXPECT_GE(row, 0) << APath;
    return row < 0 ? nullptr : dynamic_cast<T*>(Inspector->RowEditor(row));
  }
  std::string Shown(const char* APath) {
    const int row = Inspector->RowOf(APath);
    return row < 0 ? "(no row)" : Inspector->RowText(row);
  }

  TvxRectangle* Card = nullptr;
  TvxInspector* Inspector = nullptr;
  int Edits = 0;
};

TEST_F(InspectorTest, ListsEachPropertyByNameWithItsValueInTheEditorOfItsKind) {
  const struct {
    const char* Path;
    const char* Kind;
    const char* Shown;
  } rows[] = {
      {"Name", "TvxTextBox", "Card"},
      {"Position.X", "TvxNumberBox", "5"},
      {"Width", "TvxNumberBox", "120"},
      {"Visible", "TvxCheckBox", "True"},
      {"Align", "TvxPopupBox", "vaNone"},
      {"Fill.Color", "TvxColorButton", "#FFE0E0E0"},
      {"Fill.Style", "TvxPopupBox", "vgBrushSolid"},
      {"Fill.Gradient.StartPosition.X", "TvxNumberBox", "0"},
      {"Corners", "TvxLabel", "[vgCornerTopLeft,vgCornerTopRight,vgCornerBottomLeft,vgCornerBottomRight]"},
      {"IsMouseOver", "TvxLabel", "False"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Path);
    const int row = Inspector->RowOf(r.Path);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Inspector->RowEditor(row)->ClassName(), r.Kind);
    EXPECT_EQ(Shown(r.Path), r.Shown);
  }
  // Events, and value objects themselves, get no row; a collection is shown, not opened.
  for (const char* none : {"OnClick", "Fill", "Position", "Fill.Gradient.Points.Count"})
    EXPECT_EQ(Inspector->RowOf(none), -1) << none;
  EXPECT_GE(Inspector->RowOf("Fill.Gradient.Points"), 0);
  // The rows lie one under the other in the scroll box, which scrolls to the last.
  EXPECT_GT(Inspector->RowCount(), 40);
  Inspector->ScrollTo(0, 1e6f);
  EXPECT_GT(Inspector->ViewportPosition().Y, 0);
}

TEST_F(InspectorTest, EditsReachTheObjectAtOnce_ARefusedOneChangesNothing) {
  Editor<TvxNumberBox>("Position.X")->SetValue(40);
  EXPECT_EQ(Card->Position().X(), 40);
  Editor<TvxCheckBox>("Visible")->SetIsChecked(false);
  EXPECT_FALSE(Card->Visible());
  Editor<TvxPopupBox>("Align")->SetItemIndex(int(vaClient));
  EXPECT_EQ(Card->Align(), vaClient);
  Editor<TvxColorButton>("Fill.Color")->SetColor("#FF3080E0");
  EXPECT_EQ(Card->Fill().ColorValue(), 0xFF3080E0u);
  Editor<TvxNumberBox>("StrokeThickness")->SetValue(2.5f);
  EXPECT_EQ(Card->StrokeThickness(), 2.5f);
  Editor<TvxTextBox>("Name")->SetText(u"Picture");
  EXPECT_EQ(Card->Name(), "Picture");
  EXPECT_EQ(Edits, 6);
  // A name that is no identifier is refused: the object keeps its own, the box what was typed.
  Editor<TvxTextBox>("Name")->SetText(u"Picture 2");
  EXPECT_EQ(Card->Name(), "Picture");
  EXPECT_EQ(Shown("Name"), "Picture 2");
  EXPECT_EQ(Edits, 6);
  // Changed by other means, the values show after a refresh.
  Card->SetWidth(77);
  Inspector->Refresh();
  EXPECT_EQ(Shown("Width"), "77");
}

TEST_F(InspectorTest, AFreedObjectLeavesNoRows) {
  ASSERT_GT(Inspector->RowCount(), 0);
  Card->Free();
  Card = nullptr;
  EXPECT_EQ(Inspector->SelectedObject(), nullptr);
  EXPECT_EQ(Inspector->RowCount(), 0);
  Inspector->SetSelectedObject(nullptr);
  EXPECT_EQ(Inspector->RowCount(), 0);
}

}  // namespace
