#include "ExportWrite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "ui/EventLoop.h"

struct TPictureWrite::TJob {
  std::string Name;
  TvxBitmap Picture{1, 1};
  std::unique_ptr<TvxFilter> Codec;
  std::atomic<bool> Stop = false;
  std::atomic<bool> Done = false;
  // Set by the writer before Done.
  bool Written = false;
  std::exception_ptr Error;
  std::mutex Lock;
  std::condition_variable Finished;

  void Write() {
    try {
      Written = Codec && Codec->SaveToFileUnlessStopped(Name, Picture, "", Stop);
    } catch (...) {
      Error = std::current_exception();
    }
    // The pixels go back on this thread, which took the codec's memory too.
    Picture.SetSize(1, 1);
    Codec.reset();
    {
      const std::lock_guard<std::mutex> guard(Lock);
      Done = true;
    }
    Finished.notify_all();
    plat::ui::WakeMainLoop();
  }
};

namespace {

// The writer's thread and the jobs waiting for it, oldest first. Never destroyed: the thread waits for work until the
// program ends.
class TWriterThread {
 public:
  static TWriterThread& Get() {
    static TWriterThread* writer = new TWriterThread;
    return *writer;
  }
  // False when no thread can be had.
  bool Start(std::function<void()> Job) {
    const std::lock_guard<std::mutex> guard(FLock);
    if (!FStarted) {
      try {
        std::thread(&TWriterThread::Run, this).detach();
      } catch (const std::system_error&) {
        return false;
      }
      FStarted = true;
    }
    FJobs.push_back(std::move(Job));
    FChanged.notify_one();
    return true;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return !FJobs.empty(); });
        job = std::move(FJobs.front());
        FJobs.pop_front();
      }
      job();
    }
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FJobs;
  bool FStarted = false;
};

}  // namespace

TPictureWrite::TPictureWrite(const std::string& AName, const TvxBitmap& APicture)
    : FName(AName), FJob(std::make_shared<TJob>()) {
  FJob->Name = AName;
  FJob->Codec = CreateDefaultFilter();
  FJob->Picture.Assign(&APicture);
  std::shared_ptr<TJob> job = FJob;
  if (!TWriterThread::Get().Start([job] { job->Write(); }))
    FJob->Write();  // no thread to be had: written here rather than never
}

TPictureWrite::~TPictureWrite() {
  std::unique_lock<std::mutex> lock(FJob->Lock);
  FJob->Finished.wait(lock, [this] { return bool(FJob->Done); });
}

bool TPictureWrite::Finish(const std::function<bool()>& AStop) {
  while (!FJob->Done) {
    if (!FJob->Stop && AStop && AStop()) FJob->Stop = true;
    if (!FJob->Done) plat::ui::IterateMainLoop(true);
  }
  // Done was set under the lock, after everything the writer wrote.
  { const std::lock_guard<std::mutex> guard(FJob->Lock); }
  if (FJob->Error) std::rethrow_exception(FJob->Error);
  return FJob->Written;
}
