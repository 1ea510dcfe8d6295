// Leaks a few strings through GLib's allocator and exits, with the leak checker set up as the programs that run
// file choosers have it: "ours" leaks them from our own code, "chooser" while a chooser's pause holds, "nested"
// from our code run by a loop that our own code runs while a chooser is open (a long render answering events).
#include <glib.h>

#include <cstring>

#include "ui/LeakWatch_p.h"

namespace {

__attribute__((noinline)) void DropStrings() {
  for (int i = 0; i < 4; ++i) {
    char* s = g_strdup("a string of ours, dropped");
    s[0] = 'A';
  }
}

// Leaves no copy of the dropped pointers in the stack that the checker scans.
__attribute__((noinline)) void ClearStack() {
  volatile char scratch[4096];
  std::memset(const_cast<char*>(scratch), 0, sizeof scratch);
}

}  // namespace

int main(int argc, char** argv) {
  const bool chooser = argc > 1 && std::strcmp(argv[1], "chooser") == 0;
  const bool nested = argc > 1 && std::strcmp(argv[1], "nested") == 0;
  if (chooser) {
    const plat::ui::LeakWatchPause pause;
    DropStrings();
  } else if (nested) {
    const plat::ui::LeakWatchPause pause;
    const plat::ui::LeakWatchResume handler;
    {
      const plat::ui::LeakWatchResume loopInside;
      DropStrings();
    }
  } else {
    DropStrings();
  }
  ClearStack();
  return 0;
}
