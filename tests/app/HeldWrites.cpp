/*
 * Puts in a default codec whose saves wait on one shared predicate before the real save runs. The
 * constructor stores the predicate before it switches the codec; the destructor switches back,
 * then clears the predicate, so writes still waiting go on to save.
 */
#include "HeldWrites.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "classlib/ClassBuilder.h"
#include "foundation/FilterQuartz.h"

namespace {

struct THold {
  std::mutex Lock;
  std::function<bool(const std::string&, bool)> Hold;
};

THold& Held() {
  static THold held;
  return held;
}

}  // namespace

// The program's codec, each write first waiting while the test holds it.
class THeldWriteCodec : public TvxFilterQuartz {
  DECLARE_CLASS(THeldWriteCodec, TvxFilterQuartz)

 public:
  bool SaveToFileUnlessStopped(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams,
                               const std::atomic<bool>& AStop) override {
    for (;;) {
      {
        // Locked for the question only, not for the sleep, so the destructor can get in to clear
        // Hold between two turns.
        const std::lock_guard<std::mutex> lock(Held().Lock);
        if (!Held().Hold || !Held().Hold(AFileName, AStop)) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TvxFilterQuartz::SaveToFileUnlessStopped(AFileName, ABitmap, AParams, AStop);
  }
};

const TClassInfo& THeldWriteCodec::StaticClassInfo() { return ClassInfoOf<THeldWriteCodec>("THeldWriteCodec"); }

THeldWrites::THeldWrites(std::function<bool(const std::string& Name, bool Stopped)> Hold)
    : FCodecBefore(DefaultFilterClass()) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  {
    const std::lock_guard<std::mutex> lock(Held().Lock);
    Held().Hold = [Hold = std::move(Hold), until](const std::string& Name, bool Stopped) {
      // The 60 seconds count from construction, not from each write: one that starts at second 50
      // is held about 10 more at most.
      return std::chrono::steady_clock::now() < until && Hold(Name, Stopped);
    };
  }
  SetDefaultFilterClass(&THeldWriteCodec::StaticClassInfo());
}

THeldWrites::~THeldWrites() {
  SetDefaultFilterClass(FCodecBefore);
  const std::lock_guard<std::mutex> lock(Held().Lock);
  Held().Hold = nullptr;
}
