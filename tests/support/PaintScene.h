#pragma once
// A test host that paints like a real one, onto a bitmap of its own: the dirty rects of a paint are fixed when it
// starts, and repaint requests made meanwhile are kept apart for the next one.
#include <algorithm>
#include <cmath>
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
  // Paints ARoot as a host does over the rectangles it was asked to repaint since: each widened to whole pixels,
  // cleared, and painted with the canvas clipped to it. Answers the rectangles painted.
  std::vector<TvxRect> PaintAsked(TvxVisualObject& ARoot) {
    std::vector<TvxRect> asked;
    for (const TvxRect& r : UpdateRects)
      asked.push_back({std::floor(r.Left), std::floor(r.Top), std::ceil(r.Right), std::ceil(r.Bottom)});
    UpdateRects.clear();
    for (const TvxRect& r : asked) {
      const int32_t state = Canvas->SaveState();
      Canvas->SetMatrix(IdentityMatrix);
      Canvas->IntersectClipRect(r);
      const int32_t left = std::max(0, int32_t(r.Left)), right = std::min(Screen.Width(), int32_t(r.Right));
      for (int32_t y = std::max(0, int32_t(r.Top)); y < std::min(Screen.Height(), int32_t(r.Bottom)); ++y)
        if (left < right) std::fill(Screen.GetScanline(y) + left, Screen.GetScanline(y) + right, 0u);
      PaintRoot(ARoot, r);
      Canvas->RestoreState(state);
    }
    return asked;
  }
  uint32_t At(int32_t X, int32_t Y) const { return Screen.GetScanline(Y)[X]; }

  TvxBitmap Screen;
  std::vector<TvxRect> Dirty;
};

}  // namespace testsupport
