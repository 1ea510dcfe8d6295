// What the desktop offers: the clipboard shared with another program, composed characters through the input
// method, the idle source, and a press whose grab another window takes.
#include "ui/Desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "UiFixture.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"

namespace {

using namespace uitest;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// The desktop's default browser for these tests: a program of ours that writes down the address it was given.
// The desktop's folders are read once per process, so they are set before anything reads them.
// The folder goes with the test program, under the build tree rather than the machine's temporary folder.
const testsupport::TempDir DesktopHome;
[[maybe_unused]] const bool DesktopFoldersSet = [] {
  setenv("XDG_DATA_HOME", (DesktopHome / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (DesktopHome / "config").c_str(), 1);
  return true;
}();

TEST_F(UiFixture, Clipboard_TextGoesToAndComesFromAnotherProgram) {
  const std::string Mine = "Gr\xC3\xBC\xC3\x9F" "e, 1\xC3\x97" "2";
  plat::ui::SetClipboardText(Mine);
  std::string Seen;
  ASSERT_EQ(testsupport::RunProgram({LUMI_X_PEER, "clip-get"}, &Seen), 0);
  EXPECT_EQ(Seen, Mine + "\n");

  const std::string Theirs = "from the other window \xE2\x9C\x93";
  testsupport::Background Peer({LUMI_X_PEER, "clip-set", Theirs});
  std::string Text;
  ASSERT_TRUE(RunLoopUntil([&] { return plat::ui::ClipboardText(Text) && Text == Theirs; }, 8000));
}

TEST_F(UiFixture, InputMethod_DeadKeysAndComposeSequencesTypeTheirCharacter) {
  // A keyboard with a dead acute and a compose key.
  ASSERT_EQ(testsupport::RunProgram({LUMI_X_PEER, "bind", "dead_acute", "Multi_key"}), 0);
  RunLoopFor(300);
  FocusWindow();
  Client.Chars.clear();
  ASSERT_EQ(Xdotool({"key", "dead_acute", "e"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !Client.Chars.empty(); }));
  RunLoopFor(100);
  EXPECT_EQ(Client.Chars, std::vector<std::string>{"\xC3\xA9"});
  Client.Chars.clear();
  ASSERT_EQ(Xdotool({"key", "Multi_key", "o", "c"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return !Client.Chars.empty(); }));
  RunLoopFor(100);
  EXPECT_EQ(Client.Chars, std::vector<std::string>{"\xC2\xA9"});
  // Plain keys and control codes still come as before.
  Client.Chars.clear();
  ASSERT_EQ(Xdotool({"key", "a", "ctrl+v"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Chars.size() == 2; }));
  EXPECT_EQ(Client.Chars, (std::vector<std::string>{"a", "\x16"}));
}

TEST(Idle, RunsWhenTheLoopIsFree_UntilItAnswersFalse) {
  testsupport::OpenTestDisplayOrAbort();
  static int Runs;
  Runs = 0;
  const unsigned Id = plat::ui::InstallIdle([] { return ++Runs < 3; });
  ASSERT_NE(Id, 0u);
  ASSERT_TRUE(RunLoopUntil([] { return Runs == 3; }));
  RunLoopFor(50);
  EXPECT_EQ(Runs, 3);
}

TEST(OpenUrl, AWebAddressReachesTheDefaultBrowser_AnythingElseOpensNothing) {
  testsupport::OpenTestDisplayOrAbort();
  const std::filesystem::path Seen = DesktopHome / "seen";
  std::filesystem::create_directories(DesktopHome / "data/applications");
  std::filesystem::create_directories(DesktopHome / "config");
  std::ofstream(DesktopHome / "data/applications/lumi-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/sh -c 'printf %s \"$1\" > " << Seen.string()
      << "' sh %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/file;\n";
  std::ofstream(DesktopHome / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=lumi-browser.desktop\n"
         "x-scheme-handler/http=lumi-browser.desktop\nx-scheme-handler/file=lumi-browser.desktop\n";
  const auto Read = [&] {
    std::ifstream F(Seen);
    return std::string(std::istreambuf_iterator<char>(F), {});
  };
  for (const char* NotWeb : {"file:///etc/passwd", "not an address", "https://exa mple.org/", ""}) {
    plat::ui::OpenUrl(NotWeb);
    RunLoopFor(300);
    EXPECT_FALSE(std::filesystem::exists(Seen)) << NotWeb;
  }
  plat::ui::OpenUrl("https://example.org/lumitrope?from=lumitrope");
  ASSERT_TRUE(RunLoopUntil([&] { return Read() == "https://example.org/lumitrope?from=lumitrope"; }, 8000)) << Read();
}

// Another window of the program taking the pointer grab, as a menu does.
struct Grabber : plat::ui::ControlClient {
  plat::ui::Control Ctl{*this};
  plat::ui::Window Win{true};
  Grabber() {
    Win.Move(700, 600);
    Win.Resize(40, 40);
    Win.SetContent(&Ctl);
    Win.Show();
    RunLoopUntil([&] { return Ctl.HasView(); });
  }
};

TEST_F(UiFixture, LostGrab_EndsThePressAsAReleaseAtTheLastPlace) {
  Grabber Other;
  ASSERT_EQ(MoveTo(30, 40), 0);
  ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("down") == 1; }));
  Ctl.SetCapture(true);
  ASSERT_TRUE(Ctl.Captured());
  Other.Ctl.SetCapture(true);
  ASSERT_EQ(MoveTo(33, 44), 0);  // the display tells of the lost grab with the next event
  ASSERT_TRUE(RunLoopUntil([&] { return Client.Count("up") == 1; }));
  EXPECT_FALSE(Ctl.Captured());
  EXPECT_EQ(Client.Mouse.back().X, 30);
  EXPECT_EQ(Client.Mouse.back().Y, 40);
  EXPECT_FALSE(Client.Mouse.back().ShiftState & plat::ui::LeftButton);
  ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
  testsupport::RunLoopAfterInput(100);
  Other.Ctl.SetCapture(false);
  EXPECT_EQ(Client.Count("up"), 1u);  // the late release went to the other window
}

}  // namespace
