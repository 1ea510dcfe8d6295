#include "ui/Window.h"

#include <gdk/gdkx.h>

#include <algorithm>

#include "ui/Ui_p.h"

namespace plat::ui {

GtkWidget* WindowAccess::Widget(const Window* W) { return W->FImpl->Win; }

bool OpenDisplay() {
  static const bool Opened = gtk_init_check(nullptr, nullptr);
  return Opened;
}

namespace {

// Closing only hides: the window is its owner's to destroy.
gboolean OnDelete(GtkWidget* W, GdkEvent*, gpointer) {
  gtk_widget_hide(W);
  return TRUE;
}

}  // namespace

Window::Window(bool Borderless) : FImpl(std::make_unique<Impl>()) {
  FImpl->Win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (Borderless) gtk_window_set_decorated(GTK_WINDOW(FImpl->Win), FALSE);
  g_signal_connect(FImpl->Win, "delete-event", G_CALLBACK(OnDelete), this);
}

Window::~Window() {
  SetContent(nullptr);
  g_signal_handlers_disconnect_by_data(FImpl->Win, this);
  gtk_widget_destroy(FImpl->Win);
}

void Window::SetTitle(const std::string& Title) { gtk_window_set_title(GTK_WINDOW(FImpl->Win), Title.c_str()); }

void Window::SetContent(Control* AControl) {
  if (AControl == FImpl->Content) return;
  if (Control* Old = FImpl->Content) {
    gtk_container_remove(GTK_CONTAINER(FImpl->Win), Old->FImpl->Area);
    Old->FImpl->Owner = nullptr;
  }
  FImpl->Content = AControl;
  if (AControl) {
    if (Window* Other = AControl->FImpl->Owner) Other->SetContent(nullptr);
    AControl->FImpl->Owner = this;
    gtk_container_add(GTK_CONTAINER(FImpl->Win), AControl->FImpl->Area);
    gtk_widget_show(AControl->FImpl->Area);
  }
}

void Window::SetTransparent(bool Value) {
  if (Value == FImpl->Transparent) return;
  FImpl->Transparent = Value;
  GtkWidget* W = FImpl->Win;
  GdkVisual* Visual = Value ? gdk_screen_get_rgba_visual(gtk_widget_get_screen(W)) : nullptr;
  gtk_widget_set_visual(W, Visual ? Visual : gdk_screen_get_system_visual(gtk_widget_get_screen(W)));
  gtk_widget_set_app_paintable(W, Value);
}

bool Window::Transparent() const { return FImpl->Transparent; }

void Window::Show() { gtk_widget_show(FImpl->Win); }
void Window::Hide() { gtk_widget_hide(FImpl->Win); }
bool Window::Visible() const { return gtk_widget_get_visible(FImpl->Win); }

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
  // GTK refuses sizes below 1 with a critical warning; a drag past the corner stops at the minimum.
  gtk_window_resize(GTK_WINDOW(FImpl->Win), std::max(Width, FImpl->MinWidth), std::max(Height, FImpl->MinHeight));
}

void Window::SetMinSize(int Width, int Height) {
  FImpl->MinWidth = std::max(Width, 1);
  FImpl->MinHeight = std::max(Height, 1);
  GdkGeometry G{};
  G.min_width = FImpl->MinWidth;
  G.min_height = FImpl->MinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(FImpl->Win), nullptr, &G, GDK_HINT_MIN_SIZE);
}

int Window::MinWidth() const { return FImpl->MinWidth; }
int Window::MinHeight() const { return FImpl->MinHeight; }

uint64_t Window::NativeId() const {
  GdkWindow* W = gtk_widget_get_window(FImpl->Win);
  if (!W || !GDK_IS_X11_WINDOW(W)) return 0;
  return gdk_x11_window_get_xid(W);
}

}  // namespace plat::ui
