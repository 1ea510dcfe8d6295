#include "foundation/Crew.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "classlib/Cpus.h"

namespace {

// Set while a thread runs a crew's work: work asking for the crew again runs where it is.
thread_local bool GInCrewWork = false;

class TInCrewWork {
 public:
  TInCrewWork() : FOuter(GInCrewWork) { GInCrewWork = true; }
  ~TInCrewWork() { GInCrewWork = FOuter; }
  TInCrewWork(const TInCrewWork&) = delete;
  TInCrewWork& operator=(const TInCrewWork&) = delete;

 private:
  bool FOuter;
};

// Threads kept for every pass: starting threads for each pass cost more than a glow's whole blur.
class TCrew {
 public:
  void Run(unsigned Helpers, const std::function<void()>& Work) {
    std::unique_lock<std::mutex> alone(FBusy, std::defer_lock);
    if (Helpers == 0 || GInCrewWork || !alone.try_lock()) {
      TInCrewWork inside;
      Work();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      while (FThreads.size() < Helpers) try {
          FThreads.emplace_back([this] { Serve(); });
        } catch (...) {
          // A thread that does not start leaves its share to the others.
          break;
        }
      FJob = &Work;
      ++FGeneration;
      FWanted = std::min<size_t>(Helpers, FThreads.size());
      for (unsigned I = 0; I < FWanted; ++I) FWake.notify_one();
    }
    try {
      TInCrewWork inside;
      Work();
    } catch (...) {
      Failed(std::current_exception());
    }
    std::unique_lock<std::mutex> lock(FLock);
    FJob = nullptr;
    FWanted = 0;
    FDone.wait(lock, [this] { return FInside == 0; });
    if (const std::exception_ptr failure = std::exchange(FFailure, nullptr)) {
      lock.unlock();
      std::rethrow_exception(failure);
    }
  }

 private:
  void Serve() {
    GInCrewWork = true;
    std::unique_lock<std::mutex> lock(FLock);
    uint64_t joined = 0;
    for (;;) {
      FWake.wait(lock, [&] { return FJob && FWanted > 0 && FGeneration != joined; });
      joined = FGeneration;
      --FWanted;
      ++FInside;
      const std::function<void()>& job = *FJob;
      lock.unlock();
      try {
        job();
      } catch (...) {
        Failed(std::current_exception());
      }
      lock.lock();
      if (--FInside == 0) FDone.notify_all();
    }
  }

  // The first exception of a run is the one its caller gets.
  void Failed(std::exception_ptr Failure) {
    const std::lock_guard<std::mutex> lock(FLock);
    if (!FFailure) FFailure = std::move(Failure);
  }

  std::mutex FBusy;
  std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::vector<std::thread> FThreads;
  const std::function<void()>* FJob = nullptr;
  std::exception_ptr FFailure;
  uint64_t FGeneration = 0;
  size_t FWanted = 0;
  unsigned FInside = 0;
};

// Never freed: its threads wait for work until the process ends.
TCrew& Crew() {
  static auto* crew = new TCrew;
  return *crew;
}

// Bands per thread: a thread slowed by others on its CPU leaves the rest of its share to those that are not.
constexpr int32_t BandsPerThread = 4;

}  // namespace

void RunOnCrew(unsigned Helpers, const std::function<void()>& Work) { Crew().Run(Helpers, Work); }

void ForEachBand(int32_t Rows, int64_t RowPixels, const std::function<void(int32_t First, int32_t Last)>& Work) {
  if (Rows < 1) return;
  // Asking for the CPUs is a call to the kernel: small jobs, an icon's pixels, do without.
  const bool small = Rows < 2 || int64_t(Rows) * std::max<int64_t>(RowPixels, 0) < BandedPixels;
  const int32_t threads = small ? 1 : std::max(1, UsableCpuCount());
  if (threads == 1) {
    Work(0, Rows);
    return;
  }
  const int32_t bands = int32_t(std::min<int64_t>(Rows, int64_t(threads) * BandsPerThread));
  std::atomic<int32_t> next{0};
  RunOnCrew(unsigned(std::min(threads, bands) - 1), [&] {
    for (int32_t b; (b = next.fetch_add(1)) < bands;) try {
        Work(int32_t(int64_t(Rows) * b / bands), int32_t(int64_t(Rows) * (b + 1) / bands));
      } catch (...) {
        // The caller gets the exception rather than the pixels: bands not yet begun are not begun.
        next = bands;
        throw;
      }
  });
}
