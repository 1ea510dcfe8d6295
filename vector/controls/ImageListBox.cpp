#include "controls/ImageListBox.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/HandOver.h"
#include "visual/Image.h"

namespace {

constexpr size_t LoaderStackSize = 4 * 1024 * 1024;
std::atomic<int> RunningLoaders{0};

}  // namespace

// Watches the target on the main thread, so the hand-over knows whether it still exists.
struct TvxImageThread::TTargetLink final : IvxFreeNotify {
  TvxImage* Target;
  std::shared_ptr<plat::ui::HandOverToken> Token;
  void FreeNotify(TvxObject* /*AObject*/) override { Target = nullptr; }
};

namespace {

// Main thread only: the links of loaders whose hand-over has not run yet.
std::vector<TvxImageThread::TTargetLink*>& Links() {
  static std::vector<TvxImageThread::TTargetLink*> List;
  return List;
}

}  // namespace

TvxImageThread::TvxImageThread(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail)
    : FTarget(new TTargetLink),
      FFileName(AFileName),
      FThumbnail(AThumbnail),
      FWidth(ATarget->Width()),
      FHeight(ATarget->Height()),
      FToken(std::make_shared<plat::ui::HandOverToken>()) {
  FTarget->Target = ATarget;
  FTarget->Token = FToken;
  ATarget->AddFreeNotify(FTarget);
  Links().push_back(FTarget);
}

TvxImageThread::~TvxImageThread() = default;

void TvxImageThread::Unlink(TTargetLink* ALink) {
  auto& L = Links();
  L.erase(std::remove(L.begin(), L.end(), ALink), L.end());
  if (ALink->Target) ALink->Target->RemoveFreeNotify(ALink);
  delete ALink;
}

void TvxImageThread::Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail) {
  auto* Thread = new TvxImageThread(ATarget, AFileName, AThumbnail);
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, LoaderStackSize);
  pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  ++RunningLoaders;
  pthread_t Id;
  const int Error = pthread_create(&Id, &Attr, &TvxImageThread::Execute, Thread);
  pthread_attr_destroy(&Attr);
  if (Error != 0) {
    // No thread to be had: the item stays without its picture, as with an unreadable file.
    --RunningLoaders;
    Unlink(Thread->FTarget);
    delete Thread;
  }
}

void* TvxImageThread::Execute(void* AThread) {
  {
    std::unique_ptr<TvxImageThread> Self(static_cast<TvxImageThread*>(AThread));
    pthread_setname_np(pthread_self(), "thumbload");
    // Lowest priority, so decoding never competes with the main thread; refusal only costs speed.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    try {
      Self->FBitmap = std::make_unique<TvxBitmap>();
      if (Self->FThumbnail)
        Self->FBitmap->LoadThumbnailFromFile(Self->FFileName, Self->FWidth, Self->FHeight, false);
      else
        Self->FBitmap->LoadFromFile(Self->FFileName, 0);
    } catch (...) {
      // A picture too big to hold leaves the item's picture empty, as an unreadable one does.
      Self->FBitmap = std::make_unique<TvxBitmap>();
    }
    TvxImageThread* Raw = Self.get();
    plat::ui::HandOverToMainThread(Self->FToken, [Raw] { Raw->Deliver(); });
  }
  --RunningLoaders;
  return nullptr;
}

void TvxImageThread::Deliver() {
  // Off the list before the picture repaints, so nothing run from the repaint cancels this link under our feet.
  TTargetLink* Link = FTarget;
  FTarget = nullptr;
  auto& L = Links();
  L.erase(std::remove(L.begin(), L.end(), Link), L.end());
  if (Link->Target) {
    Link->Target->Bitmap().Assign(FBitmap.get());
    if (Link->Target) Link->Target->RemoveFreeNotify(Link);
  }
  delete Link;
}

int TvxImageThread::Running() { return RunningLoaders.load(); }

bool TvxImageThread::CancelAll(int ATimeoutMs) {
  while (!Links().empty()) {
    TTargetLink* Link = Links().back();
    Link->Token->Cancel();
    Unlink(Link);
  }
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (RunningLoaders.load() > 0 && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return RunningLoaders.load() == 0;
}
