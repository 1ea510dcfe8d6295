#pragma once
// What the window and the control know of each other's GTK side.
#include <gtk/gtk.h>

#include <functional>

#include "ui/Control.h"
#include "ui/Window.h"

namespace plat::ui {

struct Control::Impl {
  explicit Impl(ControlClient& AClient) : Client(AClient) {}
  ControlClient& Client;
  GtkWidget* Area = nullptr;  // our own reference, beside the window's
  Window* Owner = nullptr;
  bool CaptureOn = false;
  int16_t CursorId = 0;

  // The previous press, to tell a double click.
  guint32 LastPressTime = 0;
  double LastPressX = 0, LastPressY = 0;
  guint LastPressButton = 0;
  bool LastPressWasDouble = false;

  // One drag of files at a time: its context, its files once they arrived, and what waits for them.
  GdkDragContext* Drag = nullptr;
  bool HaveFiles = false;
  DropFiles Files;
  bool MotionWaiting = false;
  double WaitX = 0, WaitY = 0;
  guint32 WaitTime = 0;
  bool DropWaiting = false;
  guint LeaveSource = 0;

  void EndDrag();
};

struct Window::Impl {
  GtkWidget* Win = nullptr;
  Control* Content = nullptr;
  bool Transparent = false;
  int MinWidth = 1;
  int MinHeight = 1;
};

// What the platform's own files reach of each other's private parts.
struct WindowAccess {
  static GtkWidget* Widget(const Window* W);
};

// Runs F, handing any error to the loop's error handler: nothing may cross back into GTK.
void Guarded(const std::function<void()>& F);

}  // namespace plat::ui
