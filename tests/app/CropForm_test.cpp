// The crop window read from the program's own layout, cropping the pictures of a picture list: the thumbnail
// fitted into the window, the frame in picture pixels, each picture keeping its own crop, the frame kept inside the
// picture, and the window following the list; and the window worked with the pointer as a user works it.
#include "CropForm.h"

#include "MainForm.h"
#include "scene/Scene3D.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "classlib/Stream.h"
#include "controls/HudWindow.h"
#include "controls/ImageListBox.h"
#include "foundation/Geometry.h"
#include "lumi_resources.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/Window.h"
#include "visual/Image.h"
#include "visual/Selection.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

class CropForm : public ::testing::Test {
 public:
  void SetUp() override {
    for (const auto& [name, w, h] : {std::tuple{"large.png", 1600, 1200}, {"small.png", 200, 150}}) {
      TvxBitmap picture(w, h);
      picture.Clear(0xFF3070B0);
      picture.SaveToFile((Dir / name).string());
      ASSERT_TRUE(std::filesystem::exists(Dir / name));
    }
    List = new TvxImageListBox(nullptr);
    List->AddFile((Dir / "large.png").string());
    List->AddFile((Dir / "small.png").string());
    List->SetItemIndex(-1);
    List->OnChange = [this](TPersistent*) { ++Shown; };

    const auto layout = resources::FindResource("frmcrop");
    ASSERT_TRUE(layout);
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    Form = new TfrmCrop(nullptr);
    Form->ReadLayout(stream);
    Form->SetPictureList(List);
    Image = Form->Component<TvxImage>("imageOriginal");
    Frame = Form->Component<TvxSelection>("cropRect");
    ASSERT_TRUE(Image && Frame);
  }
  void TearDown() override {
    if (Form) Form->Free();
    if (List) List->Free();
  }

  // Selects item Index as the list does for a user: its change event fires, then the crop window follows.
  void Select(int Index) {
    List->SetItemIndex(Index);
    Form->PictureSelected();
  }
  std::string CropOf(int Index) { return List->ItemByIndex(Index)->BindingName(); }
  // Rectangles to a thousandth of a pixel: the crop text keeps the frame's fractions.
  static float Thousandths(float V) { return std::round(V * 1000) / 1000; }
  std::vector<float> CropRectOf(int Index) {
    const TvxRect r = StringToRect(CropOf(Index));
    return {Thousandths(r.Left), Thousandths(r.Top), Thousandths(r.Right), Thousandths(r.Bottom)};
  }
  // Moves the frame as a finished drag leaves it.
  void Drop(float X, float Y, float W, float H) {
    Frame->SetBounds(X, Y, W, H);
    Form->cropRectChange(Frame);
  }
  static std::vector<float> Bounds(TvxVisualObject* O) {
    return {Thousandths(O->Position().X()), Thousandths(O->Position().Y()), Thousandths(O->Width()),
            Thousandths(O->Height())};
  }
  bool ShowAndSettle() {
    Form->ShowCrop();
    return RunLoopUntil([&] { return Form->Visible() && Form->Window().NativeId() != 0; });
  }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir Dir;
  TvxImageListBox* List = nullptr;
  TfrmCrop* Form = nullptr;
  TvxImage* Image = nullptr;
  TvxSelection* Frame = nullptr;
  int Shown = 0;
};

TEST_F(CropForm, Layout_IsTheBorderlessSeeThroughWindowWithItsHudWindow) {
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_EQ(Form->ClientWidth(), 430);
  EXPECT_EQ(Form->ClientHeight(), 363);
  EXPECT_EQ(Form->Constraints().MinWidth(), 150);
  EXPECT_EQ(Form->Constraints().MaxHeight(), 600);
  EXPECT_FALSE(Form->Visible());
  auto* scene = Form->Component<TvxScene>("vxScene1");
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->Transparency());
  auto* window = Form->Component<TvxHudWindow>("cropWindow");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Text(), u"Cropping");
  EXPECT_FALSE(window->HitTest());
  EXPECT_EQ(Image->WrapMode(), vgImageStretch);
  EXPECT_FALSE(Frame->HideSelection());
  EXPECT_FLOAT_EQ(Frame->GripSize(), 3);
}

