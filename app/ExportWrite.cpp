#include "ExportWrite.h"

#include <system_error>

#include "ui/EventLoop.h"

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
    FWritten = FCodec && FCodec->SaveToFileUnlessStopped(FName, FPicture, "", FStop);
  } catch (...) {
    FError = std::current_exception();
  }
  FDone = true;
  plat::ui::WakeMainLoop();
}

bool TPictureWrite::Finish(const std::function<bool()>& AStop) {
  while (!FDone) {
    if (!FStop && AStop && AStop()) FStop = true;
    if (!FDone) plat::ui::IterateMainLoop(true);
  }
  if (FWorker.joinable()) FWorker.join();
  if (FError) std::rethrow_exception(FError);
  return FWritten;
}
