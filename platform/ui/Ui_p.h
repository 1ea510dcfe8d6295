#pragma once
// What the window and the control know of each other's GTK side.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/Control.h"
#include "ui/Menu.h"
#include "ui/Window.h"

namespace plat::ui {

struct Control::Impl {
  explicit Impl(ControlClient& AClient) : Client(AClient) {}
  ControlClient& Client;
  // A call into the client may free the control, the client, or both: what follows checks these first.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::shared_ptr<bool> ClientAlive;
  GtkWidget* Area = nullptr;  // our own reference, beside the window's
  GtkIMContext* Im = nullptr;  // composes dead keys and sequences into characters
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
  GtkWidget* Box = nullptr;     // the menu bar above the client area
  GtkWidget* Client = nullptr;  // an overlay: the controls lie on it where the layout puts them
  MenuBar* Menu = nullptr;
  Control* Content = nullptr;
  struct Placed {
    Control* Ctl;
    Align AlignAs;
    int Left, Top, Width, Height;
    GdkRectangle Bounds;  // where the last layout put it
  };
  std::vector<Placed> Controls;
  bool Transparent = false;
  int MinWidth = 1;
  int MinHeight = 1;
  int MaxWidth = 0;
  int MaxHeight = 0;
  int LastClientWidth = -1;
  int LastClientHeight = -1;
  std::function<void()> OnCloseRequest;
  std::function<void(int, int)> OnResize;
};

// What the platform's own files reach of each other's private parts.
struct WindowAccess {
  static GtkWidget* Widget(const Window* W);
  static GtkWidget* Area(const Control* C) { return C->FImpl->Area; }
};

struct MenuAccess {
  static GtkWidget* Widget(const MenuBar* Bar);
};

// The design's key code of a GDK key, 0 for keys it has none for, and the Shift flags of a GDK state.
uint16_t KeyCodeOf(guint KeyVal);
uint32_t ShiftFromState(guint State);

// How many paints of controls are running (nested loops can start one inside another).
extern int PaintDepth;

// Runs F, handing any error to the loop's error handler: nothing may cross back into GTK.
void Guarded(const std::function<void()>& F);

}  // namespace plat::ui
