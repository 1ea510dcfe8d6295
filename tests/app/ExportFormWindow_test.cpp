// The export dialog over a main window that renders its card for real: opened modally by "Render...", its size
// boxes, format choice and re-render delay, the single save through the desktop's chooser (answered by keys as a
// user would) and the batch over the picture list, every written file read back by ImageMagick.
#include "ExportForm.h"
#include "HeldWrites.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include "MainForm.h"
#include "RenderFixture.h"
#include "canvas/Canvas.h"
#include "classlib/Memory.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/AniIndicator.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/Compound.h"
#include "controls/ImageListBox.h"
#include "controls/ImageViewer.h"
#include "controls/Labels.h"
#include "controls/PopupBox.h"
#include "controls/TextBox.h"
#include "controls/TrackBar.h"
#include "foundation/Canvas.h"
#include "foundation/FilterQuartz.h"
#include "lumi_resources.h"
#include "model/Object.h"
#include "scene/Application.h"
#include "scene/Scene.h"
#include "scene/Timer.h"
#include "support/DialogWatch.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "support/WaitGuard.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "visual/Text.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadRenderFixture;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// Answers the next desktop dialog of the GTK class named Kind once it is on screen, in this process: a file chooser
// gets File as the name typed into it; then the dialog is answered as Key does (Return its default button, Escape
// closing it). A message box's text is kept.
struct Answer {
  enum TKey { Return, Escape };
  Answer(std::string AKind, TKey AKey, fs::path AFile = {})
      : Kind(std::move(AKind)),
        Key(AKey),
        File(std::move(AFile)),
        Watch([this](GtkWidget* W) { return Kind == G_OBJECT_TYPE_NAME(W); },
              [this](GtkWidget* Found) {
                if (GTK_IS_MESSAGE_DIALOG(Found)) {
                  gchar* text = nullptr;
                  g_object_get(Found, "text", &text, nullptr);
                  Text = text ? text : "";
                  g_free(text);
                }
                Answered = (File.empty() || testsupport::NameInChooser(Found, File)) &&
                           testsupport::AnswerDialog(Found, Key == Escape);
              }) {}
  // Found and answered.
  bool Done() const { return Watch.Done() && Answered; }
  std::string Kind;
  TKey Key;
  fs::path File;
  std::string Text;
  bool Answered = false;
  testsupport::DialogWatch Watch;
};

// Presses the dialog's Save and names File in the chooser that opens.
void SaveThroughChooser(TfrmExport* Dialog, const std::filesystem::path& File) {
  Answer chooser("GtkFileChooserDialog", Answer::Return, File);
  Dialog->btnSaveClick(Dialog);
  EXPECT_TRUE(chooser.Done());
}

// A file chooser is on screen.
bool ChooserOnScreen() {
  bool shown = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    shown |= GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data));
  g_list_free(all);
  return shown;
}

// Pixels of a picture file as ImageMagick decodes them: 0xAARRGGBB, not premultiplied. A picture whose pixels could
// not be read has no size, so a test that asserts the size reads no pixel that is not there.
struct TDecoded {
  int Width = 0, Height = 0;
  std::string Format;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};
TDecoded Decode(const std::string& Path) {
  TDecoded d;
  std::string info;
  if (testsupport::RunProgram({"identify", "-format", "%m %w %h", Path}, &info) != 0) return d;
  int width = 0, height = 0;
  std::istringstream(info) >> d.Format >> width >> height;
  std::string raw;
  // A large picture beside other tests under the sanitizers takes a while.
  if (testsupport::RunProgram({"convert", Path, "-depth", "8", "RGBA:-"}, &raw, 120000) != 0) return d;
  if (width <= 0 || height <= 0 || raw.size() != size_t(width) * size_t(height) * 4) return d;
  for (size_t i = 0; i < raw.size(); i += 4) {
    const auto b = [&](size_t k) { return uint32_t(uint8_t(raw[i + k])); };
    d.Pixels.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
  }
  d.Width = width;
  d.Height = height;
  return d;
}

// Each channel within Tolerance.
bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (const int shift : {24, 16, 8, 0})
    if (std::abs(int((A >> shift) & 255) - int((B >> shift) & 255)) > Tolerance) return false;
  return true;
}

bool IsRed(uint32_t P) {
  return (P >> 24) == 255 && ((P >> 16) & 255) > 150 && ((P >> 8) & 255) < 70 && (P & 255) < 70;
}

std::set<std::string> FilesIn(const fs::path& Folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(Folder, error)) names.insert(e.path().filename().string());
  return names;
}

// The files that come into some folders (made there, linked or moved in once written, or written and closed), in
// the order the kernel saw them come. The codec links a file in only once it is whole.
class TArrivals {
 public:
  explicit TArrivals(const std::vector<fs::path>& Folders) : FNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& folder : Folders)
      FFolders[inotify_add_watch(FNotify, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO)] = folder;
  }
  ~TArrivals() {
    if (FNotify >= 0) close(FNotify);
  }
  TArrivals(const TArrivals&) = delete;
  TArrivals& operator=(const TArrivals&) = delete;
  // Of Wanted, those come so far, in the order they came.
  std::vector<fs::path> Of(const std::vector<fs::path>& Wanted) {
    alignas(inotify_event) char buffer[16384];
    ssize_t got = 0;
    while (FNotify >= 0 && (got = read(FNotify, buffer, sizeof buffer)) > 0)
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const fs::path file = FFolders[event->wd] / std::string(event->len ? event->name : "");
        if (std::find(FCame.begin(), FCame.end(), file) == FCame.end()) FCame.push_back(file);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    std::vector<fs::path> came;
    for (const fs::path& file : FCame)
      if (std::find(Wanted.begin(), Wanted.end(), file) != Wanted.end()) came.push_back(file);
    return came;
  }

 private:
  int FNotify;
  std::map<int, fs::path> FFolders;
  std::vector<fs::path> FCame;
};

class ExportDialog : public ::testing::Test {
 public:
  void SetUp() override {
    // Waiting animations run the loop as in the program.
    SetProcessMessagesProc([] { Application().ProcessMessages(); });
    Main = ReadRenderFixture();
    // The longest tests here take a minute and a half alone under the sanitizers, and several times that beside
    // others.
    Guard.emplace(600000, "a dialog was left unanswered");
  }
  void TearDown() override {
    if (Poll) g_source_remove(Poll);
    Guard.reset();
    Main->Free();
    SetProcessMessagesProc(nullptr);
  }
  // The dialog as "Render..." makes it, not yet shown.
  TfrmExport* Make() {
    const auto layout = resources::FindResource("frmexport");
    if (!layout) throw std::runtime_error("no export layout");
    auto* dialog = new TfrmExport(Main);
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    dialog->ReadLayout(stream);
    return dialog;
  }
  template <class T>
  static T& Get(TComponent& Form, const std::string& Name) {
    auto* c = dynamic_cast<T*>(Form.FindComponent(Name));
    if (!c) throw std::runtime_error("no " + Name);
    return *c;
  }
  static void Check(TComponent& Form, const std::string& Name, bool Value) {
    SetPropValue(Get<TComponent>(Form, Name), "IsChecked", Value);
  }
  // The batch runs: its status line says which picture it is at.
  static bool BatchRuns(TfrmExport& Dialog) {
    auto& status = Get<TvxLabel>(Dialog, "labelStatus");
    return status.Visible() && status.Text().rfind(u"Processing", 0) == 0;
  }
  // Picture files of the list, each a small opaque picture of one colour (red, green, blue, then red again),
  // written on 21 April 2010 at noon (local time).
  void AddPictures(const std::vector<std::string>& Names) {
    const uint32_t colors[] = {0xFFE01010, 0xFF10E010, 0xFF1010E0};
    size_t n = 0;
    InstallQuartzFilter();
    auto& list = Get<TvxImageListBox>(*Main, "ImageList");
    for (const std::string& name : Names) {
      const fs::path path = Sources / name;
      // Larger than the card's area, which it then fills as a photo does.
      TvxBitmap picture(1200, 900);
      picture.Clear(colors[n++ % 3]);
      picture.SaveToFile(path.string());
      std::tm noon{};
      noon.tm_year = 2010 - 1900;
      noon.tm_mon = 3;
      noon.tm_mday = 21;
      noon.tm_hour = 12;
      noon.tm_isdst = -1;
      const auto when = std::chrono::system_clock::from_time_t(std::mktime(&noon));
      fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
      list.AddFile(path.string());
    }
    ASSERT_EQ(list.Count(), int(Names.size()));
  }

  // Runs Act once the dialog "Render..." shows is on screen, from the loop of its modal showing.
  void WhenShown(std::function<void(TfrmExport&)> Act) {
    OnShown = std::move(Act);
    Poll = g_timeout_add(
        50,
        [](gpointer Data) {
          auto* t = static_cast<ExportDialog*>(Data);
          for (int i = 0; i < t->Main->ComponentCount(); ++i)
            if (auto* d = dynamic_cast<TfrmExport*>(t->Main->Components(i));
                d && d->Window().NativeId() && d->Visible()) {
              t->Poll = 0;
              t->OnShown(*d);
              return gboolean(G_SOURCE_REMOVE);
            }
          return gboolean(G_SOURCE_CONTINUE);
        },
        this);
  }

