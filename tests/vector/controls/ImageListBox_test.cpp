#include "controls/ImageListBox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FilterQuartz.h"
#include "support/Allocations.h"
#include "support/CpuClock.h"
#include "support/EngineClasses.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "visual/Image.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each pixel tells where it came from, so a wrong or half-delivered picture shows.
std::string MakePicture(const std::filesystem::path& File, int32_t W, int32_t H) {
  TvxBitmap B(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      B.GetScanline(y)[x] = 0xFF000000u | uint32_t(x * 255 / W) << 16 | uint32_t(y * 255 / H) << 8 | 0x80;
  B.SaveToFile(File.string(), "quality=90");
  return File.string();
}

struct TLoader {
  pid_t Tid;
  char State;  // 'R' running, 'S' asleep, ...
  int Nice;
};

// The threads of this process named as loaders, with their states and nice values.
std::vector<TLoader> LoaderThreads() {
  std::vector<TLoader> Found;
  for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream Comm(Task.path() / "comm");
    std::string Name;
    std::getline(Comm, Name);
    if (Name != "thumbload") continue;
    std::ifstream Stat(Task.path() / "stat");
    std::string Line;
    std::getline(Stat, Line);
    // A loader that ended between the two reads has no stat left to read.
    const size_t NameEnd = Line.rfind(')');
    if (NameEnd == std::string::npos) continue;
    // Fields after the parenthesised name: state is field 3, nice field 19.
    std::istringstream Rest(Line.substr(NameEnd + 1));
    std::string Field;
    char State = '?';
    int Nice = 0;
    for (int I = 3; I <= 19 && Rest >> Field; ++I) {
      if (I == 3) State = Field[0];
      if (I == 19) Nice = std::stoi(Field);
    }
    Found.push_back({pid_t(std::stoi(Task.path().filename().string())), State, Nice});
  }
  return Found;
}

