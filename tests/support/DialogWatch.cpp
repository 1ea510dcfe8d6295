#include "support/DialogWatch.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <utility>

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

void FocusDialog(GtkWidget* Dialog, int SettleMs) {
  RunLoopFor(SettleMs);
  Xdotool({"windowfocus", "--sync", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(Dialog)))});
  RunLoopAfterInput(0);
}

bool PressUntilAnswered(GtkWidget* Dialog, const std::string& Key, int TimeoutMs) {
  bool answered = false;
  const gulong seen = g_signal_connect(
      Dialog, "response",
      G_CALLBACK(+[](GtkDialog*, gint, gpointer Answered) { *static_cast<bool*>(Answered) = true; }), &answered);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    Xdotool({"key", Key});
    if (RunLoopUntil([&] { return answered; }, 4000) || std::chrono::steady_clock::now() > end) break;
  }
  // A dialog closed by its key (Escape) is destroyed, its handlers with it.
  if (g_signal_handler_is_connected(Dialog, seen)) g_signal_handler_disconnect(Dialog, seen);
  return answered;
}

}  // namespace testsupport