  TfrmMain* Main = nullptr;
  std::optional<testsupport::TWaitGuard> Guard;
  guint Poll = 0;
  std::function<void(TfrmExport&)> OnShown;
  testsupport::TempDir Dir;
  fs::path Sources = [this] {
    fs::create_directories(Dir.Path() / "src");
    return Dir.Path() / "src";
  }();
};

TEST_F(ExportDialog, Render_ShowsItModallyOverACheckerboardAndFreesItOnEsc) {
  TWeak<TfrmExport> seen(nullptr);
  bool checked = false;
  WhenShown([&](TfrmExport& d) {
    seen.Reset(&d);
    EXPECT_EQ(d.Caption(), "Export Image");
    EXPECT_TRUE(d.Modal());
    // The main window's background is transparent: so is the export.
    EXPECT_TRUE(Get<TvxCheckBox>(d, "checkTransparent").IsChecked());
    EXPECT_EQ(d.Viewer().Bitmap().Width(), 512);
    EXPECT_EQ(d.Viewer().Bitmap().Height(), 512);
    EXPECT_FLOAT_EQ(d.Viewer().BitmapScale(), 1);
    auto& formats = Get<TvxCompoundPopupBox>(d, "popupExt").Items();
    ASSERT_EQ(formats.Count(), 5);
    EXPECT_EQ(formats.Strings(4), u"JP2");
    // Every caption has room for its whole text as drawn, and "Transparent" stands under the format box.
    for (const char* name : {"numberWidth", "numberHeight", "popupExt"}) {
      TvxLabel* label = std::string(name) == "popupExt" ? Get<TvxCompoundPopupBox>(d, name).TextLabel()
                                                        : Get<TvxCompoundNumberBox>(d, name).Label();
      ASSERT_TRUE(label) << name;
      const TvxText* text = label->TextObject();
      ASSERT_TRUE(text) << name << " draws no text";
      EXPECT_GE(text->Width(), GetLineWidth(text->Font(), text->Text()) + 1) << name;
      EXPECT_EQ(text->Text(), label->Text()) << name;
    }
    auto& format = Get<TvxCompoundPopupBox>(d, "popupExt");
    EXPECT_FLOAT_EQ(Get<TvxCheckBox>(d, "checkTransparent").Position().X(),
                    format.Position().X() + format.TextLabel()->Width());
    // Nothing to save while the list is empty.
    EXPECT_FALSE(Get<TvxButton>(d, "btnSave").Enabled());
    EXPECT_FALSE(Get<TvxButton>(d, "btnBatch").Enabled());
    // The transparent margins show the viewer's checkerboard, the card its red.
    testsupport::GrabWindowUntilPasses(d.Window().NativeId(), [&](const testsupport::Screenshot& S) {
      int white = 0, grey = 0, red = 0;
      for (uint32_t p : S.Pixels) {
        white += p == 0xFFFFFFFF;
        grey += p == 0xFFCCCCCC;
        red += IsRed(p);
      }
      EXPECT_GT(white, 2000);
      EXPECT_GT(grey, 2000);
      EXPECT_GT(red, 20000);
    });
    checked = true;
    Xdotool({"windowfocus", "--sync", std::to_string(d.Window().NativeId())});
    Xdotool({"key", "Escape"});
  });
  Main->Button2Click(Main);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(seen) << "the dialog outlived its showing";
}

// The dialog renders through a target of its own while the main window, shown behind it, draws its frames: a
// picture the window drew first is still the whole of the next preview, nothing of the one before left around it.
TEST_F(ExportDialog, Preview_OfAPictureTheMainWindowDrewFirst_ShowsItAlone) {
  AddPictures({"wide.png"});
  TvxBitmap tall(600, 900);
  tall.Clear(0xFF10E010);
  tall.SaveToFile((Sources / "tall.png").string());
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  list.AddFile((Sources / "tall.png").string());
  ASSERT_TRUE(Main->WaitForPictures());
  ASSERT_EQ(list.ItemIndex(), 0);
  TfrmExport* d = Make();
  // Opaque: each render on the same background.
  Check(*d, "checkTransparent", false);
  const auto colours = [&] {
    std::pair<int, int> redGreen{0, 0};
    const TvxBitmap& b = d->Viewer().Bitmap();
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const uint32_t p = b.GetScanline(y)[x];
        redGreen.first += IsRed(p);
        redGreen.second += (p >> 24) == 255 && ((p >> 8) & 255) > 150 && ((p >> 16) & 255) < 70 && (p & 255) < 70;
      }
    return redGreen;
  };
  d->UpdatePreview();
  ASSERT_GT(colours().first, 20000);

  list.SetItemIndex(1);
  ASSERT_TRUE(Main->WaitForPictures());
  Main->Component<Tdx3DScene>("dx3DScene1")->RenderScene();
  d->UpdatePreview();
  const auto [red, green] = colours();
  EXPECT_EQ(red, 0);
  // The tall card fills the square preview's height, two thirds of its width.
  EXPECT_NEAR(green, 512 * 512 * 2 / 3, 512 * 20);
  d->Free();
}

TEST_F(ExportDialog, SizeBoxes_KeepTheLastRendersProportionWhileLocked) {
  TfrmExport* d = Make();
  auto& width = Get<TvxCompoundNumberBox>(*d, "numberWidth");
  auto& height = Get<TvxCompoundNumberBox>(*d, "numberHeight");
  Check(*d, "checkProp", false);
  height.SetValue(384);
  d->UpdatePreview();
  ASSERT_EQ(d->Viewer().Bitmap().Width(), 512);
  ASSERT_EQ(d->Viewer().Bitmap().Height(), 384);
  Check(*d, "checkProp", true);
  EXPECT_FLOAT_EQ(height.Value(), 384);
  width.SetValue(800);
  EXPECT_FLOAT_EQ(height.Value(), 600);
  EXPECT_FLOAT_EQ(width.Value(), 800);
  height.SetValue(300);
  EXPECT_FLOAT_EQ(width.Value(), 400);
  // Rounding one way does not move the box the user set.
  width.SetValue(801);
  EXPECT_FLOAT_EQ(width.Value(), 801);
  EXPECT_FLOAT_EQ(height.Value(), 601);
  Check(*d, "checkProp", false);
  width.SetValue(1000);
  EXPECT_FLOAT_EQ(height.Value(), 601);
  d->Free();
}

// The sizes go as far as the renderer draws in one piece (here beyond 4000, never below 2048); a size typed beyond
// it shows as the size used, and a locked size whose other side would pass it follows that side back.
TEST_F(ExportDialog, SizeBoxes_ReachTheRenderersLimitAndShowTheSizeUsed) {
  AddPictures({"one.png"});
  TfrmExport* d = Make();
  // Renders are asked for explicitly here: one at the limit would take gigabytes.
  auto& timer = Get<TTimer>(*d, "UpdateTimer");
  TNotifyEvent held;
  held = [&](TPersistent*) { timer.SetEnabled(false); };
  timer.SetOnTimer(held);
  auto& width = Get<TvxCompoundNumberBox>(*d, "numberWidth");
  auto& height = Get<TvxCompoundNumberBox>(*d, "numberHeight");
  ASSERT_GT(MaxTextureSize(), 4000) << "the renderer here draws 4000 pixels wide";
  const float limit = float(MaxTextureSize());
  EXPECT_FLOAT_EQ(width.Max(), limit);
  EXPECT_FLOAT_EQ(height.Max(), limit);
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0 && d->Viewer().Width() > 100; }));
  auto& scene = Get<TvxScene>(*d, "vxScene1");
  const auto type = [&](TvxCompoundNumberBox& Box, const std::string& Text) {
    const TvxRect r = Box.NumberBox()->GetAbsoluteRect();
    const TvxPoint at = scene.LocalToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    Xdotool({"windowfocus", "--sync", std::to_string(d->Window().NativeId())});
    Xdotool({"mousemove", std::to_string(int(at.X)), std::to_string(int(at.Y))});
    Xdotool({"click", "1"});
    RunLoopFor(100);
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "30", Text});
    Xdotool({"key", "Return"});
    RunLoopFor(100);
    testsupport::PauseBeyondDoubleClick();
  };
  const auto shown = [](TvxCompoundNumberBox& Box) { return Utf16ToUtf8(Box.NumberBox()->Text()); };

  // 4000 typed with the lock on, over the square first render: 4000 x 4000, previewed at the size the viewer
  // shows whole, the 4:3 card filling the width between transparent bands.
  type(width, "4000");
  EXPECT_EQ(shown(width), "4000");
  EXPECT_EQ(shown(height), "4000");
  d->UpdatePreview();
  const TvxBitmap& preview = d->Viewer().Bitmap();
  const TvxPoint room = d->Viewer().Room();
  ASSERT_EQ(preview.Width(), preview.Height());
  EXPECT_LE(preview.Width(), int(room.X));
  EXPECT_LE(preview.Height(), int(room.Y));
  EXPECT_GT(preview.Width(), 300);
  const int side = preview.Width();
  const auto pixel = [&](int X, int Y) { return preview.GetScanline(Y)[X]; };
  for (int x : {side / 100, side / 2, side - 1 - side / 100})
    EXPECT_TRUE(IsRed(pixel(x, side / 2))) << x << " " << std::hex << pixel(x, side / 2);
  for (int y : {side / 40, side - 1 - side / 40}) EXPECT_EQ(pixel(side / 2, y) >> 24, 0u) << y;

  // Beyond the limit: the box shows the limit it was cut to, and so does the locked other side.
  type(width, "99999");
  EXPECT_EQ(shown(width), std::to_string(int(limit)));
  EXPECT_FLOAT_EQ(width.Value(), limit);
  EXPECT_FLOAT_EQ(height.Value(), limit);

  // Locked to a 4:3 render, a height whose width would pass the limit is taken back to the width's limit.
  Check(*d, "checkProp", false);
  width.SetValue(400);
  height.SetValue(300);
  d->UpdatePreview();
  Check(*d, "checkProp", true);
  type(height, std::to_string(int(limit)));
  EXPECT_FLOAT_EQ(width.Value(), limit);
  EXPECT_FLOAT_EQ(height.Value(), std::round(limit * 0.75f));
  EXPECT_EQ(shown(height), std::to_string(int(std::round(limit * 0.75f))));
  d->Free();
}