template <typename Pred>
bool WaitFor(Pred Done, bool IterateLoop, int Ms = 20000) {
  const auto Until = Clock::now() + std::chrono::milliseconds(Ms);
  while (!Done()) {
    if (Clock::now() > Until) return false;
    if (IterateLoop) plat::ui::IterateMainLoop(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ImageThread : public ::testing::Test {
 protected:
  void SetUp() override {
    FOld = DefaultFilterClass();
    FPool = TvxImageThread::PoolSize();
    InstallQuartzFilter();
  }
  void TearDown() override {
    EXPECT_TRUE(TvxImageThread::CancelAll(5000));
    TvxImageThread::SetPoolSize(FPool);
    SetDefaultFilterClass(FOld);
  }
  TvxImage* NewImage(float W, float H) {
    auto* I = new TvxImage(nullptr);
    I->SetBounds(0, 0, W, H);
    return I;
  }
  testsupport::TempDir Dir;
  const TClassInfo* FOld = nullptr;
  int FPool = 0;
};

// The picture codec, counting the decodes that have ended, on whatever thread they ran.
class TCountingFilter : public TvxFilterQuartz {
  DECLARE_CLASS(TCountingFilter, TvxFilterQuartz)

 public:
  static inline std::atomic<int> Decoded{0};

  bool LoadFromFile(const std::string& AFileName, float ARotate, TvxBitmap& ABitmap) override {
    const bool Ok = TvxFilterQuartz::LoadFromFile(AFileName, ARotate, ABitmap);
    ++Decoded;
    return Ok;
  }
  bool LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                             TvxBitmap& ABitmap) override {
    const bool Ok = TvxFilterQuartz::LoadThumbnailFromFile(AFileName, AFitWidth, AFitHeight, AFlag, ABitmap);
    ++Decoded;
    return Ok;
  }
};

const TClassInfo& TCountingFilter::StaticClassInfo() { return ClassInfoOf<TCountingFilter>("TCountingFilter"); }

TEST_F(ImageThread, LoadsOnAnIdleNamedThreadAndDeliversOnlyWhenTheMainLoopRuns) {
  const std::string File = MakePicture(Dir / "a.jpg", 320, 240);
  SetDefaultFilterClass(&TCountingFilter::StaticClassInfo());
  for (const bool Thumbnail : {true, false}) {
    SCOPED_TRACE(Thumbnail ? "thumbnail" : "whole picture");
    TvxImage* Image = NewImage(64, 64);
    TCountingFilter::Decoded = 0;
    TvxImageThread::Start(Image, File, Thumbnail);
    // Decoded, and every loader asleep: the one that decoded waits for the main thread to take the picture. A
    // loader names itself and lowers its priority before it takes a load.
    std::vector<TLoader> Loaders;
    ASSERT_TRUE(WaitFor(
        [&] {
          Loaders = LoaderThreads();
          return TCountingFilter::Decoded > 0 && !Loaders.empty() &&
                 std::all_of(Loaders.begin(), Loaders.end(), [](const TLoader& L) { return L.State == 'S'; });
        },
        false));
    for (const TLoader& L : Loaders) {
      EXPECT_NE(L.Tid, getpid());
      EXPECT_EQ(L.Nice, 19);
    }
    // The decoded picture waits for the main thread however long that takes.
    EXPECT_LE(Image->Bitmap().Width(), 1);
    EXPECT_EQ(TvxImageThread::Running(), 1);

    ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
    TvxBitmap Expected;
    if (Thumbnail)
      Expected.LoadThumbnailFromFile(File, 64, 64, false);
    else
      Expected.LoadFromFile(File);
    ASSERT_EQ(Image->Bitmap().Width(), Thumbnail ? 64 : 320);
    ASSERT_EQ(Image->Bitmap().Height(), Expected.Height());
    EXPECT_TRUE(std::equal(Expected.Bits(), Expected.Bits() + Expected.Width() * Expected.Height(),
                           Image->Bitmap().Bits()));
    Image->Free();
  }
}

TEST_F(ImageThread, ThumbnailSizeIsTakenWhenTheLoaderStarts) {
  const std::string File = MakePicture(Dir / "b.png", 300, 300);
  TvxImage* Image = NewImage(50, 50);
  TvxImageThread::Start(Image, File, true);
  Image->SetBounds(0, 0, 200, 200);
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
  EXPECT_EQ(Image->Bitmap().Width(), 50);
  Image->Free();
}

TEST_F(ImageThread, AnUnreadableFileDeliversAnEmptyPicture) {
  std::ofstream(Dir / "bad.jpg") << "not a picture";
  TvxImage* Image = NewImage(40, 40);
  Image->Bitmap().SetSize(5, 5);
  Image->Bitmap().Clear(0xFFFF0000);
  TvxImageThread::Start(Image, (Dir / "bad.jpg").string(), true);
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
  const TvxBitmap& Got = Image->Bitmap();
  EXPECT_LE(Got.Width(), 1);
  EXPECT_TRUE(!Got.Bits() || Got.Bits()[0] == 0);
  Image->Free();
}

TEST_F(ImageThread, APictureWhoseTargetIsFreedIsNotDelivered) {
  const std::string File = MakePicture(Dir / "c.jpg", 200, 100);
  TvxImage* Kept = NewImage(40, 40);
  TvxImage* Freed = NewImage(40, 40);
  TvxImageThread::Start(Kept, File, true);
  TvxImageThread::Start(Freed, File, true);
  Freed->Free();
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
  EXPECT_EQ(Kept->Bitmap().Width(), 40);
  Kept->Free();
}

TEST_F(ImageThread, CancellingTwentyWaitingLoadersEndsThemAtOnceAndNothingIsDeliveredAfterwards) {
  const std::string File = MakePicture(Dir / "d.jpg", 48, 32);
  std::vector<TvxImage*> Images;
  for (int I = 0; I < 20; ++I) {
    Images.push_back(NewImage(32, 32));
    TvxImageThread::Start(Images.back(), File, I % 2 == 0);
  }
  // Clearing frees half the targets while their loaders run; the main loop does not run again before shutdown.
  for (int I = 0; I < 20; I += 2) Images[I]->Free();
  // Without the cancellation the loaders would wait for the loop forever; idle-priority decoding on a busy
  // machine is what the generous bound allows for.
  EXPECT_TRUE(TvxImageThread::CancelAll(20000));
  EXPECT_EQ(TvxImageThread::Running(), 0);
  for (int I = 0; I < 50; ++I) plat::ui::IterateMainLoop(false);
  for (int I = 1; I < 20; I += 2) {
    EXPECT_LE(Images[I]->Bitmap().Width(), 1) << I;
    Images[I]->Free();
  }
}

TEST_F(ImageThread, ABigPictureLoadingNeverStallsTheMainLoop) {
  const std::string File = MakePicture(Dir / "big.jpg", 6000, 4000);
  TvxImage* Image = NewImage(100, 100);
  TvxImageThread::Start(Image, File, false);
  // The main thread's own processor time: decoding there would show, a busy machine taking the processor away
  // would not.
  const auto ThreadTime = testsupport::ThreadCpuTime;
  auto Last = ThreadTime();
  std::chrono::nanoseconds Worst{};
  while (TvxImageThread::Running() > 0) {
    plat::ui::IterateMainLoop(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto Now = ThreadTime();
    // The hand-over itself copies the picture on the main thread; that one step is not decoding.
    if (Image->Bitmap().Width() <= 1) Worst = std::max(Worst, Now - Last);
    Last = Now;
  }
  EXPECT_LT(Worst, std::chrono::milliseconds(100));
  EXPECT_EQ(Image->Bitmap().Width(), 6000);
  Image->Free();
}

}  // namespace

namespace {

using testsupport::TPaintScene;

// Keeps the objects it is asked to drag.
class TDragScene : public TPaintScene {
 public:
  using TPaintScene::TPaintScene;
  void BeginNativeDrag(TvxVisualObject* AObject) override { Dragged.push_back(AObject); }
  std::vector<TvxVisualObject*> Dragged;
};

std::unique_ptr<TvxBitmap> SolidBitmap(int32_t W, int32_t H, uint32_t Color) {
  auto B = std::make_unique<TvxBitmap>(W, H);
  B->Clear(Color);
  return B;
}

class ImageListBoxTest : public ImageThread {
 protected:
  void SetUp() override {
    ImageThread::SetUp();
    Scene = new TDragScene(120, 400);
    List = new TvxImageListBox(nullptr);
    List->SetBounds(0, 0, 100, 400);
    List->SetItemHeight(50);
    Scene->AddObject(List);
  }
  void TearDown() override {
    if (List) List->Free();
    Scene->Free();
    ImageThread::TearDown();
  }
  int Waiting() const {
    int n = 0;
    for (int i = 0; i < List->Count(); ++i) n += List->ItemByIndex(i)->Tag() == 1;
    return n;
  }
  TDragScene* Scene = nullptr;
  TvxImageListBox* List = nullptr;
};

TEST_F(ImageListBoxTest, AddFileTakesRegularFilesOfAListedTypeOnly_AndSelectsTheFirst) {
  std::filesystem::create_directory(Dir / "folder.png");
  const struct {
    std::string Name;
    bool Listed;
  } cases[] = {{"a.PNG", true}, {"b.jpeg", true}, {"c.jp", false}, {"d.txt", false},
               {"noextension", false}, {"folder.png", false}, {"missing.png", false}};
  EXPECT_EQ(List->GetSelectedFileName(), "");
  EXPECT_EQ(List->GetSelectedImage(), nullptr);
  for (const auto& c : cases) {
    if (c.Name != "folder.png" && c.Name != "missing.png") MakePicture(Dir / c.Name, 8, 8);
    const int before = List->Count();
    List->AddFile((Dir / c.Name).string());
    EXPECT_EQ(List->Count(), before + (c.Listed ? 1 : 0)) << c.Name;
  }
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(List->GetSelectedFileName(), (Dir / "a.PNG").string());
  EXPECT_EQ(List->GetSelectedImage(), List->GetImage(0));
  EXPECT_NE(List->GetImage(1), nullptr);
  EXPECT_EQ(List->GetImage(2), nullptr);
  // Nothing loads before a paint.
  EXPECT_EQ(Waiting(), 2);
  EXPECT_EQ(TvxImageThread::Running(), 0);
}

TEST_F(ImageListBoxTest, AFolderListsItsPictures_PaintingStartsOneLoaderPerPaintedItem_AndThumbnailsShow) {
  const std::filesystem::path Folder = Dir / "pictures";
  std::filesystem::create_directories(Folder / "sub.jpg");
  std::ofstream(Folder / "notes.txt") << "text";
  for (int i = 0; i < 40; ++i)
    MakePicture(Folder / ("p" + std::to_string(i) + (i % 2 ? ".jpg" : ".png")), 64 + i, 48);
  List->AddFolder(Folder.string());
  ASSERT_EQ(List->Count(), 40);
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(List->ItemByIndex(0)->TagString().rfind(Folder.string() + "/", 0), 0u);
  // In name order as people read it, whatever order the directory keeps.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(std::filesystem::path(List->ItemByIndex(i)->TagString()).filename(),
              "p" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"));
  EXPECT_EQ(Waiting(), 40);

  // Items 0..2 meet the painted area; painting it again starts no second loader.
  for (int pass = 0; pass < 2; ++pass) {
    Scene->PaintRoot(*List, MakeRect(0, 0, 100, 130));
    EXPECT_EQ(Waiting(), 37);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(List->ItemByIndex(i)->Tag(), 0) << i;
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));

  Scene->Screen.Clear(0);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 130));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(List->GetImage(i)->Bitmap().Width(), 1) << i;
    // The middle of each painted item shows its picture.
    EXPECT_EQ(Scene->At(50, 25 + 50 * i) >> 24, 0xFFu) << i;
  }
  EXPECT_LE(List->GetImage(3)->Bitmap().Width(), 1);
}

