/*
 * Implements the geometry, inherited state and repainting of a visual object in a tree. Position,
 * scale, rotation and size give a local matrix; the absolute matrix, opacity, enabled state and
 * update rectangle are derived from it and the ancestors, cached behind dirty flags and computed
 * when next read. A change marks the caches of the object and its visual children stale, and
 * realigns the parent or the children where the layout depends on it. Repaint hands the update
 * rectangle to the scene, so a change of geometry needs it both before, for the old area, and
 * after, for the new one.
 */
#include "visual/VisualObject.h"

#include <algorithm>
#include <cmath>

#include "foundation/Values_p.h"
#include "visual/Effect.h"

template <>
const TEnumNames& EnumNames<TvxAlign>() {
  static const TEnumNames names{"vaNone",       "vaTopLeft",    "vaTopRight",   "vaBottomLeft", "vaBottomRight",
                                "vaTop",        "vaLeft",       "vaRight",      "vaBottom",     "vaMostTop",
                                "vaMostBottom", "vaMostLeft",   "vaMostRight",  "vaClient",     "vaContents",
                                "vaCenter",     "vaVertCenter", "vaHorzCenter", "vaHorizontal", "vaVertical",
                                "vaScale",      "vaFit",        "vaFitLeft",    "vaFitRight"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxOrientation>() {
  static const TEnumNames names{"vgHorizontal", "vgVertical"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxDragMode>() {
  static const TEnumNames names{"vgDragManual", "vgDragAutomatic"};
  return names;
}

const TClassInfo& TvxVisualObject::StaticClassInfo() { return ClassInfoOf<TvxVisualObject>("TvxVisualObject"); }

void TvxVisualObject::DescribeClass(TClassBuilder<TvxVisualObject>& c) {
  using V = TvxVisualObject;
  c.Property("Align", &V::Align, &V::SetAlign).Default(vaNone);
  c.Property("Cursor", &V::Cursor, &V::SetCursor).Default(crDefault).Idents(CursorIdents);
  c.Property("DragMode", &V::DragMode, &V::SetDragMode).Default(vgDragManual);
  c.Property("DragDisableHighlight", &V::DragDisableHighlight, &V::SetDragDisableHighlight).Default(false);
  c.Property("Enabled", &V::Enabled, &V::SetEnabled).Default(true);
  c.Property("Position", &V::Position, &V::SetPosition);
  c.Property("RotateAngle", &V::RotateAngle, &V::SetRotateAngle).Default(0.0f);
  c.Property("RotateCenter", &V::RotateCenter, &V::SetRotateCenter);
  c.Property("Locked", &V::Locked, &V::SetLocked).Default(false);
  c.Property("Width", &V::Width, &V::SetWidth).Default(50.0f);
  c.Property("Height", &V::Height, &V::SetHeight).Default(50.0f);
  c.Property("Margins", &V::Margins, &V::SetMargins);
  c.Property("Padding", &V::Padding, &V::SetPadding);
  c.Property("Opacity", &V::Opacity, &V::SetOpacity).Default(1.0f);
  c.Property("ClipChildren", &V::ClipChildren, &V::SetClipChildren).Default(false);
  c.Property("ClipParent", &V::ClipParent, &V::SetClipParent).Default(false);
  c.Property("HitTest", &V::HitTest, &V::SetHitTest).Default(true);
  c.Property("Hint", &V::Hint, &V::SetHint);
  c.Property("ShowHint", &V::ShowHint, &V::SetShowHint).Default(false);
  c.Property("CanClipped", &V::CanClipped, &V::SetCanClipped).Default(true);
  c.Property("PopupMenu", &V::PopupMenu, &V::SetPopupMenu);
  c.Property("Scale", &V::Scale, &V::SetScale);
  c.Property("Visible", &V::Visible, &V::SetVisible).Default(true);
  c.Property("DesignHide", &V::DesignHide, &V::SetDesignHide).Default(false);
  c.Property("IsMouseOver", &V::IsMouseOver);
  c.Property("IsDragOver", &V::IsDragOver);
  c.Property("IsFocused", &V::IsFocused);
  // A read-only second name for the Visible flag; SetVisible starts trigger animations under this
  // name. It does not take hidden parents into account, as IsVisibleWithParents does.
  c.Property("IsVisible", &V::Visible);
  c.Event("OnDragEnter", &V::OnDragEnter);
  c.Event("OnDragLeave", &V::OnDragLeave);
  c.Event("OnDragOver", &V::OnDragOver);
  c.Event("OnDragDrop", &V::OnDragDrop);
  c.Event("OnKeyDown", &V::OnKeyDown);
  c.Event("OnKeyUp", &V::OnKeyUp);
  c.Event("OnClick", &V::OnClick);
  c.Event("OnDblClick", &V::OnDblClick);
  c.Event("OnMouseDown", &V::OnMouseDown);
  c.Event("OnMouseMove", &V::OnMouseMove);
  c.Event("OnMouseUp", &V::OnMouseUp);
  c.Event("OnMouseWheel", &V::OnMouseWheel);
  c.Event("OnMouseEnter", &V::OnMouseEnter);
  c.Event("OnMouseLeave", &V::OnMouseLeave);
  c.Event("OnPaint", &V::OnPaint);
}

TvxVisualObject::TvxVisualObject(TComponent* AOwner)
    : TvxObject(AOwner),
      FMargins(std::make_unique<TvxBounds>()),
      FPadding(std::make_unique<TvxBounds>()),
      FPosition(std::make_unique<TvxPosition>(TvxPoint{0, 0})),
      FScale(std::make_unique<TvxPosition>(TvxPoint{1, 1})),
      FRotateCenter(std::make_unique<TvxPosition>(TvxPoint{0.5f, 0.5f})) {
  SetVisualSelf(this);
  // These three points all feed the local matrix, so they share one handler. The rotation centre
  // is a fraction of the size: 0.5, 0.5 is the middle.
  for (TvxPosition* p : {FPosition.get(), FScale.get(), FRotateCenter.get()})
    p->OnChange = [this](TPersistent* Sender) { MatrixChanged(Sender); };
  FMargins->OnChange = [this](TPersistent*) { Realign(); };
  // Margins are answered by laying out this object's own children, padding by laying out the
  // parent, in which this object is placed.
  FPadding->OnChange = [this](TPersistent*) {
    if (Parent() && Parent()->IsVisual()) Parent()->GetVisual()->Realign();
  };
}

// Looks at the direct parent alone. Null means the object is the top of its visual chain, and its
// local matrix is then its absolute one.
static TvxVisualObject* VisualParentOf(const TvxObject* AObject) {
  TvxObject* p = AObject->Parent();
  return p ? p->GetVisual() : nullptr;
}

// False while the object is rendered into a picture, so that the matrix work done for it queues no
// screen updates.
bool TvxVisualObject::MayRepaint() const { return Scene() && !Scene()->GetDisableUpdate() && !FPaintingToCanvas; }

void TvxVisualObject::Loaded() {
  inherited::Loaded();
  FLastWidth = FWidth;
  FLastHeight = FHeight;
  // The rotation centre depends on the size, and SizeChanged does not rebuild the matrix, so it is
  // built here from the loaded values before the children are laid out.
  MatrixChanged(this);
  if (GetChildrenCount() > 0) Realign();
  ApplyTabOrders();
}

// Geometry

void TvxVisualObject::MatrixChanged(TPersistent*) {
  // Queues the area under the old matrix; the call at the end queues the new one. Without this one
  // a moved object would leave its old picture behind.
  if (MayRepaint()) Repaint();
  TvxMatrix s = IdentityMatrix;
  s.m11 = FScale->X();
  s.m22 = FScale->Y();
  s.m31 = FPosition->X();
  s.m32 = FPosition->Y();
  if (FRotateAngle == 0) {
    FLocalMatrix = s;
  } else {
    // The centre in local units: 50, 25 for a 100 x 50 object with the centre at 0.5, 0.5.
    // Matrices apply from left to right, so the object is shifted to put this point at the origin,
    // turned, shifted back, and only then scaled and positioned.
    const TvxPoint q{FRotateCenter->X() * FWidth, FRotateCenter->Y() * FHeight};
    TvxMatrix toCentre = IdentityMatrix, back = IdentityMatrix;
    toCentre.m31 = -q.X;
    toCentre.m32 = -q.Y;
    back.m31 = q.X;
    back.m32 = q.Y;
    const TvxMatrix turn = MatrixMultiply(RotationMatrix(DegToRad(FRotateAngle)), back);
    FLocalMatrix = MatrixMultiply(MatrixMultiply(toCentre, turn), s);
  }
  // The absolute matrices go stale before the update rectangle, which is computed from them.
  RecalcAbsolute();
  InvalidateUpdateRect();
  if (MayRepaint()) Repaint();
}

void TvxVisualObject::SetRotateAngle(float Value) {
  // An infinite angle would normalise to a NaN and poison every matrix below.
  if (!std::isfinite(Value) || Value == FRotateAngle) return;
  FRotateAngle = NormalizeAngle(Value);
  MatrixChanged(this);
}

void TvxVisualObject::SetWidth(float Value) {
  if (SameSingle(FWidth, Value)) return;
  // Must run before the field changes: it queues the old area, while SizeChanged queues the new
  // one.
  Repaint();
  FWidth = Value;
  SizeChanged();
}

void TvxVisualObject::SetHeight(float Value) {
  if (SameSingle(FHeight, Value)) return;
  Repaint();
  FHeight = Value;
  SizeChanged();
}

void TvxVisualObject::SizeChanged() {
  FEffectsDirty = true;
  // During loading the siblings and children may not be complete; Loaded lays out the children at
  // the end.
  if (IsLoading()) return;
  // Also without a host: a cached rectangle of the old size would otherwise outlive the change.
  InvalidateUpdateRect();
  if (!Scene()) return;
  // An unaligned object does not affect its siblings' layout, so the parent is realigned for it
  // only when the parent holds scroll content.
  if (TvxVisualObject* p = VisualParentOf(this); p && (FAlign != vaNone || p->IsScrollContent())) p->Realign();
  if (GetChildrenCount() > 0) Realign();
  // A grown object must show its new area too, not only lose its old one.
  Repaint();
}

// Changes position and size in one pass. The fields are written directly instead of through
// SetWidth and SetHeight, so that the parent and the children are laid out at most once here, with
// both new dimensions.
void TvxVisualObject::SetBounds(float X, float Y, float AWidth, float AHeight) {
  Repaint();
  bool sized = false;
  if (!SameSingle(FHeight, AHeight)) {
    FHeight = AHeight;
    sized = true;
  }
  if (!SameSingle(FWidth, AWidth)) {
    FWidth = AWidth;
    sized = true;
  }
  if (sized) FEffectsDirty = true;
  const bool moved = !SameSingle(FPosition->X(), X) || !SameSingle(FPosition->Y(), Y);
  if (moved) {
    {
      // Muted so that the position's own event does not rebuild the matrix as well; MatrixChanged
      // is called once, below.
      TMutedEvent muted(FPosition->OnChange);
      FPosition->SetPoint({X, Y});
    }
    MatrixChanged(this);
  }
  // A pure move ends here: neither the parent nor the children are laid out again for it.
  if (IsLoading() || !sized) return;
  if (TvxVisualObject* p = VisualParentOf(this); p && FAlign != vaNone) p->Realign();
  if (GetChildrenCount() > 0) Realign();
  if (!moved) {
    // A move already repainted the new area; a resize alone must too.
    InvalidateUpdateRect();
    Repaint();
  }
}

void TvxVisualObject::SetBoundsRect(const TvxRect& R) {
  // A NaN would pass into the size, the position and every matrix computed from them.
  if (std::isnan(R.Left) || std::isnan(R.Top) || std::isnan(R.Right) || std::isnan(R.Bottom)) return;
  Repaint();
  FWidth = R.Right - R.Left;
  FHeight = R.Bottom - R.Top;
  const float cx = FRotateCenter->X(), cy = FRotateCenter->Y();
  // R is in this object's present local coordinates, so its centre point is mapped through the
  // matrix still in force and then into the parent. With no parent, position 10, 10, scale 2, size
  // 50 x 50 and R from 10, 0 to 60, 50, the centre 35, 25 maps to 80, 60.
  TvxPoint p = LocalToAbsolute({R.Left + cx * FWidth, R.Top + cy * FHeight});
  if (TvxVisualObject* parent = VisualParentOf(this)) p = parent->AbsoluteToLocal(p);
  {
    TMutedEvent muted(FPosition->OnChange);
    // Solves for the position that puts the rotation centre on that point: in the example 80 - 0.5
    // * 2 * 50 = 30 and 60 - 50 = 10, a shift of 10 local units to the right.
    FPosition->SetPoint({p.X - cx * FScale->X() * FWidth, p.Y - cy * FScale->Y() * FHeight});
  }
  // A rectangle turned inside out mirrors the object: width -20 at scale 1 becomes width 20 at
  // scale -1. Their product is unchanged, so the position computed above still holds.
  if (FWidth < 0) {
    FWidth = -FWidth;
    FScale->SetX(-FScale->X());
  }
  if (FHeight < 0) {
    FHeight = -FHeight;
    FScale->SetY(-FScale->Y());
  }
  MatrixChanged(this);
  Realign();
}

// Writes the current and the last size together, without repainting, realigning or marking caches;
// the caller has to see to those.
void TvxVisualObject::SetSizeSilent(float AWidth, float AHeight) {
  FWidth = FLastWidth = AWidth;
  FHeight = FLastHeight = AHeight;
}

void TvxVisualObject::SetAlign(TvxAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  // Also needed when the new value is vaNone, since the siblings may take the room this object
  // gives up.
  if (TvxVisualObject* p = VisualParentOf(this); p && !IsLoading()) p->Realign();
}

// Matrices and coordinates

TvxMatrix TvxVisualObject::GetAbsoluteMatrix() {
  if (!FAbsoluteMatrixDirty) return FAbsoluteMatrix;
  // The local matrix applies first, then the parent's matrix for its children, then the parent's
  // absolute one, which may itself be recomputed up the chain.
  if (TvxVisualObject* p = VisualParentOf(this))
    FAbsoluteMatrix = MatrixMultiply(MatrixMultiply(FLocalMatrix, p->GetChildrenMatrix()), p->GetAbsoluteMatrix());
  else
    FAbsoluteMatrix = FLocalMatrix;
  // Cleared before the repaint below, which asks for the update rectangle and so comes back here;
  // a flag still set would recurse without end.
  FAbsoluteMatrixDirty = false;
  // The effect bitmap is sized by the absolute scale.
  if (!FPaintingToCanvas) FEffectsDirty = true;
  if (MayRepaint()) Repaint();
  return FAbsoluteMatrix;
}

TvxMatrix TvxVisualObject::GetChildrenMatrix() { return IdentityMatrix; }

TvxMatrix TvxVisualObject::GetInverseAbsoluteMatrix() {
  // Inverts a copy, so the cached matrix stays as it was.
  TvxMatrix m = GetAbsoluteMatrix();
  InvertMatrix(m);
  return m;
}

// Multiplies the scales of the object and its visual ancestors: 2 inside a parent of 1.5 gives 3.
// Rotation and the children matrices are left out.
TvxPoint TvxVisualObject::GetAbsoluteScale() {
  TvxPoint s = FScale->GetPoint();
  for (TvxObject* a = Parent(); a; a = a->Parent())
    if (TvxVisualObject* v = a->GetVisual()) {
      s.X *= v->FScale->X();
      s.Y *= v->FScale->Y();
    }
  return s;
}

void TvxVisualObject::RecalcAbsolute() {
  // There is no early return for a matrix already stale, because a child may have been recomputed
  // or added since.
  FAbsoluteMatrixDirty = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->RecalcAbsolute();
  });
}

void TvxVisualObject::UpdateAbsoluteMatrices() {
  // The parent is brought up to date first, so the children find its matrix cached.
  GetAbsoluteMatrix();
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->UpdateAbsoluteMatrices();
  });
}