TEST_F(ExportDialog, ChangesWithinHalfASecond_RenderOnceAfterTheFirst) {
  TfrmExport* d = Make();
  Check(*d, "checkProp", false);
  auto& timer = Get<TTimer>(*d, "UpdateTimer");
  int renders = 0;
  std::chrono::steady_clock::time_point renderedAt;
  TNotifyEvent counted;
  counted = [&](TPersistent* Sender) {
    ++renders;
    renderedAt = std::chrono::steady_clock::now();
    d->UpdateTimerTimer(Sender);
  };
  timer.SetOnTimer(counted);
  auto& busy = Get<TvxAniIndicator>(*d, "UpdateAni");
  const auto first = std::chrono::steady_clock::now();
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(600);
  EXPECT_TRUE(busy.Visible() && busy.Enabled());
  RunLoopFor(200);
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(300);
  RunLoopFor(150);
  const auto last = std::chrono::steady_clock::now();
  Check(*d, "checkTransparent", false);
  ASSERT_TRUE(RunLoopUntil([&] { return renders > 0; }));
  RunLoopFor(700);
  EXPECT_EQ(renders, 1);
  // Half a second after the first change, not after the last: the later ones did not restart the delay.
  EXPECT_GE(renderedAt - first, std::chrono::milliseconds(490));
  EXPECT_LT(renderedAt - last, std::chrono::milliseconds(500));
  EXPECT_EQ(d->Viewer().Bitmap().Width(), 600);
  EXPECT_EQ(d->Viewer().Bitmap().Height(), 300);
  EXPECT_FALSE(busy.Visible());
  EXPECT_FALSE(busy.Enabled());
  d->Free();
}

// The zoom is of the output's own pixels. Fitted, the preview rendered at the viewer's size shows it whole, and the
// figure says how large that is; asked for more pixels than the preview has ("1:1", or the track bar above the
// fit), the viewer shows the output itself, rendered for it, and that is what Save writes. Best Fit goes back.
TEST_F(ExportDialog, Zoom_IsOfTheOutput_AboveTheFitItShowsTheOutputsOwnPixels_WhichSaveWrites) {
  AddPictures({"a.png"});
  ASSERT_TRUE(Main->WaitForPictures(20000));
  TfrmExport* d = Make();
  Check(*d, "checkProp", false);
  Check(*d, "checkTransparent", false);
  constexpr int W = 1200, H = 900;
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(float(W));
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(float(H));
  Get<TTimer>(*d, "UpdateTimer").SetEnabled(false);
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0 && d->Viewer().Width() > 100; }));
  d->UpdatePreview();
  auto& viewer = d->Viewer();
  auto& track = Get<TvxTrackBar>(*d, "trackScale");
  auto& figure = Get<TvxValueLabel>(*d, "ValueLabel1");
  const int fitted = viewer.Bitmap().Width();
  ASSERT_LT(fitted, W) << "the viewer is too large for this test";
  // The output itself is the only picture of its size the viewer is given: the preview is fitted smaller.
  const auto showsOutput = [&] { return viewer.Bitmap().Width() == W && viewer.Bitmap().Height() == H; };
  const float fit = float(fitted) / W;
  EXPECT_FALSE(showsOutput());
  EXPECT_FLOAT_EQ(viewer.BitmapScale(), 1);
  EXPECT_NEAR(figure.Value(), std::round(fit * 100), 0.01f);
  EXPECT_NEAR(track.Value(), std::max(fit * 100, track.Min()), 0.01f);

  d->btnOriginalClick(d);
  ASSERT_TRUE(RunLoopUntil(showsOutput, 60000)) << "1:1 shows no more than the preview";
  EXPECT_FLOAT_EQ(viewer.BitmapScale(), 1);
  EXPECT_FLOAT_EQ(track.Value(), 100);
  EXPECT_FLOAT_EQ(figure.Value(), 100);
  // The viewer's middle shows the output's middle, one pixel for one.
  const TvxRect picture = viewer.PictureRect();
  const TvxRect view = viewer.ViewportRect();
  const TvxPoint at = viewer.ViewportPosition();
  EXPECT_NEAR(at.X + RectWidth(view) / 2 - picture.Left, W / 2.0, 2);
  EXPECT_NEAR(at.Y + RectHeight(view) / 2 - picture.Top, H / 2.0, 2);
  TvxBitmap shown(1, 1);
  shown.Assign(&viewer.Bitmap());

  const fs::path written = Dir.Path() / "one-to-one.png";
  SaveThroughChooser(d, written);
  TvxBitmap file(1, 1);
  file.LoadFromFile(written.string());
  ASSERT_EQ(file.Width(), W);
  ASSERT_EQ(file.Height(), H);
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differing += file.GetScanline(y)[x] != shown.GetScanline(y)[x];
  EXPECT_EQ(differing, 0) << "Save wrote other pixels than 1:1 shows";

  // Between the fit and three quarters, the output averaged down to the zoom (made on a worker, as the viewer would
  // make it in one step of its paint) shows at its own size.
  const int reducedWidth = int(std::lround(W * 0.72)), reducedHeight = int(std::lround(H * 0.72));
  ASSERT_GT(reducedWidth, fitted) << "the viewer is too large for this test";
  track.SetValue(72);
  ASSERT_TRUE(RunLoopUntil([&] { return viewer.Bitmap().Width() == reducedWidth; }, 60000))
      << "the view at 72 % shows no reduction of the output";
  EXPECT_NEAR(viewer.BitmapScale(), 1, 0.002);
  TvxBitmap reduced(1, 1);
  ReduceBitmap(shown, reducedWidth, reducedHeight, reduced);
  ASSERT_EQ(viewer.Bitmap().Height(), reducedHeight);
  EXPECT_EQ(std::memcmp(viewer.Bitmap().ConstBits(), reduced.ConstBits(), size_t(reducedWidth) * reducedHeight * 4), 0);
  EXPECT_FLOAT_EQ(figure.Value(), 72);
  // Twice the output's size: its own pixels, each shown twice as large.
  track.SetValue(200);
  EXPECT_TRUE(showsOutput());
  EXPECT_EQ(std::memcmp(viewer.Bitmap().ConstBits(), shown.ConstBits(), size_t(W) * H * 4), 0);
  EXPECT_FLOAT_EQ(viewer.BitmapScale(), 2);
  EXPECT_FLOAT_EQ(figure.Value(), 200);
  d->btnFitClick(d);
  EXPECT_EQ(viewer.Bitmap().Width(), fitted);
  EXPECT_FLOAT_EQ(viewer.BitmapScale(), 1);
  EXPECT_NEAR(figure.Value(), std::round(fit * 100), 0.01f);
  EXPECT_NEAR(track.Value(), std::max(fit * 100, track.Min()), 0.01f);
  d->Free();
}

TEST_F(ExportDialog, OnlyPNG_OffersTransparency) {
  TfrmExport* d = Make();
  auto& format = Get<TvxCompoundPopupBox>(*d, "popupExt");
  auto& transparent = Get<TvxCheckBox>(*d, "checkTransparent");
  ASSERT_TRUE(transparent.IsChecked());
  for (int jpegGifBmpJp2 : {1, 2, 3, 4}) {
    format.SetItemIndex(0);
    transparent.SetIsChecked(true);
    format.SetItemIndex(jpegGifBmpJp2);
    EXPECT_FALSE(transparent.Enabled()) << jpegGifBmpJp2;
    EXPECT_FALSE(transparent.IsChecked()) << jpegGifBmpJp2;
  }
  format.SetItemIndex(0);
  EXPECT_TRUE(transparent.Enabled());
  EXPECT_FALSE(transparent.IsChecked());
  d->Free();
}

