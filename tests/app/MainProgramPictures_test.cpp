// Pictures added to the program itself as a user adds them: the first, whose name is not UTF-8, dropped on the drop
// hint from another program, two more chosen through "Add..." and the desktop's file chooser; the list shows all three, the card the
// selected one, fitted when large and at its own size when small.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShownMainWindow.h"

namespace {

using namespace shownmain;

constexpr int SceneW = 1079, SceneH = 659;

struct TProgramWindow {
  uint64_t Id = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  // A point of the scene (below the menu bar) on the screen.
  std::vector<std::string> At(int SX, int SY) const {
    return {std::to_string(X + SX), std::to_string(Y + Height - SceneH + SY)};
  }
};

// The visible windows of the program, by their ids.
std::vector<uint64_t> ProgramWindows() {
  std::string out;
  testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--class", "lumitrope"}, &out);
  std::vector<uint64_t> ids;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) ids.push_back(std::stoull(line));
  return ids;
}

TProgramWindow Geometry(uint64_t Id) {
  TProgramWindow w;
  w.Id = Id;
  std::string out;
  testsupport::RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(Id)}, &out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::stoi(line.substr(eq + 1));
    if (key == "X") w.X = value;
    if (key == "Y") w.Y = value;
    if (key == "WIDTH") w.Width = value;
    if (key == "HEIGHT") w.Height = value;
  }
  return w;
}

// The scene's pixels in a screenshot of the program's window.
std::vector<uint32_t> SceneOf(const Screenshot& S) {
  if (S.Width != SceneW || S.Height < SceneH) return {};
  return {S.Pixels.end() - ptrdiff_t(SceneW) * SceneH, S.Pixels.end()};
}

int CountIn(const std::vector<uint32_t>& P, uint32_t C, int L, int T, int R, int B) {
  int n = 0;
  for (int y = T; y < B; ++y)
    for (int x = L; x < R; ++x) n += Near(P[size_t(y) * SceneW + size_t(x)], C, 30);
  return n;
}

TEST(MainProgramPictures, PicturesDroppedAndChosen_ReachTheListAndTheSelectedOneTheCard) {
  testsupport::TempDir dir;
  // Its name is not UTF-8 (a Latin-1 "é"), as a file system may hold: the drop still opens it.
  const std::string big = Picture(dir, "big-\xE9.png", 1600, 1200, Red);
  const std::string small = Picture(dir, "small.png", 200, 150, Green);
  const std::string third = Picture(dir, "third.png", 300, 300, Blue);
  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  std::vector<uint64_t> windows;
  ASSERT_TRUE(RunLoopUntil([&] { return (windows = ProgramWindows()).size() == 1; }, 30000));
  const TProgramWindow main = Geometry(windows[0]);
  ASSERT_EQ(main.Width, SceneW);
  // Settled: the first frames are drawn.
  testsupport::GrabWindowUntilPasses(main.Id, [](const Screenshot& S) { ASSERT_FALSE(SceneOf(S).empty()); });
  RunLoopFor(1500);

  // Dropped on the drop hint in the middle of the card.
  {
    const std::string list = (dir / "drop.list").string();
    std::ofstream(list, std::ios::binary) << FileUri(big) << "\r\n";
    std::string out;
    const auto at = main.At(540, 285);
    testsupport::RunProgram({LUMI_XDND_SOURCE, std::to_string(main.Id), at[0], at[1], list, "normal"}, &out, 90000);
    EXPECT_EQ(out.substr(0, out.find('\n')), "finished 1");
  }
  int bigArea = 0;
  testsupport::GrabWindowUntilPasses(
      main.Id,
      [&](const Screenshot& S) {
        const auto p = SceneOf(S);
        ASSERT_FALSE(p.empty());
        bigArea = CountIn(p, Red, 150, 60, 852, 620);
        EXPECT_GT(bigArea, 40000);
      },
      30000);

  // Two more through "Add..." and the chooser, typed into its location entry.
  for (const std::string& path : {small, third}) {
    const auto add = main.At(35, 30);
    Xdotool({"mousemove", add[0], add[1]});
    testsupport::RunLoopAfterInput(100);
    Xdotool({"click", "1"});
    // The chooser: a window of the program other than the main one and larger than a hint.
    uint64_t chooser = 0;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          for (uint64_t id : ProgramWindows())
            if (id != main.Id && Geometry(id).Width >= 300) chooser = id;
          return chooser != 0;
        },
        30000))
        << "no chooser";
    // Without a window manager it gets the keyboard only when given it.
    std::string why;
    if (!testsupport::TypeIntoChooser(chooser, path, &why) ||
        !RunLoopUntil([&] { return !testsupport::Shows(chooser); }, 30000)) {
      testsupport::RunProgram({"import", "-window", "root", (testsupport::OutputDir("app") / "chooser-stayed.png").string()});
      FAIL() << (why.empty() ? "the chooser took Return without answering" : why);
    }
    testsupport::PauseBeyondDoubleClick();
  }
  // Every item shows its thumbnail: the three colours in the list, one under the other.
  testsupport::GrabWindowUntilPasses(
      main.Id,
      [&](const Screenshot& S) {
        const auto p = SceneOf(S);
        ASSERT_FALSE(p.empty());
        EXPECT_GT(CountIn(p, Red, 4, 64, 146, 164), 500);
        EXPECT_GT(CountIn(p, Green, 4, 164, 146, 264), 500);
        EXPECT_GT(CountIn(p, Blue, 4, 264, 146, 364), 500);
      },
      30000);

  // The small one, clicked, shows at its own size in the middle of the card: far smaller than the fitted one.
  const auto second = main.At(75, 214);
  Xdotool({"mousemove", second[0], second[1]});
  testsupport::RunLoopAfterInput(100);
  Xdotool({"click", "1"});
  const Screenshot shown = testsupport::GrabWindowUntilPasses(
      main.Id,
      [&](const Screenshot& S) {
        const auto p = SceneOf(S);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(CountIn(p, Red, 150, 60, 852, 620), 0);
        const int green = CountIn(p, Green, 150, 60, 852, 620);
        EXPECT_GT(green, 3000);
        EXPECT_LT(green, bigArea / 6);
      },
      30000);
  const auto pixels = SceneOf(shown);
  if (!pixels.empty())
    plat::image::EncodeFile(plat::image::PictureView{SceneW, SceneH, pixels.data()}, plat::image::Format::Png,
                            std::nullopt, (testsupport::OutputDir("app") / "program-pictures.png").string());
}

}  // namespace
