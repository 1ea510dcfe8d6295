#pragma once
// Pop-up windows: a window shown over the others without a frame, out of the window manager's hands, that takes
// the pointer and the keyboard while it is up and hears of a press anywhere outside it. Main thread only.
#include <functional>

namespace plat::ui {

class Window;

// Makes W a pop-up; call before W is first shown. Its position is then exactly the one it is moved to.
void MakePopupWindow(Window& W);
// W, shown, takes every pointer and key event of the display: those over W reach its control as usual; a press
// anywhere else, or another program taking the input away, calls OnOutside (once per such event). A control of
// W that captures the pointer meanwhile gets it, and W takes the input back when the capture ends. Answers
// whether the input could be taken; it is held until ReleasePopupInput or until W is hidden or destroyed.
bool GrabPopupInput(Window& W, std::function<void()> OnOutside);
void ReleasePopupInput(Window& W);
bool HasPopupInput(const Window& W);

// The area of the monitor that shows the screen point (X, Y), in screen pixels; the first monitor's when no
// monitor shows it. False without a display.
bool MonitorArea(int X, int Y, int& Left, int& Top, int& Width, int& Height);

}  // namespace plat::ui