TEST_F(ExportDialog, Save_WritesTheFormatsExtensionAndAsksBeforeReplacingThatFile) {
  AddPictures({"one.png"});
  TfrmExport* d = Make();
  Get<TvxCompoundPopupBox>(*d, "popupExt").SetItemIndex(1);  // JPEG
  d->UpdatePreview();
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0; }));
  const fs::path written = Dir.Path() / "photo.jpeg";
  const auto save = [&](const std::string& Typed, std::optional<Answer::TKey> Confirm) {
    Answer chooser("GtkFileChooserDialog", Answer::Return, Dir.Path() / Typed);
    std::unique_ptr<Answer> question;
    if (Confirm) question = std::make_unique<Answer>("GtkMessageDialog", *Confirm);
    d->btnSaveClick(d);
    EXPECT_TRUE(chooser.Done());
    return question ? question->Text : std::string();
  };
  save("photo.final", {});
  TDecoded jpeg = Decode(written.string());
  EXPECT_EQ(jpeg.Format, "JPEG");
  EXPECT_EQ(jpeg.Width, 512);
  EXPECT_EQ(jpeg.Height, 512);
  EXPECT_FALSE(fs::exists(Dir.Path() / "photo.final"));
  EXPECT_FALSE(fs::exists(Dir.Path() / "photo.jpg"));

  // The chooser confirmed "photo.final", which is free; the file written is asked for.
  std::ofstream(written, std::ios::trunc) << "keep me";
  const std::string question = save("photo.final", Answer::Escape);
  EXPECT_NE(question.find("\u201Cphoto.jpeg\u201D already exists"), std::string::npos) << question;
  EXPECT_EQ(fs::file_size(written), 7u);
  save("photo.final", Answer::Return);
  EXPECT_EQ(Decode(written.string()).Format, "JPEG");

  // A typed extension of the chosen format stays as typed; a name without one gets the format's, in lower case.
  for (const auto& [typed, expected] :
       {std::pair{"shot.JPG", "shot.JPG"}, {"snap.jpg", "snap.jpg"}, {"card", "card.jpeg"}}) {
    save(typed, {});
    EXPECT_EQ(Decode((Dir.Path() / expected).string()).Format, "JPEG") << typed;
  }
  EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"src", "photo.jpeg", "shot.JPG", "snap.jpg", "card.jpeg"}));
  d->Free();
}

// A large size is previewed at the viewer's size and rendered whole only when saved, with the busy indicator
// turning; the file holds exactly the render at that size.
TEST_F(ExportDialog, Save_RendersTheWholePictureOnlyThen) {
  {
    // A photo larger than the card, so the export paints the card at more detail than the screen does.
    InstallQuartzFilter();
    TvxBitmap photo(1600, 1200);
    uint32_t noise = 5;
    for (int32_t y = 0; y < photo.Height(); ++y)
      for (int32_t x = 0; x < photo.Width(); ++x) {
        noise = noise * 1664525u + 1013904223u;
        photo.GetScanline(y)[x] = 0xFF000000u | (200 + (noise >> 27)) << 16 | uint32_t(y * 100 / 1200) << 8 | 0x20;
      }
    photo.SaveToFile((Sources / "photo.png").string());
    Get<TvxImageListBox>(*Main, "ImageList").AddFile((Sources / "photo.png").string());
    ASSERT_TRUE(Main->WaitForPictures(20000));
  }
  TfrmExport* d = Make();
  Check(*d, "checkProp", false);
  Check(*d, "checkTransparent", false);
  constexpr int W = 3000, H = 2250;
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(float(W));
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(float(H));
  Get<TTimer>(*d, "UpdateTimer").SetEnabled(false);
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0 && d->Viewer().Width() > 100; }));
  d->UpdatePreview();
  const TvxBitmap& preview = d->Viewer().Bitmap();
  EXPECT_LE(preview.Width(), int(d->Viewer().Room().X));
  EXPECT_NEAR(double(preview.Height()) / preview.Width(), 0.75, 0.01);

  const fs::path written = Dir.Path() / "big.png";
  struct TSeen {
    fs::path File;
    TvxAniIndicator* Busy;
    bool ChooserShown = false, BusyShown = false;
  } seen{written, &Get<TvxAniIndicator>(*d, "UpdateAni")};
  // From the loop the save runs, between the chooser's going and the file's coming: the busy indicator turns.
  const guint watch = g_timeout_add(
      10,
      [](gpointer Data) {
        auto* s = static_cast<TSeen*>(Data);
        if (fs::exists(s->File)) return gboolean(G_SOURCE_CONTINUE);
        const bool chooser = ChooserOnScreen();
        s->ChooserShown |= chooser;
        if (s->ChooserShown && !chooser) s->BusyShown |= s->Busy->Visible() && s->Busy->Enabled();
        return gboolean(G_SOURCE_CONTINUE);
      },
      &seen);
  SaveThroughChooser(d, written);
  g_source_remove(watch);
  EXPECT_TRUE(seen.BusyShown) << "no busy indicator while the picture was rendered";
  const TDecoded file = Decode(written.string());
  ASSERT_EQ(file.Width, W);
  ASSERT_EQ(file.Height, H);
  // The preview stays the viewer's size; the file is the picture rendered at its own.
  EXPECT_LE(d->Viewer().Bitmap().Width(), int(d->Viewer().Room().X));
  TvxBitmap whole(1, 1);
  ASSERT_TRUE(Main->RenderPictureAnew(W, H, whole, false));
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differing += !Near(file.At(x, y), whole.GetScanline(y)[x], 2);
  EXPECT_LT(differing, W * H / 1000) << "pixels unlike the render at that size";
  d->Free();
}

// The memory of freed pictures is kept for the next while a save works and for a few seconds after (a second save
// often follows), and then goes back while the dialog stays open: an idle dialog holds its pictures, not an
// export's worth of kept memory.
TEST_F(ExportDialog, FreedMemoryIsKeptWhileASaveWorksAndBriefly_ThenGoesBackWithTheDialogOpen) {
  using plat::classlib::LargeBlocksHeld;
  AddPictures({"a.png"});
  ASSERT_TRUE(Main->WaitForPictures(20000));
  TfrmExport* d = Make();
  Check(*d, "checkProp", false);
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(2400);
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(1800);
  Get<TTimer>(*d, "UpdateTimer").SetEnabled(false);
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0 && d->Viewer().Width() > 100; }));
  d->UpdatePreview();
  // The preview's render kept it too, for a while.
  ASSERT_TRUE(RunLoopUntil([] { return !LargeBlocksHeld().Keeping; }, 60000)) << "memory kept while nothing works";

  const fs::path written = Dir.Path() / "kept.png";
  struct TSeen {
    fs::path File;
    bool ChooserShown = false, Rendering = false, Kept = true;
  } seen{written};
  // From the loop the save runs, between the chooser's going and the file's coming.
  const guint watch = g_timeout_add(
      10,
      [](gpointer Data) {
        auto* s = static_cast<TSeen*>(Data);
        const bool chooser = ChooserOnScreen();
        s->ChooserShown |= chooser;
        if (!s->ChooserShown || chooser || fs::exists(s->File)) return gboolean(G_SOURCE_CONTINUE);
        s->Rendering = true;
        s->Kept &= LargeBlocksHeld().Keeping;
        return gboolean(G_SOURCE_CONTINUE);
      },
      &seen);
  SaveThroughChooser(d, written);
  g_source_remove(watch);
  ASSERT_TRUE(fs::exists(written));
  EXPECT_TRUE(seen.Rendering);
  EXPECT_TRUE(seen.Kept) << "memory went back while the save worked";
  EXPECT_TRUE(LargeBlocksHeld().Keeping) << "memory went back as the save ended";
  ASSERT_TRUE(RunLoopUntil([] { return !LargeBlocksHeld().Keeping; }, 60000)) << "kept while the dialog idles";
  EXPECT_TRUE(d->Visible());
  EXPECT_EQ(LargeBlocksHeld().Kept, 0u);
  d->Free();
}

