// Apart from the rest of the display helpers: the X11 headers define macros that clash with their names.
#include <gdk/gdkx.h>

#include "support/Display.h"

namespace testsupport {

void AskToClose(uint64_t WindowId) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = WindowId;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, WindowId, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace testsupport
