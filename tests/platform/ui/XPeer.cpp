// Another program on the display, for what a test cannot do from inside its own process:
//   lumi_x_peer close WINDOW      asks the window to close as a window manager does (WM_DELETE_WINDOW)
//   lumi_x_peer clip-get          prints the clipboard's text (UTF-8), or "(none)"
//   lumi_x_peer clip-set TEXT     owns the clipboard with TEXT until its text was taken once (or 10 s passed)
//   lumi_x_peer bind KEYSYM...    puts the keys on free key codes of the keyboard map for good (a keyboard that
//                                 has them), so typing them needs no passing remap a program may read too late
//   lumi_x_peer pings WINDOW OUT [PID]
//                                 pings the window as a window manager does (_NET_WM_PING) while it is on screen,
//                                 until SIGTERM; then writes to OUT how many pings were answered, the longest any
//                                 waited in ms, and (given the program's PID) the most processor time the program's
//                                 main thread spent while one waited, in ms: unlike the wait, that does not grow
//                                 with the machine's load
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Display* Dpy = nullptr;
Window Own = 0;

Atom A(const char* Name) { return XInternAtom(Dpy, Name, False); }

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

Time Now() {
  XChangeProperty(Dpy, Own, A("LUMI_TIME"), XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent E;
  do XWindowEvent(Dpy, Own, PropertyChangeMask, &E);
  while (E.type != PropertyNotify);
  return E.xproperty.time;
}

int Close(Window Target) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Target;
  E.xclient.message_type = A("WM_PROTOCOLS");
  E.xclient.format = 32;
  E.xclient.data.l[0] = long(A("WM_DELETE_WINDOW"));
  E.xclient.data.l[1] = long(Now());
  XSendEvent(Dpy, Target, False, NoEventMask, &E);
  XFlush(Dpy);
  return 0;
}

int ClipGet() {
  XConvertSelection(Dpy, A("CLIPBOARD"), A("UTF8_STRING"), A("LUMI_CLIP"), Own, Now());
  XFlush(Dpy);
  XEvent E;
  while (Next(E, 5000)) {
    if (E.type != SelectionNotify) continue;
    if (E.xselection.property == None) break;
    Atom Type;
    int Format;
    unsigned long Count, After;
    unsigned char* Data = nullptr;
    XGetWindowProperty(Dpy, Own, A("LUMI_CLIP"), 0, 1 << 20, True, AnyPropertyType, &Type, &Format, &Count, &After,
                       &Data);
    std::fwrite(Data, 1, Count, stdout);
    std::printf("\n");
    XFree(Data);
    return 0;
  }
  std::printf("(none)\n");
  return 0;
}

int ClipSet(const std::string& Text) {
  XSetSelectionOwner(Dpy, A("CLIPBOARD"), Own, Now());
  std::printf("owned\n");
  std::fflush(stdout);
  XEvent E;
  while (Next(E, 10000)) {
    if (E.type != SelectionRequest) continue;
    const XSelectionRequestEvent& R = E.xselectionrequest;
    XEvent N{};
    N.xselection.type = SelectionNotify;
    N.xselection.requestor = R.requestor;
    N.xselection.selection = R.selection;
    N.xselection.target = R.target;
    N.xselection.time = R.time;
    N.xselection.property = R.property;
    bool Served = false;
    if (R.target == A("TARGETS")) {
      const Atom Targets[] = {A("TARGETS"), A("UTF8_STRING")};
      XChangeProperty(Dpy, R.requestor, R.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Targets), 2);
    } else if (R.target == A("UTF8_STRING")) {
      XChangeProperty(Dpy, R.requestor, R.property, R.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Text.data()), int(Text.size()));
      Served = true;
    } else {
      N.xselection.property = None;
    }
    XSendEvent(Dpy, R.requestor, False, NoEventMask, &N);
    XFlush(Dpy);
    if (Served) {
      std::printf("served\n");
      return 0;
    }
  }
  return 1;
}

int Bind(int Count, char** Names) {
  int Min = 0, Max = 0;
  XDisplayKeycodes(Dpy, &Min, &Max);
  int PerCode = 0;
  KeySym* Map = XGetKeyboardMapping(Dpy, KeyCode(Min), Max - Min + 1, &PerCode);
  int Code = Max;
  for (int K = 0; K < Count; ++K) {
    const KeySym Sym = XStringToKeysym(Names[K]);
    if (Sym == NoSymbol) return 1;
    // The highest codes are free on the test display's keyboard.
    while (Code >= Min && Map[(Code - Min) * PerCode] != NoSymbol) --Code;
    if (Code < Min) return 1;
    KeySym One = Sym;
    XChangeKeyboardMapping(Dpy, Code, 1, &One, 1);
    Map[(Code - Min) * PerCode] = Sym;
  }
  XFree(Map);
  XSync(Dpy, False);
  return 0;
}

volatile std::sig_atomic_t Stopped = 0;

