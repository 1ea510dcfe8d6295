// Compound controls in the program's built-in style: the parts sit where the title leaves them room, the value
// label shows the track bar's value as the settings panel asks, and each compound tells OnChange once per real
// change of its value, from code, keys or the pointer, and streams its value.
#include "controls/Compound.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/StrUtils.h"
#include "model/Registry.h"

namespace {

constexpr uint16_t Home = 36, Right = 39, End = 35;

// The tests run against the Scene that the base fixture provides. A control made by Add has no
// owner, so each test that uses Add hands it back through Remove, while controls read from a
// stream are freed directly because they never join the scene.
class CompoundTest : public testsupport::TPaintedStyleTest {
 protected:
  // The bounds are set before the style goes in, and ApplyResource installs it at once instead of
  // at the first paint, so a test can measure parts such as the thumb without painting anything.
  template <class T>
  T* Add(float AWidth = 220, float AHeight = 22) {
    auto* c = new T(nullptr);
    c->SetBounds(0, 0, AWidth, AHeight);
    Scene->AddObject(c);
    c->ApplyResource();
    return c;
  }
  // The scene lets go of the control before it is freed, so it is not left holding a dead child.
  void Remove(TvxVisualObject* C) {
    Scene->RemoveObject(C);
    C->Free();
  }
  // The key goes straight to KeyDown of the object given, with 0 for no character and no shift
  // state. The tests pass the inner track bar, so what they see on the compound has travelled
  // outwards from its part.
  static void Press(TvxVisualObject* C, uint16_t AKey) {
    uint16_t key = AKey;
    char16_t ch = 0;
    C->KeyDown(key, ch, {});
  }
  static std::string Shown(TvxCompoundTrackBar* C) { return Utf16ToUtf8(C->ValueLabel()->Text()); }
};

TEST_F(CompoundTest, TrackBar_TitleTrackAndValueLabelShareTheWidth) {
  auto* c = Add<TvxCompoundTrackBar>();
  c->SetText(u"Rotate:");
  EXPECT_EQ(c->Text(), u"Rotate:");
  ASSERT_NE(c->TextLabel(), nullptr);
  EXPECT_EQ(c->TextLabel()->Text(), u"Rotate:");
  // The title takes 0 .. 55 over the full height, and the track bar starts at that same 55.
  EXPECT_EQ(c->TextLabel()->GetParentedRect(), MakeRect(0, 0, 55, 22));
  const TvxRect track = c->TrackBar()->GetParentedRect();
  const TvxRect value = c->ValueLabel()->GetParentedRect();
  EXPECT_EQ(track.Left, 55);
  EXPECT_EQ(value.Right, 220);
  EXPECT_GT(value.Left, track.Right);
  // The label is bound to the inner track bar, which is how its text follows the value without any
  // code in the test.
  EXPECT_EQ(c->ValueLabel()->BindingSource(), c->TrackBar());
  Remove(c);
}

TEST_F(CompoundTest, TrackBar_TellsEachRealChangeOnce_FromCodeAndKeys_AndTheLabelShowsIt) {
  auto* c = Add<TvxCompoundTrackBar>();
  c->SetMin(-85);
  c->SetMax(85);
  c->SetDecimalDigits(0);
  c->SetSuffix(u"\u00B0");
  std::vector<float> seen;
  c->OnChange = [&](TPersistent*) { seen.push_back(c->Value()); };
  // The rows run in order on one control, so each starts from the state the row before left, and
  // Changes is a running total. For "a step", the range is then -85 .. 50, 135 wide, and one key
  // press moves a hundredth of it: -85 + 1.35 = -83.65, shown as -84 without decimals.
  const struct {
    const char* Step;
    void (*Do)(CompoundTest*, TvxCompoundTrackBar*);
    float Value;
    const char* Label;
    size_t Changes;
  } steps[] = {
      {"from code", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetValue(30); }, 30, "30\u00B0", 1},
      {"the same value", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetValue(30); }, 30, "30\u00B0", 1},
      {"not a number", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetValue(std::numeric_limits<float>::quiet_NaN()); },
       30, "30\u00B0", 1},
      {"past the end", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetValue(500); }, 85, "85\u00B0", 2},
      {"a lower Max pulls it in", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetMax(50); }, 50, "50\u00B0", 3},
      {"Home", [](CompoundTest*, TvxCompoundTrackBar* x) { Press(x->TrackBar(), Home); }, -85, "-85\u00B0", 4},
      {"Home again", [](CompoundTest*, TvxCompoundTrackBar* x) { Press(x->TrackBar(), Home); }, -85, "-85\u00B0", 4},
      {"a step", [](CompoundTest*, TvxCompoundTrackBar* x) { Press(x->TrackBar(), Right); }, -83.65f, "-84\u00B0",
       5},
      {"two decimals", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetDecimalDigits(2); }, -83.65f,
       "-83.65\u00B0", 5},
      {"a frequency snaps the keys", [](CompoundTest*, TvxCompoundTrackBar* x) {
         // Setting the frequency leaves the value at -83.65. The key then lands on the multiple of
         // 5, -80, instead of moving by 1.35, so the two calls together add one change to the
         // total.
         x->SetFrequency(5);
         Press(x->TrackBar(), Right);
       },
       -80, "-80.00\u00B0", 6},
      {"bound data", [](CompoundTest*, TvxCompoundTrackBar* x) { x->SetData(TVariant(12.5)); }, 12.5f, "12.50\u00B0",
       7},
      {"End", [](CompoundTest*, TvxCompoundTrackBar* x) { Press(x->TrackBar(), End); }, 50, "50.00\u00B0", 8},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(this, c);
    EXPECT_NEAR(c->Value(), s.Value, 1e-4);
    EXPECT_EQ(Shown(c), s.Label);
    EXPECT_EQ(seen.size(), s.Changes);
  }
  Remove(c);
}

