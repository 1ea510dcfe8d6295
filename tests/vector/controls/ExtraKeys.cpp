/*
 * Binds the given keysyms to unused keycodes of the X server for the object's lifetime; the
 * destructor empties those keycodes again, since the mapping belongs to the server and outlives
 * the connection.
 */
#include "ExtraKeys.h"

#include <X11/Xlib.h>

namespace testsupport {

TExtraKeys::TExtraKeys(const std::vector<unsigned long>& ASyms) : FDisplay(XOpenDisplay(nullptr)) {
  if (!FDisplay) return;
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(FDisplay, &low, &high);
  KeySym* map = XGetKeyboardMapping(FDisplay, KeyCode(low), high - low + 1, &per);
  size_t next = 0;
  for (int code = high; code >= low && next < ASyms.size(); --code) {
    bool empty = true;
    // A keycode is free only if all its per entries are empty, so keys in use stay untouched.
    for (int k = 0; k < per; ++k) empty = empty && map[(code - low) * per + k] == NoSymbol;
    if (!empty) continue;
    KeySym sym = ASyms[next++];
    XChangeKeyboardMapping(FDisplay, code, 1, &sym, 1);
    FCodes.push_back(code);
  }
  XFree(map);
  XSync(FDisplay, False);
}

TExtraKeys::~TExtraKeys() {
  if (!FDisplay) return;
  for (int code : FCodes) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(FDisplay, code, 1, &none, 1);
  }
  XCloseDisplay(FDisplay);
}

}  // namespace testsupport
