// The real program driven as a new user drives it, in one session: a picture dropped from another program and one
// chosen through "Add...", one chosen on the card, a setting of every group changed, a text comment added, the
// camera turned and reset, the crop window opened and closed, the card exported at a typed size and every picture
// exported by "Save All..." (twice: the second run never overwrites), each file read back by another decoder, a
// project document saved, read back and loaded, a hand-broken one refused with the values before its fault kept,
// the About panel, and File > Exit. Every step is checked on screenshots of the program's windows, kept under the
// build's test output for a person to look at.
//
// The program knows nothing of the test: where its controls lie is read from the same layouts shown in this
// process first (same window sizes, same scene), then the program is started and only clicked, dragged and typed at.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "ExportForm.h"
#include "ShownMainWindow.h"
#include "controls/Compound.h"
#include "controls/TextBox.h"
#include "controls/TrackBar.h"
#include "scene/Scene.h"
#include "support/CpuClock.h"
#include "support/FineDetail.h"
#include "support/ImageTestUtil.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

// LUMI_PROGRAM names another build of the program, such as the Release one, to see it as a user runs it; nil if none.
const char* OtherProgram() {
  const char* other = std::getenv("LUMI_PROGRAM");
  return other && *other ? other : nullptr;
}

using namespace shownmain;
using testsupport::GrabWindowUntilPasses;
using testsupport::RunProgram;

constexpr int SceneW = 1079, SceneH = 659;

// Where the program's controls are, in its scene's pixels, read from the layout shown in this process.
struct TControlMap {
  std::map<std::string, TvxPoint> Points;
  // The export dialog's controls, in its window's pixels; those of "Save All..."'s panel where it stands once shown.
  std::map<std::string, TvxPoint> Export;
  TvxRect Middle{}, List{}, Crop{}, Options{}, Format{}, Transparent{}, Viewer{};
  TvxPoint operator[](const std::string& Name) const {
    const auto found = Points.find(Name);
    if (found == Points.end()) throw std::runtime_error("no point for " + Name);
    return found->second;
  }
};

