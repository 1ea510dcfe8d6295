#pragma once
// What the window and the control know of each other's GTK side.
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "ui/Control.h"
#include "ui/Window.h"

namespace plat::ui {

struct Control::Impl {
  explicit Impl(ControlClient& AClient) : Client(AClient) {}
  ControlClient& Client;
  // A call into the client may free the control, the client, or both: what follows checks these first.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::shared_ptr<bool> ClientAlive;
  GtkWidget* Area = nullptr;  // our own reference, beside the window's
  Window* Owner = nullptr;
  bool CaptureOn = false;
  int16_t CursorId = 0;

  // The button held since its press (0 for none) and the pointer's last place and modifiers, for a press that
  // ends without its release.
  guint HeldButton = 0;
  double LastX = 0, LastY = 0;
  guint LastState = 0;

  // The previous press, to tell a double click.
  guint32 LastPressTime = 0;
  double LastPressX = 0, LastPressY = 0;
  guint LastPressButton = 0;
  bool LastPressWasDouble = false;

  // One drag of files at a time: its context, its files once they arrived, and what waits for them.
  GdkDragContext* Drag = nullptr;
  bool HaveFiles = false;
  DropFiles Files;
  bool MotionAnswered = false;  // the client has seen the files at a motion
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

// How many paints of controls are running (nested loops can start one inside another).
extern int PaintDepth;

// Runs F, handing any error to the loop's error handler: nothing may cross back into GTK.
void Guarded(const std::function<void()>& F);

}  // namespace plat::ui
