// Painting a tree onto a real bitmap canvas: which hooks run, culling and clipping, the drag highlight, PaintTo's
// restoring, and the effect caches (sizes, reuse, what makes them stale).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/CanvasQuartz.h"
#include "foundation/Color.h"
#include "foundation/Crew.h"
#include "support/PaintScene.h"
#include "visual/Effect.h"
#include "visual/Effects.h"
#include "visual/PaintBudget.h"
#include "visual/Rectangle.h"
#include "visual/VisualObject.h"

using testsupport::TPaintScene;

namespace {

std::vector<std::string> Log;

// A visual object that logs its hooks and fills its local rect with its colour at its absolute opacity.
class TProbe : public TvxVisualObject {
 public:
  TProbe(TComponent* AOwner, std::string AName, TvxColor AColor = 0)
      : TvxVisualObject(AOwner), Name(std::move(AName)), Color(AColor) {}
  void BeforePaint() override { Log.push_back(Name + ".BeforePaint"); }
  void Paint() override {
    Log.push_back(Name + ".Paint");
    ++Paints;
    if (ThrowInPaint) throw std::runtime_error("paint failed");
    if (!Color) return;
    TvxCanvas* c = GetCanvas();
    c->Fill().SetStyle(vgBrushSolid);
    c->Fill().SetColorValue(Color);
    c->FillRect(GetLocalRect(), 0, 0, AllCorners, GetAbsoluteOpacity());
  }
  void AfterPaint() override { Log.push_back(Name + ".AfterPaint"); }
  void PaintChildren() override {
    if (GetChildrenCount() > 0) Log.push_back(Name + ".PaintChildren");
    TvxVisualObject::PaintChildren();
  }
  void SetDragOver(bool Value) { FIsDragOver = Value; }

  std::string Name;
  TvxColor Color;
  int Paints = 0;
  bool ThrowInPaint = false;
};

// An effect that grows the rect by Grow and records what it was handed; Tint paints the whole picture.
class TProbeEffect : public TvxEffect {
 public:
  TProbeEffect(TComponent* AOwner, float AGrow) : TvxEffect(AOwner), Grow(AGrow) {}
  using TvxEffect::SetDisablePaint;
  using TvxEffect::SetDrawAfter;
  TvxRect GetRect(const TvxRect& R) override {
    TvxRect r = R;
    InflateRect(r, Grow, Grow);
    return r;
  }
  TvxPoint GetOffset() override { return {Grow, Grow}; }
  bool DrawsFromAlpha() const override { return AlphaOnly; }
  void ProcessEffect(TvxCanvas*, TvxBitmap& B, float AScale) override {
    ++Runs;
    Width = B.Width();
    Height = B.Height();
    Scale = AScale;
    Picture.assign(B.Bits(), B.Bits() + size_t(B.Width()) * size_t(B.Height()));
    if (Tint) B.Clear(Tint);
  }
  uint32_t At(int X, int Y) const { return Picture[size_t(Y) * size_t(Width) + size_t(X)]; }

  float Grow;
  int Runs = 0, Width = 0, Height = 0;
  float Scale = 0;
  std::vector<uint32_t> Picture;
  TvxColor Tint = 0;
  bool AlphaOnly = false;
};

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    Root = new TProbe(nullptr, "root");
    Root->SetBounds(0, 0, 200, 200);
    Scene->AddObject(Root);
  }
  void TearDown() override { Scene->Free(); }

  TProbe* Add(TvxObject* AParent, const std::string& AName, TvxRect R, TvxColor AColor = 0) {
    auto* o = new TProbe(Root, AName, AColor);
    o->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    o->SetParent(AParent);
    return o;
  }
  TProbeEffect* AddEffect(TvxObject* AParent, float AGrow) {
    auto* e = new TProbeEffect(Root, AGrow);
    e->SetParent(AParent);
    return e;
  }
  // What a host does for one paint of its dirty rect.
  void PaintScreen(TvxRect Dirty = {0, 0, 200, 200}) { Scene->PaintRoot(*Root, Dirty); }
  uint32_t At(int X, int Y) const { return Scene->At(X, Y); }
  bool Logged(const std::string& Entry) const { return std::find(Log.begin(), Log.end(), Entry) != Log.end(); }

  TPaintScene* Scene = new TPaintScene(200, 200);
  TvxBitmap& Screen = Scene->Screen;
  TProbe* Root = nullptr;
};

TEST_F(PaintTest, ChildrenPaintInListOrderWithTheirHooksAroundPaint) {
  Add(Root, "a", {10, 10, 60, 60}, 0xFFFF0000);
  Add(Root, "b", {40, 40, 90, 90}, 0xFF0000FF);
  PaintScreen();
  const std::vector<std::string> Expected = {"root.BeforePaint", "root.Paint",  "root.AfterPaint", "root.PaintChildren",
                                             "a.BeforePaint",    "a.Paint",     "a.AfterPaint",    "b.BeforePaint",
                                             "b.Paint",          "b.AfterPaint"};
  EXPECT_EQ(Log, Expected);
  EXPECT_EQ(At(20, 20), 0xFFFF0000u);
  EXPECT_EQ(At(50, 50), 0xFF0000FFu);  // the later child on top
}

