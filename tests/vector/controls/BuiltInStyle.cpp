#include "BuiltInStyle.h"

#include "Engine.h"

#include "controls/Buttons.h"
#include "controls/CloseButton.h"
#include "controls/Control.h"
#include "controls/Labels.h"
#include "controls/Panels.h"
#include "controls/Resources.h"
#include "controls/SizeGrip.h"
#include "controls/ToolBars.h"
#include "foundation/FilterQuartz.h"
#include "model/Registry.h"
#include "support/TempDir.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Path.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace testsupport {

bool UseBuiltInStyle() {
  RegisterControlClasses();
  RegisterAnimationClasses();
  RegisterEffectClasses();
  RegisterObjectClasses(
      "Shapes", {&TvxLayout::StaticClassInfo(), &TvxRectangle::StaticClassInfo(), &TvxRoundRect::StaticClassInfo(),
                 &TvxSidesRectangle::StaticClassInfo(), &TvxEllipse::StaticClassInfo(), &TvxText::StaticClassInfo(),
                 &TvxImage::StaticClassInfo(), &TvxPath::StaticClassInfo()});
  RegisterButtonClasses();
  RegisterLabelClasses();
  RegisterPanelClasses();
  RegisterSizeGripClasses();
  RegisterCloseButtonClasses();  // the HUD window's close button
  RegisterToolBarClasses();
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
