/*
 * Draws a path by mapping it onto a rectangle that WrapMode chooses, and tests points against its
 * outline. The path comes from the shape's own data unless that data leads to a resource path. A
 * change in the data arrives through OnChanged at DataChanged, which renews effects and repaints.
 * The paint box only passes its canvas on to a handler.
 */
#include "visual/Path.h"

#include <cmath>

#include "foundation/Canvas.h"

template <>
const TEnumNames& EnumNames<TvxPathWrap>() {
  static const TEnumNames names{"vgPathOriginal", "vgPathFit", "vgPathStretch", "vgPathTile"};
  return names;
}

namespace {

// Path bounds never come out thinner than 0.001 (give or take rounding): at that, a path is flat and has no extent
// to tile by across it.
constexpr float FlatExtent = 0.002f;

// Gives the index of the last tile, not the number of tiles, as Paint counts from 0 up to and
// including it. A size of 100 with a step of 30 gives 3.33, rounded to 3, so four tiles are drawn;
// a result of 0 still draws one. The limit is applied before the cast, because a float too large
// for int32_t must not be converted.
int32_t TileCount(float Size, float Step) {
  if (!(Step > FlatExtent)) return 0;
  const float n = std::nearbyint(Size / Step);
  if (!(n > 0)) return 0;
  return n < MaxPathTiles ? static_cast<int32_t>(n) : MaxPathTiles;
}

}  // namespace

// Path

const TClassInfo& TvxPath::StaticClassInfo() { return ClassInfoOf<TvxPath>("TvxPath"); }

void TvxPath::DescribeClass(TClassBuilder<TvxPath>& c) {
  using P = TvxPath;
  c.Property("Data", &P::Data, static_cast<void (P::*)(const TvxPathData&)>(&P::SetData));
  DescribeFill(c);
  DescribeStroke(c);
  c.Property("WrapMode", &P::WrapMode, &P::SetWrapMode).Default(vgPathStretch);
}

TvxPath::TvxPath(TComponent* AOwner) : TvxShape(AOwner), FData(std::make_unique<TvxPathData>()) {
  // Bound once for the life of the shape: SetData copies into this same object, so the event stays
  // connected.
  FData->OnChanged.Bind(this, &TvxPath::DataChanged);
}

TvxPath::~TvxPath() = default;

void TvxPath::SetWrapMode(TvxPathWrap Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  Repaint();
}

void TvxPath::DataChanged(TPersistent* /*Sender*/) {
  // A new outline changes the picture an effect keeps of the shape.
  SetEffectsDirty();
  Repaint();
}

void TvxPath::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TvxPathData* p = FData->GetResourcePath();
  if (!p) p = FData.get();
  if (p->IsEmpty()) return;
  const TvxRect s = ShapeRect();
  const TvxRect b = p->GetBounds();
  const TvxRect l = GetLocalRect();
  const float opacity = GetAbsoluteOpacity();
  const auto draw = [&](const TvxRect& R) {
    canvas->FillPath(*p, R, opacity);
    canvas->DrawPath(*p, R, opacity);
  };
  switch (FWrapMode) {
    case vgPathOriginal: {
      const int32_t state = canvas->SaveState();
      canvas->IntersectClipRect(l);
      // The path's own bounds as the target rectangle keep its size; only the clip holds it inside
      // the shape.
      TvxRect r = b;
      OffsetRect(r, s.Left, s.Top);
      draw(r);
      canvas->RestoreState(state);
      break;
    }
    case vgPathFit: {
      TvxRect r = b;
      FitRect(r, s);
      draw(r);
      break;
    }
    case vgPathStretch:
      draw(s);
      break;
    case vgPathTile: {
      const float bw = RectWidth(b), bh = RectHeight(b);
      const int32_t nx = TileCount(Width(), bw), ny = TileCount(Height(), bh);
      const int32_t state = canvas->SaveState();
      canvas->IntersectClipRect(l);
      for (int32_t i = 0; i <= nx; ++i)
        for (int32_t j = 0; j <= ny; ++j) {
          TvxRect r = b;
          OffsetRect(r, s.Left + i * (2 * s.Left + bw), s.Top + j * (2 * s.Top + bh));
          draw(r);
        }
      canvas->RestoreState(state);
      break;
    }
  }
}

bool TvxPath::PointInObject(float X, float Y) {
  TvxCanvas* canvas = GetCanvas();
  // Without a canvas there is nothing to test an outline with, and the base class decides.
  if (canvas) {
    const TvxPoint p = AbsoluteToLocal({X, Y});
    if (TvxPathData* r = FData->GetResourcePath(); r && r->Count() > 1) return canvas->PointInPath(p, ShapeRect(), *r);
    if (FData->Count() > 1) return canvas->PointInPath(p, ShapeRect(), *FData);
  }
  return inherited::PointInObject(X, Y);
}

// Paint box

const TClassInfo& TvxPaintBox::StaticClassInfo() { return ClassInfoOf<TvxPaintBox>("TvxPaintBox"); }

void TvxPaintBox::DescribeClass(TClassBuilder<TvxPaintBox>& c) { c.Event("OnPaint", &TvxPaintBox::OnPaint); }

TvxPaintBox::TvxPaintBox(TComponent* AOwner) : TvxVisualObject(AOwner) {}

void TvxPaintBox::Paint() {
  inherited::Paint();
  if (OnPaint) OnPaint(this, GetCanvas());
}
