#include "Engine.h"

#include <cfenv>

#include "controls/Buttons.h"
#include "controls/Control.h"
#include "controls/ImageListBox.h"
#include "controls/ListBox.h"
#include "controls/Resources.h"
#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Brush.h"
#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "foundation/PathData.h"
#include "foundation/Timer.h"
#include "model/Registry.h"
#include "visual/Animation.h"
#include "visual/BlurRectangle.h"
#include "visual/Effects.h"
#include "visual/Ellipse.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Line.h"
#include "visual/Path.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/Selection.h"
#include "visual/Text.h"

namespace {

// Loaders still decoding get this long to notice the cancellation before the registries go.
constexpr int LoaderShutdownMs = 1000;

}  // namespace

void InitializeVectorEngine() {
  // Division by zero and overflow give infinities, invalid operations NaN.
  fedisableexcept(FE_ALL_EXCEPT);
  RegisterClasses({&TvxBitmap::StaticClassInfo(), &TvxPathData::StaticClassInfo(), &TvxBrush::StaticClassInfo(),
                   &TvxBounds::StaticClassInfo(), &TvxPosition::StaticClassInfo(), &TvxGradient::StaticClassInfo(),
                   &TvxGradientPoints::StaticClassInfo(), &TvxGradientPoint::StaticClassInfo(),
                   &TvxVisual::StaticClassInfo()});
  // The resources and base classes by name, the "Resources" row and the background of "Windows".
  RegisterControlClasses();
  RegisterObjectClasses("Layout", {&TvxFrame::StaticClassInfo()});
  RegisterAnimationClasses();
  RegisterEffectClasses();
  RegisterObjectClasses(
      "Shapes", {&TvxLine::StaticClassInfo(), &TvxRectangle::StaticClassInfo(), &TvxSidesRectangle::StaticClassInfo(),
                 &TvxBlurRectangle::StaticClassInfo(), &TvxRoundRect::StaticClassInfo(),
                 &TvxBlurRoundRect::StaticClassInfo(), &TvxEllipse::StaticClassInfo(), &TvxCircle::StaticClassInfo(),
                 &TvxArc::StaticClassInfo(), &TvxPie::StaticClassInfo(), &TvxText::StaticClassInfo(),
                 &TvxPath::StaticClassInfo(), &TvxImage::StaticClassInfo(), &TvxPaintBox::StaticClassInfo()});
  RegisterObjectClasses("Design", {&TvxSelection::StaticClassInfo(), &TvxSelectionPoint::StaticClassInfo()});
  RegisterButtonClasses();
  RegisterObjectClasses("Layout", {&TvxLayout::StaticClassInfo()});
  RegisterListBoxClasses();
  RegisterImageListBoxClasses();
  InstallQuartzCanvas();
  InstallQuartzFilter();
}

void FinalizeVectorEngine() {
  // Before any registry goes: a loader must neither wait for a loop that has ended nor deliver into freed objects.
  TvxImageThread::CancelAll(LoaderShutdownMs);
  FreeAniThread();
  FreeDefaultStyle();
  FreeObjectRegistries();
  FreeTimerMap();
}
