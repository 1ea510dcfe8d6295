// The picture list's handlers on the main window: files reach the list by drops (through the list's own type
// check), Clear brings the drop hint back, and a selected picture reaches the card as a copy reduced to its shown
// size, decoded off the main thread and applied when it arrives. Pictures are real files, decoded for real.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "controls/Buttons.h"
#include "controls/ImageListBox.h"
#include "foundation/Canvas.h"
#include "foundation/FilterQuartz.h"
#include "scene/Dialogs.h"
#include "support/CpuClock.h"
#include "support/Display.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunLoopUntil;

constexpr uint32_t Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

// The card's part of the main window as its layout has it: the preview tree of the layer's 1000 x 1400 buffer, the
// drop hint, the picture list, the Crop button, and FormCreate run (it makes the glow rectangle).
class MainPictures : public ::testing::Test {
 public:
  void SetUp() override {
    InstallQuartzFilter();
    Form = new TfrmMain(nullptr);
    PreviewRoot = Named(new TvxLayout(Form), "PreviewRoot");
    PreviewRoot->SetBounds(0, 0, 1000, 1400);
    Host->AddObject(PreviewRoot);
    PreviewLayout = Named(new TvxLayout(Form), "PreviewLayout");
    PreviewLayout->SetParent(PreviewRoot);
    PreviewLayout->SetAlign(vaTop);
    PreviewLayout->Padding().SetRect({80, 80, 80, 0});
    PreviewLayout->SetBounds(80, 80, 840, 700);
    Preview = Named(new TvxRectangle(Form), "Preview");
    Preview->SetParent(PreviewLayout);
    Preview->SetAlign(vaFit);
    Preview->SetBounds(0, 0, 840, 678);
    Preview->Fill().SetStyle(vgBrushGradient);
    ClickRect = Named(new TvxRectangle(Form), "clickRect");
    ClickRect->SetParent(Preview);
    ClickRect->SetAlign(vaCenter);
    List = Named(new TvxImageListBox(Form), "ImageList");
    List->SetBounds(0, 0, 150, 561);
    ListHost->AddObject(List);
    Crop = Named(new TvxButton(Form), "btnCrop");
    Crop->SetEnabled(false);
    ListHost->AddObject(Crop);
    Named(new TOpenDialog(Form), "OpenDialog1");
    List->OnChange.Bind(Form, &TfrmMain::ImageListChange);
    Form->FormCreate(Form);
  }
  void TearDown() override {
    Form->Free();
    Host->Free();
    ListHost->Free();
  }
  template <class T>
  T* Named(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
  }

  // A PNG of W x H: the left half Left, the right half Right.
  std::string Picture(const std::string& Name, int32_t W, int32_t H, uint32_t Left = Red, uint32_t Right = Blue) {
    TvxBitmap b(W, H);
    for (int32_t y = 0; y < H; ++y) {
      uint32_t* row = b.GetScanline(y);
      for (int32_t x = 0; x < W; ++x) row[x] = x < W / 2 ? Left : Right;
    }
    const std::string path = (Dir / Name).string();
    b.SaveToFile(path);
    return path;
  }
  std::string File(const std::string& Name, const std::string& Content = "not a picture") {
    const std::string path = (Dir / Name).string();
    std::ofstream(path) << Content;
    return path;
  }
  static TvxDragObject Drag(const std::vector<std::string>& Files) {
    TvxDragObject d;
    // As the scene hands a drop on: the names' bytes in UTF-16, those that are no UTF-8 escaped.
    for (const std::string& f : Files) d.Files.push_back(FileNameToUtf16(f));
    return d;
  }
  // Drops the files as the file manager does, and waits for the card to show what the list selected.
  void Drop(const std::vector<std::string>& Files) {
    Form->clickRectDragDrop(ClickRect, Drag(Files), {500, 500});
    ASSERT_TRUE(Form->WaitForPictures());
  }
  // Selects item I and waits for the card.
  void Select(int I) {
    List->SetItemIndex(I);
    ASSERT_TRUE(Form->WaitForPictures());
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> files;
    for (int i = 0; i < List->Count(); ++i) files.push_back(List->ItemByIndex(i)->TagString());
    return files;
  }