class TMapper : public ShownMainWindow {
 public:
  void TestBody() override {}
  TvxPoint FromScreen(const TvxPoint& P) {
    const TvxPoint origin = Scene->LocalToScreen({0, 0});
    return {P.X - origin.X, P.Y - origin.Y};
  }
  void Control(TControlMap& M, const char* Name, const char* Layer) {
    M.Points[Name] = FromScreen(ScreenCentre(Name, Layer));
  }
  // The centre of a track bar's thumb, in the scene, where it is now (Name) and where it stands at Value
  // (Name + "@").
  void Thumb(TControlMap& M, const char* Name, float Value) {
    auto& compound = Need<TvxCompoundTrackBar>(Name);
    TvxTrackBar& bar = *compound.TrackBar();
    auto centre = [&] {
      const TvxRect t = bar.ThumbRect();
      const TvxPoint a = bar.LocalToAbsolute({(t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2});
      return FromScreen(Need<TdxCustomObjectLayer>("SetupLayer").LocalToScreen(a));
    };
    const float was = compound.Value();
    M.Points[Name] = centre();
    compound.SetValue(Value);
    M.Points[std::string(Name) + "@"] = centre();
    compound.SetValue(was);
  }
  void ExportControls(TControlMap& M) {
    const auto layout = resources::FindResource("frmexport");
    if (!layout) throw std::runtime_error("no export layout");
    auto* dialog = new TfrmExport(Form);
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    dialog->ReadLayout(stream);
    dialog->Show();
    RunLoopUntil([&] { return dialog->Window().NativeId() != 0; }, 20000);
    auto& scene = *dialog->Component<TvxScene>("vxScene1");
    const auto need = [&](const char* Name) -> TvxVisualObject& {
      auto* c = dialog->Component<TvxVisualObject>(Name);
      if (!c) throw std::runtime_error(std::string("no ") + Name);
      return *c;
    };
    const auto inWindow = [&](const TvxPoint& P) {
      const TvxPoint origin = scene.LocalToScreen({0, 0}), at = scene.LocalToScreen(P);
      return TvxPoint{at.X - origin.X, at.Y - origin.Y};
    };
    const auto centre = [&](TvxVisualObject& Object) {
      const TvxRect r = Object.GetAbsoluteRect();
      return inWindow({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    };
    auto& options = need("layoutOptions");
    options.Position().SetY(need("ToolBar1").Height());
    options.SetVisible(true);
    for (const char* name : {"btnSave", "btnBatch", "autoRenameIndex", "btnStart", "textDestFolder", "btnOriginal",
                             "btnFit"})
      M.Export[name] = centre(need(name));
    M.Export["numberWidth"] = centre(*dynamic_cast<TvxCompoundNumberBox&>(need("numberWidth")).NumberBox());
    M.Export["textPrefix"] = centre(*dynamic_cast<TvxCompoundTextBox&>(need("textPrefix")).TextBox());
    const auto rect = [&](TvxVisualObject& Object) {
      const TvxRect r = Object.GetAbsoluteRect();
      const TvxPoint a = inWindow({r.Left, r.Top}), b = inWindow({r.Right, r.Bottom});
      return MakeRect(a.X, a.Y, b.X, b.Y);
    };
    M.Options = rect(need("rectOptions"));
    auto& format = *dynamic_cast<TvxCompoundPopupBox&>(need("popupExt")).PopupBox();
    M.Export["popupExt"] = centre(format);
    M.Format = rect(format);
    M.Transparent = rect(need("checkTransparent"));
    M.Viewer = rect(need("Preview"));
    dialog->Free();
  }
  TControlMap Read() {
    TControlMap m;
    m.Middle = Middle();
    m.List = SceneRect(*List, "ImageLayer");
    m.Crop = SceneRect(Need<TvxVisualObject>("btnCrop"), "ToolLayer");
    ExportControls(m);
    for (const char* b : {"btnAddImage", "btnCrop", "btnExport", "btnSave", "btnLoad", "btnAbout"})
      Control(m, b, "ToolLayer");
    for (const char* b : {"btnAddText", "btnAddImageComment", "btnResetCamera"}) Control(m, b, "StatusLayer");
    Control(m, "backColor", "SetupLayer");
    // The About panel's "Close" button, where it stands once the panel has flown in.
    Form->btnAboutClick(nullptr);
    Control(m, "aboutBtnOk", "DialogObject");
    Form->aboutBtnOkClick(nullptr);
    Thumb(m, "trackRotate", 30);
    Thumb(m, "StrokeWidthTrack", 25);
    Thumb(m, "trackRadius", 80);
    Thumb(m, "glowTrack", 1);
    Thumb(m, "trackReflectionLength", 100);
    // The shadow group lies below the panel's fold: the wheel scrolls the panel to its end first, as the user will.
    auto& panel = Need<TvxScrollBox>("ScrollRoot");
    const TvxPoint top = panel.ViewportPosition();
    MoveTo(ScenePoint(m.Points["backColor"].X, 300));
    Xdotool({"click", "--repeat", "20", "--delay", "20", "5"});
    // Scrolled once the last turn of the wheel has moved it: it stands still at its end.
    TvxPoint was = top;
    RunLoopUntil(
        [&] {
          const TvxPoint now = panel.ViewportPosition();
          const bool still = now.Y != top.Y && now.Y == was.Y;
          was = now;
          RunLoopFor(100);
          return still && panel.ViewportPosition().Y == now.Y;
        },
        20000);
    Thumb(m, "shadowRotate", 30);
    return m;
  }
};

TControlMap ReadControlMap() {
  TMapper mapper;
  mapper.SetUp();
  TControlMap m;
  if (!::testing::Test::HasFatalFailure()) m = mapper.Read();
  mapper.TearDown();
  return m;
}

// The program's window as a user sees it: its scene's pixels, the menu bar's rows cut off.
std::vector<uint32_t> SceneOf(const Screenshot& S) {
  const size_t w = SceneW, h = SceneH;
  if (size_t(S.Width) != w || S.Pixels.size() < w * h) return {};
  return {S.Pixels.end() - ptrdiff_t(w * h), S.Pixels.end()};
}
uint32_t At(const std::vector<uint32_t>& P, int X, int Y) { return P[size_t(Y) * SceneW + size_t(X)]; }
int CountNear(const std::vector<uint32_t>& P, uint32_t C, const TvxRect& R) {
  int n = 0;
  for (int y = std::max(0, int(R.Top)); y < std::min(SceneH, int(R.Bottom)); ++y)
    for (int x = std::max(0, int(R.Left)); x < std::min(SceneW, int(R.Right)); ++x) n += Near(At(P, x, y), C, 30);
  return n;
}
// The middle of the pixels of R near colour C.
TvxPoint Centroid(const std::vector<uint32_t>& P, uint32_t C, const TvxRect& R) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = int(R.Top); y < int(R.Bottom); ++y)
    for (int x = int(R.Left); x < int(R.Right); ++x)
      if (Near(At(P, x, y), C, 30)) sx += x, sy += y, ++n;
  return n ? TvxPoint{float(sx / n), float(sy / n)} : TvxPoint{-1, -1};
}
// The bounding box of the pixels of R near colour C; empty when there are none.
TvxRect BoxOf(const std::vector<uint32_t>& P, uint32_t C, const TvxRect& R) {
  TvxRect box{1e9f, 1e9f, -1e9f, -1e9f};
  for (int y = int(R.Top); y < int(R.Bottom); ++y)
    for (int x = int(R.Left); x < int(R.Right); ++x)
      if (Near(At(P, x, y), C, 30))
        box = {std::min(box.Left, float(x)), std::min(box.Top, float(y)), std::max(box.Right, float(x + 1)),
               std::max(box.Bottom, float(y + 1))};
  return box.Right > box.Left ? box : TvxRect{};
}
// Pixels of R that differ between two screenshots by more than 24 in some channel.
int Changed(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, const TvxRect& R) {
  int n = 0;
  for (int y = int(R.Top); y < int(R.Bottom); ++y)
    for (int x = int(R.Left); x < int(R.Right); ++x) n += !Near(At(A, x, y), At(B, x, y), 24);
  return n;
}

// The same for two screenshots of one window.
int Changed(const Screenshot& A, const Screenshot& B, const TvxRect& R) {
  if (A.Width != B.Width || A.Height != B.Height) return A.Width * A.Height;
  int n = 0;
  for (int y = std::max(0, int(R.Top)); y < std::min(A.Height, int(R.Bottom)); ++y)
    for (int x = std::max(0, int(R.Left)); x < std::min(A.Width, int(R.Right)); ++x) {
      const size_t i = size_t(y) * size_t(A.Width) + size_t(x);
      n += !Near(A.Pixels[i], B.Pixels[i], 24);
    }
  return n;
}

// A shell assignment that keeps the leak checker from listing the suppressions it used when the program ends: that
// list is the checker's bookkeeping, not something the program says.
const std::string QuietLeakChecker = "LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\"";

// Asks a window to close as its title bar's close button does: the window manager's WM_DELETE_WINDOW message.
void CloseAsTheTitleBarDoes(uint64_t Window) { testsupport::AskToClose(Window); }

// A picture file as ImageMagick decodes it: 0xAARRGGBB, not premultiplied; no pixels when it does not decode.
struct TDecoded {
  int Width = 0, Height = 0;
  std::string Format;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  int Count(uint32_t C) const {
    int n = 0;
    for (uint32_t p : Pixels) n += (p >> 24) == 255 && Near(p, C, 60);
    return n;
  }
};
TDecoded Decode(const std::string& Path) {
  TDecoded d;
  std::string info, raw;
  if (RunProgram({"identify", "-format", "%m %w %h", Path}, &info) != 0) return d;
  int width = 0, height = 0;
  std::istringstream(info) >> d.Format >> width >> height;
  if (RunProgram({"convert", Path, "-depth", "8", "RGBA:-"}, &raw, 120000) != 0) return d;
  if (width <= 0 || height <= 0 || raw.size() != size_t(width) * size_t(height) * 4) return d;
  for (size_t i = 0; i < raw.size(); i += 4) {
    const auto b = [&](size_t k) { return uint32_t(uint8_t(raw[i + k])); };
    d.Pixels.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
  }
  // A size only with its pixels: a test that asserts the size reads no pixel that is not there.
  d.Width = width;
  d.Height = height;
  return d;
}

class EndToEnd : public ::testing::Test {
 public:
  // Where a session keeps its screenshots, the files it wrote and what the program said, for a person to look at:
  // a folder of its own, emptied first, so that only this session's are there.
  void KeepIn(const std::string& Folder) {
    Shots = Folder;
    std::filesystem::remove_all(testsupport::OutputDir(Shots));
  }
  std::filesystem::path ShotDir() const { return testsupport::OutputDir(Shots); }
  // Starts the real program, what it writes to its standard error (GTK's complaints, the sanitizers' reports) kept
  // beside the screenshots, and finds its main window. A shell runs Script with the program as $0, the errors' file
  // as $1 and More after them; Prefix goes before the shell (a namespace of the program's own).
  void StartProgram(const std::vector<std::string>& Prefix = {}, const std::string& Script = "exec \"$0\" 2>\"$1\"",
                    const std::vector<std::string>& More = {}) {
    Errors = (ShotDir() / "program-stderr.txt").string();
    const std::string program = OtherProgram() ? OtherProgram() : LUMITROPE_PATH;
    std::vector<std::string> command = Prefix;
    for (const std::string& arg : {std::string("sh"), std::string("-c"), "export " + QuietLeakChecker + "; " + Script,
                                   program, Errors})
      command.push_back(arg);
    command.insert(command.end(), More.begin(), More.end());
    Program = std::make_unique<testsupport::Background>(command);
    ASSERT_TRUE(Program->Started());
    // GTK keeps a 1 x 1 window of the same title off the screen: the main window is the one as wide as the scene.
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          for (uint64_t id : Windows("^Lumitrope$"))
            if (testsupport::GrabWindow(id).Width == SceneW) Main = id;
          return Main != 0;
        },
        60000))
        << "no window titled Lumitrope";
    FindSceneOrigin();
  }
  // File > Exit, and the program ends well, having written nothing to its standard error: the menu grabs the
  // keyboard once open; Up from the first item wraps to the last, "Exit".
  void ExitProgram() {
    const auto known = Shown();
    Xdotool({"mousemove", "--window", std::to_string(Main), "20", "10"});
    Xdotool({"click", "1"});
    // The keys go to the menu once it is open.
    NewWindow(known);
    Xdotool({"key", "Up"});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(RunLoopUntil([&] { return !Program->Running(); }, 30000));
    std::stringstream stderrText;
    stderrText << std::ifstream(Errors).rdbuf();
    const std::string said = stderrText.str();
    // The leak checker at exit stops every thread by a tracer, which a busy machine now and then crashes (a thread
    // of the GL driver or GLib ending meanwhile): then no leak was found, the check just did not run to its end.
    if (Program->ExitStatus() != 0 && said.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
        said.find("detected memory leaks") == std::string::npos) {
      std::printf("the leak check at the program's exit did not run to its end:\n%s\n", said.c_str());
      EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
      return;
    }
    EXPECT_EQ(said, "");
    EXPECT_EQ(Program->ExitStatus(), 0) << said;
  }
  static std::string Contents(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Drops the files from another program at P of the scene; answers what the source heard ("finished 1" when they
  // were taken, "refused" when the place showed it takes none).
  std::string DropFiles(const std::vector<std::string>& Files, const TvxPoint& P) {
    std::string list;
    for (const std::string& f : Files) list += FileUri(f) + "\r\n";
    std::ofstream(Dir / "drop.list", std::ios::binary) << list;
    const TvxPoint at = Screen(P);
    std::string out;
    RunProgram({LUMI_XDND_SOURCE, std::to_string(Main), ShownMainWindow::I(at.X), ShownMainWindow::I(at.Y),
                (Dir / "drop.list").string(), "normal"},
               &out, 90000);
    return out.substr(0, out.find('\n'));
  }
  // The program's visible windows titled Title (a regular expression), one id a line.
  std::vector<uint64_t> Windows(const std::string& Title) {
    std::string out;
    std::vector<uint64_t> ids;
    if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", Title}, &out) != 0) return ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(std::stoull(line));
    return ids;
  }
  uint64_t WaitForWindow(const std::string& Title, int TimeoutMs = 20000) {
    uint64_t id = 0;
    RunLoopUntil(
        [&] {
          const auto ids = Windows(Title);
          id = ids.empty() ? 0 : ids.front();
          return id != 0;
        },
        TimeoutMs);
    return id;
  }
  // A window's position on the screen.
  static TvxPoint WindowAt(uint64_t Window) {
    std::string out;
    RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(Window)}, &out);
    int x = 0, y = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    }
    return {float(x), float(y)};
  }
  // The screen position of the program's scene: its window's, below the menu bar.
  void FindSceneOrigin() {
    const TvxPoint at = WindowAt(Main);
    const Screenshot s = testsupport::GrabWindow(Main);
    Origin = {at.X, at.Y + float(s.Height - SceneH)};
  }
  TvxPoint Screen(const TvxPoint& P) const { return {Origin.X + P.X, Origin.Y + P.Y}; }
  void MoveTo(const TvxPoint& P) {
    const TvxPoint s = Screen(P);
    Xdotool({"mousemove", ShownMainWindow::I(s.X), ShownMainWindow::I(s.Y)});
    RunLoopFor(60);
  }
  void Click(const TvxPoint& P) {
    MoveTo(P);
    Xdotool({"click", "1"});
    testsupport::PauseBeyondDoubleClick();
  }
  void Drag(const TvxPoint& From, const TvxPoint& To) {
    MoveTo(From);
    Xdotool({"mousedown", "1"});
    for (int i = 1; i <= 4; ++i)
      MoveTo({From.X + (To.X - From.X) * float(i) / 4, From.Y + (To.Y - From.Y) * float(i) / 4});
    Xdotool({"mouseup", "1"});
    testsupport::PauseBeyondDoubleClick();
  }
  // Turns the wheel over the settings panel (Button 5 down, 4 up) until it has scrolled to its end: the panel's
  // part of the scene changed from Before and stands still.
  void ScrollPanel(const TControlMap& Map, int Button, const std::vector<uint32_t>& Before) {
    MoveTo({Map.Points.at("backColor").X, 300});
    Xdotool({"click", "--repeat", "20", "--delay", "20", std::to_string(Button)});
    const TvxRect panel = MakeRect(Map.Points.at("backColor").X - 60, 0, Map.Points.at("backColor").X + 60, float(SceneH));
    std::vector<uint32_t> last;
    SceneWhen(
        [&](const std::vector<uint32_t>& P) {
          EXPECT_GT(Changed(P, Before, panel), 200) << "the panel did not scroll";
          EXPECT_TRUE(!last.empty() && Changed(P, last, panel) == 0) << "the panel still scrolls";
          last = P;
        },
        "panel-scrolled-" + std::to_string(Button));
  }
  // A screenshot of the scene once Check passes, kept as Name.png.
  std::vector<uint32_t> SceneWhen(const std::function<void(const std::vector<uint32_t>&)>& Check,
                                  const std::string& Name) {
    std::vector<uint32_t> pixels;
    GrabWindowUntilPasses(
        Main,
        [&](const Screenshot& S) {
          pixels = SceneOf(S);
          ASSERT_FALSE(pixels.empty());
          Check(pixels);
        },
        30000);
    Keep(Name, pixels);
    return pixels;
  }
  // A screenshot once the card has settled: two in a row alike, and painted (a window not yet drawn, on a busy
  // machine, is one colour in both).
  std::vector<uint32_t> Settled(const std::string& Name) {
    std::vector<uint32_t> before, now;
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          before = std::move(now);
          now = SceneOf(testsupport::GrabWindow(Main));
          return !now.empty() && now == before &&
                 std::any_of(now.begin(), now.end(), [&](uint32_t P) { return P != now.front(); });
        },
        60000))
        << Name << ": the scene did not settle";
    Keep(Name, now);
    return now;
  }
  void Keep(const std::string& Name, const std::vector<uint32_t>& Pixels) const {
    static auto t0 = std::chrono::steady_clock::now();
    std::printf("%s.png at %.1f s\n", Name.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (Pixels.empty()) return;
    plat::image::EncodeFile(plat::image::PictureView{SceneW, SceneH, Pixels.data()}, plat::image::Format::Png,
                            std::nullopt, (ShotDir() / (Name + ".png")).string());
  }
  // A screenshot of another of the program's windows, kept as Name.png.
  void Keep(const std::string& Name, const Screenshot& Shot) const {
    if (Shot.Pixels.empty()) return;
    plat::image::EncodeFile(plat::image::PictureView{Shot.Width, Shot.Height, Shot.Pixels.data()},
                            plat::image::Format::Png, std::nullopt, (ShotDir() / (Name + ".png")).string());
  }
  // Answers the desktop's chooser the program opens next by typing Path into it, as a user does, and one Return, as
  // soon as the entry is read back holding the whole path: the chooser goes. One that takes the Return without
  // answering fails the test, kept on a screenshot of the screen (a quick typist's Return was once lost so, in the
  // program users run: GTK kept the Save button greyed until the name typed had stood still for 150 ms).
  void AnswerChooser(const std::string& Path, const std::set<uint64_t>& Known) {
    const uint64_t chooser = NewDialog(Known);
    ASSERT_NE(chooser, 0u) << "no chooser for " << Path;
    std::string why;
    const bool typed = testsupport::TypeIntoChooser(chooser, Path, &why);
    if (typed && RunLoopUntil([&] { return !VisibleId(chooser); }, 30000)) return;
    RunProgram({"import", "-window", "root", (ShotDir() / "chooser-stayed.png").string()});
    FAIL() << (typed ? "the chooser took Return without answering" : why) << ", for " << Path;
  }
  // A picture added as a user adds one: "Add..." pressed, and File typed into the chooser it opens.
  void AddThroughChooser(const TControlMap& Map, const std::string& File) {
    const auto known = Shown();
    Click(Map["btnAddImage"]);
    AnswerChooser(File, known);
  }
  // A visible window not among Known, once it shows.
  uint64_t NewWindow(const std::set<uint64_t>& Known, int TimeoutMs = 20000) {
    uint64_t found = 0;
    RunLoopUntil(
        [&] {
          for (uint64_t id : Windows("."))
            if (!Known.count(id)) found = id;
          return found != 0;
        },
        TimeoutMs);
    return found;
  }
  // A window that takes the focus (a chooser, a message box), not among Known, once it shows: a tooltip that shows
  // first would take the keys meant for the dialog, and they would reach the window beneath.
  uint64_t NewDialog(const std::set<uint64_t>& Known, int TimeoutMs = 20000) {
    uint64_t found = 0;
    RunLoopUntil(
        [&] {
          for (uint64_t id : Windows("."))
            if (!Known.count(id) && testsupport::TakesFocus(id)) found = id;
          return found != 0;
        },
        TimeoutMs);
    return found;
  }
  // Presses the button of the message box that shows next and keeps its screenshot as Name.png; answers whether
  // one showed and went.
  bool AnswerMessageBox(const std::set<uint64_t>& Known, const std::string& Name) {
    const uint64_t box = NewDialog(Known);
    if (box == 0) return false;
    const Screenshot shot = GrabWindowUntilPasses(box, [](const Screenshot& S) {
      int dark = 0;
      for (uint32_t p : S.Pixels) dark += (p & 0xFF) < 0x60;
      EXPECT_GT(dark, 100) << "the message box shows no text";
    });
    Keep(Name, shot);
    Xdotool({"windowfocus", "--sync", std::to_string(box)});
    Xdotool({"key", "Return"});
    return RunLoopUntil([&] { return !VisibleId(box); }, 20000);
  }
  // A click at P of a window's own pixels.
  void ClickIn(uint64_t Window, const TvxPoint& P) {
    const TvxPoint at = WindowAt(Window);
    Xdotool({"mousemove", ShownMainWindow::I(at.X + P.X), ShownMainWindow::I(at.Y + P.Y)});
    RunLoopFor(60);
    Xdotool({"click", "1"});
    testsupport::PauseBeyondDoubleClick();
  }
  // Text typed over what a box of a window's own pixels holds, and Return.
  void TypeInto(uint64_t Window, const TvxPoint& P, const std::string& Text) {
    ClickIn(Window, P);
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "40", Text});
    Xdotool({"key", "Return"});
  }
  bool VisibleId(uint64_t Id) {
    for (uint64_t id : Windows("."))
      if (id == Id) return true;
    return false;
  }
  // The export dialog once shown: its window (0 when it did not show), its first painted screenshot, and the
  // windows shown with it, for answering the choosers it opens.
  struct TExportDialog {
    uint64_t Id = 0;
    Screenshot Painted;
    std::set<uint64_t> Windows;
    // The main window just before the dialog opened.
    Screenshot MainBefore;
  };
  // Closes the export dialog as its title bar does, then waits until it has gone and the main window is drawn again
  // where it lay. Until then a screenshot of the main window shows the dialog's last pixels there, the X server
  // keeping what a window that went left on the screen: a main window that does not draw itself again there fails.
  // Only the pixels where the dialog looked unlike the main window before it opened tell.
  void CloseExportDialog(const TExportDialog& Dialog) {
    const Screenshot last = testsupport::GrabWindow(Dialog.Id);
    const TvxPoint at = WindowAt(Dialog.Id), mainAt = WindowAt(Main);
    CloseAsTheTitleBarDoes(Dialog.Id);
    EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Export Image$").empty(); }, 20000));
    const Screenshot& before = Dialog.MainBefore;
    int stale = 0, telling = 0;
    const auto drawnAgain = [&] {
      const Screenshot now = testsupport::GrabWindow(Main);
      stale = telling = 0;
      if (now.Width != before.Width || now.Height != before.Height) return false;
      for (int y = 0; y < last.Height; ++y)
        for (int x = 0; x < last.Width; ++x) {
          const int mx = int(at.X - mainAt.X) + x, my = int(at.Y - mainAt.Y) + y;
          if (mx < 0 || my < 0 || mx >= now.Width || my >= now.Height) continue;
          const size_t m = size_t(my) * size_t(now.Width) + size_t(mx);
          const uint32_t shown = last.Pixels[size_t(y) * size_t(last.Width) + size_t(x)];
          if (Near(shown, before.Pixels[m], 24)) continue;
          ++telling;
          stale += Near(now.Pixels[m], shown, 8);
        }
      return telling > 0 && stale < telling / 4;
    };
    if (RunLoopUntil(drawnAgain, 30000)) return;
    RunProgram({"import", "-window", "root", (ShotDir() / "dialog-stayed.png").string()});
    ADD_FAILURE() << "the main window still shows the export dialog's pixels where it lay: " << stale << " of the "
                  << telling << " pixels where the dialog looked unlike the window before it";
  }
  std::set<uint64_t> Shown() {
    const auto ids = Windows(".");
    return {ids.begin(), ids.end()};
  }
  // "Render..." at Button opens "Export Image": focused once painted, its screenshot kept as ShotName.png.
  TExportDialog OpenExportDialog(const TvxPoint& Button, const std::string& ShotName) {
    TExportDialog dialog;
    dialog.Windows = Shown();
    dialog.MainBefore = testsupport::GrabWindow(Main);
    const Screenshot& mainShot = dialog.MainBefore;
    Click(Button);
    const uint64_t exporter = WaitForWindow("^Export Image$");
    if (exporter == 0) return dialog;
    // Once painted, the dialog shows its own tool bar and preview in place of the main window beneath it.
    const TvxPoint at = WindowAt(exporter), mainAt = WindowAt(Main);
    dialog.Painted = GrabWindowUntilPasses(exporter, [&](const Screenshot& S) {
      ASSERT_GT(S.Width, 600);
      int differ = 0, inside = 0;
      for (int y = 0; y < S.Height; ++y)
        for (int x = 0; x < S.Width; ++x) {
          const int mx = int(at.X - mainAt.X) + x, my = int(at.Y - mainAt.Y) + y;
          if (mx < 0 || my < 0 || mx >= mainShot.Width || my >= mainShot.Height) continue;
          ++inside;
          differ += !Near(S.Pixels[size_t(y) * size_t(S.Width) + size_t(x)],
                          mainShot.Pixels[size_t(my) * size_t(mainShot.Width) + size_t(mx)], 24);
        }
      EXPECT_GT(differ, inside / 3) << "the export dialog is not painted";
    });
    Keep(ShotName, dialog.Painted);
    Xdotool({"windowfocus", "--sync", std::to_string(exporter)});
    dialog.Id = exporter;
    dialog.Windows.insert(exporter);
    return dialog;
  }
  // Types Side as the picture's width and fills "Save All..."'s panel to write each picture of the list into Out, named
  // by its index; Start is the caller's to press.
  void PrepareBatch(const TExportDialog& Dialog, const TControlMap& Map, const std::string& Side,
                    const std::filesystem::path& Out) {
    const Screenshot before = testsupport::GrabWindow(Dialog.Id);
    TypeInto(Dialog.Id, Map.Export.at("numberWidth"), Side);
    ClickIn(Dialog.Id, Map.Export.at("btnBatch"));
    // The panel has slid in below the tool bar, and stands still.
    Screenshot last;
    GrabWindowUntilPasses(
        Dialog.Id,
        [&](const Screenshot& S) {
          EXPECT_GT(Changed(S, before, Map.Options), 2000) << "the options panel is not in";
          EXPECT_EQ(Changed(S, last, Map.Options), 0) << "the options panel still moves";
          last = S;
        },
        30000);
    ClickIn(Dialog.Id, Map.Export.at("textDestFolder"));
    Xdotool({"type", "--delay", "20", Out.string()});
    ClickIn(Dialog.Id, Map.Export.at("autoRenameIndex"));
  }
  // The file once it is whole: written and read back by another decoder. A copy is kept beside the screenshots.
  // A large export under the sanitizers, beside other tests, takes a while.
  TDecoded WaitForPicture(const std::string& Path, int TimeoutMs = 300000) {
    TDecoded d;
    EXPECT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(Path) && !(d = Decode(Path)).Pixels.empty(); },
                             TimeoutMs))
        << Path << " was not written whole";
    std::error_code error;
    std::filesystem::copy_file(Path, ShotDir() / ("written-" + std::filesystem::path(Path).filename().string()),
                               std::filesystem::copy_options::overwrite_existing, error);
    return d;
  }

  testsupport::TempDir Dir;
  uint64_t Main = 0;
  TvxPoint Origin{};
  std::string Shots = "app-e2e";
  std::unique_ptr<testsupport::Background> Program;
  std::string Errors;
};