TvxPoint TvxVisualObject::LocalToAbsolute(const TvxPoint& P) {
  const TvxVector v = VectorTransform({P.X, P.Y, 1}, GetAbsoluteMatrix());
  return {v.X, v.Y};
}

TvxPoint TvxVisualObject::AbsoluteToLocal(const TvxPoint& P) {
  const TvxVector v = VectorTransform({P.X, P.Y, 1}, GetInverseAbsoluteMatrix());
  return {v.X, v.Y};
}

// The third component 0 leaves out the translation that a point with 1 gets. In an object at 10,
// 10 without scale or rotation, the point 1, 0 maps to 11, 10 but the vector 1, 0 stays 1, 0.
TvxVector TvxVisualObject::LocalToAbsoluteVector(const TvxVector& V) {
  return VectorTransform({V.X, V.Y, 0}, GetAbsoluteMatrix());
}

TvxVector TvxVisualObject::AbsoluteToLocalVector(const TvxVector& V) {
  return VectorTransform({V.X, V.Y, 0}, GetInverseAbsoluteMatrix());
}

// Covers the cached values that depend on the ancestors, for an object that changes its parent or
// loses it.
void TvxVisualObject::MarkAbsoluteStale() {
  RecalcAbsolute();
  RecalcEnabled();
  RecalcOpacity();
  InvalidateUpdateRect();
}