  testsupport::TempDir Dir;
  testsupport::TPaintScene* Host = new testsupport::TPaintScene(1000, 1400);
  testsupport::TTestScene* ListHost = new testsupport::TTestScene(nullptr);
  TfrmMain* Form = nullptr;
  TvxLayout* PreviewRoot = nullptr;
  TvxLayout* PreviewLayout = nullptr;
  TvxRectangle* Preview = nullptr;
  TvxRectangle* ClickRect = nullptr;
  TvxImageListBox* List = nullptr;
  TvxButton* Crop = nullptr;
};

TEST_F(MainPictures, DragOver_AcceptsWhenTheFirstFileIsAListedPictureType) {
  std::filesystem::create_directory(Dir / "folder.png");
  struct {
    std::vector<std::string> Files;
    bool Accepted;
  } const cases[] = {
      {{File("a.JPG")}, true},
      {{File("b.png"), File("c.txt")}, true},
      {{File("d.tiff")}, true},
      {{File("a")}, false},
      {{File("a.txt")}, false},
      // Parts of a listed type are no type.
      {{File("a.jp")}, false},
      {{File("a.t")}, false},
      {{File("a.ic")}, false},
      {{File("a.")}, false},
      {{(Dir / "folder.png").string()}, false},
      {{(Dir / "missing.png").string()}, false},
      {{File("c.txt"), File("b.png")}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    bool accept = !c.Accepted;
    Form->clickRectDragOver(ClickRect, Drag(c.Files), {0, 0}, accept);
    EXPECT_EQ(accept, c.Accepted) << (c.Files.empty() ? "(no files)" : c.Files.front());
  }
}

TEST_F(MainPictures, Drop_ListsThePicturesInOrder_HidesTheHintAndEnablesCrop) {
  // A name need not be UTF-8 (here one in Latin-1): its bytes reach the list as they are.
  const std::string first = Picture("Été 1.png", 40, 30), second = Picture("b.PNG", 30, 40),
                    third = Picture("caf\xE9.png", 20, 20);
  Drop({first, File("notes.txt"), second, (Dir / "gone.png").string(), third});
  EXPECT_EQ(Listed(), (std::vector<std::string>{first, second, third}));
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_FALSE(ClickRect->Visible());
  EXPECT_TRUE(Crop->Enabled());
  ASSERT_TRUE(Form->Bitmap());
  EXPECT_EQ(Form->Bitmap()->Width(), 40);

  // Adding to a list keeps the selection where it was.
  Drop({Picture("c.png", 10, 10)});
  EXPECT_EQ(List->Count(), 4);
  EXPECT_EQ(List->ItemIndex(), 0);
}

TEST_F(MainPictures, Drop_OfNothingThatIsAPicture_StillHidesTheHint) {
  Drop({File("notes.txt")});
  EXPECT_EQ(List->Count(), 0);
  EXPECT_FALSE(ClickRect->Visible());
  EXPECT_TRUE(Crop->Enabled());
  EXPECT_FALSE(Form->Bitmap());
}

TEST_F(MainPictures, Selection_ShowsThePictureFittedOrAtItsOwnSize) {
  struct {
    const char* What;
    int32_t W, H;
    const char* Crop;
    float CardW, CardH;
    TvxAlign Align;
  } const cases[] = {
      {"larger than the area: fitted", 3000, 2000, "", 840, 560, vaFit},
      {"smaller: its own size, centred", 400, 300, "", 400, 300, vaCenter},
      {"exactly the area: centred", 840, 700, "", 840, 700, vaCenter},
      {"taller than the area", 700, 1400, "", 350, 700, vaFit},
      {"cropped small: the crop's size, centred", 400, 300, "(10,20,110,220)", 100, 200, vaCenter},
      {"cropped large: the crop fitted", 2000, 1600, "(0,0,1680,1400)", 840, 700, vaFit},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Drop({Picture("p" + std::to_string(n) + ".png", c.W, c.H)});
    List->ItemByIndex(n)->SetBindingName(c.Crop);
    List->SetItemIndex(-1);
    Select(n++);
    EXPECT_EQ(Preview->Align(), c.Align);
    EXPECT_EQ(Form->GlowRect()->Align(), c.Align);
    EXPECT_FLOAT_EQ(Preview->Width(), c.CardW);
    EXPECT_FLOAT_EQ(Preview->Height(), c.CardH);
    EXPECT_FLOAT_EQ(Form->GlowRect()->Width(), c.CardW - 2);
    EXPECT_FLOAT_EQ(Form->GlowRect()->Height(), c.CardH - 2);
    // The card holds the picture reduced to the size it is shown at, never the whole photo.
    const TvxBitmap& shown = *Form->Bitmap();
    EXPECT_NEAR(shown.Width(), c.CardW, 1);
    EXPECT_NEAR(shown.Height(), c.CardH, 1);
    EXPECT_EQ(Preview->Fill().Style(), vgBrushBitmap);
    EXPECT_EQ(Preview->Fill().Bitmap().WrapMode(), vgWrapTileOriginal);
    EXPECT_EQ(Form->GlowRect()->Fill().Style(), vgBrushBitmap);
    EXPECT_EQ(Form->GlowRect()->Fill().Bitmap().WrapMode(), vgWrapTileStretch);
    for (const TvxBitmap* copy : {&Preview->Fill().Bitmap().Bitmap(), &Form->GlowRect()->Fill().Bitmap().Bitmap()}) {
      ASSERT_EQ(copy->Width(), shown.Width());
      ASSERT_EQ(copy->Height(), shown.Height());
      EXPECT_TRUE(std::equal(copy->ConstBits(), copy->ConstBits() + size_t(shown.Width()) * size_t(shown.Height()),
                             shown.ConstBits()));
    }
    EXPECT_FALSE(ClickRect->Visible());
  }
  // The crop (10, 20, 110, 220) of a picture red on its left half and blue on its right lies in the red half;
  // (0, 0, 1680, 1400) of the 2000 wide one crosses into blue at 1000, which is 500 of 840 shown pixels.
  Select(4);
  EXPECT_EQ(Form->Bitmap()->GetScanline(100)[50], Red);
  Select(5);
  EXPECT_EQ(Form->Bitmap()->GetScanline(350)[480], Red);
  EXPECT_EQ(Form->Bitmap()->GetScanline(350)[520], Blue);
}

TEST_F(MainPictures, TheCardFitsThePictureShown_WhateverWasShownBefore_AndHoweverQuicklyItWasChosen) {
  Drop({Picture("wide.png", 3000, 2000), Picture("tall.png", 2000, 3000), Picture("small.png", 400, 300),
        Picture("narrow.png", 700, 1400), Picture("odd.png", 2999, 4501), Picture("crop.png", 2000, 2000)});
  List->ItemByIndex(5)->SetBindingName("(0,0,1002,1667)");
  // The card's own pixels, its stroke inset: any transparent one is a band the picture does not cover.
  const auto transparentInCard = [&] {
    Host->Screen.Clear(0);
    Host->PaintRoot(*PreviewRoot, MakeRect(0, 0, 1000, 1400));
    const TvxRect r = Preview->GetAbsoluteRect();
    int n = 0;
    for (int y = int(r.Top) + 2; y < int(r.Bottom) - 2; ++y)
      for (int x = int(r.Left) + 2; x < int(r.Right) - 2; ++x) n += (Host->At(x, y) >> 24) == 0;
    return n;
  };
  const auto fits = [&](const std::string& What) {
    SCOPED_TRACE(What);
    const TvxBitmap& shown = *Form->Bitmap();
    EXPECT_FLOAT_EQ(Preview->Width(), float(shown.Width()));
    EXPECT_FLOAT_EQ(Preview->Height(), float(shown.Height()));
    EXPECT_FLOAT_EQ(Form->GlowRect()->Width(), float(shown.Width() - 2));
    EXPECT_FLOAT_EQ(Form->GlowRect()->Height(), float(shown.Height() - 2));
    EXPECT_EQ(transparentInCard(), 0);
  };
  // Every order of a landscape, a portrait, a small, a narrow, an odd-sized and a cropped picture.
  const int order[] = {0, 1, 0, 2, 1, 3, 0, 4, 2, 4, 5, 1, 5, 0};
  for (size_t i = 1; i < std::size(order); ++i) {
    Select(order[i - 1]);
    Select(order[i]);
    fits(std::to_string(order[i - 1]) + " then " + std::to_string(order[i]));
  }
  // Clicked one after the other before either arrived.
  for (const auto& [first, second] : {std::pair{0, 1}, {1, 0}, {2, 3}, {4, 0}}) {
    List->SetItemIndex(first);
    List->SetItemIndex(second);
    ASSERT_TRUE(Form->WaitForPictures());
    fits("quickly " + std::to_string(first) + " then " + std::to_string(second));
  }
}

TEST_F(MainPictures, Selection_OfWhatCannotBeShown_EmptiesTheCardAndKeepsTheLastPicture) {
  Drop({Picture("shown.png", 60, 40, Green, Green)});
  const struct {
    const char* What;
    std::string File;
    const char* Crop;
  } cases[] = {
      {"unreadable picture", File("broken.png", "\x89PNG broken"), ""},
      {"crop text that is no rectangle", Picture("x.png", 50, 50), "(1,2"},
      {"crop inside out", Picture("y.png", 50, 50), "(100,100,0,0)"},
      {"crop of no size", Picture("z.png", 50, 50), "(5,5,5,5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    List->SetItemIndex(-1);
    Select(0);
    ASSERT_EQ(Form->Bitmap()->Width(), 60);
    Drop({c.File});
    List->ItemByIndex(List->Count() - 1)->SetBindingName(c.Crop);
    Select(List->Count() - 1);
    EXPECT_EQ(Preview->Width(), 0);
    EXPECT_EQ(Preview->Height(), 0);
    // Clamped, not -2 x -2.
    EXPECT_EQ(Form->GlowRect()->Width(), 0);
    EXPECT_EQ(Form->GlowRect()->Height(), 0);
    EXPECT_EQ(Form->Bitmap()->Width(), 60);
    EXPECT_EQ(Form->Bitmap()->GetScanline(0)[0], Green);
  }
}

TEST_F(MainPictures, Clear_BringsTheHintBack_KeepsTheCardsSize_AndALateArrivalChangesNothing) {
  Drop({Picture("a.png", 400, 300), Picture("b.png", 200, 100)});
  List->SetItemIndex(1);
  // Cleared while b is still on its way: b never reaches the card.
  Form->Clear1Click(Form);
  EXPECT_FALSE(Form->PicturesPending());
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_TRUE(ClickRect->Visible());
  EXPECT_FALSE(Crop->Enabled());
  EXPECT_EQ(Preview->Fill().Style(), vgBrushGradient);
  testsupport::RunLoopFor(300);
  EXPECT_EQ(Preview->Fill().Style(), vgBrushGradient);
  EXPECT_FLOAT_EQ(Preview->Width(), 400);
  EXPECT_FLOAT_EQ(Preview->Height(), 300);
  EXPECT_EQ(Form->Bitmap()->Width(), 400);
  // With nothing selected the change handler changes nothing.
  Form->ImageListChange(List);
  EXPECT_FALSE(Form->PicturesPending());
  EXPECT_EQ(Preview->Fill().Style(), vgBrushGradient);
}

TEST_F(MainPictures, ABigPictureIsDecodedOffTheMainThread_AndOnlyTheLastSelectionReachesTheCard) {
  // Big enough that decoding it takes a good while.
  Picture("big.png", 4000, 3000);
  Drop({Picture("small.png", 20, 10)});
  Form->clickRectDragDrop(ClickRect, Drag({(Dir / "big.png").string(), Picture("last.png", 30, 10)}), {0, 0});
  const auto cpu = testsupport::ThreadCpuTime();
  List->SetItemIndex(1);
  const auto spent = testsupport::ThreadCpuTime() - cpu;
  EXPECT_TRUE(Form->PicturesPending());
  EXPECT_LT(spent, std::chrono::milliseconds(50)) << "the selection decoded on the main thread";
  // Until the reduced copy arrives the card shows the last picture, whole and at its own size.
  EXPECT_FLOAT_EQ(Preview->Width(), 20);
  EXPECT_EQ(Form->Bitmap()->Width(), 20);
  ASSERT_TRUE(Form->WaitForPictures(60000));
  EXPECT_EQ(Form->Bitmap()->Width(), 840);
  EXPECT_EQ(Form->Bitmap()->Height(), 630);

  // Stepping on before a picture arrived shows only the picture stepped to.
  List->SetItemIndex(0);
  List->SetItemIndex(1);
  List->SetItemIndex(2);
  ASSERT_TRUE(Form->WaitForPictures(60000));
  testsupport::RunLoopFor(200);
  EXPECT_EQ(Form->Bitmap()->Width(), 30);
  EXPECT_FLOAT_EQ(Preview->Width(), 30);
}

// A picture decoded ahead for a batch is taken as it was decoded when its turn comes; once the decoder forgets what
// it made ahead (the export dialog gone), the picture is read anew from its file. Each round changes the file after
// it was decoded ahead, which only a picture read anew shows.
TEST_F(MainPictures, APictureDecodedAhead_IsTakenAsDecoded_UntilItIsForgotten) {
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgotten" : "kept");
    const std::string round = forget ? "-forgotten" : "-kept";
    const std::string ahead = Picture("ahead" + round + ".png", 40, 20, Red, Red);
    const std::string after = Picture("after" + round + ".png", 30, 10, Blue, Blue);
    Form->Clear1Click(Form);
    Drop({Picture("first" + round + ".png", 20, 10, Blue, Blue), ahead, after});
    // One decoder thread, in the order asked: once the card shows the second picture asked for, the first is made.
    Form->PrefetchPicture(ahead, "");
    Form->PrefetchPicture(after, "");
    Select(2);
    ASSERT_EQ(Form->Bitmap()->GetScanline(5)[15], Blue);
    // The file changes, whole, under the picture decoded ahead.
    fs::rename(Picture("green" + round + ".png", 40, 20, Green, Green), ahead);
    if (forget) Form->ForgetPrefetched();
    Select(1);
    ASSERT_EQ(Form->Bitmap()->Width(), 40);
    EXPECT_EQ(Form->Bitmap()->GetScanline(10)[20], forget ? Green : Red);
  }
}

TEST_F(MainPictures, ManyFilesAreListedASliceAtATime_AndClearStopsTheRest) {
  const std::string one = Picture("one.png", 8, 8);
  std::vector<std::string> files;
  // A slice takes 15 ms, in which a release build lists about 70 of these.
  for (int i = 0; i < 400; ++i) {
    files.push_back((Dir / ("copy" + std::to_string(i) + ".png")).string());
    std::filesystem::copy_file(one, files.back());
  }
  Form->clickRectDragDrop(ClickRect, Drag(files), {0, 0});
  // The handler returns with the first few listed and the rest to come; the hint is gone at once.
  EXPECT_GT(List->Count(), 0);
  EXPECT_LT(List->Count(), 400);
  EXPECT_TRUE(Form->PicturesPending());
  EXPECT_FALSE(ClickRect->Visible());
  ASSERT_TRUE(Form->WaitForPictures(60000));
  EXPECT_EQ(Listed(), files);
  EXPECT_EQ(List->ItemIndex(), 0);
  // Each slice laid out as it was listed: every item in its place, one under the other.
  for (int i = 0; i < List->Count(); ++i)
    EXPECT_FLOAT_EQ(List->ItemByIndex(i)->Position().Y(), float(i) * List->ItemHeight()) << i;

  Form->Clear1Click(Form);
  Form->clickRectDragDrop(ClickRect, Drag(files), {0, 0});
  Form->Clear1Click(Form);
  EXPECT_FALSE(Form->PicturesPending());
  testsupport::RunLoopFor(300);
  EXPECT_EQ(List->Count(), 0);
  EXPECT_TRUE(ClickRect->Visible());
}

TEST_F(MainPictures, TheWindowCanGoWhileAPictureIsBeingDecodedOrFilesListed) {
  Drop({Picture("a.png", 20, 20), Picture("b.png", 2000, 2000)});
  List->SetItemIndex(1);
  std::vector<std::string> many(200, (Dir / "a.png").string());
  Form->clickRectDragDrop(ClickRect, Drag(many), {0, 0});
  EXPECT_TRUE(Form->PicturesPending());
  Form->Free();
  Form = nullptr;
  // Nothing is delivered to the freed window (the sanitizer watches).
  testsupport::RunLoopFor(300);
  Form = new TfrmMain(nullptr);
}

}  // namespace
