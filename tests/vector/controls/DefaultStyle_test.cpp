// The built-in style the program carries: read whole from the embedded resource, every entry found by name, the
// button, size grip and label entries as they must look, and a sheet of every entry in its states written as PNG
// for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/AngleButton.h"
#include "controls/BitmapButton.h"
#include "controls/Buttons.h"
#include "controls/CloseButton.h"
#include "controls/Control.h"
#include "controls/DropTarget.h"
#include "controls/ImageListBox.h"
#include "controls/Inspector.h"
#include "controls/Labels.h"
#include "controls/MessagePopup.h"
#include "controls/Panels.h"
#include "controls/PathButton.h"
#include "controls/PopupBox.h"
#include "controls/ResourceObjects.h"
#include "controls/Resources.h"
#include "controls/RoundButton.h"
#include "controls/ScrollBar.h"
#include "controls/SizeGrip.h"
#include "controls/ToolBars.h"
#include "foundation/FilterQuartz.h"
#include "model/Registry.h"
#include "support/EngineClasses.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/Animation.h"
#include "visual/Effect.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Path.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

// Names of the style's top-level entries, in the order in which they lie under its root. The order
// matters: one test compares the list element by element with the root's children.
// "droptargetstyle" stands in it twice because the style holds two entries of that name, and
// "grad" is a brush rather than something a control can wear, so the tests that walk the list
// treat it apart. An entry added to the style, moved or renamed needs the same change here and in
// the expected count of 110.
const char* const kEntryNames[] = {
    "thumbbarstyle", "scrollbarvtrackstyle", "scrollbarhtrackstyle", "scrollbarleftbutton", "scrollbarrightbutton",
    "scrollbartopbutton", "scrollbarbottombutton", "hthumbstyle", "vthumbstyle", "trackstyle", "trackbarstyle",
    "scrollbarstyle", "smallscrollbarhtrackstyle", "smallscrollbarvtrackstyle", "smallscrollbarstyle",
    "scrollboxstyle", "framedscrollboxstyle", "messagepopupstyle", "toolbuttonstyle", "toolpathbuttonstyle",
    "backgroundstyle", "panelstyle", "statusbarstyle", "toolbarstyle", "expandercheckboxstyle", "expanderstyle",
    "groupboxstyle", "imagecontrolstyle", "buttonstyle", "popupbuttonstyle", "roundbuttonstyle", "circlebuttonstyle",
    "colorbuttonstyle", "cornerbuttonstyle", "bitmapbuttonstyle", "pathbuttonstyle", "speedbuttonstyle",
    "anglebuttonstyle", "splitterstyle", "textboxstyle", "roundtextboxstyle", "spinboxstyle", "popupboxstyle",
    "memostyle", "numberboxstyle", "labelstyle", "valuelabelstyle", "listboxstyle", "listboxitemstyle",
    "imagelistboxitemstyle", "tabitemstyle", "checkboxstyle", "pathcheckboxstyle", "radiobuttonstyle",
    "progressbarstyle", "sizegripstyle", "combolistboxstyle", "comboboxstyle", "CloseButtonStyle",
    "expanderbuttonstyle", "treeviewstyle", "treeviewitemstyle", "treeviewexpanderbuttonstyle", "gridstyle",
    "tabcontrolstyle", "droptargetstyle", "hudtrackbarstyle", "hudnumberboxstyle", "hudtextboxstyle",
    "hudroundtextboxstyle", "hudspinboxstyle", "hudmemostyle", "hudscrollbarstyle", "hudwindowstyle",
    "hudSizeGripStyle", "hudCloseButtonStyle", "hudlabelstyle", "hudbuttonstyle", "hudroundbuttonstyle",
    "hudcirclebuttonstyle", "hudcornerbuttonstyle", "hudcheckboxstyle", "hudradiobuttonstyle", "hudgroupboxstyle",
    "hudpopupboxstyle", "hudanglebuttonstyle", "hudthumbbarstyle", "hudscrollbarvtrackstyle",
    "hudscrollbarhtrackstyle", "hudscrollbarleftbutton", "hudscrollbarrightbutton", "hudscrollbartopbutton",
    "hudscrollbarbottombutton", "grad", "hudhthumbstyle", "hudvthumbstyle", "hudcomboboxstyle",
    "hudcombolistboxstyle", "hudtrackstyle", "hudtabcontrolstyle", "hudtabitemstyle", "hudstatusbarstyle",
    "hudpanelstyle", "hudlistboxstyle", "hudlistboxitemstyle", "droptargetstyle", "iconconfirmation",
    "iconinformation", "iconwarning", "iconerror"};

// A control that takes any entry by Resource, and carries the states the entries' triggers test.
class TvxSample : public TvxControl {
  // The class info is defined below, after the unnamed namespace closes, and the fixture registers
  // the class before it loads the style.
  DECLARE_CLASS(TvxSample, TvxControl)
  static void DescribeClass(TClassBuilder<TvxSample>& c) {
    // Published under the same names the trigger texts use, such as "IsPressed=true", so that a
    // trigger can be tested against the sample by property name.
    c.Property("IsPressed", &TvxSample::IsPressed);
    c.Property("IsChecked", &TvxSample::IsChecked);
    c.Property("IsSelected", &TvxSample::IsSelected);
  }

