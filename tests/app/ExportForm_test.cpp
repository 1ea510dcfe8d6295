// The export dialog over a small host of the test's own instead of the main window: what the status line says while
// one piece of work waits for another, while the view shows the preview enlarged, when a batch or a save ends or is
// stopped, and how long that stays. The host's renders and the dialog's writes are held until the test lets them go,
// so nothing here depends on how fast the machine is.
#include "ExportForm.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HeldWrites.h"
#include "FakeExportHost.h"
#include "classlib/Memory.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageViewer.h"
#include "controls/Labels.h"
#include "controls/TextBox.h"
#include "foundation/FilterQuartz.h"
#include "lumi_resources.h"
#include "scene/Application.h"
#include "scene/Scene.h"
#include "controls/AniIndicator.h"
#include "scene/Timer.h"
#include "support/DialogWatch.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "support/WaitGuard.h"
#include "ui/EventLoop.h"
#include "ui/Keys.h"
#include "ui/Window.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunLoopUntil;

constexpr uint32_t Red = 0xFFE01010, Green = 0xFF10E010, Blue = 0xFF1010E0;

// Answers the next save chooser in the test's own process with File, as a user's choice would.
class TChooserAnswer {
 public:
  explicit TChooserAnswer(const fs::path& File)
      : FWatch([](GtkWidget* W) { return GTK_IS_FILE_CHOOSER_DIALOG(W); },
               [File](GtkWidget* Chooser) {
                 // The whole path in the name's entry, as a user may type it: the folder is taken from it at once.
                 gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(Chooser), File.c_str());
                 gtk_dialog_response(GTK_DIALOG(Chooser), GTK_RESPONSE_ACCEPT);
               }) {}
  bool Done() const { return FWatch.Done(); }

 private:
  testsupport::DialogWatch FWatch;
};

// Runs Act once from the loop, as soon as Ready answers true, for as long as the object lives.
class TWhen {
 public:
  TWhen(std::function<bool()> AReady, std::function<void()> AAct)
      : FReady(std::move(AReady)), FAct(std::move(AAct)), FSource(g_timeout_add(10, &TWhen::Look, this)) {}
  ~TWhen() {
    if (FSource) g_source_remove(FSource);
  }
  TWhen(const TWhen&) = delete;
  TWhen& operator=(const TWhen&) = delete;
  bool Done() const { return FSource == 0; }

 private:
  static gboolean Look(gpointer Data) {
    auto* when = static_cast<TWhen*>(Data);
    if (!when->FReady()) return G_SOURCE_CONTINUE;
    when->FSource = 0;
    when->FAct();
    return G_SOURCE_REMOVE;
  }
  std::function<bool()> FReady;
  std::function<void()> FAct;
  guint FSource;
};

std::set<std::string> FilesIn(const fs::path& Folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(Folder, error)) names.insert(e.path().filename().string());
  return names;
}

class ExportOverAHost : public ::testing::Test {
 public:
  void SetUp() override {
    InstallQuartzFilter();
    SetProcessMessagesProc([] { Application().ProcessMessages(); });
    Guard.emplace(120000, "the test waited too long");
  }
  void TearDown() override {
    if (Dialog) Dialog->Free();
    Guard.reset();
    SetProcessMessagesProc(nullptr);
  }
  // The dialog over Host, its first preview rendered, shown on screen.
  TfrmExport& Open() {
    const auto layout = resources::FindResource("frmexport");
    if (!layout) throw std::runtime_error("no export layout");
    Dialog = new TfrmExport(nullptr, Host);
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    Dialog->ReadLayout(stream);
    Check("checkProp", false);
    Dialog->Show();
    EXPECT_TRUE(RunLoopUntil([&] { return Dialog->Window().NativeId() != 0 && Dialog->Viewer().Width() > 100; }));
    Check("checkTransparent", false);
    // The render the change asked for, made now rather than half a second later.
    Dialog->UpdateTimerTimer(Dialog);
    return *Dialog;
  }
  template <class T>
  T& Get(const std::string& Name) {
    auto* c = dynamic_cast<T*>(Dialog->FindComponent(Name));
    if (!c) throw std::runtime_error("no " + Name);
    return *c;
  }
  void Check(const std::string& Name, bool Value) { SetPropValue(Get<TComponent>(Name), "IsChecked", Value); }
  // The output's size, typed into the boxes and previewed.
  void Size(int Width, int Height) {
    Get<TvxCompoundNumberBox>("numberWidth").SetValue(float(Width));
    Get<TvxCompoundNumberBox>("numberHeight").SetValue(float(Height));
    Dialog->UpdateTimerTimer(Dialog);
  }
  // What the status line says; empty while it is hidden.
  std::u16string Status() {
    auto& status = Get<TvxLabel>("labelStatus");
    return status.Visible() ? status.Text() : std::u16string();
  }
  bool PanelIn() {
    return Get<TvxVisualObject>("layoutOptions").Visible() &&
           Get<TvxVisualObject>("layoutOptions").Position().Y() == Get<TvxVisualObject>("ToolBar1").Height();
  }
  // Starts a batch of the host's pictures into Folder, named by their index, from the panel "Save All..." slid in.
  void StartBatch(const fs::path& Folder) {
    Dialog->btnBatchClick(Dialog);
    Get<TvxTextBox>("textDestFolder").SetText(Utf8ToUtf16(Folder.string()));
    Check("autoRenameIndex", true);
    Dialog->btnStartClick(Dialog);
  }