TEST_F(PaintTest, HiddenChildrenAndChildrenOutsideEveryDirtyRectAreNotPainted) {
  TProbe* hidden = Add(Root, "hidden", {0, 0, 50, 50}, 0xFFFF0000);
  hidden->SetVisible(false);
  Add(Root, "far", {150, 150, 190, 190}, 0xFF00FF00);
  Add(Root, "near", {10, 10, 40, 40}, 0xFF0000FF);
  PaintScreen({0, 0, 100, 100});
  EXPECT_FALSE(Logged("hidden.BeforePaint"));
  EXPECT_FALSE(Logged("far.BeforePaint"));
  EXPECT_TRUE(Logged("near.Paint"));
  EXPECT_EQ(At(160, 160), 0u);
  EXPECT_EQ(At(20, 20), 0xFF0000FFu);
}

TEST_F(PaintTest, ClipChildrenCutsChildrenToTheParentUnlessTheyRefuse) {
  TProbe* box = Add(Root, "box", {20, 20, 80, 80});
  box->SetClipChildren(true);
  Add(box, "clipped", {40, 0, 100, 30}, 0xFFFF0000);  // reaches x 120 on screen, beyond the box's right edge 80
  TProbe* free = Add(box, "free", {0, 40, 100, 50}, 0xFF0000FF);
  free->SetCanClipped(false);
  PaintScreen();
  EXPECT_EQ(At(70, 30), 0xFFFF0000u);
  EXPECT_EQ(At(90, 30), 0u);
  EXPECT_EQ(At(110, 65), 0xFF0000FFu);
}

TEST_F(PaintTest, AClipParentChildCutsOnlyItsParentsOwnPaintEvenWhenHidden) {
  TProbe* card = Add(Root, "card", {0, 0, 100, 100}, 0xFFFF0000);
  TProbe* hole = Add(card, "hole", {10, 10, 30, 30}, 0xFF00FF00);
  hole->SetClipParent(true);
  hole->SetVisible(false);
  Add(card, "over", {20, 20, 40, 40}, 0xFF0000FF);
  PaintScreen();
  EXPECT_EQ(At(15, 15), 0u);           // cut out of the card, and the hidden hole paints nothing
  EXPECT_EQ(At(25, 25), 0xFF0000FFu);  // a sibling still paints inside the hole
  EXPECT_EQ(At(50, 50), 0xFFFF0000u);
}

TEST_F(PaintTest, OnPaintFiresAfterTheChildWithItsCanvasAndLocalRect) {
  TProbe* a = Add(Root, "a", {10, 10, 60, 40});
  Add(a, "inner", {0, 0, 10, 10});
  TvxCanvas* seen = nullptr;
  TvxRect rect{};
  a->OnPaint = [&](TPersistent* Sender, TvxCanvas* C, const TvxRect& R) {
    EXPECT_EQ(Sender, a);
    Log.push_back("a.OnPaint");
    seen = C;
    rect = R;
  };
  PaintScreen();
  EXPECT_EQ(seen, Screen.Canvas());
  EXPECT_EQ(rect.Right, 50);
  EXPECT_EQ(rect.Bottom, 30);
  const auto innerAfter = std::find(Log.begin(), Log.end(), "inner.AfterPaint");
  const auto onPaint = std::find(Log.begin(), Log.end(), "a.OnPaint");
  const auto after = std::find(Log.begin(), Log.end(), "a.AfterPaint");
  EXPECT_LT(innerAfter, onPaint);
  EXPECT_LT(onPaint, after);
}

TEST_F(PaintTest, TheDragHighlightIsAThreePixelBlueStrokeInsetByOne) {
  TProbe* target = Add(Root, "target", {20, 20, 120, 70});
  target->SetDragOver(true);
  PaintScreen();
  // 0xB2005ACC premultiplied: alpha 178, green 90 and blue 204 scaled by 178 / 255.
  for (auto [X, Y] : {std::pair{21, 45}, {70, 21}, {118, 45}, {70, 68}}) {
    const uint32_t p = At(X, Y);
    EXPECT_EQ(p >> 24, 0xB2u) << X << "," << Y;
    EXPECT_NEAR(double((p >> 8) & 255), 90 * 178 / 255.0, 1.0) << X << "," << Y;
    EXPECT_NEAR(double(p & 255), 204 * 178 / 255.0, 1.0) << X << "," << Y;
  }
  EXPECT_EQ(At(70, 45), 0u);
  EXPECT_EQ(At(70, 25), 0u);  // the stroke is 3 wide around the inset edge at 21
  Log.clear();
  Screen.Clear(0);
  target->SetDragDisableHighlight(true);
  PaintScreen();
  EXPECT_EQ(At(21, 45), 0u);
}

// Painting into another canvas

class PaintToTest : public PaintTest {};

