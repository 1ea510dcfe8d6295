/*
 * Draws a frame with four corner grips and turns left-button drags into a change of its size or
 * position. A press records the point and flags the grips under it; later moves resize the frame
 * if a flag is set and shift it otherwise, until a release clears the state. Pointer coordinates
 * start at the frame's top left corner, while Position is its centre and drawing is centred on 0,
 * hence the many halves. The mouse methods call the inherited one first and go on only if the
 * frame still exists.
 */
#include "controls/GUISelection.h"

#include <cmath>

#include "canvas/Canvas.h"
#include "values/Math3D.h"

const TClassInfo& TdxGUISelection::StaticClassInfo() { return ClassInfoOf<TdxGUISelection>("TdxGUISelection"); }

namespace {
enum { LeftTop, RightTop, LeftBottom, RightBottom };
constexpr uint32_t HotColor = 0xFFFF0000;
constexpr uint32_t White = 0xFFFFFFFF;
}  // namespace

void TdxGUISelection::DescribeClass(TClassBuilder<TdxGUISelection>& c) {
  c.Property("GripSize", &TdxGUISelection::GripSize, &TdxGUISelection::SetGripSize).NoDefault();
  c.Property("MinSize", &TdxGUISelection::MinSize, &TdxGUISelection::SetMinSize).Default(15);
}

TdxGUISelection::TdxGUISelection(TComponent* AOwner) : TdxCustomLayer(AOwner) {
  SetProjection(dxProjectionScreen);
  SetWidth(100);
  SetHeight(100);
  SetDepth(1);
  SetAutoCapture(true);
}

void TdxGUISelection::SetGripSize(float Value) {
  // A NaN never counts as a change.
  if (FGripSize == Value || std::isnan(Value)) return;
  FGripSize = Value;
  Repaint();
}

void TdxGUISelection::SetMinSize(int32_t Value) {
  // The size checks below run even when the value is unchanged, so a frame that has become too
  // small is grown again.
  if (FMinSize != Value) FMinSize = Value;
  if (Width() < float(FMinSize)) SetWidth(float(FMinSize));
  if (Height() < float(FMinSize)) SetHeight(float(FMinSize));
}

bool TdxGUISelection::OnGrip(int G, float X, float Y) const {
  const float g = FGripSize;
  // A grip is centred on its corner: with grip size 3 and width 100, the right grips take X from
  // 97 to 103.
  const float cx = G == LeftTop || G == LeftBottom ? 0 : Width();
  const float cy = G == LeftTop || G == RightTop ? 0 : Height();
  return cx - g <= X && X <= cx + g && cy - g <= Y && Y <= cy + g;
}

bool TdxGUISelection::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  // The layer's test reads the sizes: grow them for the call only, without the setters' repaint and realignment.
  const float w = Width(), h = Height(), d = Depth();
  PutSize(w + 2 * FGripSize, h + 2 * FGripSize, d);
  bool hit = false;
  // The old sizes must go back on both ways out, or a throw would leave the frame grown.
  try {
    hit = inherited::RayCastIntersect(RayPos, RayDir, Intersection);
  } catch (...) {
    PutSize(w, h, d);
    throw;
  }
  PutSize(w, h, d);
  return hit;
}

void TdxGUISelection::LayerMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TdxGUISelection> self(this);
  inherited::LayerMouseDown(Button, Shift, X, Y);
  // A handler may have freed the frame.
  if (!self || Button != mbLeft) return;
  // Grips overlap on a small frame, so several flags can be set: at width 15 and grip size 8 the
  // left ones reach to 8 and the right ones start at 7.
  for (int g = LeftTop; g <= RightBottom; ++g)
    if (OnGrip(g, X, Y)) FResize[g] = true;
  FPressed = true;
  FDownX = X;
  FDownY = Y;
}

