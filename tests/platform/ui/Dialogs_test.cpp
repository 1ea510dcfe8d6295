// The desktop's file chooser as a user answers it: a path typed straight in (the chooser opens its location entry
// at the first "/") and Return. Every key must reach the chooser, and GTK must have nothing to complain about.
#include "ui/Dialogs.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/DialogWatch.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "ui/LeakWatch_p.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

using testsupport::Xdotool;

// Types Path into the next chooser once it is on screen, the keys sent while the loop is held up, so GTK takes them
// all in one go as it does from a quick typist on a busy machine; then Return.
struct TypeIntoChooser {
  explicit TypeIntoChooser(std::string APath)
      : Path(std::move(APath)), Watch([](GtkWidget* W) { return GTK_IS_FILE_CHOOSER_DIALOG(W); },
                                      [this](GtkWidget* Chooser) {
                                        // The chooser fills its views first.
                                        testsupport::FocusDialog(Chooser, 500);
                                        Xdotool({"type", "--delay", "1", Path});
                                        testsupport::PressUntilAnswered(Chooser, "Return");
                                      }) {}
  std::string Path;
  testsupport::DialogWatch Watch;
};

// GTK's warnings and criticals end the test run (the test display makes them fatal).
TEST(FileChooser, APathTypedStraightIn_ArrivesWhole_AndGtkHasNothingToSay) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  const std::string path = (dir / "look.lmtp").string();
  std::ofstream(path) << "background=True\n";
  // A few rounds: each a fresh chooser and a fresh location entry.
  for (int round = 0; round < 3; ++round) {
    const TypeIntoChooser answer(path);
    std::vector<std::string> files;
    EXPECT_TRUE(plat::ui::RunOpenDialog(nullptr, {}, files)) << "round " << round;
    EXPECT_EQ(files, std::vector<std::string>{path}) << "round " << round;
  }
  // A key release still on its way meets the closed chooser's remains.
  testsupport::RunLoopFor(300);
}

// GTK's own work goes unwatched by the leak checker only while a chooser's remains live: they are there while it
// runs, and go once it has closed and its loads have ended.
TEST(FileChooser, ItsRemainsLiveWhileItRuns_AndGoOnceItClosed) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  const std::string path = (dir / "look.lmtp").string();
  std::ofstream(path) << "background=True\n";
  ASSERT_TRUE(testsupport::RunLoopUntil([] { return plat::ui::ChooserRemains == 0; }));
  int remainsWhileOpen = 0;
  const testsupport::DialogWatch watch([](GtkWidget* W) { return GTK_IS_FILE_CHOOSER_DIALOG(W); },
                                       [&](GtkWidget* Chooser) {
                                         remainsWhileOpen = plat::ui::ChooserRemains;
                                         testsupport::FocusDialog(Chooser, 500);
                                         Xdotool({"type", "--delay", "1", path});
                                         testsupport::PressUntilAnswered(Chooser, "Return");
                                       });
  std::vector<std::string> files;
  EXPECT_TRUE(plat::ui::RunOpenDialog(nullptr, {}, files));
  EXPECT_GT(remainsWhileOpen, 0);
  EXPECT_TRUE(testsupport::RunLoopUntil([] { return plat::ui::ChooserRemains == 0; }))
      << plat::ui::ChooserRemains << " remain";
}

}  // namespace