TEST_F(PaintToTest, FillsTheTargetRectAndRestoresEverythingAfterwards) {
  TProbe* card = Add(Root, "card", {30, 40, 130, 90}, 0xFFFF0000);
  // The update rects of a clipping child and its own child are read while the card is painted elsewhere, and the
  // card's is not.
  TProbe* clipping = Add(card, "clipping", {0, 0, 50, 50});
  clipping->SetClipChildren(true);
  TProbe* inner = Add(clipping, "inner", {10, 10, 20, 20});
  card->SetRotateAngle(30);
  card->Scale().SetPoint({2, 3});
  const TvxMatrix before = card->GetAbsoluteMatrix();
  const TvxRect innerArea = inner->GetUpdateRect();
  TvxBitmap target(100, 60);
  card->PaintTo(target.Canvas(), {10, 5, 60, 30});
  const TvxRect innerAfter = inner->GetUpdateRect();
  EXPECT_EQ(std::memcmp(&innerArea, &innerAfter, sizeof innerArea), 0) << RectToString(innerAfter);
  EXPECT_EQ(target.GetScanline(6)[11], 0xFFFF0000u);
  EXPECT_EQ(target.GetScanline(28)[58], 0xFFFF0000u);
  EXPECT_EQ(target.GetScanline(32)[30], 0u);
  EXPECT_EQ(target.GetScanline(20)[62], 0u);
  EXPECT_EQ(card->Parent(), Root);
  EXPECT_EQ(card->Position().X(), 30);
  EXPECT_EQ(card->Scale().Y(), 3);
  EXPECT_EQ(card->RotateAngle(), 30);
  const TvxMatrix after = card->GetAbsoluteMatrix();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_FALSE(card->PaintingToCanvas());
  EXPECT_EQ(card->TempCanvas(), nullptr);
  EXPECT_FALSE(Scene->GetDisableUpdate());
}

TEST_F(PaintToTest, RestoresGeometryParentAndMarksWhenPaintThrows) {
  TProbe* card = Add(Root, "card", {30, 40, 130, 90}, 0xFFFF0000);
  TProbe* inner = Add(card, "inner", {0, 0, 10, 10});
  card->ThrowInPaint = true;
  card->Scale().SetPoint({2, 2});
  TvxBitmap target(50, 50);
  Scene->BeginUpdate();  // the host's own lock must outlive the paint
  EXPECT_THROW(card->PaintTo(target.Canvas(), {0, 0, 50, 50}), std::runtime_error);
  EXPECT_TRUE(Scene->GetDisableUpdate());
  Scene->EndUpdate();
  EXPECT_EQ(card->Parent(), Root);
  EXPECT_EQ(Root->GetChild(0), card);
  EXPECT_EQ(card->Position().X(), 30);
  EXPECT_EQ(card->Position().Y(), 40);
  EXPECT_EQ(card->Scale().X(), 2);
  EXPECT_FALSE(card->PaintingToCanvas());
  EXPECT_FALSE(inner->PaintingToCanvas());
  EXPECT_EQ(inner->TempCanvas(), nullptr);
  EXPECT_FALSE(card->DisableAlign());
  EXPECT_EQ(target.Canvas()->SaveStates().end(),
            std::find_if(target.Canvas()->SaveStates().begin(), target.Canvas()->SaveStates().end(),
                         [](const TvxSaveData& D) { return D.Index >= 0; }));
  // The absolute rect is that of the real parent again, under the real scale.
  const TvxRect r = card->GetAbsoluteRect();
  EXPECT_EQ(r.Left, 30);
  EXPECT_EQ(r.Right, 230);
}

// Effects

class EffectPaintTest : public PaintTest {};

TEST_F(EffectPaintTest, TheEffectBitmapIsTheGrownRectAtTheAbsoluteScaleWithTheObjectAtTheOffset) {
  TProbe* group = Add(Root, "group", {0, 0, 200, 200});
  group->Scale().SetPoint({2, 2});
  TProbe* card = Add(group, "card", {10, 10, 90, 50}, 0xFFFFFFFF);  // the whole picture fills the screen's width
  TProbeEffect* e = AddEffect(card, 10);
  PaintScreen();
  ASSERT_EQ(e->Runs, 1);
  EXPECT_EQ(e->Width, 200);
  EXPECT_EQ(e->Height, 120);
  EXPECT_EQ(e->Scale, 2);
  EXPECT_EQ(e->At(19, 60), 0u);
  EXPECT_EQ(e->At(20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(e->At(179, 99), 0xFFFFFFFFu);
  EXPECT_EQ(e->At(180, 99), 0u);
  EXPECT_EQ(e->At(100, 100), 0u);
  ASSERT_NE(card->EffectBitmap(e), nullptr);
  EXPECT_EQ(card->EffectBitmap(e)->Width(), 200);
}

TEST_F(EffectPaintTest, AnEffectPictureIsDrawnBeneathTheObject) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
  TProbeEffect* e = AddEffect(card, 10);
  e->Tint = 0xFF00FF00;
  PaintScreen();
  EXPECT_EQ(At(45, 45), 0xFF00FF00u);  // the picture reaches 10 beyond the card
  EXPECT_EQ(At(75, 75), 0xFFFF0000u);  // and the card is painted over it
  EXPECT_EQ(At(35, 35), 0u);
}

TEST_F(EffectPaintTest, ADisablePaintEffectReplacesThePaintButKeepsTheHooksAround) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
  Add(card, "inner", {0, 0, 10, 10});
  card->OnPaint = [](TPersistent*, TvxCanvas*, const TvxRect&) { Log.push_back("card.OnPaint"); };
  TProbeEffect* e = AddEffect(card, 0);
  e->SetDisablePaint(true);
  e->Tint = 0xFF0000FF;
  PaintScreen();
  EXPECT_EQ(At(75, 75), 0xFF0000FFu);
  EXPECT_EQ(card->Paints, 1);  // once, into the effect bitmap only
  // On screen: the hooks around Paint run, Paint and PaintChildren and OnPaint only inside the rendering.
  const std::vector<std::string> Expected = {"card.BeforePaint", "card.BeforePaint",   "card.Paint",
                                             "card.AfterPaint",  "card.PaintChildren", "inner.BeforePaint",
                                             "inner.Paint",      "inner.AfterPaint",   "card.AfterPaint"};
  const auto first = std::find(Log.begin(), Log.end(), "card.BeforePaint");
  EXPECT_EQ(std::vector<std::string>(first, Log.end()), Expected);
  PaintScreen();
  EXPECT_EQ(card->Paints, 1);  // unchanged, it is drawn from its picture
  EXPECT_EQ(e->Runs, 1);
  card->Color = 0xFF00FF00;
  card->Repaint();
  PaintScreen();
  EXPECT_EQ(card->Paints, 2);
  EXPECT_EQ(e->Runs, 2);
}

