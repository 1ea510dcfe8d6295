// The raster effects: their properties and rects, and their pictures, painted around a rounded card on a real
// canvas, checked at chosen pixels and written as PNG files under the build folder for a person to look at.
#include "visual/Effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/FilterQuartz.h"
#include "visual/PaintBudget.h"
#include "support/EngineClasses.h"
#include "support/OnCpus.h"
#include "support/PaintScene.h"
#include "support/PixelCompare.h"
#include "support/TempDir.h"
#include "support/VariedBitmap.h"

using testsupport::TPaintScene;

namespace {

uint32_t Alpha(uint32_t P) { return P >> 24; }
uint32_t Red(uint32_t P) { return (P >> 16) & 255; }
uint32_t Green(uint32_t P) { return (P >> 8) & 255; }
uint32_t Blue(uint32_t P) { return P & 255; }

// The fixture: a rounded rectangle with corner radius 10, filled with one colour.
class TCard : public TvxVisualObject {
 public:
  TCard(TComponent* AOwner, TvxColor AColor) : TvxVisualObject(AOwner), Color(AColor) {}
  void Paint() override {
    TvxCanvas* c = GetCanvas();
    c->Fill().SetStyle(vgBrushSolid);
    c->Fill().SetColorValue(Color);
    c->FillRect(GetLocalRect(), 10, 10, AllCorners, GetAbsoluteOpacity());
  }
  TvxColor Color;
};

// A 100 x 50 card at (40, 40) on a transparent 220 x 180 screen, with one effect.
class EffectsTest : public ::testing::Test {
 public:
  void SetUp() override {
    Root = new TvxVisualObject(nullptr);
    Root->SetBounds(0, 0, 220, 180);
    Scene->AddObject(Root);
  }
  void TearDown() override { Scene->Free(); }

  template <class E>
  E* Decorate(TvxColor ACardColor = 0xFFFFFFFF) {
    Card = new TCard(Root, ACardColor);
    Card->SetBounds(40, 40, 100, 50);
    Card->SetParent(Root);
    auto* e = new E(Root);
    e->SetParent(Card);
    return e;
  }
  // Paints the screen and keeps it as <Name>.png for a person to look at.
  void Paint(const std::string& AName) {
    Scene->PaintRoot(*Root, {0, 0, 220, 180});
    InstallQuartzFilter();
    Scene->Screen.SaveToFile((testsupport::OutputDir("effects") / (AName + ".png")).string());
  }
  uint32_t At(int X, int Y) const { return Scene->At(X, Y); }

  TPaintScene* Scene = new TPaintScene(220, 180);
  TvxVisualObject* Root = nullptr;
  TCard* Card = nullptr;
};

TEST_F(EffectsTest, TheShadowFallsDarkAndSoftToTheLowerRightButNotUnderTheCard) {
  TvxShadowEffect* shadow = Decorate<TvxShadowEffect>();
  Paint("shadow");
  // Beyond the right and bottom edges and around the corner, as far as the blur reaches: black, lighter than the
  // shadow's opacity 0.6.
  std::vector<std::pair<int, int>> dark;
  for (int d = 0; d <= 6; ++d) dark.insert(dark.end(), {{140 + d, 70}, {90, 90 + d}});
  for (int d = 0; d <= 3; ++d) dark.push_back({141 + d, 91 + d});
  for (auto [X, Y] : dark) {
    const uint32_t p = At(X, Y);
    EXPECT_GT(Alpha(p), 0u) << X << "," << Y;
    EXPECT_LT(Alpha(p), 153u) << X << "," << Y;
    EXPECT_EQ(p & 0xFFFFFF, 0u) << X << "," << Y;
  }
  EXPECT_EQ(At(25, 65), 0u);  // nothing to the upper left beyond the blur
  EXPECT_EQ(At(90, 65), 0xFFFFFFFFu);
  // The picture itself: grown by 6 on every side, and empty where the card will be drawn.
  const TvxBitmap* b = Card->EffectBitmap(shadow);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 112);
  EXPECT_EQ(b->Height(), 62);
  for (auto [X, Y] : {std::pair{10, 10}, {50, 25}, {100, 50}}) EXPECT_EQ(b->GetScanline(Y)[X], 0u) << X << "," << Y;
  EXPECT_GT(Alpha(b->GetScanline(56)[60]), 0u);
}

