// The colour controls: what the pointer and the keys pick in each, the pictures they draw, and a colour passed
// along their links, from a gradient stop to the hue strip, the quad and the swatch.
#include "controls/Colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "ui/Keys.h"
#include "visual/Layout.h"

namespace {

namespace keys = plat::ui::keys;

TvxColor HslaColorOf(float H, float S, float L) { return HSLToRGB(H, S, L) | 0xFF000000; }

class ColorsTest : public testsupport::TPaintedStyleTest {
 public:
  template <class T>
  T* Add(float X, float Y, float AWidth, float AHeight) {
    auto* c = new T(nullptr);
    c->SetBounds(X, Y, AWidth, AHeight);
    Scene->AddObject(c);
    Made.push_back(c);
    return c;
  }
  void TearDown() override {
    for (auto it = Made.rbegin(); it != Made.rend(); ++it) {
      Scene->RemoveObject(*it);
      (*it)->Free();
    }
    TPaintedStyleTest::TearDown();
  }
  static void Key(TvxVisualObject* C, uint16_t AKey) {
    uint16_t key = AKey;
    char16_t ch = 0;
    C->KeyDown(key, ch, {});
  }
  uint32_t PaintedAt(TvxVisualObject* C, int X, int Y) {
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*C, {0, 0, 240, 240});
    return Scene->At(X, Y);
  }
  static void ExpectNearColor(uint32_t A, uint32_t B, int Tolerance = 6) {
    for (int shift : {0, 8, 16, 24})
      EXPECT_NEAR(int((A >> shift) & 0xFF), int((B >> shift) & 0xFF), Tolerance)
          << std::hex << A << " vs " << B;
  }

  std::vector<TvxVisualObject*> Made;
};

TEST_F(ColorsTest, Quad_PicksSaturationAcrossAndLightnessDown_KeptInside_ToldOnceEach) {
  auto* quad = Add<TvxColorQuad>(0, 0, 101, 101);
  std::vector<std::string> told;
  quad->OnChange = [&](TPersistent*) { told.push_back(ColorToString(quad->ColorValue())); };
  quad->SetHue(2.0f / 3);
  const struct {
    const char* Step;
    void (*Do)(TvxColorQuad*);
    float Sat, Lum;
  } steps[] = {
      {"a press at the top right", [](TvxColorQuad* q) { q->MouseDown(mbLeft, {ssLeft}, 101, 0); }, 1, 1},
      {"a drag to the middle", [](TvxColorQuad* q) { q->MouseMove({ssLeft}, 50.5f, 50.5f, 0, 0); }, 0.5f, 0.5f},
      {"a drag beyond the bottom left", [](TvxColorQuad* q) { q->MouseMove({ssLeft}, -40, 300, 0, 0); }, 0, 0},
      {"released; a move picks nothing", [](TvxColorQuad* q) {
         q->MouseUp(mbLeft, {}, -40, 300);
         q->MouseMove({}, 50, 50, 0, 0);
       }, 0, 0},
      {"Right and Up", [](TvxColorQuad* q) { Key(q, keys::Right), Key(q, keys::Up), Key(q, keys::Up); }, 0.01f,
       0.02f},
      {"Left past the edge", [](TvxColorQuad* q) { Key(q, keys::Left), Key(q, keys::Left); }, 0, 0.02f},
      {"Down", [](TvxColorQuad* q) { Key(q, keys::Down); }, 0, 0.01f},
      {"not a number", [](TvxColorQuad* q) { q->SetSat(std::numeric_limits<float>::quiet_NaN()); }, 0, 0.01f},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(quad);
    EXPECT_NEAR(quad->Sat(), s.Sat, 1e-5);
    EXPECT_NEAR(quad->Lum(), s.Lum, 1e-5);
  }
  EXPECT_EQ(told.size(), 9u) << "the hue, three picks, five keys that moved it";
  EXPECT_EQ(told[1], "#FFFFFFFF");
  EXPECT_EQ(told[3], "#FF000000");
  // A grey keeps the quad's hue; a colour brings its own, and its alpha.
  quad->SetColorValue(0xFF808080);
  EXPECT_NEAR(quad->Hue(), 2.0f / 3, 1e-5);
  quad->SetColorValue(0x80FF0000);
  EXPECT_NEAR(quad->Hue(), 0, 1e-5);
  EXPECT_NEAR(quad->Alpha(), 128.0f / 255, 1e-5);
  EXPECT_EQ(quad->ColorValue(), 0x80FF0000u);
}

