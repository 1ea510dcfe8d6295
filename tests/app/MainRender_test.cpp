// Rendering the decorated card off screen: real OpenGL renders of a main window laid out as the program's (the
// preview layer with the card, the camera and light rigs, the background controls), read back pixel by pixel.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "PreviewObjects.h"
#include "RenderFixture.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/ImageListBox.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "scene/Scene3D.h"
#include "support/CpuClock.h"
#include "support/FineDetail.h"
#include "support/OnCpus.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Effect.h"
#include "visual/Rectangle.h"

namespace {

using testsupport::ReadRenderFixture;

uint8_t Alpha(uint32_t P) { return uint8_t(P >> 24); }
uint8_t Red(uint32_t P) { return uint8_t(P >> 16); }
uint8_t Green(uint32_t P) { return uint8_t(P >> 8); }
uint8_t Blue(uint32_t P) { return uint8_t(P); }
bool IsCardRed(uint32_t P) { return Alpha(P) == 255 && Red(P) > 150 && Green(P) < 60 && Blue(P) < 60; }

// The rows (or columns) whose middle pixel across is the card's red, first and last; -1 when none.
std::pair<int, int> CardSpan(const TvxBitmap& B, bool Rows) {
  int first = -1, last = -1;
  const int n = Rows ? B.Height() : B.Width();
  for (int i = 0; i < n; ++i) {
    const uint32_t p = Rows ? B.GetScanline(i)[B.Width() / 2] : B.GetScanline(B.Height() / 2)[i];
    if (!IsCardRed(p)) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

class MainRender : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadRenderFixture();
    Scene = Form->Component<Tdx3DScene>("dx3DScene1");
    ASSERT_TRUE(Scene && Scene->GetCanvas());
  }
  void TearDown() override { Form->Free(); }

  template <class T>
  T& Get(const std::string& Name) const {
    T* c = Form->Component<T>(Name);
    if (!c) throw std::runtime_error("no " + Name);
    return *c;
  }
  void Save(const TvxBitmap& B, const std::string& Name) {
    InstallQuartzFilter();
    const_cast<TvxBitmap&>(B).SaveToFile((testsupport::OutputDir("app") / (Name + ".png")).string());
  }

  TfrmMain* Form = nullptr;
  Tdx3DScene* Scene = nullptr;
};

TEST(MattePixel, CoverageComesFromTheBackgroundsDifference) {
  struct {
    const char* Name;
    uint32_t OnBlack, OnWhite, Expected;
  } const cases[] = {
      {"opaque red", 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
      {"nothing", 0xFF000000, 0xFFFFFFFF, 0x00000000},
      {"half-covered grey", 0xFF404040, 0xFFBFBFBF, 0x80404040},
      {"half-covered blue", 0xFF000080, 0xFF7F7FFF, 0x80000080},
      // Rounding may leave a colour byte above the coverage: kept within it, a valid premultiplied pixel.
      {"colour above coverage", 0xFF903020, 0xFFF0A0A0, 0x7F7F3020},
      // A white render one step darker than the black one is noise, not a hole.
      {"white darker than black", 0xFF102030, 0xFF10202F, 0xFF102030},
  };
  for (const auto& c : cases) EXPECT_EQ(MattePixel(c.OnBlack, c.OnWhite), c.Expected) << c.Name;
}

// A picture whose memory cannot be had (here past the largest a bitmap may be) reaches the user saying which picture
// could not be made and why, not as the bare name of the allocator's error; what was shown before stays.
TEST_F(MainRender, APictureWhoseMemoryCannotBeHad_IsRefusedNamingItsSizeAndWhy) {
  TvxBitmap out(3, 2);
  try {
    Form->RenderPicture(20000, 15000, out, false);
    ADD_FAILURE() << "rendered";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "A picture of 20000 x 15000 pixels cannot be rendered: there is not enough memory for it");
  }
  EXPECT_EQ(out.Width(), 3);
  // The window renders again as before.
  TvxBitmap again(1, 1);
  EXPECT_TRUE(Form->RenderPicture(64, 48, again, false));
  EXPECT_EQ(again.Width(), 64);
}

TEST_F(MainRender, Opaque_FitsTheCardIntoTheSizeCentredOnTheBackgroundColour) {
  Get<TvxColorButton>("backColorButton").SetColor("#FF0000FF");
  ASSERT_EQ(Scene->FillColorText(), "#FF0000FF");  // the solid background is chosen
  struct {
    int W, H;
    bool WidthFilled;  // the 4:3 card fills the width, else the height
  } const sizes[] = {{512, 512, true}, {300, 600, true}, {640, 200, false}};
  for (const auto& s : sizes) {
    const std::string name = std::to_string(s.W) + "x" + std::to_string(s.H);
    TvxBitmap out(1, 1);
    Form->RenderPicture(s.W, s.H, out, false);
    Save(out, "render_opaque_" + name);
    ASSERT_EQ(out.Width(), s.W) << name;
    ASSERT_EQ(out.Height(), s.H) << name;
    const auto [top, bottom] = CardSpan(out, true);
    const auto [left, right] = CardSpan(out, false);
    const int cardW = right - left + 1, cardH = bottom - top + 1;
    if (s.WidthFilled) {
      EXPECT_LE(left, 1) << name;
      EXPECT_GE(right, s.W - 2) << name;
      EXPECT_NEAR(cardH, s.W * 3 / 4, 3) << name;
      // The bands above and below are the background's blue, equally high.
      EXPECT_NEAR(top, s.H - 1 - bottom, 2) << name;
      EXPECT_EQ(out.GetScanline(1)[s.W / 2], 0xFF0000FFu) << name;
      EXPECT_EQ(out.GetScanline(s.H - 2)[s.W / 2], 0xFF0000FFu) << name;
    } else {
      EXPECT_LE(top, 1) << name;
      EXPECT_GE(bottom, s.H - 2) << name;
      EXPECT_NEAR(cardW, s.H * 4 / 3, 3) << name;
      EXPECT_NEAR(left, s.W - 1 - right, 2) << name;
      EXPECT_EQ(out.GetScanline(s.H / 2)[1], 0xFF0000FFu) << name;
    }
    // The drop hint is not part of the picture.
    int green = 0;
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        const uint32_t p = out.GetScanline(y)[x];
        green += Green(p) > 150 && Red(p) < 100;
      }
    EXPECT_EQ(green, 0) << name;
  }
  // The window's scene is as before: the hint is back while the list is empty, the background still solid blue.
  EXPECT_TRUE(Get<TvxRectangle>("clickRect").Visible());
  EXPECT_EQ(Scene->FillColorText(), "#FF0000FF");
}

