#pragma once
// A picture written to its file on the writer's thread, so the window repaints and answers meanwhile. The writer is one
// thread kept for the program's life: what the codec takes from the C library comes from one arena, which the export
// dialog's letting go trims, rather than from a new arena for each save.
#include <functional>
#include <memory>
#include <string>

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
  struct TJob;
  std::string FName;
  // Shared with the writer, which may take it up after this has gone.
  std::shared_ptr<TJob> FJob;
};
