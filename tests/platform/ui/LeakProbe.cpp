// Leaks through GLib's allocator and exits, with the leak checker set up as the programs that run file choosers
// have it: "ours" leaks from our own code, "chooser" while a chooser's pause holds, "nested" from our code run by a
// loop that our own code runs while a chooser is open (a long render answering events), "late" from GLib's own
// dispatch and from our code while a closed chooser's remains are alive, then from GLib's once they are gone.
#include <glib.h>

#include <cstring>

#include "ui/EventLoop.h"
#include "ui/LeakWatch_p.h"

namespace {

// A string (26 bytes), a zeroed block (333 bytes) and a source (300 bytes), each in one object.
__attribute__((noinline)) void DropOurs() {
  char* s = g_strdup("a string of ours, dropped");
  s[0] = 'A';
  static_cast<char*>(g_malloc0(333))[1] = 1;
  static GSourceFuncs funcs{};
  g_source_new(&funcs, 300);
}

// As a chooser's load ending late leaks a name: from a source of GLib's own, no code of ours around it.
gboolean DropLateName(gpointer Size) {
  static_cast<char*>(g_malloc(GPOINTER_TO_SIZE(Size)))[0] = 'n';
  return G_SOURCE_REMOVE;
}

void TurnLoopUntilIdle() {
  while (plat::ui::IterateMainLoop(false)) {
  }
}

// Leaves no copy of the dropped pointers in the stack that the checker scans.
__attribute__((noinline)) void ClearStack() {
  volatile char scratch[4096];
  std::memset(const_cast<char*>(scratch), 0, sizeof scratch);
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "ours";
  if (std::strcmp(mode, "chooser") == 0) {
    const plat::ui::LeakWatchPause pause;
    DropOurs();
  } else if (std::strcmp(mode, "nested") == 0) {
    const plat::ui::LeakWatchPause pause;
    const plat::ui::LeakWatchResume handler;
    {
      const plat::ui::LeakWatchResume loopInside;
      DropOurs();
    }
  } else if (std::strcmp(mode, "late") == 0) {
    ++plat::ui::ChooserRemains;
    g_idle_add(DropLateName, GSIZE_TO_POINTER(77));
    plat::ui::InstallIdle([] {
      DropOurs();
      return false;
    });
    TurnLoopUntilIdle();
    --plat::ui::ChooserRemains;
    g_idle_add(DropLateName, GSIZE_TO_POINTER(55));
    TurnLoopUntilIdle();
  } else {
    DropOurs();
  }
  ClearStack();
  return 0;
}