// The settings panel's sliders: with Tracking each movement of a drag is told, without it the release.
TEST_F(CompoundTest, TrackBar_PointerDrag_IsToldAsTrackingAsks_AndTheLabelFollowsEveryMovement) {
  // Both passes make the same gestures on a fresh control. The handlers hold references to vectors
  // local to the pass, so the control is removed before these go out of scope.
  for (const bool tracking : {true, false}) {
    SCOPED_TRACE(tracking ? "tracking" : "not tracking");
    auto* c = Add<TvxCompoundTrackBar>(255, 22);  // a track bar 156 wide: 140 pixels for 0 .. 100
    c->SetTracking(tracking);
    c->SetDecimalDigits(0);
    TvxTrackBar* bar = c->TrackBar();
    ASSERT_EQ(bar->Width(), 156);
    ASSERT_GT(RectWidth(bar->ThumbRect()), 0) << "the track bar has no thumb";
    std::vector<float> told;
    c->OnChange = [&](TPersistent*) { told.push_back(c->Value()); };
    std::vector<std::string> labels;
    // This handler belongs to the label, so it records what is shown independently of what the
    // compound reports.
    c->ValueLabel()->OnChange = [&](TPersistent*) { labels.push_back(Shown(c)); };
    // The thumb's middle stands for the value, so positions count from half a thumb in. With 140
    // pixels of travel, 35 gives 25, 70 gives 50 and 140 gives 100.
    const float half = RectWidth(bar->ThumbRect()) / 2;
    bar->MouseDown(mbLeft, {ssLeft}, half + 35, 11);
    bar->MouseMove({ssLeft}, half + 70, 11, 35, 0);
    bar->MouseMove({ssLeft}, half + 140, 11, 70, 0);
    // The release is at the point of the last movement. With tracking it must add no fourth
    // report, and without tracking it brings the only one, 100.
    bar->MouseUp(mbLeft, {}, half + 140, 11);
    EXPECT_EQ(labels, (std::vector<std::string>{"25", "50", "100"}));
    const std::vector<float> expected = tracking ? std::vector<float>{25, 50, 100} : std::vector<float>{100};
    EXPECT_EQ(told, expected);
    Remove(c);
  }
}

TEST_F(CompoundTest, TrackBar_ReadFromALayout_KeepsItsRangeValueAndLook) {
  // A value of -12 lies outside the default 0 .. 100, so it survives only if the range is read
  // along with it.
  const std::string text =
      "object TvxCompoundTrackBar\n"
      "  Width = 220\n"
      "  Height = 22\n"
      "  Text = 'Width:'\n"
      "  Min = -50\n"
      "  Max = 30.999998\n"
      "  Value = -12\n"
      "  Tracking = True\n"
      "  DecimalDigits = 0\n"
      "  Suffix = 'px'\n"
      "end\n";
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  auto* c = dynamic_cast<TvxCompoundTrackBar*>(CreateObjectFromTextStream(nullptr, in));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Text(), u"Width:");
  EXPECT_EQ(c->Min(), -50);
  // Floats near 31 are about 0.0000019 apart, so this is the one just below 31. The exact
  // comparison fails if reading or writing rounds it to 31.
  EXPECT_EQ(c->Max(), 30.999998f);
  EXPECT_EQ(c->Value(), -12);
  EXPECT_TRUE(c->Tracking());
  EXPECT_EQ(Shown(c), "-12px");
  // The inner parts are never written: writing gives back what was read.
  TMemoryStream out;
  c->SaveToStream(out);
  c->Free();
  EXPECT_EQ(out.AsString().find("TvxLabel"), std::string::npos) << out.AsString();
  // Writing left the position at the end, and reading starts from the current position.
  out.SetPosition(0);
  auto* again = dynamic_cast<TvxCompoundTrackBar*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(again, nullptr);
  // The three are the title, the track bar and the value label that the control makes for itself.
  // Parts written to the stream would come back as extra children.
  EXPECT_EQ(again->GetChildrenCount(), 3);
  EXPECT_EQ(again->Max(), 30.999998f);
  EXPECT_EQ(again->Value(), -12);
  EXPECT_EQ(Shown(again), "-12px");
  EXPECT_EQ(again->Text(), u"Width:");
  again->Free();
}

