#include "ExportWrite.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "ExportWrite_p.h"
#include "ui/EventLoop.h"

namespace {

struct THeldWrites {
  std::mutex Lock;
  std::condition_variable Changed;
  std::function<bool(const std::string&, bool)> Hold;
};

THeldWrites& HeldWrites() {
  static THeldWrites held;
  return held;
}

// Writer thread: waits while a test holds this write.
void WaitWhileHeld(const std::string& Name, const std::atomic<bool>& Stop) {
  THeldWrites& held = HeldWrites();
  std::unique_lock<std::mutex> lock(held.Lock);
  // Asked again now and then too: a hold that gives up after a while must not wait for another write's news.
  while (held.Hold && held.Hold(Name, Stop)) held.Changed.wait_for(lock, std::chrono::milliseconds(100));
}

}  // namespace

namespace exportwrite {

void SetWriteHold(std::function<bool(const std::string& Name, bool Stopped)> Hold) {
  {
    const std::lock_guard<std::mutex> guard(HeldWrites().Lock);
    HeldWrites().Hold = std::move(Hold);
  }
  HeldWrites().Changed.notify_all();
}

void ReleaseHeldWrites() {
  { const std::lock_guard<std::mutex> guard(HeldWrites().Lock); }
  HeldWrites().Changed.notify_all();
}

}  // namespace exportwrite

TPictureWrite::TPictureWrite(const std::string& AName, const TvxBitmap& APicture)
    : FName(AName), FCodec(CreateDefaultFilter()) {
  FPicture.Assign(&APicture);
  try {
    FWorker = std::thread(&TPictureWrite::Write, this);
  } catch (const std::system_error&) {
    Write();  // no thread to be had: written here rather than never
  }
}

TPictureWrite::~TPictureWrite() {
  if (FWorker.joinable()) FWorker.join();
}

void TPictureWrite::Write() {
  try {
    WaitWhileHeld(FName, FStop);
    FWritten = FCodec && FCodec->SaveToFileUnlessStopped(FName, FPicture, "", FStop);
  } catch (...) {
    FError = std::current_exception();
  }
  FDone = true;
  plat::ui::WakeMainLoop();
}

bool TPictureWrite::Finish(const std::function<bool()>& AStop) {
  while (!FDone) {
    if (!FStop && AStop && AStop()) {
      FStop = true;
      exportwrite::ReleaseHeldWrites();
    }
    if (!FDone) plat::ui::IterateMainLoop(true);
  }
  if (FWorker.joinable()) FWorker.join();
  if (FError) std::rethrow_exception(FError);
  return FWritten;
}
