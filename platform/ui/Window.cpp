/*
 * Runs a top-level GTK window: a vertical box with an optional menu bar above an overlay on which
 * controls are placed. GTK's signals reach the static handlers with the window's Impl as data, and
 * these call the program's handlers through Guarded, on copies, because a handler may free the
 * window. Placing a control records it and queues a resize; GTK then asks OnChildPosition for each
 * control's place, and Layout computes it from the current client size. Controls and menu bar are
 * borrowed, and are taken out before the GTK window is destroyed.
 */
#include "ui/Window.h"

#include <gdk/gdkx.h>
// X11 defines None as a macro; here it is an alignment.
#undef None

#include <algorithm>
#include <vector>

#include "ui/Menu.h"
#include "ui/Ui_p.h"

namespace plat::ui {

namespace {

// GTK drops a close request to a window whose input a modal window's grab holds back, so closing the main window
// during a long modal task would be lost. Such a request reaches the window's own handler all the same; what it
// does meanwhile (end the task, then close) is the program's choice.
void RouteEvent(GdkEvent* E, gpointer) {
  // GDK hands every event to this function instead of GTK's own dispatcher, so all but the special
  // case must go on to gtk_main_do_event.
  if (E->type == GDK_DELETE && E->any.window) {
    gpointer data = nullptr;
    // GTK stores the widget that owns a GDK window as its user data.
    gdk_window_get_user_data(E->any.window, &data);
    GtkWidget* target = data ? gtk_widget_get_toplevel(GTK_WIDGET(data)) : nullptr;
    GtkWidget* grab = gtk_grab_get_current();
    // Only a grab held in another top-level window blocks the request; otherwise GTK delivers it
    // itself.
    if (target && GTK_IS_WINDOW(target) && grab && gtk_widget_get_toplevel(grab) != target) {
      gboolean handled = FALSE;
      // The answer is not used: a request sent this way does not make GTK destroy the window.
      g_signal_emit_by_name(target, "delete-event", E, &handled);
      return;
    }
  }
  gtk_main_do_event(E);
}

}  // namespace

bool OpenDisplay() {
  // GTK is initialised once, at the first call; later calls repeat its answer, a failure included.
  static const bool Opened = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_event_handler_set(RouteEvent, nullptr, nullptr);
    return true;
  }();
  return Opened;
}

GtkWidget* WindowAccess::Widget(const Window* W) { return W->FImpl->Win; }

namespace {

using WImpl = Window::Impl;

gboolean OnDelete(GtkWidget* W, GdkEvent*, gpointer Data) {
  auto* I = static_cast<WImpl*>(Data);
  if (I->OnCloseRequest) {
    // The handler may free the window: it runs on a copy.
    const auto Handler = I->OnCloseRequest;
    Guarded(Handler);
  } else {
    gtk_widget_hide(W);
  }
  // TRUE keeps GTK from destroying the window, whose lifetime belongs to the Window object. The
  // Impl may be gone by now and is not touched.
  return TRUE;
}

// Lays out every placed control for a client area of Width × Height.
void Layout(WImpl* I, int Width, int Height) {
  // L, T, R and B bound the space still free, and each docked control cuts its strip off it. In
  // 800 × 600, a Top of 30, a Bottom of 20 and a Left of 200 leave a Client control at (200, 30)
  // with 600 × 550.
  int L = 0, T = 0, R = Width, B = Height;
  const auto Serve = [&](Align A) {
    for (WImpl::Placed& P : I->Controls) {
      if (P.AlignAs != A) continue;
      switch (A) {
        case Align::Top:
          // The control's wanted height is cut to what is left, so docked strips never overlap,
          // and one without room gets height 0.
          P.Bounds = {L, T, std::max(R - L, 0), std::clamp(P.Height, 0, std::max(B - T, 0))};
          T += P.Bounds.height;
          break;
        case Align::Bottom:
          P.Bounds = {L, 0, std::max(R - L, 0), std::clamp(P.Height, 0, std::max(B - T, 0))};
          B -= P.Bounds.height;
          // The y is known only once the clamped height has been taken off B; Right does the same
          // with x.
          P.Bounds.y = B;
          break;
        case Align::Left:
          P.Bounds = {L, T, std::clamp(P.Width, 0, std::max(R - L, 0)), std::max(B - T, 0)};
          L += P.Bounds.width;
          break;
        case Align::Right:
          P.Bounds = {0, T, std::clamp(P.Width, 0, std::max(R - L, 0)), std::max(B - T, 0)};
          R -= P.Bounds.width;
          P.Bounds.x = R;
          break;
        // Takes nothing off the free space, so several Client controls lie on top of each other.
        case Align::Client: P.Bounds = {L, T, std::max(R - L, 0), std::max(B - T, 0)}; break;
        case Align::None: P.Bounds = {P.Left, P.Top, std::max(P.Width, 0), std::max(P.Height, 0)}; break;
      }
    }
  };
  // The order of the kinds is fixed: Top and Bottom span the full width, Left and Right fit
  // between them, whatever order the controls were placed in. Within a kind, the order of Controls
  // decides.
  for (Align A : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client, Align::None}) Serve(A);
}