// Save or Start pressed while the preview is being rendered, from the loop the render runs between its steps: the
// press waits for the render to end, and the file holds the card, never the bare background. Both pressed during one
// render both run, in the order pressed.
TEST_F(ExportDialog, SaveOrStartPressedWhileThePreviewRenders_WritesTheCardOnceTheRenderEnds) {
  AddPictures({"a.png"});
  ASSERT_TRUE(Main->WaitForPictures(20000));
  TfrmExport* d = Make();
  Check(*d, "checkProp", false);
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(800);
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(600);
  // Transparent: the render sets the background colour meanwhile, and that colour's handler presses the button, as
  // a click the render's loop dispatched would.
  Check(*d, "checkTransparent", true);
  Get<TTimer>(*d, "UpdateTimer").SetEnabled(false);
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0 && d->Viewer().Width() > 100; }));
  auto& colour = Get<TvxColorButton>(*Main, "backColorButton");
  const TNotifyEvent own = colour.OnChange;
  const struct {
    bool Save, Start;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path saved = Dir.Path() / ("saved-" + std::to_string(n) + ".png");
    const fs::path folder = Dir.Path() / ("batch-" + std::to_string(n++));
    fs::create_directories(folder);
    Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16(folder.string()));
    std::optional<Answer> chooser;
    if (c.Save)
      chooser.emplace("GtkFileChooserDialog", Answer::Return, saved);
    TArrivals arrivals({Dir.Path(), folder});
    bool pressed = false;
    colour.OnChange = [&](TPersistent* Sender) {
      if (own) own(Sender);
      if (pressed || !Main->RenderingPicture()) return;
      pressed = true;
      if (c.Save) d->btnSaveClick(d);
      if (c.Start) d->btnStartClick(d);
    };
    d->UpdatePreview();
    colour.OnChange = own;
    ASSERT_TRUE(pressed);
    std::vector<fs::path> files;
    if (c.Save) files.push_back(saved);
    if (c.Start) files.push_back(folder / "a.png");
    ASSERT_TRUE(RunLoopUntil(
        [&] { return std::all_of(files.begin(), files.end(), [](const fs::path& F) { return fs::exists(F); }) &&
                     Get<TvxVisualObject>(*d, "btnStart").Enabled(); },
        60000));
    for (const fs::path& file : files) {
      const TDecoded pic = Decode(file.string());
      ASSERT_EQ(pic.Width, 800) << file;
      EXPECT_TRUE(IsRed(pic.At(400, 300)) && pic.At(400, 300) >> 24 == 255) << file << ": no card in the picture";
    }
    // Save was pressed first: its file came whole before the batch's.
    EXPECT_EQ(arrivals.Of(files), files);
    if (chooser) {
      EXPECT_TRUE(chooser->Done());
    }
  }
  d->Free();
}

// A save that takes long says on the status line what it writes, and Esc stops it: nothing is written, nothing is
// left in the folder, and the dialog stays, saying so. The write is held until it is told to stop, so the save is long
// and Esc meets it on any machine.
TEST_F(ExportDialog, ALongSave_SaysWhatItWrites_AndEscStopsItWritingNothing) {
  AddPictures({"a.png"});
  ASSERT_TRUE(Main->WaitForPictures(20000));
  const fs::path folder = Dir.Path() / "out";
  fs::create_directories(folder);
  const fs::path written = folder / "big.jpeg";
  const THeldWrites held([](const std::string&, bool Stopped) { return !Stopped; });
  struct TSeen {
    TfrmExport* Dialog = nullptr;
    std::u16string Said;
    bool Open = false;
    std::u16string After;
  } seen;
  guint watch = 0;
  WhenShown([&](TfrmExport& d) {
    seen.Dialog = &d;
    Get<TvxCompoundPopupBox>(d, "popupExt").SetItemIndex(1);
    Get<TTimer>(d, "UpdateTimer").SetEnabled(false);
    // Esc once the status line says what is being written.
    watch = g_timeout_add(
        20,
        [](gpointer Data) {
          auto* s = static_cast<TSeen*>(Data);
          auto& status = Get<TvxLabel>(*s->Dialog, "labelStatus");
          if (!s->Said.empty() || !status.Visible() || status.Text().rfind(u"Saving", 0) != 0)
            return gboolean(G_SOURCE_CONTINUE);
          s->Said = status.Text();
          Xdotool({"windowfocus", "--sync", std::to_string(s->Dialog->Window().NativeId())});
          Xdotool({"key", "Escape"});
          return gboolean(G_SOURCE_REMOVE);
        },
        &seen);
    SaveThroughChooser(&d, written);
    seen.Open = d.ModalResult() == mrNone;
    seen.After = Get<TvxLabel>(d, "labelStatus").Text();
    d.SetModalResult(mrCancel);
  });
  Main->Button2Click(Main);
  if (seen.Said.empty()) g_source_remove(watch);
  EXPECT_EQ(seen.Said, u"Saving big.jpeg, Esc stops");
  EXPECT_TRUE(seen.Open) << "Esc closed the dialog rather than stopping the save";
  EXPECT_EQ(seen.After, u"Stopped: big.jpeg was not written.");
  EXPECT_TRUE(FilesIn(folder).empty()) << "the stopped save left a file";
}

// "Render..." pressed again while the dialog renders its first preview (the render runs the event loop before the
// dialog is modal) opens no second dialog over the first.
TEST_F(ExportDialog, RenderPressedWhileTheDialogRendersItsFirstPreview_OpensNoSecond) {
  AddPictures({"a.png"});
  ASSERT_TRUE(Main->WaitForPictures(20000));
  auto& colour = Get<TvxColorButton>(*Main, "backColorButton");
  const TNotifyEvent own = colour.OnChange;
  int dialogs = 0;
  bool pressed = false;
  colour.OnChange = [&](TPersistent* Sender) {
    if (own) own(Sender);
    if (pressed || !Main->RenderingPicture()) return;
    pressed = true;
    Main->Button2Click(Main);
  };
  bool shown = false;
  WhenShown([&](TfrmExport& d) {
    for (int i = 0; i < Main->ComponentCount(); ++i) dialogs += dynamic_cast<TfrmExport*>(Main->Components(i)) != nullptr;
    shown = d.Viewer().Bitmap().Width() > 1;
    d.SetModalResult(mrCancel);
  });
  Main->Button2Click(Main);
  colour.OnChange = own;
  EXPECT_TRUE(pressed) << "the first preview was not rendered transparent";
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(shown) << "the dialog shows no preview";
  EXPECT_EQ(Main->ExportDialog(), nullptr);
}

// A GIF of 2048 x 2048 takes a moment to write (here held until the test has looked): meanwhile the chooser is gone,
// the window answers and shows its busy indicator, a re-render asked for waits until the picture is written, and
// "Save All..." waits too, saying so, and slides its panel in once the picture is written.
TEST_F(ExportDialog, LongSave_LetsTheChooserGoAndShowsTheBusyIndicatorMeanwhile) {
  {
    // A photo's many colours, which the GIF must reduce to a palette.
    InstallQuartzFilter();
    TvxBitmap photo(1200, 900);
    uint32_t noise = 7;
    for (int32_t y = 0; y < photo.Height(); ++y)
      for (int32_t x = 0; x < photo.Width(); ++x) {
        noise = noise * 1664525u + 1013904223u;
        photo.GetScanline(y)[x] =
            0xFF000000u | uint32_t(x * 255 / 1200) << 16 | uint32_t(y * 255 / 900) << 8 | (noise >> 24);
      }
    photo.SaveToFile((Sources / "photo.png").string());
    Get<TvxImageListBox>(*Main, "ImageList").AddFile((Sources / "photo.png").string());
    ASSERT_TRUE(Main->WaitForPictures(20000));
  }
  TfrmExport* d = Make();
  Get<TvxCompoundPopupBox>(*d, "popupExt").SetItemIndex(2);  // GIF
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(2048);
  d->UpdatePreview();
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0; }));
  const fs::path written = Dir.Path() / "big.gif";
  auto& busy = Get<TvxAniIndicator>(*d, "UpdateAni");
  struct TSeen {
    TfrmExport* Dialog = nullptr;
    TvxAniIndicator* Busy = nullptr;
    bool ChooserShown = false, ChooserGone = false, BusyShown = false;
    std::u16string Waiting;
    std::atomic<bool> Looked = false;
  } seen;
  seen.Dialog = d;
  seen.Busy = &busy;
  const THeldWrites held([&seen](const std::string&, bool) { return !seen.Looked; });
  // Looks from the loop the save runs, while the write is held.
  const guint watch = g_timeout_add(
      20,
      [](gpointer Data) {
        auto* s = static_cast<TSeen*>(Data);
        if (s->Looked) return gboolean(G_SOURCE_CONTINUE);
        const bool chooser = ChooserOnScreen();
        s->ChooserShown |= chooser;
        if (s->ChooserShown && !chooser) s->ChooserGone = true;
        if (s->ChooserGone && s->Busy->Visible() && s->Busy->Enabled()) {
          s->BusyShown = true;
          // A change asked for meanwhile renders once the picture is written, not over it; another save waits.
          Get<TvxCompoundNumberBox>(*s->Dialog, "numberWidth").SetValue(300);
          s->Dialog->btnBatchClick(s->Dialog);
          auto& status = Get<TvxLabel>(*s->Dialog, "labelStatus");
          if (status.Visible()) s->Waiting = status.Text();
          s->Looked = true;
        }
        return gboolean(G_SOURCE_CONTINUE);
      },
      &seen);
  SaveThroughChooser(d, written);
  g_source_remove(watch);
  EXPECT_TRUE(seen.ChooserGone) << "the chooser stayed on screen while the picture was written";
  EXPECT_TRUE(seen.BusyShown) << "no busy indicator while the picture was written";
  EXPECT_EQ(seen.Waiting, u"Save All... waits for the save of big.gif.");
  const TDecoded gif = Decode(written.string());
  EXPECT_EQ(gif.Format, "GIF");
  EXPECT_EQ(gif.Width, 2048);
  EXPECT_EQ(gif.Height, 2048);
  // The change made during the save is rendered after it, and the indicator goes with that render; "Save All..."
  // has its panel in.
  auto& options = Get<TvxVisualObject>(*d, "layoutOptions");
  const float toolBar = Get<TvxVisualObject>(*d, "ToolBar1").Height();
  EXPECT_TRUE(RunLoopUntil(
      [&] {
        return d->Viewer().Bitmap().Width() == 300 && !busy.Visible() && options.Visible() &&
               options.Position().Y() == toolBar;
      },
      20000));
  d->Free();
}