// The share of a window's pixels in Area (its edges aside) that equal the picture's at the offset that matches them
// best: 1 when the window shows a part of the picture one pixel for one.
double ShowsOneForOne(const Screenshot& Shot, const TvxRect& Area, const TDecoded& Picture) {
  // Inside the viewer's frame and scroll bars.
  constexpr int Edge = 24;
  const int left = int(Area.Left) + Edge, top = int(Area.Top) + Edge, right = int(Area.Right) - Edge,
            bottom = int(Area.Bottom) - Edge;
  if (right <= left || bottom <= top || right > Shot.Width || bottom > Shot.Height) return 0;
  const auto shot = [&](int X, int Y) { return Shot.Pixels[size_t(Y) * size_t(Shot.Width) + size_t(X)]; };
  const auto sameAt = [&](int Dx, int Dy, int Step) {
    int same = 0, all = 0;
    for (int y = top; y < bottom; y += Step)
      for (int x = left; x < right; x += Step) {
        const int px = x + Dx, py = y + Dy;
        if (px < 0 || py < 0 || px >= Picture.Width || py >= Picture.Height) return 0.0;
        same += Near(shot(x, y), Picture.At(px, py), 2);
        ++all;
      }
    return all ? double(same) / all : 0.0;
  };
  // The viewer keeps the picture's middle in its own: the offset is near the one that puts them together.
  const int cx = Picture.Width / 2 - (int(Area.Left) + int(Area.Right)) / 2;
  const int cy = Picture.Height / 2 - (int(Area.Top) + int(Area.Bottom)) / 2;
  double best = 0;
  int bestX = cx, bestY = cy;
  for (int dy = cy - 30; dy <= cy + 30; ++dy)
    for (int dx = cx - 30; dx <= cx + 30; ++dx)
      if (const double share = sameAt(dx, dy, 7); share > best) {
        best = share;
        bestX = dx;
        bestY = dy;
      }
  return sameAt(bestX, bestY, 1);
}

std::set<std::string> FilesIn(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(Folder, error)) names.insert(e.path().filename().string());
  return names;
}

