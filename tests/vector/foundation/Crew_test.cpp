// Rows shared out in bands: every row once whatever the size, small jobs on the caller alone, large ones on the kept
// threads, and calls from inside work or from several threads at once.
#include "foundation/Crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classlib/Cpus.h"
#include "support/OnCpus.h"
#include "support/ProcessThreads.h"

namespace {

// Each row's count of the bands that held it, and the bands themselves.
struct TCoverage {
  explicit TCoverage(int32_t ARows) : Counts(size_t(std::max(ARows, 0))) {}
  void Add(int32_t First, int32_t Last) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Bands.push_back({First, Last});
      Threads.insert(std::this_thread::get_id());
    }
    for (int32_t Row = First; Row < Last; ++Row) ++Counts[size_t(Row)];
  }
  // The first row not held exactly once; -1 when there is none.
  int64_t FirstMiscounted() const {
    for (size_t Row = 0; Row < Counts.size(); ++Row)
      if (Counts[Row] != 1) return int64_t(Row);
    return -1;
  }

  std::vector<std::atomic<int>> Counts;
  std::mutex Lock;
  std::vector<std::pair<int32_t, int32_t>> Bands;
  std::set<std::thread::id> Threads;
};

TEST(ForEachBand, HoldsEveryRowOnce_SmallJobsInOneCallOnTheCaller) {
  const bool SeveralCpus = UsableCpuCount() > 1;
  struct TCase {
    int32_t Rows;
    int64_t RowPixels;
    bool Banded;
  } const Cases[] = {
      {1, int64_t(1) << 22, false},     // one row cannot be shared
      {7, 3, false},                    // few pixels
      {1000, 1000, false},              // just below the threshold
      {1024, 1024, true},               // at it
      {3, int64_t(1) << 20, true},      // fewer rows than threads
      {65535, 17, true},                // many more rows than bands
      {2, BandedPixels / 2 + 1, true},  // two rows, one each
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Rows) + " rows of " + std::to_string(Case.RowPixels));
    TCoverage Coverage(Case.Rows);
    ForEachBand(Case.Rows, Case.RowPixels, [&](int32_t First, int32_t Last) { Coverage.Add(First, Last); });
    EXPECT_EQ(Coverage.FirstMiscounted(), -1);
    for (const auto& [First, Last] : Coverage.Bands) EXPECT_LT(First, Last);
    if (!Case.Banded || !SeveralCpus) {
      ASSERT_EQ(Coverage.Bands.size(), 1u);
      EXPECT_EQ(Coverage.Bands[0], std::make_pair(0, Case.Rows));
      EXPECT_EQ(Coverage.Threads, std::set{std::this_thread::get_id()});
    } else {
      EXPECT_GT(Coverage.Bands.size(), 1u);
    }
  }
  for (const int32_t Rows : {0, -5}) {
    int Calls = 0;
    ForEachBand(Rows, int64_t(1) << 30, [&](int32_t, int32_t) { ++Calls; });
    EXPECT_EQ(Calls, 0) << Rows;
  }
}

// Small jobs (an icon's pixels) run as they are: the CPUs are counted, a call to the kernel, only for a job that
// may be shared out.
TEST(ForEachBand, OnlyAJobLargeEnoughToShareCountsTheCpus) {
  const auto asks = [](int32_t Rows, int64_t RowPixels) {
    const int before = testsupport::AffinityAsks();
    ForEachBand(Rows, RowPixels, [](int32_t, int32_t) {});
    return testsupport::AffinityAsks() - before;
  };
  EXPECT_EQ(asks(32, 32), 0);
  EXPECT_EQ(asks(1, int64_t(1) << 22), 0);
  EXPECT_GE(asks(1024, 1024), 1);
}

TEST(ForEachBand, ALargeJobRunsOnTheKeptThreadsBesideTheCaller) {
  if (UsableCpuCount() < 2) GTEST_SKIP() << "one usable CPU: every band runs on the caller";
  // Each band waits until a second thread has taken one: the caller alone would hold the job until the deadline.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::mutex Lock;
  std::condition_variable Joined;
  std::set<std::thread::id> Threads;
  TCoverage Coverage(4000);
  ForEachBand(4000, 4000, [&](int32_t First, int32_t Last) {
    Coverage.Add(First, Last);
    std::unique_lock<std::mutex> lock(Lock);
    Threads.insert(std::this_thread::get_id());
    Joined.notify_all();
    Joined.wait_until(lock, Deadline, [&] { return Threads.size() >= 2; });
  });
  EXPECT_GE(Threads.size(), 2u);
  EXPECT_EQ(Coverage.FirstMiscounted(), -1);
  // Later jobs find the same threads waiting: none is started for them.
  const std::set<std::string> Kept = testsupport::ThreadIds();
  for (int I = 0; I < 5; ++I) {
    TCoverage Again(4000);
    ForEachBand(4000, 4000, [&](int32_t First, int32_t Last) { Again.Add(First, Last); });
    EXPECT_EQ(Again.FirstMiscounted(), -1) << I;
    EXPECT_EQ(testsupport::ThreadIds(), Kept) << I;
  }
}