void TvxVisualObject::ChangeParent() { MarkAbsoluteStale(); }

void TvxVisualObject::RemoveObject(TvxObject* AObject) {
  // Asked before the inherited call, which can clear the parent link.
  const bool child = AObject && AObject->Parent() == this;
  // An effect that leaves takes its picture along: the area it covered is painted again, and the cache rebuilt.
  auto* effect = child ? dynamic_cast<TvxEffect*>(AObject) : nullptr;
  if (effect) {
    FEffectsDirty = true;
    // The room is asked of the effect itself: a dying effect is already passed over by the walks of the children.
    if (effect->Enabled() && FVisible && Scene() && !Scene()->GetDisableUpdate() && IsVisibleWithParents()) {
      // The effect may reach beyond the object, and once it is gone GetUpdateRect no longer
      // includes that area, so it is queued now.
      const TvxRect e = effect->GetRect(GetLocalRect());
      const TvxPoint corners[] = {LocalToAbsolute({e.Left, e.Top}), LocalToAbsolute({e.Right, e.Top}),
                                  LocalToAbsolute({e.Right, e.Bottom}), LocalToAbsolute({e.Left, e.Bottom})};
      Scene()->AddUpdateRect(BoundsOfPoints(corners));
    }
  }
  inherited::RemoveObject(AObject);
  if (effect) InvalidateUpdateRect();
  // Tests that the child really left. Its matrix, opacity and enabled state were derived from this
  // parent and must be derived anew.
  if (child && !AObject->Parent())
    if (TvxVisualObject* v = AObject->GetVisual()) v->MarkAbsoluteStale();
}