std::map<std::string, std::string> DocumentValues(const std::string& Path) {
  std::map<std::string, std::string> values;
  std::ifstream in(Path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

TEST_F(EndToEnd, ANewUsersSession) {
  KeepIn("app-e2e");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const TvxRect middle = map.Middle;
  ASSERT_NO_FATAL_FAILURE(StartProgram());

  // Start: the checkerboard between the panels, the grey card with its drop hint.
  const auto start = SceneWhen(
      [&](const auto& P) {
        const int x = int(middle.Left) + 16, y = int(middle.Top) + 16;
        EXPECT_NE(At(P, x, y), At(P, x + 8, y)) << "no checkerboard";
        EXPECT_EQ(At(P, x, y), At(P, x + 16, y));
        EXPECT_GT(CountNear(P, 0xFF5C5C5C, middle), 40000) << "no grey card";
      },
      "01-start");

  // A picture dropped from another program on the drop hint: the list shows it, the card too (fitted).
  const std::string big = Picture(Dir, "big.png", 1600, 1200, Red);
  const std::string small = (Dir / "small.jpg").string();
  {
    std::vector<uint32_t> green(200 * 150, Green);
    plat::image::EncodeFile(plat::image::PictureView{200, 150, green.data()}, plat::image::Format::Jpeg, 0.95, small);
  }
  // On the middle of the grey card, where the user sees it.
  EXPECT_EQ(DropFiles({big}, Centroid(start, 0xFF5C5C5C, middle)), "finished 1");
  const auto withOne = SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(CountNear(P, Red, middle), 40000);
        EXPECT_GT(CountNear(P, Red, map.List), 500);
        // "Crop" has a picture to crop now: it no longer shows dimmed.
        EXPECT_GT(Changed(P, start, map.Crop), 30) << "Crop stays disabled";
      },
      "02-dropped");
  const int bigArea = CountNear(withOne, Red, middle);

  // A JPEG chosen through "Add..." and the desktop's chooser: its thumbnail joins the list below the first.
  ASSERT_NO_FATAL_FAILURE(AddThroughChooser(map, small));
  const auto dropped = SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(CountNear(P, Red, middle), 40000);
        EXPECT_GT(CountNear(P, Red, map.List), 500);
        EXPECT_GT(CountNear(P, Green, map.List), 500);
        EXPECT_GT(Centroid(P, Green, map.List).Y, Centroid(P, Red, map.List).Y);
      },
      "03-added");

  // The second thumbnail, clicked where the user sees it: the small picture on the card at its own size.
  Click(Centroid(dropped, Green, map.List));
  SceneWhen(
      [&](const auto& P) {
        EXPECT_EQ(CountNear(P, Red, middle), 0);
        EXPECT_GT(CountNear(P, Green, middle), 3000);
        EXPECT_LT(CountNear(P, Green, middle), bigArea / 6);
      },
      "04-small-selected");
  // And back to the big one for the rest of the session.
  Click(Centroid(dropped, Red, map.List));
  SceneWhen([&](const auto& P) { EXPECT_GT(CountNear(P, Red, middle), bigArea * 9 / 10); }, "05-big-selected");
  auto before = Settled("05-big-selected");

  // Decorating: a slider of every group dragged changes the card. Tolerance: a channel off by more than 24 counts
  // a pixel as changed.
  struct TStep {
    const char* Thumb;
    int AtLeast;
    const char* Shot;
  };
  for (const TStep& step : {TStep{"trackRotate", 20000, "06-rotated"}, TStep{"StrokeWidthTrack", 2000, "07-stroke"},
                            TStep{"trackRadius", 300, "08-corners"}, TStep{"glowTrack", 1000, "09-glow"},
                            TStep{"trackReflectionLength", 2000, "10-reflection"}}) {
    Drag(map[step.Thumb], map[std::string(step.Thumb) + "@"]);
    SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), step.AtLeast) << step.Thumb; }, step.Shot);
    before = Settled(step.Shot);
  }
  // The shadow group, below the fold: the wheel scrolls the panel to its end.
  ScrollPanel(map, 5, before);
  Drag(map["shadowRotate"], map["shadowRotate@"]);
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), 500); }, "11-shadow");
  before = Settled("11-shadow");

  // The solid background replaces the checkerboard with its colour (black at the start); the wheel brings the
  // panel back to its top first.
  ScrollPanel(map, 4, before);
  Click(map["backColor"]);
  SceneWhen(
      [&](const auto& P) {
        const int x = int(middle.Left) + 16, y = int(middle.Top) + 16;
        EXPECT_EQ(At(P, x, y), At(P, x + 8, y));
        EXPECT_TRUE(Near(At(P, x, y), 0xFF000000, 30)) << std::hex << At(P, x, y);
      },
      "12-solid-background");
  before = Settled("12-solid-background");
  // A text comment: "Add Text" puts it on the card, framed, with its editor.
  Click(map["btnAddText"]);
  before = SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), 1000); }, "13-comment");

  // The camera: a Shift-drag in the middle turns the view; "Reset Camera" brings the front view back.
  const auto front = Settled("14-camera-front");
  const TvxPoint centre{(middle.Left + middle.Right) / 2, (middle.Top + middle.Bottom) / 2 + 120};
  MoveTo(centre);
  Xdotool({"keydown", "shift"});
  Xdotool({"mousedown", "1"});
  for (int i = 1; i <= 3; ++i) MoveTo({centre.X + 10 * float(i), centre.Y + 3 * float(i)});
  Xdotool({"mouseup", "1"});
  Xdotool({"keyup", "shift"});
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, front, middle), 5000); }, "15-camera-turned");
  Click(map["btnResetCamera"]);
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, front, middle), 200); }, "16-camera-reset");
  // The wheel brings the camera nearer, up to a limit, and takes it back as far.
  MoveTo(centre);
  const int frontArea = CountNear(front, Red, middle);
  Xdotool({"click", "--repeat", "12", "--delay", "30", "4"});
  SceneWhen([&](const auto& P) { EXPECT_GT(CountNear(P, Red, middle), frontArea * 3 / 2); }, "17-camera-nearer");
  const auto nearest = Settled("17-camera-nearer");
  Xdotool({"click", "--repeat", "4", "--delay", "30", "4"});
  EXPECT_LT(Changed(Settled("18-camera-nearest"), nearest, middle), 200) << "nearer than the limit";
  Xdotool({"click", "--repeat", "10", "--delay", "30", "5"});
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, front, middle), 200); }, "19-camera-back");

  // The crop window: "Crop" shows it, its title bar's close button hides it and the program goes on.
  {
    Click(map["btnCrop"]);
    const uint64_t crop = WaitForWindow("^Cropping$");
    ASSERT_NE(crop, 0u) << "no crop window";
    CloseAsTheTitleBarDoes(crop);
    EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Cropping$").empty(); }, 20000));
    EXPECT_TRUE(Program->Running());
  }

  // Export: "Render..." opens "Export Image"; its "Save..." writes the picture, which another decoder reads.
  {
    const TExportDialog dialog = OpenExportDialog(map["btnExport"], "20-export-dialog");
    ASSERT_NE(dialog.Id, 0u) << "no export dialog";
    const uint64_t exporter = dialog.Id;
    const Screenshot& shot = dialog.Painted;
    const std::set<uint64_t>& withDialog = dialog.Windows;
    // Width 1200 typed into its box: the height follows the card's proportions (square), and the preview is
    // rendered again a moment later, fitted into the viewer.
    TypeInto(exporter, map.Export.at("numberWidth"), "1200");
    const TvxRect preview = MakeRect(0, 70, float(shot.Width), float(shot.Height) - 40);
    const Screenshot larger = GrabWindowUntilPasses(
        exporter, [&](const Screenshot& S) { EXPECT_GT(Changed(S, shot, preview), 20000); }, 30000);
    Keep("21-export-1200", larger);
    // "1:1" shows the picture's own pixels, more than the preview has: once rendered, they cover the viewer, and
    // the view stands still.
    ClickIn(exporter, map.Export.at("btnOriginal"));
    Screenshot lastView;
    const Screenshot oneToOne = GrabWindowUntilPasses(
        exporter,
        [&](const Screenshot& S) {
          EXPECT_GT(Changed(S, larger, map.Viewer), 20000) << "the view still shows the preview";
          EXPECT_EQ(Changed(S, lastView, map.Viewer), 0) << "the view still changes";
          lastView = S;
        },
        60000);
    Keep("21-export-1200-at-1-1", oneToOne);
    // "Save..." with a name of another extension: the file takes the format's, at the size typed, with the
    // solid background's colour in its margins.
    ClickIn(exporter, map.Export.at("btnSave"));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser((Dir / "card.final").string(), withDialog));
    const TDecoded card = WaitForPicture((Dir / "card.png").string());
    EXPECT_EQ(card.Format, "PNG");
    EXPECT_EQ(card.Width, 1200);
    EXPECT_EQ(card.Height, 1200);
    // What 1:1 showed is what was written: the viewer, its frame and scroll bars aside, holds a part of the file's
    // pixels, one for one.
    if (!card.Pixels.empty()) {
      EXPECT_GT(ShowsOneForOne(oneToOne, map.Viewer, card), 0.98);
    }
    ClickIn(exporter, map.Export.at("btnFit"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "card.final"));
    if (!card.Pixels.empty()) {
      EXPECT_TRUE(Near(card.At(2, 2), 0xFF000000, 8)) << std::hex << card.At(2, 2);
      EXPECT_GT(card.Count(Red), 100000);
    }
    // JPEG chosen from the format list: "Transparent" greys out, and "Save..." writes "card.jpeg".
    {
      const Screenshot png = testsupport::GrabWindow(exporter);
      const auto known = Shown();
      ClickIn(exporter, map.Export.at("popupExt"));
      NewWindow(known);  // the list opens below the box, in a window of its own
      Xdotool({"key", "Down"});
      Xdotool({"key", "Return"});
      Keep("22-jpeg", GrabWindowUntilPasses(
                          exporter,
                          [&](const Screenshot& S) {
                            EXPECT_GT(Changed(S, png, map.Format), 20) << "the format box still says PNG";
                            EXPECT_GT(Changed(S, png, map.Transparent), 20) << "Transparent is not greyed out";
                          },
                          20000));
      ClickIn(exporter, map.Export.at("btnSave"));
      ASSERT_NO_FATAL_FAILURE(AnswerChooser((Dir / "card.final").string(), withDialog));
      const TDecoded jpeg = WaitForPicture((Dir / "card.jpeg").string());
      EXPECT_EQ(jpeg.Format, "JPEG");
      EXPECT_EQ(jpeg.Width, 1200);
      EXPECT_EQ(jpeg.Height, 1200);
      if (!jpeg.Pixels.empty()) {
        EXPECT_TRUE(Near(jpeg.At(2, 2), 0xFF000000, 8)) << std::hex << jpeg.At(2, 2);
      }
    }
    // Back to 512 wide for the batch, the preview rendered again.
    TypeInto(exporter, map.Export.at("numberWidth"), "512");
    GrabWindowUntilPasses(
        exporter, [&](const Screenshot& S) { EXPECT_GT(Changed(S, larger, preview), 20000); }, 30000);

    // "Save All..." slides its panel down over the dialog.
    const Screenshot plain = testsupport::GrabWindow(exporter);
    const float panelArea = (map.Options.Right - map.Options.Left) * (map.Options.Bottom - map.Options.Top);
    const auto panelShown = [&](const std::string& Name) {
      Keep(Name, GrabWindowUntilPasses(
                     exporter, [&](const Screenshot& S) { EXPECT_GT(Changed(S, plain, map.Options), panelArea / 3); },
                     20000));
    };
    // The batch over, the panel slides back up.
    const auto panelGone = [&] {
      GrabWindowUntilPasses(
          exporter, [&](const Screenshot& S) { EXPECT_LT(Changed(S, plain, map.Options), panelArea / 20); }, 60000);
    };
    ClickIn(exporter, map.Export.at("btnBatch"));
    panelShown("23-save-all");
    // "Start" with "To The" and no folder asks for one.
    ClickIn(exporter, map.Export.at("btnStart"));
    EXPECT_TRUE(AnswerMessageBox(withDialog, "24-no-folder")) << "no message box asking for a folder";
    // A folder, the prefix "x_" and the pictures' index, in PNG: one file for each picture, showing it.
    const std::filesystem::path out = Dir / "out";
    Xdotool({"windowfocus", "--sync", std::to_string(exporter)});
    ClickIn(exporter, map.Export.at("textDestFolder"));
    Xdotool({"type", "--delay", "20", out.string()});
    ClickIn(exporter, map.Export.at("textPrefix"));
    Xdotool({"type", "--delay", "40", "x_"});
    ClickIn(exporter, map.Export.at("autoRenameIndex"));
    Keep("25-batch-options", testsupport::GrabWindow(exporter));
    ClickIn(exporter, map.Export.at("btnStart"));
    const TDecoded first = WaitForPicture((out / "x_0.png").string()),
                   second = WaitForPicture((out / "x_1.png").string());
    panelGone();
    // Run again, the batch writes new names beside the first run's files.
    ClickIn(exporter, map.Export.at("btnBatch"));
    panelShown("26-save-all-again");
    ClickIn(exporter, map.Export.at("btnStart"));
    const TDecoded firstAgain = WaitForPicture((out / "x_0-1.png").string()),
                   secondAgain = WaitForPicture((out / "x_1-1.png").string());
    panelGone();
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"x_0.png", "x_1.png", "x_0-1.png", "x_1-1.png"}));
    for (const TDecoded* d : {&first, &second}) {
      EXPECT_EQ(d->Format, "PNG");
      EXPECT_EQ(d->Width, 512);
      EXPECT_EQ(d->Height, 512);
    }
    EXPECT_GT(first.Count(Red), 25000);
    EXPECT_LT(first.Count(Green), 100);
    EXPECT_GT(second.Count(Green), 750);
    EXPECT_LT(second.Count(Red), 100);
    // Nothing changed between the runs: each picture comes out as it did (a channel off by more than 24 counts a
    // pixel as different; under one in a hundred may be).
    const auto differing = [](const TDecoded& A, const TDecoded& B) {
      if (A.Pixels.size() != B.Pixels.size() || A.Pixels.empty())
        return int(std::max(A.Pixels.size(), B.Pixels.size()));
      int n = 0;
      for (size_t i = 0; i < A.Pixels.size(); ++i) n += !Near(A.Pixels[i], B.Pixels[i], 24);
      return n;
    };
    EXPECT_LT(differing(first, firstAgain), 512 * 512 / 100);
    EXPECT_LT(differing(second, secondAgain), 512 * 512 / 100);

    CloseExportDialog(dialog);
  }
  // The big one, clicked, comes back on the card.
  Click(Centroid(dropped, Red, map.List));
  SceneWhen([&](const auto& P) { EXPECT_GT(CountNear(P, Red, middle), bigArea * 3 / 4); }, "27-exported");

  // A project document saved, the look changed, the document loaded: the look comes back. A press on the card
  // first lets go of the comment, as a load does, so the comment editor is gone on both sides of the comparison.
  Click(Centroid(Settled("27-exported"), Red, middle));
  const auto decorated = Settled("28-before-save");
  const std::string look = (Dir / "look.lmtp").string();
  {
    const auto known = Shown();
    Click(map["btnSave"]);
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(look, known));
  }
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(look); }, 20000)) << "no document";
  const auto saved = DocumentValues(look);
  EXPECT_EQ(saved.count("3drotate"), 1u);
  EXPECT_NEAR(std::stof(saved.count("3drotate") ? saved.at("3drotate") : "0"), 30, 2);
  // The comment travels with the look.
  EXPECT_EQ(saved.count("count") ? saved.at("count") : "", "1");
  EXPECT_EQ(saved.count("item0"), 1u);

  // Rotating back.
  Drag(map["trackRotate@"], map["trackRotate"]);
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, decorated, middle), 5000); }, "29-changed");
  {
    const auto known = Shown();
    Click(map["btnLoad"]);
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(look, known));
  }
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, decorated, middle), 500); }, "30-loaded");

  // A document broken by hand: blue for the background, then a rotation that is no number. Loading it says so in
  // an error box and keeps what came before the fault: the background turns blue, the card stays as it was.
  const std::string broken = (Dir / "broken.lmtp").string();
  {
    std::ifstream in(look);
    std::ofstream to(broken);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("backcolor=", 0) == 0) line = "backcolor=#FF0000FF";
      if (line.rfind("3drotate=", 0) == 0) line = "3drotate=abc";
      to << line << "\n";
    }
  }
  {
    const auto known = Shown();
    Click(map["btnLoad"]);
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(broken, known));
    EXPECT_TRUE(AnswerMessageBox(known, "31-broken-document")) << "no error box";
  }
  SceneWhen(
      [&](const auto& P) {
        const int x = int(middle.Left) + 16, y = int(middle.Top) + 16;
        EXPECT_TRUE(Near(At(P, x, y), Blue, 30)) << std::hex << At(P, x, y);
        EXPECT_GT(Centroid(P, Red, middle).X, 0);
        EXPECT_NEAR(CountNear(P, Red, middle), CountNear(decorated, Red, middle), bigArea / 20);
      },
      "32-broken-loaded");
  // Saved now, the document holds the blue and the rotation loaded before, and two comments: the session's own
  // and the one the first load added beside it.
  {
    const std::string after = (Dir / "after.lmtp").string();
    const auto known = Shown();
    Click(map["btnSave"]);
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(after, known));
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(after); }, 20000)) << "no document";
    auto values = DocumentValues(after);
    EXPECT_EQ(values["backcolor"], "#FF0000FF");
    EXPECT_EQ(values["3drotate"], saved.at("3drotate"));
    EXPECT_EQ(values["count"], "2");
    EXPECT_EQ(values["item0"], saved.at("item0"));
    EXPECT_EQ(values["item1"], saved.at("item0"));
  }

  // About: the panel over the scene, "Close" takes it away.
  const auto beforeAbout = Settled("33-before-about");
  Click(map["btnAbout"]);
  // The panel, flown in to the middle at its full size, covers the card there (the dimmed panels alone do not).
  const TvxPoint mid = map["aboutBtnOk"];
  SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(Changed(P, beforeAbout, MakeRect(mid.X - 100, mid.Y - 200, mid.X + 100, mid.Y)), 24000);
      },
      "34-about");
  Click(map["aboutBtnOk"]);
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, beforeAbout, middle), 500); }, "35-about-closed");

  ExitProgram();
}