TEST_F(ExportDialog, SaveAll_SlidesTheOptionsInBelowTheToolBarOverADisabledDialog_CloseTakesThemBack) {
  AddPictures({"a.png"});
  TfrmExport* d = Make();
  d->UpdatePreview();
  d->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return d->Window().NativeId() != 0; }));
  auto& options = Get<TvxVisualObject>(*d, "layoutOptions");
  auto& toolBar = Get<TvxVisualObject>(*d, "ToolBar1");
  EXPECT_TRUE(Get<TvxButton>(*d, "btnBatch").Enabled());
  d->btnBatchClick(d);
  EXPECT_TRUE(options.Visible());
  EXPECT_FLOAT_EQ(options.Position().Y(), toolBar.Height());
  // The status bar's controls rest, not the bar: its status line says what a batch does, as active.
  for (const char* name : {"ToolBar1", "Preview", "btnFit", "btnOriginal", "trackScale"})
    EXPECT_FALSE(Get<TvxVisualObject>(*d, name).Enabled()) << name;
  EXPECT_TRUE(Get<TvxVisualObject>(*d, "labelStatus").GetAbsoluteEnabled());
  // The panel shows its groups on the screen.
  testsupport::GrabWindowUntilPasses(d->Window().NativeId(), [&](const testsupport::Screenshot& S) {
    EXPECT_EQ(S.Width, d->ClientWidth());
    InstallQuartzFilter();
    TvxBitmap shot(S.Width, S.Height);
    std::copy(S.Pixels.begin(), S.Pixels.end(), shot.GetScanline(0));
    shot.SaveToFile((testsupport::OutputDir("app") / "export-options.png").string());
  });
  d->btnCancelClick(d);
  EXPECT_FALSE(options.Visible());
  EXPECT_FLOAT_EQ(options.Position().Y(), -options.Height());
  for (const char* name : {"ToolBar1", "Preview", "btnFit", "btnOriginal", "trackScale"})
    EXPECT_TRUE(Get<TvxVisualObject>(*d, name).Enabled()) << name;
  d->Free();
}

TEST_F(ExportDialog, Start_AsksForAFolderOrANameAndWritesNothingWithout) {
  AddPictures({"a.png", "b.png"});
  TfrmExport* d = Make();
  struct {
    bool ToFolder;
    const char* Expected;
  } const cases[] = {{true, "Please select destination folder."}, {false, "Please type prefix or suffix."}};
  for (const auto& c : cases) {
    Check(*d, c.ToFolder ? "checkDestFolder" : "checkSameFolder", true);
    Answer box("GtkMessageDialog", Answer::Return);
    d->btnStartClick(d);
    EXPECT_TRUE(box.Done());
    EXPECT_EQ(box.Text, c.Expected);
  }
  EXPECT_EQ(FilesIn(Sources), (std::set<std::string>{"a.png", "b.png"}));
  EXPECT_TRUE(Get<TvxVisualObject>(*d, "Root1").Enabled());
  d->Free();
}

TEST_F(ExportDialog, Batch_NamesEachPictureAndNeverOverwrites) {
  AddPictures({"a.png", "b.png", "c.png"});
  TfrmExport* d = Make();
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  const fs::path out = Dir.Path() / "out" / "deeper";
  struct TBatch {
    const char* Name;
    std::function<void(TfrmExport&)> Set;
    fs::path Folder;
    std::set<std::string> Expected;
  };
  const std::vector<TBatch> batches = {
      {"index",
       [&](TfrmExport& D) {
         Get<TvxTextBox>(D, "textDestFolder").SetText(Utf8ToUtf16(out.string()));
         Get<TvxCompoundTextBox>(D, "textPrefix").SetData(TVariant(std::u16string(u"x_")));
         Check(D, "autoRenameIndex", true);
       },
       out,
       {"x_0.png", "x_1.png", "x_2.png"}},
      {"index again",
       [](TfrmExport&) {},
       out,
       {"x_0.png", "x_1.png", "x_2.png", "x_0-1.png", "x_1-1.png", "x_2-1.png"}},
      {"original name beside the originals",
       [&](TfrmExport& D) {
         Check(D, "checkSameFolder", true);
         Get<TvxCompoundTextBox>(D, "textPrefix").SetData(TVariant(std::u16string()));
         Get<TvxCompoundTextBox>(D, "textSuffix").SetData(TVariant(std::u16string(u"_s")));
         Check(D, "autoRenameOriginal", true);
         Get<TvxPopupBox>(D, "listFormat").SetItemIndex(1);  // JPEG
       },
       Sources,
       {"a.png", "b.png", "c.png", "a_s.jpg", "b_s.jpg", "c_s.jpg"}},
      {"date",
       [&](TfrmExport& D) {
         Check(D, "checkDestFolder", true);
         Get<TvxTextBox>(D, "textDestFolder").SetText(Utf8ToUtf16((Dir.Path() / "dates").string()));
         Get<TvxCompoundTextBox>(D, "textSuffix").SetData(TVariant(std::u16string()));
         Check(D, "autoRenameDate", true);
         Get<TvxPopupBox>(D, "dateFormat").SetItemIndex(1);  // DD MMMM YY
         Get<TvxPopupBox>(D, "listFormat").SetItemIndex(0);  // PNG
       },
       Dir.Path() / "dates",
       {"21 April 10.png", "21 April 10-1.png", "21 April 10-2.png"}},
  };
  list.SetItemIndex(1);
  ASSERT_TRUE(Main->WaitForPictures(20000));
  for (const TBatch& b : batches) {
    b.Set(*d);
    d->btnStartClick(d);
    EXPECT_EQ(FilesIn(b.Folder), b.Expected) << b.Name;
    // The main window shows the picture chosen before the batch again; the dialog is its own again.
    EXPECT_EQ(list.ItemIndex(), 1) << b.Name;
    EXPECT_TRUE(Get<TvxVisualObject>(*d, "Root1").Enabled()) << b.Name;
    // It says it has finished, and how many pictures it wrote.
    EXPECT_TRUE(Get<TvxLabel>(*d, "labelStatus").Visible()) << b.Name;
    EXPECT_EQ(Get<TvxLabel>(*d, "labelStatus").Text(), u"Finished: 3 pictures written.") << b.Name;
  }
  // Each file is the 512 x 512 render of its own picture (red, green, blue in list order), in its own format.
  struct {
    const char* File;
    int Channel;  // the picture's strongest: 16 red, 8 green, 0 blue
  } const files[] = {{"out/deeper/x_0.png", 16}, {"out/deeper/x_1-1.png", 8},   {"src/a_s.jpg", 16},
                     {"src/c_s.jpg", 0},         {"dates/21 April 10.png", 16}, {"dates/21 April 10-2.png", 0}};
  for (const auto& f : files) {
    const TDecoded pic = Decode((Dir.Path() / f.File).string());
    ASSERT_EQ(pic.Width, 512) << f.File;
    EXPECT_EQ(pic.Height, 512) << f.File;
    EXPECT_EQ(pic.Format, std::string(f.File).ends_with(".jpg") ? "JPEG" : "PNG") << f.File;
    const uint32_t centre = pic.At(256, 256);
    for (int other : {16, 8, 0}) {
      if (other != f.Channel) {
        EXPECT_GT(int((centre >> f.Channel) & 255), int((centre >> other) & 255) + 60)
            << f.File << " " << std::hex << centre;
      }
    }
  }
}

