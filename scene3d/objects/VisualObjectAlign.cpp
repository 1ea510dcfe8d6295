#include <algorithm>
#include <cmath>
#include <vector>

#include "objects/Layer.h"
#include "objects/VisualObject.h"

namespace {

// A parent thinner than this either way is not laid out.
constexpr float MinAlignedSize = 0.2f;

// The 3D kinds in the order they are placed; contents comes twice, centred and corner children after everything
// else. Vertical and horizontal centring are never placed.
constexpr TdxAlign Kinds3D[] = {dxScale,  dxContents, dxMostLeft, dxMostRight,  dxTop,        dxBottom,
                                dxLeft,   dxRight,    dxClient,   dxHorizontal, dxVertical,   dxContents,
                                dxCenter, dxTopLeft,  dxTopRight, dxBottomLeft, dxBottomRight};

constexpr TdxLayerAlign LayerKinds[] = {dxLayerMostTop, dxLayerMostBottom, dxLayerMostLeft, dxLayerMostRight,
                                        dxLayerTop,     dxLayerBottom,     dxLayerLeft,     dxLayerRight,
                                        dxLayerClient,  dxLayerCenter,     dxLayerContents};

// The list in placing order: a child goes before the first listed one it precedes, else at the end.
template <class T, class TPrecedes>
void InsertSorted(std::vector<T*>& List, T* Child, TPrecedes Precedes) {
  List.insert(std::find_if(List.begin(), List.end(), [&](T* Listed) { return Precedes(*Child, *Listed); }), Child);
}

// Whether C, later in the children, is placed before L. Stacks from the low side keep the children's order on a
// tie; stacks from the high side put the later child first.
bool Precedes3D(TdxAlign Kind, TdxVisualObject& C, TdxVisualObject& L) {
  switch (Kind) {
    case dxTop:
      return C.Position().Y() < L.Position().Y();
    case dxLeft:
    case dxMostLeft:
      return C.Position().X() < L.Position().X();
    case dxRight:
    case dxMostRight:
      return C.Position().X() + C.Width() >= L.Position().X() + L.Width();
    case dxBottom:
      return C.Position().Y() + C.Height() >= L.Position().Y() + L.Height();
    default:
      return false;
  }
}

bool PrecedesLayer(TdxLayerAlign Kind, TdxCustomLayer& C, TdxCustomLayer& L) {
  switch (Kind) {
    case dxLayerTop:
    case dxLayerMostTop:
      return C.Position().Y() - C.Height() / 2 < L.Position().Y() - L.Height() / 2;
    case dxLayerLeft:
    case dxLayerMostLeft:
      return C.Position().X() - C.Width() / 2 < L.Position().X() - L.Width() / 2;
    case dxLayerBottom:
    case dxLayerMostBottom:
      return C.Position().Y() + C.Height() / 2 >= L.Position().Y() + L.Height() / 2;
    case dxLayerRight:
    case dxLayerMostRight:
      return C.Position().X() + C.Width() / 2 >= L.Position().X() + L.Width() / 2;
    default:
      return false;
  }
}

// The part of the parent's box the 3D kinds placed so far have left.
struct TBox {
  float MinX, MinY, MinZ, MaxX, MaxY, MaxZ;
};

// The part of the docking area the layer kinds placed so far have left, y downward.
struct TArea {
  float Left, Top, Right, Bottom;
};

void MoveDirectly(TdxVisualObject& C, float X, float Y, float Z) {
  C.Position().SetVectorNoChange(Vector3D(X, Y, Z));
  C.MatrixChanged(&C.Position());
}

// Scale children follow the parent's size change since the last pass, in position and size alike.
void PlaceScaled(TdxVisualObject& C, float Kx, float Ky, float Kz) {
  C.PutSize(C.Width() * Kx, C.Height() * Ky, C.Depth() * Kz);
  MoveDirectly(C, C.Position().X() * Kx, C.Position().Y() * Ky, C.Position().Z() * Kz);
  C.Realign();
}

// Contents children cover the parent's whole box inside their padding, whatever was placed before.
void PlaceContents(TdxVisualObject& C, const TdxVisualObject& Parent) {
  const TdxBounds& p = C.Padding();
  C.PutSize(Parent.Width() - p.Left() - p.Right(), Parent.Height() - p.Top() - p.Bottom(),
            Parent.Depth() - p.ZNear() - p.ZFar());
  MoveDirectly(C, (p.Left() - p.Right()) / 2, (p.Top() - p.Bottom()) / 2, (p.ZNear() - p.ZFar()) / 2);
  C.Realign();
}

// Corner children keep their distance from their corner while the parent changes size.
void PlaceInCorner(TdxAlign Kind, TdxVisualObject& C, float DW, float DH) {
  const float sx = Kind == dxTopLeft || Kind == dxBottomLeft ? -1.f : 1.f;
  const float sy = Kind == dxTopLeft || Kind == dxTopRight ? -1.f : 1.f;
  C.Position().SetX(C.Position().X() + sx * DW / 2);
  C.Position().SetY(C.Position().Y() + sy * DH / 2);
}

// One child of a side, client, stretch or centre kind: its slot is taken from B on the kind's side.
void PlaceInSlot(TdxAlign Kind, TdxVisualObject& C, TBox& B) {
  const TdxBounds& pad = C.Padding();
  const float pl = pad.Left(), pt = pad.Top(), pr = pad.Right(), pb = pad.Bottom(), pn = pad.ZNear(), pf = pad.ZFar();
  const bool ownWidth =
      Kind == dxLeft || Kind == dxRight || Kind == dxMostLeft || Kind == dxMostRight || Kind == dxVertical;
  const bool ownHeight = Kind == dxTop || Kind == dxBottom || Kind == dxHorizontal;
  float w = B.MaxX - B.MinX, h = B.MaxY - B.MinY, d = B.MaxZ - B.MinZ;
  if (w < 0 || ownWidth) w = C.Width() + pl + pr;
  if (h < 0 || ownHeight) h = C.Height() + pt + pb;
  if (d < 0) d = C.Depth() + pn + pf;
  float sx = B.MinX, sy = B.MinY, sz = B.MinZ;
  switch (Kind) {
    case dxTop:
      B.MinY += h;
      break;
    case dxBottom:
      B.MaxY -= h;
      sy = B.MaxY;
      break;
    case dxLeft:
    case dxMostLeft:
      B.MinX += w;
      break;
    case dxRight:
    case dxMostRight:
      B.MaxX -= w;
      sx = B.MaxX;
      break;
    case dxCenter:
      // The slot starts on a whole unit: the centre is truncated, not exact.
      w = C.Width() + pl + pr;
      h = C.Height() + pt + pb;
      d = C.Depth() + pn + pf;
      sx = B.MinX + std::trunc((B.MaxX - B.MinX - w) / 2);
      sy = B.MinY + std::trunc((B.MaxY - B.MinY - h) / 2);
      sz = B.MinZ + std::trunc((B.MaxZ - B.MinZ - d) / 2);
      break;
    default:
      break;
  }
  const float width = w - pl - pr, height = h - pt - pb, depth = d - pn - pf;
  const bool resized = width != C.Width() || height != C.Height() || depth != C.Depth();
  C.PutSize(width, height, depth);
  if (resized) C.Realign();
  const float x = Kind == dxVertical ? C.Position().X() : sx + pl + width / 2;
  const float y = Kind == dxHorizontal ? C.Position().Y() : sy + pt + height / 2;
  MoveDirectly(C, x, y, sz + pn + depth / 2);
  // Only floating-point rounding can keep the sizes from adding up to the slot; the rest goes back to B.
  const float dw = w - (width + pl + pr), dh = h - (height + pt + pb), dd = d - (depth + pn + pf);
  switch (Kind) {
    case dxTop:
      B.MinY -= dh;
      break;
    case dxBottom:
      B.MaxY += dh;
      break;
    case dxLeft:
    case dxMostLeft:
      B.MinX -= dw;
      break;
    case dxRight:
    case dxMostRight:
      B.MaxX += dw;
      break;
    case dxClient:
      B.MaxX += dw;
      B.MaxY += dh;
      B.MaxZ += dd;
      break;
    default:
      break;
  }
}

// One docked layer: sized through its setters (a buffer layer follows with its buffer), placed directly.
void Dock(TdxLayerAlign Kind, TdxCustomLayer& C, TArea& R, const TArea& A) {
  const bool ownWidth =
      Kind == dxLayerLeft || Kind == dxLayerRight || Kind == dxLayerMostLeft || Kind == dxLayerMostRight;
  const bool ownHeight =
      Kind == dxLayerTop || Kind == dxLayerBottom || Kind == dxLayerMostTop || Kind == dxLayerMostBottom;
  float w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w < 0 || ownWidth) w = C.Width();
  if (h < 0 || ownHeight) h = C.Height();
  float x0 = R.Left, y0 = R.Top;
  switch (Kind) {
    case dxLayerTop:
    case dxLayerMostTop:
      R.Top += h;
      break;
    case dxLayerBottom:
    case dxLayerMostBottom:
      R.Bottom -= h;
      y0 = R.Bottom;
      break;
    case dxLayerLeft:
    case dxLayerMostLeft:
      R.Left += w;
      break;
    case dxLayerRight:
    case dxLayerMostRight:
      R.Right -= w;
      x0 = R.Right;
      break;
    case dxLayerCenter:
      x0 = R.Left + (w - C.Width()) / 2;
      y0 = R.Top + (h - C.Height()) / 2;
      w = C.Width();
      h = C.Height();
      break;
    case dxLayerContents:
      x0 = A.Left;
      y0 = A.Top;
      w = A.Right - A.Left;
      h = A.Bottom - A.Top;
      break;
    default:
      break;
  }
  if (w != C.Width() || h != C.Height()) {
    C.SetWidth(w);
    C.SetHeight(h);
  }
  MoveDirectly(C, x0 + w / 2, y0 + h / 2, C.Position().Z());
  // What a setter did not take goes back to what is left.
  const float dw = w - C.Width(), dh = h - C.Height();
  switch (Kind) {
    case dxLayerTop:
    case dxLayerMostTop:
      R.Top -= dh;
      break;
    case dxLayerBottom:
    case dxLayerMostBottom:
      R.Bottom += dh;
      break;
    case dxLayerLeft:
    case dxLayerMostLeft:
      R.Left -= dw;
      break;
    case dxLayerRight:
    case dxLayerMostRight:
      R.Right += dw;
      break;
    case dxLayerClient:
      R.Right += dw;
      R.Bottom += dh;
      break;
    default:
      break;
  }
}

}  // namespace

