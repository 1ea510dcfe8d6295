// Style text as a style container brings it: every ready-made control, styled from it and painted twice, must never
// crash, hang or take memory beyond what a small target shows, whatever the text holds.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Engine.h"
#include "OffscreenScene.h"
#include "classlib/StringList.h"
#include "controls/Control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::vector<const TClassInfo*> controls = [] {
    InitializeVectorEngine();
    std::vector<const TClassInfo*> found;
    for (const auto& [category, cls] : ObjectClassList())
      if (cls->InheritsFrom(TvxControl::StaticClassInfo()) && !cls->IsAbstract()) found.push_back(cls);
    return found;
  }();
  auto* scene = new TOffscreenScene(nullptr, 160, 120);
  auto* style = new TvxResources(scene);
  try {
    TStringList lines;
    lines.SetText(std::string(reinterpret_cast<const char*>(Data), Size));
    style->SetResource(lines);
    scene->SetStyle(style);
    float x = 0;
    for (const TClassInfo* cls : controls) {
      auto* control = dynamic_cast<TvxVisualObject*>(cls->Create(nullptr));
      if (!control) continue;
      control->SetBounds(x, 10, 60, 24);
      x += 8;
      scene->AddObject(control);
    }
    scene->PaintAll();
    scene->PaintAll();
  } catch (const std::exception&) {
    // Refusing bad style text is fine; crashing on it is not.
  }
  scene->Free();
  return 0;
}
