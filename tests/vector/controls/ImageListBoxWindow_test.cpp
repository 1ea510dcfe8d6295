// The photo list in a real window under the X server: a folder fills it at once and the visible items show their
// pictures once their loaders have handed them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Engine.h"
#include "controls/ImageListBox.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Image.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;

// Fully saturated colours round the hue circle, far from the dark list and from each other.
uint32_t HueColor(int I, int Count) {
  // The circle falls into six sectors of one ramp each. I = 13 of 40 gives h = 1.95, so sector 1
  // with up = 242 and down = 13, which is the colour (13, 255, 0).
  const double h = 6.0 * I / Count;
  const int sector = int(h);
  const auto up = uint32_t(std::lround(255 * (h - sector))), down = 255 - up;
  const uint32_t rgb[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
  const uint32_t* c = rgb[sector % 6];
  return 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
}

// Compares the three low bytes one by one; alpha is ignored.
bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((A >> s) & 255) - int((B >> s) & 255)) > Tolerance) return false;
  return true;
}

bool Inside(const TvxRect& R, float W, float H) { return R.Left >= 0 && R.Top >= 0 && R.Right <= W && R.Bottom <= H; }
// Not the opposite of Inside: an item cut by the window's edge is neither, while one that only
// touches the edge from beyond counts as outside.
bool Outside(const TvxRect& R, float W, float H) { return R.Left >= W || R.Top >= H || R.Right <= 0 || R.Bottom <= 0; }

class PhotoListWindow : public ::testing::Test {
 protected:
  static constexpr int W = 160, H = 420;

  static void SetUpTestSuite() { InitializeVectorEngine(); }
  static void TearDownTestSuite() { FinalizeVectorEngine(); }

  void SetUp() override {
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(100, 80, W, H);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFFFFFFFF);
    List = new TvxImageListBox(Scene);
    List->SetBounds(0, 0, W, H);
    List->SetItemHeight(100);
    List->SetShowFileName(true);
    Scene->AddObject(List);
  }
  void TearDown() override {
    Form->Free();
    // No loader may run on into the next test or the engine's shutdown, so all must have ended
    // within five seconds.
    EXPECT_TRUE(TvxImageThread::CancelAll(5000));
  }

  // A member initializer runs before SetUp, so the display is open by the time the form is made.
  bool Opened = testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir Dir;
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxImageListBox* List = nullptr;
};