TEST_F(MainRender, Transparent_GivesAlphaFromCoverageAndRestoresTheBackground) {
  Get<TvxColorButton>("backColorButton").SetColor("#FF336699");
  Get<TvxRadioButton>("backTransparent").SetIsChecked(true);
  ASSERT_EQ(Scene->FillColorText(), "#00909090");
  Form->GlowRect()->SetVisible(true);
  TvxBitmap out(1, 1);
  Form->RenderPicture(400, 400, out, true);
  Save(out, "render_transparent");
  ASSERT_EQ(out.Width(), 400);
  ASSERT_EQ(out.Height(), 400);
  // Inside the card fully opaque red, the margins see-through, the glow between.
  EXPECT_TRUE(IsCardRed(out.GetScanline(200)[200])) << std::hex << out.GetScanline(200)[200];
  EXPECT_EQ(out.GetScanline(2)[200], 0u);
  EXPECT_EQ(out.GetScanline(397)[200], 0u);
  int partial = 0, invalid = 0;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      const uint32_t p = out.GetScanline(y)[x];
      partial += Alpha(p) > 0 && Alpha(p) < 255;
      invalid += Red(p) > Alpha(p) || Green(p) > Alpha(p) || Blue(p) > Alpha(p);
    }
  EXPECT_GT(partial, 400);
  EXPECT_EQ(invalid, 0);
  // The user's colour and the transparent background (the checkerboard) are back.
  EXPECT_EQ(Get<TvxColorButton>("backColorButton").Color(), "#FF336699");
  EXPECT_TRUE(Get<TvxRadioButton>("backTransparent").IsChecked());
  EXPECT_EQ(Scene->FillColorText(), "#00909090");
  EXPECT_TRUE(Get<TdxVisualObject>("ImageBack").Visible());
}

TEST_F(MainRender, NothingVisible_LeavesAnOpaqueTargetAndMakesATransparentOneClear) {
  // The camera turned on its own spot looks away from the card.
  Get<TdxVisualObject>("Camera1").RotateAngle().SetZ(180);
  Scene->RenderScene();
  TvxBitmap opaque(7, 5);
  opaque.Clear(0xFF123456);
  Form->RenderPicture(320, 240, opaque, false);
  EXPECT_EQ(opaque.Width(), 7);
  EXPECT_EQ(opaque.GetScanline(2)[3], 0xFF123456u);

  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{1, 1}}) {
    TvxBitmap clear(5, 5);
    clear.Clear(0xFF123456);
    Form->RenderPicture(w, h, clear, true);
    ASSERT_EQ(clear.Width(), w);
    ASSERT_EQ(clear.Height(), h);
    int left = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) left += clear.GetScanline(y)[x] != 0;
    EXPECT_EQ(left, 0) << w << " x " << h;
  }
  EXPECT_TRUE(Get<TvxRadioButton>("backTransparent").IsChecked());
}