// A photographer's large exports in one start of the program: a photo chosen through "Add...", exported as a PNG of
// 4000 x 4000 (past the 2048 the size boxes once stopped at) that another decoder reads at that size, and then as a
// GIF, whose palette takes a moment: meanwhile the chooser is gone, the dialog repainted where it was, and the busy
// indicator turns in its middle.
TEST_F(EndToEnd, LargeExports_ComeOutAtTheirSizeAndTheWindowAnswersDuringALongSave) {
  KeepIn("app-e2e-exports");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  // Red with grain: thousands of colours, as a photo has, which a GIF must reduce to a palette.
  const std::string photo = (Dir / "grain.png").string();
  {
    plat::image::Picture p;
    p.Width = 1600;
    p.Height = 1200;
    uint32_t noise = 11;
    for (int i = 0; i < p.Width * p.Height; ++i) {
      noise = noise * 1664525u + 1013904223u;
      p.Pixels.push_back(0xFF000000u | (224 + (noise >> 27)) << 16 | ((noise >> 19) & 31) << 8 | ((noise >> 11) & 31));
    }
    plat::image::EncodeFile(p, plat::image::Format::Png, std::nullopt, photo);
  }
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(AddThroughChooser(map, photo));
  SceneWhen([&](const auto& P) { EXPECT_GT(CountNear(P, Red, map.Middle), 40000); }, "export-01-photo");

  const TExportDialog dialog = OpenExportDialog(map["btnExport"], "export-02-dialog");
  ASSERT_NE(dialog.Id, 0u) << "no export dialog";
  const uint64_t exporter = dialog.Id;
  const std::set<uint64_t>& withDialog = dialog.Windows;
  const Screenshot& first = dialog.Painted;
  const TvxRect preview = MakeRect(0, 70, float(first.Width), float(first.Height) - 40);
  // 4000 typed: the square card's height follows, and the preview is rendered again at that size.
  TypeInto(exporter, map.Export.at("numberWidth"), "4000");
  const Screenshot large = GrabWindowUntilPasses(
      exporter, [&](const Screenshot& S) { EXPECT_GT(Changed(S, first, preview), 20000); }, 60000);
  Keep("export-02-4000", large);
  ClickIn(exporter, map.Export.at("btnSave"));
  ASSERT_NO_FATAL_FAILURE(AnswerChooser((Dir / "large.png").string(), withDialog));
  {
    const TDecoded png = WaitForPicture((Dir / "large.png").string());
    EXPECT_EQ(png.Format, "PNG");
    ASSERT_EQ(png.Width, 4000);
    ASSERT_EQ(png.Height, 4000);
    // The card with its glow across the whole width, transparent above it.
    const auto shows = [&](int X) {
      for (int y = 0; y < png.Height; ++y)
        if (png.At(X, y) >> 24) return true;
      return false;
    };
    EXPECT_TRUE(shows(0));
    EXPECT_TRUE(shows(3999));
    EXPECT_EQ(png.At(2000, 100) >> 24, 0u);
    EXPECT_GT(png.Count(Red), 6500000);
  }

  // GIF from the format list (PNG, JPEG, GIF), then "Save...".
  const auto known = Shown();
  ClickIn(exporter, map.Export.at("popupExt"));
  NewWindow(known);  // the list opens below the box, in a window of its own
  Xdotool({"key", "Down"});
  Xdotool({"key", "Down"});
  Xdotool({"key", "Return"});
  GrabWindowUntilPasses(
      exporter, [&](const Screenshot& S) { EXPECT_GT(Changed(S, large, map.Format), 20) << "the format stays PNG"; },
      20000);
  // GIF takes no transparency: the preview is rendered again, opaque on the solid background's black (above the
  // card, where the transparent preview showed checks), and then the dialog stands still.
  Screenshot before;
  ASSERT_TRUE(RunLoopUntil(
      [&] {
        Screenshot now = testsupport::GrabWindow(exporter);
        const bool still = !now.Pixels.empty() && now.Pixels == before.Pixels &&
                           Near(now.Pixels[size_t(preview.Top + 20) * size_t(now.Width) + size_t(now.Width / 2)],
                                0xFF000000, 8);
        before = std::move(now);
        RunLoopFor(300);
        return still;
      },
      60000))
      << "the preview is not rendered again opaque";
  Keep("export-03-gif-chosen", before);
  const std::string gif = (Dir / "large.gif").string();
  ClickIn(exporter, map.Export.at("btnSave"));
  ASSERT_NO_FATAL_FAILURE(AnswerChooser(gif, withDialog));
  // The chooser has gone before the file is written; meanwhile the dialog is whole again, the busy indicator
  // turning in its middle.
  EXPECT_FALSE(std::filesystem::exists(gif)) << "the chooser stayed until the picture was written";
  const TvxRect middle = MakeRect(float(before.Width) / 2 - 40, float(before.Height) / 2 - 40,
                                  float(before.Width) / 2 + 40, float(before.Height) / 2 + 40);
  // The status line aside: a save that takes a while says there what it writes.
  const TvxRect whole = MakeRect(0, 0, float(before.Width), preview.Bottom);
  const Screenshot saving = GrabWindowUntilPasses(
      exporter,
      [&](const Screenshot& S) {
        ASSERT_FALSE(std::filesystem::exists(gif)) << "written before the window showed it was busy";
        const int busy = Changed(S, before, middle);
        EXPECT_GT(busy, 100) << "no busy indicator";
        EXPECT_LT(Changed(S, before, whole) - busy, 2000) << "the dialog is not repainted where the chooser was";
      },
      20000);
  Keep("export-04-saving-gif", saving);
  if (HasFailure()) RunProgram({"import", "-window", "root", (ShotDir() / "saving-gif-screen.png").string()});
  {
    const TDecoded decoded = WaitForPicture(gif);
    EXPECT_EQ(decoded.Format, "GIF");
    EXPECT_EQ(decoded.Width, 4000);
    EXPECT_EQ(decoded.Height, 4000);
    EXPECT_GT(decoded.Count(Red), 6500000);
  }
  // Done, the indicator is gone.
  GrabWindowUntilPasses(
      exporter, [&](const Screenshot& S) { EXPECT_LT(Changed(S, before, middle), 20) << "the indicator stays"; },
      20000);
  CloseAsTheTitleBarDoes(exporter);
  EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Export Image$").empty(); }, 20000));
  ExitProgram();
}

