// Another program on the display, for what a test cannot do from inside its own process:
//   lumi_x_peer close WINDOW      asks the window to close as a window manager does (WM_DELETE_WINDOW)
//   lumi_x_peer clip-get          prints the clipboard's text (UTF-8), or "(none)"
//   lumi_x_peer clip-set TEXT     owns the clipboard with TEXT until its text was taken once (or 10 s passed)
//   lumi_x_peer bind KEYSYM...    puts the keys on free key codes of the keyboard map for good (a keyboard that
//                                 has them), so typing them needs no passing remap a program may read too late
//   lumi_x_peer pings WINDOW OUT [PID [SLOWDOWN]]
//                                 pings the window as a window manager does (_NET_WM_PING) while it is on screen,
//                                 until SIGTERM; then writes to OUT how many pings were answered, the longest any
//                                 waited in ms, and (given the program's PID) the longest any waited on the
//                                 program itself, in ms: what its main thread worked meanwhile, counted SLOWDOWN
//                                 times faster (a sanitized build's), and what it waited on anything but a processor
//                                 (a lock, a join, the X server, the GL driver); waiting on the program's other
//                                 threads that worked meanwhile counts as long as that work would have taken
//                                 them alone on the machine's processors, and at least as long as the longest of
//                                 them ran (no processor could have shared its work), and what the X server and this
//                                 program waited for a processor is left out (a busy machine holds them up, not
//                                 the program); then that ping's work, waiting, waiting on other threads as it was
//                                 and as it would have been alone, hold-up, when it was sent (s after the first) and
//                                 the main thread's states as seen every 2 ms (R running or queued, S sleeping, D in
//                                 the kernel, each with where it slept)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The time a thread has run on a processor and waited for one, in ms, as the scheduler counts them.
struct Scheduled {
  double RanMs = 0, QueuedMs = 0;
};
// The main thread's state and, when it sleeps, where: "R", "S poll_schedule_timeout", "D ...".
std::string MainState(long Pid) {
  const std::string Task = "/proc/" + std::to_string(Pid) + "/task/" + std::to_string(Pid) + "/";
  char Stat[512] = {};
  if (std::FILE* F = std::fopen((Task + "stat").c_str(), "r")) {
    Stat[std::fread(Stat, 1, sizeof Stat - 1, F)] = 0;
    std::fclose(F);
  }
  const char* Name = std::strrchr(Stat, ')');
  if (!Name || !Name[1] || !Name[2]) return "?";
  std::string State(1, Name[2]);
  if (State == "R") return State;
  char Where[128] = {};
  if (std::FILE* F = std::fopen((Task + "wchan").c_str(), "r")) {
    Where[std::fread(Where, 1, sizeof Where - 1, F)] = 0;
    std::fclose(F);
  }
  return State + " " + (Where[0] ? Where : "?");
}

// The processors the process may run on.
int ProcessorsOf(long Pid) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (Pid <= 0 || sched_getaffinity(pid_t(Pid), sizeof Set, &Set) != 0) return 1;
  return std::max(1, CPU_COUNT(&Set));
}

// The time this process has waited for a processor, in ms.
double OwnQueuedMs() {
  unsigned long long Ran = 0, Queued = 0;
  if (std::FILE* F = std::fopen("/proc/self/schedstat", "r")) {
    if (std::fscanf(F, "%llu %llu", &Ran, &Queued) != 2) Queued = 0;
    std::fclose(F);
  }
  return double(Queued) / 1e6;
}

// The process's threads by id; none when it cannot be read.
std::map<long, Scheduled> ThreadsScheduled(long Pid) {
  std::map<long, Scheduled> Threads;
  if (Pid <= 0) return Threads;
  const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task/";
  DIR* D = opendir(Tasks.c_str());
  if (!D) return Threads;
  while (const dirent* E = readdir(D)) {
    if (E->d_name[0] == '.') continue;
    std::FILE* F = std::fopen((Tasks + E->d_name + "/schedstat").c_str(), "r");
    if (!F) continue;
    unsigned long long Ran = 0, Queued = 0;
    const bool Read = std::fscanf(F, "%llu %llu", &Ran, &Queued) == 2;
    std::fclose(F);
    if (Read) Threads[std::strtol(E->d_name, nullptr, 10)] = {double(Ran) / 1e6, double(Queued) / 1e6};
  }
  closedir(D);
  return Threads;
}

// The X server's process, met at the other end of our connection; 0 when it cannot be told (a TCP display).
long ServerPid() {
  ucred Peer{};
  socklen_t Size = sizeof Peer;
  if (getsockopt(ConnectionNumber(Dpy), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) != 0) return 0;
  return Peer.pid;
}

// The time all of a process's threads waited for a processor, in ms.
double QueuedMs(const std::map<long, Scheduled>& Threads) {
  double Sum = 0;
  for (const auto& [Id, S] : Threads) Sum += S.QueuedMs;
  return Sum;
}

