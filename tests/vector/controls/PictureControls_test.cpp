// The picture controls, the HUD window, the busy indicator and the main window's light style container, styled
// as the program styles them and painted by a test host: the changes each control tells, the bindings that copy
// pictures between controls and pictures, the viewer's fit, pan, wheel and zoom, and what reaches the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/Properties.h"
#include "controls/AniIndicator.h"
#include "controls/Buttons.h"
#include "controls/CloseButton.h"
#include "controls/HudWindow.h"
#include "controls/ImageControl.h"
#include "controls/ImageViewer.h"
#include "controls/Labels.h"
#include "controls/ResourceObjects.h"
#include "controls/Resources.h"
#include "controls/SizeGrip.h"
#include "model/Registry.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

using testsupport::TPaintScene;

constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, Yellow = 0xFFFFFF00;

// A picture of one colour, for the setters that copy what they are given.
std::unique_ptr<TvxBitmap> Filled(int W, int H, uint32_t AColor) {
  auto b = std::make_unique<TvxBitmap>(W, H);
  b->Clear(AColor);
  return b;
}

class PictureControlsTest : public testsupport::TPaintedStyleTest {
 public:
  // A control of class T at the origin, in the host and styled.
  template <class T>
  T* Add(float W, float H) {
    auto* c = new T(nullptr);
    c->SetBounds(0, 0, W, H);
    Scene->AddObject(c);
    c->ApplyResource();
    return c;
  }
  void Paint(TvxVisualObject* ARoot) {
    Scene->Screen.Clear(0);
    Scene->PaintRoot(*ARoot, MakeRect(0, 0, 240, 240));
  }
  static int Channel(uint32_t P, int Shift) { return (P >> Shift) & 255; }
};

// Image control