TEST_F(EffectsTest, TheShadowsCutOutFollowsTheAbsoluteScale) {
  auto* group = new TvxVisualObject(Root);
  group->SetParent(Root);
  group->Scale().SetPoint({2, 2});
  TvxShadowEffect* shadow = Decorate<TvxShadowEffect>();
  Card->SetParent(group);
  // Small enough and placed so that the screen shows the whole picture.
  Card->SetBounds(40, 40, 80, 40);
  group->Position().SetPoint({-50, -50});
  Scene->PaintRoot(*Root, {0, 0, 220, 180});
  const TvxBitmap* b = Card->EffectBitmap(shadow);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 184);
  // The card lies at (12, 12) in the picture and is drawn 2 x (2.12, 2.12), rounded to (4, 4), up and left of it.
  EXPECT_EQ(b->GetScanline(60)[9], 0u);
  EXPECT_EQ(b->GetScanline(9)[100], 0u);
  EXPECT_GT(Alpha(b->GetScanline(60)[7]), 0u);
  EXPECT_GT(Alpha(b->GetScanline(7)[100]), 0u);
}

TEST_F(EffectsTest, ABlurWithoutSoftnessShowsTheCardAsItIs) {
  Decorate<TvxBlurEffect>(0xFF0000FF)->SetSoftness(0);
  Scene->PaintRoot(*Root, {0, 0, 220, 180});
  EXPECT_EQ(At(40, 65), 0xFF0000FFu);
  EXPECT_EQ(At(139, 65), 0xFF0000FFu);
  EXPECT_EQ(At(39, 65), 0u);
}

TEST_F(EffectsTest, TheBlurReplacesTheCardWithItsSoftenedPicture) {
  Decorate<TvxBlurEffect>(0xFF0000FF);
  Paint("blur");
  EXPECT_EQ(At(90, 65), 0xFF0000FFu);  // deep inside, unchanged
  const uint32_t edge = At(40, 65);    // the left edge, half covered
  EXPECT_GT(Alpha(edge), 60u);
  EXPECT_LT(Alpha(edge), 200u);
  EXPECT_EQ(Blue(edge), Alpha(edge));
  EXPECT_EQ(Red(edge) | Green(edge), 0u);
  EXPECT_GT(Alpha(At(37, 65)), 0u);  // spread beyond the card by the radius 4
  EXPECT_EQ(At(33, 65), 0u);
}

TEST_F(EffectsTest, TheGlowShinesGoldAroundTheCardOnly) {
  TvxGlowEffect* glow = Decorate<TvxGlowEffect>(0xFF000000);
  Paint("glow");
  for (int d : {1, 4, 8}) {
    const uint32_t p = At(140 + d, 65);
    SCOPED_TRACE(d);
    EXPECT_GT(Alpha(p), 0u);
    EXPECT_LT(Alpha(p), 230u);  // at most the glow's opacity 0.9
    EXPECT_EQ(Red(p), Alpha(p));
    EXPECT_NEAR(double(Green(p)), Alpha(p) * 215 / 255.0, 2);  // gold: 0xFFD700
    EXPECT_EQ(Blue(p), 0u);
  }
  EXPECT_EQ(At(90, 65), 0xFF000000u);
  const TvxBitmap* b = Card->EffectBitmap(glow);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 124);             // grown by 8 + 4
  EXPECT_EQ(b->GetScanline(37)[62], 0u);  // nothing under the card
}

TEST_F(EffectsTest, TheInnerGlowBleedsInwardsFromTheEdgesOverTheCard) {
  TvxInnerGlowEffect* glow = Decorate<TvxInnerGlowEffect>(0xFF000000);
  glow->SetGlowColor("#FF00FF00");
  Paint("inner-glow");
  const uint32_t edge = At(41, 65), inside = At(46, 65);
  EXPECT_EQ(Alpha(edge), 255u);
  EXPECT_GT(Green(edge), Green(inside));
  EXPECT_GT(Green(inside), 0u);
  EXPECT_EQ(Red(edge) | Blue(edge), 0u);
  EXPECT_EQ(At(90, 65), 0xFF000000u);  // the middle is beyond the glow's reach
  EXPECT_EQ(At(36, 65), 0u);           // and nothing shows outside the card
}