TEST_F(EffectPaintTest, ADrawAfterEffectIsDrawnOverTheObjectEvenWhenTheObjectNeedsNoPainting) {
  TProbe* card = Add(Root, "card", {120, 120, 180, 180}, 0xFFFF0000);
  TProbeEffect* e = AddEffect(card, 0);
  e->SetDrawAfter(true);
  e->Tint = 0x800000FF;  // premultiplied 0x80000080
  PaintScreen();
  const uint32_t over = At(150, 150);  // half blue over red
  EXPECT_EQ(over >> 24, 0xFFu);
  EXPECT_NEAR(double((over >> 16) & 255), 127, 1);
  EXPECT_NEAR(double(over & 255), 128, 1);
  Screen.Clear(0);
  Log.clear();
  PaintScreen({0, 0, 50, 50});
  EXPECT_FALSE(Logged("card.Paint"));
  EXPECT_EQ(At(150, 150), 0x80000080u);  // the cached picture alone
  EXPECT_EQ(e->Runs, 1);
}

TEST_F(EffectPaintTest, TheCacheIsReusedUntilSomethingChangesThePicture) {
  struct TCase {
    const char* Change;
    std::function<void(TProbe* Card, TProbe* Child, TProbeEffect* E)> Apply;
  };
  const TCase Cases[] = {
      {"nothing", [](TProbe*, TProbe*, TProbeEffect*) {}},
      {"move",
       [](TProbe* c, TProbe*, TProbeEffect*) {
         c->Position().SetPoint({55, 50});
       }},
      {"scale",
       [](TProbe* c, TProbe*, TProbeEffect*) {
         c->Scale().SetPoint({1.5f, 1});
       }},
      {"rotate", [](TProbe* c, TProbe*, TProbeEffect*) { c->SetRotateAngle(10); }},
      {"width", [](TProbe* c, TProbe*, TProbeEffect*) { c->SetWidth(60); }},
      {"bounds", [](TProbe* c, TProbe*, TProbeEffect*) { c->SetBounds(50, 50, 50, 70); }},
      {"opacity", [](TProbe* c, TProbe*, TProbeEffect*) { c->SetOpacity(0.5f); }},
      {"enabled", [](TProbe* c, TProbe*, TProbeEffect*) { c->SetEnabled(false); }},
      {"effect", [](TProbe*, TProbe*, TProbeEffect* e) { e->UpdateParentEffects(); }},
      {"UpdateEffects", [](TProbe* c, TProbe*, TProbeEffect*) { c->UpdateEffects(); }},
      {"child moved",
       [](TProbe*, TProbe* k, TProbeEffect*) {
         k->Position().SetPoint({5, 5});
       }},
      {"child hidden", [](TProbe*, TProbe* k, TProbeEffect*) { k->SetVisible(false); }},
      {"child opacity", [](TProbe*, TProbe* k, TProbeEffect*) { k->SetOpacity(0.5f); }},
      {"child added",
       [this](TProbe* c, TProbe*, TProbeEffect*) {
         Add(c, "new", {0, 0, 5, 5});
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Change);
    TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
    TProbe* child = Add(card, "child", {0, 0, 10, 10}, 0xFF00FF00);
    TProbeEffect* e = AddEffect(card, 5);
    PaintScreen();
    PaintScreen();
    EXPECT_EQ(e->Runs, 1);
    Case.Apply(card, child, e);
    PaintScreen();
    EXPECT_EQ(e->Runs, std::string(Case.Change) == "nothing" ? 1 : 2);
    card->Free();
  }
}

TEST_F(EffectPaintTest, EachEffectKeepsItsOwnPicture) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
  TProbeEffect* green = AddEffect(card, 20);
  green->Tint = 0xFF00FF00;
  TProbeEffect* blue = AddEffect(card, 5);
  blue->Tint = 0xFF0000FF;
  PaintScreen();
  Screen.Clear(0);
  PaintScreen();  // from the caches
  EXPECT_EQ(green->Runs, 1);
  EXPECT_EQ(At(35, 35), 0xFF00FF00u);
  EXPECT_EQ(At(47, 47), 0xFF0000FFu);
  EXPECT_EQ(At(75, 75), 0xFFFF0000u);
  EXPECT_NE(card->EffectBitmap(green), card->EffectBitmap(blue));
}