// Each point shows the colour it picks: white along the top, black along the bottom, the pure hue at the middle
// of the right edge; a light ring marks the pick.
TEST_F(ColorsTest, Quad_DrawsItsHueAndMarksThePick) {
  auto* quad = Add<TvxColorQuad>(0, 0, 101, 101);
  quad->SetHue(1.0f / 3);
  quad->SetSat(0);
  quad->SetLum(1);
  for (const TvxPoint& p : {TvxPoint{80, 3}, TvxPoint{50, 97}, TvxPoint{97, 50}, TvxPoint{3, 50}, TvxPoint{30, 70}}) {
    SCOPED_TRACE(PointToString(p));
    ExpectNearColor(PaintedAt(quad, int(p.X), int(p.Y)),
                    HSLToRGB(1.0f / 3, (p.X + 0.5f) / 101, 1 - (p.Y + 0.5f) / 101) | 0xFF000000, 4);
  }
  quad->SetSat(0.5f);
  quad->SetLum(0.5f);
  const uint32_t ring = PaintedAt(quad, 50 + 4, 50);
  for (int shift : {0, 8, 16}) EXPECT_GT(int((ring >> shift) & 0xFF), 240) << std::hex << ring;
  ExpectNearColor(PaintedAt(quad, 50, 50), HSLToRGB(1.0f / 3, 0.5f, 0.5f) | 0xFF000000, 4);
}

TEST_F(ColorsTest, Picker_PicksTheHueAlongItsStrip_AndPassesItOnToTheQuadAndTheBox) {
  auto* box = Add<TvxColorBox>(0, 0, 40, 20);
  auto* quad = Add<TvxColorQuad>(0, 0, 100, 100);
  auto* picker = Add<TvxColorPicker>(0, 0, 20, 100);
  quad->SetColorBox(box);
  EXPECT_EQ(box->ColorValue(), 0xFFFF0000u) << "the box shows the quad's colour at once";
  picker->SetColorQuad(quad);
  int pickerTold = 0;
  picker->OnChange = [&](TPersistent*) { ++pickerTold; };
  picker->MouseDown(mbLeft, {ssLeft}, 10, 100.0f / 3);
  EXPECT_NEAR(picker->Hue(), 1.0f / 3, 1e-5);
  EXPECT_NEAR(quad->Hue(), 1.0f / 3, 1e-5);
  EXPECT_EQ(box->ColorValue(), 0xFF00FF00u);
  picker->MouseMove({ssLeft}, 10, 250, 0, 0);
  picker->MouseUp(mbLeft, {}, 10, 250);
  EXPECT_EQ(picker->Hue(), 1);
  Key(picker, keys::Up);
  EXPECT_NEAR(picker->Hue(), 0.99f, 1e-5);
  EXPECT_EQ(pickerTold, 3);
  // Wider than high it runs across.
  picker->SetBounds(0, 0, 200, 20);
  EXPECT_NEAR(picker->HueAt(50, 100), 0.25f, 1e-5);
  // A whole colour: the quad takes it, the strip its hue.
  picker->SetColorValue(0xFF4080C0);
  EXPECT_EQ(box->ColorValue(), 0xFF4080C0u);
  float h = 0, s = 0, l = 0;
  RGBToHSL(0xFF4080C0, h, s, l);
  EXPECT_NEAR(picker->Hue(), h, 1e-5);
  // Links to freed controls are dropped.
  box->Free();
  Made.erase(Made.begin());
  quad->SetHue(0.5f);
  EXPECT_EQ(quad->ColorBox(), nullptr);
}

TEST_F(ColorsTest, Picker_DrawsTheHuesFromTopToBottom) {
  auto* picker = Add<TvxColorPicker>(0, 0, 20, 121);
  picker->SetHue(1);
  for (int y : {3, 40, 80, 110}) ExpectNearColor(PaintedAt(picker, 10, y), HSLToRGB((y + 0.5f) / 121, 1, 0.5f), 8);
}