TEST_F(PhotoListWindow, AFolderOfFortyPicturesFillsTheList_TheFirstIsSelected_AndTheVisibleItemsShowTheirPictures) {
  const std::filesystem::path Folder = Dir / "pictures";
  // A folder with a picture's ending and a text file: neither may be listed, or the count below
  // would exceed 40.
  std::filesystem::create_directories(Folder / "sub.png");
  std::ofstream(Folder / "notes.txt") << "not a picture";
  std::map<std::string, uint32_t> ColorOf;
  for (int i = 0; i < 40; ++i) {
    const std::filesystem::path File = Folder / ("p" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"));
    TvxBitmap B(64 + i, 48);
    B.Clear(HueColor(i, 40));
    B.SaveToFile(File.string(), "quality=95");
    // Keyed by the full path, which must match the item's TagString exactly, as the lookup by at()
    // below throws on an unknown name.
    ColorOf[File.string()] = HueColor(i, 40);
  }

  List->AddFolder(Folder.string());
  ASSERT_EQ(List->Count(), 40);
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(ColorOf.count(List->GetSelectedFileName()), 1u) << List->GetSelectedFileName();

  Form->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
  // Items wholly in the window are painted and so load; items wholly outside it are never painted.
  std::vector<TvxListBoxItem*> Shown, Hidden;
  for (int i = 0; i < List->Count(); ++i) {
    TvxListBoxItem* item = List->ItemByIndex(i);
    const TvxRect r = item->GetAbsoluteRect();
    if (Inside(r, W, H)) Shown.push_back(item);
    if (Outside(r, W, H)) Hidden.push_back(item);
  }
  // The selection check below reads Shown[2], and without a hidden item the check that those never
  // load would pass emptily.
  ASSERT_GE(Shown.size(), 3u);
  ASSERT_FALSE(Hidden.empty());
  ASSERT_TRUE(RunLoopUntil(
      [&] {
        // Tag falls from 1 to 0 when a paint starts the load, not when the picture arrives, so the
        // wait also asks for no running loader and a bitmap wider than the empty one.
        return std::all_of(Shown.begin(), Shown.end(), [&](TvxListBoxItem* I) {
          return I->Tag() == 0 && TvxImageThread::Running() == 0 &&
                 dynamic_cast<TvxImage*>(I->TagObject())->Bitmap().Width() > 1;
        });
      },
      30000));
  RunLoopFor(400);
  for (TvxListBoxItem* item : Hidden) EXPECT_EQ(item->Tag(), 1) << item->TagString();

  // The loaded pictures reach the screen with the repaints they ask for: the window is watched until it shows them.
  const testsupport::Screenshot Last =
      testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& Shot) {
        // A failed ASSERT leaves only this lambda, which keeps the pixel lookups below within the
        // shot.
        ASSERT_EQ(Shot.Width, W);
        ASSERT_EQ(Shot.Height, H);
        for (TvxListBoxItem* item : Shown) {
          SCOPED_TRACE(item->TagString());
          const TvxRect r = dynamic_cast<TvxImage*>(item->TagObject())->GetAbsoluteRect();
          const int x = int((r.Left + r.Right) / 2), y = int((r.Top + r.Bottom) / 2);
          const uint32_t Pixel = Shot.Pixels[size_t(y) * W + size_t(x)];
          // JPEG and scaling shift colours a little. Neighbouring hues differ by about 25 or more
          // in some channel, so a tolerance of 12 still tells one picture from the next.
          EXPECT_TRUE(Near(Pixel, ColorOf.at(item->TagString()), 12)) << std::hex << Pixel;
        }
        // Beside the pictures, the selected first item shows the selection and the others do not.
        auto Beside = [&](TvxListBoxItem* AItem) {
          const TvxRect r = AItem->GetAbsoluteRect();
          // Two units in from the item's left edge lies in the margin left of the picture, where
          // the item's own background shows.
          return Shot.Pixels[size_t((r.Top + r.Bottom) / 2) * W + size_t(r.Left + 2)];
        };
        ASSERT_EQ(Shown[0], List->Selected());
        EXPECT_NE(Beside(Shown[0]), Beside(Shown[1]));
        EXPECT_EQ(Beside(Shown[1]), Beside(Shown[2]));
      });
  // Asked again because a wrong size ends only the lambda above, and the copy needs exactly W * H
  // pixels.
  if (Last.Width == W && Last.Height == H) {
    TvxBitmap Seen(W, H);
    std::copy(Last.Pixels.begin(), Last.Pixels.end(), Seen.Bits());
    Seen.SaveToFile((testsupport::OutputDir("photolist") / "window.png").string());
  }
}

TEST_F(PhotoListWindow, BeginAutoDragStartsADragOfTheSelectedPicture_NoneWithoutASelection) {
  Form->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0; }));
  List->BeginAutoDrag();
  EXPECT_EQ(Scene->NativeDragObject(), nullptr);
  TvxBitmap B(20, 20);
  B.Clear(0xFF00FF00);
  List->AddBitmap("/nowhere/a.png", B);
  List->AddBitmap("/nowhere/b.png", B);
  // The first picture added is selected by itself; choosing the second proves that the drag
  // follows the selection.
  List->SetItemIndex(1);
  List->BeginAutoDrag();
  EXPECT_EQ(Scene->NativeDragObject(), List->GetImage(1));
}

}  // namespace