TEST_F(EffectPaintTest, RemovingAnEffectTakesItsPictureAway) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
  TProbeEffect* wide = AddEffect(card, 20);
  wide->Tint = 0xFF00FF00;
  TProbeEffect* narrow = AddEffect(card, 5);
  narrow->Tint = 0xFF0000FF;
  PaintScreen();
  Scene->UpdateRects.clear();
  wide->Free();
  ASSERT_FALSE(Scene->UpdateRects.empty());  // the area the picture covered is painted again
  EXPECT_EQ(Scene->UpdateRects.front().Left, 30);
  Screen.Clear(0);
  PaintScreen();
  EXPECT_EQ(At(35, 35), 0u);
  EXPECT_EQ(At(47, 47), 0xFF0000FFu);
}

TEST_F(EffectPaintTest, NestedEffectsLeaveTheOuterRenderingWhole) {
  // The inner effect renders its object before that object's children are painted into the outer picture; those
  // children lie outside the screen's dirty rect, and the outer picture must hold them all the same.
  TProbe* outer = Add(Root, "outer", {0, 0, 200, 200});
  TProbeEffect* outerEffect = AddEffect(outer, 0);
  TProbe* inner = Add(outer, "inner", {10, 10, 190, 190}, 0xFFFF0000);
  AddEffect(inner, 2);
  Add(inner, "deep", {140, 140, 170, 170}, 0xFF0000FF);
  Scene->BeginUpdate();
  PaintScreen({0, 0, 40, 40});
  EXPECT_TRUE(Scene->GetDisableUpdate());  // the nested renders kept the host's lock
  Scene->EndUpdate();
  ASSERT_EQ(outerEffect->Runs, 1);
  EXPECT_EQ(outerEffect->At(20, 20), 0xFFFF0000u);
  EXPECT_EQ(outerEffect->At(165, 165), 0xFF0000FFu);
}

TEST_F(EffectPaintTest, ADisabledEffectWithATriggerCountsButDrawsNothing) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100}, 0xFFFF0000);
  TProbeEffect* e = AddEffect(card, 10);
  e->Tint = 0xFF00FF00;
  e->SetTrigger("IsMouseOver=true");
  e->SetEnabled(false);
  EXPECT_TRUE(card->HasEffect());
  EXPECT_TRUE(card->EffectsDirty());
  PaintScreen();
  EXPECT_FALSE(card->EffectsDirty());
  EXPECT_EQ(e->Runs, 0);
  EXPECT_EQ(At(45, 45), 0u);
  e->SetTrigger("");
  Add(card, "child", {0, 0, 5, 5});  // any change of the children asks again
  EXPECT_FALSE(card->HasEffect());
}

// Only the children that are no visual objects are searched for effects: an effect found among many visual
// children, wherever it stands, and no more once it and a second one left, freed or moved elsewhere.
TEST_F(EffectPaintTest, AnEffectAmongManyChildrenIsFoundWhereverItStands_AndForgottenWhenItLeaves) {
  TProbe* card = Add(Root, "card", {50, 50, 100, 100});
  for (int i = 0; i < 50; ++i) Add(card, "c" + std::to_string(i), {0, 0, 5, 5});
  EXPECT_FALSE(card->HasEffect());
  TProbeEffect* last = AddEffect(card, 1);
  EXPECT_TRUE(card->HasEffect());
  for (int i = 0; i < 50; ++i) Add(card, "d" + std::to_string(i), {0, 0, 5, 5});
  TProbeEffect* middle = AddEffect(card, 1);
  middle->SetEnabled(false);
  last->SetEnabled(false);
  Add(card, "e", {0, 0, 5, 5});
  EXPECT_FALSE(card->HasEffect()) << "both disabled";
  middle->SetEnabled(true);
  EXPECT_TRUE(card->HasEffect());
  TProbe* elsewhere = Add(Root, "elsewhere", {0, 0, 10, 10});
  middle->SetParent(elsewhere);
  EXPECT_TRUE(elsewhere->HasEffect());
  EXPECT_FALSE(card->HasEffect());
  last->SetEnabled(true);
  EXPECT_TRUE(card->HasEffect());
  last->Free();
  EXPECT_FALSE(card->HasEffect());
  card->Free();
  EXPECT_TRUE(elsewhere->HasEffect());
}

TEST_F(EffectPaintTest, UpdateEffectsMarksOnlyObjectsThatHaveEffects) {
  TProbe* outer = Add(Root, "outer", {0, 0, 200, 200});
  AddEffect(outer, 0);
  TProbe* plain = Add(outer, "plain", {0, 0, 100, 100});
  TProbe* withEffect = Add(plain, "withEffect", {0, 0, 50, 50});
  AddEffect(withEffect, 0);
  TProbe* without = Add(plain, "without", {50, 50, 60, 60});
  PaintScreen();
  ASSERT_FALSE(outer->EffectsDirty());
  without->UpdateEffects();
  EXPECT_FALSE(outer->EffectsDirty());
  withEffect->UpdateEffects();
  EXPECT_TRUE(withEffect->EffectsDirty());
  EXPECT_TRUE(outer->EffectsDirty());
}

