// The real program driven as a new user drives it, in one session: pictures dropped from another program, one
// chosen on the card, a setting of every group changed, a text comment added, the camera turned and reset, the
// crop window opened and closed, the card exported and read back by another decoder, a project document saved and
// loaded back, the About panel, and File > Exit. Every step is checked on screenshots of the program's window,
// kept under the build's test output for a person to look at.
//
// The program knows nothing of the test: where its controls lie is read from the same layout shown in this
// process first (same window size, same scene), then the program is started and only clicked, dragged and typed at.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "controls/Compound.h"
#include "controls/TrackBar.h"
#include "ShownMainWindow.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

using namespace shownmain;
using testsupport::GrabWindowUntilPasses;
using testsupport::RunProgram;

constexpr int SceneW = 1079, SceneH = 659;

// Where the program's controls are, in its scene's pixels, read from the layout shown in this process.
struct TControlMap {
  std::map<std::string, TvxPoint> Points;
  TvxRect Middle{}, List{};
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
  TControlMap Read() {
    TControlMap m;
    m.Middle = Middle();
    m.List = SceneRect(*List, "ImageLayer");
    for (const char* b : {"btnAddImage", "btnCrop", "btnExport", "btnSave", "btnLoad", "btnAbout"})
      Control(m, b, "ToolLayer");
    for (const char* b : {"btnAddText", "btnResetCamera"}) Control(m, b, "StatusLayer");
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
    MoveTo(ScenePoint(m.Points["backColor"].X, 300));
    Xdotool({"click", "--repeat", "20", "--delay", "20", "5"});
    RunLoopFor(500);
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
// Pixels of R that differ between two screenshots by more than 24 in some channel.
int Changed(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, const TvxRect& R) {
  int n = 0;
  for (int y = int(R.Top); y < int(R.Bottom); ++y)
    for (int x = int(R.Left); x < int(R.Right); ++x) n += !Near(At(A, x, y), At(B, x, y), 24);
  return n;
}

// Asks a window to close as its title bar's close button does: the window manager's WM_DELETE_WINDOW message.
void CloseAsTheTitleBarDoes(uint64_t Window) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, Window, False, NoEventMask, &e);
  XFlush(d);
}