TEST_F(CropForm, WithoutASelectedPicture_NothingIsLaidOutStoredOrShown) {
  Form->ShowCrop();
  Form->LayoutCrop();
  Form->cropRectChange(Frame);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(CropOf(0), "");
  EXPECT_EQ(Shown, 0);
  Form->SetPictureList(nullptr);
  Form->LayoutCrop();
  Form->cropRectChange(Frame);
}

TEST_F(CropForm, APicture_IsFittedAndTheFrameStoresItsCropInPicturePixels_KeptInsideThePicture) {
  struct {
    int Item;
    std::vector<float> Thumbnail;  // as laid out in the stored 430 x 363 window
    std::vector<float> WholeFrame;
    const char* Whole;
    std::vector<float> Dropped;
    const char* Crop;
  } const cases[] = {
      // 1600 / 370 picture pixels per pixel shown, centred in the area (30, 50, 400, 333).
      {0, {30, 52, 370, 278}, {0, 0, 370, 277.5f}, "(0,0,1600,1200)", {10, 20, 100, 50},
       "(43.243,86.486,475.676,302.703)"},
      // Smaller than the area: shown at its own size, frame pixels are picture pixels.
      {1, {115, 116, 200, 150}, {0, 0, 200, 150}, "(0,0,200,150)", {10, 10, 50, 40}, "(10,10,60,50)"},
      // A frame left past the thumbnail's edges asks for no pixel outside the picture.
      {1, {115, 116, 200, 150}, {0, 0, 200, 150}, "(0,0,200,150)", {-5, 120, 230, 60}, "(0,120,200,150)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Crop);
    List->ItemByIndex(c.Item)->SetBindingName("");
    List->SetItemIndex(c.Item);
    ASSERT_TRUE(ShowAndSettle());
    EXPECT_EQ(Bounds(Image), c.Thumbnail);
    EXPECT_EQ(Image->Bitmap().Width(), int(c.Thumbnail[2]));
    EXPECT_EQ(CropOf(c.Item), c.Whole);
    EXPECT_EQ(Bounds(Frame), c.WholeFrame);
    const int shown = Shown;
    Drop(c.Dropped[0], c.Dropped[1], c.Dropped[2], c.Dropped[3]);
    EXPECT_EQ(CropOf(c.Item), c.Crop);
    EXPECT_EQ(Shown, shown + 1) << "the card shows the new crop through the list's change handler";
    Form->Hide();
  }
}

TEST_F(CropForm, EachPictureKeepsItsOwnCrop_AndTheWindowFollowsTheSelection) {
  List->SetItemIndex(1);
  ASSERT_TRUE(ShowAndSettle());
  Drop(10, 10, 50, 40);
  ASSERT_EQ(CropOf(1), "(10,10,60,50)");

  // Another picture while the window is open: laid out for it, its own crop untouched until its frame moves.
  Select(0);
  EXPECT_EQ(Bounds(Image), (std::vector<float>{30, 52, 370, 278}));
  EXPECT_EQ(Image->Bitmap().Width(), 370);
  EXPECT_EQ(CropOf(0), "(0,0,1600,1200)");
  Drop(37, 37, 74, 74);
  const std::vector<float> crop0{160, 160, 480, 480};
  EXPECT_EQ(CropRectOf(0), crop0);
  EXPECT_EQ(CropOf(1), "(10,10,60,50)");

  // Back to the first: the frame comes back from its own rectangle.
  Select(1);
  EXPECT_EQ(Bounds(Frame), (std::vector<float>{10, 10, 50, 40}));
  EXPECT_EQ(CropRectOf(0), crop0);

  // Hidden and shown again: the frame is restored from the stored rectangle.
  Form->Hide();
  Frame->SetBounds(0, 0, 20, 20);
  ASSERT_TRUE(ShowAndSettle());
  EXPECT_EQ(Bounds(Frame), (std::vector<float>{10, 10, 50, 40}));

  // A frame dropped while another picture got selected without the window following stores nothing for it.
  List->SetItemIndex(0);
  Drop(0, 0, 20, 20);
  EXPECT_EQ(CropRectOf(0), crop0);
  EXPECT_EQ(Bounds(Image), (std::vector<float>{30, 52, 370, 278})) << "laid out for the picture selected";

  // Nothing selected, then the list cleared: the window goes, as Crop cannot be pressed then.
  Select(-1);
  EXPECT_FALSE(Form->Visible());
  List->SetItemIndex(0);
  ASSERT_TRUE(ShowAndSettle());
  List->Clear();
  EXPECT_FALSE(Form->Visible());
}

TEST_F(CropForm, WorkedWithThePointer_TheFrameStoresOnRelease_TheGripResizes_TheCloseButtonHides) {
  List->SetItemIndex(0);
  ASSERT_TRUE(ShowAndSettle());
  auto* scene = Form->Component<TvxScene>("vxScene1");
  auto* window = Form->Component<TvxHudWindow>("cropWindow");
  ASSERT_TRUE(RunLoopUntil([&] { return scene->DrawCount() > 0; }));
  // The thumbnail shows the picture (blue) inside the HUD window, the frame's outline over its edge.
  const auto shot = testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& S) {
    ASSERT_EQ(S.Width, 430);
    const uint32_t middle = S.Pixels[size_t(52 + 139) * 430 + 215];
    EXPECT_GT(middle & 0xFF, ((middle >> 16) & 0xFF) + 60) << std::hex << middle;
  });
  TvxBitmap seen(shot.Width, shot.Height);
  std::copy(shot.Pixels.begin(), shot.Pixels.end(), seen.GetScanline(0));
  seen.SaveToFile((testsupport::OutputDir("app") / "crop-window.png").string());
  auto screen = [&](TvxVisualObject* O, float X, float Y) {
    const TvxPoint p = scene->LocalToScreen(O->LocalToAbsolute({X, Y}));
    return std::vector<std::string>{std::to_string(int(p.X)), std::to_string(int(p.Y))};
  };
  auto drag = [&](TvxVisualObject* O, float X, float Y, int DX, int DY) {
    const auto p = screen(O, X, Y);
    Xdotool({"mousemove", p[0], p[1]});
    testsupport::RunLoopAfterInput(60);
    Xdotool({"mousedown", "1"});
    testsupport::RunLoopAfterInput(60);
    for (int step = 1; step <= 4; ++step) {
      Xdotool({"mousemove", std::to_string(std::stoi(p[0]) + DX * step / 4),
               std::to_string(std::stoi(p[1]) + DY * step / 4)});
      RunLoopFor(40);
    }
    Xdotool({"mouseup", "1"});
  };

  // The frame's bottom-right grip dragged up and left: stored once, on release, in picture pixels.
  const int shown = Shown;
  drag(Frame, Frame->Width(), Frame->Height(), -185, -139);
  ASSERT_TRUE(RunLoopUntil([&] { return Shown == shown + 1; }));
  const TvxRect crop = StringToRect(CropOf(0));
  EXPECT_EQ(crop.Left, 0);
  EXPECT_EQ(crop.Top, 0);
  EXPECT_NEAR(crop.Right, 800, 1600 / 370.0 + 0.01);
  EXPECT_NEAR(crop.Bottom, 600, 1600 / 370.0 + 0.01);

  // The HUD window's size grip resizes the window, and the thumbnail is fitted into it again.
  auto* grip = dynamic_cast<TvxVisualObject*>(window->FindResource("sizegrip"));
  ASSERT_TRUE(grip);
  testsupport::PauseBeyondDoubleClick();
  drag(grip, grip->Width() - 5, grip->Height() - 5, 100, 80);
  ASSERT_TRUE(RunLoopUntil([&] { return Form->Width() == 530 && Form->Height() == 443; }))
      << Form->Width() << " x " << Form->Height();
  ASSERT_TRUE(RunLoopUntil([&] { return Image->Width() == 470; })) << Image->Width();
  EXPECT_NEAR(Frame->Width(), 800 * 470 / 1600.0, 1.5) << "the frame follows the stored crop at the new scale";

  // The title bar's close button hides the window; Crop shows it again with the frame restored.
  auto* close = dynamic_cast<TvxVisualObject*>(window->FindResource("close"));
  ASSERT_TRUE(close);
  testsupport::PauseBeyondDoubleClick();
  const auto p = screen(close, close->Width() / 2, close->Height() / 2);
  Xdotool({"mousemove", p[0], p[1]});
  testsupport::RunLoopAfterInput(60);
  Xdotool({"click", "1"});
  ASSERT_TRUE(RunLoopUntil([&] { return !Form->Visible(); }));
  ASSERT_TRUE(ShowAndSettle());
  EXPECT_NEAR(Frame->Width(), 800 * 470 / 1600.0, 1.5);
}

