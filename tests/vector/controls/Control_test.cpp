// Styled controls: where a control's style comes from, what the installed copy looks like, when a style is applied
// again, what a failed installation leaves, and bindings between controls.
#include <gtest/gtest.h>

#include "StyleFixtures.h"
#include "foundation/CanvasQuartz.h"
#include "lumi_test_style.h"
#include "model/Registry.h"
#include "support/PaintScene.h"
#include "visual/Effect.h"
#include "visual/Image.h"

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

// A paint styles the controls it paints and no others: each is styled as it first comes into view, not all at the
// host's first paint, and later frames find nothing to do.
TEST_F(StyleTest, APaintStylesTheControlsItReaches_TheRestWhenTheyAreFirstPainted) {
  auto* painter = new testsupport::TPaintScene(200, 200);
  auto* root = AddProbe("", painter);
  root->SetBounds(0, 0, 200, 200);
  auto child = [&](float X, float Y) {
    auto* c = new TvxProbe(root);
    c->SetBounds(X, Y, 40, 40);
    c->SetParent(root);
    return c;
  };
  TvxProbe* near = child(0, 0);
  TvxProbe* far = child(150, 150);
  auto* hidden = child(0, 0);
  hidden->SetVisible(false);
  painter->PaintRoot(*root, {0, 0, 50, 50});
  EXPECT_EQ(StyleTag(near), 2);
  EXPECT_EQ(painter->At(20, 20), 0xFF00FF00u);  // its style drawn in the same paint
  for (TvxProbe* p : {far, hidden}) {
    EXPECT_TRUE(p->StylePending());
    EXPECT_EQ(p->StyleObject(), nullptr);
  }
  painter->PaintRoot(*root, {140, 140, 200, 200});
  EXPECT_EQ(StyleTag(far), 2);
  EXPECT_EQ(painter->At(170, 170), 0xFF00FF00u);
  hidden->SetVisible(true);
  painter->PaintRoot(*root, {0, 0, 200, 200});
  EXPECT_EQ(StyleTag(hidden), 2);
  for (TvxProbe* p : {root, near, far, hidden}) EXPECT_EQ(p->StylesApplied, 1);
  painter->Free();
}

// A style tree read styles the controls that can be seen at once; those hidden themselves, below a hidden object or
// in a host that does not show its tree are styled when they first paint.
TEST_F(StyleTest, AStyleTreeReadStylesWhatCanBeSeen_TheHiddenWhenTheyFirstPaint) {
  TvxResources* tree = MakeContainer(StyleText({{"probestyle", 7}}));
  auto* painter = new testsupport::TPaintScene(200, 200);
  auto* away = new testsupport::TPaintScene(200, 200);
  away->Shown = false;
  auto* root = new TvxProbe(nullptr);
  root->SetBounds(0, 0, 200, 200);
  painter->AddObject(root);
  auto add = [](TvxVisualObject* AParent) {
    auto* c = new TvxProbe(AParent);
    c->SetBounds(10, 10, 40, 40);
    c->SetParent(AParent);
    return c;
  };
  TvxProbe* seen = add(root);
  TvxProbe* hidden = add(root);
  hidden->SetVisible(false);
  auto* folded = new TvxRectangle(root);
  folded->SetParent(root);
  folded->SetBounds(0, 0, 100, 100);
  folded->SetVisible(false);
  TvxProbe* below = add(folded);
  auto* elsewhere = new TvxProbe(nullptr);
  away->AddObject(elsewhere);
  painter->SetStyle(tree);
  away->SetStyle(tree);
  EXPECT_EQ(StyleTag(root), 7);
  EXPECT_EQ(StyleTag(seen), 7);
  for (TvxProbe* p : {hidden, below, elsewhere}) {
    EXPECT_EQ(p->StyleObject(), nullptr);
    EXPECT_TRUE(p->StylePending());
  }
  hidden->SetVisible(true);
  folded->SetVisible(true);
  away->Shown = true;
  painter->PaintRoot(*root, {0, 0, 200, 200});
  away->PaintRoot(*elsewhere, {0, 0, 200, 200});
  for (TvxProbe* p : {root, seen, hidden, below, elsewhere}) {
    EXPECT_EQ(StyleTag(p), 7);
    EXPECT_EQ(p->StylesApplied, 1);
  }
  painter->SetStyle(nullptr);
  away->SetStyle(nullptr);
  painter->Free();
  away->Free();
}

