// Style text as a style container brings it: every ready-made control whose style the text names, styled from it
// and painted twice, must never crash, hang or take memory beyond what a small target shows, whatever the text
// holds. Controls whose style the text does not name would only be styled from the built-in style again, which
// costs an execution a second while it tests nothing the text decides.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Engine.h"
#include "OffscreenScene.h"
#include "classlib/StringList.h"
#include "controls/Control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Each ready-made control with the name of its style, "button" + "style" for TvxButton, in lower case.
  static const std::vector<std::pair<const TClassInfo*, std::string>> controls = [] {
    InitializeVectorEngine();
    std::vector<std::pair<const TClassInfo*, std::string>> found;
    for (const auto& [category, cls] : ObjectClassList())
      if (cls->InheritsFrom(TvxControl::StaticClassInfo()) && !cls->IsAbstract()) {
        std::string name = cls->Name().substr(3) + "style";
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        found.emplace_back(cls, name);
      }
    return found;
  }();
  std::string text(reinterpret_cast<const char*>(Data), Size);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto* scene = new TOffscreenScene(nullptr, 160, 120);
  auto* style = new TvxResources(scene);
  try {
    TStringList lines;
    lines.SetText(text);
    style->SetResource(lines);
    scene->SetStyle(style);
    float x = 0;
    for (const auto& [cls, styleName] : controls) {
      if (lower.find(styleName) == std::string::npos) continue;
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
