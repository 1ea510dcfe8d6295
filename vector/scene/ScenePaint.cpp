/*
 * Carries a scene's painting from request to screen. AddUpdateRect only asks the platform control
 * for a repaint; the control later calls back through TvxSceneView into PaintEvent, which stores
 * the dirty rectangles in FUpdateRects, lends the platform context to the canvas and runs Draw.
 * Draw fills or clears the background, paints the roots and flushes the same rectangles. FDrawing
 * marks a paint in progress, and weak references tell whether a handler has freed the scene
 * meanwhile. Hint lookup for the control is here too.
 */
#include <algorithm>

#include "foundation/NumberText.h"
#include "scene/Scene.h"
#include "scene/Scene_p.h"

void TvxCustomScene::AddUpdateRect(const TvxRect& R) {
  if (FDisableUpdate || IsLoading() || IsDestroying() || !HandleAllocated()) return;
  // A buffered canvas that has no buffer yet gets no repaint requests.
  if (FCanvas && FCanvas->Buffered && !FCanvas->Buffer()) return;
  TvxRect r;
  if (!WidenUpdateRect(R, FWidth, FHeight, r)) return;
  FView->Control.RequestPaint(int(r.Left), int(r.Top), int(r.Right), int(r.Bottom));
}

void TvxCustomScene::PaintEvent(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty) {
  // A paint that arrives inside another (from a nested loop) leaves the outer one's rectangles and context
  // alone; its area is asked for again and painted later.
  if (FDrawing) {
    for (const plat::draw::Rect& r : Dirty)
      FView->Control.RequestPaint(int(r.Left), int(r.Top), int(r.Right), int(r.Bottom));
    return;
  }
  ++FDrawCount;
  FUpdateRects.clear();
  for (const plat::draw::Rect& r : Dirty)
    FUpdateRects.push_back(MakeRect(float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)));
  if (!FCanvas) return;
  // A paint handler may free the form, and the scene with it.
  const TWeak<TvxCustomScene> self(this);
  // The context is lent for this call only, so both the normal and the throwing exit take it back,
  // provided the scene still exists.
  FCanvas->SetContext(&C);
  try {
    Draw();
  } catch (...) {
    if (self) FCanvas->SetContext(nullptr);
    throw;
  }
  if (self) FCanvas->SetContext(nullptr);
}

void TvxCustomScene::Draw() {
  // FUpdateRects is empty outside a paint event, so a direct call then draws nothing.
  if (FDrawing || FUpdateRects.empty() || !FCanvas) return;
  const TWeak<TvxCustomScene> self(this);
  FDrawing = true;
  try {
    MergeUpdateRects(FUpdateRects);
    TvxCanvas& canvas = *FCanvas;
    if (canvas.BeginScene()) {
      canvas.ResetClipRect();
      canvas.SetMatrix(IdentityMatrix);
      canvas.SetClipRects(FUpdateRects);
      const TvxColor fillColor = FFill->GetColorValue();
      const bool parentIsForm = FParentForm != nullptr;
      bool fill = false;
      bool clear = false;
      // A transparent scene without a parent form is filled or left alone, never cleared.
      // Otherwise a missing brush, or a solid one with zero alpha, leads to clearing instead of
      // filling.
      if (FTransparency && !parentIsForm) {
        fill = FFill->Style() != vgBrushNone;
      } else {
        fill = FFill->Style() != vgBrushNone && ((fillColor & 0xFF000000u) != 0 || FFill->Style() != vgBrushSolid);
        clear = !fill;
      }
      if (fill) {
        canvas.Fill().Assign(FFill.get());
        // One unit larger on each side, so the rectangle's own edges lie outside the scene: 100 x
        // 50 is filled from (-1, -1) to (101, 51).
        canvas.FillRect(MakeRect(-1, -1, float(FWidth + 1), float(FHeight + 1)), 0, 0, AllCorners, 1, vgCornerRound);
      } else if (clear) {
        // The alpha byte is cut off: with no brush style and colour 0xFF336699, an opaque scene
        // clears to 0x00336699.
        const TvxColor c = FTransparency ? 0 : (fillColor & 0x00FFFFFFu);
        for (const TvxRect& r : FUpdateRects) canvas.ClearRect(r, c);
      }
      // The scene went with the form: its canvas and rectangles are gone too.
      if (!PaintRoots(canvas, TRootAfterPaint::Call)) return;
      canvas.EndScene();
    }
    for (const TvxRect& r : FUpdateRects) canvas.FlushBufferRect(0, 0, r);
  } catch (...) {
    if (!self) throw;
    // If FDrawing stayed set after a failure, each later paint would be taken for a nested one and
    // merely requested again.
    FUpdateRects.clear();
    FDrawing = false;
    throw;
  }
  FUpdateRects.clear();
  FDrawing = false;
}

// On failure Text is left empty and Area keeps its old value.
bool TvxCustomScene::HintAt(float X, float Y, std::u16string& Text, TvxRect& Area) {
  Text.clear();
  TvxVisualObject* o = ObjectByPoint(X, Y);
  if (!o || !o->ShowHint() || o->Hint().empty()) return false;
  Text = o->Hint();
  const TvxRect r = o->GetAbsoluteRect();
  Area = MakeRect(float(SaturatingTrunc<int32_t>(r.Left)), float(SaturatingTrunc<int32_t>(r.Top)),
                  float(SaturatingTrunc<int32_t>(r.Right)), float(SaturatingTrunc<int32_t>(r.Bottom)));
  return true;
}

void TvxSceneView::Paint(plat::draw::Context& C, std::span<const plat::draw::Rect> Dirty) {
  Scene.PaintEvent(C, Dirty);
}

void TvxSceneView::ViewCreated() { Scene.CreateWnd(); }

void TvxSceneView::SizeChanged(int Width, int Height) { Scene.ControlResized(Width, Height); }

// The scene's own ShowHint overrides that of its objects. Text and Area are written only on
// success.
bool TvxSceneView::QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area) {
  if (!Scene.ShowHint()) return false;
  std::u16string hint;
  TvxRect r;
  if (!Scene.HintAt(float(X), float(Y), hint, r)) return false;
  Text = Utf16ToUtf8(hint);
  Area = {r.Left, r.Top, r.Right, r.Bottom};
  return true;
}
