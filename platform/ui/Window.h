#pragma once
// A top-level window: an optional menu bar above its client area, and controls placed in the client area, each
// at its own bounds or aligned to an edge or the whole area. Positions are screen pixels of the window's outer
// top-left corner; sizes are those of its content (menu bar and client area). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::ui {

class Control;
class MenuBar;

// Connects to the display once; false when there is none (windows cannot be made then).
bool OpenDisplay();

// Where a control sits in the client area: at its own bounds, or along an edge (keeping its height for top and
// bottom, its width for left and right) or filling what is left. Edges are served in the order top, bottom,
// left, right, each in the order the controls were placed; the client-filling control takes the rest.
enum class Align { None, Top, Bottom, Left, Right, Client };

class Window {
 public:
  // A borderless window has no title bar or frame of the window manager's.
  explicit Window(bool Borderless = false);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  void SetTitle(const std::string& Title);
  void SetBorderless(bool Value);
  // The control fills the client area from now on; it must outlive the window or be taken back by
  // SetContent(nullptr).
  void SetContent(Control* AControl);
  // Places a control in the client area (again), or takes it out. A control is in one window at a time.
  void PlaceControl(Control* AControl, Align AAlign, int Left, int Top, int Width, int Height);
  void RemoveControl(Control* AControl);
  // Where the control was last laid out, in client coordinates; false when it is not in this window.
  bool ControlBounds(const Control* AControl, int& Left, int& Top, int& Width, int& Height) const;
  // The menu bar above the client area, or none; it must outlive the window or be taken back.
  void SetMenuBar(MenuBar* Bar);
  // Makes the window see-through where its content is transparent (an RGBA visual); needs a compositor to show.
  // Call before the window is first shown.
  void SetTransparent(bool Value);
  bool Transparent() const;

  void Show();
  void Hide();
  bool Visible() const;
  // Modal windows keep the input of the program's other windows while shown; a transient window stays above its
  // parent (and is centred on it by window managers that place it).
  void SetModal(bool Value);
  void SetTransientFor(Window* Parent);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void Move(int Left, int Top);
  // Sizes below the minimum (at least 1 × 1) are raised to it, sizes above a maximum lowered.
  void Resize(int Width, int Height);
  void SetMinSize(int Width, int Height);
  int MinWidth() const;
  int MinHeight() const;
  // 0 for no maximum.
  void SetMaxSize(int Width, int Height);
  int MaxWidth() const;
  int MaxHeight() const;
  // Moves the window so that its current size is centred on the screen it is on.
  void CenterOnScreen();
  // The client area: the content below the menu bar.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int Width, int Height);

  // Called when the user or the window manager asks the window to close (the title bar's close button, the
  // window manager's close); the window then stays as it is and the handler decides. Without a handler it hides.
  void SetOnCloseRequest(std::function<void()> Handler);
  // Called when the client area's size changed.
  void SetOnResize(std::function<void(int Width, int Height)> Handler);

  // The display's id of the window (an X window), 0 before it is shown.
  uint64_t NativeId() const;

  struct Impl;

 private:
  friend class Control;
  friend struct WindowAccess;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace plat::ui
