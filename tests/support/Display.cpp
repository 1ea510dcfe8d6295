#include "support/Display.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    if (Given.rfind("id:", 0) == 0) {
      std::string Display = ":";
      Display.append(Given, 3, Given.find(',') - 3);
      g_setenv("DISPLAY", Display.c_str(), TRUE);
    }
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

bool RunLoopAfterInput(int Ms, int TimeoutMs) {
  // A property changed on a window of our own comes back as an event behind everything the display sent before
  // the change; the event queue hands events on in order, a held pointer motion before any later event.
  static int Seen = 0;
  static GdkAtom Mark = gdk_atom_intern_static_string("LUMI_TEST_INPUT_MARK");
  static GtkWidget* Marker = [] {
    GtkWidget* W = gtk_invisible_new();
    gtk_widget_add_events(W, GDK_PROPERTY_CHANGE_MASK);
    gtk_widget_realize(W);
    g_signal_connect(W, "property-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventProperty* E, gpointer) {
                       if (E->atom == Mark) ++Seen;
                       return gboolean(TRUE);
                     }),
                     nullptr);
    return W;
  }();
  const int Awaited = Seen + 1;
  static const guchar Byte = 1;
  gdk_property_change(gtk_widget_get_window(Marker), Mark, gdk_atom_intern_static_string("INTEGER"), 8,
                      GDK_PROP_MODE_REPLACE, &Byte, 1);
  gdk_display_flush(gtk_widget_get_display(Marker));
  const bool Through = RunLoopUntil([&] { return Seen >= Awaited; }, TimeoutMs);
  RunLoopFor(Ms);
  return Through;
}

namespace {

std::vector<char*> Argv(const std::vector<std::string>& Args) {
  std::vector<char*> V;
  for (const std::string& A : Args) V.push_back(const_cast<char*>(A.c_str()));
  V.push_back(nullptr);
  return V;
}

// Starts a program found on the path, its output to Out when given, with none of this process's other files open.
// Spawned without a copy of this process: a fork would leave every page of the (large) test process to be copied
// on its next write, which stalls the window under test for tens of milliseconds after each program started.
// A program of its own group can be ended with every process it starts.
pid_t Spawn(const std::vector<std::string>& Args, int Out = -1, bool OwnGroup = false) {
  std::vector<char*> V = Argv(Args);
  posix_spawn_file_actions_t Files;
  if (posix_spawn_file_actions_init(&Files) != 0) return -1;
  posix_spawn_file_actions_addopen(&Files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (Out >= 0) posix_spawn_file_actions_adddup2(&Files, Out, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&Files, STDERR_FILENO + 1);
  // A broken pipe ends the program as it would from a shell, whatever this process does with it.
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t Default;
  sigemptyset(&Default);
  sigaddset(&Default, SIGPIPE);
  posix_spawnattr_setsigdefault(&Attr, &Default);
  short Flags = POSIX_SPAWN_SETSIGDEF;
  if (OwnGroup) {
    posix_spawnattr_setpgroup(&Attr, 0);
    Flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&Attr, Flags);
  pid_t Pid = -1;
  if (posix_spawnp(&Pid, V[0], &Files, &Attr, V.data(), environ) != 0) Pid = -1;
  posix_spawnattr_destroy(&Attr);
  posix_spawn_file_actions_destroy(&Files);
  return Pid;
}

}  // namespace

int RunProgram(const std::vector<std::string>& Args, std::string* Output, int TimeoutMs) {
  int Pipe[2];
  if (!g_unix_open_pipe(Pipe, FD_CLOEXEC, nullptr)) return -1;
  const pid_t Pid = Spawn(Args, Pipe[1]);
  close(Pipe[1]);
  const int Out = Pipe[0];
  if (Pid <= 0) {
    close(Out);
    return -1;
  }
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
  if (Output) *Output = Text;
  return Status;
}

int Xdotool(const std::vector<std::string>& Args) {
  std::vector<std::string> Full{"xdotool"};
  Full.insert(Full.end(), Args.begin(), Args.end());
  return RunProgram(Full);
}

std::string KeyName(char C) {
  if (std::isalnum(static_cast<unsigned char>(C))) return std::string(1, C);
  switch (C) {
    case '/': return "slash";
    case '.': return "period";
    case '-': return "minus";
    case '_': return "underscore";
    case ' ': return "space";
    case '\n': return "Return";
    default: return "";
  }
}

namespace {

// Whether xwininfo, asked about the X window, says State (one of its lines); false when the window is gone.
bool WindowSays(uint64_t WindowId, const std::string& State) {
  std::string Out;
  return RunProgram({"xwininfo", "-id", std::to_string(WindowId)}, &Out) == 0 && Out.find(State) != std::string::npos;
}

}  // namespace

bool TakesFocus(uint64_t WindowId) { return WindowSays(WindowId, "Override Redirect State: no"); }

bool Shows(uint64_t WindowId) { return WindowSays(WindowId, "Map State: IsViewable"); }

namespace {

// The clipboard's text as its owner gives it; empty when it has none, or gave none within TimeoutMs.
std::string ClipboardText(int TimeoutMs) {
  struct Asked {
    bool Answered = false;
    std::string Text;
  };
  // Shared with a late answer.
  auto asked = std::make_shared<Asked>();
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* Text, gpointer Data) {
        auto* held = static_cast<std::shared_ptr<Asked>*>(Data);
        (*held)->Answered = true;
        (*held)->Text = Text ? Text : "";
        delete held;
      },
      new std::shared_ptr<Asked>(asked));
  RunLoopUntil([&] { return asked->Answered; }, TimeoutMs);
  return asked->Text;
}

}  // namespace

