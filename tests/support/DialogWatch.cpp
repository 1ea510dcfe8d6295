#include "support/DialogWatch.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "support/Display.h"

namespace testsupport {

DialogWatch::DialogWatch(std::function<bool(GtkWidget*)> Match, std::function<void(GtkWidget*)> Act)
    : FMatch(std::move(Match)), FAct(std::move(Act)) {
  FSource = g_timeout_add(50, Poll, this);
}

DialogWatch::~DialogWatch() {
  if (FSource) g_source_remove(FSource);
}

int DialogWatch::Poll(void* Data) {
  auto* w = static_cast<DialogWatch*>(Data);
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data)) && w->FMatch(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  if (!found) return G_SOURCE_CONTINUE;
  w->FSource = 0;
  w->FAct(found);
  w->FDone = true;
  return G_SOURCE_REMOVE;
}

bool FocusDialog(GtkWidget* Dialog, int TimeoutMs) {
  // A draw asked for now comes once the dialog has laid itself out.
  bool drawn = false;
  const gulong draw = g_signal_connect_after(Dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer Drawn) {
                                               *static_cast<bool*>(Drawn) = true;
                                               return gboolean(FALSE);
                                             }),
                                             &drawn);
  gtk_widget_queue_draw(Dialog);
  const bool shown = RunLoopUntil([&] { return drawn; }, TimeoutMs);
  g_signal_handler_disconnect(Dialog, draw);
  if (!shown) return false;
  Xdotool({"windowfocus", "--sync", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(Dialog)))});
  return RunLoopUntil([&] { return bool(gtk_window_has_toplevel_focus(GTK_WINDOW(Dialog))); }, TimeoutMs);
}

namespace {

// GTK's entry completion looks at the text this long after it last changed, and may then show or hide its pop-up.
constexpr gint64 CompletionDelayUs = 100000;

// Whether the entry's completion shows its pop-up.
bool CompletionShown(GtkWidget* Entry) {
  bool shown = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    shown |= gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_POPUP &&
             gtk_window_get_attached_to(GTK_WINDOW(l->data)) == Entry && gtk_widget_get_mapped(GTK_WIDGET(l->data));
  g_list_free(all);
  return shown;
}

// Cancels a dialog left unanswered, so that the code waiting on it goes on and the test fails rather than hangs.
void Cancel(GtkWidget* Dialog) {
  if (gtk_widget_get_mapped(Dialog)) gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_CANCEL);
}

// Runs Press, then the loop until Dialog answers or TimeoutMs pass. The answer counts once it has passed the
// dialog's own handlers: a file chooser stops an answer it does not take yet.
bool AwaitAnswer(GtkWidget* Dialog, const std::function<void()>& Press, int TimeoutMs) {
  bool answered = false;
  const gulong seen = g_signal_connect(
      Dialog, "response",
      G_CALLBACK(+[](GtkDialog*, gint, gpointer Answered) { *static_cast<bool*>(Answered) = true; }), &answered);
  Press();
  RunLoopUntil([&] { return answered; }, TimeoutMs);
  // A dialog closed as by Escape is destroyed, its handlers with it.
  if (g_signal_handler_is_connected(Dialog, seen)) g_signal_handler_disconnect(Dialog, seen);
  if (!answered) Cancel(Dialog);
  return answered;
}

}  // namespace

bool ChooserIdleWith(GtkWidget* Chooser, const std::string& Text, int TimeoutMs) {
  if (!RunLoopAfterInput(0, TimeoutMs)) return false;
  GtkWidget* entry = nullptr;
  gulong changes = 0;
  gint64 changed = 0;
  const auto watch = [&](GtkWidget* Entry) {
    if (entry) {
      g_signal_handler_disconnect(entry, changes);
      g_object_unref(entry);
    }
    entry = Entry ? GTK_WIDGET(g_object_ref(Entry)) : nullptr;
    // Watched from now on: every key sent before has reached it already.
    changed = g_get_monotonic_time();
    if (entry)
      changes = g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable*, gpointer Changed) {
                                   *static_cast<gint64*>(Changed) = g_get_monotonic_time();
                                 }),
                                 &changed);
  };
  const bool idle = RunLoopUntil(
      [&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(Chooser));
        if (!focus || !GTK_IS_ENTRY(focus)) focus = nullptr;
        if (focus != entry) watch(focus);
        // The completion's look is a timer: once due it waits in the loop, so nothing waiting means it has run.
        return entry && Text == gtk_entry_get_text(GTK_ENTRY(entry)) &&
               g_get_monotonic_time() - changed > CompletionDelayUs && !CompletionShown(entry) &&
               !g_main_context_pending(nullptr);
      },
      TimeoutMs);
  watch(nullptr);
  return idle;
}

bool PressOnce(GtkWidget* Dialog, const std::string& Key, int TimeoutMs) {
  return AwaitAnswer(Dialog, [&] { Xdotool({"key", Key}); }, TimeoutMs);
}

bool TypeUntilAnswered(GtkWidget* Dialog, const std::string& Text, int TimeoutMs) {
  // One xdotool run, each character by its key's name, so that Return goes with the text: "type" sends a newline
  // as another key.
  std::vector<std::string> keys{"key", "--delay", "1"};
  for (const char C : Text) {
    keys.push_back(KeyName(C));
    if (keys.back().empty()) return false;
  }
  return AwaitAnswer(Dialog, [&] { Xdotool(keys); }, TimeoutMs);
}

bool NameInChooser(GtkWidget* Chooser, const std::filesystem::path& File, int TimeoutMs) {
  GtkFileChooser* c = GTK_FILE_CHOOSER(Chooser);
  gtk_file_chooser_set_current_folder(c, File.parent_path().c_str());
  gtk_file_chooser_set_current_name(c, File.filename().c_str());
  // The chooser changes its folder in its own time; an answer meanwhile is lost.
  return RunLoopUntil(
      [&] {
        gchar* name = gtk_file_chooser_get_filename(c);
        const bool holds = name && File == name;
        g_free(name);
        return holds;
      },
      TimeoutMs);
}

bool AnswerDialog(GtkWidget* Dialog, bool Close, int TimeoutMs) {
  return AwaitAnswer(
      Dialog,
      [&] {
        if (Close)
          g_signal_emit_by_name(Dialog, "close");
        else
          gtk_window_activate_default(GTK_WINDOW(Dialog));
      },
      TimeoutMs);
}

}  // namespace testsupport