TEST_F(EffectsTest, TheBevelLightsTheUpperLeftEdgesAndShadesTheLowerRight) {
  Decorate<TvxBevelEffect>(0xFF808080);
  Paint("bevel");
  EXPECT_EQ(At(90, 65), 0xFF808080u);  // flat in the middle
  const uint32_t top = At(90, 42), left = At(42, 65), bottom = At(90, 87), right = At(137, 65);
  for (uint32_t lit : {top, left}) {
    EXPECT_EQ(Alpha(lit), 255u);
    EXPECT_GT(Red(lit), 0x90u);
  }
  for (uint32_t shaded : {bottom, right}) {
    EXPECT_EQ(Alpha(shaded), 255u);
    EXPECT_LT(Red(shaded), 0x70u);
  }
}

// A bevel far wider than the target shows: its picture is made near what is shown, and shows there what the whole
// object's picture shows when the object goes on beyond as it does at the edge of that part.
TEST(BevelEffect, AHugeSizeOnAHugeObject_IsMadeNearWhatIsShown_AndShowsWhatTheWholeDoes) {
  InstallQuartzFilter();
  const auto paint = [](TPaintScene& AScene, const TvxRect& ABounds, int32_t ASize) {
    auto* root = new TvxVisualObject(nullptr);
    root->SetBounds(0, 0, float(AScene.Screen.Width()), float(AScene.Screen.Height()));
    AScene.AddObject(root);
    auto* card = new TCard(root, 0xFF808080);
    card->SetBounds(ABounds.Left, ABounds.Top, RectWidth(ABounds), RectHeight(ABounds));
    card->SetParent(root);
    auto* bevel = new TvxBevelEffect(root);
    bevel->SetSize(ASize);
    bevel->SetParent(card);
    AScene.PaintRoot(*root, {0, 0, float(AScene.Screen.Width()), float(AScene.Screen.Height())});
  };
  {
    SCOPED_TRACE("bounded");
    auto* scene = new TPaintScene(220, 180);
    ResetPaintPicturePixelsPeak();
    const int64_t before = PaintPicturePixelsInUse();
    paint(*scene, {-8000, -8000, 8000, 8000}, 3000);
    EXPECT_LE(PaintPicturePixelsPeak() - before, int64_t(220 + 2 * 520) * (180 + 2 * 520));
    EXPECT_EQ(scene->At(110, 90), 0xFF808080u);  // flat far inside
    scene->Free();
  }
  // The left edge shows; every other edge lies beyond the blur's reach of the target, past where the part ends.
  auto* small = new TPaintScene(220, 180);
  auto* whole = new TPaintScene(1520, 1620);
  paint(*small, {100, -700, 1500, 900}, 600);
  paint(*whole, {100, 0, 1500, 1600}, 600);
  int mismatches = 0;
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 220; ++x) mismatches += small->At(x, y) != whole->At(x, y + 700);
  EXPECT_EQ(mismatches, 0);
  // Lit along the left edge: the 8-bit height field steps there, once every two or three pixels.
  int lit = 0;
  for (int32_t x = 100; x < 220; ++x) lit += Red(small->At(x, 90)) > 0x90u;
  EXPECT_GT(lit, 10);
  small->Free();
  whole->Free();
}

TEST_F(EffectsTest, TheReflectionHangsUnderTheCardFadingOverHalfItsHeight) {
  Decorate<TvxReflectionEffect>(0xFF0000FF);
  Paint("reflection");
  // A picture 54 rows high fades over Round(53 x 0.5) = 26 rows; row 2 lies right under the card at y 90.
  EXPECT_EQ(At(90, 89), 0xFF0000FFu);
  const uint32_t first = At(90, 90);
  EXPECT_EQ(Alpha(first), 117u);  // (26 - 2) / 26 x 0.5 x 255
  EXPECT_EQ(Blue(first), 117u);
  EXPECT_EQ(Alpha(At(90, 113)), 4u);  // row 25
  EXPECT_EQ(At(90, 114), 0u);
  EXPECT_EQ(At(90, 130), 0u);
}