// GTK asks this for each child of the overlay. Every call lays out all controls afresh, so the
// stored Bounds match the current client size.
gboolean OnChildPosition(GtkOverlay*, GtkWidget* Child, GdkRectangle* Allocation, gpointer Data) {
  auto* I = static_cast<WImpl*>(Data);
  Layout(I, gtk_widget_get_allocated_width(I->Client), gtk_widget_get_allocated_height(I->Client));
  for (const WImpl::Placed& P : I->Controls)
    if (WindowAccess::Area(P.Ctl) == Child) {
      *Allocation = P.Bounds;
      // Nothing smaller than 1 × 1 reaches GTK; an empty place is a control out of sight.
      if (Allocation->width < 1 || Allocation->height < 1) *Allocation = {-10, -10, 1, 1};
      return TRUE;
    }
  // Not a control placed here: GTK positions it by its own rules.
  return FALSE;
}

void OnClientAllocate(GtkWidget*, GdkRectangle* A, gpointer Data) {
  auto* I = static_cast<WImpl*>(Data);
  // GTK allocates again even when nothing changed; only a new size is reported. The fields start
  // at -1, so the first allocation always counts.
  if (A->width == I->LastClientWidth && A->height == I->LastClientHeight) return;
  // Stored before the handler runs, since the handler may free the window.
  I->LastClientWidth = A->width;
  I->LastClientHeight = A->height;
  if (I->OnResize) {
    const auto Handler = I->OnResize;
    Guarded([&] { Handler(A->width, A->height); });
  }
}

// A shortcut of the menu bar runs whatever control has the keyboard, before the control hears of the key.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* E, gpointer Data) {
  auto* I = static_cast<WImpl*>(Data);
  if (!I->Menu) return FALSE;
  // A key the design has no code for gives 0, for which FindShortCut finds nothing. The key then
  // goes on to the focused control.
  MenuItem* Item = I->Menu->FindShortCut(KeyCodeOf(E->keyval), ShiftFromState(E->state));
  // TRUE ends the event here, so the control does not see a key that a menu item took.
  return Item && Item->Click();
}

void ApplyGeometry(WImpl* I) {
  GdkGeometry G{};
  G.min_width = I->MinWidth;
  G.min_height = I->MinHeight;
  int Hints = GDK_HINT_MIN_SIZE;
  if (I->MaxWidth > 0 || I->MaxHeight > 0) {
    // A limit of 0 means none, but GTK takes both maxima together, so the free side gets a very
    // large value. A maximum below the minimum is raised to it: minimum 400 and maximum 300 give
    // 400.
    G.max_width = I->MaxWidth > 0 ? std::max(I->MaxWidth, I->MinWidth) : G_MAXSHORT;
    G.max_height = I->MaxHeight > 0 ? std::max(I->MaxHeight, I->MinHeight) : G_MAXSHORT;
    Hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(I->Win), nullptr, &G, GdkWindowHints(Hints));
}

// A window freed from inside one of its own paints goes once the paint is over: GTK loses track of the
// region it is painting otherwise.
void DestroyWhenIdle(GtkWidget* Win) {
  if (PaintDepth == 0) {
    gtk_widget_destroy(Win);
    // Gone from the screen now, not when the loop next runs: the program may be ending, with its cleanup to do.
    gdk_display_flush(gdk_display_get_default());
    return;
  }
  // The idle source holds its own reference, dropped after the destruction. ~Window has
  // disconnected the handlers before, so nothing reaches the freed Impl meanwhile.
  g_idle_add(
      [](gpointer W) {
        gtk_widget_destroy(GTK_WIDGET(W));
        g_object_unref(W);
        return gboolean(G_SOURCE_REMOVE);
      },
      g_object_ref(Win));
}

}  // namespace