// A band that throws, on the caller or on a kept thread, ends neither the process nor the crew: the caller gets the
// exception once the bands under way have finished, and the next job has the kept threads as before.
TEST(ForEachBand, ABandThatThrowsReachesTheCallerAfterTheOthersFinish) {
  if (UsableCpuCount() < 2) GTEST_SKIP() << "one usable CPU: every band runs on the caller";
  const std::thread::id Caller = std::this_thread::get_id();
  for (const bool OnCaller : {true, false}) {
    SCOPED_TRACE(OnCaller ? "thrown on the caller" : "thrown on a kept thread");
    // The thrower waits for a band under way on another thread; the others wait for the throw, then finish.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::mutex Lock;
    std::condition_variable Changed;
    int Begun = 0, Finished = 0, OthersBegun = 0;
    bool Thrown = false;
    TCoverage Coverage(4000);
    try {
      ForEachBand(4000, 4000, [&](int32_t First, int32_t Last) {
        Coverage.Add(First, Last);
        const bool Throws = (std::this_thread::get_id() == Caller) == OnCaller;
        std::unique_lock<std::mutex> lock(Lock);
        ++Begun;
        if (Throws) Changed.wait_until(lock, Deadline, [&] { return OthersBegun > 0 || Thrown; });
        if (Throws && !Thrown) {
          Thrown = true;
          Changed.notify_all();
          throw std::runtime_error(OnCaller ? "from the caller" : "from a kept thread");
        }
        ++OthersBegun;
        Changed.notify_all();
        Changed.wait_until(lock, Deadline, [&] { return Thrown; });
        ++Finished;
      });
      ADD_FAILURE() << "the exception was lost";
    } catch (const std::runtime_error& E) {
      EXPECT_STREQ(E.what(), OnCaller ? "from the caller" : "from a kept thread");
      const std::lock_guard<std::mutex> lock(Lock);
      EXPECT_TRUE(Thrown);
      EXPECT_EQ(Finished, Begun - 1) << "a band was still under way";
    }
    EXPECT_LT(std::chrono::steady_clock::now(), Deadline);
    for (const int Held : Coverage.Counts) EXPECT_LE(Held, 1);
    // The crew serves the next job whole, on more threads than the caller's.
    TCoverage Again(4000);
    std::set<std::thread::id> Threads;
    std::condition_variable Joined;
    ForEachBand(4000, 4000, [&](int32_t First, int32_t Last) {
      Again.Add(First, Last);
      std::unique_lock<std::mutex> lock(Lock);
      Threads.insert(std::this_thread::get_id());
      Joined.notify_all();
      Joined.wait_until(lock, Deadline, [&] { return Threads.size() >= 2; });
    });
    EXPECT_EQ(Again.FirstMiscounted(), -1);
    EXPECT_GE(Threads.size(), 2u);
  }
}

TEST(ForEachBand, CallsFromInsideBandsAndFromSeveralThreadsEachHoldTheirOwnRows) {
  // One caller at a time has the kept threads; the others, and the calls their bands make, run where they are.
  constexpr int32_t OuterRows = 64, InnerRows = 48;
  constexpr int Callers = 4;
  std::vector<std::vector<std::atomic<int>>> Inner(Callers);
  for (auto& Counts : Inner) Counts = std::vector<std::atomic<int>>(size_t(OuterRows) * InnerRows);
  std::vector<int64_t> Outer(Callers, -2);
  std::vector<std::thread> Threads;
  for (int C = 0; C < Callers; ++C)
    Threads.emplace_back([&, C] {
      TCoverage Coverage(OuterRows);
      ForEachBand(OuterRows, BandedPixels, [&](int32_t First, int32_t Last) {
        Coverage.Add(First, Last);
        for (int32_t Row = First; Row < Last; ++Row)
          ForEachBand(InnerRows, BandedPixels, [&](int32_t F, int32_t L) {
            for (int32_t I = F; I < L; ++I) ++Inner[size_t(C)][size_t(Row) * InnerRows + size_t(I)];
          });
      });
      Outer[size_t(C)] = Coverage.FirstMiscounted();
    });
  for (std::thread& T : Threads) T.join();
  for (int C = 0; C < Callers; ++C) {
    EXPECT_EQ(Outer[size_t(C)], -1) << C;
    for (size_t I = 0; I < Inner[size_t(C)].size(); ++I) ASSERT_EQ(Inner[size_t(C)][I], 1) << C << " " << I;
  }
}

}  // namespace