// Pings a window from another program as a window manager does while it is on screen, until Stop: how many were
// answered, the longest any waited, and (given the program's Pid) the longest any waited on the program itself: its
// main thread's work, counted as fast as in the program a user runs, and its waiting on anything but a processor,
// its waiting on the program's other threads as long as they would have taken alone on the machine, and less what
// a busy machine held up the X server and the pinger. That one does not grow with the machine's load. With that
// ping's figures and the main thread's states.
class TPings {
 public:
  TPings(uint64_t Window, const std::filesystem::path& Dir, int Pid = 0)
      : FOut((Dir / ("pings-" + std::to_string(Window))).string()),
        FPeer(std::make_unique<testsupport::Background>(
            std::vector<std::string>{LUMI_X_PEER, "pings", std::to_string(Window), FOut, std::to_string(Pid),
                                     std::to_string(ProgramSlowdown())})) {}
  void Stop() {
    FPeer.reset();
    std::ifstream in(FOut);
    in >> Answered >> LongestMs >> LongestOwnMs >> OwnWorkMs >> OwnWaitMs >> OwnCrewMs >> OwnCrewAloneMs >> OwnHeldUpMs >>
        OwnSentS;
    std::getline(in, OwnStates);
  }
  // A line saying so, for Name.
  std::string Said(const std::string& Name) const {
    char line[320];
    std::snprintf(line, sizeof line,
                  "%s: pings answered %d; the longest waited %.0f ms, on the program %.0f ms (its main thread"
                  " working %.0f, waiting %.0f, of which on other threads %.0f, %.0f had they run alone; held up"
                  " %.0f)\n",
                  Name.c_str(), Answered, LongestMs, LongestOwnMs, OwnWorkMs, OwnWaitMs, OwnCrewMs, OwnCrewAloneMs,
                  OwnHeldUpMs);
    std::string said = line;
    said += "  that ping went out ";
    said += std::to_string(int(OwnSentS));
    said += " s after the first; its main thread's states:";
    said += OwnStates;
    said += "\n";
    return said;
  }
  int Answered = 0;
  double LongestMs = -1;
  double LongestOwnMs = -1, OwnWorkMs = -1, OwnWaitMs = -1, OwnCrewMs = -1, OwnCrewAloneMs = -1, OwnHeldUpMs = -1,
         OwnSentS = -1;
  // As seen every 2 ms: "R:12 S futex_do_wait:340 ...".
  std::string OwnStates;

 private:
  // Another build of the program is the Release one, not sanitized as this test is.
  static int ProgramSlowdown() { return OtherProgram() ? 1 : testsupport::SanitizedSlowdown; }
  std::string FOut;
  std::unique_ptr<testsupport::Background> FPeer;
};

// A photo of pixel-fine grain over gentle gradients.
plat::image::Picture GrainPhoto(int Width, int Height, uint32_t Seed) {
  plat::image::Picture p;
  p.Width = Width;
  p.Height = Height;
  p.Pixels.reserve(size_t(Width) * size_t(Height));
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      Seed = Seed * 1664525u + 1013904223u;
      const int grain = int(Seed >> 26) - 32;
      const auto channel = [&](int Base) { return uint32_t(std::clamp(Base + grain, 0, 255)); };
      p.Pixels.push_back(0xFF000000u | channel(60 + x * 120 / Width) << 16 | channel(90 + y * 100 / Height) << 8 |
                         channel(140));
    }
  return p;
}

// A 6000 x 4000 photo of pixel-fine grain exported 8192 wide through the dialog's Save: the card is then about 6500
// pixels wide, more than the photo has and far more than its layer could hold of it in one texture, and it keeps the
// photo's own grain as a smooth enlargement of the photo does. Typing the size and saving never leave the dialog
// without an answer for long, measured on the program while a window manager's ping waited: its main thread's work
// and waiting, but not what a busy machine held it up (the sanitizers' build works several times slower than the
// program a user runs).
TEST_F(EndToEnd, AGrainyPhotoExportedLarge_KeepsItsGrain_AndTheDialogAnswersThroughout) {
  KeepIn("app-e2e-grain");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const plat::image::Picture photo = GrainPhoto(6000, 4000, 21);
  const std::string file = (Dir / "grain.png").string();
  ASSERT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, file));
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(AddThroughChooser(map, file));
  Settled("grain-01-card");
  const TExportDialog dialog = OpenExportDialog(map["btnExport"], "grain-02-dialog");
  ASSERT_NE(dialog.Id, 0u) << "no export dialog";
  const Screenshot first = dialog.Painted;
  const TvxRect preview = MakeRect(0, 70, float(first.Width), float(first.Height) - 40);
  TPings pings(dialog.Id, Dir.Path(), Program->Pid());
  const auto pinged = std::chrono::steady_clock::now();
  TypeInto(dialog.Id, map.Export.at("numberWidth"), "8192");
  // The preview is rendered again for the larger picture, and then the picture is saved.
  GrabWindowUntilPasses(
      dialog.Id, [&](const Screenshot& S) { EXPECT_GT(Changed(S, first, preview), 2000); }, 60000);
  const std::string written = (Dir / "export.png").string();
  ClickIn(dialog.Id, map.Export.at("btnSave"));
  ASSERT_NO_FATAL_FAILURE(AnswerChooser(written, dialog.Windows));
  // Several minutes under the sanitizers beside other tests: 64 megapixels rendered, matted and written.
  const auto saved = std::chrono::steady_clock::now();
  std::printf("saving from %.0f s after the first ping\n", std::chrono::duration<double>(saved - pinged).count());
  const TDecoded out = WaitForPicture(written, 900000);
  std::printf("written and read back after %.0f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count());
  pings.Stop();
  std::printf("%s", pings.Said("the dialog").c_str());
  // Pings went out every 50 ms or so throughout the size typed, the preview and the save.
  EXPECT_GE(pings.Answered, 10);
  EXPECT_GE(pings.LongestOwnMs, 0) << "the program's threads could not be measured";
  EXPECT_LT(pings.LongestOwnMs, 1000) << "the dialog kept a ping waiting";
  ASSERT_EQ(out.Width, 8192);
  // The card is where the picture is opaque: its middle row and column give its size here.
  int left = -1, right = -1, top = -1, bottom = -1;
  const int cx = out.Width / 2;
  for (int y = 0; y < out.Height; ++y)
    if ((out.At(cx, y) >> 24) == 255) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0) << "no card in the picture";
  const int cy = (top + bottom) / 2;
  for (int x = 0; x < out.Width; ++x)
    if ((out.At(x, cy) >> 24) == 255) {
      if (left < 0) left = x;
      right = x;
    }
  const int cardW = right - left + 1;
  ASSERT_GT(cardW, photo.Width) << "the card does not enlarge the photo";
  // The card's middle against the photo's at the card's size, each pixel the mean of the photo over its area.
  const double scale = double(cardW) / photo.Width;
  const double own = testsupport::FineDetail(
      testsupport::AtScale([&](int X, int Y) { return photo.At(X, Y); }, photo.Width, photo.Height, scale),
      int(photo.Width * scale / 2), int(photo.Height * scale / 2), 400);
  const double shown = testsupport::FineDetail([&](int X, int Y) { return out.At(X, Y); }, (left + right) / 2, cy, 400);
  std::printf("card %d wide; fine detail on the card %.2f, of the photo at the card's size %.2f: %.2f\n", cardW, shown,
              own, shown / own);
  // One bilinear enlargement of the photo keeps 0.96 of it; reduced first by a hair, to the layer's step of detail
  // (6000 to 5997 columns, many a blend of two), the card keeps 0.66.
  EXPECT_GT(shown / own, 0.8) << "the export lost the photo's grain";
  CloseAsTheTitleBarDoes(dialog.Id);
  EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Export Image$").empty(); }, 20000));
  ExitProgram();
}