Window::Window(bool Borderless) : FImpl(std::make_unique<Impl>()) {
  Impl* I = FImpl.get();
  I->Win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (Borderless) gtk_window_set_decorated(GTK_WINDOW(I->Win), FALSE);
  I->Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(I->Win), I->Box);
  I->Client = gtk_overlay_new();
  gtk_widget_set_hexpand(I->Client, TRUE);
  gtk_widget_set_vexpand(I->Client, TRUE);
  // The overlay's own child only gives it its place; the controls lie above it where the layout puts them.
  gtk_container_add(GTK_CONTAINER(I->Client), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Packed from the end, so that a menu bar packed from the start later comes to lie above it.
  gtk_box_pack_end(GTK_BOX(I->Box), I->Client, TRUE, TRUE, 0);
  // Shows what is inside; the window itself stays hidden until Show.
  gtk_widget_show_all(I->Box);
  g_signal_connect(I->Win, "delete-event", G_CALLBACK(OnDelete), I);
  g_signal_connect(I->Win, "key-press-event", G_CALLBACK(OnKeyPress), I);
  g_signal_connect(I->Client, "get-child-position", G_CALLBACK(OnChildPosition), I);
  g_signal_connect(I->Client, "size-allocate", G_CALLBACK(OnClientAllocate), I);
}

Window::~Window() {
  Impl* I = FImpl.get();
  // Destroying a GTK window destroys the widgets in it, even those others hold references to. The
  // bar and the controls must therefore leave first, to stay usable elsewhere.
  SetMenuBar(nullptr);
  while (!I->Controls.empty()) RemoveControl(I->Controls.back().Ctl);
  // The handlers carry I, which is freed with this object, while the GTK window may live on until
  // the loop is idle.
  g_signal_handlers_disconnect_by_data(I->Win, I);
  g_signal_handlers_disconnect_by_data(I->Client, I);
  DestroyWhenIdle(I->Win);
}

void Window::SetTitle(const std::string& Title) { gtk_window_set_title(GTK_WINDOW(FImpl->Win), Title.c_str()); }

void Window::SetBorderless(bool Value) { gtk_window_set_decorated(GTK_WINDOW(FImpl->Win), !Value); }

void Window::SetContent(Control* AControl) {
  if (AControl == FImpl->Content) return;
  // Comes before Content is set, because RemoveControl clears Content.
  if (Control* Old = FImpl->Content) RemoveControl(Old);
  FImpl->Content = AControl;
  if (AControl) PlaceControl(AControl, Align::Client, 0, 0, 0, 0);
}

// Adds the control, or changes the placement of one already here. Left and Top count only for
// Align::None; a docked control uses just its Width or its Height, and a Client control neither.
void Window::PlaceControl(Control* AControl, Align AAlign, int Left, int Top, int Width, int Height) {
  if (!AControl) return;
  Impl* I = FImpl.get();
  const auto It = std::find_if(I->Controls.begin(), I->Controls.end(), [&](const Impl::Placed& P) {
    return P.Ctl == AControl;
  });
  if (It == I->Controls.end()) {
    // A control belongs to one window at a time; the former owner must drop its entry and its
    // widget's parent before this one takes it.
    if (Window* Other = AControl->FImpl->Owner) Other->RemoveControl(AControl);
    // Bounds stay zero until the next layout, and ControlBounds reports them so. The entry must
    // exist when GTK asks OnChildPosition for the new child.
    I->Controls.push_back({AControl, AAlign, Left, Top, Width, Height, {}});
    AControl->FImpl->Owner = this;
    gtk_overlay_add_overlay(GTK_OVERLAY(I->Client), AControl->FImpl->Area);
    gtk_widget_show(AControl->FImpl->Area);
  } else {
    *It = {AControl, AAlign, Left, Top, Width, Height, It->Bounds};
  }
  // Nothing is laid out at once; GTK calls back for the places when it next allocates.
  gtk_widget_queue_resize(I->Client);
}

