// Styled controls: where a control's style comes from, what the installed copy looks like, when a style is applied
// again, what a failed installation leaves, and bindings between controls.
#include <gtest/gtest.h>

#include "StyleFixtures.h"
#include "foundation/CanvasQuartz.h"
#include "lumi_test_style.h"
#include "model/Registry.h"
#include "visual/Effect.h"

using testsupport::TTestScene;

// Lookup order, one source at a time: the Tag of the installed copy tells which tree it came from.

TEST_F(StyleTest, Lookup_HostContainerComesBeforeTheBuiltInStyle) {
  Scene->SetStyle(MakeContainer(StyleText({{"buttonstyle", 10}})));
  TvxProbe* p = AddProbe("buttonstyle");
  EXPECT_EQ(StyleTag(p), 10);
}

TEST_F(StyleTest, Lookup_BuiltInStyleServesANameTheContainerLacks_AlsoForTheFirstControlOfTheProcess) {
  ASSERT_EQ(DefaultStyle(), nullptr);
  Scene->SetStyle(MakeContainer(StyleText({{"other", 10}})));
  TvxProbe* p = AddProbe("ButtonStyle");  // names match in any letter case
  EXPECT_EQ(StyleTag(p), 1);
  ASSERT_NE(DefaultStyle(), nullptr);
  EXPECT_EQ(DefaultStyle()->ClassInfo().Name(), "TvxBackground");
}

TEST_F(StyleTest, Lookup_LiveStoredObjectsComeAfterBothTrees_AndTheCopyLosesItsResourceName) {
  auto* loose = new TvxRectangle(nullptr);
  loose->SetResourceName("liveonly");
  loose->SetTag(20);
  TvxProbe* p = AddProbe("LIVEONLY");
  EXPECT_EQ(StyleTag(p), 20);
  EXPECT_NE(p->StyleObject(), loose);
  EXPECT_EQ(p->StyleObject()->ResourceName(), "");
  // A transient object is never found: the name is unknown, and the class's style serves.
  loose->SetStored(false);
  p->SetResource("liveonly");
  EXPECT_EQ(StyleTag(p), 2);
  loose->Free();
}

TEST_F(StyleTest, Lookup_ClassNameStyle_ContainerFirst_AndAnUnknownResourceFallsBackToIt) {
  TvxProbe* plain = AddProbe("");
  EXPECT_EQ(StyleTag(plain), 2);  // TvxProbe: "probestyle" in the built-in style
  EXPECT_EQ(plain->StyleObject()->ResourceName(), "probestyle");
  TvxProbe* unknown = AddProbe("nosuchstyle");
  EXPECT_EQ(StyleTag(unknown), 2);

  auto* second = new TTestScene(nullptr);
  second->SetStyle(MakeContainer(StyleText({{"probestyle", 11}})));
  TvxProbe* hosted = AddProbe("", second);
  EXPECT_EQ(StyleTag(hosted), 11);
  second->Free();
}

TEST_F(StyleTest, Lookup_ParentClassStyleComesOnlyFromTheBuiltInStyle) {
  Scene->SetStyle(MakeContainer(StyleText({{"probestyle", 11}})));
  TvxProbeChild* child = AddProbe<TvxProbeChild>("");
  EXPECT_EQ(StyleTag(child), 2);  // "probechildstyle" nowhere; the container's "probestyle" is not asked
}

TEST_F(StyleTest, Lookup_NothingAnywhereLeavesNoCopy_AndAMissingBuiltInStyleIsLookedForAgain) {
  SetProgramResourceProc([](std::string_view) { return std::optional<std::span<const uint8_t>>(); });
  TvxProbe* p = AddProbe("buttonstyle");
  EXPECT_EQ(p->StyleObject(), nullptr);
  EXPECT_EQ(p->GetChildrenCount(), 0);
  EXPECT_EQ(DefaultStyle(), nullptr);
  SetProgramResourceProc(teststyle::FindResource);  // now it is there: the next lookup reads it
  TvxProbe* q = AddProbe("buttonstyle");
  EXPECT_EQ(StyleTag(q), 1);
  p->SetResource("buttonstyle");
  EXPECT_EQ(StyleTag(p), 1);
}

