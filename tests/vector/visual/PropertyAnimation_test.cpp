// Property animations on a clock driven by hand: the values their targets' published properties hold at chosen
// times, path resolution, start from current, and targets freed while the animation lives.
#include "visual/PropertyAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/CanvasQuartz.h"
#include "support/EngineClasses.h"
#include "support/TestScene.h"
#include "visual/KeyAnimation.h"
#include "visual/PathAnimation.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

// A visual object with the kinds of published values animations reach: a brush, a picture, a colour held as a
// number and a plain text. Its brush can be replaced by a new object, as a holder may do.
class TPainted : public TvxVisualObject {
  DECLARE_CLASS(TPainted, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TPainted>& c) {
    // These names are what the parts of an animation's path are matched with, regardless of case:
    // fill.COLOR finds Fill and then the brush's Color.
    c.Property("Fill", &TPainted::Fill, &TPainted::SetFill);
    c.Property("Picture", &TPainted::Picture, &TPainted::SetPicture);
    c.Property("Tint", &TPainted::Tint, &TPainted::SetTint);
    c.Property("Caption", &TPainted::Caption, &TPainted::SetCaption);
  }

 public:
  explicit TPainted(TComponent* AOwner) : TvxVisualObject(AOwner) {}
  TvxBrush& Fill() const { return *FFill; }
  // Copies the contents into the brush already held, so an animation aimed at that brush keeps its
  // target. ReplaceFill is the opposite: it destroys the old brush, and a plain pointer to it
  // would dangle.
  void SetFill(const TvxBrush& Value) { FFill->Assign(&Value); }
  void ReplaceFill() { FFill = std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF); }
  TvxBitmap& Picture() const { return *FPicture; }
  void SetPicture(const TvxBitmap& Value) { FPicture->Assign(&Value); }
  TvxColor Tint() const { return FTint; }
  void SetTint(TvxColor Value) { FTint = Value; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }

 private:
  // Never null: made with the object and only ever replaced by another new brush, which is why
  // Fill can dereference it without a check.
  std::unique_ptr<TvxBrush> FFill = std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF);
  std::unique_ptr<TvxBitmap> FPicture = std::make_unique<TvxBitmap>(1, 1);
  TvxColor FTint = 0;
  std::string FCaption;
};

}  // namespace

const TClassInfo& TPainted::StaticClassInfo() { return ClassInfoOf<TPainted>("TPainted"); }

namespace {

class PropertyAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene = new TTestScene(nullptr);
    Root = new TPainted(nullptr);
    Scene->AddObject(Root);
    Shape = Child(Root);
  }
  void TearDown() override {
    // Drops the clock so that the next test gets a new one starting at zero; tests that tick to
    // fixed readings such as 0.25 depend on it. It goes before the scene and the animations in it.
    FreeAniThread();
    Scene->Free();
  }
  TPainted* Child(TvxObject* AParent) {
    auto* o = new TPainted(nullptr);
    o->SetParent(AParent);
    return o;
  }
  // A linear run of one second under AParent, so that the clock's reading is the progress.
  template <class A>
  A* Make(TvxObject* AParent, const std::string& APath) {
    auto* a = new A(nullptr);
    a->SetDuration(1);
    // The path is resolved from the parent, not from the animation: Opacity under Shape means
    // Shape's opacity, and Parent.Opacity that of Root.
    a->SetPropertyName(APath);
    a->SetParent(AParent);
    return a;
  }
  // Moves the clock to the reading T (seconds since the first start).
  void TickTo(float T) {
    ASSERT_NE(AniThread(), nullptr);
    AniThread()->Advance(T);
  }

  TTestScene* Scene = nullptr;
  TPainted* Root = nullptr;
  TPainted* Shape = nullptr;
};