// With the shadow on the render frames the 7-unit dummy that carries the card; the camera, brought as near as the
// wheel allows and turned steeply, then has corners of that box behind it, and the card must still be framed.
TEST_F(MainRender, SteepNearCamera_StillFramesTheWholeCard) {
  Get<TvxColorButton>("backColorButton").SetColor("#FF0000FF");
  SetPropValue(Get<TComponent>("checkShadow"), "IsChecked", true);
  // A shadow that shows would rightly be framed with the card: here only the card may show.
  SetPropValue(Get<TComponent>("shadowOpacity"), "Value", 0.0f);
  Get<TdxVisualObject>("Camera1").Position().SetY(-6);
  struct {
    float X, Z;
  } const turns[] = {{40, 45}, {-40, 45}, {50, 15}};
  for (const auto& turn : turns) {
    const std::string name = std::to_string(int(turn.X)) + "_" + std::to_string(int(turn.Z));
    Get<TdxVisualObject>("camerax").RotateAngle().SetX(turn.X);
    Get<TdxVisualObject>("cameraz").RotateAngle().SetZ(turn.Z);
    Scene->RenderScene();
    TvxBitmap out(1, 1);
    Form->RenderPicture(400, 300, out, false);
    Save(out, "render_steep_" + name);
    ASSERT_EQ(out.Width(), 400) << name;
    ASSERT_EQ(out.Height(), 300) << name;
    int left = 400, top = 300, right = -1, bottom = -1;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (IsCardRed(out.GetScanline(y)[x])) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << name << ": no card";
    // The card is what shows, fitted into the picture: it reaches two opposite edges and no more than those.
    const bool acrossWidth = left <= 1 && right >= 398, acrossHeight = top <= 1 && bottom >= 298;
    EXPECT_TRUE(acrossWidth || acrossHeight) << name << ": " << left << " " << top << " " << right << " " << bottom;
    EXPECT_FALSE(acrossWidth && acrossHeight)
        << name << " cut off: " << left << " " << top << " " << right << " " << bottom;
  }
}

// The camera a little above the card, the light in front of it and above: the shadow lies on the floor below the
// card's bottom edge, darker than the background there, and without it the background goes right up to the card.
TEST_F(MainRender, Shadow_FallsBelowTheCardOnlyWhenSwitchedOn) {
  Get<TvxColorButton>("backColorButton").SetColor("#FFFFFFFF");
  Get<TdxVisualObject>("camerax").RotateAngle().SetX(-25);
  const auto below = [](const TvxBitmap& B, int Column) {
    // The pixels from the card's lowest row in the column down to the picture's bottom.
    int bottom = -1;
    for (int y = 0; y < B.Height(); ++y)
      if (IsCardRed(B.GetScanline(y)[Column])) bottom = y;
    std::vector<uint32_t> r;
    for (int y = bottom + 1; bottom >= 0 && y < B.Height(); ++y) r.push_back(B.GetScanline(y)[Column]);
    return r;
  };
  for (const bool on : {true, false}) {
    const std::string name = on ? "on" : "off";
    SetPropValue(Get<TComponent>("checkShadow"), "IsChecked", on);
    Scene->RenderScene();
    TvxBitmap out(1, 1);
    Form->RenderPicture(400, 300, out, false);
    Save(out, "render_shadow_" + name);
    ASSERT_EQ(out.Width(), 400) << name;
    for (const int column : {150, 200, 250}) {
      const std::vector<uint32_t> under = below(out, column);
      ASSERT_FALSE(under.empty()) << name << ": no card in column " << column;
      int dark = 0, other = 0;
      for (const uint32_t p : under) {
        if (Red(p) < 120 && Green(p) < 120 && Blue(p) < 120)
          ++dark;
        else if (p != 0xFFFFFFFFu && !IsCardRed(p))
          ++other;
      }
      if (on) {
        EXPECT_GE(dark, 10) << name << ", column " << column;
      } else {
        EXPECT_EQ(dark, 0) << name << ", column " << column;
        EXPECT_LE(other, 1) << name << ", column " << column;  // the card's antialiased edge
      }
    }
  }

  // With alpha the shadow is partly see-through, at about its opacity.
  SetPropValue(Get<TComponent>("checkShadow"), "IsChecked", true);
  TvxBitmap clear(1, 1);
  Form->RenderPicture(400, 300, clear, true);
  Save(clear, "render_shadow_transparent");
  const std::vector<uint32_t> under = below(clear, 200);
  const int strongest =
      under.empty() ? 0 : int(Alpha(*std::max_element(under.begin(), under.end(), [](uint32_t A, uint32_t B) {
        return Alpha(A) < Alpha(B);
      })));
  EXPECT_GT(strongest, 150);
  EXPECT_LT(strongest, 240);
}