// At 1024 wide the 4:3 card fills the width: opaque JPEG margins in the background colour, transparent PNG margins
// clear, the card opaque either way.
TEST_F(ExportDialog, Batch_At1024_KeepsMarginsAndAlphaAsAsked) {
  AddPictures({"a.png"});
  TfrmExport* d = Make();
  Get<TvxCompoundNumberBox>(*d, "numberWidth").SetValue(1024);
  Check(*d, "checkProp", false);
  Get<TvxCompoundNumberBox>(*d, "numberHeight").SetValue(1024);
  Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16(Dir.Path().string()));
  struct {
    int Format;  // of the batch's list
    bool Transparent;
    const char* File;
  } const cases[] = {{1, false, "a.jpg"}, {0, true, "a.png"}};
  for (const auto& c : cases) {
    Get<TvxPopupBox>(*d, "listFormat").SetItemIndex(c.Format);
    Check(*d, "checkTransparent", c.Transparent);
    d->btnStartClick(d);
    const TDecoded pic = Decode((Dir.Path() / c.File).string());
    ASSERT_EQ(pic.Width, 1024) << c.File;
    ASSERT_EQ(pic.Height, 1024) << c.File;
    // JPEG blurs edges a little: look well inside the card and the bands.
    EXPECT_TRUE(IsRed(pic.At(512, 512))) << c.File;
    EXPECT_TRUE(IsRed(pic.At(8, 512))) << c.File;
    EXPECT_TRUE(IsRed(pic.At(1015, 512))) << c.File;
    for (int y : {20, 1003}) {
      const uint32_t m = pic.At(512, y);
      const bool marginAsAsked =
          c.Transparent ? (m >> 24) == 0
                        : (m >> 24) == 255 && ((m >> 16) & 255) < 16 && ((m >> 8) & 255) < 16 && (m & 255) < 16;
      EXPECT_TRUE(marginAsAsked) << c.File << " row " << y << " " << std::hex << m;
    }
  }
}

// A folder that takes no file stops the batch at once, before it renders a picture bound there: a message box names
// the folder with the system's reason, and the status line gives the reason too. So does a folder that fails on the
// way, the pictures after it never rendered.
TEST_F(ExportDialog, Batch_IntoAFolderThatTakesNoFile_StopsAtOnceAndSaysWhy) {
  AddPictures({"a.png", "b.png", "c.png"});
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  std::ofstream(Dir.Path() / "plain") << "x";
  fs::create_symlink("loop", Dir.Path() / "loop");
  const fs::path locked = Dir.Path() / "locked", failing = Dir.Path() / "failing";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  struct {
    const char* Name;
    fs::path Folder;
    const char* Reason;
    int Rendered;  // pictures selected for rendering before the batch stopped
    int Written;
  } const cases[] = {
      {"below a plain file", Dir.Path() / "plain" / "out", "Not a directory", 0, 0},
      {"a plain file", Dir.Path() / "plain", "Not a directory", 0, 0},
      {"not writable", locked, "Permission denied", 0, 0},
      {"a loop of links", Dir.Path() / "loop", "Too many levels of symbolic links", 0, 0},
      // A picture is written while the next is shown: the third is shown before the second's write fails.
      {"made a plain file at the second picture", failing, "Not a directory", 3, 1},
  };
  for (const auto& c : cases) {
    if (std::string(c.Reason) == "Permission denied" && geteuid() == 0) {
      std::printf("%s: skipped, every folder takes files for the superuser\n", c.Name);
      continue;
    }
    TfrmExport* d = Make();
    list.SetItemIndex(-1);  // so that the batch's every selection shows
    int rendered = 0;
    const TNotifyEvent shows = list.OnChange;
    list.OnChange = [&](TPersistent* Sender) {
      shows(Sender);
      if (!BatchRuns(*d)) return;
      ++rendered;
      if (c.Folder == failing && list.ItemIndex() == 1) {
        // The first picture may still be being written while the second is shown: the folder goes once it is
        // there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (FilesIn(failing).size() != 1 || FilesIn(failing).begin()->find(".~") != std::string::npos) {
          if (std::chrono::steady_clock::now() > until) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs::remove_all(failing);
        std::ofstream(failing) << "x";
      }
    };
    Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16(c.Folder.string()));
    Answer box("GtkMessageDialog", Answer::Return);
    d->btnStartClick(d);
    list.OnChange = shows;
    EXPECT_TRUE(box.Done()) << c.Name;
    EXPECT_EQ(box.Text,
              "The pictures cannot be saved in the folder \u201C" + c.Folder.string() + "\u201D: " + c.Reason + ".")
        << c.Name;
    EXPECT_EQ(rendered, c.Rendered) << c.Name;
    auto& status = Get<TvxLabel>(*d, "labelStatus");
    EXPECT_TRUE(status.Visible()) << c.Name;
    EXPECT_NE(Utf16ToUtf8(status.Text()).find(std::string(c.Reason) + "."), std::string::npos)
        << c.Name << ": " << Utf16ToUtf8(status.Text());
    EXPECT_TRUE(Get<TvxVisualObject>(*d, "Root1").Enabled()) << c.Name;
    d->Free();
  }
  fs::permissions(locked, fs::perms::owner_all);
}

// Names too long to look up end their own pictures only: the folder takes files, so the batch goes on to the next
// picture and says at its end how many failed and which first.
TEST_F(ExportDialog, Batch_NamesThatCannotBeLookedUp_FailTheirPicturesAndTheBatchGoesOn) {
  AddPictures({"a.png", "b.png"});
  const fs::path folder = Dir.Path() / "long";
  const std::string prefix(300, 'x');
  TfrmExport* d = Make();
  Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16(folder.string()));
  Get<TvxCompoundTextBox>(*d, "textPrefix").SetData(TVariant(Utf8ToUtf16(prefix)));
  d->btnStartClick(d);
  auto& status = Get<TvxLabel>(*d, "labelStatus");
  EXPECT_TRUE(status.Visible());
  EXPECT_EQ(Utf16ToUtf8(status.Text()),
            "2 images could not be written, the first: " + (folder / (prefix + "a.png")).string());
  EXPECT_TRUE(FilesIn(folder).empty());
  d->Free();
}

// A picture of which nothing shows (one that cannot be decoded leaves the card empty) is written as the bare
// background, never as the picture rendered before it.
TEST_F(ExportDialog, Batch_APictureWithNothingVisible_NeverTakesThePreviousPicturesPixels) {
  AddPictures({"a.png"});
  std::ofstream(Sources / "broken.png", std::ios::binary) << "no picture at all";
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  list.AddFile((Sources / "broken.png").string());
  ASSERT_EQ(list.Count(), 2);
  TfrmExport* d = Make();
  Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16((Dir.Path() / "out").string()));
  struct {
    int Format;
    bool Transparent;
    const char* Extension;
  } const cases[] = {{1, false, ".jpg"}, {0, true, ".png"}, {0, false, ".png"}};
  for (const auto& c : cases) {
    Get<TvxPopupBox>(*d, "listFormat").SetItemIndex(c.Format);
    Check(*d, "checkTransparent", c.Transparent);
    fs::remove_all(Dir.Path() / "out");
    d->btnStartClick(d);
    const TDecoded first = Decode((Dir.Path() / "out" / (std::string("a") + c.Extension)).string());
    ASSERT_EQ(first.Width, 512) << c.Extension;
    EXPECT_TRUE(IsRed(first.At(256, 256))) << c.Extension;
    const TDecoded empty = Decode((Dir.Path() / "out" / (std::string("broken") + c.Extension)).string());
    ASSERT_EQ(empty.Width, 512) << c.Extension;
    ASSERT_EQ(empty.Height, 512) << c.Extension;
    int red = 0;
    for (uint32_t p : empty.Pixels) red += IsRed(p);
    EXPECT_EQ(red, 0) << c.Extension;
    // The background colour, black here, or nothing at all when transparent.
    const uint32_t centre = empty.At(256, 256);
    EXPECT_EQ(centre >> 24, c.Transparent ? 0u : 255u) << c.Extension << " " << std::hex << centre;
    if (!c.Transparent) {
      for (int shift : {16, 8, 0}) {
        EXPECT_LT((centre >> shift) & 255, 16u) << c.Extension << " " << std::hex << centre;
      }
    }
  }
  d->Free();
}

// The list changing under a batch (here emptied when the second picture is chosen): no file holds another picture
// than its own, and the pictures that left are counted as not written.
TEST_F(ExportDialog, Batch_AListThatChangesMeanwhile_NeverGivesAFileAnotherPicture) {
  AddPictures({"a.png", "b.png", "c.png"});
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  TfrmExport* d = Make();
  const TNotifyEvent shows = list.OnChange;
  bool cleared = false;
  list.OnChange = [&](TPersistent* Sender) {
    shows(Sender);
    if (!BatchRuns(*d) || cleared || list.ItemIndex() != 1) return;
    cleared = true;
    list.Clear();
  };
  const fs::path out = Dir.Path() / "out";
  Get<TvxTextBox>(*d, "textDestFolder").SetText(Utf8ToUtf16(out.string()));
  Check(*d, "autoRenameIndex", true);
  d->btnStartClick(d);
  list.OnChange = shows;
  ASSERT_TRUE(cleared);
  const std::set<std::string> files = FilesIn(out);
  EXPECT_EQ(files, (std::set<std::string>{"0.png"}));
  // Whatever was written is its own picture: the first, red.
  for (const std::string& f : files) {
    const TDecoded pic = Decode((out / f).string());
    ASSERT_EQ(pic.Width, 512) << f;
    EXPECT_TRUE(IsRed(pic.At(256, 256))) << f;
  }
  // The pictures that left are counted as not written.
  EXPECT_TRUE(Get<TvxLabel>(*d, "labelStatus").Visible());
  EXPECT_EQ(Utf16ToUtf8(Get<TvxLabel>(*d, "labelStatus").Text()).rfind("2 images could not be written", 0), 0u)
      << Utf16ToUtf8(Get<TvxLabel>(*d, "labelStatus").Text());
  d->Free();
}