TEST_F(PropertyAnimationTest, ColourAnimationWritesTextIntoStringsAndNumbersIntoIntegers) {
  struct Case {
    const char* Path;
    std::function<TvxColor(TPainted*)> Read;
  };
  const Case cases[] = {
      {"Fill.Color", [](TPainted* P) { return P->Fill().ColorValue(); }},
      {"fill.COLOR", [](TPainted* P) { return P->Fill().ColorValue(); }},
      {"Tint", [](TPainted* P) { return P->Tint(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    auto* a = Make<TvxColorAnimation>(Shape, c.Path);
    a->SetStartValue("#FF808080");
    a->SetStopValue("#FFCCCCCC");
    a->Start();
    EXPECT_EQ(c.Read(Shape), 0xFF808080u);
    // The clock keeps running from case to case, so ticks are given relative to its last reading.
    // Halfway from 0x80 to 0xCC is 128 + 76 / 2 = 166, or 0xA6.
    TickTo(AniThread()->LastTime() + 0.5f);
    EXPECT_EQ(c.Read(Shape), 0xFFA6A6A6u);
    TickTo(AniThread()->LastTime() + 0.5f);
    EXPECT_EQ(c.Read(Shape), 0xFFCCCCCCu);
    EXPECT_FALSE(a->Running());
    a->Free();
  }
  // The text form of a string property is the engine's colour text.
  auto* a = Make<TvxColorAnimation>(Shape, "Caption");
  a->SetStopValue("red");
  // A run this short is over within Start, which writes the stop value without waiting for a tick.
  a->SetDuration(0.0001f);
  a->Start();
  EXPECT_EQ(Shape->Caption(), "#FFFF0000");
}

TEST_F(PropertyAnimationTest, NewColourAnimationsStartAndStopAtOpaqueWhite) {
  auto* a = new TvxColorAnimation(nullptr);
  EXPECT_EQ(a->StartValue(), "#FFFFFFFF");
  EXPECT_EQ(a->StopValue(), "#FFFFFFFF");
  EXPECT_FLOAT_EQ(a->Duration(), 0.2f);
  a->Free();
}

TEST_F(PropertyAnimationTest, DottedPathsWalkObjectPropertiesAndSkipPartsThatNameNone) {
  // "Parent.Opacity" reaches the grandparent of the animation; a part that names no object property is passed
  // over; an object property holding nothing leaves the animation without a target.
  struct Case {
    const char* Path;
    TvxVisualObject* Expected;
  };
  TPainted* grand = Root;
  // Width holds a number and not an object, so it is skipped like an unknown name. Root's own
  // Parent gives nothing, so the path with two Parent parts ends without a target and both
  // opacities stay at 1.
  const Case cases[] = {{"Opacity", Shape}, {"Parent.Opacity", grand}, {"NoSuchPart.Opacity", Shape},
                        {"Width.Opacity", Shape}, {"Parent.Parent.Opacity", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    // Both go back to 1 before each path, so the one that was not meant to move is told apart from
    // the one at 0.5, halfway from 0.25 to 0.75.
    for (TvxVisualObject* o : {static_cast<TvxVisualObject*>(grand), static_cast<TvxVisualObject*>(Shape)})
      o->SetOpacity(1);
    auto* a = Make<TvxFloatAnimation>(Shape, c.Path);
    a->SetStartValue(0.25f);
    a->SetStopValue(0.75f);
    a->Start();
    TickTo(AniThread()->LastTime() + 0.5f);
    EXPECT_EQ(a->Target(), c.Expected);
    EXPECT_FLOAT_EQ(grand->Opacity(), c.Expected == grand ? 0.5f : 1.f);
    EXPECT_FLOAT_EQ(Shape->Opacity(), c.Expected == Shape ? 0.5f : 1.f);
    a->Free();
  }
}

TEST_F(PropertyAnimationTest, StartFromCurrentReadsAPropertyOfAnAcceptedKindOnly) {
  Shape->Position().SetX(40);
  Shape->Fill().SetColorValue(0xFF102030);
  Shape->SetTint(0xFF405060);
  auto* f = Make<TvxFloatAnimation>(Shape, "Position.X");
  // Neither this nor the next can supply a number: Position has no Z and Caption is text. Their
  // start value must stay at the 7 set below.
  auto* missing = Make<TvxFloatAnimation>(Shape, "Position.Z");
  auto* wrongKind = Make<TvxFloatAnimation>(Shape, "Caption");
  auto* text = Make<TvxColorAnimation>(Shape, "Fill.Color");
  auto* number = Make<TvxColorAnimation>(Shape, "Tint");
  for (TvxFloatAnimation* a : {f, missing, wrongKind}) {
    a->SetStartValue(7);
    a->SetStartFromCurrent(true);
    a->Start();
  }
  for (TvxColorAnimation* a : {text, number}) {
    a->SetStartFromCurrent(true);
    a->Start();
  }
  EXPECT_FLOAT_EQ(f->StartValue(), 40);
  EXPECT_FLOAT_EQ(missing->StartValue(), 7);
  EXPECT_FLOAT_EQ(wrongKind->StartValue(), 7);
  EXPECT_EQ(text->StartValue(), "#FF102030");
  EXPECT_EQ(number->StartValue(), "#FF405060");
}

TEST_F(PropertyAnimationTest, InstantStyleRunsApplyTheStopValueAtStart) {
  auto* a = Make<TvxFloatAnimation>(Shape, "Margins.Top");
  a->SetDuration(0.0001f);
  a->SetStopValue(12);
  a->Start();
  EXPECT_FLOAT_EQ(Shape->Margins().Top(), 12);
  EXPECT_FALSE(a->Running());
}

TEST_F(PropertyAnimationTest, GradientAnimationMovesOnlyTheStopsBothValuesHave) {
  TvxGradient& target = Shape->Fill().Gradient();
  // Stops that come with a new gradient would be counted in, so all three gradients are emptied
  // before the wanted ones are added.
  target.Points().Clear();
  const TvxColor before[] = {0xFF000000, 0xFF000000, 0xFF123456};
  const float offsets[] = {0, 0.3f, 1};
  for (int i = 0; i < 3; ++i) {
    auto* p = static_cast<TvxGradientPoint*>(target.Points().Add());
    p->SetColorValue(before[i]);
    p->SetOffset(offsets[i]);
  }
  int changes = 0;
  Shape->Fill().Gradient().OnChanged = [&](TPersistent*) { ++changes; };
  auto* a = Make<TvxGradientAnimation>(Shape, "Fill.Gradient");
  for (TvxGradient* g : {&a->StartValue(), &a->StopValue()}) g->Points().Clear();
  for (TvxColor c : {0xFF000000u, 0xFF0000FFu})
    static_cast<TvxGradientPoint*>(a->StartValue().Points().Add())->SetColorValue(c);
  for (TvxColor c : {0xFF808080u, 0xFFFF00FFu})
    static_cast<TvxGradientPoint*>(a->StopValue().Points().Add())->SetColorValue(c);
  a->Start();
  // Start writes the first values and so may notify too; the count is reset to cover just one
  // tick.
  changes = 0;
  TickTo(AniThread()->LastTime() + 0.5f);
  // Half of 0x80 is 0x40. In the second stop red goes from 0 to 255, and 127.5 is cut to 127, or
  // 0x7F. The third has no counterpart in the start and stop values, so neither its colour nor its
  // offset changes.
  EXPECT_EQ(target.Points().GetPoint(0)->ColorValue(), 0xFF404040u);
  EXPECT_EQ(target.Points().GetPoint(1)->ColorValue(), 0xFF7F00FFu);
  EXPECT_EQ(target.Points().GetPoint(2)->ColorValue(), 0xFF123456u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(target.Points().GetPoint(i)->Offset(), offsets[i]);
  // Two stops changed in that tick, but the holder hears of it once.
  EXPECT_EQ(changes, 1);

  auto* fromCurrent = Make<TvxGradientAnimation>(Shape, "Fill.Gradient");
  fromCurrent->SetStartFromCurrent(true);
  fromCurrent->Start();
  ASSERT_EQ(fromCurrent->StartValue().Points().Count(), 3);
  EXPECT_EQ(fromCurrent->StartValue().Points().GetPoint(2)->ColorValue(), 0xFF123456u);
}

TEST_F(PropertyAnimationTest, RectAnimationMovesAllFourSidesOfTheBounds) {
  auto* a = Make<TvxRectAnimation>(Shape, "Margins");
  // The start value is left at zero on every side, so halfway gives {5, 10, 15, 20}.
  a->StopValue().SetRect({10, 20, 30, 40});
  a->Start();
  TickTo(AniThread()->LastTime() + 0.5f);
  EXPECT_EQ(Shape->Margins().GetRect(), (TvxRect{5, 10, 15, 20}));
  a->Free();

  Shape->Padding().SetRect({4, 4, 4, 4});
  auto* b = Make<TvxRectAnimation>(Shape, "Padding");
  b->SetStartFromCurrent(true);
  b->Start();
  EXPECT_EQ(b->StartValue().GetRect(), (TvxRect{4, 4, 4, 4}));
  // This run goes the other way, from the current 4 towards 0, and has lost a quarter by now: 3.
  TickTo(AniThread()->LastTime() + 0.25f);
  EXPECT_EQ(Shape->Padding().GetRect(), (TvxRect{3, 3, 3, 3}));
}

// The stop picture is scaled into the start picture's size and laid over it with the progress as opacity.
TEST_F(PropertyAnimationTest, BitmapAnimationCrossFadesAtTheStartPicturesSize) {
  // The fade is drawn, so a canvas has to be installed first; the other tests of this fixture
  // don't draw, and SetUp leaves it out.
  InstallQuartzCanvas();
  auto* a = Make<TvxBitmapAnimation>(Shape, "Picture");
  a->StartValue().SetSize(100, 100);
  a->StartValue().Clear(0xFFFF0000);
  a->StopValue().SetSize(200, 200);
  a->StopValue().Clear(0xFF0000FF);
  a->Start();
  ASSERT_EQ(Shape->Picture().Width(), 100);
  EXPECT_EQ(Shape->Picture().GetScanline(50)[50], 0xFFFF0000u);
  TickTo(AniThread()->LastTime() + 0.5f);
  ASSERT_EQ(Shape->Picture().Width(), 100);
  ASSERT_EQ(Shape->Picture().Height(), 100);
  // Blue at half opacity over opaque red gives about 127.5 for both and keeps alpha full; the
  // tolerance of 2 allows for the drawing's rounding.
  const uint32_t mid = Shape->Picture().GetScanline(50)[50];
  EXPECT_EQ(mid >> 24, 0xFFu);
  EXPECT_NEAR(double((mid >> 16) & 0xFF), 127.5, 2);
  EXPECT_EQ((mid >> 8) & 0xFF, 0u);
  EXPECT_NEAR(double(mid & 0xFF), 127.5, 2);
  EXPECT_EQ(a->PropertyName(), "Picture");
  TickTo(AniThread()->LastTime() + 0.5f);
  EXPECT_EQ(Shape->Picture().GetScanline(50)[50], 0xFF0000FFu);
}

// The object holding the animated property may go before the animation does: the animation then changes nothing
// (no write through a freed object) and a later start finds the property anew.
TEST_F(PropertyAnimationTest, AnimationsWhoseTargetIsFreedStopWritingAndFindItAgainOnTheNextStart) {
  auto* other = Child(Root);
  auto* grand = Child(Root);
  auto* holder = Child(grand);
  auto* up = Make<TvxFloatAnimation>(holder, "Parent.Opacity");
  // With a start of 0 and a stop of 1 over one second, the opacity equals the progress. Looping
  // keeps the run alive, so a value that stops changing is due to the lost target and not to the
  // end of the run.
  up->SetStopValue(1);
  up->SetLoop(true);
  up->Start();
  EXPECT_EQ(up->Target(), grand);
  auto* brush = Make<TvxColorAnimation>(Shape, "Fill.Color");
  brush->SetStopValue("#FF000000");
  brush->SetLoop(true);
  brush->Start();
  TickTo(0.25f);
  EXPECT_FLOAT_EQ(grand->Opacity(), 0.25f);

  // Takes the animation out of the subtree about to be freed, or it would go down with its target.
  // It still aims at grand until the next start.
  holder->SetParent(other);
  grand->Free();
  Shape->ReplaceFill();
  TickTo(0.5f);
  EXPECT_EQ(up->Target(), nullptr);
  EXPECT_EQ(brush->Target(), nullptr);
  // The new parent is not picked up in mid-run; the path is looked up again at Start.
  EXPECT_FLOAT_EQ(other->Opacity(), 1);
  EXPECT_EQ(Shape->Fill().ColorValue(), 0xFFFFFFFFu);

  up->Stop();
  up->Start();
  brush->Stop();
  brush->Start();
  EXPECT_EQ(up->Target(), other);
  EXPECT_EQ(brush->Target(), &Shape->Fill());
  // Both runs began at 0.5, so the progress is 0.25. White towards black loses 63.75, cut to 63,
  // which leaves 192, or 0xC0.
  TickTo(0.75f);
  EXPECT_FLOAT_EQ(other->Opacity(), 0.25f);
  EXPECT_EQ(Shape->Fill().ColorValue(), 0xFFC0C0C0u);
}

// Each animation written to a stream and read back holds what it held, and writes the same bytes again.
TEST_F(PropertyAnimationTest, ValuesAndGradientStopsAreWrittenAndReadBack) {
  testsupport::KnowEngineClasses();
  auto* colour = new TvxColorAnimation(nullptr);
  colour->SetPropertyName("Fill.Color");
  colour->SetStopValue("#80112233");
  auto* gradient = new TvxGradientAnimation(nullptr);
  // A new gradient already has two stops, so this is the third. The count of 3 after reading also
  // shows that the stored stops replace the fresh object's own two instead of joining them.
  static_cast<TvxGradientPoint*>(gradient->StopValue().Points().Add())->SetColorValue(0xFF445566);
  auto* number = new TvxFloatAnimation(nullptr);
  number->SetStartFromCurrent(true);
  number->SetStopValue(-3.5f);
  auto* rect = new TvxRectAnimation(nullptr);
  rect->StartValue().SetRect({1, 2, 3, 4});
  struct Case {
    TvxAnimation* Written;
    std::function<void(TvxObject*)> Check;
  };
  const Case cases[] = {
      {colour,
       [](TvxObject* O) {
         auto* a = dynamic_cast<TvxColorAnimation*>(O);
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->PropertyName(), "Fill.Color");
         EXPECT_EQ(a->StopValue(), "#80112233");
       }},
      {gradient,
       [](TvxObject* O) {
         auto* a = dynamic_cast<TvxGradientAnimation*>(O);
         ASSERT_NE(a, nullptr);
         ASSERT_EQ(a->StopValue().Points().Count(), 3);
         EXPECT_EQ(a->StopValue().Points().GetPoint(2)->ColorValue(), 0xFF445566u);
       }},
      {number,
       [](TvxObject* O) {
         auto* a = dynamic_cast<TvxFloatAnimation*>(O);
         ASSERT_NE(a, nullptr);
         EXPECT_TRUE(a->StartFromCurrent());
         EXPECT_FLOAT_EQ(a->StopValue(), -3.5f);
       }},
      {rect,
       [](TvxObject* O) {
         auto* a = dynamic_cast<TvxRectAnimation*>(O);
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->StartValue().GetRect(), (TvxRect{1, 2, 3, 4}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written->ClassName());
    TMemoryStream first;
    c.Written->SaveToBinStream(first);
    // Writing leaves the position at the end, and reading starts at the position.
    first.SetPosition(0);
    TvxObject* back = CreateObjectFromStream(nullptr, first);
    ASSERT_NE(back, nullptr);
    // The ASSERTs in a check leave only its lambda, so the comparison of bytes and both Free calls
    // still run.
    c.Check(back);
    TMemoryStream second;
    back->SaveToBinStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
    back->Free();
    c.Written->Free();
  }
}

TEST_F(PropertyAnimationTest, RegisteredUnderAnimationsAndMadeByName) {
  testsupport::KnowEngineClasses();
  const char* names[] = {"TvxColorAnimation",    "TvxGradientAnimation", "TvxFloatAnimation",
                         "TvxRectAnimation",     "TvxBitmapAnimation",   "TvxColorKeyAnimation",
                         "TvxFloatKeyAnimation", "TvxPathAnimation",     "TvxPathSwitcher"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    ASSERT_NE(FindClass(n), nullptr);
    bool listed = false;
    for (const auto& [category, cls] : ObjectClassList())
      if (cls->Name() == n) listed = listed || category == "Animations";
    EXPECT_TRUE(listed);
    TPersistent* made = FindClass(n)->Create(nullptr);
    // Create returns the common base, so the type is proved here before the unchecked cast below.
    // The object has no owner and must be freed by the test.
    ASSERT_NE(dynamic_cast<TvxAnimation*>(made), nullptr);
    static_cast<TvxAnimation*>(made)->Free();
  }
}

}  // namespace
