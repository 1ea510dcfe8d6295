#pragma once
// The export dialog's picture writes held from a test before they touch their files, so that what the dialog shows
// while a write runs, and how a stop meets it, do not depend on how fast the machine writes. The writes are held by
// the codec they are made with: while a hold lives, the default codec is one of the tests' own.
#include <functional>
#include <string>

#include "foundation/Bitmap.h"

// While it lives, every picture write started waits, on its writer's thread, while Hold answers true for its file's
// name and whether it was told to stop (asked every 10 ms); a test that fails to let them go is not left waiting for
// ever.
class THeldWrites {
 public:
  explicit THeldWrites(std::function<bool(const std::string& Name, bool Stopped)> Hold);
  ~THeldWrites();
  THeldWrites(const THeldWrites&) = delete;
  THeldWrites& operator=(const THeldWrites&) = delete;

 private:
  const TClassInfo* FCodecBefore;
};