TEST_F(PictureControlsTest, ImageControl_EveryRealChangeOfThePicture_TellsOnChangeOnce) {
  testsupport::TempDir dir;
  const std::string png = (dir / "green.png").string();
  Filled(12, 8, Green)->SaveToFile(png);
  auto* image = Add<TvxImageControl>(80, 60);
  int told = 0;
  image->OnChange = [&](TPersistent*) { ++told; };
  const struct {
    const char* Change;
    std::function<void()> Make;
    int Told;
  } cases[] = {
      {"a new picture", [&] { image->SetBitmap(*Filled(10, 10, Red)); }, 1},
      {"the same picture again", [&] { image->SetBitmap(*Filled(10, 10, Red)); }, 0},
      {"same size, other pixels", [&] { image->SetBitmap(*Filled(10, 10, Blue)); }, 1},
      {"a file loaded into its bitmap", [&] { image->Bitmap().LoadFromFile(png); }, 1},
      {"a missing file", [&] { image->Bitmap().LoadFromFile((dir / "none.png").string()); }, 0},
      {"a file named as its value", [&] { image->SetData(TVariant(png)); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Change);
    told = 0;
    c.Make();
    EXPECT_EQ(told, c.Told);
  }
  EXPECT_EQ(image->Bitmap().Width(), 12);
  image->Free();
}

TEST_F(PictureControlsTest, ImageControl_ItsStylesPicturePart_DrawsTheControlsOwnBitmap) {
  auto* image = Add<TvxImageControl>(80, 60);
  ASSERT_NE(image->StyleObject(), nullptr);
  auto* part = dynamic_cast<TvxImage*>(image->FindResource("image"));
  ASSERT_NE(part, nullptr);
  // The part holds a link, not a second copy of the picture.
  EXPECT_EQ(part->Bitmap().Resource(), image);
  image->SetBitmap(*Filled(40, 30, Red));
  Paint(image);
  EXPECT_EQ(Scene->At(40, 30), Red);
  image->Bitmap().Clear(Blue);
  image->Bitmap().OnChange(&image->Bitmap());
  Paint(image);
  EXPECT_EQ(Scene->At(40, 30), Blue);
  image->Free();
}

// A comment picture on a card and the editor's compound picture, bound by the name "image" as the comment editor
// binds them: each direction copies the picture, and the copies are independent.
TEST_F(PictureControlsTest, ImageBindings_CopyThePictureBetweenAPictureAndTheEditor_BothWays) {
  auto* card = new TvxLayout(nullptr);
  auto* comment = new TvxImage(card);
  comment->SetParent(card);
  comment->SetBindingName("image");
  comment->SetBitmap(*Filled(5, 4, Red));
  auto* editor = Add<TvxLayout>(200, 80);
  auto* compound = new TvxCompoundImage(editor);
  compound->SetParent(editor);
  compound->Image()->SetBindingName("image");
  int told = 0;
  compound->OnChange = [&](TPersistent*) { ++told; };

  editor->SetBinding("image", card->GetBinding("image"));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(compound->Image()->Bitmap().Width(), 5);
  EXPECT_EQ(compound->Image()->Bitmap().GetScanline(0)[0], Red);

  compound->Image()->SetBitmap(*Filled(7, 6, Green));
  EXPECT_EQ(told, 2);
  card->SetBinding("image", editor->GetBinding("image"));
  EXPECT_EQ(comment->Bitmap().Width(), 7);
  EXPECT_EQ(comment->Bitmap().GetScanline(5)[6], Green);
  // A copy, not a link: changing the editor's picture leaves the comment's.
  compound->Image()->Bitmap().Clear(Blue);
  EXPECT_EQ(comment->Bitmap().GetScanline(0)[0], Green);
  // Asked through the compound itself, the value is its picture's.
  EXPECT_EQ(compound->GetData().AsString(), compound->Image()->GetData().AsString());
  card->Free();
  editor->Free();
}

TEST_F(PictureControlsTest, CompoundImage_ShowsItsCaption_AndStreamsWithoutItsParts) {
  auto* compound = Add<TvxCompoundImage>(200, 70);
  compound->SetText(u"Image:");
  ASSERT_NE(compound->Label(), nullptr);
  ASSERT_NE(compound->Image(), nullptr);
  EXPECT_EQ(compound->Label()->Text(), u"Image:");
  EXPECT_EQ(compound->Label()->Align(), vaLeft);
  EXPECT_EQ(compound->Image()->Align(), vaClient);
  EXPECT_NEAR(compound->Image()->GetAbsoluteRect().Left, compound->Label()->Width(), 0.01);
  TvxObject* copy = compound->Clone(nullptr);
  auto* copied = dynamic_cast<TvxCompoundImage*>(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetChildrenCount(), 2) << "the parts were written and read back as extra children";
  EXPECT_EQ(copied->Text(), u"Image:");
  copy->Free();
  compound->Free();
}

// Image viewer

TEST_F(PictureControlsTest, ImageViewer_BestFit_ShowsTheWholePictureWithoutBars_NeverEnlarged) {
  const struct {
    int W, H;
    float Scale;
  } cases[] = {{4000, 3000, 0.0f}, {300, 900, 0.0f}, {100, 50, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    auto* viewer = Add<TvxImageViewer>(200, 150);
    viewer->SetBitmap(*Filled(c.W, c.H, Red));
    viewer->BestFit();
    const TvxRect vp = viewer->ViewportRect();
    const TvxRect pic = viewer->PictureRect();
    EXPECT_EQ(viewer->VScrollBar(), nullptr);
    EXPECT_EQ(viewer->HScrollBar(), nullptr);
    EXPECT_LE(RectWidth(pic), RectWidth(vp));
    EXPECT_LE(RectHeight(pic), RectHeight(vp));
    if (c.Scale > 0) {
      EXPECT_EQ(viewer->BitmapScale(), c.Scale);
    } else {
      // One side fills the viewport (within a pixel).
      EXPECT_GT(std::max(RectWidth(pic) / RectWidth(vp), RectHeight(pic) / RectHeight(vp)), 0.99f);
    }
    // Centred in the viewport.
    EXPECT_NEAR(pic.Left + pic.Right, RectWidth(vp), 1.0);
    EXPECT_NEAR(pic.Top + pic.Bottom, RectHeight(vp), 1.0);
    viewer->Free();
  }
}

// A 4000 x 3000 picture in four coloured quarters, with a patch of one-pixel black and white checks: at a
// twentieth the frame comes from a copy of the shown size, and shows the quarters and the checks' grey.
TEST_F(PictureControlsTest, ImageViewer_LargePictureShownSmall_DrawsFromAReducedCopy) {
  TvxBitmap big(4000, 3000);
  for (int y = 0; y < 3000; ++y) {
    uint32_t* row = big.GetScanline(y);
    for (int x = 0; x < 4000; ++x) row[x] = y < 1500 ? (x < 2000 ? Red : Green) : (x < 2000 ? Blue : Yellow);
  }
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 800; ++x) big.GetScanline(100 + y)[100 + x] = (x + y) % 2 ? 0xFF000000 : 0xFFFFFFFF;
  auto* viewer = Add<TvxImageViewer>(240, 240);
  viewer->SetBitmap(big);
  viewer->SetBitmapScale(0.05f);
  TvxBitmap* shown = viewer->ShownBitmap();
  EXPECT_NE(shown, &viewer->Bitmap());
  EXPECT_EQ(shown->Width(), 200);
  EXPECT_EQ(shown->Height(), 150);
  Paint(viewer);
  const TvxRect pic = viewer->PictureRect();
  const TvxPoint origin = viewer->Content()->LocalToAbsolute({pic.Left, pic.Top});
  auto at = [&](float X, float Y) { return Scene->At(int(origin.X + X * 0.05f), int(origin.Y + Y * 0.05f)); };
  EXPECT_EQ(at(1000, 1000), Red);
  EXPECT_EQ(at(3000, 1000), Green);
  EXPECT_EQ(at(1000, 2500), Blue);
  EXPECT_EQ(at(3000, 2500), Yellow);
  const uint32_t checks = at(500, 500);
  EXPECT_NEAR(Channel(checks, 16), 128, 3);
  EXPECT_NEAR(Channel(checks, 8), 128, 3);
  // Near whole size the bitmap itself is drawn.
  viewer->SetBitmapScale(0.8f);
  EXPECT_EQ(viewer->ShownBitmap(), &viewer->Bitmap());
  viewer->Free();
}

TEST_F(PictureControlsTest, ImageViewer_DragPans_TheWheelScrolls_AndZoomKeepsTheCentre) {
  auto* viewer = Add<TvxImageViewer>(200, 150);
  viewer->SetBitmap(*Filled(400, 300, Red));
  ASSERT_EQ(viewer->ViewportPosition().X, 0);
  viewer->MouseDown(mbLeft, {}, 100, 75);
  viewer->MouseMove({ssLeft}, 60, 45, 0, 0);
  EXPECT_EQ(viewer->ViewportPosition().X, 40);
  EXPECT_EQ(viewer->ViewportPosition().Y, 30);
  viewer->MouseUp(mbLeft, {}, 60, 45);
  // Moves after the release pan no more.
  viewer->MouseMove({}, 0, 0, 0, 0);
  EXPECT_EQ(viewer->ViewportPosition().X, 40);
  bool handled = false;
  viewer->MouseWheel({}, -120, handled);
  EXPECT_TRUE(handled);
  EXPECT_GT(viewer->ViewportPosition().Y, 30);

  const TvxRect vp = viewer->ViewportRect();
  const TvxPoint before = viewer->ViewportPosition();
  const TvxPoint centre{before.X + RectWidth(vp) / 2, before.Y + RectHeight(vp) / 2};
  viewer->SetBitmapScale(2);
  const TvxRect vp2 = viewer->ViewportRect();
  const TvxPoint after = viewer->ViewportPosition();
  EXPECT_NEAR(after.X + RectWidth(vp2) / 2, centre.X * 2, 1.0);
  EXPECT_NEAR(after.Y + RectHeight(vp2) / 2, centre.Y * 2, 1.0);
  EXPECT_EQ(RectWidth(viewer->PictureRect()), 800);
  viewer->Free();
}

TEST_F(PictureControlsTest, ImageViewer_ScaleIgnoresValuesThatMeanNothing_AndStaysBounded) {
  auto* viewer = Add<TvxImageViewer>(200, 150);
  viewer->SetBitmapScale(0.5f);
  for (float bad : {std::nanf(""), 0.0f, -2.0f}) viewer->SetBitmapScale(bad);
  EXPECT_EQ(viewer->BitmapScale(), 0.5f);
  viewer->SetBitmapScale(1e9f);
  EXPECT_EQ(viewer->BitmapScale(), TvxImageViewer::MaxBitmapScale);
  viewer->SetBitmapScale(1e-9f);
  EXPECT_EQ(viewer->BitmapScale(), TvxImageViewer::MinBitmapScale);
  viewer->Free();
}

TEST_F(PictureControlsTest, ImageViewer_BackgroundShowsThroughTheTransparentPartsOfThePicture) {
  auto* viewer = Add<TvxImageViewer>(200, 150);
  TvxBitmap picture(100, 100);
  picture.Clear(0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 50; ++x) picture.GetScanline(y)[x] = Red;
  viewer->SetBitmap(picture);
  viewer->BackgroundFill().SetStyle(vgBrushSolid);
  viewer->BackgroundFill().SetColorValue(Green);
  Paint(viewer);
  const TvxRect pic = viewer->PictureRect();
  const TvxPoint origin = viewer->Content()->LocalToAbsolute({pic.Left, pic.Top});
  EXPECT_EQ(Scene->At(int(origin.X) + 25, int(origin.Y) + 50), Red);
  EXPECT_EQ(Scene->At(int(origin.X) + 75, int(origin.Y) + 50), Green);
  viewer->Free();
}

// Busy indicator

TEST_F(PictureControlsTest, AniIndicator_LightsOneMarkWithATrail_AndRestsFaintWhenDisabled) {
  for (const auto style : {vgAniIndicatorLine, vgAniIndicatorCircle}) {
    SCOPED_TRACE(style == vgAniIndicatorLine ? "line" : "circle");
    auto* busy = Add<TvxAniIndicator>(50, 50);
    busy->SetStyle(style);
    auto alphaNear = [&](int AMark) {
      const double a = 2 * 3.14159265 * AMark / TvxAniIndicator::Marks;
      int most = 0;
      for (int r = 14; r <= 22; ++r)
        most = std::max(most, Channel(Scene->At(int(25 + std::sin(a) * r), int(25 - std::cos(a) * r)), 24));
      return most;
    };
    Paint(busy);
    EXPECT_EQ(busy->Phase(), 0);
    EXPECT_TRUE(busy->Turning());
    // The lit mark at the top is strongest, the one just behind it nearly so, the one just ahead faintest.
    EXPECT_GT(alphaNear(0), 200);
    EXPECT_GT(alphaNear(0), alphaNear(11));
    EXPECT_GT(alphaNear(11), alphaNear(1));
    busy->SetEnabled(false);
    Paint(busy);
    EXPECT_NEAR(alphaNear(0), alphaNear(6), 8);
    EXPECT_LT(alphaNear(0), 120);
    busy->Free();
  }
}

// HUD window

TEST_F(PictureControlsTest, HudWindow_ShowsItsTitle_AndItsStyleCarriesARealCloseButtonAndSizeGrip) {
  auto* window = Add<TvxHudWindow>(230, 160);
  window->SetText(u"Cropping");
  window->Font().SetSize(11);
  auto* caption = dynamic_cast<TvxText*>(window->FindResource("caption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Text(), u"Cropping");
  EXPECT_EQ(caption->Font().Size(), 11);
  auto* close = dynamic_cast<TvxHudCloseButton*>(window->FindResource("close"));
  auto* grip = dynamic_cast<TvxHudSizeGrip*>(window->FindResource("sizegrip"));
  ASSERT_NE(close, nullptr);
  ASSERT_NE(grip, nullptr);
  // Each is styled in its own right, and lies where a press finds it: top right and bottom right.
  Paint(window);
  EXPECT_NE(close->StyleObject(), nullptr);
  EXPECT_NE(grip->StyleObject(), nullptr);
  const TvxRect c = close->GetAbsoluteRect(), g = grip->GetAbsoluteRect();
  EXPECT_GT(c.Left, 230 - 30);
  EXPECT_LT(c.Bottom, 30);
  EXPECT_EQ(window->ObjectAtPoint((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2), close);
  EXPECT_EQ(g.Right, 230);
  EXPECT_EQ(g.Bottom, 160);
  EXPECT_EQ(window->ObjectAtPoint(g.Right - 4, g.Bottom - 4), grip);
  window->Free();
}

// The main window's light container

TEST_F(PictureControlsTest, MainWindowContainer_ReadsWhole_SeventyOneEntriesOnALightSheet) {
  auto* container = new TvxResources(nullptr);
  ASSERT_TRUE(container->ReadProgramResource("skinresource"));
  TvxObject* root = container->Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ClassName(), "TvxBackground");
  EXPECT_EQ(GetPropValue(*root, "Fill.Color").AsString(), "#FFD4D4D4");
  std::vector<std::string> names;
  for (int i = 0; i < root->GetChildrenCount(); ++i) names.push_back(root->GetChild(i)->ResourceName());
  EXPECT_EQ(names.size(), 71u);
  auto count = [&](const std::string& N) { return std::count(names.begin(), names.end(), N); };
  auto index = [&](const std::string& N) { return std::find(names.begin(), names.end(), N) - names.begin(); };
  for (const char* brush : {"scrollbtn", "scrolltrack", "thumb", "vscroll", "button"}) {
    SCOPED_TRACE(brush);
    ASSERT_EQ(count(brush), 1);
    EXPECT_EQ(root->GetChild(int(index(brush)))->ClassName(), "TvxBrushObject");
  }
  EXPECT_EQ(count("CloseButtonStyle"), 2);
  EXPECT_EQ(count("sizegripstyle"), 1);
  EXPECT_EQ(count("SizeGripStyle"), 1);
  EXPECT_LT(index("sizegripstyle"), index("SizeGripStyle"));
  // What the main window's layout asks for by name.
  for (const char* asked : {"listboxstyle", "scrollboxstyle", "eyeexpanderstyle", "roundbuttonstyle", "buttonstyle",
                            "framedscrollboxstyle", "imagecontrolstyle", "labelstyle", "toolbarstyle"})
    EXPECT_EQ(count(asked), 1) << asked;
  for (const std::string& n : names) EXPECT_NE(n.substr(0, 3), "hud") << n;
  // No text that reads light on the light sheet: every text part is dark.
  std::function<void(TvxObject*)> walk = [&](TvxObject* O) {
    O->ForEachChild([&](TvxObject* c) {
      if (auto* t = dynamic_cast<TvxText*>(c)) {
        EXPECT_LT(Channel(t->Fill().ColorValue(), 8), 0x80) << t->ResourceName();
      }
      walk(c);
    });
  };
  walk(root);
  container->Free();
}

// Both spellings of the grip's name find the first in tree order; a button in a host styled by the container
// takes the light face drawn with the brush resource "button".
TEST_F(PictureControlsTest, MainWindowContainer_StylesTheHostsControls_TheFirstOfTwoSameNamesWinning) {
  auto* container = new TvxResources(nullptr);
  ASSERT_TRUE(container->ReadProgramResource("skinresource"));
  Scene->SetStyle(container);
  TvxObject* root = container->Root();
  for (int i = 0; i < root->GetChildrenCount(); ++i) root->GetChild(i)->SetTag(i + 1);
  for (const char* name : {"sizegripstyle", "SizeGripStyle"}) {
    auto* label = Add<TvxLabel>(20, 22);
    label->SetResource(name);
    ASSERT_NE(label->StyleObject(), nullptr);
    EXPECT_EQ(label->StyleObject()->Tag(), root->FindResource("sizegripstyle")->Tag()) << name;
    label->Free();
  }
  auto* button = Add<TvxButton>(80, 26);
  ASSERT_NE(button->StyleObject(), nullptr);
  auto* face = dynamic_cast<TvxRectangle*>(button->FindResource("background"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Fill().Style(), vgBrushResource);
  EXPECT_EQ(face->Fill().Resource().ResourceName(), "button");
  Paint(button);
  const uint32_t middle = Scene->At(40, 8);
  EXPECT_GT(Channel(middle, 16), 0xD0);
  EXPECT_EQ(Channel(middle, 24), 255);
  button->Free();
  Scene->SetStyle(nullptr);
  container->Free();
}

TEST_F(PictureControlsTest, MainWindowContainer_MissingResource_LeavesTheContainerAsItWas) {
  auto* container = new TvxResources(nullptr);
  EXPECT_FALSE(container->ReadProgramResource("nosuchstyle"));
  EXPECT_EQ(container->Root(), nullptr);
  ASSERT_TRUE(container->ReadProgramResource("skinresource"));
  TvxObject* root = container->Root();
  EXPECT_FALSE(container->ReadProgramResource("nosuchstyle"));
  EXPECT_EQ(container->Root(), root);
  container->Free();
}

}  // namespace