class EndToEnd : public ::testing::Test {
 public:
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
  // A screenshot once the card has settled: two in a row alike.
  std::vector<uint32_t> Settled(const std::string& Name) {
    std::vector<uint32_t> before, now;
    RunLoopUntil(
        [&] {
          before = std::move(now);
          now = SceneOf(testsupport::GrabWindow(Main));
          return !now.empty() && now == before;
        },
        20000);
    Keep(Name, now);
    return now;
  }
  static void Keep(const std::string& Name, const std::vector<uint32_t>& Pixels) {
    static auto t0 = std::chrono::steady_clock::now();
    std::printf("%s.png at %.1f s\n", Name.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (Pixels.empty()) return;
    plat::image::EncodeFile(plat::image::PictureView{SceneW, SceneH, Pixels.data()}, plat::image::Format::Png,
                            std::nullopt, (testsupport::OutputDir("app-e2e") / (Name + ".png")).string());
  }
  // Answers the desktop's chooser the program opens next by typing Path into its location, as a user does.
  void AnswerChooser(const std::string& Path, const std::set<uint64_t>& Known) {
    uint64_t chooser = 0;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          for (uint64_t id : Windows("."))
            if (!Known.count(id)) chooser = id;
          return chooser != 0;
        },
        20000))
        << "no chooser for " << Path;
    RunLoopFor(500);  // the chooser fills its views first
    Xdotool({"windowfocus", "--sync", std::to_string(chooser)});
    Xdotool({"key", "ctrl+l"});
    RunLoopFor(400);
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "20", Path});
    RunLoopFor(200);
    Xdotool({"key", "Return"});
    EXPECT_TRUE(RunLoopUntil([&] { return !VisibleId(chooser); }, 20000)) << "the chooser stayed for " << Path;
  }
  bool VisibleId(uint64_t Id) {
    for (uint64_t id : Windows("."))
      if (id == Id) return true;
    return false;
  }
  std::set<uint64_t> Shown() {
    const auto ids = Windows(".");
    return {ids.begin(), ids.end()};
  }

  testsupport::TempDir Dir;
  uint64_t Main = 0;
  TvxPoint Origin{};
};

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
  const TControlMap map = ReadControlMap();
  ASSERT_FALSE(HasFatalFailure());
  const TvxRect middle = map.Middle;

  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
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

  // Start: the checkerboard between the panels, the grey card with its drop hint.
  const auto start = SceneWhen(
      [&](const auto& P) {
        const int x = int(middle.Left) + 16, y = int(middle.Top) + 16;
        EXPECT_NE(At(P, x, y), At(P, x + 8, y)) << "no checkerboard";
        EXPECT_EQ(At(P, x, y), At(P, x + 16, y));
        EXPECT_GT(CountNear(P, 0xFF5C5C5C, middle), 40000) << "no grey card";
      },
      "01-start");

  // Two pictures dropped from another program on the drop hint: the list shows both, the card the first (fitted).
  const std::string big = Picture(Dir, "big.png", 1600, 1200, Red);
  const std::string small = Picture(Dir, "small.png", 200, 150, Green);
  {
    std::ofstream(Dir / "drop.list", std::ios::binary) << FileUri(big) + "\r\n" + FileUri(small) + "\r\n";
    // On the middle of the grey card, where the user sees it.
    const TvxPoint at = Screen(Centroid(start, 0xFF5C5C5C, middle));
    std::string out;
    RunProgram({LUMI_XDND_SOURCE, std::to_string(Main), ShownMainWindow::I(at.X), ShownMainWindow::I(at.Y),
                (Dir / "drop.list").string(), "normal"},
               &out, 30000);
    EXPECT_EQ(out.substr(0, out.find('\n')), "finished 1") << "at " << at.X << ", " << at.Y;
  }
  const auto dropped = SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(CountNear(P, Red, middle), 40000);
        EXPECT_GT(CountNear(P, Red, map.List), 500);
        EXPECT_GT(CountNear(P, Green, map.List), 500);
      },
      "02-dropped");
  const int bigArea = CountNear(dropped, Red, middle);

  // The second thumbnail, clicked where the user sees it: the small picture on the card at its own size.
  Click(Centroid(dropped, Green, map.List));
  SceneWhen(
      [&](const auto& P) {
        EXPECT_EQ(CountNear(P, Red, middle), 0);
        EXPECT_GT(CountNear(P, Green, middle), 3000);
        EXPECT_LT(CountNear(P, Green, middle), bigArea / 6);
      },
      "03-small-selected");
  // And back to the big one for the rest of the session.
  Click(Centroid(dropped, Red, map.List));
  SceneWhen([&](const auto& P) { EXPECT_GT(CountNear(P, Red, middle), bigArea * 9 / 10); }, "04-big-selected");
  auto before = Settled("04-big-selected");

  // Decorating: a slider of every group dragged changes the card. Tolerance: a channel off by more than 24 counts
  // a pixel as changed.
  struct TStep {
    const char* Thumb;
    int AtLeast;
    const char* Shot;
  };
  for (const TStep& step : {TStep{"trackRotate", 20000, "05-rotated"}, TStep{"StrokeWidthTrack", 2000, "06-stroke"},
                            TStep{"trackRadius", 300, "07-corners"}, TStep{"glowTrack", 1000, "08-glow"},
                            TStep{"trackReflectionLength", 2000, "09-reflection"}}) {
    Drag(map[step.Thumb], map[std::string(step.Thumb) + "@"]);
    SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), step.AtLeast) << step.Thumb; }, step.Shot);
    before = Settled(step.Shot);
  }
  // The shadow group, below the fold: the wheel scrolls the panel to its end.
  MoveTo({map["backColor"].X, 300});
  Xdotool({"click", "--repeat", "20", "--delay", "20", "5"});
  RunLoopFor(500);
  Drag(map["shadowRotate"], map["shadowRotate@"]);
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), 500); }, "10-shadow");
  before = Settled("10-shadow");

  // The solid background replaces the checkerboard with its colour (black at the start); the wheel brings the
  // panel back to its top first.
  MoveTo({map["backColor"].X, 300});
  Xdotool({"click", "--repeat", "20", "--delay", "20", "4"});
  RunLoopFor(500);
  Click(map["backColor"]);
  SceneWhen(
      [&](const auto& P) {
        const int x = int(middle.Left) + 16, y = int(middle.Top) + 16;
        EXPECT_EQ(At(P, x, y), At(P, x + 8, y));
        EXPECT_TRUE(Near(At(P, x, y), 0xFF000000, 30)) << std::hex << At(P, x, y);
      },
      "11-solid-background");
  before = Settled("11-solid-background");
  // A text comment: "Add Text" puts it on the card, framed, with its editor.
  Click(map["btnAddText"]);
  before = SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, before, middle), 1000); }, "12-comment");

  // The camera: a Shift-drag in the middle turns the view; "Reset Camera" brings the front view back.
  const auto front = Settled("13-camera-front");
  const TvxPoint centre{(middle.Left + middle.Right) / 2, (middle.Top + middle.Bottom) / 2 + 120};
  MoveTo(centre);
  Xdotool({"keydown", "shift"});
  Xdotool({"mousedown", "1"});
  for (int i = 1; i <= 3; ++i) MoveTo({centre.X + 10 * float(i), centre.Y + 3 * float(i)});
  Xdotool({"mouseup", "1"});
  Xdotool({"keyup", "shift"});
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, front, middle), 5000); }, "14-camera-turned");
  Click(map["btnResetCamera"]);
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, front, middle), 200); }, "15-camera-reset");

  // The crop window: "Crop" shows it, its title bar's close button hides it and the program goes on.
  {
    Click(map["btnCrop"]);
    const uint64_t crop = WaitForWindow("^Cropping$");
    ASSERT_NE(crop, 0u) << "no crop window";
    CloseAsTheTitleBarDoes(crop);
    EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Cropping$").empty(); }, 20000));
    EXPECT_TRUE(program.Running());
  }

  // Export: "Render..." opens "Export Image"; its "Save..." writes the picture, which another decoder reads.
  {
    const auto known = Shown();
    const Screenshot mainShot = testsupport::GrabWindow(Main);
    Click(map["btnExport"]);
    const uint64_t exporter = WaitForWindow("^Export Image$");
    ASSERT_NE(exporter, 0u) << "no export dialog";
    // Once painted, the dialog shows its own tool bar and preview in place of the main window beneath it.
    const TvxPoint at = WindowAt(exporter), mainAt = WindowAt(Main);
    const Screenshot shot = GrabWindowUntilPasses(exporter, [&](const Screenshot& S) {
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
    plat::image::EncodeFile(plat::image::PictureView{shot.Width, shot.Height, shot.Pixels.data()},
                            plat::image::Format::Png, std::nullopt,
                            (testsupport::OutputDir("app-e2e") / "16-export-dialog.png").string());
    // "Save..." is the rightmost button of its tool bar.
    Xdotool({"mousemove", ShownMainWindow::I(at.X + float(shot.Width) - 50), ShownMainWindow::I(at.Y + 32)});
    RunLoopFor(60);
    Xdotool({"click", "1"});
    auto withDialog = known;
    withDialog.insert(exporter);
    const std::string card = (Dir / "card.png").string();
    AnswerChooser(card, withDialog);
    ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(card); }, 20000)) << "nothing written";
    std::string size;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          size.clear();
          return RunProgram({"identify", "-format", "%m %w %h", card}, &size) == 0 && !size.empty();
        },
        20000));
    std::istringstream read(size);
    std::string format;
    int w = 0, h = 0;
    read >> format >> w >> h;
    EXPECT_EQ(format, "PNG");
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    CloseAsTheTitleBarDoes(exporter);
    EXPECT_TRUE(RunLoopUntil([&] { return Windows("^Export Image$").empty(); }, 20000));
  }

  // A project document saved, the look changed, the document loaded: the look comes back. A press on the card
  // first lets go of the comment, as a load does, so the comment editor is gone on both sides of the comparison.
  Click(Centroid(Settled("16-exported"), Red, middle));
  const auto decorated = Settled("17-before-save");
  const std::string look = (Dir / "look.lmtp").string();
  {
    const auto known = Shown();
    Click(map["btnSave"]);
    AnswerChooser(look, known);
  }
  ASSERT_TRUE(RunLoopUntil([&] { return std::filesystem::exists(look); }, 20000)) << "no document";
  const auto saved = DocumentValues(look);
  EXPECT_EQ(saved.count("3drotate"), 1u);
  EXPECT_NEAR(std::stof(saved.count("3drotate") ? saved.at("3drotate") : "0"), 30, 2);

  // Rotating back.
  Drag(map["trackRotate@"], map["trackRotate"]);
  SceneWhen([&](const auto& P) { EXPECT_GT(Changed(P, decorated, middle), 5000); }, "18-changed");
  {
    const auto known = Shown();
    Click(map["btnLoad"]);
    AnswerChooser(look, known);
  }
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, decorated, middle), 500); }, "19-loaded");

  // About: the panel over the scene, "Close" takes it away.
  const auto beforeAbout = Settled("20-before-about");
  Click(map["btnAbout"]);
  // The panel, flown in to the middle at its full size, covers the card there (the dimmed panels alone do not).
  const TvxPoint mid = map["aboutBtnOk"];
  SceneWhen(
      [&](const auto& P) {
        EXPECT_GT(Changed(P, beforeAbout, MakeRect(mid.X - 100, mid.Y - 200, mid.X + 100, mid.Y)), 24000);
      },
      "21-about");
  Click(map["aboutBtnOk"]);
  SceneWhen([&](const auto& P) { EXPECT_LT(Changed(P, beforeAbout, middle), 500); }, "22-about-closed");

  // File > Exit: the menu grabs the keyboard once open; Up from the first item wraps to the last, "Exit".
  Xdotool({"mousemove", "--window", std::to_string(Main), "20", "10"});
  Xdotool({"click", "1"});
  RunLoopFor(500);
  Xdotool({"key", "Up"});
  Xdotool({"key", "Return"});
  EXPECT_TRUE(RunLoopUntil([&] { return !program.Running(); }, 30000));
  EXPECT_EQ(program.ExitStatus(), 0);
}

}  // namespace