TEST_F(ColorsTest, Box_ShowsItsColourOverACheckerboard) {
  auto* box = Add<TvxColorBox>(0, 0, 40, 24);
  box->SetColor("#FF2050A0");
  ExpectNearColor(PaintedAt(box, 10, 10), 0xFF2050A0, 2);
  box->SetColor("#00000000");
  // Light and dark squares show through a transparent colour.
  EXPECT_NE(PaintedAt(box, 2, 2), PaintedAt(box, 6, 2));
  int told = 0;
  box->OnChange = [&](TPersistent*) { ++told; };
  box->SetData(TVariant("red"));
  box->SetData(TVariant("#FFFF0000"));
  EXPECT_EQ(told, 1);
}

// Links name their controls in a layout; read back, the box shows the quad's colour and the quad the strip's hue.
TEST_F(ColorsTest, LinksReadFromALayout_PassTheColourOn) {
  const std::string text =
      "object Panel: TvxLayout\n"
      "  object Swatch: TvxColorBox\n"
      "  end\n"
      "  object Quad: TvxColorQuad\n"
      "    Sat = 0.5\n"
      "    ColorBox = Swatch\n"
      "  end\n"
      "  object Strip: TvxColorPicker\n"
      "    Hue = 0.5\n"
      "    ColorQuad = Quad\n"
      "  end\n"
      "end\n";
  // Read as a window reads its layout: the components keep their names, so the links resolve.
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  TMemoryStream binary;
  ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  auto* panel = new TvxLayout(nullptr);
  ReadComponentBinary(binary, *panel);
  ASSERT_EQ(panel->GetChildrenCount(), 3);
  auto* box = dynamic_cast<TvxColorBox*>(panel->GetChild(0));
  auto* quad = dynamic_cast<TvxColorQuad*>(panel->GetChild(1));
  auto* strip = dynamic_cast<TvxColorPicker*>(panel->GetChild(2));
  ASSERT_TRUE(box && quad && strip);
  EXPECT_EQ(quad->ColorBox(), box);
  EXPECT_EQ(strip->ColorQuad(), quad);
  EXPECT_EQ(quad->Hue(), 0.5f);
  EXPECT_EQ(box->ColorValue(), HslaColorOf(0.5f, 0.5f, 0.5f));
  TMemoryStream out;
  WriteComponentBinary(out, *panel);
  out.SetPosition(0);
  TMemoryStream written;
  ObjectBinaryToText(out, written);
  EXPECT_NE(written.AsString().find("ColorBox = Swatch"), std::string::npos) << written.AsString();
  EXPECT_NE(written.AsString().find("ColorQuad = Quad"), std::string::npos) << written.AsString();
  panel->Free();
}

// Stops at 0 (black) and 1 (white); the bar runs from x = 4 to 196 on a 200 wide edit.
TEST_F(ColorsTest, GradientEdit_AddsAStopBetweenMarkers_PicksAndMovesThem_PassingTheColourOn) {
  auto* edit = Add<TvxGradientEdit>(0, 0, 200, 30);
  auto* picker = Add<TvxColorPicker>(0, 40, 20, 100);
  auto* quad = Add<TvxColorQuad>(30, 40, 100, 100);
  auto* box = Add<TvxColorBox>(140, 40, 40, 20);
  edit->SetColorPicker(picker);
  picker->SetColorQuad(quad);
  quad->SetColorBox(box);
  std::vector<std::string> told;
  edit->OnChange = [&](TPersistent*) { told.push_back("change"); };
  edit->OnSelectPoint = [&](TPersistent*) { told.push_back("pick " + std::to_string(edit->CurrentPoint())); };
  TvxGradientPoints& points = edit->Gradient().Points();
  ASSERT_EQ(points.Count(), 2);
  ASSERT_EQ(edit->BarRect(), MakeRect(4, 0, 196, 21));

  // A press on the bar a quarter along adds a stop there, with the gradient's colour there, between the two.
  edit->MouseDown(mbLeft, {ssLeft}, 52, 10);
  ASSERT_EQ(points.Count(), 3);
  EXPECT_NEAR(points.GetPoint(1)->Offset(), 0.25f, 1e-5);
  EXPECT_EQ(edit->CurrentPoint(), 1);
  EXPECT_EQ(box->Color(), ColorToString(points.GetPoint(1)->ColorValue()));
  ExpectNearColor(points.GetPoint(1)->ColorValue(), 0xFF404040, 2);
  // Dragged, it stops at its right neighbour.
  edit->MouseMove({ssLeft}, 120, 10, 0, 0);
  EXPECT_NEAR(points.GetPoint(1)->Offset(), (120.0f - 4) / 192, 1e-5);
  edit->MouseMove({ssLeft}, 400, 10, 0, 0);
  EXPECT_EQ(points.GetPoint(1)->Offset(), 1);
  edit->MouseUp(mbLeft, {}, 400, 10);
  EXPECT_EQ(told, (std::vector<std::string>{"change", "pick 1", "change", "change"}));

  // A press on the first stop's marker picks it and passes its colour on; Right moves it.
  told.clear();
  points.GetPoint(0)->SetColor("#FF3366CC");
  edit->Gradient().Change();
  edit->MouseDown(mbLeft, {ssLeft}, 5, 25);
  edit->MouseUp(mbLeft, {}, 5, 25);
  EXPECT_EQ(edit->CurrentPoint(), 0);
  EXPECT_EQ(box->Color(), "#FF3366CC");
  Key(edit, keys::Right);
  EXPECT_NEAR(points.GetPoint(0)->Offset(), 0.01f, 1e-5);
  EXPECT_EQ(points.Count(), 3);
  EXPECT_EQ(told, (std::vector<std::string>{"change", "pick 0", "change"}));
}