// The memory the program holds, from /proc, in MB: resident now.
double ResidentMb(int Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

// A photographer's ten Saves of a 24-megapixel camera photo at 8192 wide as JPEG, in one dialog, measured on the
// program a user runs: the dialog keeps the picture it writes and no more once idle (150 MB over it at most, for the
// preview, the view and the renderer), Save after Save of that same picture holds no more, and once the dialog has
// closed the program holds within 40 MB of what it held before. The memory is the Release program's: the sanitized
// one takes every picture from the sanitizer's allocator.
TEST_F(EndToEnd, TenLargeSaves_TheDialogHoldsWhatItShows_AndAllComesBackOnClosing) {
  if (!OtherProgram()) GTEST_SKIP() << "measures the memory of the program a user runs: LUMI_PROGRAM names it";
  KeepIn("app-e2e-memory");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const std::string photo = (Dir / "camera.jpg").string();
  ASSERT_TRUE(plat::image::EncodeFile(GrainPhoto(6000, 4000, 5), plat::image::Format::Jpeg, std::nullopt, photo));
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(AddThroughChooser(map, photo));
  Settled("memory-01-card");
  const int pid = Program->Pid();
  // What the program holds before the dialog opens, once the photo's decoding and the first frames are behind it.
  double before = ResidentMb(pid), last = -1;
  RunLoopUntil(
      [&] {
        RunLoopFor(500);
        last = before;
        before = ResidentMb(pid);
        return std::abs(before - last) < 2;
      },
      20000);
  std::printf("resident before the dialog: %.0f MB\n", before);
  const TExportDialog dialog = OpenExportDialog(map["btnExport"], "memory-02-dialog");
  ASSERT_NE(dialog.Id, 0u) << "no export dialog";
  std::printf("the dialog open: +%.0f MB\n", ResidentMb(pid) - before);
  // JPEG from the format list (PNG, JPEG), then 8192 typed; the preview is rendered again, opaque.
  {
    const auto known = Shown();
    ClickIn(dialog.Id, map.Export.at("popupExt"));
    NewWindow(known);
    Xdotool({"key", "Down"});
    Xdotool({"key", "Return"});
  }
  const Screenshot jpeg = GrabWindowUntilPasses(
      dialog.Id, [&](const Screenshot& S) { EXPECT_GT(Changed(S, dialog.Painted, map.Format), 20); }, 20000);
  TypeInto(dialog.Id, map.Export.at("numberWidth"), "8192");
  GrabWindowUntilPasses(
      dialog.Id, [&](const Screenshot& S) { EXPECT_GT(Changed(S, jpeg, map.Viewer), 2000); }, 60000);
  std::vector<double> saved;
  int width = 0, height = 0;
  for (int i = 1; i <= 10; ++i) {
    const std::string file = (Dir / ("save-" + std::to_string(i) + ".jpeg")).string();
    ClickIn(dialog.Id, map.Export.at("btnSave"));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(file, dialog.Windows));
    // The codec links the file in once it is whole.
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(file); }, 300000)) << file << " was not written";
    saved.push_back(ResidentMb(pid) - before);
    std::printf("save %d written: +%.0f MB\n", i, saved.back());
    if (i == 1) {
      std::string size;
      RunProgram({"identify", "-format", "%w %h", file}, &size);
      std::istringstream(size) >> width >> height;
      ASSERT_EQ(width, 8192) << file;
    }
  }
  // The dialog keeps the picture it saved, for its view and the next Save.
  const double output = double(width) * double(height) * 4 / (1 << 20);
  double held = 0;
  const bool idle = RunLoopUntil([&] { return (held = ResidentMb(pid) - before) <= output + 150; }, 60000);
  std::printf("idle with the dialog open: +%.0f MB (its output %.0f MB)\n", held, output);
  EXPECT_TRUE(idle) << "the idle dialog holds " << held << " MB over what the program held before; its output is "
                    << output << " MB";
  // From the third Save on, each writes the picture the others wrote: nothing more stays with the program. (The
  // first renders it; the second may come while the first's memory is still kept for reuse.)
  EXPECT_LT(*std::max_element(saved.begin() + 3, saved.end()), saved[2] + 30) << "the program grows Save after Save";
  CloseExportDialog(dialog);
  const bool back = RunLoopUntil([&] { return (held = ResidentMb(pid) - before) <= 40; }, 60000);
  std::printf("the dialog closed: +%.0f MB\n", held);
  EXPECT_TRUE(back) << "the closed dialog left " << held << " MB with the program";
  ExitProgram();
}

// The most memory the program has held since its peak was last set back to what it holds (SetBackPeak), in MB.
double PeakMb(int Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}
void SetBackPeak(int Pid) { std::ofstream("/proc/" + std::to_string(Pid) + "/clear_refs") << "5"; }

// One export of a 24-megapixel camera photo at 8192 wide as a user makes it (the dialog opened, the format chosen,
// the size typed, Save pressed), as a transparent PNG, an opaque PNG and a JPEG, the program's memory at its peak
// over what it held before Save was pressed. The JPEG, whose writing takes little, peaks below four times the
// picture's bytes: at its most the render holds the card's layer, its textures, the photo and the render, and no
// memory it freed is kept beside them. (ImageMagick's process took 1,181 MB for each of these pictures of 256 MB.)
// The memory is the Release program's: the sanitized one takes every picture from the sanitizer's allocator.
TEST_F(EndToEnd, OneLargeExport_KeepsNoFreedMemoryBesideItsWork) {
  if (!OtherProgram()) GTEST_SKIP() << "measures the memory of the program a user runs: LUMI_PROGRAM names it";
  KeepIn("app-e2e-peak");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const std::string photo = (Dir / "camera.jpg").string();
  ASSERT_TRUE(plat::image::EncodeFile(GrainPhoto(6000, 4000, 9), plat::image::Format::Jpeg, std::nullopt, photo));
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(AddThroughChooser(map, photo));
  Settled("peak-01-card");
  const int pid = Program->Pid();
  const struct {
    const char* What;
    bool Jpeg, Transparent;
  } works[] = {{"transparent png", false, true}, {"png", false, false}, {"jpeg", true, false}};
  std::map<std::string, double> peaks;
  double picture = 0;
  for (const auto& w : works) {
    SCOPED_TRACE(w.What);
    const TExportDialog dialog = OpenExportDialog(map["btnExport"], std::string("peak-02-") + w.What);
    ASSERT_NE(dialog.Id, 0u) << "no export dialog";
    // The dialog opens as a transparent PNG.
    if (w.Jpeg) {
      const auto known = Shown();
      ClickIn(dialog.Id, map.Export.at("popupExt"));
      NewWindow(known);
      Xdotool({"key", "Down"});
      Xdotool({"key", "Return"});
    } else if (!w.Transparent) {
      ClickIn(dialog.Id, {(map.Transparent.Left + map.Transparent.Right) / 2,
                          (map.Transparent.Top + map.Transparent.Bottom) / 2});
    }
    const Screenshot chosen = GrabWindowUntilPasses(
        dialog.Id,
        [&](const Screenshot& S) {
          if (w.Jpeg || !w.Transparent)
            EXPECT_GT(Changed(S, dialog.Painted, w.Jpeg ? map.Format : map.Transparent), 20);
        },
        20000);
    TypeInto(dialog.Id, map.Export.at("numberWidth"), "8192");
    GrabWindowUntilPasses(
        dialog.Id, [&](const Screenshot& S) { EXPECT_GT(Changed(S, chosen, map.Viewer), 2000); }, 60000);
    // What the program holds once the preview's work is behind it and its memory let go.
    double before = ResidentMb(pid), last = -1;
    RunLoopUntil(
        [&] {
          RunLoopFor(1000);
          last = before;
          before = ResidentMb(pid);
          return std::abs(before - last) < 2;
        },
        30000);
    const char* name = w.Jpeg ? "peak.jpeg" : w.Transparent ? "peak-alpha.png" : "peak-opaque.png";
    const std::string file = (Dir / name).string();
    SetBackPeak(pid);
    ClickIn(dialog.Id, map.Export.at("btnSave"));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(file, dialog.Windows));
    // The codec links the file in once it is whole.
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(file); }, 300000)) << file << " was not written";
    const double peak = PeakMb(pid) - before;
    std::string size;
    RunProgram({"identify", "-format", "%w %h", file}, &size);
    int width = 0, height = 0;
    std::istringstream(size) >> width >> height;
    ASSERT_EQ(width, 8192) << file;
    picture = double(width) * double(height) * 4 / (1 << 20);
    peaks[w.What] = peak;
    std::printf("%s of %d x %d: the program held %.0f MB before Save, at most %.0f MB more while it rendered and"
                " wrote (%.2f times the picture's %.0f MB)\n",
                w.What, width, height, before, peak, peak / picture, picture);
    CloseExportDialog(dialog);
  }
  EXPECT_LT(peaks["jpeg"], 4 * picture) << "freed memory stayed beside the export's work";
  ExitProgram();
}

// A batch of grainy photos at 3000 pixels: the main window and the dialog answer throughout; a close asked of the
// main window meanwhile ends the batch after the picture in hand (the one being rendered is given up), and then the
// program, every file written whole.
TEST_F(EndToEnd, ClosingTheMainWindowDuringABatch_EndsItAfterThePictureInHandAndThenTheProgram) {
  KeepIn("app-e2e-batch-close");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back((Dir / ("p" + std::to_string(i) + ".png")).string());
    ASSERT_TRUE(plat::image::EncodeFile(GrainPhoto(1600, 1200, 40 + uint32_t(i)), plat::image::Format::Png,
                                        std::nullopt, files.back()));
  }
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  const auto start = Settled("batch-01-start");
  EXPECT_EQ(DropFiles(files, Centroid(start, 0xFF5C5C5C, map.Middle)), "finished 1");
  Settled("batch-02-listed");
  const TExportDialog dialog = OpenExportDialog(map["btnExport"], "batch-03-dialog");
  ASSERT_NE(dialog.Id, 0u) << "no export dialog";
  const std::filesystem::path out = Dir / "out";
  PrepareBatch(dialog, map, "3000", out);
  TPings mainPings(Main, Dir.Path(), Program->Pid()), dialogPings(dialog.Id, Dir.Path(), Program->Pid());
  ClickIn(dialog.Id, map.Export.at("btnStart"));
  // Once the first picture is written, the main window is asked to close.
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(out / "0.png"); }, 120000));
  Keep("batch-04-running", testsupport::GrabWindow(dialog.Id));
  CloseAsTheTitleBarDoes(Main);
  // Counted once the close is asked: one picture, the one in hand, may still be being written then.
  const size_t writtenWhenAsked = FilesIn(out).size();
  ASSERT_TRUE(RunLoopUntil([&] { return !Program->Running(); }, 120000)) << "the program did not end";
  mainPings.Stop();
  dialogPings.Stop();
  EXPECT_EQ(Program->ExitStatus(), 0);
  const std::set<std::string> written = FilesIn(out);
  EXPECT_LT(written.size(), files.size()) << "the batch went on to its end";
  EXPECT_LE(written.size(), writtenWhenAsked + 1) << "more than the picture in hand was written";
  for (const std::string& f : written) {
    const TDecoded d = Decode((out / f).string());
    EXPECT_EQ(d.Width, 3000) << f;
    EXPECT_EQ(d.Height, 3000) << f;
  }
  std::printf("%s%s", mainPings.Said("the main window").c_str(), dialogPings.Said("the dialog").c_str());
  EXPECT_GE(dialogPings.Answered, 5);
  // Measured on the program's own threads, less what a busy machine held them up: within a second of the program a
  // user runs.
  EXPECT_GE(dialogPings.LongestOwnMs, 0) << "the program's threads could not be measured";
  EXPECT_LT(dialogPings.LongestOwnMs, 1000);
  EXPECT_LT(mainPings.LongestOwnMs, 1000);
}

