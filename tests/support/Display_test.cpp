// The screenshot helper as the window tests lean on it: a check that compares each screenshot with the one before
// fails while the window keeps changing, and passes once it stands still.
#include "support/Display.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Last: the X11 headers define macros that clash with names above.
#include <gdk/gdkx.h>

namespace {

// A plain X window of one colour, which the test sets: the X server has filled it before a screenshot can be taken.
class TPlainWindow {
 public:
  TPlainWindow() : FDisplay(gdk_x11_get_default_xdisplay()) {
    FWindow = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 40, 40, 160, 100, 0, 0, 0);
    XMapWindow(FDisplay, FWindow);
    XSync(FDisplay, False);
  }
  ~TPlainWindow() {
    XDestroyWindow(FDisplay, FWindow);
    XSync(FDisplay, False);
  }
  uint64_t Id() const { return FWindow; }
  void Fill(unsigned long Rgb) {
    XSetWindowBackground(FDisplay, FWindow, Rgb);
    XClearWindow(FDisplay, FWindow);
    XSync(FDisplay, False);
  }

 private:
  Display* FDisplay;
  Window FWindow;
};

// Whether two screenshots are alike, pixel for pixel.
bool Alike(const testsupport::Screenshot& A, const testsupport::Screenshot& B) {
  return A.Width == B.Width && A.Height == B.Height && A.Pixels == B.Pixels;
}

TEST(GrabWindowUntilPasses, AShotComparedWithTheOneBefore_FailsWhileTheWindowKeepsChanging) {
  testsupport::OpenTestDisplayOrAbort();
  TPlainWindow window;
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return testsupport::Shows(window.Id()); }));
  unsigned long colour = 0x102030;
  window.Fill(colour);
  testsupport::Screenshot last;
  int looks = 0;
  EXPECT_NONFATAL_FAILURE(testsupport::GrabWindowUntilPasses(
                              window.Id(),
                              [&](const testsupport::Screenshot& S) {
                                ++looks;
                                EXPECT_TRUE(Alike(S, last)) << "the window still changes";
                                last = S;
                                window.Fill(colour += 0x010101);
                              },
                              1500),
                          "the window still changes");
  // Each screenshot looked at once.
  EXPECT_GT(looks, 1);
}

TEST(GrabWindowUntilPasses, AShotComparedWithTheOneBefore_PassesOnceTheWindowStandsStill) {
  testsupport::OpenTestDisplayOrAbort();
  TPlainWindow window;
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return testsupport::Shows(window.Id()); }));
  unsigned long colour = 0x102030;
  window.Fill(colour);
  testsupport::Screenshot last;
  int changes = 3;
  const testsupport::Screenshot shot = testsupport::GrabWindowUntilPasses(
      window.Id(),
      [&](const testsupport::Screenshot& S) {
        EXPECT_TRUE(Alike(S, last)) << "the window still changes";
        last = S;
        if (changes-- > 0) window.Fill(colour += 0x010101);
      },
      30000);
  ASSERT_FALSE(shot.Pixels.empty());
  EXPECT_EQ(shot.Pixels[0], 0xFF000000u | colour);
}

}  // namespace
