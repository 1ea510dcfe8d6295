#pragma once
// A test host that paints like a real one, onto a bitmap of its own: the dirty rects of a paint are fixed when it
// starts, and repaint requests made meanwhile are kept apart for the next one.
#include <vector>

#include "foundation/CanvasQuartz.h"
#include "support/TestScene.h"
#include "visual/VisualObject.h"

namespace testsupport {

class TPaintScene : public TTestScene {
 public:
  TPaintScene(int32_t AWidth, int32_t AHeight) : TTestScene(nullptr), Screen(AWidth, AHeight) {
    InstallQuartzCanvas();
    Canvas = Screen.Canvas();
  }
  int32_t GetUpdateRectsCount() override { return int32_t(Dirty.size()); }
  TvxRect GetUpdateRects(int32_t Index) override { return Dirty.at(size_t(Index)); }

  // One paint of ARoot over ADirty, as a host paints each of its roots.
  void PaintRoot(TvxVisualObject& ARoot, const TvxRect& ADirty) {
    Dirty = {ADirty};
    Canvas->SetMatrix(ARoot.GetAbsoluteMatrix());
    ARoot.BeforePaint();
    ARoot.Paint();
    ARoot.AfterPaint();
    ARoot.PaintChildren();
    Dirty.clear();
  }
  uint32_t At(int32_t X, int32_t Y) const { return Screen.GetScanline(Y)[X]; }

  TvxBitmap Screen;
  std::vector<TvxRect> Dirty;
};

}  // namespace testsupport