// Twenty items 50 high in a list 400 high: loaders start for the items scrolled into view, and only for them.
// The positions keep item edges off the viewport's edges, where an item of no visible height would count as met.
TEST_F(ImageListBoxTest, ScrollingStartsLoadersForTheItemsItBringsIntoView) {
  const std::string File = MakePicture(Dir / "s.png", 16, 16);
  for (int i = 0; i < 20; ++i) List->AddFile(File);
  List->ScrollTo(0, 10);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(Waiting(), 11);
  List->ScrollTo(0, 390);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(Waiting(), 4);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(List->ItemByIndex(i)->Tag(), 1) << i;
  bool handled = false;
  List->MouseWheel({}, -120, handled);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(Waiting(), 3);
  EXPECT_EQ(List->ItemByIndex(16)->Tag(), 0);
}

TEST_F(ImageListBoxTest, ClearingWhileLoadersRunDeliversNothingAndStartsNoMore) {
  const std::string File = MakePicture(Dir / "x.jpg", 800, 600);
  for (int i = 0; i < 20; ++i) List->AddFile(File);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_GT(TvxImageThread::Running(), 0);
  List->Clear();
  EXPECT_EQ(List->Count(), 0);
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(TvxImageThread::Running(), 0);
}

TEST_F(ImageListBoxTest, AddBitmapShowsThePictureAtOnce_FittedIntoTheListsHeightNeverEnlarged_OrWhole) {
  // The list is 400 high: thumbnails fit into 400 x 400.
  const struct {
    bool Thumbnails;
    int32_t W, H;
    int32_t ExpectW, ExpectH;
  } cases[] = {{true, 800, 400, 400, 200}, {true, 300, 900, 133, 400}, {true, 120, 60, 120, 60},
               {false, 800, 400, 800, 400}, {true, 1000, 10, 400, 4}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + (c.Thumbnails ? " thumbnail" : " whole"));
    List->SetUseThumbnails(c.Thumbnails);
    const auto source = SolidBitmap(c.W, c.H, 0xFF2080C0);
    const std::string name = "/nowhere/p" + std::to_string(index) + ".png";
    List->AddBitmap(name, *source);
    ASSERT_EQ(List->Count(), index + 1);
    TvxListBoxItem* item = List->ItemByIndex(index);
    EXPECT_EQ(item->Tag(), 0);
    EXPECT_EQ(item->TagString(), name);
    const TvxBitmap& shown = List->GetImage(index)->Bitmap();
    ASSERT_EQ(shown.Width(), c.ExpectW);
    ASSERT_EQ(shown.Height(), c.ExpectH);
    EXPECT_EQ(shown.GetScanline(c.ExpectH / 2)[c.ExpectW / 2], 0xFF2080C0u);
    ++index;
  }
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(List->GetSelectedFileName(), "/nowhere/p0.png");
  // Already shown: painting starts no loader.
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(TvxImageThread::Running(), 0);
  EXPECT_EQ(Scene->At(50, 25) >> 24, 0xFFu);
}