// Built as the track bar is: a square knob after the title, and the value label beside it following every turn.
TEST_F(CompoundTest, AngleBar_TheKnobTurnsAndTheLabelFollows_EachRealChangeToldOnce) {
  auto* c = Add<TvxCompoundAngleBar>(200, 30);
  c->SetText(u"Turn:");
  c->SetSuffix(u"\u00B0");
  TvxAngleButton* knob = c->AngleButton();
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->GetParentedRect(), MakeRect(55, 0, 85, 30));
  EXPECT_GT(c->ValueLabel()->GetParentedRect().Left, 85);
  EXPECT_EQ(c->ValueLabel()->GetParentedRect().Right, 200);
  EXPECT_EQ(c->ValueLabel()->Text(), u"0\u00B0");
  std::vector<float> told;
  c->OnChange = [&](TPersistent*) { told.push_back(c->Value()); };
  c->SetValue(30);
  c->SetValue(30);
  // A frequency does not move a value already set: 30 stays, and the next report is the 90 from
  // the pointer.
  c->SetFrequency(45);
  // The knob's centre is (15, 15). A press at (15, 2) is straight above it, which is 90 degrees.
  // The point (2, 14) is 13 left and 1 up, about 175.6 degrees, which snaps to 180.
  knob->MouseDown(mbLeft, {ssLeft}, 15, 2);
  knob->MouseMove({ssLeft}, 2, 14, 0, 0);
  knob->MouseUp(mbLeft, {}, 2, 14);
  EXPECT_EQ(told, (std::vector<float>{30, 90, 180}));
  EXPECT_EQ(c->ValueLabel()->Text(), u"180\u00B0");
  c->SetHeight(40);
  EXPECT_EQ(knob->GetParentedRect(), MakeRect(55, 0, 95, 40)) << "the knob stays square";
  Remove(c);
}

TEST_F(CompoundTest, ColorButton_TellsEachRealChangeOfItsColourText) {
  auto* c = Add<TvxCompoundColorButton>();
  c->SetText(u"Color:");
  int changes = 0;
  c->OnChange = [&](TPersistent*) { ++changes; };
  // Changes is a running total. Colours are compared after being brought to one spelling, so
  // lower-case digits, or the hex form of a named colour already set, count as no change. The
  // fully transparent colour is a value like the others.
  const struct {
    const char* Given;
    const char* Color;
    int Changes;
  } steps[] = {
      {"#FF828282", "#FF828282", 1}, {"#ff828282", "#FF828282", 1}, {"red", "#FFFF0000", 2},
      {"#FFFF0000", "#FFFF0000", 2}, {"#00000000", "#00000000", 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Given);
    c->SetColor(s.Given);
    EXPECT_EQ(c->Color(), s.Color);
    EXPECT_EQ(c->ColorButton()->Color(), s.Color);
    EXPECT_EQ(changes, s.Changes);
  }
  EXPECT_EQ(c->ColorButton()->GetParentedRect().Left, 55);
  Remove(c);
}

TEST_F(CompoundTest, PopupBox_TellsEachRealChangeOfItsChoice_AndStreamsItemsAndChoice) {
  auto* c = Add<TvxCompoundPopupBox>();
  int changes = 0;
  c->OnChange = [&](TPersistent*) { ++changes; };
  c->Items().SetText(u"PNG\nJPEG\nGIF\nBMP");
  c->SetItemIndex(1);
  c->SetItemIndex(1);
  // Four items allow 0 .. 3. An index of 9 is ignored, neither clamped to 3 nor turned into no
  // choice, and is not reported.
  c->SetItemIndex(9);
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(c->PopupBox()->Text(), u"JPEG");
  EXPECT_EQ(changes, 1);
  c->SetText(u"Output Format:");
  TMemoryStream out;
  c->SaveToStream(out);
  Remove(c);
  out.SetPosition(0);
  auto* read = dynamic_cast<TvxCompoundPopupBox*>(CreateObjectFromTextStream(nullptr, out));
  ASSERT_NE(read, nullptr);
  // Text ends each line with a line break, the last one included, so it is one character longer
  // than the string given to SetText.
  EXPECT_EQ(read->Items().Text(), u"PNG\nJPEG\nGIF\nBMP\n");
  EXPECT_EQ(read->ItemIndex(), 1);
  EXPECT_EQ(read->Text(), u"Output Format:");
  EXPECT_EQ(read->PopupBox()->Text(), u"JPEG");
  read->Free();
}

}  // namespace