// A photo of pixel-fine grain: grey around the middle, each pixel its own.
plat::image::Picture Grain(int Width, int Height, uint32_t Seed) {
  plat::image::Picture p;
  p.Width = Width;
  p.Height = Height;
  p.Pixels.reserve(size_t(Width) * size_t(Height));
  for (int i = 0; i < Width * Height; ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    const uint32_t g = 80 + (Seed >> 25);
    p.Pixels.push_back(0xFF000000u | g << 16 | g << 8 | g);
  }
  return p;
}

// An export larger than the card on screen shows the photo at the detail it needs, not the card's copy reduced for
// the screen and enlarged again: the grain keeps most of its energy against the photo reduced to the card's size.
TEST_F(MainRender, ALargeExport_ShowsThePhotosOwnDetail) {
  testsupport::TempDir dir;
  constexpr int Out = 1600;
  const plat::image::Picture photo = Grain(2 * Out, 2 * Out * 3 / 4, 7);
  const std::string file = (dir / "grain.png").string();
  ASSERT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, file));
  Get<TvxImageListBox>("ImageList").AddFile(file);
  ASSERT_TRUE(Form->WaitForPictures(60000));
  ASSERT_EQ(Form->CardPicture().FileName, file);
  // The card on screen holds its copy reduced to the card.
  ASSERT_EQ(Form->Bitmap()->Width(), 840);
  TvxBitmap out(1, 1);
  Form->RenderPicture(Out, Out * 3 / 4, out, false);
  Save(out, "render_grain");
  ASSERT_EQ(out.Width(), Out);
  // The 4:3 card fills the picture: the photo at that size is the photo averaged two by two.
  const auto reduced = [&](int X, int Y) {
    uint32_t r = 0, g = 0, b = 0;
    for (const int dy : {0, 1})
      for (const int dx : {0, 1}) {
        const uint32_t p = photo.Pixels[size_t(2 * Y + dy) * size_t(photo.Width) + size_t(2 * X + dx)];
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
      }
    return 0xFF000000u | (r / 4) << 16 | (g / 4) << 8 | b / 4;
  };
  const double own = testsupport::FineEnergy(reduced, Out / 2, Out * 3 / 8, 300);
  const double shown =
      testsupport::FineEnergy([&](int X, int Y) { return out.GetScanline(Y)[X]; }, Out / 2, Out * 3 / 8, 300);
  RecordProperty("EnergyRatio", std::to_string(shown / own));
  EXPECT_GT(shown / own, 0.5) << "the grain's energy on the card against the photo's at the card's size";
  // The screen goes on showing the reduced copy, and the layer its own size.
  EXPECT_EQ(Form->Bitmap()->Width(), 840);
  EXPECT_EQ(Get<TdxCustomBufferLayer>("PreviewLayer").BufferWidth(), 1000);
  EXPECT_EQ(Form->DetailScale(), 1);
}