TEST_F(ImageListBoxTest, AddBitmapScalesTheWholePictureDown_NotACornerOfIt) {
  TvxBitmap source(800, 400);
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 800; ++x) source.GetScanline(y)[x] = x < 400 ? 0xFFFF0000u : 0xFF0000FFu;
  List->AddBitmap("/nowhere/halves.png", source);
  const TvxBitmap& shown = List->GetImage(0)->Bitmap();
  ASSERT_EQ(shown.Width(), 400);
  EXPECT_EQ(shown.GetScanline(100)[50], 0xFFFF0000u);
  EXPECT_EQ(shown.GetScanline(100)[350], 0xFF0000FFu);
}

TEST_F(ImageListBoxTest, SetItemHeightResizesEveryItemAndLaysThemOutAgain) {
  for (int i = 0; i < 3; ++i) {
    const auto b = SolidBitmap(8, 8, 0xFF00FF00);
    List->AddBitmap("/nowhere/" + std::to_string(i) + ".png", *b);
  }
  List->SetItemHeight(70);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(List->ItemByIndex(i)->Height(), 70) << i;
    EXPECT_EQ(List->ItemByIndex(i)->Position().Y(), 70 * i) << i;
  }
}

TEST_F(ImageListBoxTest, SetItemHeightRefusesNonFiniteHeights_AndTheItemsKeepTheirs) {
  for (int i = 0; i < 3; ++i) {
    const auto b = SolidBitmap(8, 8, 0xFF00FF00);
    List->AddBitmap("/nowhere/" + std::to_string(i) + ".png", *b);
  }
  for (const float bad : {std::nanf(""), INFINITY}) {
    SCOPED_TRACE(bad);
    List->SetItemHeight(bad);
    EXPECT_EQ(List->ItemHeight(), 50);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(List->ItemByIndex(i)->Height(), 50) << i;
      EXPECT_EQ(List->ItemByIndex(i)->Position().Y(), 50 * i) << i;
    }
  }
}