void Window::RemoveControl(Control* AControl) {
  Impl* I = FImpl.get();
  const auto It = std::find_if(I->Controls.begin(), I->Controls.end(), [&](const Impl::Placed& P) {
    return P.Ctl == AControl;
  });
  // A control that is not here is left alone, so its Owner keeps pointing to its real window.
  if (It == I->Controls.end()) return;
  I->Controls.erase(It);
  if (I->Content == AControl) I->Content = nullptr;
  // The control's own reference keeps the widget alive after the overlay lets go.
  gtk_container_remove(GTK_CONTAINER(I->Client), AControl->FImpl->Area);
  AControl->FImpl->Owner = nullptr;
}

bool Window::ControlBounds(const Control* AControl, int& Left, int& Top, int& Width, int& Height) const {
  for (const Impl::Placed& P : FImpl->Controls)
    if (P.Ctl == AControl) {
      Left = P.Bounds.x;
      Top = P.Bounds.y;
      Width = P.Bounds.width;
      Height = P.Bounds.height;
      return true;
    }
  return false;
}

// Null takes the bar away. The window only borrows it, and the bar's own reference keeps its
// widget alive between parents.
void Window::SetMenuBar(MenuBar* Bar) {
  Impl* I = FImpl.get();
  if (Bar == I->Menu) return;
  if (I->Menu) gtk_container_remove(GTK_CONTAINER(I->Box), MenuAccess::Widget(I->Menu));
  I->Menu = Bar;
  if (!Bar) return;
  GtkWidget* W = MenuAccess::Widget(Bar);
  // GTK does not add a widget that still has a parent.
  if (GtkWidget* Parent = gtk_widget_get_parent(W)) gtk_container_remove(GTK_CONTAINER(Parent), W);
  gtk_box_pack_start(GTK_BOX(I->Box), W, FALSE, FALSE, 0);
  gtk_widget_show(W);
}

void Window::SetTransparent(bool Value) {
  if (Value == FImpl->Transparent) return;
  FImpl->Transparent = Value;
  GtkWidget* W = FImpl->Win;
  // Null when the screen has no visual with alpha; the system visual then serves, while
  // Transparent() still answers what was asked for.
  GdkVisual* Visual = Value ? gdk_screen_get_rgba_visual(gtk_widget_get_screen(W)) : nullptr;
  // GTK uses the visual when it creates the native window, so one that exists already keeps its
  // old visual.
  gtk_widget_set_visual(W, Visual ? Visual : gdk_screen_get_system_visual(gtk_widget_get_screen(W)));
  // Keeps GTK from painting the theme's background, which would cover the transparency.
  gtk_widget_set_app_paintable(W, Value);
}

bool Window::Transparent() const { return FImpl->Transparent; }

void Window::Show() { gtk_widget_show(FImpl->Win); }
void Window::Hide() {
  gtk_widget_hide(FImpl->Win);
  // Sends the request now, so the window disappears even if the program does not return to the
  // loop soon.
  gdk_display_flush(gdk_display_get_default());
}
bool Window::Visible() const { return gtk_widget_get_visible(FImpl->Win); }

void Window::SetModal(bool Value) { gtk_window_set_modal(GTK_WINDOW(FImpl->Win), Value); }

void Window::SetTransientFor(Window* Parent) {
  gtk_window_set_transient_for(GTK_WINDOW(FImpl->Win), Parent ? GTK_WINDOW(Parent->FImpl->Win) : nullptr);
}

int Window::Left() const {
  gint X = 0, Y = 0;
  gtk_window_get_position(GTK_WINDOW(FImpl->Win), &X, &Y);
  return X;
}

int Window::Top() const {
  gint X = 0, Y = 0;
  gtk_window_get_position(GTK_WINDOW(FImpl->Win), &X, &Y);
  return Y;
}

int Window::Width() const {
  gint W = 0, H = 0;
  gtk_window_get_size(GTK_WINDOW(FImpl->Win), &W, &H);
  return W;
}

int Window::Height() const {
  gint W = 0, H = 0;
  gtk_window_get_size(GTK_WINDOW(FImpl->Win), &W, &H);
  return H;
}

