// A drag source speaking the display's drag protocol by hand, for drops no toolkit sends: raw bytes in the file
// list, and a list handed over only after the drop. It offers "text/uri-list" to the given top-level window at
// the root point (X, Y), drops, and prints "finished 1" or "finished 0" (the target's answer) or "no answer".
//   lumi_xdnd_source WINDOW X Y DATAFILE late|normal
// "normal" waits for the target to accept before dropping, as a user lets go only over a place that takes the files,
// and prints "refused" when the target's last answer was that it does not; "late" drops at once and hands the list
// over 300 ms after the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* Dpy = nullptr;
Window Source = 0;
Window Target = 0;
std::string Data;

Atom A(const char* Name) { return XInternAtom(Dpy, Name, False); }

void Send(Window To, const char* Type, long L0, long L1, long L2, long L3, long L4) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.display = Dpy;
  E.xclient.window = To;
  E.xclient.message_type = A(Type);
  E.xclient.format = 32;
  E.xclient.data.l[0] = L0;
  E.xclient.data.l[1] = L1;
  E.xclient.data.l[2] = L2;
  E.xclient.data.l[3] = L3;
  E.xclient.data.l[4] = L4;
  XSendEvent(Dpy, To, False, NoEventMask, &E);
  XFlush(Dpy);
}

void Answer(const XSelectionRequestEvent& R) {
  XEvent N{};
  N.xselection.type = SelectionNotify;
  N.xselection.display = Dpy;
  N.xselection.requestor = R.requestor;
  N.xselection.selection = R.selection;
  N.xselection.target = R.target;
  N.xselection.time = R.time;
  N.xselection.property = None;
  if (R.target == A("text/uri-list")) {
    XChangeProperty(Dpy, R.requestor, R.property, R.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Data.data()), int(Data.size()));
    N.xselection.property = R.property;
  }
  XSendEvent(Dpy, R.requestor, False, NoEventMask, &N);
  XFlush(Dpy);
}

// A server time stamp, from a property change of our own window.
Time Now() {
  XChangeProperty(Dpy, Source, A("LUMI_TIME"), XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent E;
  do XWindowEvent(Dpy, Source, PropertyChangeMask, &E);
  while (E.type != PropertyNotify);
  return E.xproperty.time;
}

// The next event within Ms milliseconds, false when none came.
bool Next(XEvent& E, int Ms) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < End) {
    if (XPending(Dpy)) {
      XNextEvent(Dpy, &E);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  Dpy = XOpenDisplay(nullptr);
  if (!Dpy) return 3;
  Target = Window(std::strtoul(argv[1], nullptr, 0));
  const long X = std::atol(argv[2]), Y = std::atol(argv[3]);
  std::ifstream In(argv[4], std::ios::binary);
  Data.assign(std::istreambuf_iterator<char>(In), {});
  const bool Late = std::string(argv[5]) == "late";

  XSetWindowAttributes Attr{};
  Attr.event_mask = PropertyChangeMask;
  Source = XCreateWindow(Dpy, DefaultRootWindow(Dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &Attr);
  const Time T = Now();
  XSetSelectionOwner(Dpy, A("XdndSelection"), Source, T);

  Send(Target, "XdndEnter", long(Source), 5L << 24, long(A("text/uri-list")), None, None);
  Send(Target, "XdndPosition", long(Source), 0, (X << 16) | Y, long(T), long(A("XdndActionCopy")));

  std::vector<XSelectionRequestEvent> Held;
  bool Dropped = false, Refused = false;
  // The target answers the position "not yet" until it has the list, and again once it has it: only an answer
  // after the first, with the list handed over, counts (the first may reach us after the list was asked for, sent
  // before the list reached the target). A target under load may take long to ask for the list, to answer once it
  // has it, or to finish a drop; a refusal it stays silent after, and one without the list asked for is believed
  // only after the longer wait.
  bool Handed = false, Answered = false;
  int Answers = 0;
  XEvent E;
  while (Next(E, Dropped || (Handed && !Answered) ? 60000 : !Answered ? 30000 : 5000)) {
    if (E.type == SelectionRequest) {
      Handed = true;
      if (Late && !Dropped) {
        Held.push_back(E.xselectionrequest);
        // The list is asked for: drop before handing it over.
        Send(Target, "XdndDrop", long(Source), 0, long(T), 0, 0);
        Dropped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const XSelectionRequestEvent& R : Held) Answer(R);
      } else {
        Answer(E.xselectionrequest);
      }
    } else if (E.type == ClientMessage && E.xclient.message_type == A("XdndStatus")) {
      Refused = !(E.xclient.data.l[1] & 1);
      Answered = ++Answers > 1 && Handed;
      if (!Late && !Dropped && !Refused) {
        Send(Target, "XdndDrop", long(Source), 0, long(T), 0, 0);
        Dropped = true;
      }
    } else if (E.type == ClientMessage && E.xclient.message_type == A("XdndFinished")) {
      std::printf("finished %ld\n", E.xclient.data.l[1] & 1);
      std::fflush(stdout);
      XCloseDisplay(Dpy);
      return 0;
    }
  }
  // Let go over a place that refuses the files, a source leaves.
  if (Refused && !Dropped) Send(Target, "XdndLeave", long(Source), 0, 0, 0, 0);
  std::printf(Refused && !Dropped ? "refused\n" : "no answer\n");
  XCloseDisplay(Dpy);
  return 0;
}
