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

bool IsFileChooser(GtkWidget* W) { return GTK_IS_FILE_CHOOSER_DIALOG(W); }

// The chooser's own widget inside its dialog.
GtkWidget* ChooserWidget(GtkWidget* W) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(W)) return W;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(W)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(W));
    for (GList* c = children; c && !found; c = c->next) found = ChooserWidget(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  return found;
}

// Types Path into the next chooser once it is on screen, the keys sent while the loop is held up, so GTK takes them
// all in one go as it does from a quick typist on a busy machine; then, the chooser idle with the whole path, one
// Return. A key lost on the way leaves the chooser unanswered: it is then cancelled, and the test fails.
struct TypeIntoChooser {
  explicit TypeIntoChooser(std::string APath)
      : Path(std::move(APath)), Watch(IsFileChooser, [this](GtkWidget* Chooser) {
          Focused = testsupport::FocusDialog(Chooser);
          Xdotool({"type", "--delay", "1", Path});
          Idle = testsupport::ChooserIdleWith(Chooser, Path);
          Answered = testsupport::PressOnce(Chooser, "Return");
        }) {}
  std::string Path;
  bool Focused = false, Idle = false, Answered = false;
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
    EXPECT_TRUE(answer.Focused) << "round " << round << ": the chooser did not get the keyboard";
    EXPECT_TRUE(answer.Idle) << "round " << round << ": the path did not arrive whole";
    EXPECT_TRUE(answer.Answered) << "round " << round << ": Return did not answer";
    EXPECT_EQ(files, std::vector<std::string>{path}) << "round " << round;
  }
  // A key release still on its way meets the closed chooser's remains.
  testsupport::RunLoopFor(300);
}

// GTK's own work goes unwatched by the leak checker only while a chooser's remains live: they are there while it
// runs, and go once it has closed and its loads have ended. The path goes into the location entry as a typed "/"
// opens it, with its completion's loads.
TEST(FileChooser, ItsRemainsLiveWhileItRuns_AndGoOnceItClosed) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  const std::string path = (dir / "look.lmtp").string();
  std::ofstream(path) << "background=True\n";
  ASSERT_TRUE(testsupport::RunLoopUntil([] { return plat::ui::ChooserRemains == 0; }));
  int remainsWhileOpen = 0;
  bool answered = false;
  const testsupport::DialogWatch watch(IsFileChooser, [&](GtkWidget* Chooser) {
    remainsWhileOpen = plat::ui::ChooserRemains;
    g_signal_emit_by_name(ChooserWidget(Chooser), "location-popup", path.c_str());
    answered = testsupport::ChooserIdleWith(Chooser, path) && testsupport::AnswerDialog(Chooser);
  });
  std::vector<std::string> files;
  EXPECT_TRUE(plat::ui::RunOpenDialog(nullptr, {}, files));
  EXPECT_TRUE(answered);
  EXPECT_EQ(files, std::vector<std::string>{path});
  EXPECT_GT(remainsWhileOpen, 0);
  EXPECT_TRUE(testsupport::RunLoopUntil([] { return plat::ui::ChooserRemains == 0; }))
      << plat::ui::ChooserRemains << " remain";
}

// A save chooser opened without a name, as the export dialog opens it, answers a quick typist's Return handled right
// behind the last key of the name: GTK looks at a typed name only once it has stood still for 150 ms, and kept the
// Save button greyed for the empty name until then, so the Return did nothing.
TEST(FileChooser, AReturnRightBehindANameTyped_Answers) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  const std::string path = (dir / "card.png").string();
  for (int round = 0; round < 3; ++round) {
    bool focused = false, answered = false;
    const testsupport::DialogWatch watch(IsFileChooser, [&](GtkWidget* Chooser) {
      focused = testsupport::FocusDialog(Chooser);
      answered = focused && testsupport::TypeUntilAnswered(Chooser, path + "\n", 10000);
    });
    std::string file;
    EXPECT_TRUE(plat::ui::RunSaveDialog(nullptr, {}, file)) << "round " << round;
    EXPECT_TRUE(focused) << "round " << round << ": the chooser did not get the keyboard";
    EXPECT_TRUE(answered) << "round " << round << ": Return did not answer";
    EXPECT_EQ(file, path) << "round " << round;
  }
  testsupport::RunLoopFor(300);
}