 public:
  // Focusable, because the sheet calls EnterFocus on a sample to show its focused look.
  explicit TvxSample(TComponent* AOwner) : TvxControl(AOwner) { SetCanFocused(true); }
  bool IsPressed() const { return FPressed; }
  bool IsChecked() const { return FChecked; }
  bool IsSelected() const { return FSelected; }
  // Sets the named state as the controls do: the field, then the triggers that mention it.
  void SetState(const std::string& AName) {
    // States are only ever switched on, so a sample that has been given one is not brought back to
    // rest; the sheet makes a new sample for each state instead. A name other than these three
    // changes no field but still goes to the triggers.
    if (AName == "IsPressed") FPressed = true;
    if (AName == "IsChecked") FChecked = true;
    if (AName == "IsSelected") FSelected = true;
    // The field has to be set by now: a trigger such as "IsMouseOver=false;IsPressed=true" depends
    // on the property's value, not just on the name passed here. Animations and effects are
    // started by separate calls, and an entry like the button has both, colour animations for
    // hover and press and a glow for focus.
    StartTriggerAnimation(this, AName);
    ApplyTriggerEffect(this, AName);
  }

 private:
  bool FPressed = false;
  bool FChecked = false;
  bool FSelected = false;
};

// Runs every animation under AObject to its end, as the clock would given the time.
void Settle(TvxObject* AObject) {
  // Goes through the whole tree below AObject, since an entry's animations hang under its parts,
  // as the button's do under its background. AObject itself is not looked at. An animation that is
  // not running is left as it is.
  AObject->ForEachChild([](TvxObject* c) {
    if (auto* a = dynamic_cast<TvxAnimation*>(c); a && a->Running()) a->Stop();
    Settle(c);
  });
}

// The trigger texts of every animation and effect under AObject, one after another.
std::string TriggersUnder(TvxObject* AObject) {
  // The result is a flat text to search in, for example
  // "IsMouseOver=true;IsPressed=false|IsFocused=true|". The bar keeps two neighbouring triggers
  // from running together. A child's own trigger comes before those of its descendants, and an
  // empty trigger adds a bare bar.
  std::string all;
  AObject->ForEachChild([&](TvxObject* c) {
    if (auto* a = dynamic_cast<TvxAnimation*>(c)) all += a->Trigger() + "|";
    if (auto* e = dynamic_cast<TvxEffect*>(c)) all += e->Trigger() + "|";
    all += TriggersUnder(c);
  });
  return all;
}

// Looks at direct children only and compares names exactly, capitals included, so
// "hudSizeGripStyle" is not found as "hudsizegripstyle". Of two children with the same name the
// first wins, which the tests expect of the style lookup too. Gives nullptr when there is no
// match, so callers assert before they use the result.
TvxObject* ChildNamed(TvxObject* AParent, const std::string& AName) {
  for (int i = 0; i < AParent->GetChildrenCount(); ++i)
    if (AParent->GetChild(i)->ResourceName() == AName) return AParent->GetChild(i);
  return nullptr;
}

// Direct children whose class name is exactly AClass, in child order; an object of a derived class
// does not count. The order lets the button test compare its triggers as a list.
std::vector<TvxObject*> ChildrenOf(TvxObject* AParent, const std::string& AClass) {
  std::vector<TvxObject*> found;
  for (int i = 0; i < AParent->GetChildrenCount(); ++i)
    if (AParent->GetChild(i)->ClassName() == AClass) found.push_back(AParent->GetChild(i));
  return found;
}

// Reads a property as text by its published name, and a dotted path such as "Fill.Color" reaches
// into a sub-object. Colours come back as "#AARRGGBB". AObject is dereferenced at once, so it must
// not be null.
std::string Prop(TvxObject* AObject, const char* APath) { return GetPropValue(*AObject, APath).AsString(); }
// The same for numbers. Sizes are compared exactly, while fractions such as 0.2 are compared with
// a tolerance, as they need not survive storage and conversion to double bit for bit.
double Num(TvxObject* AObject, const char* APath) { return GetPropValue(*AObject, APath).AsFloat(); }

// Gives each test a freshly loaded style, so the tags some tests write on its entries do not reach
// the next one. Root is borrowed: the default style owns it and TearDown frees it. It is null when
// the style could not be read, which is why the tests assert on it first.
class DefaultStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order counts: the classes are registered and the PNG filter installed before the style
    // is loaded, because reading it creates objects by class name and decodes pictures. The style
    // already in place is freed first, so that the load starts from nothing.
    testsupport::KnowEngineClasses();
    RegisterClasses({&TvxSample::StaticClassInfo()});
    InstallQuartzFilter();  // the size grips' pictures are PNG
    SetProgramResourceProc(nullptr);
    FreeDefaultStyle();
    LoadDefaultStyle();
    Root = DefaultStyle();
  }
  void TearDown() override { FreeDefaultStyle(); }

  TvxObject* Root = nullptr;
};

}  // namespace