// Rectangles

TvxRect TvxVisualObject::GetLocalRect() { return {0, 0, FWidth, FHeight}; }

TvxRect TvxVisualObject::GetBoundsRect() { return {0, 0, FWidth, FHeight}; }

TvxRect TvxVisualObject::GetClipRect() { return {0, 0, FWidth, FHeight}; }

TvxRect TvxVisualObject::GetParentedRect() {
  TvxRect r{0, 0, FWidth, FHeight};
  OffsetRect(r, FPosition->X(), FPosition->Y());
  return r;
}

// The upright box around the four transformed corners, so it grows with rotation: a 10 x 10 object
// turned by 45 degrees gives about 14.1 x 14.1.
TvxRect TvxVisualObject::GetAbsoluteRect() {
  const TvxPoint corners[] = {LocalToAbsolute({0, 0}), LocalToAbsolute({FWidth, 0}), LocalToAbsolute({FWidth, FHeight}),
                              LocalToAbsolute({0, FHeight})};
  return BoundsOfPoints(corners);
}

TvxRect TvxVisualObject::GetInkRect() { return {0, 0, FWidth, FHeight}; }

TvxRect TvxVisualObject::GetEffectsRect() {
  const TvxRect local = GetLocalRect();
  TvxRect r = local;
  ForEachChild([&](TvxObject* c) {
    // Disabled effects add no room, so without enabled ones the result is the local rectangle.
    if (auto* e = dynamic_cast<TvxEffect*>(c); e && e->Enabled()) r = UnionRect(r, e->GetRect(local));
  });
  return r;
}