int ListsShowing = 0;

// A list showing over the chooser for a moment, holding the pointer and the keys as the completion's list does.
gboolean PopUpAList(gpointer) {
  ++ListsShowing;
  GtkWidget* list = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_resize(GTK_WINDOW(list), 200, 100);
  gtk_widget_show(list);
  gtk_grab_add(list);
  g_timeout_add(
      100,
      [](gpointer List) -> gboolean {
        gtk_grab_remove(GTK_WIDGET(List));
        gtk_widget_destroy(GTK_WIDGET(List));
        --ListsShowing;
        return G_SOURCE_REMOVE;
      },
      list);
  return G_SOURCE_REMOVE;
}

// Return in the save chooser's entry answers though the completion's list pops up right behind it, as it does when
// the folder's listing arrives just then: GTK pressed the Save button for 250 ms on Return, and let the press go
// without a click when a grab came meanwhile, leaving the chooser open.
TEST(FileChooser, AReturnMetByTheCompletionsListPoppingUp_Answers) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  const std::string path = (dir / "card.png").string();
  bool focused = false, idle = false, answered = false;
  const testsupport::DialogWatch watch(IsFileChooser, [&](GtkWidget* Chooser) {
    focused = testsupport::FocusDialog(Chooser);
    Xdotool({"type", "--delay", "1", path});
    idle = testsupport::ChooserIdleWith(Chooser, path);
    const gulong popUp = g_signal_connect(Chooser, "key-press-event",
                                          G_CALLBACK(+[](GtkWidget*, GdkEventKey* Key, gpointer) -> gboolean {
                                            if (Key->keyval == GDK_KEY_Return) g_idle_add(PopUpAList, nullptr);
                                            return FALSE;
                                          }),
                                          nullptr);
    answered = testsupport::PressOnce(Chooser, "Return", 5000);
    g_signal_handler_disconnect(Chooser, popUp);
  });
  std::string file;
  EXPECT_TRUE(plat::ui::RunSaveDialog(nullptr, {}, file));
  EXPECT_TRUE(focused) << "the chooser did not get the keyboard";
  EXPECT_TRUE(idle) << "the path did not arrive whole";
  EXPECT_TRUE(answered) << "Return did not answer";
  EXPECT_EQ(file, path);
  EXPECT_TRUE(testsupport::RunLoopUntil([] { return ListsShowing == 0; }));
}

// An answer of the save chooser that names no file is no answer: the chooser stays, asking again, and the next
// answer is the one taken. GTK lets no answer through without a name; here the name is taken away as the answer
// passes, after GTK's checks, as a location with no path of its own on this machine gives none.
TEST(FileChooser, ASaveAnsweredWithoutAName_AsksAgain_AndTakesTheNextAnswer) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  bool first = false, second = false;
  const testsupport::DialogWatch nameless(IsFileChooser, [&](GtkWidget* Chooser) {
    const gulong forget = g_signal_connect(Chooser, "response", G_CALLBACK(+[](GtkDialog* D, gint, gpointer) {
                                             gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(D), "");
                                           }),
                                           nullptr);
    first = testsupport::NameInChooser(Chooser, dir / "first.png") && testsupport::AnswerDialog(Chooser);
    g_signal_handler_disconnect(Chooser, forget);
  });
  const testsupport::DialogWatch named([&](GtkWidget* W) { return nameless.Done() && IsFileChooser(W); },
                                       [&](GtkWidget* Chooser) {
                                         second = testsupport::NameInChooser(Chooser, dir / "second") &&
                                                  testsupport::AnswerDialog(Chooser);
                                       });
  plat::ui::FileDialogOptions options;
  options.DefaultExt = "png";
  std::string file;
  EXPECT_TRUE(plat::ui::RunSaveDialog(nullptr, options, file));
  EXPECT_TRUE(first) << "the first answer did not come";
  EXPECT_TRUE(second) << "the chooser did not ask again";
  EXPECT_EQ(file, (dir / "second.png").string());
}

}  // namespace