// Defined outside the unnamed namespace, which C++ allows for a member of a class declared in it,
// as the namespace's names are visible in the rest of the file.
const TClassInfo& TvxSample::StaticClassInfo() { return ClassInfoOf<TvxSample>("TvxSample"); }

TEST_F(DefaultStyleTest, ReadsWhole_AsADarkSheetHoldingTheEntriesInTheirOrder) {
  ASSERT_NE(Root, nullptr) << "the embedded style did not read";
  // Counts both entries called "droptargetstyle".
  EXPECT_EQ(Root->GetChildrenCount(), 110);
  EXPECT_EQ(Root->ClassName(), "TvxBackground");
  EXPECT_EQ(Num(Root, "Width"), 548);
  EXPECT_EQ(Num(Root, "Height"), 547);
  EXPECT_EQ(Prop(Root, "Fill.Color"), "#FF2B2B2B");
  // Comparing whole vectors checks names, order and length together, and a failure prints both
  // lists.
  std::vector<std::string> names;
  for (int i = 0; i < Root->GetChildrenCount(); ++i) names.push_back(Root->GetChild(i)->ResourceName());
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kEntryNames), std::end(kEntryNames)));

  auto* grad = dynamic_cast<TvxBrushObject*>(ChildNamed(Root, "grad"));
  ASSERT_NE(grad, nullptr);
  EXPECT_EQ(grad->Brush().Style(), vgBrushGradient);
  EXPECT_EQ(grad->Brush().Gradient().Points().Count(), 4);
  // Splits the colour into its channels: a point passes when red, green and blue are equal and
  // below 0x60, so 0xFF303030 passes with 48 in all three. The alpha byte is not looked at.
  for (int i = 0; i < 4; ++i) {
    const TvxColor c = grad->Brush().Gradient().Points().GetPoint(i)->ColorValue();
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    EXPECT_TRUE(r == g && g == b && r < 0x60) << std::hex << c;  // dark grey
  }
}

TEST_F(DefaultStyleTest, EveryEntry_IsFoundByTheLookup_TheFirstOfTwoSameNamesWinning) {
  ASSERT_NE(Root, nullptr);
  auto* scene = new testsupport::TTestScene(nullptr);
  for (const char* name : kEntryNames) {
    SCOPED_TRACE(name);
    // A brush has no size or children to compare and no control wears it, so it is asked for
    // directly by name.
    if (std::string(name) == "grad") {
      TvxObject* found = FindResourceObject("grad");
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->ClassName(), "TvxBrushObject");
      continue;
    }
    // Made without an owner, so the loop itself has to take it out of the scene and free it before
    // the next name.
    auto* c = new TvxSample(nullptr);
    c->SetBounds(0, 0, 80, 30);
    scene->AddObject(c);
    c->SetResource(name);
    // ChildNamed gives the first entry of that name, so for the second "droptargetstyle" in the
    // list the expected entry is again the first one. Class and number of children are compared,
    // not the pointer.
    TvxObject* entry = ChildNamed(Root, name);
    ASSERT_NE(c->StyleObject(), nullptr);
    EXPECT_EQ(c->StyleObject()->ClassName(), entry->ClassName());
    EXPECT_EQ(c->StyleObject()->GetChildrenCount(), entry->GetChildrenCount());
    scene->RemoveObject(c);
    c->Free();
  }
  // The second "droptargetstyle" is a bare frame; the first has a caption too.
  std::vector<TvxObject*> dropTargets;
  // ChildNamed would stop at the first match, so the two entries are gathered by hand.
  for (int i = 0; i < Root->GetChildrenCount(); ++i)
    if (Root->GetChild(i)->ResourceName() == "droptargetstyle") dropTargets.push_back(Root->GetChild(i));
  ASSERT_EQ(dropTargets.size(), 2u);
  // The check below tells the two entries apart by their number of children, so it would prove
  // nothing if the numbers were equal.
  ASSERT_NE(dropTargets[0]->GetChildrenCount(), dropTargets[1]->GetChildrenCount());
  auto* c = new TvxSample(nullptr);
  scene->AddObject(c);
  c->SetResource("droptargetstyle");
  ASSERT_NE(c->StyleObject(), nullptr);
  EXPECT_EQ(c->StyleObject()->GetChildrenCount(), dropTargets[0]->GetChildrenCount());
  scene->Free();
}

