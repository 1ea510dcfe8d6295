#pragma once
// A picture written to its file on a thread of its own, so the window repaints and answers meanwhile.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "foundation/Bitmap.h"

class TPictureWrite {
 public:
  // Starts writing APicture (whose pixels it shares: the caller may change or free its own) to AName, in the format
  // its extension names.
  TPictureWrite(const std::string& AName, const TvxBitmap& APicture);
  // Whatever ended the wait, the writer is not left running with the picture it writes.
  ~TPictureWrite();
  TPictureWrite(const TPictureWrite&) = delete;
  TPictureWrite& operator=(const TPictureWrite&) = delete;

  // Runs the event loop until the picture is written, the writer waking it when done. AStop, once it answers true,
  // tells the writer to write nothing (it looks as late as the file is still untouched), and the wait goes on until
  // it has stopped. True when the file was written; the writer's exception is raised here.
  bool Finish(const std::function<bool()>& AStop = {});
  const std::string& Name() const { return FName; }

 private:
  void Write();

  std::string FName;
  TvxBitmap FPicture{1, 1};
  std::unique_ptr<TvxFilter> FCodec;
  std::atomic<bool> FDone = false;
  // Set, the writer writes nothing.
  std::atomic<bool> FStop = false;
  bool FWritten = false;
  std::exception_ptr FError;
  std::thread FWorker;
};