// A card that enlarges its photo a little, the photo lying, upright or cropped: the layer's detail, which goes in
// steps, reaches the photo's own pixels only to within a step, and the card still carries them one for one, enlarged
// once by the renderer, rather than first reduced by a hair to that step. (An upright card's width is rounded to
// whole pixels, so its photo has a little fewer pixels a unit across than down: its height is what the decoder
// reduces by.)
TEST_F(MainRender, AnExportEnlargingThePhotoALittle_CarriesItsOwnPixels_LyingUprightOrCropped) {
  testsupport::TempDir dir;
  const struct {
    const char* What;
    int PhotoW, PhotoH;
    const char* Crop;
    int Left, Top, Width, Height;
  } cases[] = {{"a lying photo", 1500, 1125, "", 0, 0, 1500, 1125},
               {"an upright photo", 955, 1432, "", 0, 0, 955, 1432},
               {"a crop", 1500, 1125, "(100,100,1300,1000)", 100, 100, 1200, 900}};
  auto& list = Get<TvxImageListBox>("ImageList");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const plat::image::Picture photo = Grain(c.PhotoW, c.PhotoH, 5);
    const std::string file = (dir / (std::to_string(list.Count()) + ".png")).string();
    ASSERT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, file));
    list.AddFile(file);
    const int item = list.Count() - 1;
    list.ItemByIndex(item)->SetBindingName(c.Crop);
    list.SetItemIndex(item);
    ASSERT_TRUE(Form->WaitForPictures(60000));
    ASSERT_EQ(Form->CardPicture().FileName, file);
    // The card fills the picture, 15 % larger than the photo's part it shows.
    const int out = c.Width * 115 / 100, outH = c.Height * 115 / 100;
    TvxBitmap picture(1, 1);
    Form->RenderPicture(out, outH, picture, false);
    Save(picture, "render_enlarged_" + std::to_string(item));
    ASSERT_EQ(picture.Width(), out);
    const double own =
        testsupport::FineDetail(testsupport::AtScale([&](int X, int Y) { return photo.At(c.Left + X, c.Top + Y); },
                                                     c.Width, c.Height, double(out) / c.Width),
                                out / 2, outH / 2, 300);
    const double shown =
        testsupport::FineDetail([&](int X, int Y) { return picture.GetScanline(Y)[X]; }, out / 2, outH / 2, 300);
    std::printf("%s: fine detail on the card %.2f, of the photo at the card's size %.2f: %.2f\n", c.What, shown, own,
                shown / own);
    // One bilinear enlargement keeps about 0.96 of it; reduced first to the layer's step, under 0.7.
    EXPECT_GT(shown / own, 0.8) << "the card does not carry the photo's own pixels one for one";
  }
}

// A photo exported so large that the card's layer, to carry the photo's own pixels, is larger than the renderer
// takes in one texture: the card holds most of the photo's fine detail. And the render goes in steps (decoding the
// photo, painting the layer and its effects, making its textures, rendering the picture band by band) with the
// event loop run between them: in the main thread's own processor time, no stretch without the loop takes a tenth
// of the render.
TEST_F(MainRender, AnExportBeyondOneTexture_CarriesThePhotosOwnPixels_InStepsThatLetTheLoopRun) {
  testsupport::TempDir dir;
  constexpr int PhotoW = 6000, PhotoH = 4500, Out = 5000, OutH = Out * 3 / 4;
  const plat::image::Picture photo = Grain(PhotoW, PhotoH, 11);
  const std::string file = (dir / "grain.png").string();
  ASSERT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, file));
  Get<TvxImageListBox>("ImageList").AddFile(file);
  ASSERT_TRUE(Form->WaitForPictures(120000));
  struct TSeen {
    double Last = 0;
    double Longest = 0;
    int Runs = 0;
  } seen;
  const guint watch = g_timeout_add_full(
      G_PRIORITY_HIGH, 5,
      [](gpointer Data) {
        auto* s = static_cast<TSeen*>(Data);
        const double now = testsupport::ThreadCpuMs();
        s->Longest = std::max(s->Longest, now - s->Last);
        s->Last = now;
        ++s->Runs;
        return gboolean(G_SOURCE_CONTINUE);
      },
      &seen, nullptr);
  const double start = testsupport::ThreadCpuMs();
  seen.Last = start;
  TvxBitmap out(1, 1);
  Form->RenderPicture(Out, OutH, out, false);
  const double end = testsupport::ThreadCpuMs();
  seen.Longest = std::max(seen.Longest, end - seen.Last);
  g_source_remove(watch);
  ASSERT_EQ(out.Width(), Out);
  ASSERT_EQ(out.Height(), OutH);
  std::printf("the loop ran %d times; the longest stretch without it %.0f ms of the render's %.0f ms\n", seen.Runs,
              seen.Longest, end - start);
  EXPECT_LT(seen.Longest, (end - start) / 10) << "a step of the render held the loop back";
  EXPECT_FALSE(Scene->Held());
  EXPECT_EQ(Form->DetailScale(), 1);

  // The card fills the picture.
  const double own = testsupport::FineEnergy(
      testsupport::AtScale([&](int X, int Y) { return photo.At(X, Y); }, PhotoW, PhotoH, double(Out) / PhotoW), Out / 2,
      OutH / 2, 300);
  const double shown =
      testsupport::FineEnergy([&](int X, int Y) { return out.GetScanline(Y)[X]; }, Out / 2, OutH / 2, 300);
  std::printf("grain energy on the card %.1f, of the photo at the card's size %.1f: %.2f\n", shown, own, shown / own);
  RecordProperty("EnergyRatio", std::to_string(shown / own));
  // Held in one texture, the layer gave the card 4914 of the photo's pixels, enlarged again to 5000: under half. A
  // smooth resampling keeps about three quarters of pixel-fine grain against the mean over each pixel's area.
  EXPECT_GT(shown / own, 0.6) << "the card does not carry the photo's own pixels";
}

