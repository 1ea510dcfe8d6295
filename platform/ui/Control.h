#pragma once
// The custom control a window-bound scene lives in: it paints on demand into the region the display asks for,
// and turns pointer, wheel, key, focus, hint and file-drop events into the plain values below, handed to its
// client. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "draw/Context.h"
#include "draw/Types.h"

namespace plat::ui {

class Window;

// Modifier and button flags of an event, one bit each.
enum Shift : uint32_t {
  ShiftKey = 1u << 0,
  AltKey = 1u << 1,
  CtrlKey = 1u << 2,
  LeftButton = 1u << 3,
  RightButton = 1u << 4,
  MiddleButton = 1u << 5,
  DoubleClick = 1u << 6,  // the second press of a double click
  MetaKey = 1u << 7,      // the Super (logo) key
};

enum class MouseButton { Left, Right, Middle };

// Positions are in the control's coordinates (logical pixels, origin top-left).
struct MouseEvent {
  MouseButton Button = MouseButton::Left;  // presses and releases only
  uint32_t ShiftState = 0;
  double X = 0;
  double Y = 0;
};

struct WheelEvent {
  uint32_t ShiftState = 0;
  int Delta = 0;  // 120 per notch, positive away from the user
  double X = 0;
  double Y = 0;
};

// Key codes are the design's virtual-key numbers, named in ui/Keys.h.
struct KeyEvent {
  uint16_t Key = 0;
  uint32_t ShiftState = 0;
};

// The files of a drag from another program, one entry per dragged item in order; an item that is no file of this
// machine gives an empty entry, and an entry that is not a URI at all is left out. Paths are the file system's
// bytes, which need not be UTF-8.
struct DropFiles {
  std::vector<std::string> Files;
};

// What a control reports to the code that uses it. Every entry has a neutral default, so a client implements
// what it needs.
class ControlClient {
 public:
  // Dirty holds the rectangles of the region being painted (control coordinates, whole pixels); drawing through
  // C is clipped to them.
  virtual void Paint(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty);
  // The control got its place on the display (its window is being shown for the first time).
  virtual void ViewCreated();
  virtual void SizeChanged(int Width, int Height);
  virtual void MouseDown(const MouseEvent& E);
  virtual void MouseMove(const MouseEvent& E);
  virtual void MouseUp(const MouseEvent& E);
  // The press ended without a release: another grab took the pointer, or the window was hidden, while a button
  // was held or the capture was on. Release holds the button and the last position; by default it is a release.
  virtual void CaptureLost(const MouseEvent& Release);
  virtual void MouseWheel(const WheelEvent& E);
  // A client that clears Key stops the key's typed character.
  virtual void KeyDown(KeyEvent& E);
  virtual void KeyUp(KeyEvent& E);
  // One typed character as UTF-8; Ctrl with a letter types its control code (Ctrl+C gives 3).
  virtual void KeyChar(const std::string& Utf8);
  virtual void FocusChanged(bool Focused);
  // The hint for the pointer at (X, Y): false for none; Area is where the hint stays up.
  virtual bool QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area);
  // A drag of files from another program: it enters, moves (the files are known from the first move on), leaves
  // or is dropped. Motion and Drop answer whether the control takes them; a drop ends the drag without a leave.
  virtual void DragEnter();
  virtual bool DragMotion(const DropFiles& Files, double X, double Y);
  virtual void DragLeave();
  virtual bool DragDrop(const DropFiles& Files, double X, double Y);

 protected:
  ControlClient();
  ~ControlClient();

 private:
  friend class Control;
  // Turns false when the client goes: a control outliving its client stops calling it.
  std::shared_ptr<bool> FAlive;
};

class Control {
 public:
  // The control is not shown until it is put into a window.
  explicit Control(ControlClient& Client);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control();

  int Width() const;
  int Height() const;
  // Whether the control has its place on the display yet (it paints and takes input only then).
  bool HasView() const;
  // Asks for a paint of the area (whole pixels, cut to the control), or of everything.
  void RequestPaint(int Left, int Top, int Right, int Bottom);
  void RequestPaintAll();

  void TakeFocus();
  bool HasFocus() const;
  // Keeps the pointer's events coming here while it is outside the control.
  void SetCapture(bool Value);
  bool Captured() const;
  // A cursor by the class library's cursor number (crDefault, crSizeNWSE, ...).
  void SetCursor(int16_t Cursor);
  int16_t Cursor() const;
  // Control coordinates to the screen's, and the pointer's position in control coordinates.
  plat::draw::Point ToScreen(double X, double Y) const;
  plat::draw::Point PointerPosition() const;
  // The window it was put into, or null.
  Window* Owner() const;

  struct Impl;

 private:
  friend class Window;
  friend struct WindowAccess;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace plat::ui