// The crop window with the program's main window: the card shows each picture with its own crop, and a render of
// the composition shows only the cropped part.
TEST(CropOnTheCard, EachPictureKeepsItsOwnCropOnTheCard_AndTheRenderShowsOnlyTheCrop) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  // A 400 x 300 picture red on its left half and blue on its right; a 300 x 200 green one.
  TvxBitmap halves(400, 300);
  halves.Clear(0xFF0000FF);
  for (int y = 0; y < 300; ++y) std::fill(halves.GetScanline(y), halves.GetScanline(y) + 200, 0xFFFF0000);
  halves.SaveToFile((dir / "halves.png").string());
  TvxBitmap green(300, 200);
  green.Clear(0xFF00C000);
  green.SaveToFile((dir / "green.png").string());

  auto read = [](const char* Name, auto* Form) {
    const auto layout = resources::FindResource(Name);
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    Form->ReadLayout(stream);
    return Form;
  };
  TfrmMain* main = read("frmmain", new TfrmMain(nullptr));
  TfrmCrop* crop = read("frmcrop", new TfrmCrop(nullptr));
  main->SetCropForm(crop);
  main->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return main->Component<Tdx3DScene>("dx3DScene1")->GetCanvas() != nullptr; }, 20000));
  auto& list = *main->Component<TvxImageListBox>("ImageList");
  auto& card = *main->Component<TvxVisualObject>("Preview");
  auto* frame = crop->Component<TvxSelection>("cropRect");
  list.AddFile((dir / "halves.png").string());
  list.AddFile((dir / "green.png").string());
  ASSERT_TRUE(main->WaitForPictures());
  ASSERT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(card.Width(), 400);

  // Red and blue pixels of a render of the composition.
  auto colours = [&] {
    TvxBitmap out(1, 1);
    main->RenderPicture(300, 300, out, false);
    std::pair<int, int> redBlue{0, 0};
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        const uint32_t p = out.GetScanline(y)[x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        redBlue.first += r > 150 && g < 60 && b < 60;
        redBlue.second += b > 150 && r < 60 && g < 60;
      }
    return redBlue;
  };
  const auto whole = colours();
  EXPECT_GT(whole.first, 1000);
  EXPECT_GT(whole.second, 1000);

  // "Crop", and the frame dropped on the left half: the card shows that half, and the render no blue.
  main->btnCropClick(nullptr);
  ASSERT_TRUE(crop->Visible());
  frame->SetBounds(0, 0, frame->Width() / 2, frame->Height());
  crop->cropRectChange(frame);
  ASSERT_TRUE(main->WaitForPictures());
  EXPECT_NEAR(card.Width(), 200, 0.5f);
  EXPECT_NEAR(card.Height(), 300, 0.5f);
  auto cropped = colours();
  EXPECT_GT(cropped.first, 1000);
  EXPECT_EQ(cropped.second, 0);

  // The other picture, whole; the crop window follows it.
  list.SetItemIndex(1);
  ASSERT_TRUE(main->WaitForPictures());
  EXPECT_EQ(card.Width(), 300);
  EXPECT_EQ(list.ItemByIndex(1)->BindingName(), "(0,0,300,200)");
  EXPECT_NEAR(frame->Width(), 300, 0.01f) << "the frame covers the whole green picture";

  // Back to the first: still cropped, on the card and in the render.
  list.SetItemIndex(0);
  ASSERT_TRUE(main->WaitForPictures());
  EXPECT_NEAR(card.Width(), 200, 0.5f);
  cropped = colours();
  EXPECT_EQ(cropped.second, 0);
  EXPECT_GT(cropped.first, 1000);

  // "Crop" again hides the window; "Clear" hides it too, as Crop cannot be pressed then.
  main->btnCropClick(nullptr);
  EXPECT_FALSE(crop->Visible());
  main->btnCropClick(nullptr);
  ASSERT_TRUE(crop->Visible());
  main->Clear1Click(nullptr);
  EXPECT_FALSE(crop->Visible());
  main->btnCropClick(nullptr);
  EXPECT_FALSE(crop->Visible());
  crop->Free();
  main->Free();
}