// The selection of the first picture is told once the whole folder is listed; its handler may free the list.
TEST_F(ImageListBoxTest, AddFolderTellsOfItsSelectionOnlyWhenTheFolderIsListed_AndSurvivesAHandlerFreeingTheList) {
  const std::filesystem::path Folder = Dir / "few";
  std::filesystem::create_directories(Folder);
  for (int i = 0; i < 3; ++i) MakePicture(Folder / ("f" + std::to_string(i) + ".png"), 8, 8);
  std::vector<int> countsSeen;
  const TWeak<TvxImageListBox> alive(List);
  List->OnChange = [this, &countsSeen](TPersistent*) {
    countsSeen.push_back(List->Count());
    List->Free();
    List = nullptr;
  };
  alive->AddFolder(Folder.string());
  EXPECT_FALSE(alive);
  EXPECT_EQ(countsSeen, std::vector<int>{3});
}

TEST_F(ImageListBoxTest, BeginAutoDragDragsTheSelectedPicture_AndNothingWithoutASelection) {
  List->BeginAutoDrag();
  EXPECT_TRUE(Scene->Dragged.empty());
  for (int i = 0; i < 2; ++i) {
    const auto b = SolidBitmap(8, 8, 0xFF00FF00);
    List->AddBitmap("/nowhere/" + std::to_string(i) + ".png", *b);
  }
  List->SetItemIndex(1);
  List->BeginAutoDrag();
  ASSERT_EQ(Scene->Dragged.size(), 1u);
  EXPECT_EQ(Scene->Dragged[0], List->GetImage(1));
  List->SetItemIndex(-1);
  List->BeginAutoDrag();
  EXPECT_EQ(Scene->Dragged.size(), 1u);
}

TEST_F(ImageListBoxTest, HorizontalListsPutItemsSideBySide_EachItemWidthWide_AsHighAsTheList) {
  for (TvxImageListBox* list : {static_cast<TvxImageListBox*>(new TvxHorzImageListBox(nullptr)),
                                static_cast<TvxImageListBox*>(new TvxHudHorzImageListBox(nullptr))}) {
    SCOPED_TRACE(list->ClassName());
    EXPECT_EQ(list->ItemHeight(), 0);
    EXPECT_EQ(list->ItemWidth(), std::trunc(list->Height() + 10));
    EXPECT_EQ(list->ListStyle(), vgListHorizontal);
    list->SetBounds(0, 100, 400, 90);
    list->SetItemWidth(110);
    Scene->AddObject(list);
    for (int i = 0; i < 3; ++i) {
      const auto b = SolidBitmap(300, 150, 0xFF00FF00);
      list->AddBitmap("/nowhere/" + std::to_string(i) + ".png", *b);
    }
    for (int i = 0; i < 3; ++i) {
      TvxListBoxItem* item = list->ItemByIndex(i);
      EXPECT_EQ(item->Position().X(), 110 * i) << i;
      EXPECT_EQ(item->Width(), 110) << i;
      EXPECT_EQ(item->Height(), 90) << i;
    }
    // Thumbnails fit the list's height.
    EXPECT_EQ(list->GetImage(0)->Bitmap().Width(), 90);
    EXPECT_EQ(list->GetImage(0)->Bitmap().Height(), 45);
    Scene->RemoveObject(list);
    list->Free();
  }
}

