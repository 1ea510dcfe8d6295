// The angle button, the switch, the colour controls, the drop target, the inspector and the message pop-up in a
// real window under the X server, worked with the display's own pointer and keyboard (and, for the drop, another
// program's drag), checked by what the program is told and by what the screen shows.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "WindowTest.h"
#include "classlib/StrUtils.h"
#include "controls/AngleButton.h"
#include "controls/Buttons.h"
#include "controls/Colors.h"
#include "controls/DropTarget.h"
#include "controls/Inspector.h"
#include "controls/IPhoneButton.h"
#include "controls/MessagePopup.h"
#include "controls/Resources.h"
#include "controls/TextBox.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// The tests place the controls at fixed spots in a real window, send pointer and key input through
// the X server, and check both the controls' state and the pixels shown. Positions given to MoveTo
// and ClickAt count from the control's own corner, while pixels in a screenshot count from the
// window's, at row * W + column. Events are collected in Told and Dropped. Input arrives through
// the event loop, so the loop must run between sending it and checking its effect.
constexpr int W = 600, H = 400;
constexpr uint32_t Backdrop = 0xFF2B2B2B, CardColor = 0xFF3070D0, Orange = 0xFFF69E2D, ThumbColor = 0xFFE8E8E8;

// The fixture shared by the window tests. SetUp builds everything before Show, and the pop-up
// stays closed until a test opens it. The places and sizes given there are the source of the pixel
// positions in the tests, so moving a control means working those out again.
class PackWindow : public testsupport::TWindowTest {
 public:
  void SetUp() override {
    TWindowTest::SetUp();
    Width = W;
    Height = H;

    Knob = Place<TvxAngleButton>(10, 10, 60, 60);
    // Values go in steps of 15, which makes the result of a drag exact even when the pointer is a
    // degree or two off.
    Knob->SetFrequency(15);
    Knob->OnChange = [this](TPersistent*) { Told.push_back("angle " + std::to_string(int(Knob->Value()))); };
    Switch = Place<TvxIPhoneButton>(90, 27, 60, 26);
    Switch->OnChange = [this](TPersistent*) { Told.push_back(Switch->IsChecked() ? "on" : "off"); };
    Strip = Place<TvxColorPicker>(170, 10, 20, 120);
    Quad = Place<TvxColorQuad>(200, 10, 120, 120);
    Swatch = Place<TvxColorBox>(330, 10, 60, 30);
    // The three are chained: the strip hands its hue to the quad, and the quad its colour to the
    // box.
    Strip->SetColorQuad(Quad);
    Quad->SetColorBox(Swatch);
    Target = Place<TvxDropTarget>(10, 150, 140, 80);
    Target->OnDropped = [this](TPersistent*, const std::vector<std::u16string>& Files) {
      for (const std::u16string& f : Files) Dropped.push_back(Utf16ToUtf8(f));
    };
    Card = Place<TvxRectangle>(170, 160, 100, 60);
    Card->SetName("Card");
    Card->Fill().SetColorValue(CardColor);
    Card->Stroke().SetStyle(vgBrushNone);
    Inspector = Place<TvxInspector>(330, 150, 260, 240);
    Inspector->SetSelectedObject(Card);
    Ask = Place<TvxButton>(10, 300, 80, 26);
    Ask->SetText(u"Ask");
    Question = new TvxMessagePopup(Scene);
    Question->SetParent(Root);
    Question->SetPlacementTarget(Ask);
    Question->SetText(u"Keep the new decoration for every picture?");
    Question->SetMessageType(mtConfirmation);
    Question->SetButtons({mbYes, mbNo, mbCancel});

    Show();
  }
  // The container serves as the scene's style, so it goes only after the base has taken the window
  // down. It stays null unless a test loads a style.
  void TearDown() override {
    TWindowTest::TearDown();
    if (Container) Container->Free();
  }