// How far the reflection fades decides how much of the card its picture needs: a new length, at the same place and
// size, shows what a card painted with that length from the start shows.
TEST_F(EffectsTest, TheReflectionFollowsANewLengthAsIfPaintedWithItFirst) {
  TvxReflectionEffect* reflection = Decorate<TvxReflectionEffect>(0xFF0000FF);
  for (float length : {0.5f, 1.0f, 0.3f, 0.8f}) {
    SCOPED_TRACE(length);
    reflection->SetLength(length);
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*Root, {0, 0, 220, 180});
    auto* fresh = new TPaintScene(220, 180);
    auto* root = new TvxVisualObject(nullptr);
    root->SetBounds(0, 0, 220, 180);
    fresh->AddObject(root);
    auto* card = new TCard(root, 0xFF0000FF);
    card->SetBounds(40, 40, 100, 50);
    card->SetParent(root);
    auto* e = new TvxReflectionEffect(root);
    e->SetLength(length);
    e->SetParent(card);
    fresh->PaintRoot(*root, {0, 0, 220, 180});
    int differing = 0;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 220; ++x) differing += At(x, y) != fresh->At(x, y);
    EXPECT_EQ(differing, 0);
    // The picture starts at y 88 and fades over Round(53 x length) rows.
    const int fade = int(std::nearbyint(53 * length));
    EXPECT_GT(Alpha(At(90, 88 + fade * 3 / 4)), 0u);
    EXPECT_EQ(At(90, 88 + fade + 1), 0u);
    fresh->Free();
  }
}

TEST_F(EffectsTest, EffectColoursKeepTheirChannels) {
  struct TCase {
    const char* Text;
    uint32_t Expected;  // the colour of a fully covered pixel, premultiplied
  } const Cases[] = {{"#FFFF0000", 0xFFFF0000}, {"#FF00FF00", 0xFF00FF00}, {"#FF0000FF", 0xFF0000FF}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TvxShadowEffect* shadow = Decorate<TvxShadowEffect>();
    shadow->SetShadowColor(Case.Text);
    shadow->SetOpacity(1);
    shadow->SetSoftness(0);
    shadow->SetDistance(20);
    shadow->SetDirection(90);
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*Root, {0, 0, 220, 180});
    EXPECT_EQ(At(90, 100), Case.Expected);  // below the card, where only the shadow lies, fully covered
    EXPECT_EQ(shadow->ShadowColor(), Case.Text);
    Card->Free();
  }
}

