#pragma once
// Tests that need the X server: a display opened once, the loop run while waiting, and other programs (xdotool,
// ImageMagick's import, test helpers) run without blocking this process's events.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Opens the display for GTK; GTK warnings and criticals then fail the test run. False without a display.
bool OpenTestDisplay();
// The same, ending the test program with a message when there is no display (widgets cannot even be made).
bool OpenTestDisplayOrAbort();

// Runs the event loop until Done answers true or TimeoutMs pass; answers Done's last value.
bool RunLoopUntil(const std::function<bool()>& Done, int TimeoutMs = 5000);
// Runs the event loop for a while, for events that should not come.
void RunLoopFor(int Ms);
// Runs the event loop until what other programs did to the display before now (xdotool's input, once it has
// ended) has reached this process's handlers, however busy the machine, then for Ms more, for what those handlers
// leave to the loop. False when the display's events did not come through within TimeoutMs.
bool RunLoopAfterInput(int Ms, int TimeoutMs = 10000);
// Lets GTK's double-click time (400 ms, the test display keeps the defaults) pass, so that the next click on the
// same spot is a click of its own and not the second half of a double click.
inline void PauseBeyondDoubleClick() { RunLoopFor(450); }

// Runs a program to its end while the event loop runs; answers its exit status (-1 when it could not start or
// did not end within TimeoutMs). Output is what it wrote to standard output.
int RunProgram(const std::vector<std::string>& Args, std::string* Output = nullptr, int TimeoutMs = 10000);
// xdotool with the given arguments.
int Xdotool(const std::vector<std::string>& Args);
// The name xdotool's "key" knows the key of an ASCII letter, digit or one of "/.-_ " and newline by; empty for any
// other character.
std::string KeyName(char C);
// Whether an X window takes the keyboard when given it, as choosers and message boxes do: pop-ups (tooltips, menus,
// lists) are placed past the window manager and do not, so keys meant for a dialog must not go by them.
bool TakesFocus(uint64_t WindowId);
// Whether another program's window is on screen (mapped and viewable); false when it is gone.
bool Shows(uint64_t WindowId);
// Types Path into another program's file chooser as a hand does, over whatever it holds ("/" opens an open
// chooser's location entry; a save chooser's name entry takes it as typed), and presses Return once, only once the
// chooser is idle: it holds the keyboard, and its entry is read back holding Path whole through the clipboard
// (Ctrl+A, Ctrl+C: the program answers only once it has handled every key before). Path's last character is then
// typed again with Return right behind it, as a quick typist ends a name. The pointer is moved out of the way first,
// so that it chooses no row of the entry's completion list. False, with what went wrong in Why, when a step did not
// come through within TimeoutMs; Return is then not pressed. What Return does is the caller's to see.
bool TypeIntoChooser(uint64_t Chooser, const std::string& Path, std::string* Why = nullptr, int TimeoutMs = 30000);

// How long a test waits for another program to come up (its first window, its first word): generous, as a loaded
// machine with a sanitized build can take that long, and it costs nothing when the program comes.
inline constexpr int ProgramStartMs = 120000;

// A program left running in the background, in a process group of its own: ended, with whatever it started, when
// the object goes.
class Background {
 public:
  explicit Background(const std::vector<std::string>& Args);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool Started() const { return FPid > 0; }
  int Pid() const { return FPid; }
  bool Running() const;
  // The exit status once it has ended by itself; -1 before that, or when a signal ended it.
  int ExitStatus() const { return Running() ? -1 : FStatus; }

 private:
  int FPid = 0;
  mutable bool FExited = false;
  mutable int FStatus = -1;
};

// Asks the X window to close, as a window manager does when its close button is pressed (WM_DELETE_WINDOW).
void AskToClose(uint64_t WindowId);

// A screenshot of an X window, as 0xAARRGGBB pixels (alpha 255); empty when it failed.
struct Screenshot {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};
Screenshot GrabWindow(uint64_t WindowId);
// Screenshots of the window, the event loop running between them, until Check records no failure or TimeoutMs
// pass; then the failures Check recorded on the last screenshot are reported and it is answered. Check runs once a
// screenshot, so it may keep the one before to compare with. For what the window shows in its own time (first
// paints, loaded pictures, a blinking caret), so no check depends on the moment a screenshot is taken.
Screenshot GrabWindowUntilPasses(uint64_t WindowId, const std::function<void(const Screenshot&)>& Check,
                                 int TimeoutMs = 10000);

}  // namespace testsupport