void TdxVisualObject::Realign() {
  if (IsDestroying() || std::fabs(FWidth) < MinAlignedSize || std::fabs(FHeight) < MinAlignedSize || FRealigning)
    return;
  if (IsLoading()) {
    FLastWidth = FWidth;
    FLastHeight = FHeight;
    FLastDepth = FDepth;
    return;
  }
  if (GetChildrenCount() == 0) return;
  // Sizes set from inside the passes realign this object again: those calls return at once.
  const TWeak<TdxVisualObject> self(this);
  FRealigning = true;
  struct TDone {
    const TWeak<TdxVisualObject>& Self;
    ~TDone() {
      if (TdxVisualObject* s = Self.Get()) s->FRealigning = false;
    }
  } done{self};

  bool aligned = false, docked = false;
  for (int i = 0; i < GetChildrenCount(); ++i) {
    TdxVisualObject* v = GetChild(i)->AsVisual();
    if (!v) continue;
    aligned = aligned || v->FAlign != dxNone;
    const auto* layer = dynamic_cast<const TdxCustomLayer*>(v);
    docked = docked || (layer && layer->LayerAlign() != dxLayerNone);
  }
  if (docked) DockLayers();
  if (!self || !aligned) return;
  AlignChildren3D();
  FLastWidth = FWidth;
  FLastHeight = FHeight;
  FLastDepth = FDepth;
  Repaint();
}