TvxRect TvxVisualObject::GetChildrenRect() {
  TvxRect r = GetAbsoluteRect();
  // Clipped children cannot show outside this object, so they need not be visited.
  if (FClipChildren) return r;
  ForEachChild([&](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual(); v && v->FVisible) r = UnionRect(r, v->GetChildrenRect());
  });
  return r;
}

TvxRect TvxVisualObject::GetUpdateRect() {
  if (!FUpdateRectDirty) return FUpdateRect;
  // Cleared first: the reads below may come back here, and then get the rectangle cached so far.
  FUpdateRectDirty = false;
  // A repaint of part of the host (a band of a large one) paints the object where its ink reaches, not only its box.
  const TvxRect ink = GetInkRect();
  const TvxPoint inkCorners[] = {LocalToAbsolute({ink.Left, ink.Top}), LocalToAbsolute({ink.Right, ink.Top}),
                                 LocalToAbsolute({ink.Right, ink.Bottom}), LocalToAbsolute({ink.Left, ink.Bottom})};
  TvxRect r = BoundsOfPoints(inkCorners);
  if (!Scene() || Scene()->GetDisableUpdate() || IsLoading()) {
    FUpdateRect = r;
    return r;
  }
  // Cuts the rectangle by each clipping ancestor in an unbroken chain of visual parents, using
  // their own cached update rectangles.
  for (TvxObject* a = Parent(); a && a->IsVisual(); a = a->Parent()) {
    TvxVisualObject* v = a->GetVisual();
    if (!v->FClipChildren) continue;
    TvxRect clipped;
    IntersectRect(clipped, r, v->GetUpdateRect());
    r = clipped;
  }
  // Added after the clipping, so an ancestor's edge does not take away the room around a focused
  // object.
  if (FCanFocused && FIsFocused) InflateRect(r, 5, 5);
  if (HasEffect() && !FClipChildren) {
    const TvxRect e = GetEffectsRect();
    const TvxPoint corners[] = {LocalToAbsolute({e.Left, e.Top}), LocalToAbsolute({e.Right, e.Top}),
                                LocalToAbsolute({e.Right, e.Bottom}), LocalToAbsolute({e.Left, e.Bottom})};
    r = UnionRect(r, BoundsOfPoints(corners));
  }
  // The children may draw outside this object, so their areas are joined in; one that clips its
  // children leaves them out.
  if (!FClipChildren)
    ForEachChild([&](TvxObject* c) {
      if (TvxVisualObject* v = c->GetVisual()) r = UnionRect(r, v->GetUpdateRect());
    });
  FUpdateRect = r;
  return r;
}