bool TypeIntoChooser(uint64_t Chooser, const std::string& Path, std::string* Why, int TimeoutMs) {
  const auto fail = [&](const std::string& What) {
    if (Why) *Why = What;
    return false;
  };
  const std::string id = std::to_string(Chooser);
  Xdotool({"mousemove", "0", "0"});
  if (Xdotool({"windowfocus", "--sync", id}) != 0) return fail("the chooser did not take the keyboard");
  // Typed at a typist's pace: faster, the entry's completion trips over itself.
  Xdotool({"key", "slash", "ctrl+a"});
  Xdotool({"type", "--delay", "40", Path});
  // Held here, the clipboard can hold nothing the program copied before.
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, "", 0);
  Xdotool({"key", "ctrl+a", "ctrl+c"});
  std::string held;
  if (!RunLoopUntil([&] { return !(held = ClipboardText(5000)).empty(); }, TimeoutMs))
    return fail("the chooser's entry was not read back");
  if (held != Path) return fail("the chooser's entry holds \"" + held + "\"");
  // Selecting the whole text took the cursor to its start, and the completion may have listed the folder: back at
  // the end, it lists what matches the path. Its list may stay (a save chooser shows the one name that matches), but
  // with the pointer away no row of it is chosen, and Return goes to the entry. Return follows a change of the text
  // at once, in one run of keys, as a user's does: GTK once looked at a typed name only after 150 ms.
  const std::string last = Path.empty() ? std::string() : KeyName(Path.back());
  if (last.empty() || last == "Return") return fail("the path ends in a character typed otherwise");
  Xdotool({"key", "--delay", "1", "End", "BackSpace", last, "Return"});
  return true;
}

Background::Background(const std::vector<std::string>& Args) {
  if (const pid_t Pid = Spawn(Args, -1, true); Pid > 0) FPid = Pid;
}

bool Background::Running() const {
  if (FPid <= 0 || FExited) return false;
  int S = 0;
  if (waitpid(FPid, &S, WNOHANG) == FPid) {
    FExited = true;
    FStatus = WIFEXITED(S) ? WEXITSTATUS(S) : -1;
  }
  return !FExited;
}

Background::~Background() {
  if (FPid <= 0) return;
  // The whole group: what a shell or a namespace started would outlive a failed test, holding ctest's output open
  // and with it the whole run.
  kill(-FPid, SIGTERM);
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Running() && std::chrono::steady_clock::now() < End) g_usleep(10000);
  kill(-FPid, SIGKILL);
  if (Running()) {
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
  Shot.Pixels.assign(P.Pixels.begin(), P.Pixels.end());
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
      // Reported as recorded, not by running Check again: a check comparing a shot with the one before it would
      // then compare the shot with itself.
      for (int i = 0; i < Failures.size(); ++i) {
        const testing::TestPartResult& F = Failures.GetTestPartResult(i);
        testing::internal::AssertHelper(F.type(), F.file_name() ? F.file_name() : "", F.line_number(),
                                        F.message()) = testing::Message();
      }
      return Shot;
    }
    RunLoopFor(20);
  }
}

}  // namespace testsupport