// Only the part of an effect's picture that the target shows is made, grown by how far the filter reaches: an object
// across the target's edges shows the very pixels a target holding its whole picture shows there.
TEST(EffectParts, AcrossTheTargetsEdgesThePixelsAreThoseOfTheWholePicture) {
  struct TEffectCase {
    const char* Name;
    std::function<TvxEffect*(TComponent*)> Make;
    // The reflection's rows past its fade are clear whatever the card shows: they are not made.
    double MadeShare = 1;
  };
  const TEffectCase Effects[] = {
      {"shadow",
       [](TComponent* O) {
         auto* e = new TvxShadowEffect(O);
         e->SetDistance(8);
         e->SetSoftness(0.6f);
         return e;
       }},
      {"blur",
       [](TComponent* O) {
         auto* e = new TvxBlurEffect(O);
         e->SetSoftness(0.5f);
         return e;
       }},
      {"glow",
       [](TComponent* O) {
         auto* e = new TvxGlowEffect(O);
         e->SetSoftness(0.5f);
         return e;
       }},
      {"inner glow", [](TComponent* O) { return new TvxInnerGlowEffect(O); }},
      {"bevel",
       [](TComponent* O) {
         auto* e = new TvxBevelEffect(O);
         e->SetSize(6);
         return e;
       }},
      {"reflection",
       [](TComponent* O) {
         auto* e = new TvxReflectionEffect(O);
         e->SetOffset(4);
         return e;
       },
       0.5},
  };
  struct TPlace {
    const char* Name;
    TvxRect Card;
  } const Places[] = {
      {"across the left edge", {-40, 20, 60, 60}},
      {"across the lower right corner", {80, 45, 180, 95}},
      {"beyond every edge", {-100, -60, 220, 150}},
  };
  constexpr int W = 120, H = 90, Margin = 300;
  for (const TEffectCase& E : Effects)
    for (const TPlace& P : Places) {
      SCOPED_TRACE(std::string(E.Name) + ", " + P.Name);
      // The card at its place on a target; the effect's cached part is handed back.
      auto paint = [&](TPaintScene& AScene, float AShift, TvxPixelRect& APart, TvxRect& AWhole) {
        auto* root = new TvxVisualObject(nullptr);
        root->SetBounds(0, 0, float(AScene.Screen.Width()), float(AScene.Screen.Height()));
        AScene.AddObject(root);
        auto* card = new TCard(root, 0xFF3080C0);
        card->SetBounds(P.Card.Left + AShift, P.Card.Top + AShift, RectWidth(P.Card), RectHeight(P.Card));
        card->SetParent(root);
        TvxEffect* effect = E.Make(card);
        effect->SetParent(card);
        AScene.PaintRoot(*root, {0, 0, float(AScene.Screen.Width()), float(AScene.Screen.Height())});
        APart = card->EffectBitmapPart(effect);
        AWhole = effect->GetRect(card->GetLocalRect());
      };
      auto* small = new TPaintScene(W, H);
      auto* big = new TPaintScene(W + 2 * Margin, H + 2 * Margin);
      TvxPixelRect part, wholePart;
      TvxRect whole;
      paint(*small, 0, part, whole);
      paint(*big, Margin, wholePart, whole);
      // The large target holds the whole picture, or the share of its rows that can show anything.
      EXPECT_EQ(wholePart.Width(), int64_t(RectWidth(whole)));
      const double made = E.MadeShare == 1 ? RectHeight(whole) : std::nearbyint((RectHeight(whole) - 1) * E.MadeShare);
      EXPECT_EQ(wholePart.Height(), int64_t(made));
      // What the small target shows of the picture, and a little beyond for the filter, is all that was made.
      EXPECT_LE(part.Width(), W + 2 * 20);
      EXPECT_LE(part.Height(), H + 2 * 20);
      int mismatches = 0;
      std::string first;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (small->At(x, y) != big->At(x + Margin, y + Margin) && mismatches++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(small->At(x, y)) + " against " +
                    std::to_string(big->At(x + Margin, y + Margin));
      EXPECT_EQ(mismatches, 0) << first;
      small->Free();
      big->Free();
    }
}

namespace {

// The EffectsTest card with one effect, painted by a host at ADetail: on a screen that many times as large, its
// root scaled by as much, as an export paints it.
class TDetailCard {
 public:
  TDetailCard(float ADetail, const std::function<TvxEffect*(TComponent*)>& AMake)
      : Scene(new TPaintScene(int32_t(220 * ADetail), int32_t(180 * ADetail))) {
    Scene->Detail = ADetail;
    Root = new TvxVisualObject(nullptr);
    Root->SetBounds(0, 0, 220, 180);
    Root->Scale().SetPoint({ADetail, ADetail});
    Scene->AddObject(Root);
    auto* card = new TCard(Root, 0xFFFFFFFF);
    card->SetBounds(40, 40, 100, 50);
    card->SetParent(Root);
    AMake(Root)->SetParent(card);
  }
  ~TDetailCard() { Scene->Free(); }
  TDetailCard(const TDetailCard&) = delete;
  TDetailCard& operator=(const TDetailCard&) = delete;

  void Paint() {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*Root, {0, 0, float(Scene->Screen.Width()), float(Scene->Screen.Height())});
  }
  // The alpha across the card's right edge, along its middle row: one entry a screen pixel.
  std::vector<int> Profile() const {
    const int scale = Scene->Screen.Width() / 220;
    std::vector<int> alpha;
    for (int x = 120 * scale; x < 160 * scale; ++x) alpha.push_back(int(Alpha(Scene->At(x, 65 * scale))));
    return alpha;
  }

  TPaintScene* Scene;
  TvxVisualObject* Root;
};

struct TDetailEffect {
  const char* Name;
  std::function<TvxEffect*(TComponent*)> Make;
};

const TDetailEffect DetailEffects[] = {
    {"glow", [](TComponent* O) { return new TvxGlowEffect(O); }},
    {"shadow",
     [](TComponent* O) {
       auto* e = new TvxShadowEffect(O);
       e->SetDistance(3);
       return e;
     }},
    {"blur", [](TComponent* O) { return new TvxBlurEffect(O); }},
};

// The largest difference between the picture at detail 2, and the one at detail 1 enlarged twice (each pixel of it
// against the two it became).
int LargestDifference(const std::vector<int>& AtOne, const std::vector<int>& AtTwo) {
  int worst = 0;
  for (size_t i = 0; i < AtOne.size(); ++i)
    for (size_t j : {2 * i, 2 * i + 1}) worst = std::max(worst, std::abs(AtOne[i] - AtTwo[j]));
  return worst;
}

}  // namespace