void TvxVisualObject::InvalidateUpdateRect() {
  // A rectangle already stale ends the walk, which saves going through the same subtree for every
  // change in a series. The parent is only flagged, because its rectangle includes this one.
  if (FUpdateRectDirty) return;
  FUpdateRectDirty = true;
  if (TvxVisualObject* p = VisualParentOf(this)) p->FUpdateRectDirty = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->InvalidateUpdateRect();
  });
}

// Opacity and enabled state

void TvxVisualObject::SetOpacity(float Value) {
  if (SameSingle(FOpacity, Value)) return;
  FOpacity = std::clamp(Value, 0.0f, 1.0f);
  FEffectsDirty = true;
  RecalcOpacity();
  Repaint();
}

float TvxVisualObject::GetAbsoluteOpacity() {
  if (!FAbsoluteOpacityDirty) return FAbsoluteOpacity;
  float a = FOpacity;
  // Opacities multiply down the tree: 0.5 inside a parent of 0.5 gives 0.25.
  if (TvxVisualObject* p = VisualParentOf(this)) a = p->GetAbsoluteOpacity() * FOpacity;
  // Dims a disabled object, except the scene's root and its direct children. The factor comes in
  // again at each level below: a disabled object at 0.8 gives a child with full opacity 0.8 * 0.8
  // = 0.64.
  if (!GetAbsoluteEnabled() && Scene()) {
    const TvxObject* root = Scene()->GetRoot();
    if (root != this && root != Parent()) a *= 0.8f;
  }
  FAbsoluteOpacity = a;
  FAbsoluteOpacityDirty = false;
  return a;
}