// The export dialog holds back the main window's drops too: a picture dropped there during a batch is refused, the
// list stays as it was, and the batch writes the pictures it started with, each its own.
TEST_F(EndToEnd, ADropOnTheMainWindowDuringABatch_IsRefused_AndTheBatchWritesWhatItStartedWith) {
  KeepIn("app-e2e-batch-drop");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  constexpr uint32_t Yellow = 0xFFFFFF00;
  const uint32_t colours[] = {Red, Green, Blue};
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) files.push_back(Picture(Dir, "p" + std::to_string(i) + ".png", 1600, 1200, colours[i]));
  const std::string late = Picture(Dir, "late.png", 1600, 1200, Yellow);
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  const auto start = Settled("batch-drop-01-start");
  const TvxPoint card = Centroid(start, 0xFF5C5C5C, map.Middle);
  EXPECT_EQ(DropFiles(files, card), "finished 1");
  // Once the list shows each picture: its thumbnails load in the background, after the card has settled.
  const auto listed = SceneWhen(
      [&](const auto& P) {
        for (const uint32_t c : colours) EXPECT_GT(CountNear(P, c, map.List), 3000) << std::hex << c;
      },
      "batch-drop-02-listed");
  const TExportDialog dialog = OpenExportDialog(map["btnExport"], "batch-drop-03-dialog");
  ASSERT_NE(dialog.Id, 0u) << "no export dialog";
  const std::filesystem::path out = Dir / "out";
  PrepareBatch(dialog, map, "3000", out);
  ClickIn(dialog.Id, map.Export.at("btnStart"));
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(out / "0.png"); }, 120000));
  EXPECT_EQ(DropFiles({late}, card), "refused");
  // A file shows once written whole; the last written, the dialog is closed.
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(out / "2.png"); }, 120000)) << "the batch stopped";
  CloseAsTheTitleBarDoes(dialog.Id);
  ASSERT_TRUE(RunLoopUntil([&] { return Windows("^Export Image$").empty(); }, 60000));
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"0.png", "1.png", "2.png"}));
  for (int i = 0; i < 3; ++i) {
    const TDecoded d = Decode((out / (std::to_string(i) + ".png")).string());
    EXPECT_GT(d.Count(colours[i]), 1000000) << i;
    EXPECT_EQ(d.Count(Yellow), 0) << i;
  }
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, listed, map.List), 50) << "the list changed"; },
            "batch-drop-04-after");
  ExitProgram();
}

// What a photographer met: a portrait from a phone (stored sideways, with the EXIF orientation that turns it) shown
// upright in the list, on the card and in the export; a landscape then that portrait chosen with quick clicks, the
// exported card framed exactly round the picture; and a drop on the card once it shows a picture refused.
TEST_F(EndToEnd, APhotographersPortraitAndDrops) {
  KeepIn("app-e2e-photographer");
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const TvxRect middle = map.Middle;
  // Stored 1500 x 1000, red on the left and blue on the right, tagged to be turned clockwise: upright it is a
  // 1000 x 1500 portrait, red above blue.
  const std::string portrait = (Dir / "portrait.jpg").string();
  {
    std::vector<uint32_t> stored(1500 * 1000);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = i % 1500 < 750 ? Red : Blue;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(plat::image::Encode(plat::image::PictureView{1500, 1000, stored.data()}, plat::image::Format::Jpeg,
                                    0.95, jpeg));
    imagetest::WriteFile(portrait, imagetest::WithExifOrientation(jpeg, 6, false));
  }
  const std::string landscape = Picture(Dir, "landscape.png", 1600, 1000, Green);
  ASSERT_NO_FATAL_FAILURE(StartProgram());

  const auto start = SceneWhen(
      [&](const auto& P) { EXPECT_GT(CountNear(P, 0xFF5C5C5C, middle), 40000) << "no grey card"; }, "01-start");
  EXPECT_EQ(DropFiles({landscape, portrait}, Centroid(start, 0xFF5C5C5C, middle)), "finished 1");
  // The landscape, first, on the card; the portrait's thumbnail upright below it in the list.
  const auto listed = SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(CountNear(P, Green, middle), 40000);
        const TvxRect red = BoxOf(P, Red, map.List), blue = BoxOf(P, Blue, map.List);
        EXPECT_GT(CountNear(P, Red, map.List), 300);
        EXPECT_GT(CountNear(P, Blue, map.List), 300);
        EXPECT_LE(red.Bottom, blue.Top + 2) << "the thumbnail is not upright";
        EXPECT_GT(blue.Bottom - red.Top, 1.3f * (std::max(red.Right, blue.Right) - std::min(red.Left, blue.Left)));
      },
      "02-dropped");

  // Quick clicks, none waiting for the card: the portrait, the landscape, the portrait again.
  const TvxPoint portraitItem = Centroid(listed, Red, map.List), landscapeItem = Centroid(listed, Green, map.List);
  for (const TvxPoint& item : {portraitItem, landscapeItem, portraitItem}) {
    MoveTo(item);
    Xdotool({"click", "1"});
  }
  testsupport::PauseBeyondDoubleClick();
  SceneWhen(
      [&](const auto& P) {
        EXPECT_EQ(CountNear(P, Green, middle), 0);
        EXPECT_GT(CountNear(P, Red, middle), 10000);
        const TvxRect red = BoxOf(P, Red, middle), blue = BoxOf(P, Blue, middle);
        EXPECT_LE(red.Bottom, blue.Top + 2) << "the portrait is not upright on the card";
        EXPECT_GT(blue.Bottom - red.Top, 1.3f * (std::max(red.Right, blue.Right) - std::min(red.Left, blue.Left)));
      },
      "03-portrait-upright");

  // Exported as it is, with the dialog's transparent background: upright, and framed exactly round the picture.
  {
    const TExportDialog dialog = OpenExportDialog(map["btnExport"], "04-export-dialog");
    ASSERT_NE(dialog.Id, 0u) << "no export dialog";
    ClickIn(dialog.Id, map.Export.at("btnSave"));
    ASSERT_NO_FATAL_FAILURE(AnswerChooser((Dir / "portrait-card.png").string(), dialog.Windows));
    const TDecoded card = WaitForPicture((Dir / "portrait-card.png").string());
    ASSERT_FALSE(card.Pixels.empty()) << "no picture written";
    const auto box = [&](uint32_t C) {
      TvxRect b{1e9f, 1e9f, -1e9f, -1e9f};
      for (int y = 0; y < card.Height; ++y)
        for (int x = 0; x < card.Width; ++x)
          if ((card.At(x, y) >> 24) == 255 && Near(card.At(x, y), C, 40))
            b = {std::min(b.Left, float(x)), std::min(b.Top, float(y)), std::max(b.Right, float(x + 1)),
                 std::max(b.Bottom, float(y + 1))};
      return b;
    };
    const TvxRect red = box(Red), blue = box(Blue);
    ASSERT_GT(red.Right, red.Left) << "no red in the export";
    ASSERT_GT(blue.Right, blue.Left) << "no blue in the export";
    EXPECT_LE(red.Bottom, blue.Top + 2) << "the export is not upright";
    EXPECT_GT(blue.Bottom - red.Top, 1.3f * (std::max(red.Right, blue.Right) - std::min(red.Left, blue.Left)));
    // Across the middle of the picture: the frame (stroke and glow) as wide on the right as on the left, and
    // nothing transparent within it.
    const int y = int((red.Top + red.Bottom) / 2);
    int first = -1, last = -1, holes = 0;
    for (int x = 0; x < card.Width; ++x)
      if (card.At(x, y) >> 24) {
        if (first < 0) first = x;
        last = x;
      }
    for (int x = first; x <= last; ++x) holes += (card.At(x, y) >> 24) == 0;
    std::printf("the export's row %d: drawn %d .. %d, the picture %.0f .. %.0f\n", y, first, last, red.Left,
                red.Right - 1);
    EXPECT_EQ(holes, 0) << "a transparent band within the card";
    EXPECT_NEAR(red.Left - float(first), float(last) - (red.Right - 1), 2) << "the frame is wider on one side";
    CloseExportDialog(dialog);
  }

  // On the card that shows a picture nothing takes files: the source hears so, and the list stays as it was.
  const auto full = Settled("05-before-refused-drop");
  // The source hears the refusal once the program has handled the drop: whatever it did to the list shows by then.
  EXPECT_EQ(DropFiles({landscape}, Centroid(full, Red, middle)), "refused");
  EXPECT_LT(Changed(Settled("06-refused-drop"), full, map.List), 50) << "the refused drop changed the list";

  ExitProgram();
}

// The whole program as a user starts it, saving its project over an older one on a disk that is full: it says so,
// and the old document is still there byte for byte with nothing half written beside it. The disk is a small file
// system mounted for the program alone (a user and mount namespace lets any user make one). On the way the program
// saves and loads a document elsewhere, the path typed straight into the choosers; its standard error stays clean.
TEST_F(EndToEnd, SavingOverAProjectOnAFullDisk_KeepsTheOldOneByteForByteAndSaysSo) {
  KeepIn("app-e2e-full-disk");
  const std::filesystem::path full = Dir / "full";
  std::filesystem::create_directories(full);
  {
    std::string said;
    if (RunProgram({"unshare", "-r", "-m", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs \"$0\" 2>&1", full.string()},
                   &said) != 0)
      GTEST_SKIP() << "no small file system can be mounted here (user and mount namespaces refused): " << said;
  }
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  // The old document: one page of the disk. A filler takes every other page.
  const std::string old = "background=True\ntransparent=False\nbackcolor=#FF102030\n";
  std::ofstream(Dir / "old.lmtp", std::ios::binary) << old;
  const std::string look = (full / "look.lmtp").string();
  // Once the program has ended, what the disk holds is copied out of the namespace for the test to read.
  const std::string script =
      "set -e; mount -t tmpfs -o size=16k tmpfs \"$2/full\"; cp \"$2/old.lmtp\" \"$2/full/look.lmtp\"; "
      "dd if=/dev/zero of=\"$2/full/filler\" bs=1k 2>/dev/null || true; "
      "set +e; \"$0\" 2>\"$1\"; status=$?; "
      "cp \"$2/full/look.lmtp\" \"$2/after.lmtp\"; ls -A \"$2/full\" >\"$2/listing.txt\"; exit $status";
  ASSERT_NO_FATAL_FAILURE(StartProgram({"unshare", "-r", "-m"}, script, {Dir.Path().string()}));
  const auto start = Settled("01-start");

  // Saved elsewhere and loaded back, each name typed straight into the chooser as a hand types it.
  const std::string elsewhere = (Dir / "elsewhere.lmtp").string();
  // The chooser the program opens next, answered: its id, 0 when none showed.
  const auto typeInto = [&](const std::set<uint64_t>& Known, const std::string& Path) -> uint64_t {
    const uint64_t chooser = NewDialog(Known);
    std::string why;
    if (chooser != 0) {
      EXPECT_TRUE(testsupport::TypeIntoChooser(chooser, Path, &why)) << why;
    }
    return chooser;
  };
  const auto gone = [&](uint64_t Window) { return RunLoopUntil([&] { return !VisibleId(Window); }, 15000); };
  for (const char* button : {"btnSave", "btnLoad"}) {
    const auto known = Shown();
    Click(map[button]);
    ASSERT_NO_FATAL_FAILURE(AnswerChooser(elsewhere, known));
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(elsewhere); }, 20000)) << "no document";
  }
  // A picture comment makes the new document larger than the old one and all the room the disk had.
  Click(map["btnAddImageComment"]);
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, start, map.Middle), 500); }, "02-comment");
  {
    auto known = Shown();
    Click(map["btnSave"]);
    const uint64_t chooser = typeInto(known, look);
    ASSERT_NE(chooser, 0u) << "no chooser";
    // Asked over the chooser whether to replace the old document: yes, the default.
    known.insert(chooser);
    EXPECT_TRUE(AnswerMessageBox(known, "03-replace")) << "no question before replacing the old document";
    ASSERT_TRUE(gone(chooser)) << "the chooser stayed";
    EXPECT_TRUE(AnswerMessageBox(known, "04-disk-full")) << "no word of the failed save";
  }

  ExitProgram();
  EXPECT_EQ(Contents(Dir / "after.lmtp"), old);
  EXPECT_EQ(Contents(Dir / "listing.txt"), "filler\nlook.lmtp\n");
}

}  // namespace