// An export paints at more pixels than the screen has: at detail 2 an effect's blur is twice as many pixels wide,
// so that the picture is the screen's enlarged, not one with blurs half as wide.
TEST(EffectsAtDetail, AtDetailTwoTheBlurredEdgeIsTheScreensEnlarged) {
  for (const TDetailEffect& e : DetailEffects) {
    SCOPED_TRACE(e.Name);
    TDetailCard one(1, e.Make), two(2, e.Make);
    one.Paint();
    two.Paint();
    const std::vector<int> atOne = one.Profile(), atTwo = two.Profile();
    // The edge is soft over several pixels at detail 1.
    EXPECT_GT(std::count_if(atOne.begin(), atOne.end(), [](int A) { return A > 0 && A < 255; }), 4);
    EXPECT_LE(LargestDifference(atOne, atTwo), 16) << ::testing::PrintToString(atOne) << "\n"
                                                   << ::testing::PrintToString(atTwo);
  }
}

// A host that paints at another detail makes the picture again, though nothing else about the object changed.
TEST(EffectsAtDetail, AChangeOfDetailRemakesTheEffectsPicture) {
  for (const TDetailEffect& e : DetailEffects) {
    SCOPED_TRACE(e.Name);
    TDetailCard changed(2, e.Make), fresh(2, e.Make);
    changed.Scene->Detail = 1;
    changed.Paint();
    const std::vector<int> atOne = changed.Profile();
    changed.Scene->Detail = 2;
    changed.Paint();
    fresh.Paint();
    EXPECT_NE(changed.Profile(), atOne);
    EXPECT_EQ(changed.Profile(), fresh.Profile());
  }
}

TEST(ReflectionEffect, FadesAHundredRowPictureOverHalfAndClampsTheAlpha) {
  struct TCase {
    float Opacity;
    uint32_t Row0, Row49;
  } const Cases[] = {{0.5f, 127, 2}, {2, 255, 10}, {-1, 0, 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Opacity);
    TvxBitmap b(3, 100);
    b.Clear(0xFFFFFFFF);
    auto* e = new TvxReflectionEffect(nullptr);
    e->SetOpacity(Case.Opacity);
    e->ProcessEffect(nullptr, b, 1);
    e->Free();
    EXPECT_EQ(Alpha(b.GetScanline(0)[1]), Case.Row0);  // Round(99 x 0.5) = 50 rows fade
    EXPECT_EQ(Alpha(b.GetScanline(49)[1]), Case.Row49);
    for (int y = 0; y < 100; ++y) {
      const uint32_t p = b.GetScanline(y)[1];
      ASSERT_LE(Red(p), Alpha(p)) << y;  // still premultiplied: no byte wrapped
      if (y >= 50) {
        ASSERT_EQ(p, 0u) << y;
      }
    }
  }
}

std::vector<uint32_t> PixelsOf(const TvxBitmap& B) {
  return std::vector<uint32_t>(B.ConstBits(), B.ConstBits() + size_t(B.Width()) * size_t(B.Height()));
}

// An export's pictures are tens of megapixels, filtered in bands on several threads: each effect must make the
// pixels it makes on one thread.
TEST(EffectsInBands, LargePicturesAreThoseMadeOnOneThread) {
  constexpr int32_t W = 1237, H = 911;
  struct TCase {
    const char* Name;
    std::function<TvxEffect*()> Make;
    // The part of a taller whole picture the bitmap holds; empty for the whole.
    TvxPixelRect Source, Whole;
  };
  const TCase Cases[] = {
      {"shadow",
       [] {
         auto* e = new TvxShadowEffect(nullptr);
         e->SetDistance(20);
         return e;
       },
       {},
       {}},
      {"glow", [] { return new TvxGlowEffect(nullptr); }, {}, {}},
      {"inner glow", [] { return new TvxInnerGlowEffect(nullptr); }, {}, {}},
      {"bevel", [] { return new TvxBevelEffect(nullptr); }, {}, {}},
      {"reflection", [] { return new TvxReflectionEffect(nullptr); }, {}, {}},
      {"part of a reflection",
       [] {
         auto* e = new TvxReflectionEffect(nullptr);
         e->SetLength(0.9f);
         e->SetOpacity(1.5f);
         return e;
       },
       {0, 300, W, 300 + H},
       {0, 0, W, 1500}},
  };
  TvxBitmap source(W, H);
  testsupport::FillVaried(source, 31);
  const std::vector<uint32_t> before = PixelsOf(source);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TvxEffect* effect = Case.Make();
    const auto filter = [&](TvxBitmap& B) {
      if (Case.Source.IsEmpty())
        effect->ProcessEffect(nullptr, B, 1);
      else
        effect->ProcessPart(nullptr, B, 1, Case.Source, Case.Whole);
      return PixelsOf(B);
    };
    TvxBitmap banded(W, H), alone(W, H);
    std::copy(before.begin(), before.end(), banded.Bits());
    std::copy(before.begin(), before.end(), alone.Bits());
    const std::vector<uint32_t> got = filter(banded);
    std::vector<uint32_t> expected;
    testsupport::OnOneCpu([&] { expected = filter(alone); });
    EXPECT_EQ(testsupport::FirstDifference(got, expected), -1);
    EXPECT_NE(testsupport::FirstDifference(got, before), -1);
    effect->Free();
  }
}