// Painted at more detail for a large export, the card keeps its look: its glow as wide and soft, its reflection as
// long, as in a small export of the same card.
// A smooth 2000 x 1500 photo on the card, from a file in ADir.
void ShowSmoothPhoto(TfrmMain& AForm, const std::filesystem::path& ADir) {
  plat::image::Picture photo;
  photo.Width = 2000;
  photo.Height = 1500;
  for (int y = 0; y < photo.Height; ++y)
    for (int x = 0; x < photo.Width; ++x)
      photo.Pixels.push_back(0xFF000000u | uint32_t(x * 255 / photo.Width) << 16 |
                             uint32_t(y * 255 / photo.Height) << 8 | 0x40);
  const std::string file = (ADir / "smooth.png").string();
  ASSERT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, file));
  AForm.Component<TvxImageListBox>("ImageList")->AddFile(file);
  ASSERT_TRUE(AForm.WaitForPictures(60000));
}

// The mean difference of coverage between ASmall and ALarge reduced to its size, ATimes times smaller each way.
double MeanCoverageDifference(const TvxBitmap& ASmall, const TvxBitmap& ALarge, int ATimes) {
  double difference = 0;
  for (int y = 0; y < ASmall.Height(); ++y)
    for (int x = 0; x < ASmall.Width(); ++x) {
      int alpha = 0;
      for (int dy = 0; dy < ATimes; ++dy)
        for (int dx = 0; dx < ATimes; ++dx)
          alpha += int(Alpha(ALarge.GetScanline(y * ATimes + dy)[x * ATimes + dx]));
      difference += std::abs(alpha / (ATimes * ATimes) - int(Alpha(ASmall.GetScanline(y)[x])));
    }
  return difference / (double(ASmall.Width()) * ASmall.Height());
}

TEST_F(MainRender, ALargeExport_LooksAsASmallOneEnlarged) {
  testsupport::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ShowSmoothPhoto(*Form, dir.Path()));
  Form->GlowRect()->SetVisible(true);
  Get<TvxEffect>("PreviewReflection").SetEnabled(true);
  Scene->RenderScene();
  constexpr int Small = 500, Times = 4;
  TvxBitmap small(1, 1), large(1, 1);
  Form->RenderPicture(Small, Small, small, true);
  Form->RenderPicture(Small * Times, Small * Times, large, true);
  Save(small, "render_look_small");
  Save(large, "render_look_large");
  ASSERT_EQ(large.Width(), Small * Times);
  // How far the glow reaches beside the card, and how far the reflection below it, in the small picture's pixels:
  // from where the coverage passes Level to the card's edge, along the middle row and column.
  const auto reach = [](const TvxBitmap& B, bool Down, int Level) {
    const int n = Down ? B.Height() : B.Width();
    const auto at = [&](int I) {
      return int(Alpha(Down ? B.GetScanline(I)[B.Width() / 2] : B.GetScanline(B.Height() / 3)[I]));
    };
    int first = -1, card = -1, last = -1;
    for (int i = 0; i < n; ++i) {
      if (at(i) > Level && first < 0) first = i;
      if (at(i) == 255) {
        if (card < 0) card = i;
        if (Down) last = i;
      }
    }
    if (Down) {
      int end = last;
      while (end + 1 < n && at(end + 1) > Level) ++end;
      return end - last;
    }
    return card - first;
  };
  EXPECT_LT(MeanCoverageDifference(small, large, Times), 2.0) << "mean difference of coverage";
  for (const int level : {8, 40, 100}) {
    const int glowSmall = reach(small, false, level), glowLarge = reach(large, false, level);
    EXPECT_GT(glowSmall, 0) << "no glow beside the card, at " << level;
    EXPECT_NEAR(glowLarge / double(Times), glowSmall, 1.5) << "the glow's reach at coverage " << level;
    const int reflectionSmall = reach(small, true, level), reflectionLarge = reach(large, true, level);
    EXPECT_NEAR(reflectionLarge / double(Times), reflectionSmall, 1.5) << "the reflection's reach at " << level;
  }
}