TEST_F(EffectPaintTest, EffectBitmapSizesStayPositiveFiniteAndBounded) {
  struct TCase {
    const char* Name;
    TvxPoint Scale;
    int Width, Height;  // 0: no picture
    bool ObjectInside;
  } const Cases[] = {
      // Half of the flipped picture lies left of the target.
      {"flipped", {-2, 2}, 120, 140, true},
      {"infinite", {std::numeric_limits<float>::infinity(), 1}, 0, 0, false},
      {"sub-pixel", {0.001f, 1}, 0, 0, false},
      // 120,000 pixels wide, of which the target shows 200: the object starts 100 pixels into them.
      {"huge", {1000, 0.2f}, 200, 14, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TProbe* card = Add(Root, "card", {100, 50, 200, 100}, 0xFFFFFFFF);
    TProbeEffect* e = AddEffect(card, 10);
    card->Scale().SetPoint(Case.Scale);
    PaintScreen();
    TvxBitmap* b = card->EffectBitmap(e);
    if (Case.Width == 0) {
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(e->Runs, 0);
    } else {
      ASSERT_NE(b, nullptr);
      EXPECT_NEAR(b->Width(), Case.Width, 1);  // the target's edges may fall inside a pixel
      EXPECT_EQ(b->Height(), Case.Height);
      if (Case.ObjectInside) {
        EXPECT_EQ(e->At(20, 20), 0xFFFFFFFFu);  // unflipped inside the picture
      } else {
        EXPECT_EQ(e->At(98, 7), 0u);
        EXPECT_EQ(e->At(103, 7), 0xFFFFFFFFu);
      }
    }
    card->Free();
  }
}

// Effects inside effects: each object's picture is made at most once per paint, whatever the depth, and only when
// something it shows changed.
TEST_F(EffectPaintTest, NestedPicturesAreMadeOncePerPaintWhateverTheDepth) {
  constexpr int Depth = 10;
  TvxVisualObject* parent = Root;
  std::vector<TProbeEffect*> effects;
  TProbe* deepest = nullptr;
  for (int i = 0; i < Depth; ++i) {
    deepest = Add(parent, "level" + std::to_string(i), {2, 2, 190.0f - 4 * i, 190.0f - 4 * i}, 0x10000000u * (i + 1));
    // Two effects that both replace the object's own painting, as a blur and a bevel do.
    for (const float Grow : {1.0f, 2.0f}) {
      TProbeEffect* e = AddEffect(deepest, Grow);
      e->SetDisablePaint(true);
      effects.push_back(e);
    }
    parent = deepest;
  }
  PaintScreen();
  EXPECT_LE(deepest->Paints, 2);  // once for each of its parent's two pictures, not once per picture above it
  for (TProbeEffect* e : effects) EXPECT_EQ(e->Runs, 1);
  PaintScreen();
  EXPECT_EQ(deepest->Paints, 2) << "nothing changed: every picture comes from its cache";
  deepest->Color = 0xFF00FF00;
  deepest->Repaint();
  PaintScreen();
  EXPECT_LE(deepest->Paints, 4);
  for (TProbeEffect* e : effects) EXPECT_EQ(e->Runs, 2);  // the change shows in every picture holding it
}

// A change inside an object with an effect renders the object's picture again; the effect filters it again only
// when what it draws from changed: a glow or shadow, the silhouette; other effects, the colours too.
TEST_F(EffectPaintTest, APictureIsFilteredAgainOnlyWhenWhatItsEffectDrawsFromChanged) {
  struct TCase {
    const char* Change;
    std::function<void(TProbe* Button)> Apply;
    bool SilhouetteChanged, ColoursChanged;
  };
  const TCase Cases[] = {
      {"a repaint that changes nothing", [](TProbe* b) { b->Repaint(); }, false, false},
      {"a hover colour",
       [](TProbe* b) {
         b->Color = 0xFF3050A0;
         b->Repaint();
       },
       false, true},
      {"a translucent colour",
       [](TProbe* b) {
         b->Color = 0x80304050;
         b->Repaint();
       },
       true, true},
      {"hidden", [](TProbe* b) { b->SetVisible(false); }, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Change);
    TProbe* panel = Add(Root, "panel", {40, 40, 160, 120});
    TProbe* button = Add(panel, "button", {10, 10, 70, 40}, 0xFF203040);
    TProbeEffect* glow = AddEffect(panel, 6);
    glow->AlphaOnly = true;
    TProbeEffect* plain = AddEffect(panel, 6);
    PaintScreen();
    ASSERT_EQ(glow->Runs, 1);
    ASSERT_EQ(plain->Runs, 1);
    const int rendered = button->Paints;
    Case.Apply(button);
    PaintScreen();
    EXPECT_EQ(glow->Runs, Case.SilhouetteChanged ? 2 : 1);
    EXPECT_EQ(plain->Runs, Case.ColoursChanged ? 2 : 1);
    if (button->Visible()) {
      EXPECT_GT(button->Paints, rendered);  // rendered again: the pictures stay fresh
    }
    if (button->Visible() && button->Color >> 24 == 0xFF) {
      EXPECT_EQ(plain->At(6 + 20, 6 + 20), button->Color);
    }
    panel->Free();
  }
}

// A large rendering is hashed and compared with the last one in bands on several threads: a change in its last
// pixels must still be seen, by the hash and by the comparison, and a repaint that changes nothing must still keep
// the picture.
TEST_F(EffectPaintTest, LargeRenderingsAreFilteredAgainForAChangeInTheirLastPixelsOnly) {
  // Filtered again only around what changed, once a rendering is kept to compare with.
  class TLocalProbe : public TProbeEffect {
   public:
    using TProbeEffect::TProbeEffect;
    TvxPixelRect ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale) override {
      return ChangedWithinReach(AChanged, AWhole, AScale);
    }
  };
  constexpr int W = 1280, H = 1024;
  auto* screen = new TPaintScene(W, H);
  auto* root = new TProbe(nullptr, "big root");
  root->SetBounds(0, 0, W, H);
  screen->AddObject(root);
  auto* panel = new TProbe(root, "panel", 0x80102030);
  panel->SetBounds(0, 0, W, H);
  panel->SetParent(root);
  auto* dot = new TProbe(root, "dot", 0xFF405060);
  dot->SetBounds(W - 2, H - 2, 2, 2);
  dot->SetParent(panel);
  auto* glow = new TLocalProbe(root, 6);
  glow->AlphaOnly = true;
  glow->SetParent(panel);
  auto* plain = new TLocalProbe(root, 6);
  plain->SetParent(panel);
  const auto paint = [&] { screen->PaintRoot(*root, {0, 0, W, H}); };
  paint();
  ASSERT_EQ(glow->Runs, 1);
  ASSERT_EQ(plain->Runs, 1);
  ASSERT_GT(int64_t(plain->Width) * plain->Height, BandedPixels);
  struct TStep {
    const char* Change;
    TvxColor DotColor;
    int GlowRuns, PlainRuns;
    bool PlainInParts;
  } const Steps[] = {
      {"nothing", 0xFF405060, 1, 1, false},
      {"a colour, seen by the hash", 0xFF708090, 1, 2, false},
      {"a colour, seen by the comparison", 0xFFA0B0C0, 1, 3, true},
      {"the alpha, seen by the hash and the comparison", 0x80A0B0C0, 2, 4, true},
      {"nothing after the comparison", 0x80A0B0C0, 2, 4, true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Change);
    dot->Color = Step.DotColor;
    dot->Repaint();
    paint();
    EXPECT_EQ(glow->Runs, Step.GlowRuns);
    EXPECT_EQ(plain->Runs, Step.PlainRuns);
    // The comparison's part is the square around the dot, not the picture.
    EXPECT_EQ(plain->Width < 100, Step.PlainInParts);
  }
  screen->Free();
}