TEST_F(ImageListBoxTest, StreamsWriteTheStyleNameButNoItems_AndAHorizontalListOmitsItsDefaultListStyle) {
  testsupport::KnowEngineClasses();
  const struct {
    TvxImageListBox* List;
    const char* Resource;
  } cases[] = {{new TvxImageListBox(nullptr), "listboxstyle"},
               {new TvxHorzImageListBox(nullptr), "ListBoxStyle"},
               {new TvxHudImageListBox(nullptr), "HudListBoxStyle"},
               {new TvxHudHorzImageListBox(nullptr), "HudListBoxStyle"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List->ClassName());
    EXPECT_EQ(c.List->Resource(), c.Resource);
    const auto b = SolidBitmap(8, 8, 0xFF00FF00);
    c.List->AddBitmap("/nowhere/a.png", *b);
    TMemoryStream text;
    c.List->SaveToStream(text);
    const std::string written = text.AsString();
    EXPECT_NE(written.find(std::string("Resource = '") + c.Resource + "'"), std::string::npos) << written;
    EXPECT_EQ(written.find("ListStyle"), std::string::npos) << written;
    EXPECT_EQ(written.find("object TvxImageListBoxItem"), std::string::npos) << written;
    EXPECT_EQ(written.find("object TvxImage\n"), std::string::npos) << written;
    c.List->Free();
  }
  // A vertical list turned horizontal says so.
  auto* turned = new TvxImageListBox(nullptr);
  turned->SetListStyle(vgListHorizontal);
  TMemoryStream text;
  turned->SaveToStream(text);
  EXPECT_NE(text.AsString().find("ListStyle = vgListHorizontal"), std::string::npos) << text.AsString();
  turned->Free();
}

TEST_F(ImageListBoxTest, PicturesLeaveRoomForTheNameOnlyWhenNamesAreShown) {
  const struct {
    bool ShowFileName;
    float Bottom;
  } cases[] = {{true, 20}, {false, 4}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ShowFileName);
    List->SetShowFileName(c.ShowFileName);
    MakePicture(Dir / ("n" + std::to_string(index) + ".png"), 8, 8);
    List->AddFile((Dir / ("n" + std::to_string(index) + ".png")).string());
    TvxImage* image = List->GetImage(index);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Padding().GetRect(), MakeRect(4, 4, 4, c.Bottom));
    const TvxRect item = List->ItemByIndex(index)->GetAbsoluteRect(), picture = image->GetAbsoluteRect();
    EXPECT_EQ(picture.Top - item.Top, 4);
    EXPECT_EQ(item.Bottom - picture.Bottom, c.Bottom);
    EXPECT_EQ(item.Right - picture.Right, 4);
    ++index;
  }
}