// The program reads its crop window only when "Crop" is first pressed with a picture to crop; that window then
// stays, shows the selected picture and follows the list.
TEST(CropOnTheCard, TheCropWindowIsReadWhenCropIsFirstPressed_AndThenKept) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  TvxBitmap wide(400, 200), tall(200, 400);
  wide.Clear(0xFF0000FF);
  tall.Clear(0xFF00C000);
  wide.SaveToFile((dir / "wide.png").string());
  tall.SaveToFile((dir / "tall.png").string());
  const auto layout = resources::FindResource("frmmain");
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  auto* main = new TfrmMain(nullptr);
  main->ReadLayout(stream);
  main->Show();
  auto& list = *main->Component<TvxImageListBox>("ImageList");

  main->btnCropClick(nullptr);
  EXPECT_EQ(main->CropForm(), nullptr) << "nothing to crop, yet a window was read";
  list.AddFile((dir / "wide.png").string());
  list.AddFile((dir / "tall.png").string());
  ASSERT_TRUE(main->WaitForPictures());
  main->btnCropClick(nullptr);
  TfrmCrop* crop = main->CropForm();
  ASSERT_NE(crop, nullptr);
  EXPECT_TRUE(crop->Visible());
  auto* frame = crop->Component<TvxSelection>("cropRect");
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->Width() / frame->Height(), 2, 0.02) << "the frame is not over the wide picture";
  list.SetItemIndex(1);
  ASSERT_TRUE(main->WaitForPictures());
  EXPECT_NEAR(frame->Height() / frame->Width(), 2, 0.02) << "the window did not follow the list";

  main->btnCropClick(nullptr);
  EXPECT_FALSE(crop->Visible());
  main->btnCropClick(nullptr);
  EXPECT_EQ(main->CropForm(), crop) << "a second crop window was read";
  EXPECT_TRUE(crop->Visible());
  crop->Free();
  main->Free();
}

