// The leak checker of the sanitizer build still reports a leak of ours through GLib's allocator in the programs
// that run file choosers, and only what the chooser allocates while it runs goes unreported.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ui/LeakWatch_p.h"

namespace {

#ifdef LUMI_LEAK_WATCH
struct TRun {
  int Status = -1;
  std::string Output;
};

TRun Probe(const std::string& Mode) {
  TRun run;
  const std::string command =
      std::string("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 ") + LUMI_LEAK_PROBE + " " + Mode + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.Output.append(buffer, n);
    run.Status = pclose(pipe);
  }
  return run;
}
#endif

TEST(LeakWatch, ALeakOfOursThroughGLibsAllocatorIsReported_OneWhileAChooserRunsIsNot) {
#ifndef LUMI_LEAK_WATCH
  GTEST_SKIP() << "only the address sanitizer build checks for leaks";
#else
  const TRun ours = Probe("ours");
  EXPECT_TRUE(WIFEXITED(ours.Status) && WEXITSTATUS(ours.Status) != 0) << ours.Output;
  EXPECT_NE(ours.Output.find("Direct leak of"), std::string::npos) << ours.Output;
  EXPECT_NE(ours.Output.find("g_malloc"), std::string::npos) << ours.Output;
  const TRun chooser = Probe("chooser");
  EXPECT_TRUE(WIFEXITED(chooser.Status) && WEXITSTATUS(chooser.Status) == 0) << chooser.Output;
  EXPECT_EQ(chooser.Output.find("leak"), std::string::npos) << chooser.Output;
#endif
}

// Our code that runs the loop while a chooser is open (a long render keeps answering) has its own calls from the
// loop watched as well, and the checker's pauses stay matched.
TEST(LeakWatch, OurCodeRunFromALoopOfOursWhileAChooserRuns_IsWatchedAndLeavesThePausesMatched) {
#ifndef LUMI_LEAK_WATCH
  GTEST_SKIP() << "only the address sanitizer build checks for leaks";
#else
  const TRun nested = Probe("nested");
  EXPECT_EQ(nested.Output.find("Unmatched"), std::string::npos) << nested.Output;
  EXPECT_NE(nested.Output.find("Direct leak of"), std::string::npos) << nested.Output;
#endif
}

}  // namespace