  // The swap empties Told, so each check sees just the events since the last one.
  std::vector<std::string> TakeTold() {
    std::vector<std::string> t;
    t.swap(Told);
    return t;
  }
  // The centre of the pixels of AColor inside R (window coordinates) of a screenshot; (-1, -1) without any.
  static TvxPoint CentreOf(const testsupport::Screenshot& AShot, const TvxRect& R, uint32_t AColor) {
    double x = 0, y = 0, n = 0;
    for (int py = int(R.Top); py < int(R.Bottom); ++py)
      for (int px = int(R.Left); px < int(R.Right); ++px)
        if (AShot.Pixels[size_t(py) * size_t(AShot.Width) + size_t(px)] == AColor) {
          // Pixels count at their middles: columns 38 to 41 give 38.5 to 41.5, whose mean is 40,
          // the true centre of the four.
          x += px + 0.5;
          y += py + 0.5;
          ++n;
        }
    return n ? TvxPoint{float(x / n), float(y / n)} : TvxPoint{-1, -1};
  }
  // Keeps a screenshot for a person to look at.
  static void SaveShot(const testsupport::Screenshot& AShot, const std::string& AName) {
    if (AShot.Width <= 0) return;
    TvxBitmap view(AShot.Width, AShot.Height);
    // Copied row by row, because the bitmap hands out the start of each row itself.
    for (int y = 0; y < AShot.Height; ++y)
      std::copy_n(&AShot.Pixels[size_t(y) * size_t(AShot.Width)], AShot.Width, view.GetScanline(y));
    testsupport::SaveForViewing(view, AName);
  }
  testsupport::Screenshot Shot(const std::function<void(const testsupport::Screenshot&)>& Check) {
    return testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), Check);
  }

  TvxAngleButton* Knob = nullptr;
  TvxIPhoneButton* Switch = nullptr;
  TvxColorPicker* Strip = nullptr;
  TvxColorQuad* Quad = nullptr;
  TvxColorBox* Swatch = nullptr;
  TvxDropTarget* Target = nullptr;
  TvxRectangle* Card = nullptr;
  TvxInspector* Inspector = nullptr;
  TvxButton* Ask = nullptr;
  TvxMessagePopup* Question = nullptr;
  TvxResources* Container = nullptr;
  std::vector<std::string> Told;
  std::vector<std::string> Dropped;
};

TEST_F(PackWindow, AngleButton_ADragAroundItsCentreTurnsItToAKnownValue_AndItsThumbPointsThere) {
  // Taken right of the centre, dragged over the upper right to straight above it.
  MoveTo(Knob, 55, 30);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(60);
  MoveTo(Knob, 50, 12);
  MoveTo(Knob, 30, 3);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(100);
  // The knob's own centre is (30, 30). The press at (55, 30) is at angle 0, (50, 12) lies 20 right
  // and 18 up, about 42 degrees, which goes to 45, and (30, 3) is straight up, 90. The press tells
  // nothing, as the value was 0 already.
  EXPECT_EQ(Knob->Value(), 90);
  EXPECT_EQ(TakeTold(), (std::vector<std::string>{"angle 45", "angle 90"}));
  Shot([&](const testsupport::Screenshot& S) {
    const TvxPoint dot = CentreOf(S, {10, 10, 70, 70}, Orange);
    EXPECT_NEAR(dot.X, 40, 1.5);
    // In the window the centre is (40, 40) and the radius 30, so the thumb is 14 pixels up, at 26.
    EXPECT_NEAR(dot.Y, 26, 1.5) << "the thumb stands above the centre, 7/15 of the radius out";
  });
  // The arrow keys go on from there.
  Key("Left");
  // One key press takes off one step of 15.
  EXPECT_EQ(Knob->Value(), 75);
}