// An effect that records the size of every bitmap it filters.
template <class TEffect>
class TWatched : public TEffect {
 public:
  using TEffect::TEffect;
  TvxPixelRect ProcessPart(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale, const TvxPixelRect& ASource,
                           const TvxPixelRect& AWhole) override {
    Filtered.push_back(int64_t(ABitmap.Width()) * ABitmap.Height());
    return TEffect::ProcessPart(ACanvas, ABitmap, AScale, ASource, AWhole);
  }
  std::vector<int64_t> Filtered;
};

// A setting dragged step by step: once a picture is made again at the same size, later steps filter only the parts
// whose rendering changed. Every step's picture must be the one a card made afresh with the same settings gets,
// and a change of the effect's own settings must show at once, though the rendering stays the same.
TEST_F(EffectPaintTest, PicturesFilteredInPartsAreThoseMadeWholeAndFollowTheEffectsSettings) {
  // Makes the effect on its card, and hands back the list of the sizes it filtered.
  using TMake = std::function<TvxEffect*(TComponent*, std::vector<int64_t>*&)>;
  struct TCase {
    const char* Name;
    TMake Make;
    std::function<void(TvxEffect*)> Change;
  };
  const auto watched = [](auto* AEffect, std::vector<int64_t>*& AFiltered) {
    AFiltered = &AEffect->Filtered;
    return static_cast<TvxEffect*>(AEffect);
  };
  const TCase Cases[] = {
      {"glow colour",
       [&](TComponent* O, std::vector<int64_t>*& F) {
         auto* e = new TWatched<TvxGlowEffect>(O);
         e->SetSoftness(0.6f);
         return watched(e, F);
       },
       [](TvxEffect* e) { static_cast<TvxGlowEffect*>(e)->SetGlowColor("#FF20C040"); }},
      {"glow size", [&](TComponent* O, std::vector<int64_t>*& F) { return watched(new TWatched<TvxGlowEffect>(O), F); },
       [](TvxEffect* e) { static_cast<TvxGlowEffect*>(e)->SetSoftness(0.2f); }},
      {"inner glow",
       [&](TComponent* O, std::vector<int64_t>*& F) { return watched(new TWatched<TvxInnerGlowEffect>(O), F); },
       [](TvxEffect* e) { static_cast<TvxGlowEffect*>(e)->SetOpacity(0.5f); }},
      {"blur", [&](TComponent* O, std::vector<int64_t>*& F) { return watched(new TWatched<TvxBlurEffect>(O), F); },
       [](TvxEffect* e) { static_cast<TvxBlurEffect*>(e)->SetSoftness(0.1f); }},
      {"reflection",
       [&](TComponent* O, std::vector<int64_t>*& F) { return watched(new TWatched<TvxReflectionEffect>(O), F); },
       [](TvxEffect* e) { static_cast<TvxReflectionEffect*>(e)->SetLength(0.8f); }},
  };
  // The card's radius as a slider sets it; the last step changes the effect alone. The card is large beside the
  // corners that change, as a card on the screen is.
  const float Radii[] = {4, 9, 15, 22, 30};
  auto* screen = new TPaintScene(400, 300);
  auto* root = new TvxVisualObject(nullptr);
  root->SetBounds(0, 0, 400, 300);
  screen->AddObject(root);
  const auto paint = [&] { screen->PaintRoot(*root, {0, 0, 400, 300}); };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto makeCard = [&](float ARadius, TvxEffect*& AEffect, std::vector<int64_t>*& AFiltered) {
      auto* c = new TvxRectangle(root);
      c->SetBounds(40, 30, 300, 200);
      c->Fill().SetColor("#FF4070A0");
      c->Stroke().SetColor("#FFE0E0E0");
      c->SetStrokeThickness(3);
      c->SetCorners(TvxCorners{vgCornerTopLeft, vgCornerBottomRight});
      c->SetxRadius(ARadius);
      c->SetyRadius(ARadius);
      c->SetParent(root);
      AEffect = Case.Make(root, AFiltered);
      AEffect->SetParent(c);
      return c;
    };
    // The picture a card with these settings gets when it is made at once.
    const auto expected = [&](float ARadius, const std::function<void(TvxEffect*)>& ASettings) {
      TvxEffect* e = nullptr;
      std::vector<int64_t>* filtered = nullptr;
      TvxRectangle* fresh = makeCard(ARadius, e, filtered);
      if (ASettings) ASettings(e);
      paint();
      std::vector<uint32_t> pixels;
      if (TvxBitmap* b = fresh->EffectBitmap(e))
        pixels.assign(b->ConstBits(), b->ConstBits() + size_t(b->Width()) * size_t(b->Height()));
      fresh->Free();
      return pixels;
    };
    const auto picture = [](TvxRectangle* ACard, TvxEffect* AEffect) {
      TvxBitmap* b = ACard->EffectBitmap(AEffect);
      return b ? std::vector<uint32_t>(b->ConstBits(), b->ConstBits() + size_t(b->Width()) * size_t(b->Height()))
               : std::vector<uint32_t>{};
    };
    TvxEffect* effect = nullptr;
    std::vector<int64_t>* filtered = nullptr;
    TvxRectangle* card = makeCard(Radii[0], effect, filtered);
    paint();
    ASSERT_EQ(filtered->size(), 1u);
    const int64_t whole = filtered->front();
    for (size_t step = 1; step < std::size(Radii); ++step) {
      SCOPED_TRACE(step);
      card->SetxRadius(Radii[step]);
      card->SetyRadius(Radii[step]);
      const size_t before = filtered->size();
      paint();
      ASSERT_GT(filtered->size(), before);
      // The first two pictures are filtered whole; from the third on, only the corners that changed are.
      for (size_t i = before; i < filtered->size(); ++i) {
        if (step >= 2) {
          EXPECT_LT((*filtered)[i], whole / 2);
        } else {
          EXPECT_EQ((*filtered)[i], whole);
        }
      }
      ASSERT_EQ(picture(card, effect), expected(Radii[step], nullptr));
    }
    // The rendering is as before; the effect's own change makes the picture anew.
    const std::vector<uint32_t> dragged = picture(card, effect);
    Case.Change(effect);
    paint();
    const std::vector<uint32_t> changed = picture(card, effect);
    EXPECT_NE(changed, dragged);
    EXPECT_EQ(changed, expected(Radii[std::size(Radii) - 1], Case.Change));
    card->Free();
  }
  screen->Free();
}

