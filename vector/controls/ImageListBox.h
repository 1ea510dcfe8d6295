#pragma once
// The photo list's picture loaders: one worker thread per item, which decodes the item's picture and hands it to
// the main thread synchronously.
#include <memory>
#include <string>

#include "foundation/Bitmap.h"

class TvxImage;
namespace plat::ui {
class HandOverToken;
}

// Frees itself when its work is done. Only its decoded bitmap is touched by the worker; the target is touched
// only in the hand-over, on the main thread, and only while it still exists.
class TvxImageThread {
 public:
  // Main thread. Starts a loader for ATarget at once; the target's size is taken now, for the thumbnail.
  static void Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);

  // Loaders started and not yet ended, in any thread.
  static int Running();
  // Main thread. Cancels every pending hand-over (those loaders deliver nothing) and waits up to ATimeoutMs for the
  // loaders to end; true when none is left. Loaders never wait for the main thread once cancelled.
  static bool CancelAll(int ATimeoutMs);

  ~TvxImageThread();

 struct TTargetLink;

 private:
  TvxImageThread(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);
  static void* Execute(void* AThread);
  static void Unlink(TTargetLink* ALink);
  void Deliver();

  TTargetLink* FTarget;  // main thread only
  const std::string FFileName;
  const bool FThumbnail;
  const float FWidth;
  const float FHeight;
  std::unique_ptr<TvxBitmap> FBitmap;
  std::shared_ptr<plat::ui::HandOverToken> FToken;
};
