// A document as a file brings it: reading it and painting it, twice (the second paint from the caches), must never
// crash, hang or take memory beyond what a small target shows, whatever the document holds.
#include <cstdint>
#include <exception>
#include <vector>

#include "Engine.h"
#include "OffscreenScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool ready = [] {
    InitializeVectorEngine();
    return true;
  }();
  (void)ready;
  TMemoryStream text(std::vector<uint8_t>(Data, Data + Size));
  TvxObject* made = nullptr;
  try {
    made = CreateObjectFromTextStream(nullptr, text);
  } catch (const std::exception&) {
    return 0;
  }
  if (!made) return 0;
  auto* scene = new TOffscreenScene(nullptr, 160, 120);
  scene->AddObject(made);
  try {
    scene->PaintAll();
    scene->PaintAll();
  } catch (const std::exception&) {
    // A paint may refuse what a document asks (a read error, no memory for a picture); it must not crash.
  }
  scene->Free();
  return 0;
}