void Window::Move(int Left, int Top) { gtk_window_move(GTK_WINDOW(FImpl->Win), Left, Top); }

void Window::Resize(int Width, int Height) {
  Impl* I = FImpl.get();
  // GTK refuses sizes below 1 with a critical warning; a drag past the corner stops at the minimum.
  Width = std::max(Width, I->MinWidth);
  Height = std::max(Height, I->MinHeight);
  // Same rule as ApplyGeometry: the minimum wins over a smaller maximum, and 0 sets no limit.
  if (I->MaxWidth > 0) Width = std::min(Width, std::max(I->MaxWidth, I->MinWidth));
  if (I->MaxHeight > 0) Height = std::min(Height, std::max(I->MaxHeight, I->MinHeight));
  gtk_window_resize(GTK_WINDOW(I->Win), Width, Height);
}

void Window::SetMinSize(int Width, int Height) {
  // At least 1, the smallest size GTK accepts; Resize relies on it.
  FImpl->MinWidth = std::max(Width, 1);
  FImpl->MinHeight = std::max(Height, 1);
  ApplyGeometry(FImpl.get());
}

int Window::MinWidth() const { return FImpl->MinWidth; }
int Window::MinHeight() const { return FImpl->MinHeight; }

void Window::SetMaxSize(int Width, int Height) {
  // Negative values count as 0, no limit.
  FImpl->MaxWidth = std::max(Width, 0);
  FImpl->MaxHeight = std::max(Height, 0);
  ApplyGeometry(FImpl.get());
}

int Window::MaxWidth() const { return FImpl->MaxWidth; }
int Window::MaxHeight() const { return FImpl->MaxHeight; }

void Window::CenterOnScreen() {
  GtkWidget* W = FImpl->Win;
  GdkDisplay* Display = gtk_widget_get_display(W);
  GdkWindow* G = gtk_widget_get_window(W);
  // An unrealized window is on no monitor yet, so the primary one is taken; the first monitor
  // stands in where none is marked primary.
  GdkMonitor* Monitor = G ? gdk_display_get_monitor_at_window(Display, G) : gdk_display_get_primary_monitor(Display);
  if (!Monitor) Monitor = gdk_display_get_monitor(Display, 0);
  if (!Monitor) return;
  GdkRectangle Area;
  gdk_monitor_get_workarea(Monitor, &Area);
  // The work area leaves out panels. With an area of 1920 × 1050 at (0, 30), a window of 800 × 600
  // goes to (560, 255).
  Move(Area.x + (Area.width - Width()) / 2, Area.y + (Area.height - Height()) / 2);
}

int Window::ClientWidth() const {
  const int W = gtk_widget_get_allocated_width(FImpl->Client);
  // Before the window is realized the overlay has no useful allocation, so the window's own width
  // stands in.
  return gtk_widget_get_realized(FImpl->Client) ? W : Width();
}

int Window::ClientHeight() const {
  if (gtk_widget_get_realized(FImpl->Client)) return gtk_widget_get_allocated_height(FImpl->Client);
  int Bar = 0;
  if (FImpl->Menu) gtk_widget_get_preferred_height(MenuAccess::Widget(FImpl->Menu), nullptr, &Bar);
  // An estimate from the bar's natural height: a window 600 high with a bar of 25 gives 575.
  return Height() - Bar;
}

void Window::SetClientSize(int Width, int Height) {
  int Bar = 0;
  if (FImpl->Menu) gtk_widget_get_preferred_height(MenuAccess::Widget(FImpl->Menu), nullptr, &Bar);
  // Adds the bar height that ClientHeight takes off. The minimum and maximum in Resize apply to
  // the sum, bar included.
  Resize(Width, Height + Bar);
}

void Window::SetOnCloseRequest(std::function<void()> Handler) { FImpl->OnCloseRequest = std::move(Handler); }

void Window::SetOnResize(std::function<void(int, int)> Handler) { FImpl->OnResize = std::move(Handler); }

uint64_t Window::NativeId() const {
  GdkWindow* W = gtk_widget_get_window(FImpl->Win);
  // 0 before the window is realized, and on a display that is not X11.
  if (!W || !GDK_IS_X11_WINDOW(W)) return 0;
  return gdk_x11_window_get_xid(W);
}

}  // namespace plat::ui