// The processor time a process's main thread has used, in ms; -1 when it cannot be read.
double MainThreadCpuMs(long Pid) {
  if (Pid <= 0) return -1;
  const std::string Path = "/proc/" + std::to_string(Pid) + "/task/" + std::to_string(Pid) + "/stat";
  std::FILE* F = std::fopen(Path.c_str(), "r");
  if (!F) return -1;
  char Buffer[1024] = {};
  const size_t Got = std::fread(Buffer, 1, sizeof Buffer - 1, F);
  std::fclose(F);
  Buffer[Got] = 0;
  // The command's name may hold spaces: the fields count from the last parenthesis.
  const char* P = std::strrchr(Buffer, ')');
  if (!P) return -1;
  unsigned long Fields[13] = {};
  char State = 0;
  if (std::sscanf(P + 1, " %c %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &State, &Fields[0], &Fields[1],
                  &Fields[2], &Fields[3], &Fields[4], &Fields[5], &Fields[6], &Fields[7], &Fields[8], &Fields[9],
                  &Fields[10], &Fields[11]) != 13)
    return -1;
  // utime and stime, the 14th and 15th fields, in clock ticks.
  return double(Fields[10] + Fields[11]) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A ping goes out once the last was answered, and no sooner than 50 ms after it: a program that answers within a
// second throughout never makes one wait longer.
int Pings(Window Target, const char* Out, long Pid) {
  std::signal(SIGTERM, [](int) { Stopped = 1; });
  XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
  using Clock = std::chrono::steady_clock;
  long Sequence = 0;
  bool Waiting = false;
  bool Shown = true;
  Clock::time_point Sent{};
  double Longest = 0, CpuAtSend = 0, LongestCpu = 0;
  int Answered = 0;
  const auto CpuWaited = [&] {
    const double Now = MainThreadCpuMs(Pid);
    if (Now >= 0 && CpuAtSend >= 0) LongestCpu = std::max(LongestCpu, Now - CpuAtSend);
  };
  const auto Ms = [](Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); };
  while (!Stopped) {
    if (Shown && !Waiting && Ms(Clock::now() - Sent) >= 50) {
      XEvent E{};
      E.xclient.type = ClientMessage;
      E.xclient.window = Target;
      E.xclient.message_type = A("WM_PROTOCOLS");
      E.xclient.format = 32;
      E.xclient.data.l[0] = long(A("_NET_WM_PING"));
      E.xclient.data.l[1] = ++Sequence;
      E.xclient.data.l[2] = long(Target);
      XSendEvent(Dpy, Target, False, NoEventMask, &E);
      XFlush(Dpy);
      Sent = Clock::now();
      CpuAtSend = MainThreadCpuMs(Pid);
      Waiting = true;
    }
    while (XPending(Dpy)) {
      XEvent E;
      XNextEvent(Dpy, &E);
      // A window manager pings no window that is gone from the screen, nor waits for its answer.
      if ((E.type == UnmapNotify && E.xunmap.window == Target) ||
          (E.type == DestroyNotify && E.xdestroywindow.window == Target)) {
        if (Waiting) {
          Longest = std::max(Longest, Ms(Clock::now() - Sent));
          CpuWaited();
        }
        Waiting = false;
        Shown = false;
      }
      if (E.type == MapNotify && E.xmap.window == Target) Shown = true;
      if (E.type == ClientMessage && Waiting && E.xclient.message_type == A("WM_PROTOCOLS") &&
          Atom(E.xclient.data.l[0]) == A("_NET_WM_PING") && E.xclient.data.l[1] == Sequence) {
        Waiting = false;
        ++Answered;
        Longest = std::max(Longest, Ms(Clock::now() - Sent));
        CpuWaited();
      }
    }
    if (Waiting) {
      Longest = std::max(Longest, Ms(Clock::now() - Sent));
      CpuWaited();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::FILE* F = std::fopen(Out, "w");
  if (!F) return 1;
  std::fprintf(F, "%d %.1f %.1f\n", Answered, Longest, Pid > 0 ? LongestCpu : -1.0);
  std::fclose(F);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Dpy = XOpenDisplay(nullptr);
  if (!Dpy) return 3;
  XSetWindowAttributes Attr{};
  Attr.event_mask = PropertyChangeMask;
  Own = XCreateWindow(Dpy, DefaultRootWindow(Dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                      CWEventMask, &Attr);
  const std::string Command = argv[1];
  int Result = 2;
  if (Command == "close" && argc >= 3) Result = Close(Window(std::strtoul(argv[2], nullptr, 0)));
  else if (Command == "clip-get") Result = ClipGet();
  else if (Command == "clip-set" && argc >= 3) Result = ClipSet(argv[2]);
  else if (Command == "bind") Result = Bind(argc - 2, argv + 2);
  else if (Command == "pings" && argc >= 4)
    Result = Pings(Window(std::strtoul(argv[2], nullptr, 0)), argv[3], argc >= 5 ? std::strtol(argv[4], nullptr, 10) : 0);
  XCloseDisplay(Dpy);
  return Result;
}