TEST_F(PackWindow, Switch_AClickAndSpaceTurnItOver_ItsThumbSlidingToThatEnd) {
  ClickAt(Switch, 30, 13);
  EXPECT_TRUE(Switch->IsChecked());
  Shot([&](const testsupport::Screenshot& S) {
    // The switch runs from x = 90 to 150, with its middle at 120, so a thumb past 130 is clearly
    // in the right half.
    EXPECT_GT(CentreOf(S, {90, 27, 150, 53}, ThumbColor).X, 130) << "on the right";
    // Column 100 in the middle row is near the left end, which the thumb has left, so the pill
    // itself shows there.
    EXPECT_EQ(S.Pixels[size_t(40) * W + 100], Orange) << "the pill coloured";
  });
  Key("space");
  EXPECT_FALSE(Switch->IsChecked());
  Shot([&](const testsupport::Screenshot& S) {
    const TvxPoint thumb = CentreOf(S, {90, 27, 150, 53}, ThumbColor);
    // CentreOf gives -1 when it finds no thumb, and that would pass the next check by itself.
    EXPECT_GT(thumb.X, 0);
    EXPECT_LT(thumb.X, 110) << "back on the left";
  });
  EXPECT_EQ(TakeTold(), (std::vector<std::string>{"on", "off"}));
}

TEST_F(PackWindow, Colour_PickedInTheStripAndTheQuad_ShowsInTheBox) {
  // A third down the strip is green; in the quad, three quarters across and half way down.
  ClickAt(Strip, 10, 40);
  ClickAt(Quad, 90, 60);
  // The strip is 120 high, so a click at 40 is a hue of 1/3. The quad is 120 each way: 90 across
  // gives a saturation of 0.75 and 60 down a luminance of 0.5.
  EXPECT_NEAR(Strip->Hue(), 40.0f / 120, 0.01f);
  EXPECT_NEAR(Quad->Hue(), Strip->Hue(), 1e-6);
  EXPECT_NEAR(Quad->Sat(), 0.75f, 0.01f);
  EXPECT_NEAR(Quad->Lum(), 0.5f, 0.01f);
  const TvxColor chosen = Quad->ColorValue();
  EXPECT_EQ(Swatch->ColorValue(), chosen);
  Shot([&](const testsupport::Screenshot& S) {
    // Column 360 in row 25 is the middle of the box, which covers 330 to 390 by 10 to 40.
    const uint32_t shown = S.Pixels[size_t(25) * W + 360];
    // Red, green and blue are compared one by one, each allowed to be 2 off; alpha is left out.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int((shown >> shift) & 0xFF), int((chosen >> shift) & 0xFF), 2);
  });
}

// The gradient edit linked to the strip: a click on its bar adds a stop there, the colour then picked in the quad
// becomes that stop's, and a stop goes when dragged well off the bar or when Delete is pressed; the last two stay.
TEST_F(PackWindow, GradientEdit_StopsAddedByClicks_ColouredInTheQuad_TakenAwayByADragOffOrDelete) {
  auto* edit = Place<TvxGradientEdit>(10, 250, 200, 30);
  // Through the strip the edit is also linked to the quad, which is how a colour picked there
  // reaches the current stop.
  edit->SetColorPicker(Strip);
  TvxGradientPoints& points = edit->Gradient().Points();
  // Waits for the count instead of reading it at once, as the click or drag may still be on its
  // way through the loop.
  auto stops = [&](int N) { return RunLoopUntil([&] { return points.Count() == N; }); };

  // The bar runs from x = 4 to 196: a quarter along is x = 52; the markers lie from y = 21 to 30.
  ClickAt(edit, 52, 10);
  ASSERT_TRUE(stops(3));
  // The gradient starts with two stops, at its ends. The new one at (52 - 4) / 192 = 0.25 falls
  // between them and so has index 1.
  EXPECT_EQ(edit->CurrentPoint(), 1);
  ClickAt(Quad, 90, 60);
  ASSERT_TRUE(RunLoopUntil([&] { return points.GetPoint(1)->ColorValue() == Quad->ColorValue(); }));
  const TvxColor picked = Quad->ColorValue();
  ExpectPixels([&](const auto& At) {
    const uint32_t shown = At(edit, 52, 26);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int((shown >> shift) & 0xFF), int((picked >> shift) & 0xFF), 2);
  });

  // Taken by its marker, at y = 26; the bar above it is where clicks add stops. The edit is 30
  // high, so the drag ends 50 pixels below it.
  MoveTo(edit, 52, 26);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  testsupport::RunLoopAfterInput(60);
  MoveTo(edit, 52, 50);
  MoveTo(edit, 52, 80);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  EXPECT_TRUE(stops(2)) << "dragged off";
  // With the dragged stop gone, none is current.
  EXPECT_EQ(edit->CurrentPoint(), -1);

  ClickAt(edit, 148, 10);
  ASSERT_TRUE(stops(3));
  // The stop just added at x = 148, three quarters along, is the current one, so it is the one
  // deleted.
  Key("Delete");
  EXPECT_TRUE(stops(2)) << "deleted";
  ClickAt(edit, 5, 26);
  EXPECT_EQ(edit->CurrentPoint(), 0);
  Key("Delete");
  // Nothing should happen here, so there is no condition to wait for; the loop just runs long
  // enough for the key to arrive.
  RunLoopFor(100);
  EXPECT_EQ(points.Count(), 2) << "the last two stay";
}