// A folder of thousands of pictures, as a photographer keeps: listing, resizing every item, clearing and freeing
// the list each take time in proportion to the count. Done one by one, each item laid out, or told of, every
// other, the steps took a minute here; the bound on the work done leaves room for sanitizers, not for that.
TEST_F(ImageListBoxTest, AFolderOfThousandsIsListedResizedClearedAndFreedInTimeLinearInItsSize) {
  constexpr int Count = 3000;
  const std::filesystem::path Folder = Dir / "thousands";
  std::filesystem::create_directories(Folder);
  auto name = [](int I) { return "p" + std::to_string(I).append(".png"); };
  for (int i = 0; i < Count; ++i) std::ofstream(Folder / name(i));
  constexpr auto Bound = std::chrono::seconds(6);
  auto timed = [](const char* AName, const std::function<void()>& AStep) {
    const auto start = testsupport::ThreadCpuTime();
    AStep();
    const auto took = testsupport::ThreadCpuTime() - start;
    std::printf("%s %d pictures: %.0f ms\n", AName, Count, std::chrono::duration<double, std::milli>(took).count());
    return took;
  };

  EXPECT_LT(timed("listing", [&] { List->AddFolder(Folder.string()); }), Bound);
  ASSERT_EQ(List->Count(), Count);
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(std::filesystem::path(List->ItemByIndex(Count - 1)->TagString()).filename(),
            name(Count - 1));

  EXPECT_LT(timed("resizing", [&] { List->SetItemHeight(30); }), Bound);
  int misplaced = 0;
  for (int i = 0; i < List->Content()->GetChildrenCount(); ++i) {
    auto* item = dynamic_cast<TvxListBoxItem*>(List->Content()->GetChild(i));
    if (item && (item->Height() != 30 || item->Position().Y() != 30.0f * i)) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0);

  EXPECT_LT(timed("clearing", [&] { List->Clear(); }), Bound);
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(List->ItemIndex(), -1);

  List->AddFolder(Folder.string());
  ASSERT_EQ(List->Count(), Count);
  EXPECT_LT(timed("freeing a list of",
                  [&] {
                    List->Free();
                    List = nullptr;
                  }),
            Bound);
}

// Items two units high, as a document may set: one paint meets forty items, and each starts its load, but only a
// pool of loaders decodes at a time, so the memory a paint takes follows the pool and not the view.
TEST_F(ImageListBoxTest, ItemsTwoUnitsHighLoadOnABoundedPool_MemoryFollowsThePoolNotTheView) {
  constexpr int Count = 40, Side = 600;
  // A type the codec decodes whole before reducing it (PNG and JPEG are reduced as their rows come).
  const std::string File = MakePicture(Dir / "big.bmp", Side, Side);
  List->SetItemHeight(2);
  size_t mostLoaders = 0;
  auto paintAndLoad = [&] {
    Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
    ASSERT_TRUE(WaitFor(
        [&] {
          mostLoaders = std::max(mostLoaders, LoaderThreads().size());
          return TvxImageThread::Running() == 0;
        },
        true, 600000));
  };
  // One item alone first: what a single load takes.
  List->AddFile(File);
  const int64_t one = testsupport::PeakHeapGrowthDuring(paintAndLoad);
  for (int i = 1; i < Count; ++i) List->AddFile(File);
  EXPECT_EQ(Waiting(), Count - 1);
  mostLoaders = 0;
  const int64_t all = testsupport::PeakHeapGrowthDuring(paintAndLoad);
  EXPECT_EQ(Waiting(), 0);
  for (int i = 0; i < Count; ++i) EXPECT_GT(List->GetImage(i)->Bitmap().Width(), 0) << i;
  const int pool = TvxImageThread::PoolSize();
  EXPECT_GE(pool, 1);
  EXPECT_LE(pool, 8);
  EXPECT_LE(mostLoaders, size_t(pool));
  if (one < 0) GTEST_SKIP() << "this build cannot watch the heap";
  std::printf("one load: %.1f MB, %d loads on %d loaders: %.1f MB at most\n", double(one) / 1e6, Count, pool,
              double(all) / 1e6);
  EXPECT_GT(one, Side * Side * 4 / 2);
  EXPECT_LT(all, (pool + 1) * one);
}

// A load that cannot start (no loader thread to be had) leaves its item waiting, and the item's next paint asks
// again.
TEST_F(ImageListBoxTest, AnItemWhoseLoadCouldNotStartAsksAgainAtItsNextPaint) {
  const std::string File = MakePicture(Dir / "r.png", 16, 16);
  for (int i = 0; i < 3; ++i) List->AddFile(File);
  TvxImageThread::SetPoolSize(0);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(Waiting(), 3);
  EXPECT_EQ(TvxImageThread::Running(), 0);
  TvxImageThread::SetPoolSize(1);
  Scene->PaintRoot(*List, MakeRect(0, 0, 100, 400));
  EXPECT_EQ(Waiting(), 0);
  ASSERT_TRUE(WaitFor([&] { return TvxImageThread::Running() == 0; }, true));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(List->GetImage(i)->Bitmap().Width(), 16) << i;
}

}  // namespace