// A ping goes out once the last was answered, and no sooner than 50 ms after it: a program that answers within a
// second throughout never makes one wait longer.
int Pings(Window Target, const char* Out, long Pid, double Slowdown) {
  std::signal(SIGTERM, [](int) { Stopped = 1; });
  XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
  using Clock = std::chrono::steady_clock;
  long Sequence = 0;
  bool Waiting = false;
  bool Shown = true;
  Clock::time_point Sent{};
  std::map<long, Scheduled> AtSend;
  // The program waits on the X server too: what the server waited for a processor held the program up as well.
  const long Server = ServerPid();
  double ServerAtSend = 0, PeerAtSend = 0;
  double Longest = 0, LongestOwn = -1, OwnWork = 0, OwnWaiting = 0, OwnHeldUp = 0, OwnCrewTook = 0, OwnCrewAlone = 0;
  const int Cpus = ProcessorsOf(Pid);
  // The main thread's states while the ping waits, and those of the longest.
  std::map<std::string, int> States, OwnStates;
  const Clock::time_point First = Clock::now();
  double OwnSentS = 0;
  int Answered = 0;
  const auto Ms = [](Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); };
  // The scheduler counts a wait for a processor once the thread runs again: read after the answer, every wait
  // before it is in.
  const auto Ended = [&] {
    const double Waited = Ms(Clock::now() - Sent);
    Longest = std::max(Longest, Waited);
    const std::map<long, Scheduled> Now = ThreadsScheduled(Pid);
    if (!AtSend.count(Pid) || !Now.count(Pid)) return;
    // The threads that worked meanwhile took, on this machine, as long as the longest ran and waited for a
    // processor; alone on it, their work would have spread over as many processors as there were threads or
    // processors, but no thread's own work over more than one. (One may be at work again already: a crew the main
    // thread hands the next part to at once.)
    double CrewTook = 0, CrewWork = 0, CrewLongest = 0;
    int CrewCount = 0;
    for (const auto& [Id, S] : Now) {
      if (Id == Pid) continue;
      const Scheduled Before = AtSend.count(Id) ? AtSend.at(Id) : Scheduled{};
      const double Ran = S.RanMs - Before.RanMs;
      if (Ran <= 0) continue;
      CrewTook = std::max(CrewTook, Ran + S.QueuedMs - Before.QueuedMs);
      CrewLongest = std::max(CrewLongest, Ran);
      CrewWork += Ran;
      ++CrewCount;
    }
    double HeldUp = 0;
    if (Server > 0) HeldUp += std::max(0.0, QueuedMs(ThreadsScheduled(Server)) - ServerAtSend);
    // An answer read late here is this machine's doing too.
    HeldUp += std::max(0.0, OwnQueuedMs() - PeerAtSend);
    const Scheduled& Main = Now.at(Pid);
    const double Work = Main.RanMs - AtSend.at(Pid).RanMs;
    const double Blocked = std::max(0.0, Waited - Work - (Main.QueuedMs - AtSend.at(Pid).QueuedMs));
    const double OnCrew = std::min(Blocked, CrewTook);
    const double CrewAlone =
        CrewCount ? std::min(OnCrew, std::max(CrewLongest, CrewWork / std::min(CrewCount, Cpus))) : 0.0;
    const double Own = Work / Slowdown + CrewAlone + std::max(0.0, Blocked - OnCrew - HeldUp);
    if (Own > LongestOwn) {
      LongestOwn = Own;
      OwnWork = Work;
      OwnWaiting = Blocked;
      OwnHeldUp = HeldUp;
      OwnCrewTook = OnCrew;
      OwnCrewAlone = CrewAlone;
      OwnStates = States;
      OwnSentS = std::chrono::duration<double>(Sent - First).count();
    }
  };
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
      AtSend = ThreadsScheduled(Pid);
      if (Server > 0) ServerAtSend = QueuedMs(ThreadsScheduled(Server));
      PeerAtSend = OwnQueuedMs();
      States.clear();
      XSendEvent(Dpy, Target, False, NoEventMask, &E);
      XFlush(Dpy);
      Sent = Clock::now();
      Waiting = true;
    }
    while (XPending(Dpy)) {
      XEvent E;
      XNextEvent(Dpy, &E);
      // A window manager pings no window that is gone from the screen, nor waits for its answer.
      if ((E.type == UnmapNotify && E.xunmap.window == Target) ||
          (E.type == DestroyNotify && E.xdestroywindow.window == Target)) {
        if (Waiting) Ended();
        Waiting = false;
        Shown = false;
      }
      if (E.type == MapNotify && E.xmap.window == Target) Shown = true;
      if (E.type == ClientMessage && Waiting && E.xclient.message_type == A("WM_PROTOCOLS") &&
          Atom(E.xclient.data.l[0]) == A("_NET_WM_PING") && E.xclient.data.l[1] == Sequence) {
        Waiting = false;
        ++Answered;
        Ended();
      }
    }
    if (Waiting) {
      Longest = std::max(Longest, Ms(Clock::now() - Sent));
      if (Pid > 0) ++States[MainState(Pid)];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One still unanswered counts as far as it waited.
  if (Waiting) Ended();
  std::FILE* F = std::fopen(Out, "w");
  if (!F) return 1;
  std::fprintf(F, "%d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f", Answered, Longest, LongestOwn, OwnWork, OwnWaiting,
               OwnCrewTook, OwnCrewAlone, OwnHeldUp, OwnSentS);
  for (const auto& [State, Count] : OwnStates) std::fprintf(F, " %s:%d", State.c_str(), Count);
  std::fprintf(F, "\n");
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
    Result = Pings(Window(std::strtoul(argv[2], nullptr, 0)), argv[3], argc >= 5 ? std::strtol(argv[4], nullptr, 10) : 0,
                   argc >= 6 ? std::max(1.0, std::strtod(argv[5], nullptr)) : 1.0);
  XCloseDisplay(Dpy);
  return Result;
}
