#include <algorithm>

#include "foundation/NumberText.h"
#include "scene/Scene.h"
#include "scene/Scene_p.h"

void TvxCustomScene::AddUpdateRect(const TvxRect& R) {
  if (FDisableUpdate || IsLoading() || IsDestroying() || !HandleAllocated()) return;
  if (FCanvas && FCanvas->Buffered && !FCanvas->Buffer()) return;
  // Whole pixels; truncation goes toward zero, so an integral right or bottom edge still grows by one. Edges far
  // outside the control are brought near it first, as floats: beyond 2^31 the integers would overflow.
  const auto near = [](float V, int Size) { return std::clamp(V, -2.0f, float(Size) + 2.0f); };
  const int32_t left = SaturatingTrunc<int32_t>(near(R.Left, FWidth));
  const int32_t top = SaturatingTrunc<int32_t>(near(R.Top, FHeight));
  const int32_t right = SaturatingTrunc<int32_t>(near(R.Right, FWidth)) + 1;
  const int32_t bottom = SaturatingTrunc<int32_t>(near(R.Bottom, FHeight)) + 1;
  if (!RectsIntersect(MakeRect(float(left), float(top), float(right), float(bottom)),
                      MakeRect(0, 0, float(FWidth), float(FHeight))))
    return;
  FView->Control.RequestPaint(left, top, right, bottom);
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
  if (FDrawing || FUpdateRects.empty() || !FCanvas) return;
  const TWeak<TvxCustomScene> self(this);
  FDrawing = true;
  try {
    if (FUpdateRects.size() > 20) {
      for (size_t i = 1; i < FUpdateRects.size(); ++i) FUpdateRects[0] = UnionRect(FUpdateRects[0], FUpdateRects[i]);
      FUpdateRects.resize(1);
    }
    TvxCanvas& canvas = *FCanvas;
    if (canvas.BeginScene()) {
      canvas.ResetClipRect();
      canvas.SetMatrix(IdentityMatrix);
      canvas.SetClipRects(FUpdateRects);
      const TvxColor fillColor = FFill->GetColorValue();
      const bool parentIsForm = FParentForm != nullptr;
      bool fill = false;
      bool clear = false;
      if (FTransparency && !parentIsForm) {
        fill = FFill->Style() != vgBrushNone;
      } else {
        fill = FFill->Style() != vgBrushNone && ((fillColor & 0xFF000000u) != 0 || FFill->Style() != vgBrushSolid);
        clear = !fill;
      }
      if (fill) {
        canvas.Fill().Assign(FFill.get());
        canvas.FillRect(MakeRect(-1, -1, float(FWidth + 1), float(FHeight + 1)), 0, 0, AllCorners, 1, vgCornerRound);
      } else if (clear) {
        const TvxColor c = FTransparency ? 0 : (fillColor & 0x00FFFFFFu);
        for (const TvxRect& r : FUpdateRects) canvas.ClearRect(r, c);
      }
      canvas.StrokeThickness = 1;
      canvas.StrokeCap = vgCapFlat;
      canvas.StrokeJoin = vgJoinMiter;
      canvas.SetStrokeDash(vgDashSolid);
      canvas.Stroke().SetStyle(vgBrushSolid);
      canvas.Fill().SetStyle(vgBrushSolid);
      // By index: a root's paint handler may add or free roots.
      for (size_t i = 0; i < FRoots.size(); ++i) {
        TvxVisualObject* root = FRoots[i]->GetVisual();
        if (!root || !root->Visible()) continue;
        const TvxRect update = root->GetUpdateRect();
        if (std::none_of(FUpdateRects.begin(), FUpdateRects.end(),
                         [&](const TvxRect& r) { return RectsIntersect(update, r); }))
          continue;
        const TWeak<TvxVisualObject> alive(root);
        canvas.SetMatrix(root->GetAbsoluteMatrix());
        root->BeforePaint();
        if (alive) root->Paint();
        if (alive) root->AfterPaint();
        if (alive) root->PaintChildren();
        if (alive && root->OnPaint) {
          canvas.SetMatrix(root->GetAbsoluteMatrix());
          root->OnPaint(root, &canvas, root->GetLocalRect());
        }
        // The scene went with the form: its canvas and rectangles are gone too.
        if (!self) return;
      }
      canvas.EndScene();
    }
    for (const TvxRect& r : FUpdateRects) canvas.FlushBufferRect(0, 0, r);
  } catch (...) {
    if (!self) throw;
    FUpdateRects.clear();
    FDrawing = false;
    throw;
  }
  FUpdateRects.clear();
  FDrawing = false;
}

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

bool TvxSceneView::QueryHint(double X, double Y, std::string& Text, plat::draw::Rect& Area) {
  if (!Scene.ShowHint()) return false;
  std::u16string hint;
  TvxRect r;
  if (!Scene.HintAt(float(X), float(Y), hint, r)) return false;
  Text = Utf16ToUtf8(hint);
  Area = {r.Left, r.Top, r.Right, r.Bottom};
  return true;
}
