// Path text from arbitrary bytes: reading never raises or hangs, and what the writer makes of the result reads
// back to the same number of points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/PathData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TvxPathData path;
  path.SetData(std::string(reinterpret_cast<const char*>(Data), Size));
  const std::string text = path.GetData();
  TvxPathData again;
  again.SetData(text);
  if (again.Count() != path.Count()) __builtin_trap();
  (void)path.GetBounds();
  return 0;
}