// The floor's shadow is made from the card's layer as the render begins, the layer at the export's detail then
// read from its textures alone: a large export casts the shadow a small one does, enlarged.
TEST_F(MainRender, ALargeExport_CastsTheShadowASmallOneDoes) {
  testsupport::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ShowSmoothPhoto(*Form, dir.Path()));
  SetPropValue(Get<TComponent>("checkShadow"), "IsChecked", true);
  Scene->RenderScene();
  constexpr int Small = 300, Times = 5;
  TvxBitmap small(1, 1), large(1, 1);
  Form->RenderPicture(Small, Small, small, true);
  Form->RenderPicture(Small * Times, Small * Times, large, true);
  Save(small, "render_shadow_small");
  Save(large, "render_shadow_large");
  ASSERT_EQ(large.Width(), Small * Times);
  EXPECT_LT(MeanCoverageDifference(small, large, Times), 2.0) << "mean difference of coverage";
}

// An export is the same file on a machine of any size: the card's gradient, its reflection, the shadow's blur and
// the PNG's deflating are all shared out among the CPUs there are, and none may let their number change a byte.
// Every count is rendered on any machine, the threads sharing the CPUs there are.
TEST_F(MainRender, AnExportWritesTheSameBytesAtEveryCpuCount) {
  testsupport::TempDir dir;
  TvxBrush& card = Get<TvxRectangle>("Preview").Fill();
  card.SetStyle(vgBrushGradient);
  card.Gradient().Points().GetPoint(0)->SetColorValue(0xFF102030);
  card.Gradient().Points().GetPoint(1)->SetColorValue(0xFFE0B070);
  card.Gradient().StopPosition().SetX(1);
  Get<TvxEffect>("PreviewReflection").SetEnabled(true);
  SetPropValue(Get<TComponent>("checkShadow"), "IsChecked", true);
  InstallQuartzFilter();
  const auto exported = [&](int Cpus) {
    const std::string name = (dir / ("export at " + std::to_string(Cpus) + ".png")).string();
    testsupport::OnCpus(Cpus, [&] {
      TvxBitmap out(1, 1);
      Form->RenderPicture(2048, 1536, out, false);
      out.SaveToFile(name);
    });
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<char> alone = exported(1);
  ASSERT_GT(alone.size(), 100000u);
  for (const int cpus : {2, 3, 4, 6}) {
    const std::vector<char> got = exported(cpus);
    const auto parted = std::mismatch(got.begin(), got.end(), alone.begin(), alone.end());
    EXPECT_TRUE(parted.first == got.end() && parted.second == alone.end())
        << cpus << " CPUs: " << got.size() << " bytes against " << alone.size() << ", first differing at "
        << parted.first - got.begin();
  }
}

// A batch renders each picture through the one kept target while the window draws between them: the window's
// frame taking the next card first must not leave the target with a texture of the last card, or of part of it.
TEST_F(MainRender, KeptTarget_ShowsTheCardTheWindowDrewFirst) {
  TvxBitmap first(1, 1);
  Form->RenderPicture(320, 240, first, false);
  ASSERT_GE(CardSpan(first, true).first, 0) << "no card in the first picture";
  // The next picture: a smaller blue card, drawn by the window before the batch renders it.
  SetPropValue(Get<TComponent>("Preview"), "Fill.Color", "#FF0000FF");
  Get<TvxVisualObject>("PreviewLayout").SetHeight(400);
  Scene->RenderScene();
  TvxBitmap second(1, 1);
  Form->RenderPicture(320, 240, second, false);
  Save(second, "render_kept_target_second");
  ASSERT_EQ(second.Width(), 320);
  int red = 0, blue = 0;
  for (int y = 0; y < second.Height(); ++y)
    for (int x = 0; x < second.Width(); ++x) {
      const uint32_t p = second.GetScanline(y)[x];
      red += IsCardRed(p);
      blue += Blue(p) > 150 && Red(p) < 60 && Green(p) < 60;
    }
  EXPECT_EQ(red, 0);
  EXPECT_GT(blue, 320 * 240 / 3);
}

TEST_F(MainRender, DropHint_ComesBackOnlyWhileTheListIsEmpty) {
  auto& list = Get<TvxImageListBox>("ImageList");
  TvxBitmap thumb(8, 6);
  thumb.Clear(0xFF808080);
  list.AddBitmap("/nowhere/one.png", thumb);
  ASSERT_EQ(list.Count(), 1);
  TvxBitmap out(1, 1);
  Form->RenderPicture(200, 200, out, false);
  EXPECT_FALSE(Get<TvxRectangle>("clickRect").Visible());
}

// The program's own layout: its start card (grey, stroked, with glow and reflection) renders with alpha, and the
// window's transparent background comes back.
TEST(MainRenderProgramLayout, TheStartCardRendersWithAlphaAndTheBackgroundComesBack) {
  auto* form = ReadMainForm();
  ASSERT_TRUE(form);
  auto* scene = form->Component<Tdx3DScene>("dx3DScene1");
  scene->SetSize(1079, 659);
  scene->CreateWnd();
  scene->RenderScene();
  TvxBitmap out(1, 1);
  form->RenderPicture(512, 512, out, true);
  InstallQuartzFilter();
  out.SaveToFile((testsupport::OutputDir("app") / "render_program_card.png").string());
  ASSERT_EQ(out.Width(), 512);
  EXPECT_EQ(out.GetScanline(256)[256] >> 24, 255u);
  EXPECT_EQ(out.GetScanline(0)[0], 0u);
  EXPECT_EQ(out.GetScanline(511)[511], 0u);
  auto* transparent = form->Component<TComponent>("backTransparent");
  ASSERT_TRUE(transparent);
  EXPECT_TRUE(GetPropValue(*transparent, "IsChecked").AsBoolean());
  EXPECT_EQ(scene->FillColorText(), "#00909090");
  EXPECT_TRUE(form->Component<TdxVisualObject>("ImageBack")->Visible());
  EXPECT_EQ(GetPropValue(*form->Component<TComponent>("backColorButton"), "Color").AsString(), "#FF000000");
  form->Free();
}

// A render taken as soon as the program says the picture is there shows it, whether or not the window has drawn a
// frame since: before its first frame, and with the camera turned after the last one (as a loaded document turns
// it), the render is the one a fresh frame would have given.
TEST(MainRenderProgramLayout, ARenderSeesTheSceneAsItIsNotAsTheLastFrameShowedIt) {
  testsupport::TempDir dir;
  // Red on its left half, blue on its right.
  TvxBitmap halves(400, 300);
  halves.Clear(0xFF0000FF);
  for (int y = 0; y < 300; ++y) std::fill(halves.GetScanline(y), halves.GetScanline(y) + 200, 0xFFFF0000);
  halves.SaveToFile((dir / "halves.png").string());

  struct {
    const char* Name;
    bool FrameFirst;
    float TurnX, TurnZ;
    const char* File;
  } const cases[] = {{"before the first frame", false, 0, 0, "render_before_first_frame"},
                     {"camera turned since the last frame", true, -20, 35, "render_camera_turned"}};
  const auto check = [&](const auto& c) {
    std::unique_ptr<TfrmMain, void (*)(TfrmMain*)> form(ReadMainForm(), [](TfrmMain* F) { F->Free(); });
    ASSERT_TRUE(form);
    auto* scene = form->Component<Tdx3DScene>("dx3DScene1");
    scene->SetSize(1079, 659);
    scene->CreateWnd();
    ASSERT_TRUE(scene->GetCanvas());
    form->Component<TvxImageListBox>("ImageList")->AddFile((dir / "halves.png").string());
    ASSERT_TRUE(form->WaitForPictures());
    if (c.FrameFirst) scene->RenderScene();
    form->Component<TdxVisualObject>("camerax")->RotateAngle().SetX(c.TurnX);
    form->Component<TdxVisualObject>("cameraz")->RotateAngle().SetZ(c.TurnZ);
    const int frames = scene->RenderCount();

    TvxBitmap now(1, 1), drawn(1, 1);
    form->RenderPicture(300, 300, now, false);
    ASSERT_EQ(scene->RenderCount(), frames) << "the render drew no frame of the window";
    scene->RenderScene();
    form->RenderPicture(300, 300, drawn, false);
    ASSERT_EQ(now.Width(), 300);
    ASSERT_EQ(now.Height(), 300);
    ASSERT_EQ(drawn.Width(), 300);
    InstallQuartzFilter();
    now.SaveToFile((testsupport::OutputDir("app") / (std::string(c.File) + ".png")).string());
    int red = 0, blue = 0, differ = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) {
        const uint32_t p = now.GetScanline(y)[x];
        red += Red(p) > 150 && Green(p) < 60 && Blue(p) < 60;
        blue += Blue(p) > 150 && Red(p) < 60 && Green(p) < 60;
        differ += p != drawn.GetScanline(y)[x];
      }
    EXPECT_GT(red, 5000);
    EXPECT_GT(blue, 5000);
    EXPECT_EQ(differ, 0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    check(c);
  }
}

}  // namespace