  testsupport::TempDir Dir;
  TFakeExportHost Host{{{"/pictures/a.png", Red}, {"/pictures/b.png", Green}, {"/pictures/c.png", Blue}}};
  TfrmExport* Dialog = nullptr;
  std::optional<testsupport::TWaitGuard> Guard;
};

// Whatever work runs (the preview's render, the render for 1:1, a save), the dialog is busy in one sense: the indicator
// turns, the memory freed is kept for the next picture, and "Save..." or "Save All..." pressed meanwhile waits for it,
// the status line saying what waits and for what; once that has ended, what waited runs, and the memory goes back.
TEST_F(ExportOverAHost, WorkUnderWay_ShowsTheIndicatorKeepsMemoryAndMakesSaveOrSaveAllWait) {
  TfrmExport& d = Open();
  enum class TRuns { Preview, RenderForTheView, Save };
  const struct {
    const char* Name;
    TRuns Runs;
    bool SaveAll;
    const char16_t* Said;
  } cases[] = {
      {"Save... during the preview's render", TRuns::Preview, false, u"Save... waits for the render under way."},
      {"Save All... during the render for 1:1", TRuns::RenderForTheView, true,
       u"Save All... waits for the render for the view."},
      {"Save All... during a save", TRuns::Save, true, u"Save All... waits for the save of first.png."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Size(1600 + 100 * n, 1200);
    const fs::path saved = Dir.Path() / ("saved-" + std::to_string(n++) + ".png");
    std::atomic<bool> held = true, writing = false;
    Host.Hold = [&](int32_t, int32_t) { return held && c.Runs != TRuns::Save; };
    const THeldWrites writes([&](const std::string&, bool) {
      writing = true;
      return held && c.Runs == TRuns::Save;
    });
    std::u16string said;
    bool turning = false, kept = false;
    // Once the work is under way (the host renders, or the save's write is held), the button is pressed.
    TWhen press([&] { return c.Runs == TRuns::Save ? bool(writing) : Host.RenderingPicture(); },
                [&] {
                  auto& busy = Get<TvxAniIndicator>("UpdateAni");
                  turning = busy.Visible() && busy.Enabled();
                  kept = plat::classlib::LargeBlocksHeld().Keeping;
                  if (c.SaveAll)
                    d.btnBatchClick(&d);
                  else
                    d.btnSaveClick(&d);
                  said = Status();
                  held = false;
                });
    std::unique_ptr<TChooserAnswer> first;
    switch (c.Runs) {
      case TRuns::Preview: d.UpdatePreview(); break;
      case TRuns::RenderForTheView: d.btnOriginalClick(&d); break;
      case TRuns::Save:
        first = std::make_unique<TChooserAnswer>(Dir.Path() / "first.png");
        d.btnSaveClick(&d);
        break;
    }
    std::unique_ptr<TChooserAnswer> chooser;
    if (!c.SaveAll) chooser = std::make_unique<TChooserAnswer>(saved);
    ASSERT_TRUE(RunLoopUntil([&] { return press.Done(); }, 60000));
    EXPECT_EQ(said, c.Said);
    EXPECT_TRUE(turning) << "no busy indicator";
    EXPECT_TRUE(kept) << "the memory freed was not kept for the next picture";
    // What waited has run: the file is written, or the panel is in.
    if (c.SaveAll) {
      EXPECT_TRUE(RunLoopUntil([&] { return PanelIn(); }, 60000));
      d.btnCancelClick(&d);
    } else {
      EXPECT_TRUE(RunLoopUntil([&] { return fs::exists(saved); }, 60000)) << "the save that waited never ran";
    }
    EXPECT_TRUE(Status().empty()) << "still says " << Utf16ToUtf8(Status());
    d.btnFitClick(&d);
    Host.Hold = nullptr;
  }
  // Idle, the dialog lets the memory go after a while, and the indicator stops.
  EXPECT_TRUE(RunLoopUntil([] { return !plat::classlib::LargeBlocksHeld().Keeping; }, 60000));
  EXPECT_FALSE(Get<TvxAniIndicator>("UpdateAni").Visible());
}

// While the output renders for "1:1", the view shows the preview enlarged, and the status line says so; then the
// output itself shows. Esc stops that render: the status line says the view stays the preview enlarged, until the
// next action.
TEST_F(ExportOverAHost, OneToOne_WhileTheOutputRenders_TheStatusLineSaysThePreviewShowsEnlarged) {
  TfrmExport& d = Open();
  Size(2000, 1500);
  auto& viewer = d.Viewer();
  ASSERT_LT(viewer.Bitmap().Width(), 2000) << "the viewer is too large for this test";
  bool held = true;
  Host.Hold = [&](int32_t Width, int32_t) { return held && Width == 2000; };
  std::u16string said;
  int shownWidth = 0;
  float shownScale = 0;
  TWhen look([&] { return Host.RenderingPicture(); },
             [&] {
               said = Status();
               shownWidth = viewer.Bitmap().Width();
               shownScale = viewer.BitmapScale();
               held = false;
             });
  d.btnOriginalClick(&d);
  ASSERT_TRUE(RunLoopUntil([&] { return viewer.Bitmap().Width() == 2000; }, 60000));
  EXPECT_EQ(said, u"Preview enlarged while 2000 x 1500 renders, Esc stops");
  EXPECT_LT(shownWidth, 2000);
  EXPECT_GT(shownScale, 1.5f);
  EXPECT_TRUE(Status().empty()) << Utf16ToUtf8(Status());

  // Another size, and Esc during its render.
  d.btnFitClick(&d);
  Size(2400, 1500);
  held = true;
  Host.Hold = [&](int32_t Width, int32_t) { return held && Width == 2400; };
  TWhen esc([&] { return Host.RenderingPicture(); }, [&] { d.SetModalResult(mrCancel); });
  d.btnOriginalClick(&d);
  ASSERT_TRUE(RunLoopUntil([&] { return esc.Done() && !Host.RenderingPicture(); }, 60000));
  EXPECT_EQ(Status(), u"Stopped: the view shows the preview enlarged.");
  EXPECT_LT(viewer.Bitmap().Width(), 2400);
  EXPECT_EQ(d.ModalResult(), mrNone) << "Esc closed the dialog rather than stopping the render";
  d.btnFitClick(&d);
  EXPECT_TRUE(Status().empty()) << Utf16ToUtf8(Status());
  Host.Hold = nullptr;
}

// A batch stopped while it renders a picture gives that picture up at once, and says so at once, naming the picture in
// hand, over its progress drawn as active: Esc, its panel's "Close" and the window's close button alike. That picture,
// being written meanwhile, is written whole, and the batch's end says how many were written: on the status line, or
// by the window it exports from when the dialog closes.
TEST_F(ExportOverAHost, ABatchStopped_SaysSoAtOnce_WritesThePictureInHandAndSaysHowManyWereWritten) {
  TfrmExport& d = Open();
  enum class TStop { Esc, Close, CloseButton };
  int run = 0;
  for (const TStop how : {TStop::Esc, TStop::Close, TStop::CloseButton}) {
    const char* name = how == TStop::Esc ? "Esc" : how == TStop::Close ? "Close" : "the close button";
    SCOPED_TRACE(name);
    if (!d.Visible()) d.Show();
    Host.Select(0);
    const fs::path out = Dir.Path() / ("out-" + std::to_string(run++));
    // The second picture's render takes long (half a minute); the first picture's write waits for the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Host.Hold = [&](int32_t, int32_t) { return Host.Selected() == 1 && std::chrono::steady_clock::now() < until; };
    std::atomic<bool> released = false;
    const THeldWrites writes([&](const std::string& Name, bool) { return fs::path(Name).filename() == "0.png" && !released; });
    std::chrono::steady_clock::time_point stoppedAt;
    std::u16string said;
    float drawn = 0;
    TWhen stop([&] { return Host.RenderingPicture() && Host.Selected() == 1; },
               [&] {
                 drawn = Get<TvxLabel>("labelStatus").GetAbsoluteOpacity();
                 stoppedAt = std::chrono::steady_clock::now();
                 switch (how) {
                   case TStop::Esc: {
                     uint16_t key = plat::ui::keys::Escape;
                     Get<TvxScene>("vxScene1").KeyDown(key, {});
                     break;
                   }
                   case TStop::Close: d.btnCancelClick(&d); break;
                   case TStop::CloseButton:
                     testsupport::AskToClose(d.Window().NativeId());
                     RunLoopUntil([&] { return Status().rfind(u"Stopping", 0) == 0; }, 20000);
                     break;
                 }
                 // Said while the picture in hand is still being written.
                 said = Status();
                 released = true;
               });
    StartBatch(out);
    ASSERT_TRUE(stop.Done());
    EXPECT_EQ(drawn, 1.0f) << "the batch's progress is drawn dimmed";
    EXPECT_EQ(said, u"Stopping after 0.png ...");
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(15))
        << "the stop waited for the render to end";
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"0.png"}));
    if (how == TStop::CloseButton) {
      EXPECT_FALSE(d.Visible()) << "the dialog stayed after its close button";
      EXPECT_EQ(Host.Outcome(), u"Stopped: 1 of 3 pictures written.");
    } else {
      EXPECT_TRUE(d.Visible());
      EXPECT_EQ(Status(), u"Stopped: 1 of 3 pictures written.");
      EXPECT_TRUE(PanelIn()) << "the panel went with the stop";
      d.btnCancelClick(&d);
    }
    Host.Hold = nullptr;
  }
  // Left alone, the stop's message goes by itself.
  EXPECT_TRUE(RunLoopUntil([&] { return Status().empty(); }, 60000)) << Utf16ToUtf8(Status());
}