// Esc while the batch runs, inside the modal showing: the batch stops after the picture in hand (the one being
// written; the one being rendered is given up) and says how far it went, the dialog staying; the window's close button
// stops it too, and closes the dialog once the batch is over. Whether the stop comes as the second picture is chosen
// or while it renders, only the first is written.
TEST_F(ExportDialog, EscCloseOrClosingDuringABatch_StopsItAfterThePictureInHand) {
  AddPictures({"a.png", "b.png", "c.png"});
  auto& list = Get<TvxImageListBox>(*Main, "ImageList");
  auto& colour = Get<TvxColorButton>(*Main, "backColorButton");
  enum class TStop { Esc, CloseButton, ClosingTheWindow };
  enum class TMoment { AtItsChoice, WhileItRenders };
  int run = 0;
  for (const TMoment when : {TMoment::AtItsChoice, TMoment::WhileItRenders})
    for (const TStop how : {TStop::Esc, TStop::CloseButton, TStop::ClosingTheWindow}) {
      const std::string name = std::string(how == TStop::Esc           ? "Esc"
                                           : how == TStop::CloseButton ? "Close"
                                                                       : "the close button") +
                               (when == TMoment::AtItsChoice ? " at the second picture's choice"
                                                             : " while the second picture renders");
      list.SetItemIndex(2);
      ASSERT_TRUE(Main->WaitForPictures(20000));
      TWeak<TfrmExport> dialog(nullptr);
      bool stopped = false, started = false, busyShown = false, settingsEnabled = true, closeEnabled = false,
           open = false, statusActive = false;
      std::u16string status, stopping, after;
      const auto stop = [&] {
        stopped = true;
        // The batch shows how far it is and how to stop it, over settings the user cannot change meanwhile; its
        // "Close" stops it.
        status = Get<TvxLabel>(*dialog.Get(), "labelStatus").Text();
        auto& busy = Get<TvxAniIndicator>(*dialog.Get(), "UpdateAni");
        busyShown = busy.Visible() && busy.Enabled();
        for (const char* part : {"GroupBox1", "GroupBox2", "GroupBox3", "btnStart", "ToolBar1"})
          settingsEnabled = settingsEnabled && Get<TvxVisualObject>(*dialog.Get(), part).GetAbsoluteEnabled();
        closeEnabled = Get<TvxVisualObject>(*dialog.Get(), "btnCancel").GetAbsoluteEnabled();
        statusActive = Get<TvxLabel>(*dialog.Get(), "labelStatus").GetAbsoluteOpacity() == 1.0f;
        const uint64_t id = dialog->Window().NativeId();
        if (how == TStop::ClosingTheWindow) {
          testsupport::AskToClose(id);
        } else if (how == TStop::CloseButton) {
          dialog->btnCancelClick(dialog.Get());
        } else {
          Xdotool({"windowfocus", "--sync", std::to_string(id)});
          Xdotool({"key", "Escape"});
        }
        // The stop shows while the batch is still at the second picture, the first perhaps still being written.
        RunLoopUntil([&] { return Get<TvxLabel>(*dialog.Get(), "labelStatus").Text().rfind(u"Stopping", 0) == 0; }, 20000);
        stopping = Get<TvxLabel>(*dialog.Get(), "labelStatus").Text();
      };
      const bool atChoice = when == TMoment::AtItsChoice;
      const TNotifyEvent shows = list.OnChange;
      list.OnChange = [&](TPersistent* Sender) {
        shows(Sender);
        if (atChoice && dialog && BatchRuns(*dialog.Get()) && !stopped && list.ItemIndex() == 1) stop();
      };
      // The transparent render sets the background colour meanwhile, as the render's steps go.
      const TNotifyEvent own = colour.OnChange;
      colour.OnChange = [&](TPersistent* Sender) {
        if (own) own(Sender);
        if (!atChoice && dialog && BatchRuns(*dialog.Get()) && !stopped && list.ItemIndex() == 1 &&
            Main->RenderingPicture())
          stop();
      };
      const fs::path out = Dir.Path() / ("out-" + std::to_string(run++));
      WhenShown([&](TfrmExport& d) {
        dialog.Reset(&d);
        ASSERT_TRUE(Get<TvxCheckBox>(d, "checkTransparent").IsChecked());
        Get<TvxTextBox>(d, "textDestFolder").SetText(Utf8ToUtf16(out.string()));
        Check(d, "autoRenameIndex", true);
        started = true;
        d.btnStartClick(&d);
        if (!dialog) return;
        // Still showing: it closes once this handler returns, or stays.
        open = d.ModalResult() == mrNone;
        after = Get<TvxLabel>(d, "labelStatus").Text();
        // Esc again closes the dialog, as it does without a batch.
        d.SetModalResult(mrCancel);
      });
      Main->Button2Click(Main);
      list.OnChange = shows;
      colour.OnChange = own;
      EXPECT_TRUE(started) << name;
      EXPECT_TRUE(stopped) << name;
      EXPECT_EQ(status, u"Processing 1.png image (2 of 3), Esc stops") << name;
      EXPECT_TRUE(statusActive) << name << ": the batch's progress is drawn dimmed";
      EXPECT_EQ(stopping, u"Stopping after 0.png ...") << name;
      EXPECT_TRUE(busyShown) << name;
      EXPECT_FALSE(settingsEnabled) << name;
      EXPECT_TRUE(closeEnabled) << name;
      EXPECT_FALSE(dialog) << name;
      // The first picture was written before the stop; the batch went no further.
      EXPECT_EQ(FilesIn(out), (std::set<std::string>{"0.png"})) << name;
      if (how == TStop::ClosingTheWindow) {
        EXPECT_FALSE(open) << "the dialog stayed after its close button";
      } else {
        EXPECT_TRUE(open) << name << " closed the dialog rather than stopping the batch";
        EXPECT_EQ(after, u"Stopped: 1 of 3 pictures written.") << name;
      }
      // The picture chosen before the batch is shown again.
      EXPECT_EQ(list.ItemIndex(), 2) << name;
    }
}

// The real program: "Render.." on the tool bar and File > "Save Image" each open "Export Image" over the card on
// its checkerboard, Esc closes it, and the program goes on until File > Exit.
TEST(ExportProgram, ToolButtonAndMenuOpenTheDialogAndEscClosesIt) {
  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  const auto find = [](const std::string& Title) {
    std::string found;
    testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + Title + "$"}, &found);
    return found.substr(0, found.find('\n'));
  };
  std::string main;
  ASSERT_TRUE(RunLoopUntil([&] { return !(main = find("Lumitrope")).empty(); }, testsupport::ProgramStartMs));
  // The tool bar lies below the menu bar; the button is in its middle.
  struct {
    const char* Name;
    std::vector<std::vector<std::string>> Steps;
  } const ways[] = {
      {"tool button", {{"mousemove", "--window", main, "539", "55"}, {"click", "1"}}},
      {"menu",
       {{"mousemove", "--window", main, "20", "10"},
        {"click", "1"},
        {"sleep", "0.5"},
        {"key", "Down"},
        {"key", "Down"},
        {"key", "Down"},
        {"key", "Return"}}},
  };
  for (const auto& way : ways) {
    for (const auto& step : way.Steps) {
      Xdotool(step);
      RunLoopFor(100);
    }
    std::string dialog;
    ASSERT_TRUE(RunLoopUntil([&] { return !(dialog = find("Export Image")).empty(); }, testsupport::ProgramStartMs))
        << way.Name;
    testsupport::GrabWindowUntilPasses(std::stoull(dialog), [&](const testsupport::Screenshot& S) {
      int white = 0, grey = 0, card = 0;
      for (uint32_t p : S.Pixels) {
        white += p == 0xFFFFFFFF;
        grey += p == 0xFFCCCCCC;
        card += (p & 0xFFFFFF) != 0 && ((p >> 16) & 255) < 0x80 && ((p >> 16) & 255) == (p & 255);
      }
      EXPECT_GT(white, 2000) << way.Name;
      EXPECT_GT(grey, 2000) << way.Name;
      EXPECT_GT(card, 20000) << way.Name;
    });
    Xdotool({"windowfocus", "--sync", dialog});
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(RunLoopUntil([&] { return find("Export Image").empty(); }, 20000)) << way.Name;
    testsupport::PauseBeyondDoubleClick();
  }
  EXPECT_TRUE(program.Running());
  Xdotool({"mousemove", "--window", main, "20", "10"});
  Xdotool({"click", "1"});
  RunLoopFor(500);
  Xdotool({"key", "Up"});
  Xdotool({"key", "Return"});
  EXPECT_TRUE(RunLoopUntil([&] { return !program.Running(); }, 20000));
  EXPECT_EQ(program.ExitStatus(), 0);
}

}  // namespace