TEST(Effects, RectsAndOffsetsFollowTheirSettings) {
  const TvxRect R{0, 0, 100, 50};
  struct TCase {
    const char* Name;
    std::function<TvxEffect*()> Make;
    TvxRect Rect;
    TvxPoint Offset;
  };
  const float d = 3 * std::cos(DegToRad(45));
  const TCase Cases[] = {
      {"shadow", [] { return new TvxShadowEffect(nullptr); }, {-6 + d, -6 + d, 106 + d, 56 + d}, {6, 6}},
      {"blur", [] { return new TvxBlurEffect(nullptr); }, {-6, -6, 106, 56}, {6, 6}},
      {"glow", [] { return new TvxGlowEffect(nullptr); }, {-12, -12, 112, 62}, {12, 12}},
      {"inner glow", [] { return new TvxInnerGlowEffect(nullptr); }, {-8, -8, 108, 58}, {8, 8}},
      {"bevel", [] { return new TvxBevelEffect(nullptr); }, {-5, -5, 105, 55}, {5, 5}},
      {"reflection", [] { return new TvxReflectionEffect(nullptr); }, {-2, 48, 102, 102}, {2, 2}},
      {"reflection with offset",
       [] {
         auto* e = new TvxReflectionEffect(nullptr);
         e->SetOffset(10);
         return e;
       },
       {-2, 58, 102, 112},
       {2, 2}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TvxEffect* e = Case.Make();
    const TvxRect r = e->GetRect(R);
    EXPECT_NEAR(r.Left, Case.Rect.Left, 1e-4);
    EXPECT_NEAR(r.Top, Case.Rect.Top, 1e-4);
    EXPECT_NEAR(r.Right, Case.Rect.Right, 1e-4);
    EXPECT_NEAR(r.Bottom, Case.Rect.Bottom, 1e-4);
    EXPECT_EQ(e->GetOffset().X, Case.Offset.X);
    EXPECT_EQ(e->GetOffset().Y, Case.Offset.Y);
    e->Free();
  }
}

TEST(Effects, FlagsSayWhereThePictureGoes) {
  struct TCase {
    const char* Name;
    TvxEffect* Effect;
    bool DisablePaint, DrawAfter;
  } const Cases[] = {
      {"shadow", new TvxShadowEffect(nullptr), false, false},
      {"blur", new TvxBlurEffect(nullptr), true, false},
      {"glow", new TvxGlowEffect(nullptr), false, false},
      {"inner glow", new TvxInnerGlowEffect(nullptr), false, true},
      {"bevel", new TvxBevelEffect(nullptr), true, false},
      {"reflection", new TvxReflectionEffect(nullptr), false, false},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Case.Effect->DisablePaint(), Case.DisablePaint) << Case.Name;
    EXPECT_EQ(Case.Effect->DrawAfter(), Case.DrawAfter) << Case.Name;
    Case.Effect->Free();
  }
}