// What a piece of work came to stays on the status line until the next action starts, or, for a batch's end or a
// stop, for a while.
TEST_F(ExportOverAHost, WhatAPieceOfWorkCameTo_GoesAtTheNextActionOrAfterAWhile) {
  TfrmExport& d = Open();
  StartBatch(Dir.Path() / "out");
  EXPECT_EQ(FilesIn(Dir.Path() / "out"), (std::set<std::string>{"0.png", "1.png", "2.png"}));
  EXPECT_EQ(Status(), u"Finished: 3 pictures written.");
  // A new size is the next action.
  Get<TvxCompoundNumberBox>("numberWidth").SetValue(600);
  EXPECT_TRUE(Status().empty()) << Utf16ToUtf8(Status());

  // A save stopped by Esc once it says what it writes.
  const THeldWrites writes([](const std::string&, bool Stopped) { return !Stopped; });
  TWhen esc([&] { return Status().rfind(u"Saving", 0) == 0; }, [&] { d.SetModalResult(mrCancel); });
  const TChooserAnswer chooser(Dir.Path() / "stopped.png");
  d.btnSaveClick(&d);
  EXPECT_TRUE(esc.Done());
  EXPECT_FALSE(fs::exists(Dir.Path() / "stopped.png"));
  EXPECT_EQ(Status(), u"Stopped: stopped.png was not written.");
  // Left alone, it goes by itself.
  EXPECT_TRUE(RunLoopUntil([&] { return Status().empty(); }, 60000)) << Utf16ToUtf8(Status());
}

}  // namespace