void TdxGUISelection::LayerMouseMove(TShiftState Shift, float X, float Y) {
  const TWeak<TdxGUISelection> self(this);
  inherited::LayerMouseMove(Shift, X, Y);
  if (!self) return;
  for (int g = LeftTop; g <= RightBottom; ++g) {
    const bool hot = OnGrip(g, X, Y);
    if (FHot[g] == hot) continue;
    FHot[g] = hot;
    Repaint();
  }
  if (!FPressed) return;
  const float dx = X - FDownX, dy = Y - FDownY;
  const float w = Width(), h = Height(), minSize = float(FMinSize);
  TdxPosition& p = Position();
  if (FResize[LeftTop] || FResize[RightTop] || FResize[LeftBottom] || FResize[RightBottom]) {
    // The first flagged grip in table order decides both edges.
    int first = LeftTop;
    while (!FResize[first]) ++first;
    const bool leftEdge = first == LeftTop || first == LeftBottom;
    const bool topEdge = first == LeftTop || first == RightTop;
    if (leftEdge) {
      // Width 100 and dx 10 give width 90 and a centre moved by 5, so the right edge stays. The
      // coordinate origin moves with the left edge, which brings the pointer back to FDownX. A
      // step that would pass the minimum is skipped whole, not clamped.
      if (w - dx >= minSize) {
        SetWidth(w - dx);
        p.SetX(p.X() + dx / 2);
      }
    } else if (w + dx >= minSize) {
      p.SetX(p.X() + dx / 2);
      SetWidth(w + dx);
      // The origin stays when the right edge moves, so the press point must follow the pointer, or
      // the next move would add the same dx again.
      FDownX = X;
    }
    if (topEdge) {
      if (h - dy >= minSize) {
        SetHeight(h - dy);
        p.SetY(p.Y() + dy / 2);
      }
    } else if (h + dy >= minSize) {
      p.SetY(p.Y() + dy / 2);
      SetHeight(h + dy);
      FDownY = Y;
    }
    return;
  }
  // The coordinates travel with the frame, so the press point stays valid without an update.
  p.SetX(p.X() + dx);
  p.SetY(p.Y() + dy);
}

void TdxGUISelection::LayerMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TdxGUISelection> self(this);
  inherited::LayerMouseUp(Button, Shift, X, Y);
  if (!self) return;
  // Any button ends the drag.
  const bool dragging = FPressed || FResize[0] || FResize[1] || FResize[2] || FResize[3];
  if (!dragging) return;
  FPressed = false;
  for (bool& r : FResize) r = false;
  Repaint();
}

void TdxGUISelection::MouseLeave() {
  const TWeak<TdxGUISelection> self(this);
  inherited::MouseLeave();
  if (!self) return;
  // FResize is left alone, so a grip being dragged stays red.
  for (bool& hot : FHot) hot = false;
  Repaint();
}

void TdxGUISelection::Render() {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  TdxMaterial& m = canvas->Material();
  m.SetLighting(false);
  m.SetBitmap("");
  const float w = Width(), h = Height(), g = FGripSize, opacity = GetAbsoluteOpacity();
  for (int grip = LeftTop; grip <= RightBottom; ++grip) {
    const float x = grip == LeftTop || grip == LeftBottom ? -w / 2 : w / 2;
    const float y = grip == LeftTop || grip == RightTop ? -h / 2 : h / 2;
    const TdxVector centre = Vector3D(x, y, 0), size = Vector3D(2 * g, 2 * g, 1);
    m.SetDiffuseColor(FHot[grip] || FResize[grip] ? HotColor : White);
    canvas->FillCube(centre, size, opacity);
    // White serves this grip's outline and, after the last grip, the four edge lines.
    m.SetDiffuseColor(White);
    canvas->DrawCube(centre, size, opacity);
  }
  canvas->DrawLine(Vector3D(-w / 2, -h / 2, 0), Vector3D(w / 2, -h / 2, 0), opacity);
  canvas->DrawLine(Vector3D(-w / 2, h / 2, 0), Vector3D(w / 2, h / 2, 0), opacity);
  canvas->DrawLine(Vector3D(-w / 2, -h / 2, 0), Vector3D(-w / 2, h / 2, 0), opacity);
  canvas->DrawLine(Vector3D(w / 2, -h / 2, 0), Vector3D(w / 2, h / 2, 0), opacity);
}
