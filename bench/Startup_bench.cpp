// Start-up: the program started as a process until its main window is mapped and until its first frame is shown,
// beside two peers started and timed the same way in the same run: a minimal GTK 3 program showing one empty window
// (bench/MinimalWindow.cpp), and the same window showing a frame drawn by GL through a surfaceless EGL context
// (bench/MinimalGLWindow.cpp), the floor for a window drawn as ours is (driver, LLVM, a shader compiled). Each is
// then left idle until its memory settles, and its peak resident memory read. All run as children of this bench,
// which watches the X server for the first top-level window mapped and for the first paint into it. Needs a
// display (xvfb-run -a). At the end a table prints the best and median times of each, its peak memory, and the
// ratios ours / each peer.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Runs = 7;
constexpr auto MapDeadline = std::chrono::seconds(60);

// A kB figure of /proc/<pid>/status; -1 when the process or the line is gone.
long StatusKb(pid_t Pid, const char* Key) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Key, 0) == 0) return std::atol(Line.c_str() + std::string(Key).size());
  return -1;
}

struct TRun {
  double Seconds = -1;  // to the first top-level window mapped
  double Shown = -1;    // to the first paint into it
  long PeakKb = -1;     // peak resident memory once idle
};

int DamageEvent = -1;  // the first event number of the damage extension

// Starts Program, waits for its window to be mapped and first painted, lets it settle, reads its peak memory, ends
// it.
TRun StartOnce(Display* Dpy, const std::string& Program) {
  TRun Result;
  // Events from before this start are not this start's.
  XSync(Dpy, True);
  char* Argv[] = {const_cast<char*>(Program.c_str()), nullptr};
  pid_t Pid = 0;
  const auto Start = Clock::now();
  const auto Since = [&] { return std::chrono::duration<double>(Clock::now() - Start).count(); };
  if (posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv, environ) != 0) return Result;
  const int Fd = ConnectionNumber(Dpy);
  // The damage object goes with the window.
  Damage Watch = 0;
  while (Result.Shown < 0 && Clock::now() - Start < MapDeadline) {
    while (Result.Shown < 0 && XPending(Dpy) > 0) {
      XEvent E;
      XNextEvent(Dpy, &E);
      if (E.type == MapNotify && !E.xmap.override_redirect && Result.Seconds < 0) {
        Result.Seconds = Since();
        // What the server reports at once is the window's background, not a paint of the program's: it is over
        // once the server has answered.
        Watch = XDamageCreate(Dpy, E.xmap.window, XDamageReportNonEmpty);
        XSync(Dpy, False);
        XEvent Drop;
        while (XCheckTypedEvent(Dpy, DamageEvent + XDamageNotify, &Drop)) {
        }
        XDamageSubtract(Dpy, Watch, 0, 0);
      } else if (Watch && E.type == DamageEvent + XDamageNotify) {
        Result.Shown = Since();
      }
    }
    if (Result.Shown >= 0) break;
    if (waitpid(Pid, nullptr, WNOHANG) == Pid) return Result;  // ended without a window
    pollfd P{Fd, POLLIN, 0};
    poll(&P, 1, 50);
  }
  if (Result.Shown >= 0) {
    // Idle: the resident memory has not changed for a second (at most ten seconds of waiting).
    long Last = -1;
    auto Still = Clock::now();
    const auto Deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < Deadline && Clock::now() - Still < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long Rss = StatusKb(Pid, "VmRSS:");
      if (Rss != Last) {
        Last = Rss;
        Still = Clock::now();
      }
    }
    Result.PeakKb = StatusKb(Pid, "VmHWM:");
  }
  kill(Pid, SIGTERM);
  waitpid(Pid, nullptr, 0);
  return Result;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[V.size() / 2];
}

}  // namespace

int main() {
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "The start-up benchmark needs a display (run it under xvfb-run -a).\n");
    return 1;
  }
  int DamageError = 0;
  if (!XDamageQueryExtension(Dpy, &DamageEvent, &DamageError)) {
    std::fprintf(stderr, "The display has no damage extension: the first frames cannot be seen.\n");
    return 1;
  }
  XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
  constexpr int Sides = 3;
  const std::string Names[Sides] = {"lumitrope", "minimal GTK window", "minimal GL window"};
  const std::string Programs[Sides] = {LUMI_PROGRAM, LUMI_MINIMAL_WINDOW, LUMI_MINIMAL_GL_WINDOW};
  std::vector<double> Mapped[Sides], Shown[Sides];
  long Peak[Sides] = {0, 0, 0};
  // Taken in turns, so that a change in the machine's load falls on each.
  for (int Run = 0; Run < Runs; ++Run)
    for (int Side = 0; Side < Sides; ++Side) {
      const TRun R = StartOnce(Dpy, Programs[Side]);
      if (R.Shown < 0 || R.PeakKb < 0) {
        std::fprintf(stderr, "%s showed no painted window: no ratio\n", Names[Side].c_str());
        return 1;
      }
      Mapped[Side].push_back(R.Seconds);
      Shown[Side].push_back(R.Shown);
      Peak[Side] = std::max(Peak[Side], R.PeakKb);
    }
  const auto Best = [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); };
  std::printf("%-20s %20s %20s %14s\n", "program", "mapped ms best/med", "shown ms best/med", "peak idle MiB");
  for (int Side = 0; Side < Sides; ++Side)
    std::printf("%-20s %9.1f / %8.1f %9.1f / %8.1f %14.1f\n", Names[Side].c_str(), Best(Mapped[Side]) * 1e3,
                Median(Mapped[Side]) * 1e3, Best(Shown[Side]) * 1e3, Median(Shown[Side]) * 1e3,
                double(Peak[Side]) / 1024);
  for (int Side = 1; Side < Sides; ++Side)
    std::printf("\nratio ours/%s: window mapped %.2f (best), %.2f (median); first frame shown %.2f (best), %.2f "
                "(median); peak memory idle %.2f",
                Names[Side].c_str(), Best(Mapped[0]) / Best(Mapped[Side]), Median(Mapped[0]) / Median(Mapped[Side]),
                Best(Shown[0]) / Best(Shown[Side]), Median(Shown[0]) / Median(Shown[Side]),
                double(Peak[0]) / double(Peak[Side]));
  std::printf("\n");
  XCloseDisplay(Dpy);
  return 0;
}
