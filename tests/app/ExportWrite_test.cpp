// A picture written on a thread of its own while the event loop waits for it: the writer wakes the loop when it is
// done, so the wait does not turn the loop meanwhile; a stop before the file is touched writes nothing.
#include "ExportWrite.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "HeldWrites.h"
#include "foundation/FilterQuartz.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"

namespace {

namespace fs = std::filesystem;

// Counts the turns of the main loop while it lives: GLib prepares every source at each turn.
class TLoopTurns {
 public:
  TLoopTurns() : FSource(g_source_new(&Funcs, sizeof(TSource))) {
    reinterpret_cast<TSource*>(FSource)->Turns = &FTurns;
    g_source_attach(FSource, nullptr);
  }
  ~TLoopTurns() {
    g_source_destroy(FSource);
    g_source_unref(FSource);
  }
  TLoopTurns(const TLoopTurns&) = delete;
  TLoopTurns& operator=(const TLoopTurns&) = delete;
  int Turns() const { return FTurns; }

 private:
  struct TSource {
    GSource Base;
    int* Turns;
  };
  static gboolean Prepare(GSource* Source, gint* Timeout) {
    ++*reinterpret_cast<TSource*>(Source)->Turns;
    *Timeout = -1;
    return FALSE;
  }
  static gboolean Dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
  static inline GSourceFuncs Funcs = {Prepare, nullptr, Dispatch, nullptr, nullptr, nullptr};
  GSource* FSource;
  int FTurns = 0;
};

// Ends a wait nothing else would end: the loop turns once it fires.
class TGuard {
 public:
  TGuard() : FSource(g_timeout_add(30000, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr)) {}
  ~TGuard() {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, FSource)) g_source_destroy(source);
  }

 private:
  guint FSource;
};

void PaintStripes(TvxBitmap& Picture) {
  Picture.SetSize(64, 48);
  for (int32_t y = 0; y < Picture.Height(); ++y)
    for (int32_t x = 0; x < Picture.Width(); ++x) Picture.GetScanline(y)[x] = x % 2 ? 0xFFE01010 : 0xFF1010E0;
}

TEST(PictureWrite, TheWaitSleepsUntilTheWriterWakesIt_AndTheFileHoldsThePicture) {
  InstallQuartzFilter();
  testsupport::TempDir dir;
  const std::string name = (dir.Path() / "stripes.png").string();
  TvxBitmap picture(1, 1);
  PaintStripes(picture);
  // The write is held a while, from another thread: meanwhile nothing but the writer can end the wait.
  std::atomic<bool> held = true;
  std::optional<THeldWrites> writes(std::in_place, [&held](const std::string&, bool) { return bool(held); });
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held = false;
  });
  const TGuard guard;
  bool written = false;
  int turns = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const TLoopTurns counted;
    TPictureWrite write(name, picture);
    written = write.Finish();
    turns = counted.Turns();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  writes.reset();
  EXPECT_TRUE(written);
  EXPECT_LT(waited, std::chrono::seconds(20)) << "the writer did not wake the loop";
  // A wait that polled would have turned the loop hundreds of times in those 300 ms.
  EXPECT_LT(turns, 10);
  TvxBitmap read(1, 1);
  read.LoadFromFile(name);
  ASSERT_EQ(read.Width(), picture.Width());
  ASSERT_EQ(read.Height(), picture.Height());
  for (int32_t y = 0; y < read.Height(); ++y)
    for (int32_t x = 0; x < read.Width(); ++x)
      ASSERT_EQ(read.GetScanline(y)[x], picture.GetScanline(y)[x]) << x << "," << y;
}

TEST(PictureWrite, AStopBeforeTheFileIsTouched_WritesNothing) {
  InstallQuartzFilter();
  testsupport::TempDir dir;
  const std::string name = (dir.Path() / "stopped.png").string();
  // Held until it is told to stop: the stop surely comes before the file is touched. (A stop that never comes lets
  // it go after a while.)
  const TGuard guard;
  bool written = true;
  TvxBitmap picture(1, 1);
  PaintStripes(picture);
  {
    const THeldWrites writes([](const std::string&, bool Stopped) { return !Stopped; });
    TPictureWrite write(name, picture);
    written = write.Finish([] { return true; });
  }
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "the stopped write left a file";
}

}  // namespace
