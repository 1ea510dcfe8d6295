// Layouts store what the program's windows set on their controls: whether a control takes the focus and shows
// it, which control a value label shows, and how a list follows the pointer, shows its selection and lays its
// items out. A layout with them reads, behaves as stored, and writes the same back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StrUtils.h"
#include "controls/Buttons.h"
#include "controls/ImageListBox.h"
#include "controls/Labels.h"
#include "controls/ListBox.h"
#include "controls/TrackBar.h"
#include "model/Registry.h"
#include "visual/Layout.h"

namespace {

class LayoutPropertiesTest : public testsupport::TPaintedStyleTest {};

const char* const Layout =
    "object Root1: TvxLayout\n"
    "  object trackScale: TvxTrackBar\n"
    "    Min = 10\n"
    "    Max = 400\n"
    "    Value = 100\n"
    "    Tracking = True\n"
    "  end\n"
    "  object ValueLabel1: TvxValueLabel\n"
    "    BindingSource = trackScale\n"
    "    DecimalDigits = 0\n"
    "    Suffix = '%'\n"
    "  end\n"
    "  object btnAddText: TvxButton\n"
    "    CanFocused = False\n"
    "    Text = 'Add Text'\n"
    "  end\n"
    "  object labelStatus: TvxLabel\n"
    "    Text = 'Processing'\n"
    "  end\n"
    "  object checkTransparent: TvxCheckBox\n"
    "    DisableFocusEffect = True\n"
    "    BindingSource = labelStatus\n"
    "  end\n"
    "  object ImageList: TvxImageListBox\n"
    "    MouseTracking = True\n"
    "    HideSelectionUnfocused = True\n"
    "  end\n"
    "  object cornerList: TvxHorzListBox\n"
    "    ItemHeight = 25\n"
    "    ItemWidth = 25\n"
    "    Columns = 2\n"
    "  end\n"
    "end\n";

TEST_F(LayoutPropertiesTest, ALayoutStoringThem_ReadsBehavesAsStoredAndWritesTheSameBack) {
  // Read as a window reads its layout: the components keep their names, so references between them resolve.
  TMemoryStream in(std::vector<uint8_t>(Layout, Layout + strlen(Layout)));
  TMemoryStream binary;
  ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  auto* root = new TvxLayout(nullptr);
  ReadComponentBinary(binary, *root);
  auto* track = dynamic_cast<TvxTrackBar*>(root->FindComponent("trackScale"));
  auto* label = dynamic_cast<TvxValueLabel*>(root->FindComponent("ValueLabel1"));
  auto* button = dynamic_cast<TvxButton*>(root->FindComponent("btnAddText"));
  auto* check = dynamic_cast<TvxCheckBox*>(root->FindComponent("checkTransparent"));
  auto* images = dynamic_cast<TvxImageListBox*>(root->FindComponent("ImageList"));
  auto* corners = dynamic_cast<TvxListBox*>(root->FindComponent("cornerList"));
  ASSERT_TRUE(track && label && button && check && images && corners);

  // The value label shows its track bar's value from the start and follows every change.
  EXPECT_EQ(label->BindingSource(), track);
  EXPECT_EQ(label->Text(), u"100%");
  track->SetValue(250);
  EXPECT_EQ(label->Text(), u"250%");
  uint16_t key = 36;  // Home
  char16_t ch = 0;
  track->KeyDown(key, ch, {});
  EXPECT_EQ(label->Text(), u"10%");

  EXPECT_FALSE(button->CanFocused());
  EXPECT_TRUE(check->CanFocused());
  EXPECT_TRUE(check->DisableFocusEffect());
  // Data that is no truth value leaves the box as it was; a truth value checks it.
  EXPECT_FALSE(check->IsChecked());
  auto* status = dynamic_cast<TvxLabel*>(root->FindComponent("labelStatus"));
  ASSERT_NE(status, nullptr);
  status->SetText(u"True");
  EXPECT_TRUE(check->IsChecked());
  EXPECT_TRUE(images->MouseTracking());
  EXPECT_TRUE(images->HideSelectionUnfocused());
  EXPECT_TRUE(images->CanFocused());
  EXPECT_EQ(corners->Columns(), 2);

  TMemoryStream out;
  WriteComponentBinary(out, *root);
  out.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(out, text);
  const std::string written = text.AsString();
  for (const char* line : {"BindingSource = trackScale", "CanFocused = False", "DisableFocusEffect = True",
                           "MouseTracking = True", "HideSelectionUnfocused = True", "Columns = 2"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  // Freeing the source leaves the label unbound and showing what it last showed.
  track->Free();
  EXPECT_EQ(label->BindingSource(), nullptr);
  EXPECT_EQ(label->Text(), u"10%");
  root->Free();
}

// A stored selection comes before the items it selects in the stream: it selects once they are read, and a stored
// index beyond them selects nothing.
TEST_F(LayoutPropertiesTest, AStoredItemIndex_SelectsItsItemOnceTheItemsAreRead) {
  for (const auto& [index, expected] : {std::pair{1, 1}, std::pair{5, -1}}) {
    SCOPED_TRACE(index);
    const std::string layout = "object Root1: TvxLayout\n"
                               "  object cornerList: TvxHorzListBox\n"
                               "    ItemIndex = " +
                               std::to_string(index) +
                               "\n"
                               "    object Item0: TvxListBoxItem\n"
                               "    end\n"
                               "    object Item1: TvxListBoxItem\n"
                               "    end\n"
                               "  end\n"
                               "end\n";
    TMemoryStream in(std::vector<uint8_t>(layout.begin(), layout.end()));
    TMemoryStream binary;
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    auto* root = new TvxLayout(nullptr);
    ReadComponentBinary(binary, *root);
    auto* list = dynamic_cast<TvxListBox*>(root->FindComponent("cornerList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->ItemIndex(), expected);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(list->ItemByIndex(i)->IsSelected(), i == expected) << i;
    if (expected >= 0) {
      TMemoryStream out;
      WriteComponentBinary(out, *root);
      out.SetPosition(0);
      TMemoryStream text;
      ObjectBinaryToText(out, text);
      EXPECT_NE(text.AsString().find("ItemIndex = 1"), std::string::npos) << text.AsString();
    }
    root->Free();
  }
}

}  // namespace
