// The leak checker of the sanitizer build still reports a leak of ours through GLib's allocator in the programs
// that run file choosers, and only what the chooser allocates while it runs, or GLib's own dispatch while a closed
// chooser's remains live, goes unreported.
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

// The probe's leak of Bytes is reported on its own.
bool Reports(const TRun& Run, int Bytes) {
  return Run.Output.find("Direct leak of " + std::to_string(Bytes) + " byte(s) in 1 object(s)") != std::string::npos;
}

// The probe's own leaks, by their sizes: a string, a zeroed block and a source.
void ExpectOursReported(const TRun& Run) {
  EXPECT_TRUE(WIFEXITED(Run.Status) && WEXITSTATUS(Run.Status) != 0) << Run.Output;
  for (const int Bytes : {26, 333, 300}) EXPECT_TRUE(Reports(Run, Bytes)) << Bytes << " bytes\n" << Run.Output;
}
#endif

TEST(LeakWatch, ALeakOfOursThroughGLibsAllocatorIsReported_OneWhileAChooserRunsIsNot) {
#ifndef LUMI_LEAK_WATCH
  GTEST_SKIP() << "only the address sanitizer build checks for leaks";
#else
  const TRun ours = Probe("ours");
  ExpectOursReported(ours);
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
  ExpectOursReported(nested);
#endif
}

// A chooser closed with its loads still going: what they leak from the loop afterwards, through GLib's own
// dispatch, goes unreported while its remains live, and only then; our code run from the same loop is watched.
TEST(LeakWatch, WhileAClosedChoosersRemainsLive_OnlyGLibsOwnDispatchIsUnwatched) {
#ifndef LUMI_LEAK_WATCH
  GTEST_SKIP() << "only the address sanitizer build checks for leaks";
#else
  const TRun late = Probe("late");
  EXPECT_EQ(late.Output.find("Unmatched"), std::string::npos) << late.Output;
  ExpectOursReported(late);
  // Both of GLib's leaks have one stack: had the first been reported, the two would be told together.
  EXPECT_FALSE(Reports(late, 77)) << late.Output;
  EXPECT_TRUE(Reports(late, 55)) << late.Output;
#endif
}

}  // namespace