// The controls pick their parts out by these names only; a misspelt part would leave a control without it.
TEST_F(DefaultStyleTest, PartsInsideEntries_UseTheNamesControlsAskFor_AndContentIsAlwaysAContentPlaceholder) {
  ASSERT_NE(Root, nullptr);
  // The part names allowed inside entries. A style that brings in a new part name fails here until
  // the name is added, which is the moment to make sure a control really asks for it by that
  // spelling.
  const std::vector<std::string> known = {
      "background", "text", "content", "selection", "thumb", "vscrollbar", "hscrollbar", "foreground",
      "vsmallscrollbar", "hsmallscrollbar", "sizegrip", "checkmark", "htrack", "vtrack", "image", "leftbutton",
      "rightbutton", "topbutton", "bottombutton", "pathowner", "path", "button", "tick", "minusbutton", "plusbutton",
      "check", "checkbox", "fill", "tracktext", "grip", "textborder", "hindicator", "vindicator", "back", "shadow",
      "caption", "stroke", "close"};
  int contents = 0;
  // A std::function, since the lambda has to call itself. AEntry stays the name of the top-level
  // entry all the way down, so a failure tells which entry holds the bad part however deep it
  // lies.
  std::function<void(TvxObject*, const std::string&)> walk = [&](TvxObject* O, const std::string& AEntry) {
    O->ForEachChild([&](TvxObject* c) {
      const std::string& n = c->ResourceName();
      // Objects without a name are passed over but still walked into, because named parts may lie
      // below them.
      if (!n.empty()) {
        EXPECT_TRUE(std::find(known.begin(), known.end(), n) != known.end()) << AEntry << " has a part " << n;
        if (n == "content") {
          ++contents;
          EXPECT_EQ(c->ClassName(), "TvxContent") << AEntry;
          if (auto* v = dynamic_cast<TvxVisualObject*>(c)) {
            EXPECT_EQ(v->Align(), vaContents) << AEntry;
          }
        }
      }
      walk(c, AEntry);
    });
  };
  for (int i = 0; i < Root->GetChildrenCount(); ++i) walk(Root->GetChild(i), Root->GetChild(i)->ResourceName());
  // Without this the checks on content parts would pass unnoticed if the walk met none.
  EXPECT_GT(contents, 0);
}

TEST_F(DefaultStyleTest, ButtonEntry_IsTheGradientFaceWithFourStateAnimationsATextAndAFocusGlow) {
  ASSERT_NE(Root, nullptr);
  TvxObject* button = ChildNamed(Root, "buttonstyle");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->ClassName(), "TvxLayout");
  EXPECT_EQ(Num(button, "Width"), 73);
  EXPECT_EQ(Num(button, "Height"), 26);

  TvxObject* back = ChildNamed(button, "background");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ClassName(), "TvxRectangle");
  EXPECT_EQ(GetPropValue(*back, "Align").AsInteger(), vaContents);
  EXPECT_EQ(Num(back, "xRadius"), 3);
  EXPECT_EQ(Num(back, "yRadius"), 3);
  auto* rect = dynamic_cast<TvxRectangle*>(back);
  ASSERT_NE(rect, nullptr);
  const TvxGradient& g = rect->Fill().Gradient();
  EXPECT_EQ(rect->Fill().Style(), vgBrushGradient);
  ASSERT_EQ(g.Points().Count(), 2);
  EXPECT_EQ(g.Points().GetPoint(0)->ColorValue(), 0xFF505050u);
  EXPECT_EQ(g.Points().GetPoint(1)->ColorValue(), 0xFF303030u);
  EXPECT_EQ(g.StartPosition().X(), g.StopPosition().X());  // top to bottom
  EXPECT_LT(g.StartPosition().Y(), g.StopPosition().Y());
  EXPECT_EQ(Prop(back, "Stroke.Color"), "#FF222222");
  // Collected in child order, so the comparison below also fixes the order of the animations. The
  // four triggers are the four combinations of hovered and pressed, so whatever the two states
  // are, exactly one of them matches.
  std::vector<std::string> triggers;
  for (TvxObject* a : ChildrenOf(back, "TvxColorAnimation")) {
    EXPECT_EQ(Prop(a, "PropertyName"), "Fill.Color");
    EXPECT_NEAR(Num(a, "Duration"), 0.2, 1e-6);
    triggers.push_back(Prop(a, "Trigger"));
  }
  EXPECT_EQ(triggers, (std::vector<std::string>{"IsMouseOver=true;IsPressed=false", "IsMouseOver=false;IsPressed=false",
                                                "IsMouseOver=false;IsPressed=true", "IsMouseOver=true;IsPressed=true"}));

  TvxObject* text = ChildNamed(button, "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->ClassName(), "TvxText");
  EXPECT_EQ(GetPropValue(*text, "Align").AsInteger(), vaClient);
  auto* t = dynamic_cast<TvxText*>(text);
  // Compared as one vector, left, top, right, bottom, so a failure shows all four margins at once.
  EXPECT_EQ((std::vector<float>{t->Padding().Left(), t->Padding().Top(), t->Padding().Right(), t->Padding().Bottom()}),
            (std::vector<float>{5, 2, 5, 2}));
  EXPECT_EQ(Prop(text, "Fill.Color"), "#FFE0E0E0");
  EXPECT_FALSE(GetPropValue(*text, "WordWrap").AsBoolean());

  // The glow hangs on the entry itself, not on its background. It is disabled as stored, so a
  // resting button has none, and its trigger names the focus state.
  const std::vector<TvxObject*> glows = ChildrenOf(button, "TvxGlowEffect");
  ASSERT_EQ(glows.size(), 1u);
  EXPECT_FALSE(GetPropValue(*glows[0], "Enabled").AsBoolean());
  EXPECT_EQ(Prop(glows[0], "Trigger"), "IsFocused=true");
  EXPECT_EQ(Prop(glows[0], "GlowColor"), "#FFF69E2D");
  EXPECT_NEAR(Num(glows[0], "Softness"), 0.2, 1e-6);
  EXPECT_NEAR(Num(glows[0], "Opacity"), 0.9, 1e-6);
}