TEST_F(StyleTest, Lookup_AControlNeverCopiesItselfOrAnAncestorFromTheLiveObjects) {
  auto* outer = new TvxProbe(nullptr);
  outer->SetResourceName("selfstyle");
  outer->SetTag(30);
  Scene->AddObject(outer);
  auto* inner = new TvxProbe(outer);
  inner->SetParent(outer);
  // Rejected as a match, the name is unknown and the class's style serves.
  inner->SetResource("selfstyle");
  EXPECT_EQ(StyleTag(inner), 2);
  outer->SetResource("selfstyle");
  EXPECT_EQ(StyleTag(outer), 2);
  EXPECT_EQ(outer->GetChildrenCount(), 2);
}

TEST_F(StyleTest, InstalledCopy_IsChildZero_Transient_LockedThroughout_AndFollowsTheControlsSize) {
  TvxProbe* p = AddProbe("");
  auto* own = new TvxRectangle(p);
  own->SetParent(p);
  p->SetResource("buttonstyle");
  TvxVisualObject* copy = p->StyleObject()->GetVisual();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(p->GetChild(0), copy);
  EXPECT_EQ(p->GetChild(1), own);
  EXPECT_EQ(copy->Align(), vaContents);
  EXPECT_FALSE(copy->DesignHide());
  TvxObject* text = p->FindResource("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Parent(), copy);
  for (TvxObject* o : {static_cast<TvxObject*>(copy), text}) {
    EXPECT_FALSE(o->Stored());
    EXPECT_TRUE(o->GetVisual()->Locked());
  }
  EXPECT_EQ(copy->Width(), 100);
  EXPECT_EQ(copy->Height(), 40);
  p->SetBounds(0, 0, 150, 60);
  EXPECT_EQ(copy->Width(), 150);
  EXPECT_EQ(text->GetVisual()->Height(), 60);
  // Transient copies are never found by name, and are not written with the control.
  EXPECT_EQ(FindResourceObject("buttonstyle"), DefaultStyle()->FindResource("buttonstyle"));
  TMemoryStream written;
  p->SaveToStream(written);
  const std::string s = written.AsString();
  size_t objects = 0;
  for (size_t at = s.find("object TvxRectangle"); at != std::string::npos; at = s.find("object TvxRectangle", at + 1))
    ++objects;
  EXPECT_EQ(objects, 1u) << s;  // the control's own child only
}

TEST_F(StyleTest, SettingTheSameResourceAgain_InstallsAFreshCopy_AfterFreeingTheOld) {
  TvxProbe* p = AddProbe("buttonstyle");
  TWeak<TvxObject> first(p->StyleObject());
  p->SetResource("buttonstyle");
  EXPECT_FALSE(first);
  EXPECT_NE(p->StyleObject(), nullptr);
  EXPECT_EQ(p->StylesFreed, 1);
  EXPECT_EQ(p->GetChildrenCount(), 1);
}

TEST_F(StyleTest, StylesArePendingUntilThePaintOrFocus_AndLoadingOnlyMarksThem) {
  auto* p = new TvxProbe(nullptr);
  p->SetComponentState(csLoading, true);
  p->SetResource("buttonstyle");
  EXPECT_EQ(p->StyleObject(), nullptr);
  EXPECT_TRUE(p->StylePending());
  p->SetComponentState(csLoading, false);
  Scene->AddObject(p);
  p->BeforePaint();
  EXPECT_EQ(StyleTag(p), 1);
  EXPECT_FALSE(p->StylePending());
  TvxObject* copy = p->StyleObject();
  p->BeforePaint();  // nothing pending: the copy stays
  EXPECT_EQ(p->StyleObject(), copy);
}

TEST_F(StyleTest, NestedControlsAreStyledWithTheirContainer) {
  auto* outer = new TvxProbe(nullptr);
  Scene->AddObject(outer);
  auto* inner = new TvxProbe(outer);
  inner->SetParent(outer);
  outer->ApplyResource();
  EXPECT_EQ(StyleTag(inner), 2);
  EXPECT_EQ(StyleTag(outer), 2);
}

// A failure while installing: the host takes repaints again, and the copy that was not installed is gone.
TEST_F(StyleTest, InstallFailure_NeverLeavesTheHostLocked_NorAStrayCopy) {
  TvxProbe* p = AddProbe("buttonstyle");
  ASSERT_EQ(StyleTag(p), 1);
  TvxObject* first = p->StyleObject();
  const int live = ObjectListCount();

  p->ThrowInFreeStyle = true;
  p->SetComponentState(csLoading, true);  // a loading control locks its host while it swaps copies
  p->SetResource("buttonstyle");
  p->ApplyResource();
  p->SetComponentState(csLoading, false);
  EXPECT_FALSE(Scene->DisableUpdate);
  EXPECT_EQ(p->StyleObject(), first);  // the failed step left the old copy in place
  EXPECT_EQ(p->ComponentCount(), 1);
  EXPECT_EQ(ObjectListCount(), live);

  p->ThrowInFreeStyle = false;
  p->ThrowInApplyStyle = true;
  p->SetComponentState(csLoading, true);
  p->SetResource("builtinonly");
  p->ApplyResource();
  p->SetComponentState(csLoading, false);
  EXPECT_FALSE(Scene->DisableUpdate);
  EXPECT_EQ(StyleTag(p), 3);  // installed before ApplyStyle failed
}

TEST_F(StyleTest, StyleLockOfALoadingControl_IsRestoredToWhatItWas) {
  TvxProbe* p = AddProbe("");
  Scene->DisableUpdate = true;
  p->SetComponentState(csLoading, true);
  p->SetResource("buttonstyle");
  p->ApplyResource();
  p->SetComponentState(csLoading, false);
  EXPECT_TRUE(Scene->DisableUpdate);
  EXPECT_EQ(StyleTag(p), 1);
}

// Bindings

TEST_F(StyleTest, BoundControl_ShowsTheSourcesValueAtOnceAndAfterEveryChange_AndForgetsAFreedSource) {
  auto* source = new TvxProbeValue(nullptr);
  auto* label = new TvxProbeValue(nullptr);
  source->Value = TVariant(int64_t(42));
  label->SetBindingSource(source);
  EXPECT_EQ(label->Value.AsString(), "42");
  source->SetData(TVariant(int64_t(7)));
  EXPECT_EQ(label->Value.AsString(), "7");
  source->Free();
  EXPECT_EQ(label->BindingSource(), nullptr);
  label->Free();
}

TEST_F(StyleTest, FreedBoundControl_LeavesItsSourcesList) {
  auto* source = new TvxProbeValue(nullptr);
  auto* a = new TvxProbeValue(nullptr);
  auto* b = new TvxProbeValue(nullptr);
  a->SetBindingSource(source);
  b->SetBindingSource(source);
  a->Free();
  ASSERT_EQ(source->BoundControls().size(), 1u);
  EXPECT_EQ(source->BoundControls()[0], b);
  source->SetData(TVariant(int64_t(5)));
  EXPECT_EQ(b->Value.AsString(), "5");
  b->SetBindingSource(nullptr);
  EXPECT_TRUE(source->BoundControls().empty());
  source->Free();
  b->Free();
}

TEST_F(StyleTest, BindingCycles_AreRefused_AndARingBuiltByHandPushesOnce) {
  auto* a = new TvxProbeValue(nullptr);
  auto* b = new TvxProbeValue(nullptr);
  auto* c = new TvxProbeValue(nullptr);
  a->SetBindingSource(a);
  EXPECT_EQ(a->BindingSource(), nullptr);
  b->SetBindingSource(a);
  c->SetBindingSource(b);
  a->SetBindingSource(c);  // a <- c <- b <- a
  EXPECT_EQ(a->BindingSource(), nullptr);
  a->SetData(TVariant(int64_t(3)));
  EXPECT_EQ(c->Value.AsString(), "3");

  // Listing a control with itself goes round once, not for ever.
  a->Pushes = 0;
  a->AddBoundControl(a);
  EXPECT_EQ(a->Pushes, 1);
  for (auto* o : {a, b, c}) o->Free();
}

// Background

class BackgroundTest : public StyleTest {
 protected:
  void SetUp() override {
    StyleTest::SetUp();
    InstallQuartzCanvas();
    Scene->Canvas = Screen.Canvas();
  }
  void PaintScreen(TvxVisualObject* Root) {
    Scene->UpdateRects = {TvxRect{0, 0, 100, 100}};
    Screen.Canvas()->SetMatrix(Root->GetAbsoluteMatrix());
    Root->BeforePaint();
    Root->Paint();
    Root->AfterPaint();
    Root->PaintChildren();
  }
  uint32_t At(int X, int Y) const { return Screen.GetScanline(Y)[X]; }

  TvxBitmap Screen{100, 100};
};

TEST_F(BackgroundTest, ASolidFillPaintsTheFillAndHidesTheStyle_NoFillPaintsTheStyle) {
  auto* holder = new TvxProbe(nullptr);
  holder->SetBounds(0, 0, 100, 100);
  Scene->AddObject(holder);
  auto* b = new TvxBackground(holder);
  b->SetParent(holder);
  b->SetBounds(0, 0, 80, 80);
  b->SetResource("probestyle");  // a green rectangle
  ASSERT_EQ(StyleTag(b), 2);
  EXPECT_EQ(b->Fill().Style(), vgBrushNone);
  EXPECT_EQ(b->Fill().ColorValue(), 0xFFE0E0E0u);
  PaintScreen(b);
  EXPECT_EQ(At(40, 40), 0xFF00FF00u);

  b->Fill().SetStyle(vgBrushSolid);
  b->Fill().SetColorValue(0xFF0000FF);
  Screen.Clear(0);
  PaintScreen(b);
  EXPECT_EQ(At(40, 40), 0xFF0000FFu);
  EXPECT_EQ(At(90, 90), 0u);
  EXPECT_TRUE(b->StyleObject()->GetVisual()->Visible());  // hidden only while painting
}

namespace {
// A focus glow in small: an effect switched by its trigger.
class TvxProbeGlow : public TvxEffect {
  DECLARE_CLASS(TvxProbeGlow, TvxEffect)

 public:
  explicit TvxProbeGlow(TComponent* AOwner) : TvxEffect(AOwner) {}
  TvxPoint GetOffset() override { return {0, 0}; }
};
}  // namespace

const TClassInfo& TvxProbeGlow::StaticClassInfo() { return ClassInfoOf<TvxProbeGlow>("TvxProbeGlow"); }

TEST_F(StyleTest, AFocusedControlShowsItsNewStylesFocusEffectAtOnce) {
  RegisterClass(TvxProbeGlow::StaticClassInfo());
  Scene->SetStyle(MakeContainer(
      "object TvxBackground\n  object TvxRectangle\n    ResourceName = 'focusstyle'\n    HitTest = False\n"
      "    object TvxProbeGlow\n      Trigger = 'IsFocused=true'\n      Enabled = False\n    end\n  end\nend\n"));
  TvxProbe* focused = AddProbe("");
  TvxProbe* other = AddProbe("");
  focused->SetCanFocused(true);
  other->SetCanFocused(true);
  focused->EnterFocus();  // as the host does when it moves the focus
  ASSERT_TRUE(focused->IsFocused());
  for (TvxProbe* p : {focused, other}) {
    p->SetResource("focusstyle");
    ASSERT_NE(p->StyleObject(), nullptr);
    auto* glow = dynamic_cast<TvxProbeGlow*>(p->StyleObject()->GetChild(0));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->Enabled(), p == focused);
  }
}

// Content

TEST_F(StyleTest, ContentRealigningAlsoRealignsTheControlHoldingIt) {
  auto* holder = new TvxVisualObject(nullptr);
  holder->SetBounds(0, 0, 100, 40);
  Scene->AddObject(holder);
  auto* content = new TvxContent(holder);
  content->SetAlign(vaContents);
  content->SetParent(holder);
  auto* filler = new TvxRectangle(holder);
  filler->SetAlign(vaClient);
  filler->SetParent(holder);
  ASSERT_EQ(filler->Width(), 100);
  holder->SetSizeSilent(160, 40);  // a size change nobody laid out yet
  content->Realign();
  EXPECT_EQ(filler->Width(), 160);
  EXPECT_EQ(content->Width(), 160);
}
