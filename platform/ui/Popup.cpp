#include "ui/Popup.h"

#include "ui/Ui_p.h"

namespace plat::ui {

namespace {

constexpr const char* GrabKey = "lumi-popup-grab";
// While a control of the pop-up holds the pointer, how often to look whether it let go.
constexpr guint RetakeMs = 30;

struct PopupGrab {
  GtkWidget* Win = nullptr;
  std::function<void()> OnOutside;
  gulong PressId = 0, BrokenId = 0, HideId = 0;
  bool Held = false;  // the display's pointer and keyboard come here
  guint Retake = 0;   // the source that takes the input back
};

PopupGrab* GrabOf(GtkWidget* W) { return static_cast<PopupGrab*>(g_object_get_data(G_OBJECT(W), GrabKey)); }

GdkSeat* SeatOf(GtkWidget* W) { return gdk_display_get_default_seat(gtk_widget_get_display(W)); }

bool TakeSeat(PopupGrab* G) {
  GdkWindow* Gw = gtk_widget_get_window(G->Win);
  if (!Gw || !gdk_window_is_viewable(Gw)) return false;
  G->Held = gdk_seat_grab(SeatOf(G->Win), Gw, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr) ==
            GDK_GRAB_SUCCESS;
  return G->Held;
}

// OnOutside may release the input, which frees G: nothing of G is touched after it.
void CallOutside(PopupGrab* G) {
  std::function<void()> F = G->OnOutside;
  if (F) Guarded(F);
}

gboolean RetakeTick(gpointer Data) {
  auto* G = static_cast<PopupGrab*>(Data);
  GdkDisplay* D = gtk_widget_get_display(G->Win);
  if (gdk_display_device_is_grabbed(D, gdk_seat_get_pointer(SeatOf(G->Win)))) return G_SOURCE_CONTINUE;
  if (!TakeSeat(G)) return G_SOURCE_CONTINUE;
  G->Retake = 0;
  return G_SOURCE_REMOVE;
}

void StartRetake(PopupGrab* G) {
  if (!G->Retake) G->Retake = g_timeout_add(RetakeMs, RetakeTick, G);
}

bool Inside(GtkWidget* W, double XRoot, double YRoot) {
  GdkWindow* Gw = gtk_widget_get_window(W);
  if (!Gw) return false;
  gint X = 0, Y = 0;
  gdk_window_get_origin(Gw, &X, &Y);
  return XRoot >= X && YRoot >= Y && XRoot < X + gdk_window_get_width(Gw) && YRoot < Y + gdk_window_get_height(Gw);
}

// Presses the pop-up's control did not take: those on other windows (sent here while the pop-up holds the
// input) and those outside every window of the program.
gboolean OnPress(GtkWidget* W, GdkEventButton* E, gpointer Data) {
  if (E->type != GDK_BUTTON_PRESS || Inside(W, E->x_root, E->y_root)) return FALSE;
  CallOutside(static_cast<PopupGrab*>(Data));
  return TRUE;
}

gboolean OnGrabBroken(GtkWidget* W, GdkEventGrabBroken* E, gpointer Data) {
  auto* G = static_cast<PopupGrab*>(Data);
  G->Held = false;
  // A control of the pop-up capturing the pointer borrows the input; anything else takes it away.
  if (E->grab_window && gdk_window_get_toplevel(E->grab_window) == gtk_widget_get_window(W)) {
    StartRetake(G);
    return FALSE;
  }
  CallOutside(G);
  return FALSE;
}

void Release(PopupGrab* G) {
  if (G->Retake) g_source_remove(G->Retake);
  G->Retake = 0;
  for (gulong* Id : {&G->PressId, &G->BrokenId, &G->HideId})
    if (*Id) g_signal_handler_disconnect(G->Win, *Id);
  G->PressId = G->BrokenId = G->HideId = 0;
  gtk_grab_remove(G->Win);
  if (G->Held) gdk_seat_ungrab(SeatOf(G->Win));
  G->Held = false;
}

void FreeGrab(gpointer Data) {
  auto* G = static_cast<PopupGrab*>(Data);
  // The widget is going: its handlers and grab go with it.
  if (G->Retake) g_source_remove(G->Retake);
  if (G->Held) gdk_seat_ungrab(SeatOf(G->Win));
  delete G;
}

void ReleaseGrabOf(GtkWidget* W) {
  if (PopupGrab* G = GrabOf(W)) {
    Release(G);
    g_object_steal_data(G_OBJECT(W), GrabKey);
    delete G;
  }
}

void OnHide(GtkWidget* W, gpointer) { ReleaseGrabOf(W); }

}  // namespace

void MakePopupWindow(Window& W) {
  GtkWidget* Win = WindowAccess::Widget(&W);
  GtkWindow* Gw = GTK_WINDOW(Win);
  gtk_window_set_decorated(Gw, FALSE);
  gtk_window_set_type_hint(Gw, GDK_WINDOW_TYPE_HINT_COMBO);
  gtk_window_set_skip_taskbar_hint(Gw, TRUE);
  gtk_window_set_skip_pager_hint(Gw, TRUE);
  gtk_widget_realize(Win);
  // Placed by us alone: a window manager would move it or give it a frame.
  if (GdkWindow* Native = gtk_widget_get_window(Win)) gdk_window_set_override_redirect(Native, TRUE);
}

bool GrabPopupInput(Window& W, std::function<void()> OnOutside) {
  GtkWidget* Win = WindowAccess::Widget(&W);
  PopupGrab* G = GrabOf(Win);
  if (!G) {
    G = new PopupGrab;
    G->Win = Win;
    g_object_set_data_full(G_OBJECT(Win), GrabKey, G, FreeGrab);
    G->PressId = g_signal_connect(Win, "button-press-event", G_CALLBACK(OnPress), G);
    G->BrokenId = g_signal_connect(Win, "grab-broken-event", G_CALLBACK(OnGrabBroken), G);
    G->HideId = g_signal_connect(Win, "hide", G_CALLBACK(OnHide), nullptr);
    // Presses on the program's other windows come here too.
    gtk_grab_add(Win);
  }
  G->OnOutside = std::move(OnOutside);
  // The keys come to the window's focused control: the first one that takes the focus, unless one has it.
  if (!gtk_window_get_focus(GTK_WINDOW(Win))) gtk_widget_child_focus(Win, GTK_DIR_TAB_FORWARD);
  if (!G->Held && !TakeSeat(G)) StartRetake(G);
  return G->Held;
}

void ReleasePopupInput(Window& W) { ReleaseGrabOf(WindowAccess::Widget(&W)); }

bool HasPopupInput(const Window& W) {
  const PopupGrab* G = GrabOf(WindowAccess::Widget(&W));
  return G && G->Held;
}

bool MonitorArea(int X, int Y, int& Left, int& Top, int& Width, int& Height) {
  GdkDisplay* D = gdk_display_get_default();
  if (!D) return false;
  GdkMonitor* M = gdk_display_get_monitor_at_point(D, X, Y);
  if (!M) M = gdk_display_get_monitor(D, 0);
  if (!M) return false;
  GdkRectangle R{};
  gdk_monitor_get_geometry(M, &R);
  Left = R.x;
  Top = R.y;
  Width = R.width;
  Height = R.height;
  return true;
}

}  // namespace plat::ui
