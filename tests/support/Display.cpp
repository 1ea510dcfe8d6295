#include "support/Display.h"

#include <glib.h>
#include <glib-unix.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/Image.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"

namespace testsupport {

bool OpenTestDisplay() {
  // The accessibility bridge talks to a session bus the test display does not have.
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  // Run by ctest with one X server per parallel slot (see test.sh), the slot given names the display, for this
  // process and the programs it starts.
  if (const char* Slot = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS")) {
    const std::string Given = Slot;  // "id:<display number>,slots:1"
    if (Given.rfind("id:", 0) == 0) g_setenv("DISPLAY", (":" + Given.substr(3, Given.find(',') - 3)).c_str(), TRUE);
  }
  if (!plat::ui::OpenDisplay()) return false;
  static const bool Strict = [] {
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR));
    return true;
  }();
  return Strict;
}

bool OpenTestDisplayOrAbort() {
  if (OpenTestDisplay()) return true;
  std::fprintf(stderr, "no X display: run the display tests under Xvfb\n");
  std::abort();
}

bool RunLoopUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return Done();
    if (!plat::ui::IterateMainLoop(false)) g_usleep(1000);
  }
  return true;
}

void RunLoopFor(int Ms) {
  RunLoopUntil([] { return false; }, Ms);
}

namespace {

std::vector<char*> Argv(const std::vector<std::string>& Args) {
  std::vector<char*> V;
  for (const std::string& A : Args) V.push_back(const_cast<char*>(A.c_str()));
  V.push_back(nullptr);
  return V;
}

}  // namespace

int RunProgram(const std::vector<std::string>& Args, std::string* Output, int TimeoutMs) {
  std::vector<char*> V = Argv(Args);
  GPid Pid = 0;
  gint Out = -1;
  if (!g_spawn_async_with_pipes(nullptr, V.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                nullptr, nullptr, &Pid, nullptr, &Out, nullptr, nullptr))
    return -1;
  std::string Text;
  int Status = -1;
  bool Ended = false;
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  g_unix_set_fd_nonblocking(Out, TRUE, nullptr);
  while (!Ended) {
    char Buf[4096];
    ssize_t N;
    while ((N = read(Out, Buf, sizeof Buf)) > 0) Text.append(Buf, size_t(N));
    int S = 0;
    if (waitpid(Pid, &S, WNOHANG) == Pid) {
      Ended = true;
      Status = WIFEXITED(S) ? WEXITSTATUS(S) : -1;
      while ((N = read(Out, Buf, sizeof Buf)) > 0) Text.append(Buf, size_t(N));
      break;
    }
    if (std::chrono::steady_clock::now() > End) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &S, 0);
      break;
    }
    if (!plat::ui::IterateMainLoop(false)) g_usleep(1000);
  }
  close(Out);
  g_spawn_close_pid(Pid);
  if (Output) *Output = Text;
  return Status;
}

int Xdotool(const std::vector<std::string>& Args) {
  std::vector<std::string> Full{"xdotool"};
  Full.insert(Full.end(), Args.begin(), Args.end());
  return RunProgram(Full);
}

Background::Background(const std::vector<std::string>& Args) {
  std::vector<char*> V = Argv(Args);
  GPid Pid = 0;
  if (g_spawn_async(nullptr, V.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                    nullptr, &Pid, nullptr))
    FPid = Pid;
}

bool Background::Running() const {
  if (FPid <= 0 || FExited) return false;
  int S = 0;
  if (waitpid(FPid, &S, WNOHANG) == FPid) FExited = true;
  return !FExited;
}

Background::~Background() {
  if (FPid <= 0) return;
  if (Running()) {
    kill(FPid, SIGTERM);
    int S = 0;
    waitpid(FPid, &S, 0);
  }
}

Screenshot GrabWindow(uint64_t WindowId) {
  Screenshot Shot;
  TempDir Dir;
  const std::string File = (Dir / "shot.png").string();
  if (RunProgram({"import", "-window", std::to_string(WindowId), "png:" + File}) != 0) return Shot;
  plat::image::Picture P;
  if (!plat::image::DecodeFile(File, P)) return Shot;
  Shot.Width = P.Width;
  Shot.Height = P.Height;
  Shot.Pixels = std::move(P.Pixels);
  return Shot;
}

Screenshot GrabWindowUntilPasses(uint64_t WindowId, const std::function<void(const Screenshot&)>& Check,
                                 int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    Screenshot Shot = GrabWindow(WindowId);
    testing::TestPartResultArray Failures;
    {
      testing::ScopedFakeTestPartResultReporter Quiet(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &Failures);
      Check(Shot);
    }
    if (Failures.size() == 0) return Shot;
    if (std::chrono::steady_clock::now() > End) {
      Check(Shot);  // this time the failures are reported
      return Shot;
    }
    RunLoopFor(20);
  }
}

}  // namespace testsupport
