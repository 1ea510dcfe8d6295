// The desktop's choosers and message boxes behind the dialog components, opened for real and answered by key
// input as a user would; a cancelled dialog leaves every value as it was.
#include "scene/Dialogs.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scene/Application.h"
#include "scene/Form.h"
#include "support/Display.h"
#include "support/TempDir.h"
#include "support/WaitGuard.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

// GTK's choosers leak a few strings of their own. Their stacks stop at g_malloc when unwound by frame pointers, so
// only a full unwind reaches the GTK frames the leak suppressions name; the cost is slower mallocs in this binary.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// Answers the next window titled Title, once it is on screen (and After, when given, is true), by running each
// step (xdotool arguments) after giving it the keyboard. Steps are apart as a hand's are: a key that makes a
// chooser show a new entry is released only after the entry is there.
struct Answer {
  Answer(std::string ATitle, std::vector<std::vector<std::string>> ASteps, const bool* AAfter = nullptr)
      : Title(std::move(ATitle)), Steps(std::move(ASteps)), After(AAfter) {
    Source = g_timeout_add(50, Poll, this);
  }
  ~Answer() {
    if (Source) g_source_remove(Source);
  }
  // The mapped toplevel titled Title, searched afresh: a window answered may be gone already.
  GtkWidget* Shown() const {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      const char* title = gtk_window_get_title(GTK_WINDOW(w));
      if (title && Title == title && gtk_widget_get_mapped(w)) found = w;
    }
    g_list_free(all);
    return found;
  }
  static GtkEntry* FocusedEntry(GtkWidget* Window) {
    GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(Window));
    return f && GTK_IS_ENTRY(f) && gtk_widget_get_realized(f) && gtk_widget_get_mapped(f) ? GTK_ENTRY(f) : nullptr;
  }
  static gboolean Poll(gpointer Data) {
    auto* a = static_cast<Answer*>(Data);
    if (a->After && !*a->After) return G_SOURCE_CONTINUE;
    GtkWidget* found = a->Shown();
    if (!found) return G_SOURCE_CONTINUE;
    a->Source = 0;
    RunLoopFor(300);  // the chooser fills its views first
    const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(found)));
    Xdotool({"windowfocus", "--sync", id});
    for (const auto& step : a->Steps) {
      if (step.front() == "await-entry") {
        // The entry a key made the chooser show takes keys only once it is on screen.
        RunLoopUntil([&] { return FocusedEntry(found) != nullptr; });
        RunLoopFor(100);
        continue;
      }
      if (step.front() == "type-checked") {
        // A busy machine can lose typed keys: the text is typed again until the entry holds all of it.
        for (int attempt = 0; attempt < 4; ++attempt) {
          if (attempt > 0) Xdotool({"key", "ctrl+a"});
          Xdotool({"type", "--delay", "40", step[1]});
          if (RunLoopUntil([&] {
                GtkEntry* e = FocusedEntry(found);
                return e && step[1] == gtk_entry_get_text(e);
              }, 3000))
            break;
        }
        continue;
      }
      if (step.front() == "key-until-gone") {
        // The window can close only once this returns to the dialog's own loop: a lost key is pressed again later.
        Xdotool({"key", step[1]});
        a->Window = found;
        a->RetryKey = step[1];
        a->Source = g_timeout_add(3000, Recheck, a);
        continue;
      }
      Xdotool(step);
      testsupport::RunLoopAfterInput(150);
    }
    a->Done = true;
    return G_SOURCE_REMOVE;
  }
  static gboolean Recheck(gpointer Data) {
    auto* a = static_cast<Answer*>(Data);
    if (a->Shown() != a->Window || ++a->Retries > 4) {
      a->Source = 0;
      return G_SOURCE_REMOVE;
    }
    Xdotool({"key", a->RetryKey});
    return G_SOURCE_CONTINUE;
  }
  std::string Title;
  std::vector<std::vector<std::string>> Steps;
  const bool* After;
  GtkWidget* Window = nullptr;
  std::string RetryKey;
  int Retries = 0;
  guint Source = 0;
  bool Done = false;
};

class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::OpenTestDisplayOrAbort(); }
  // The deadline is long, as a busy machine can take many seconds to show a chooser.
  void SetUp() override { Guard.emplace(120000, "a dialog was left unanswered"); }
  void TearDown() override {
    Guard.reset();
    if (Form) Form->Free();
  }
  std::optional<testsupport::TWaitGuard> Guard;
  // A visible form owning the dialog, as the program's forms own theirs.
  template <class T>
  T* Make() {
    Form = new TForm(nullptr);
    Form->SetBounds(100, 100, 300, 200);
    Form->Show();
    RunLoopUntil([&] { return Form->Window().NativeId() != 0; });
    return new T(Form);
  }
  std::string File(const std::string& Name, const std::string& Content = "x") {
    const std::string path = (Dir / Name).string();
    std::ofstream(path) << Content;
    return path;
  }

  testsupport::TempDir Dir;
  TForm* Form = nullptr;
};

TEST_F(Dialogs, Open_AFileTypedAfterCtrlLIsTheResult_ACancelChangesNothing) {
  auto* d = Make<TOpenDialog>();
  d->SetTitle("Open pictures");
  d->SetFilter("Pictures|*.png;*.jpg|All files|*");
  d->SetOptions({ofAllowMultiSelect, ofEnableSizing});
  const std::string photo = File("Photo.PNG");
  {
    Answer a("Open pictures", {{"keydown", "ctrl+l"}, {"await-entry"}, {"keyup", "ctrl+l"}, {"type-checked", photo}, {"key-until-gone", "Return"}});
    ASSERT_TRUE(d->Execute());
    EXPECT_TRUE(a.Done);
  }
  EXPECT_EQ(d->FileName(), photo);
  EXPECT_EQ(d->Files(), std::vector<std::string>{photo});
  Answer b("Open pictures", {{"key", "Escape"}});
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName(), photo);
  EXPECT_EQ(d->Files(), std::vector<std::string>{photo});
}