TEST_F(DefaultStyleTest, SizeGripAndLabelEntries_AreALayoutAroundOneCentredPictureAndOneLightText) {
  ASSERT_NE(Root, nullptr);
  TvxObject* grip = ChildNamed(Root, "sizegripstyle");
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->ClassName(), "TvxLayout");
  EXPECT_EQ(Num(grip, "Width"), 23);
  EXPECT_EQ(Num(grip, "Height"), 23);
  ASSERT_EQ(grip->GetChildrenCount(), 1);
  auto* picture = dynamic_cast<TvxImage*>(grip->GetChild(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Num(picture, "Width"), 11);
  EXPECT_EQ(Num(picture, "Height"), 11);
  EXPECT_EQ(picture->Align(), vaCenter);
  EXPECT_EQ(picture->WrapMode(), vgImageOriginal);
  EXPECT_EQ(picture->Bitmap().Width(), 11);  // a grip drawn in, not an empty picture
  EXPECT_EQ(picture->Bitmap().Height(), 11);

  TvxObject* label = ChildNamed(Root, "labelstyle");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->ClassName(), "TvxLayout");
  EXPECT_EQ(Num(label, "Width"), 49);
  EXPECT_EQ(Num(label, "Height"), 20);
  ASSERT_EQ(label->GetChildrenCount(), 1);
  EXPECT_EQ(label->GetChild(0)->ClassName(), "TvxText");
  EXPECT_EQ(label->GetChild(0)->ResourceName(), "text");
  EXPECT_EQ(Prop(label->GetChild(0), "Fill.Color"), "#FFE0E0E0");
}