// A control showing a style whose Resource changes while it is read from a stream asks to be painted again, so the
// new style shows though nothing else about it changed.
TEST_F(StyleTest, AShownControlGivenAResourceByAStream_ShowsItAtTheNextPaint) {
  auto* painter = new testsupport::TPaintScene(100, 40);
  TvxProbe* p = AddProbe("buttonstyle", painter);
  painter->PaintRoot(*p, {0, 0, 100, 40});
  ASSERT_EQ(StyleTag(p), 1);
  TvxProbe* source = AddProbe("probestyle");
  TMemoryStream bin;
  source->SaveToBinStream(bin);
  bin.SetPosition(0);
  painter->UpdateRects.clear();
  p->LoadFromBinStream(bin);
  EXPECT_EQ(p->Resource(), "probestyle");
  ASSERT_FALSE(painter->UpdateRects.empty());
  TvxRect asked = painter->UpdateRects.front();
  for (const TvxRect& r : painter->UpdateRects) asked = UnionRect(asked, r);
  painter->PaintRoot(*p, asked);
  EXPECT_EQ(StyleTag(p), 2);
  EXPECT_EQ(painter->At(50, 20), 0xFF00FF00u);
  painter->Free();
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

// Styles whose copies hold controls that would be styled from them again: each document is painted as a host
// paints it, and a copy that would install itself again is refused, its control left without that style.
class SelfStyleTest : public StyleTest {
 protected:
  // Reads the document, paints it twice and hands back its root.
  TvxVisualObject* Paint(const std::string& ADocument) {
    TMemoryStream text(std::vector<uint8_t>(ADocument.begin(), ADocument.end()));
    TvxObject* made = CreateObjectFromTextStream(nullptr, text);
    EXPECT_NE(made, nullptr);
    auto* root = made ? made->GetVisual() : nullptr;
    if (!root) return nullptr;
    Painter->AddObject(root);
    Painter->PaintRoot(*root, {0, 0, 100, 100});
    Painter->PaintRoot(*root, {0, 0, 100, 100});
    return root;
  }
  // The probes of the tree in depth-first order, each with the Tag of its copy (-1: none).
  static void Tags(TvxObject* ATree, std::vector<int64_t>& AResult) {
    if (auto* p = dynamic_cast<TvxProbe*>(ATree)) AResult.push_back(StyleTag(p));
    ATree->ForEachChild([&](TvxObject* c) { Tags(c, AResult); });
  }
  void TearDown() override {
    Painter->Free();
    StyleTest::TearDown();
  }
  testsupport::TPaintScene* Painter = new testsupport::TPaintScene(100, 100);
};

TEST_F(SelfStyleTest, AStyleHoldingAControlOfItsOwnStyleIsCopiedOnce) {
  struct TCase {
    const char* Name;
    const char* Container;
    const char* Document;
    std::vector<int64_t> Tags;
  } const Cases[] = {
      {"the style is the control's own class, and its entry is such a control",
       "object TvxBackground\n object TvxProbe\n  ResourceName = 'probestyle'\n  Tag = 40\n end\nend\n",
       "object TvxProbe\nend\n", {40, -1}},
      {"the entry holds a control of the class",
       "object TvxBackground\n object TvxRectangle\n  ResourceName = 'probestyle'\n  Tag = 41\n"
       "  object TvxProbe\n  end\n end\nend\n",
       "object TvxProbe\nend\n", {41, -1}},
      {"two styles holding controls of each other",
       "object TvxBackground\n object TvxRectangle\n  ResourceName = 'a'\n  Tag = 42\n"
       "  object TvxProbe\n   Resource = 'b'\n  end\n end\n object TvxRectangle\n  ResourceName = 'b'\n"
       "  Tag = 43\n  object TvxProbe\n   Resource = 'a'\n  end\n end\nend\n",
       "object TvxProbe\n Resource = 'a'\nend\n", {42, 43, -1}},
      // No container: the style is a live object of the document, found by its resource name.
      {"a live object holding a control that names it",
       "",
       "object TvxRectangle\n object TvxRectangle\n  ResourceName = 'loop'\n  Tag = 44\n"
       "  object TvxProbe\n   Resource = 'loop'\n  end\n end\n object TvxProbe\n  Resource = 'loop'\n end\nend\n",
       // The probe inside the original may not copy its own ancestor and takes its class's style.
       {2, 44, -1}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FreeDefaultStyle();
    Painter->Style = *Case.Container ? MakeContainer(Case.Container) : nullptr;
    TvxVisualObject* root = Paint(Case.Document);
    ASSERT_NE(root, nullptr);
    std::vector<int64_t> tags;
    Tags(root, tags);
    EXPECT_EQ(tags, Case.Tags);
    root->Free();
    if (Painter->Style) Painter->Style->Free();
    Painter->Style = nullptr;
  }
}

TEST_F(SelfStyleTest, DistinctStylesNestOnlySoDeepAndSoWide) {
  // s0 holds a probe styled s1, and so on: a chain of distinct styles, and a tree four probes wide at each level.
  for (const int Wide : {1, 4}) {
    SCOPED_TRACE(Wide);
    std::string styles = "object TvxBackground\n";
    for (int i = 0; i < 60; ++i) {
      styles += " object TvxRectangle\n  ResourceName = 's" + std::to_string(i) + "'\n  Tag = " + std::to_string(i) + "\n";
      for (int k = 0; k < Wide; ++k) styles += "  object TvxProbe\n   Resource = 's" + std::to_string(i + 1) + "'\n  end\n";
      styles += " end\n";
    }
    styles += "end\n";
    Painter->Style = MakeContainer(styles);
    TvxVisualObject* root = Paint("object TvxProbe\n Resource = 's0'\nend\n");
    ASSERT_NE(root, nullptr);
    std::vector<int64_t> tags;
    Tags(root, tags);
    const int64_t deepest = *std::max_element(tags.begin(), tags.end());
    EXPECT_GE(deepest, 6);  // real styles nest a few levels and keep them
    EXPECT_LT(deepest, 59);
    EXPECT_LT(tags.size(), 70000u);
    root->Free();
    Painter->Style->Free();
    Painter->Style = nullptr;
  }
}

// Every control's copy of a style holding a large picture shares the picture's pixels with the style: sixteen
// buttons take the picture once, not sixteen times, and a copy that changes its picture changes no other.
TEST_F(StyleTest, CopiesOfAStyleShareItsPictures_UntilOneChangesIt) {
  RegisterClasses({&TvxImage::StaticClassInfo()});
  auto* style = new TvxRectangle(nullptr);
  style->SetResourceName("picturestyle");
  auto* image = new TvxImage(style);
  image->SetParent(style);
  image->SetAlign(vaClient);
  image->Bitmap().SetSize(2048, 2048);
  image->Bitmap().Clear(0xFF336699);
  const uint32_t* original = image->Bitmap().ConstBits();
  auto* painter = new testsupport::TPaintScene(100, 40);
  std::vector<TvxImage*> copies;
  for (int i = 0; i < 16; ++i) {
    TvxProbe* p = AddProbe("picturestyle", painter);
    painter->PaintRoot(*p, {0, 0, 100, 40});
    ASSERT_NE(p->StyleObject(), nullptr);
    copies.push_back(dynamic_cast<TvxImage*>(p->StyleObject()->GetChild(0)));
    ASSERT_NE(copies.back(), nullptr);
  }
  EXPECT_EQ(painter->At(50, 20), 0xFF336699u);  // drawn from the shared pixels
  for (TvxImage* c : copies) {
    EXPECT_TRUE(c->Bitmap().SharesPixels());
    EXPECT_EQ(c->Bitmap().ConstBits(), original);
  }
  copies[3]->Bitmap().Clear(0xFFFF0000);
  EXPECT_FALSE(copies[3]->Bitmap().SharesPixels());
  EXPECT_EQ(copies[3]->Bitmap().ConstBits()[0], 0xFFFF0000u);
  EXPECT_EQ(copies[4]->Bitmap().ConstBits()[0], 0xFF336699u);
  EXPECT_EQ(image->Bitmap().ConstBits()[0], 0xFF336699u);
  image->Bitmap().GetScanline(0)[0] = 0xFF00FF00;  // the style's own picture, written, leaves the copies alone
  EXPECT_EQ(copies[4]->Bitmap().ConstBits()[0], 0xFF336699u);
  painter->Free();
  style->Free();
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

namespace {
class TTransparentScene : public TTestScene {
 public:
  using TTestScene::TTestScene;
  bool GetTransparency() override { return true; }
};
}  // namespace

TEST_F(BackgroundTest, TheRootBackgroundOfATransparentHostShowsNeitherFillNorStyle_AnOpaqueHostsShowsItsStyle) {
  for (bool transparent : {true, false}) {
    TTestScene* host = transparent ? new TTransparentScene(nullptr) : new TTestScene(nullptr);
    host->Canvas = Screen.Canvas();
    auto* root = new TvxBackground(nullptr);
    root->SetBounds(0, 0, 80, 80);
    host->AddObject(root);
    root->SetResource("probestyle");
    ASSERT_EQ(StyleTag(root), 2);
    Screen.Clear(0);
    host->UpdateRects = {TvxRect{0, 0, 100, 100}};
    Screen.Canvas()->SetMatrix(root->GetAbsoluteMatrix());
    root->BeforePaint();
    root->Paint();
    root->PaintChildren();
    EXPECT_EQ(At(40, 40), transparent ? 0u : 0xFF00FF00u) << "transparent " << transparent;
    host->Free();
  }
}