// The program itself: a picture dropped on the card, "Crop" pressed, and the frame's corner dragged in the crop
// window that appears: the card then shows only the part inside the frame.
TEST(CropProgram, TheFrameDraggedInTheCropWindow_CropsThePictureOnTheCard) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  TvxBitmap halves(400, 300);
  halves.Clear(0xFF0000FF);
  for (int y = 0; y < 300; ++y) std::fill(halves.GetScanline(y), halves.GetScanline(y) + 200, 0xFFFF0000);
  halves.SaveToFile((dir / "halves.png").string());

  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  auto window = [](const std::string& Name) {
    std::string found;
    testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + Name + "$"}, &found);
    return found.substr(0, found.find('\n'));
  };
  auto origin = [](const std::string& Id) {
    std::string g;
    testsupport::RunProgram({"xdotool", "getwindowgeometry", "--shell", Id}, &g);
    auto number = [&](const std::string& Key) {
      const size_t at = g.find(Key + "=") + Key.size() + 1;
      return std::stoi(g.substr(at, g.find('\n', at) - at));
    };
    return std::vector<int>{number("X"), number("Y"), number("HEIGHT")};
  };
  std::string main;
  ASSERT_TRUE(RunLoopUntil([&] { return !(main = window("Lumitrope")).empty(); }, 20000));
  const std::vector<int> m = origin(main);
  const int left = m[0], top = m[1] + m[2] - 659;
  // Red and blue pixels of the card's part of the scene.
  auto colours = [&](const testsupport::Screenshot& S) {
    std::pair<int, int> redBlue{0, 0};
    const int menu = S.Height - 659;
    for (int y = 90; y < 560; ++y)
      for (int x = 160; x < 850; ++x) {
        const uint32_t p = S.Pixels[size_t(y + menu) * S.Width + x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        redBlue.first += r > 150 && g < 60 && b < 60;
        redBlue.second += b > 150 && r < 60 && g < 60;
      }
    return redBlue;
  };

  // Dropped on the card, from another program.
  const std::string list = (dir / "drop.list").string();
  {
    gchar* uri = g_filename_to_uri((dir / "halves.png").c_str(), nullptr, nullptr);
    std::ofstream(list, std::ios::binary) << uri << "\r\n";
    g_free(uri);
  }
  testsupport::RunLoopFor(3000);
  testsupport::RunProgram({LUMI_XDND_SOURCE, main, std::to_string(left + 540), std::to_string(top + 310), list,
                           "normal"}, nullptr, 90000);
  const uint64_t id = std::stoull(main);
  testsupport::GrabWindowUntilPasses(id, [&](const testsupport::Screenshot& S) {
    const auto c = colours(S);
    EXPECT_GT(c.first, 5000);
    EXPECT_GT(c.second, 5000);
  }, 30000);

  // "Crop", the third button of the tool bar.
  Xdotool({"mousemove", std::to_string(left + 163), std::to_string(top + 32)});
  Xdotool({"click", "1"});
  std::string cropping;
  ASSERT_TRUE(RunLoopUntil([&] { return !(cropping = window("Cropping")).empty(); }, 20000)) << "no crop window";
  testsupport::RunLoopFor(1000);
  // The 400 x 300 picture shows 370 x 278 at (30, 52): its bottom-right grip dragged to the middle of the thumbnail.
  const std::vector<int> c = origin(cropping);
  const int gx = c[0] + 400, gy = c[1] + 330;
  Xdotool({"mousemove", std::to_string(gx), std::to_string(gy)});
  testsupport::RunLoopAfterInput(100);
  Xdotool({"mousedown", "1"});
  for (int step = 1; step <= 5; ++step) {
    testsupport::RunLoopFor(60);
    Xdotool({"mousemove", std::to_string(gx - 185 * step / 5), std::to_string(gy)});
  }
  testsupport::RunLoopFor(100);
  Xdotool({"mouseup", "1"});
  // "Crop" again hides the window, which lies over the card.
  testsupport::RunLoopFor(500);
  Xdotool({"mousemove", std::to_string(left + 163), std::to_string(top + 32)});
  Xdotool({"click", "1"});
  ASSERT_TRUE(RunLoopUntil([&] { return window("Cropping").empty(); }, 10000));
  testsupport::GrabWindowUntilPasses(id, [&](const testsupport::Screenshot& S) {
    const auto seen = colours(S);
    EXPECT_GT(seen.first, 5000);
    EXPECT_EQ(seen.second, 0);
  }, 30000);
}

}  // namespace