TEST_F(PackWindow, DropTarget_FilesDroppedFromAnotherProgramAreReported) {
  testsupport::TempDir dir;
  // The accented name is escaped in the URI and must come back as the same UTF-8 path.
  const std::string a = (dir / "\xC3\xA9t\xC3\xA9.png").string(), b = (dir / "two.jpg").string();
  gchar* ua = g_filename_to_uri(a.c_str(), nullptr, nullptr);
  gchar* ub = g_filename_to_uri(b.c_str(), nullptr, nullptr);
  const std::string ready = (dir / "ready").string();
  testsupport::Background source({LUMI_DRAG_SOURCE, "800", "600", ready, ua, ub});
  g_free(ua);
  g_free(ub);
  // The file appears once the other program is ready; a drag begun earlier would find nothing to
  // take hold of.
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(ready); }, 10000));
  RunLoopFor(100);
  ASSERT_EQ(Xdotool({"mousemove", "--sync", "840", "640"}), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  const TvxPoint to = OnScreen(Target, 70, 40);
  // Moved in twelve steps with the loop running between them, so that this window can answer the
  // drag on its way. The last step gives 840 + (to.X - 840), exactly the target.
  for (int step = 1; step <= 12; ++step) {
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(840 + (int(to.X) - 840) * step / 12),
                       std::to_string(640 + (int(to.Y) - 640) * step / 12)}),
              0);
    RunLoopFor(40);
  }
  // Released only once the target has seen the drag, otherwise the button could go up before the
  // drop is accepted.
  ASSERT_TRUE(RunLoopUntil([&] { return Target->IsDragOver(); }));
  // While the files hover, the frame shows the style's highlight.
  Shot([&](const testsupport::Screenshot& S) { EXPECT_EQ(S.Pixels[size_t(151) * W + 80], Orange); });
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !Dropped.empty(); }));
  // Both files, in the order the source gave them.
  EXPECT_EQ(Dropped, (std::vector<std::string>{a, b}));
  EXPECT_FALSE(Target->IsDragOver());
}

TEST_F(PackWindow, Inspector_ShowsTheLiveObjectsProperties_AndChangesThemAsTypedAndClicked) {
  const int widthRow = Inspector->RowOf("Width");
  ASSERT_GE(widthRow, 0);
  auto* width = dynamic_cast<TvxNumberBox*>(Inspector->RowEditor(widthRow));
  ASSERT_NE(width, nullptr);
  // The click is a real one at a place on the screen, so the editor has to be scrolled into view
  // first.
  Inspector->ScrollInView(width);
  RunLoopFor(100);
  EXPECT_EQ(width->Value(), 100);
  ClickAt(width, 20, 10);
  // Selects the old 100, so that the typed 160 replaces it; Return then enters the value.
  Key("ctrl+a");
  ASSERT_EQ(Xdotool({"type", "--delay", "40", "160"}), 0);
  Key("Return");
  EXPECT_EQ(Card->Width(), 160);
  const testsupport::Screenshot shot = Shot([&](const testsupport::Screenshot& S) {
    // The card starts at 170. Column 320 is beyond its old right edge, 270, and inside the new
    // one, 330.
    EXPECT_EQ(S.Pixels[size_t(190) * W + 320], CardColor) << "the card is wider on the screen";
  });
  SaveShot(shot, "pack_window");
  // A click on the Visible row's box hides the card.
  auto* visible = dynamic_cast<TvxCheckBox*>(Inspector->RowEditor(Inspector->RowOf("Visible")));
  ASSERT_NE(visible, nullptr);
  Inspector->ScrollInView(visible);
  RunLoopFor(100);
  ClickAt(visible, 8, 10);
  EXPECT_FALSE(Card->Visible());
  // Column 200 in row 190 was inside the card, so the backdrop there shows that it is gone from
  // the screen.
  Shot([&](const testsupport::Screenshot& S) { EXPECT_EQ(S.Pixels[size_t(190) * W + 200], Backdrop); });
}

