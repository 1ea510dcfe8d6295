// Start-up: the program started as a process until its main window is mapped, beside a minimal GTK 3 program
// showing one empty window (bench/MinimalWindow.cpp), started and timed the same way in the same run; then each
// left idle until its memory settles, and its peak resident memory read. Both run as children of this bench, which
// watches the X server for the first top-level window mapped. Needs a display (xvfb-run -a).
// At the end a table prints the best time of each, its peak memory, and the ratios ours / peer.
#include <X11/Xlib.h>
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
  long PeakKb = -1;     // peak resident memory once idle
};

// Starts Program, waits for its window to be mapped, lets it settle, reads its peak memory, ends it.
TRun StartOnce(Display* Dpy, const std::string& Program) {
  TRun Result;
  // Events from before this start are not this start's.
  XSync(Dpy, True);
  char* Argv[] = {const_cast<char*>(Program.c_str()), nullptr};
  pid_t Pid = 0;
  const auto Start = Clock::now();
  if (posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv, environ) != 0) return Result;
  const int Fd = ConnectionNumber(Dpy);
  while (Result.Seconds < 0 && Clock::now() - Start < MapDeadline) {
    while (XPending(Dpy) > 0) {
      XEvent E;
      XNextEvent(Dpy, &E);
      if (E.type == MapNotify && !E.xmap.override_redirect) {
        Result.Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        break;
      }
    }
    if (Result.Seconds >= 0) break;
    if (waitpid(Pid, nullptr, WNOHANG) == Pid) return Result;  // ended without a window
    pollfd P{Fd, POLLIN, 0};
    poll(&P, 1, 50);
  }
  if (Result.Seconds >= 0) {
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
  XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
  const std::string Names[2] = {"lumitrope", "minimal GTK window"};
  const std::string Programs[2] = {LUMI_PROGRAM, LUMI_MINIMAL_WINDOW};
  std::vector<double> Seconds[2];
  long Peak[2] = {0, 0};
  // Taken in turns, so that a change in the machine's load falls on both.
  for (int Run = 0; Run < Runs; ++Run)
    for (int Side = 0; Side < 2; ++Side) {
      const TRun R = StartOnce(Dpy, Programs[Side]);
      if (R.Seconds < 0 || R.PeakKb < 0) {
        std::fprintf(stderr, "%s showed no window: no ratio\n", Names[Side].c_str());
        return 1;
      }
      Seconds[Side].push_back(R.Seconds);
      Peak[Side] = std::max(Peak[Side], R.PeakKb);
    }
  std::printf("%-20s %12s %12s %14s\n", "program", "best ms", "median ms", "peak idle MiB");
  for (int Side = 0; Side < 2; ++Side)
    std::printf("%-20s %12.1f %12.1f %14.1f\n", Names[Side].c_str(),
                *std::min_element(Seconds[Side].begin(), Seconds[Side].end()) * 1e3, Median(Seconds[Side]) * 1e3,
                double(Peak[Side]) / 1024);
  const double Best0 = *std::min_element(Seconds[0].begin(), Seconds[0].end());
  const double Best1 = *std::min_element(Seconds[1].begin(), Seconds[1].end());
  std::printf("\nratio ours/peer: window mapped %.2f (best), %.2f (median); peak memory idle %.2f\n", Best0 / Best1,
              Median(Seconds[0]) / Median(Seconds[1]), double(Peak[0]) / double(Peak[1]));
  XCloseDisplay(Dpy);
  return 0;
}