void TdxVisualObject::AlignChildren3D() {
  TBox b{-FWidth / 2, -FHeight / 2, -FDepth / 2, FWidth / 2, FHeight / 2, FDepth / 2};
  for (TdxAlign kind : Kinds3D) {
    std::vector<TdxVisualObject*> list;
    for (int i = 0; i < GetChildrenCount(); ++i) {
      TdxVisualObject* v = GetChild(i)->AsVisual();
      if (v && v->FAlign == kind && v->FVisible)
        InsertSorted(list, v, [kind](TdxVisualObject& C, TdxVisualObject& L) { return Precedes3D(kind, C, L); });
    }
    for (TdxVisualObject* c : list) {
      switch (kind) {
        case dxScale:
          if (FLastWidth > 0 && FLastHeight > 0 && FLastDepth > 0 && FWidth > 0 && FHeight > 0 && FDepth > 0)
            PlaceScaled(*c, FWidth / FLastWidth, FHeight / FLastHeight, FDepth / FLastDepth);
          break;
        case dxContents:
          PlaceContents(*c, *this);
          break;
        case dxTopLeft:
        case dxTopRight:
        case dxBottomLeft:
        case dxBottomRight:
          PlaceInCorner(kind, *c, FWidth - FLastWidth, FHeight - FLastHeight);
          break;
        default:
          PlaceInSlot(kind, *c, b);
          break;
      }
    }
  }
}

void TdxVisualObject::DockLayers() {
  IdxHost* scene = Scene();
  if (!scene || GetChildrenCount() == 0) return;
  // Inside a layer its own box, y downward like the screen; elsewhere the scene control's pixels.
  const TArea area = dynamic_cast<const TdxCustomLayer*>(this)
                         ? TArea{-FWidth / 2, -FHeight / 2, FWidth / 2, FHeight / 2}
                         : TArea{0, 0, float(scene->GetWidth()), float(scene->GetHeight())};
  TArea rest = area;
  for (TdxLayerAlign kind : LayerKinds) {
    std::vector<TdxCustomLayer*> list;
    for (int i = 0; i < GetChildrenCount(); ++i) {
      auto* layer = dynamic_cast<TdxCustomLayer*>(GetChild(i));
      if (layer && layer->LayerAlign() == kind && layer->Visible() && layer->Projection() == dxProjectionScreen)
        InsertSorted(list, layer, [kind](TdxCustomLayer& C, TdxCustomLayer& L) { return PrecedesLayer(kind, C, L); });
    }
    for (TdxCustomLayer* c : list) Dock(kind, *c, rest, area);
  }
}