void TvxVisualObject::RecalcOpacity() {
  FAbsoluteOpacityDirty = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->RecalcOpacity();
  });
}

void TvxVisualObject::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  FEffectsDirty = true;  // a disabled object is drawn dimmed
  RecalcEnabled();
  // The absolute opacity depends on the enabled state, so both caches go stale together.
  RecalcOpacity();
  Repaint();
}

bool TvxVisualObject::GetAbsoluteEnabled() {
  if (!FAbsoluteEnabledDirty) return FAbsoluteEnabledCached;
  TvxVisualObject* p = VisualParentOf(this);
  // A disabled ancestor overrides the object's own flag, which stays as set and counts again once
  // the ancestor is enabled.
  const bool enabled = (p && !p->GetAbsoluteEnabled()) ? false : FEnabled;
  FAbsoluteEnabledCached = enabled;
  FAbsoluteEnabledDirty = false;
  // Reading the state can move the focus: an object found disabled gives it up. The cache is
  // already filled here, so a read made during SetFocused gets the answer without coming back to
  // this line.
  if (!enabled && Scene() && FCanFocused && FIsFocused) Scene()->SetFocused(nullptr);
  return enabled;
}

void TvxVisualObject::RecalcEnabled() {
  FAbsoluteEnabledDirty = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->RecalcEnabled();
  });
}

// Repaint

void TvxVisualObject::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // Queued while the object still counts as visible; once the flag is off, Repaint would return
  // without doing anything.
  if (FVisible && Scene()) Scene()->AddUpdateRect(GetUpdateRect());
  MarkEffectSourcesStale();
  FVisible = Value;
  // An aligned object takes up room in its parent, so the others are laid out again before its own
  // new area is queued.
  if (TvxVisualObject* p = VisualParentOf(this); p && !IsLoading() && FAlign != vaNone) p->Realign();
  if (FVisible) {
    if (Scene()) Scene()->AddUpdateRect(GetUpdateRect());
    StartTriggerAnimation(this, "IsVisible");
  } else if (FCanFocused && FIsFocused && Scene()) {
    Scene()->SetFocused(nullptr);
  }
}

bool TvxVisualObject::IsVisibleWithParents() const {
  // Ancestors without a visual are passed over and do not hide anything.
  for (const TvxObject* o = this; o; o = o->Parent())
    if (const TvxVisualObject* v = o->GetVisual(); v && !v->FVisible) return false;
  return true;
}

void TvxVisualObject::Repaint() {
  if (!FVisible || !Scene() || !IsVisibleWithParents()) return;
  // Changes made while the host holds its updates still show in the pictures once it paints again; those made
  // while the object is rendered into a picture are in that picture already.
  if (!FPaintingToCanvas) MarkEffectSourcesStale();
  if (Scene()->GetDisableUpdate()) return;
  Scene()->AddUpdateRect(GetUpdateRect());
}

// The first direct child with ClipParent set, in child order; null when there is none.
TvxVisualObject* TvxVisualObject::FindClipParentChild() const {
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TvxVisualObject* v = GetChild(i) ? GetChild(i)->GetVisual() : nullptr; v && v->FClipParent) return v;
  return nullptr;
}

// Plain flags

void TvxVisualObject::SetClipChildren(bool Value) {
  if (Value == FClipChildren) return;
  Repaint();
  FClipChildren = Value;
  // Clipping changes what the update rectangle covers; both the old and the new area are painted again.
  InvalidateUpdateRect();
  Repaint();
}

// Reaches the children present now; one added later keeps its own flag.
void TvxVisualObject::SetLockedRecursive() {
  FLocked = true;
  ForEachChild([](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->SetLockedRecursive();
  });
}

void TvxVisualObject::SetDesignHideRecursive(bool Value) {
  // Stores the flag down the subtree and leaves repainting to the caller.
  FDesignHide = Value;
  ForEachChild([&](TvxObject* c) {
    if (TvxVisualObject* v = c->GetVisual()) v->SetDesignHideRecursive(Value);
  });
}

void TvxVisualObject::SetCursor(TCursor Value) {
  if (Value != FCursor) FCursor = Value;
}