// The parameter chooses the look: true loads the light style, false keeps the built-in one.
class PackWindowPopup : public PackWindow, public ::testing::WithParamInterface<bool> {};

// Opened in each look, and screenshot for a person to look at; a button closes it with its answer, Esc with Cancel.
TEST_P(PackWindowPopup, MessagePopup_ShowsItsIconTextAndButtons_AButtonOrEscClosesIt) {
  const bool light = GetParam();
  if (light) {
    // Kept in the fixture, not in the test, because the style must outlive the test's body;
    // TearDown frees it.
    Container = new TvxResources(nullptr);
    ASSERT_TRUE(Container->ReadProgramResource("skinresource"));
    Scene->SetStyle(Container);
  }
  Question->Popup();
  // Open and visible are both awaited, since the screenshot and the clicks need the pop-up's own
  // window on the screen.
  ASSERT_TRUE(RunLoopUntil([&] { return Question->IsOpen() && Question->PopupForm()->Visible(); }));
  RunLoopFor(200);
  const std::vector<TvxButton*> buttons = Question->ButtonList();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_TRUE(buttons[0]->IsFocused()) << "Yes has the keys";
  const testsupport::Screenshot shot =
      testsupport::GrabWindowUntilPasses(Question->PopupForm()->Window().NativeId(), [&](const testsupport::Screenshot& S) {
        ASSERT_EQ(S.Width, int(Question->Width()));
        // The confirmation icon's blue disc, left of the text.
        const TvxRect icon = Question->Icon()->GetAbsoluteRect();
        // Taken 4 pixels in from the icon's left edge at half its height, on the disc but away
        // from its middle.
        const uint32_t disc = S.Pixels[size_t((icon.Top + icon.Bottom) / 2) * size_t(S.Width) + size_t(icon.Left + 4)];
        EXPECT_EQ(disc, 0xFF3A7BD5u);
      });
  SaveShot(shot, light ? "message_popup_light" : "message_popup");
  ClickAt(buttons[1], 20, 12);
  ASSERT_TRUE(RunLoopUntil([&] { return !Question->IsOpen(); }));
  // Button 1 is the second in the row of Yes, No and Cancel.
  EXPECT_EQ(Question->ModalResult(), mrNo);
  Question->Popup();
  ASSERT_TRUE(RunLoopUntil([&] { return Question->IsOpen() && Question->PopupForm()->Visible(); }));
  RunLoopFor(150);
  Key("Escape");
  ASSERT_TRUE(RunLoopUntil([&] { return !Question->IsOpen(); }));
  EXPECT_EQ(Question->ModalResult(), mrCancel);
  Question->Popup();
  ASSERT_TRUE(RunLoopUntil([&] { return Question->IsOpen() && Question->PopupForm()->Visible(); }));
  RunLoopFor(150);
  Key("Return");
  ASSERT_TRUE(RunLoopUntil([&] { return !Question->IsOpen(); }));
  // No button is clicked this time, so the answer also shows that the focus is back on Yes at a
  // new opening, although No was clicked before.
  EXPECT_EQ(Question->ModalResult(), mrYes) << "Return answers the focused first button";
}

// Names the two runs by their look, so a failure tells which style it came from.
INSTANTIATE_TEST_SUITE_P(Looks, PackWindowPopup, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Light" : "BuiltIn"; });

}  // namespace
