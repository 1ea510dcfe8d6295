/*
 * Each test starts from the embedded test style: SetUp installs its lookup and then drops any
 * default style already loaded, so a later lookup cannot find a leftover. TearDown frees the scene
 * first and the style after it, then clears the lookup. Style trees for single tests are written
 * as component text and parsed into containers owned by the scene.
 */
#include "StyleFixtures.h"

#include "lumi_test_style.h"
#include "support/EngineClasses.h"

const TClassInfo& TvxProbe::StaticClassInfo() { return ClassInfoOf<TvxProbe>("TvxProbe"); }
const TClassInfo& TvxProbeChild::StaticClassInfo() { return ClassInfoOf<TvxProbeChild>("TvxProbeChild"); }
const TClassInfo& TvxProbeValue::StaticClassInfo() { return ClassInfoOf<TvxProbeValue>("TvxProbeValue"); }

void StyleTest::SetUp() {
  testsupport::KnowEngineClasses();
  RegisterClasses({&TvxProbe::StaticClassInfo(), &TvxProbeChild::StaticClassInfo(), &TvxProbeValue::StaticClassInfo()});
  SetProgramResourceProc(teststyle::FindResource);
  FreeDefaultStyle();
  Scene = new testsupport::TTestScene(nullptr);
}

void StyleTest::TearDown() {
  Scene->Free();
  FreeDefaultStyle();
  SetProgramResourceProc(nullptr);
}

TvxResources* StyleTest::MakeContainer(const std::string& AText) {
  auto* r = new TvxResources(Scene);
  TStringList lines;
  lines.SetText(AText);
  r->SetResource(lines);
  return r;
}

std::string StyleText(std::initializer_list<std::pair<const char*, int>> Entries) {
  std::string s = "object TvxBackground\n";
  // The pair {"a", 3} gives a rectangle with ResourceName = 'a' and Tag = 3.
  for (const auto& [name, tag] : Entries)
    s += std::string("  object TvxRectangle\n    ResourceName = '") + name + "'\n    Tag = " + std::to_string(tag) +
         "\n    DesignHide = True\n  end\n";
  return s + "end\n";
}