// Pictures are made only of what the target shows: a document of huge objects with effects, nested and side by
// side, holds pictures the size of the target, not of the objects.
TEST_F(EffectPaintTest, HugeObjectsHoldPicturesTheSizeOfTheTarget) {
  ResetPaintPicturePixelsPeak();
  const int64_t before = PaintPicturePixelsInUse();
  std::vector<std::pair<TProbe*, TProbeEffect*>> made;
  TvxObject* parent = Root;
  for (int i = 0; i < 4; ++i) {
    TProbe* o = Add(parent, "huge" + std::to_string(i), {-3000, -3000, 5000, 5000}, 0xFF000000u | (40u * i));
    for (const float Grow : {8.0f, 30.0f}) made.push_back({o, AddEffect(o, Grow)});
    parent = i % 2 ? Root : o;
  }
  PaintScreen();
  for (const auto& [o, e] : made) {
    ASSERT_NE(o->EffectBitmap(e), nullptr);
    EXPECT_LE(o->EffectBitmap(e)->Width(), 200);
    EXPECT_LE(o->EffectBitmap(e)->Height(), 200);
  }
  // Eight pictures kept, and during the paint no more than the nested ones in making besides.
  EXPECT_LE(PaintPicturePixelsInUse() - before, 8 * 200 * 200);
  EXPECT_LE(PaintPicturePixelsPeak() - before, 12 * 200 * 200);
}

TEST(PaintBudget, ASharePastTheBudgetIsRefusedAndEveryShareIsGivenBack) {
  const int64_t before = PaintPicturePixelsInUse();
  {
    TPaintPixels all = TPaintPixels::Take(MaxPaintPicturePixels - before);
    EXPECT_TRUE(all.Held());
    EXPECT_FALSE(TPaintPixels::Take(1).Held());
    TPaintPixels moved = std::move(all);
    EXPECT_FALSE(all.Held());
    EXPECT_EQ(PaintPicturePixelsInUse(), MaxPaintPicturePixels);
  }
  EXPECT_EQ(PaintPicturePixelsInUse(), before);
  EXPECT_FALSE(TPaintPixels::Take(MaxPaintPicturePixels + 1).Held());
  EXPECT_FALSE(TPaintPixels::Take(-5).Held());
}

}  // namespace
