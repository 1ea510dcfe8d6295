#pragma once
// A top-level window holding one control that fills it. Positions are screen pixels of the window's outer
// top-left corner, sizes those of its content. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace plat::ui {

class Control;

// Connects to the display once; false when there is none (windows cannot be made then).
bool OpenDisplay();

class Window {
 public:
  // A borderless window has no title bar or frame of the window manager's.
  explicit Window(bool Borderless = false);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  void SetTitle(const std::string& Title);
  // The control fills the window from now on; it must outlive the window or be taken back by SetContent(nullptr).
  void SetContent(Control* AControl);
  // Makes the window see-through where its content is transparent (an RGBA visual); needs a compositor to show.
  // Call before the window is first shown.
  void SetTransparent(bool Value);
  bool Transparent() const;

  void Show();
  void Hide();
  bool Visible() const;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void Move(int Left, int Top);
  // Sizes below the minimum (at least 1 × 1) are raised to it.
  void Resize(int Width, int Height);
  void SetMinSize(int Width, int Height);
  int MinWidth() const;
  int MinHeight() const;

  // The display's id of the window (an X window), 0 before it is shown.
  uint64_t NativeId() const;

  struct Impl;

 private:
  friend class Control;
  friend struct WindowAccess;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace plat::ui
