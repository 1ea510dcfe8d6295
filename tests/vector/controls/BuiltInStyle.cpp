#include "BuiltInStyle.h"

#include "Engine.h"

#include "controls/Resources.h"
#include "foundation/FilterQuartz.h"
#include "support/EngineClasses.h"
#include "support/TempDir.h"

namespace testsupport {

bool UseBuiltInStyle() {
  KnowEngineClasses();
  InstallQuartzFilter();  // the size grips' pictures are PNG
  SetProgramResourceProc(nullptr);
  FreeDefaultStyle();
  LoadDefaultStyle();
  return DefaultStyle() != nullptr;
}

void DropBuiltInStyle() { FreeDefaultStyle(); }

std::filesystem::path SaveForViewing(TvxBitmap& ABitmap, const std::string& AName) {
  const std::filesystem::path file = OutputDir("controls") / (AName + ".png");
  ABitmap.SaveToFile(file.string());
  return file;
}

void TPaintedStyleTest::SetUpTestSuite() {
  // Every class the built-in style is written with must be known before it is read.
  static bool started = false;
  if (!started) InitializeVectorEngine();
  started = true;
}

void TPaintedStyleTest::SetUp() {
  SetProgramResourceProc(nullptr);
  FreeDefaultStyle();
  Scene = new TPaintScene(240, 240);
}

void TPaintedStyleTest::TearDown() {
  Scene->Free();
  FreeDefaultStyle();
}

}  // namespace testsupport