TEST_F(Dialogs, Save_AddsTheDefaultExtensionToANameTypedWithout) {
  auto* d = Make<TSaveDialog>();
  d->SetTitle("Save document");
  d->SetFilter("Lumitrope|*.lmtp");
  d->SetDefaultExt("lmtp");
  d->SetOptions({ofOverwritePrompt});
  d->SetInitialDir(Dir.Path().string());
  const std::string typed = (Dir / "look").string();
  {
    Answer a("Save document", {{"key", "ctrl+a"}, {"type-checked", "look"}, {"key-until-gone", "Return"}});
    ASSERT_TRUE(d->Execute());
  }
  EXPECT_EQ(d->FileName(), typed + ".lmtp");

}

TEST_F(Dialogs, SelectFolder_TheFolderChosenIsTheResult) {
  auto* d = Make<TSelectDirectoryDialog>();
  d->SetTitle("Destination");
  const std::string folder = (Dir / "out").string();
  std::filesystem::create_directory(folder);
  {
    d->SetFileName(folder);
    Answer a("Destination", {{"key", "alt+s"}});
    ASSERT_TRUE(d->Execute());
  }
  EXPECT_EQ(d->FileName(), folder);
  Answer b("Destination", {{"key", "Escape"}});
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->FileName(), folder);
}

TEST_F(Dialogs, Font_ThePresetComesBackWhenConfirmed_AndACancelKeepsIt) {
  auto* d = Make<TFontDialog>();
  d->SetTitle("Comment font");
  d->Font().SetName("DejaVu Serif");
  d->Font().SetHeight(-30);
  d->Font().SetStyle({fsBold, fsUnderline});
  {
    Answer a("Comment font", {{"key", "alt+s"}});
    ASSERT_TRUE(d->Execute());
  }
  EXPECT_EQ(d->Font().Name(), "DejaVu Serif");
  EXPECT_EQ(d->Font().Height(), -30);
  EXPECT_EQ(d->Font().Style(), (TPlatformFontStyles{fsBold, fsUnderline}));
  d->Font().SetName("Nothing Like It");
  Answer b("Comment font", {{"key", "Escape"}});
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->Font().Name(), "Nothing Like It");
}

TEST_F(Dialogs, Colour_ThePresetWithItsOpacityComesBackWhenConfirmed_AndACancelKeepsIt) {
  auto* d = Make<TColorDialog>();
  d->SetTitle("Shadow colour");
  d->SetAlphaColor(0x80336699);
  EXPECT_EQ(d->Color(), 0x996633u);
  {
    Answer a("Shadow colour", {{"key", "alt+s"}});
    ASSERT_TRUE(d->Execute());
  }
  EXPECT_EQ(d->AlphaColor(), 0x80336699u);
  d->SetColor(0x0000FF);
  EXPECT_EQ(d->AlphaColor(), 0xFFFF0000u);
  Answer b("Shadow colour", {{"key", "Escape"}});
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->AlphaColor(), 0xFFFF0000u);
}

TEST_F(Dialogs, MessageBox_AnswersTheButtonChosenByKey) {
  Make<TOpenDialog>();
  Application().SetTitle("Lumitrope");
  struct Case {
    TMsgDlgButtons Buttons;
    std::vector<std::string> Keys;
    int Result;
  };
  const Case cases[] = {
      {{mbOK}, {"key", "Return"}, mrOk},
      {{mbYes, mbNo}, {"key", "alt+n"}, mrNo},
      {{mbYes, mbNo}, {"key", "Return"}, mrYes},
      {{mbYes, mbNo, mbCancel}, {"key", "Escape"}, mrCancel},
      {{mbOK, mbCancel}, {"key", "alt+c"}, mrCancel},
  };
  for (const Case& c : cases) {
    Answer a("Question", {c.Keys});
    EXPECT_EQ(MessageDlg("Question", "Please select destination folder.", mtConfirmation, c.Buttons), c.Result);
    EXPECT_TRUE(a.Done);
  }
}

TEST_F(Dialogs, AnErrorNoHandlerCaughtIsShownInAMessageBox) {
  Make<TOpenDialog>();
  Application().Initialize();
  Application().SetTitle("Lumitrope");
  // Whether the box showed the error's text is read off the box itself before it is answered.
  static std::string Shown;
  Shown.clear();
  const guint peek = g_timeout_add(50, [](gpointer) {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
        gchar* text = nullptr;
        g_object_get(l->data, "text", &text, nullptr);
        if (text) Shown = text;
        g_free(text);
      }
    g_list_free(all);
    return gboolean(Shown.empty() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE);
  }, nullptr);
  Answer a("Lumitrope", {{"key", "Return"}}, nullptr);
  plat::ui::InstallTimer(20, [](unsigned Id) -> bool {
    plat::ui::RemoveTimer(Id);
    throw EConvertError("'yes' is not a valid boolean value");
  });
  ASSERT_TRUE(RunLoopUntil([&] { return a.Done; }, 10000));
  RunLoopFor(200);
  if (Shown.empty()) g_source_remove(peek);
  EXPECT_EQ(Shown, "'yes' is not a valid boolean value");
}

}  // namespace