// The bar shows the gradient left to right whatever way it runs, each stop's marker under it.
TEST_F(ColorsTest, GradientEdit_DrawsTheBarAndAMarkerPerStop) {
  auto* edit = Add<TvxGradientEdit>(0, 0, 200, 30);
  edit->Gradient().Points().GetPoint(0)->SetColor("#FFFF0000");
  edit->Gradient().Points().GetPoint(1)->SetColor("#FF0000FF");
  edit->Gradient().Change();
  ExpectNearColor(PaintedAt(edit, 6, 10), 0xFFFF0000, 12);
  ExpectNearColor(PaintedAt(edit, 194, 10), 0xFF0000FF, 12);
  ExpectNearColor(PaintedAt(edit, 4, 25), 0xFFFF0000, 2);
  ExpectNearColor(PaintedAt(edit, 196, 25), 0xFF0000FF, 2);
  // No marker in the middle.
  ExpectNearColor(PaintedAt(edit, 100, 25), 0xFF000000, 2);
}

// A stop at 0.25 added and picked by a press on the bar; its marker stands at x = 52, from y = 21 to 30.
TEST_F(ColorsTest, GradientEdit_DeleteOrADragWellOffTheBarTakesThePickedStopAway_ButNeverTheLastTwo) {
  auto* edit = Add<TvxGradientEdit>(0, 0, 200, 30);
  TvxGradientPoints& points = edit->Gradient().Points();
  std::vector<std::string> told;
  edit->OnChange = [&](TPersistent*) { told.push_back("change"); };
  edit->OnSelectPoint = [&](TPersistent*) { told.push_back("pick " + std::to_string(edit->CurrentPoint())); };
  const uint32_t marker = 0xFFFF8000;
  auto addPicked = [&] {
    edit->MouseDown(mbLeft, {ssLeft}, 52, 10);
    edit->MouseUp(mbLeft, {}, 52, 10);
    ASSERT_EQ(points.Count(), 3);
    points.GetPoint(1)->SetColorValue(marker);
    edit->Gradient().Change();
    told.clear();
  };
  auto dragTo = [&](std::initializer_list<TvxPoint> AWay) {
    edit->MouseDown(mbLeft, {ssLeft}, 52, 25);
    for (const TvxPoint& p : AWay) edit->MouseMove({ssLeft}, p.X, p.Y, 0, 0);
    const TvxPoint last = *(AWay.end() - 1);
    edit->MouseUp(mbLeft, {}, last.X, last.Y);
  };
  struct Case {
    const char* Does;
    std::function<void()> Act;
    int Stops;
    std::vector<std::string> Told;
  };
  const Case cases[] = {
      {"Delete on the picked stop", [&] { addPicked(), Key(edit, keys::Delete); }, 2, {"change", "pick -1"}},
      {"dragged 40 below the bar and let go", [&] { addPicked(), dragTo({{52, 50}, {60, 70}}); }, 2,
       {"change", "pick -1"}},
      {"dragged 40 above and let go", [&] { addPicked(), dragTo({{52, -40}}); }, 2, {"change", "pick -1"}},
      {"dragged off and brought back to x = 100 before letting go",
       [&] {
         addPicked();
         edit->MouseDown(mbLeft, {ssLeft}, 52, 25);
         edit->MouseMove({ssLeft}, 52, 60, 0, 0);
         ExpectNearColor(PaintedAt(edit, 52, 25), 0xFF000000, 2);  // shown as gone meanwhile
         edit->MouseMove({ssLeft}, 100, 25, 0, 0);
         edit->MouseUp(mbLeft, {}, 100, 25);
         EXPECT_NEAR(points.GetPoint(1)->Offset(), 0.5f, 1e-5);
         ExpectNearColor(PaintedAt(edit, 100, 25), marker, 2);
       },
       3, {"change"}},
      {"dragged just below the edit", [&] { addPicked(), dragTo({{52, 45}}); }, 3, {}},
      {"Delete with no stop picked",
       [&] { addPicked(), edit->SetCurrentPoint(-1), told.clear(), Key(edit, keys::Delete); }, 3, {}},
      {"Delete on one of the last two", [&] { edit->SetCurrentPoint(0), told.clear(), Key(edit, keys::Delete); }, 2,
       {}},
      {"one of the last two dragged off",
       [&] {
         edit->MouseDown(mbLeft, {ssLeft}, 5, 25);
         edit->MouseMove({ssLeft}, 5, 80, 0, 0);
         edit->MouseUp(mbLeft, {}, 5, 80);
       },
       2, {"pick 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Does);
    while (points.Count() > 2) points.Delete(1);
    edit->Gradient().Change();
    edit->SetCurrentPoint(-1);
    told.clear();
    c.Act();
    EXPECT_EQ(points.Count(), c.Stops);
    EXPECT_EQ(told, c.Told);
    EXPECT_EQ(points.GetPoint(0)->Offset(), 0);
    EXPECT_EQ(points.GetPoint(points.Count() - 1)->Offset(), 1);
  }
}

// The stop picked takes the colour picked in the linked strip and its quad; its own colour, given to them as it
// is picked, does not come back changed.
TEST_F(ColorsTest, GradientEdit_AColourPickedInTheStripOrItsQuadGoesToThePickedStop_ToldOnceEach) {
  auto* edit = Add<TvxGradientEdit>(0, 0, 200, 30);
  auto* strip = Add<TvxColorPicker>(0, 40, 20, 100);
  auto* quad = Add<TvxColorQuad>(30, 40, 100, 100);
  edit->SetColorPicker(strip);
  strip->SetColorQuad(quad);
  TvxGradientPoints& points = edit->Gradient().Points();
  points.GetPoint(1)->SetColor("#FF3366CC");
  edit->Gradient().Change();
  std::vector<std::string> told;
  edit->OnChange = [&](TPersistent*) { told.push_back("change " + points.GetPoint(1)->GetColor()); };
  edit->OnSelectPoint = [&](TPersistent*) { told.push_back("pick " + std::to_string(edit->CurrentPoint())); };

  edit->MouseDown(mbLeft, {ssLeft}, 196, 25);
  edit->MouseUp(mbLeft, {}, 196, 25);
  EXPECT_EQ(quad->ColorValue(), 0xFF3366CCu);
  EXPECT_EQ(told, std::vector<std::string>{"pick 1"});

  told.clear();
  quad->MouseDown(mbLeft, {ssLeft}, 75, 25);
  quad->MouseUp(mbLeft, {}, 75, 25);
  const std::string picked = ColorToString(quad->ColorValue());
  EXPECT_EQ(points.GetPoint(1)->GetColor(), picked);
  strip->MouseDown(mbLeft, {ssLeft}, 10, 50);
  strip->MouseUp(mbLeft, {}, 10, 50);
  const std::string hued = ColorToString(HslaColorOf(0.5f, 0.75f, 0.75f));
  EXPECT_EQ(points.GetPoint(1)->GetColor(), hued);
  EXPECT_EQ(told, (std::vector<std::string>{"change " + picked, "change " + hued}));
  EXPECT_EQ(points.GetPoint(0)->GetColor(), "#FF000000") << "only the picked stop";

  // With no stop picked nothing changes; a strip without a quad gives the hue alone.
  edit->SetCurrentPoint(-1);
  told.clear();
  quad->PickAt(10, 10);
  EXPECT_TRUE(told.empty());
  strip->SetColorQuad(nullptr);
  points.GetPoint(0)->SetColor("#80336699");
  edit->SetCurrentPoint(0);
  told.clear();
  strip->SetHue(0);
  ExpectNearColor(points.GetPoint(0)->ColorValue(), 0x80993333, 1);
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