// Each ready-made control, HUD ones included, wears the entry named after its class, not its parent's.
TEST_F(DefaultStyleTest, ReadyControls_EachWearTheEntryNamedAfterItsClass) {
  ASSERT_NE(Root, nullptr);
  // Numbers the entries so that a control's style object can be traced to the entry it came from:
  // the tag travels with it, while a name or class could be shared by two entries. Counting starts
  // at 1, so no entry carries 0. "panelstyle", at index 21, gets 22.
  for (int i = 0; i < Root->GetChildrenCount(); ++i) Root->GetChild(i)->SetTag(i + 1);
  const struct {
    TvxControl* (*Make)();
    const char* Entry;
  } cases[] = {
      {[]() -> TvxControl* { return new TvxPanel(nullptr); }, "panelstyle"},
      {[]() -> TvxControl* { return new TvxLabel(nullptr); }, "labelstyle"},
      {[]() -> TvxControl* { return new TvxValueLabel(nullptr); }, "valuelabelstyle"},
      {[]() -> TvxControl* { return new TvxSpeedButton(nullptr); }, "speedbuttonstyle"},
      {[]() -> TvxControl* { return new TvxToolBar(nullptr); }, "toolbarstyle"},
      {[]() -> TvxControl* { return new TvxToolButton(nullptr); }, "toolbuttonstyle"},
      {[]() -> TvxControl* { return new TvxStatusBar(nullptr); }, "statusbarstyle"},
      {[]() -> TvxControl* { return new TvxSizeGrip(nullptr); }, "sizegripstyle"},
      {[]() -> TvxControl* { return new TvxHudPanel(nullptr); }, "hudpanelstyle"},
      {[]() -> TvxControl* { return new TvxHudLabel(nullptr); }, "hudlabelstyle"},
      {[]() -> TvxControl* { return new TvxHudButton(nullptr); }, "hudbuttonstyle"},
      // No entry of its own: the lookup goes on to its parent class's.
      {[]() -> TvxControl* { return new TvxHudSpeedButton(nullptr); }, "speedbuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudCheckBox(nullptr); }, "hudcheckboxstyle"},
      {[]() -> TvxControl* { return new TvxHudRadioButton(nullptr); }, "hudradiobuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudStatusBar(nullptr); }, "hudstatusbarstyle"},
      {[]() -> TvxControl* { return new TvxHudSizeGrip(nullptr); }, "hudSizeGripStyle"},
      {[]() -> TvxControl* { return new TvxRoundButton(nullptr); }, "roundbuttonstyle"},
      {[]() -> TvxControl* { return new TvxCircleButton(nullptr); }, "circlebuttonstyle"},
      {[]() -> TvxControl* { return new TvxBitmapButton(nullptr); }, "bitmapbuttonstyle"},
      {[]() -> TvxControl* { return new TvxPathButton(nullptr); }, "pathbuttonstyle"},
      {[]() -> TvxControl* { return new TvxCornerButton(nullptr); }, "cornerbuttonstyle"},
      {[]() -> TvxControl* { return new TvxAngleButton(nullptr); }, "anglebuttonstyle"},
      {[]() -> TvxControl* { return new TvxBitmapStateButton(nullptr); }, "bitmapbuttonstyle"},
      {[]() -> TvxControl* { return new TvxPopupButton(nullptr); }, "popupbuttonstyle"},
      {[]() -> TvxControl* { return new TvxToolPathButton(nullptr); }, "toolpathbuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudAngleButton(nullptr); }, "hudanglebuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudRoundButton(nullptr); }, "hudroundbuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudCornerButton(nullptr); }, "hudcornerbuttonstyle"},
      {[]() -> TvxControl* { return new TvxHudCircleButton(nullptr); }, "hudcirclebuttonstyle"},
      {[]() -> TvxControl* { return new TvxDropTarget(nullptr); }, "droptargetstyle"},
      {[]() -> TvxControl* { return new TvxMessagePopup(nullptr); }, "messagepopupstyle"},
      {[]() -> TvxControl* { return new TvxInspector(nullptr); }, "framedscrollboxstyle"},
  };
  auto* scene = new testsupport::TTestScene(nullptr);
  for (const auto& c : cases) {
    TvxControl* control = c.Make();
    SCOPED_TRACE(control->ClassName());
    scene->AddObject(control);
    // Has the control look up its style now, without a paint. No resource name is set on it, so
    // the entry it ends up with follows from its class.
    control->ApplyResource();
    TvxObject* entry = ChildNamed(Root, c.Entry);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(control->StyleObject(), nullptr);
    EXPECT_EQ(control->StyleObject()->Tag(), entry->Tag());
    // Taken out of the scene before it is freed, so the scene is not left holding a dead child.
    scene->RemoveObject(control);
    control->Free();
  }
  scene->Free();
}

// The main window's light container has entries for some of the controls: those wear its entry, the HUD forms
// and the controls it has no entry for keep the built-in one.
TEST_F(DefaultStyleTest, ReadyControls_InTheLightContainer_WearItsEntryWhereItHasOne) {
  ASSERT_NE(Root, nullptr);
  auto* container = new TvxResources(nullptr);
  ASSERT_TRUE(container->ReadProgramResource("skinresource"));
  TvxObject* light = container->Root();
  ASSERT_NE(light, nullptr);
  // The two styles get separate tag ranges, the container's from 1000 up and the built-in one's
  // from 1 to 110, because both have entries of the same name. A tag therefore tells which style
  // an entry came from as well as which entry it is.
  for (int i = 0; i < light->GetChildrenCount(); ++i) light->GetChild(i)->SetTag(1000 + i);
  for (int i = 0; i < Root->GetChildrenCount(); ++i) Root->GetChild(i)->SetTag(i + 1);
  const struct {
    TvxControl* (*Make)();
    const char* Entry;
    bool Light;
  } cases[] = {
      {[]() -> TvxControl* { return new TvxRoundButton(nullptr); }, "roundbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxCircleButton(nullptr); }, "circlebuttonstyle", true},
      {[]() -> TvxControl* { return new TvxBitmapButton(nullptr); }, "bitmapbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxBitmapStateButton(nullptr); }, "bitmapbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxPathButton(nullptr); }, "pathbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxCornerButton(nullptr); }, "cornerbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxAngleButton(nullptr); }, "anglebuttonstyle", true},
      {[]() -> TvxControl* { return new TvxPopupButton(nullptr); }, "popupbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxToolPathButton(nullptr); }, "toolpathbuttonstyle", true},
      {[]() -> TvxControl* { return new TvxDropTarget(nullptr); }, "droptargetstyle", true},
      {[]() -> TvxControl* { return new TvxMessagePopup(nullptr); }, "messagepopupstyle", true},
      {[]() -> TvxControl* { return new TvxInspector(nullptr); }, "framedscrollboxstyle", true},
      {[]() -> TvxControl* { return new TvxHudAngleButton(nullptr); }, "hudanglebuttonstyle", false},
      {[]() -> TvxControl* { return new TvxHudRoundButton(nullptr); }, "hudroundbuttonstyle", false},
  };
  auto* scene = new testsupport::TTestScene(nullptr);
  // Set before any control is added, so that the lookups below go through the container first.
  scene->SetStyle(container);
  for (const auto& c : cases) {
    TvxControl* control = c.Make();
    SCOPED_TRACE(control->ClassName());
    scene->AddObject(control);
    control->ApplyResource();
    // Light says in which of the two styles the control's entry is expected. For the two HUD
    // buttons that is the built-in one, although the container is in place.
    TvxObject* entry = ChildNamed(c.Light ? light : Root, c.Entry);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(control->StyleObject(), nullptr);
    EXPECT_EQ(control->StyleObject()->Tag(), entry->Tag());
    scene->RemoveObject(control);
    control->Free();
  }
  // The scene was given the container as its style, so it goes first and the container after it.
  scene->Free();
  container->Free();
}

// Every entry in a sized control, once as it rests and once per state its triggers react to, with the entry's
// name in its text part; a hovered button must look lighter than a resting one.
TEST_F(DefaultStyleTest, Sheet_ShowsEveryEntryInItsStates_AndStatesLookDifferent) {
  ASSERT_NE(Root, nullptr);
  constexpr int kWidth = 1400, kHeight = 2000;
  auto* scene = new testsupport::TPaintScene(kWidth, kHeight);
  auto* sheet = new TvxRectangle(nullptr);
  sheet->SetBounds(0, 0, kWidth, kHeight);
  sheet->Fill().SetColorValue(0xFF2B2B2B);
  sheet->Stroke().SetStyle(vgBrushNone);
  scene->AddObject(sheet);

  // The empty name is the resting state. The others are property names as they appear in the
  // trigger texts.
  const std::vector<std::string> states = {"", "IsMouseOver", "IsPressed", "IsFocused", "IsChecked", "IsSelected"};
  float x = 8, y = 8, rowHeight = 0;
  std::vector<std::pair<TvxSample*, std::string>> shown;
  for (const char* name : kEntryNames) {
    if (std::string(name) == "grad") continue;
    TvxObject* entry = ChildNamed(Root, name);
    // Entries are drawn at their own size, held between 16 and 200 wide and 16 and 100 high, so a
    // tiny one can still be seen and a large one does not eat up the sheet. The button stays at 73
    // x 26.
    const float w = std::min<float>(std::max<float>(Num(entry, "Width"), 16), 200);
    const float h = std::min<float>(std::max<float>(Num(entry, "Height"), 16), 100);
    // Only the states the entry's triggers mention get a copy of their own.
    std::vector<std::string> own;
    // A state counts as mentioned when its name followed by "=" occurs, whether it is compared
    // with true or false. The resting state is always in, so each entry has at least one copy.
    const std::string triggers = TriggersUnder(entry);
    for (const std::string& s : states)
      if (s.empty() || triggers.find(s + "=") != std::string::npos) own.push_back(s);
    // The width of all copies with a gap of 6 after each and 4 to spare: four copies of a 73 wide
    // button need 4 * 79 + 4 = 320. An entry's copies are kept on one row, so the row is broken
    // beforehand if they would not fit.
    const float need = own.size() * (w + 6) + 4;
    if (x + need > kWidth) {
      x = 8;
      y += rowHeight + 10;
      rowHeight = 0;
    }
    for (const std::string& s : own) {
      auto* c = new TvxSample(sheet);
      c->SetParent(sheet);
      c->SetBounds(x, y, w, h);
      // The entry must be on before its text part can be looked up and before a state is set,
      // since the triggers sit on the entry's own objects.
      c->SetResource(name);
      // A resting copy shows the entry's name, the others their state without the leading "Is", so
      // "IsPressed" reads "Pressed". Entries without a text part stay blank.
      if (auto* t = dynamic_cast<TvxText*>(c->FindResource("text"))) t->SetText(Utf8ToUtf16(s.empty() ? std::string(name) : s.substr(2)));
      // Hover and focus go through the control's own handlers, which hold those states; the other
      // three are fields of the sample and go through SetState.
      if (s == "IsMouseOver") c->MouseEnter();
      else if (s == "IsFocused") c->EnterFocus();
      else if (!s.empty()) c->SetState(s);
      // Without this the picture would catch the animations at their start, and the states would
      // hardly differ from rest.
      Settle(c);
      // The key is entry and state, as in "buttonstyle:IsMouseOver"; a resting copy ends in the
      // bare colon.
      shown.push_back({c, std::string(name) + ":" + s});
      x += w + 6;
    }
    // The entry's name under its copies, so a reader of the sheet knows which is which.
    auto* caption = new TvxText(sheet);
    caption->SetParent(sheet);
    // By now x has moved past the copies, so their width is taken off again to start the caption
    // under the first one. It is at least 90 wide to leave room for a name under a narrow entry.
    caption->SetBounds(x - own.size() * (w + 6), y + h + 1, std::max<float>(need, 90), 13);
    caption->Fill().SetColorValue(0xFF8C8C8C);
    caption->Font().SetSize(8);
    caption->SetHorzTextAlign(vgTextAlignNear);
    caption->SetWordWrap(false);
    caption->SetText(Utf8ToUtf16(name));
    // Leaves room for the caption when it is wider than the copies. One copy 16 wide needs 26, so
    // x moves on by 22 and then 74, which puts the next entry 96 from the start, 6 past the 90
    // wide caption. For the button's 320 the plain gap of 10 is enough.
    x += std::max<float>(10, 90 - need + 10);
    // The caption starts 1 below the copies and is 13 high, hence 14.
    rowHeight = std::max(rowHeight, h + 14);
  }
  ASSERT_LT(y + rowHeight, kHeight) << "the sheet is too small for the entries";
  scene->PaintRoot(*sheet, {0, 0, kWidth, kHeight});
  const std::filesystem::path file = testsupport::OutputDir("style") / "defaultvxstyle.png";
  scene->Screen.SaveToFile(file.string());
  EXPECT_TRUE(std::filesystem::file_size(file) > 0);

  // The resting and hovered buttons, side by side: the face's top is lighter under the pointer.
  auto find = [&](const std::string& key) -> TvxSample* {
    // The first copy with that key, or nullptr, which the assertion below catches.
    for (auto& [c, k] : shown)
      if (k == key) return c;
    return nullptr;
  };
  TvxSample* rest = find("buttonstyle:");
  TvxSample* over = find("buttonstyle:IsMouseOver");
  ASSERT_TRUE(rest && over);
  // The face is a grey, so its lowest byte, blue, stands for the brightness. The point lies 12 in
  // from the left and 3 down, clear of the rounded corner of radius 3 and near the gradient's
  // lighter end.
  auto topGrey = [&](TvxSample* c) {
    const TvxRect r = c->GetAbsoluteRect();
    return scene->At(static_cast<int>(r.Left + 12), static_cast<int>(r.Top + 3)) & 255;
  };
  // The margin of 10 grey levels keeps a rounding difference from passing as a hover effect.
  EXPECT_GT(topGrey(over), topGrey(rest) + 10);
  scene->Free();
}

TEST_F(DefaultStyleTest, PhotoLists_TakeTheListEntryOfTheirLook_AndItemsShowTheNameBandOnlyWithShowFileName) {
  ASSERT_NE(Root, nullptr);
  // The middle of an empty list shows its entry's background.
  auto middleOf = [](TvxControl* AControl) {
    // Takes over the control it is given: it is painted alone in a scene of its own, then removed
    // and freed, so callers can pass a new object straight in. Removal comes first, as the scene
    // lives until the end of the lambda.
    testsupport::TPaintScene scene(120, 100);
    AControl->SetBounds(0, 0, 120, 100);
    scene.AddObject(AControl);
    scene.PaintRoot(*AControl, MakeRect(0, 0, 120, 100));
    const uint32_t pixel = scene.At(60, 50);
    scene.RemoveObject(AControl);
    AControl->Free();
    return pixel;
  };
  // The same pixel from a bare sample wearing the named entry, which gives the colour to expect
  // from a list that took that entry.
  auto entry = [&](const char* AName) {
    auto* sample = new TvxSample(nullptr);
    sample->SetResource(AName);
    return middleOf(sample);
  };
  const uint32_t plain = entry("listboxstyle"), hud = entry("hudlistboxstyle");
  // If both entries had the same colour in the middle, the four checks below could not tell which
  // one a list wears.
  ASSERT_NE(plain, hud);
  EXPECT_EQ(middleOf(new TvxImageListBox(nullptr)), plain);
  EXPECT_EQ(middleOf(new TvxHorzImageListBox(nullptr)), plain);
  EXPECT_EQ(middleOf(new TvxHudImageListBox(nullptr)), hud);
  EXPECT_EQ(middleOf(new TvxHudHorzImageListBox(nullptr)), hud);

  // A wide picture leaves the item's bottom free: the name band shows there, or the item's own background.
  for (const bool showName : {true, false}) {
    SCOPED_TRACE(showName ? "with names" : "without names");
    testsupport::TPaintScene scene(100, 300);
    auto* list = new TvxImageListBox(nullptr);
    list->SetBounds(0, 0, 100, 300);
    list->SetItemHeight(100);
    list->SetShowFileName(showName);
    scene.AddObject(list);
    // Twice as wide as high: fitted into an item 100 wide it can cover no more than about 50 of
    // the 100 rows, which leaves bare strips above and below for the pixel checks.
    TvxBitmap wide(200, 100);
    wide.Clear(0xFFFF0000);
    list->AddBitmap("/some/folder/wide.png", wide);
    scene.PaintRoot(*list, MakeRect(0, 0, 100, 300));
    TvxListBoxItem* item = list->ItemByIndex(0);
    auto* band = dynamic_cast<TvxVisualObject*>(item->FindResource("textborder"));
    auto* text = dynamic_cast<TvxText*>(item->FindResource("text"));
    ASSERT_NE(band, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(band->Visible(), showName);
    EXPECT_EQ(band->Align(), vaBottom);
    EXPECT_EQ(band->Height(), 16);
    // The caption is the file name without its folder, and it is set even when the band that
    // carries it is hidden.
    EXPECT_EQ(text->Text(), u"wide.png");
    // Pure red at this point shows that the picture itself was painted, so the comparisons below
    // are not made on an empty item.
    EXPECT_EQ(scene.At(50, 45), 0xFFFF0000u);
    // y 90 lies inside the band, y 2 above the picture.
    if (showName)
      EXPECT_NE(scene.At(50, 90), scene.At(50, 2));
    else
      EXPECT_EQ(scene.At(50, 90), scene.At(50, 2));
    scene.RemoveObject(list);
    list->Free();
  }
}