TEST_F(EffectsTest, SettersClampAndRepaintOnlyOnAChange) {
  struct TCase {
    const char* Name;
    std::function<TvxEffect*(EffectsTest&)> Make;
    std::function<void(TvxEffect*, float)> Set;
    std::function<float(TvxEffect*)> Get;
    float Value, Stored;
  };
  auto shadow = [](EffectsTest& T) -> TvxEffect* { return T.Decorate<TvxShadowEffect>(); };
  auto glow = [](EffectsTest& T) -> TvxEffect* { return T.Decorate<TvxGlowEffect>(); };
  auto reflection = [](EffectsTest& T) -> TvxEffect* { return T.Decorate<TvxReflectionEffect>(); };
  auto blur = [](EffectsTest& T) -> TvxEffect* { return T.Decorate<TvxBlurEffect>(); };
  auto bevel = [](EffectsTest& T) -> TvxEffect* { return T.Decorate<TvxBevelEffect>(); };
  const TCase Cases[] = {
      {"shadow softness", shadow, [](TvxEffect* e, float v) { static_cast<TvxShadowEffect*>(e)->SetSoftness(v); },
       [](TvxEffect* e) { return static_cast<TvxShadowEffect*>(e)->Softness(); }, 5, 3},
      {"shadow opacity", shadow, [](TvxEffect* e, float v) { static_cast<TvxShadowEffect*>(e)->SetOpacity(v); },
       [](TvxEffect* e) { return static_cast<TvxShadowEffect*>(e)->Opacity(); }, -2, 0},
      {"shadow distance", shadow, [](TvxEffect* e, float v) { static_cast<TvxShadowEffect*>(e)->SetDistance(v); },
       [](TvxEffect* e) { return static_cast<TvxShadowEffect*>(e)->Distance(); }, -40, -40},
      {"glow softness", glow, [](TvxEffect* e, float v) { static_cast<TvxGlowEffect*>(e)->SetSoftness(v); },
       [](TvxEffect* e) { return static_cast<TvxGlowEffect*>(e)->Softness(); }, -1, 0},
      {"blur softness", blur, [](TvxEffect* e, float v) { static_cast<TvxBlurEffect*>(e)->SetSoftness(v); },
       [](TvxEffect* e) { return static_cast<TvxBlurEffect*>(e)->Softness(); }, 12, 9},
      {"reflection short", reflection,
       [](TvxEffect* e, float v) { static_cast<TvxReflectionEffect*>(e)->SetLength(v); },
       [](TvxEffect* e) { return static_cast<TvxReflectionEffect*>(e)->Length(); }, 0.05f, 0.1f},
      {"reflection long", reflection, [](TvxEffect* e, float v) { static_cast<TvxReflectionEffect*>(e)->SetLength(v); },
       [](TvxEffect* e) { return static_cast<TvxReflectionEffect*>(e)->Length(); }, 2, 1},
      {"reflection opacity", reflection,
       [](TvxEffect* e, float v) { static_cast<TvxReflectionEffect*>(e)->SetOpacity(v); },
       [](TvxEffect* e) { return static_cast<TvxReflectionEffect*>(e)->Opacity(); }, 2, 2},
      {"bevel size", bevel, [](TvxEffect* e, float v) { static_cast<TvxBevelEffect*>(e)->SetSize(int32_t(v)); },
       [](TvxEffect* e) { return float(static_cast<TvxBevelEffect*>(e)->Size()); }, 100000, 100000},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TvxEffect* e = Case.Make(*this);
    Scene->PaintRoot(*Root, {0, 0, 220, 180});
    ASSERT_FALSE(Card->EffectsDirty());
    Scene->UpdateRects.clear();
    Case.Set(e, Case.Get(e));
    EXPECT_TRUE(Scene->UpdateRects.empty());
    EXPECT_FALSE(Card->EffectsDirty());
    Case.Set(e, Case.Value);
    EXPECT_EQ(Case.Get(e), Case.Stored);
    EXPECT_FALSE(Scene->UpdateRects.empty());
    EXPECT_TRUE(Card->EffectsDirty());
    Scene->PaintRoot(*Root, {0, 0, 220, 180});  // the new value draws, however extreme
    Card->Free();
  }
}

TEST_F(EffectsTest, EffectsAreWrittenAndReadBackByName) {
  testsupport::KnowEngineClasses();
  TvxShadowEffect* shadow = Decorate<TvxShadowEffect>();
  shadow->SetShadowColor("#FF123456");
  shadow->SetSoftness(1.5f);
  auto* reflection = new TvxReflectionEffect(Root);
  reflection->SetParent(Card);
  reflection->SetLength(0.25f);
  reflection->SetOffset(4);
  TMemoryStream stream;
  Card->SaveToBinStream(stream);
  stream.SetPosition(0);
  auto* copy = new TCard(Root, 0);
  copy->LoadFromBinStream(stream);
  ASSERT_EQ(copy->GetChildrenCount(), 2);
  auto* s = dynamic_cast<TvxShadowEffect*>(copy->GetChild(0));
  auto* r = dynamic_cast<TvxReflectionEffect*>(copy->GetChild(1));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(s->ShadowColor(), "#FF123456");
  EXPECT_EQ(s->Softness(), 1.5f);
  EXPECT_EQ(s->Distance(), 3);
  EXPECT_EQ(r->Length(), 0.25f);
  EXPECT_EQ(r->Offset(), 4);
  copy->Free();
}

}  // namespace
