/*
 * Keeps an object's place, size, opacity and physics body consistent as its properties change,
 * load from a stream or advance with time. Position, scale and angle changes end in MatrixChanged,
 * which rebuilds the local matrix and marks the absolute matrices of the subtree stale;
 * GetAbsoluteMatrix recomputes them when they are next read. Absolute opacity follows the same
 * mark-then-read scheme. Orientation lives in a quaternion, and the angles only feed it their
 * differences. Each tick carries poses from the engine into the object, or moves the object by its
 * velocity, while property changes carry poses the other way.
 */
#include "objects/VisualObject.h"

#include <cmath>

#include "canvas/Canvas.h"
#include "objects/Physics.h"
#include "values/Text3D.h"

const TClassInfo& TdxVisualObject::StaticClassInfo() { return ClassInfoOf<TdxVisualObject>("TdxVisualObject"); }

template <>
const TEnumNames& EnumNames<TdxProjection>() {
  static const TEnumNames names{"dxProjectionCamera", "dxProjectionScreen"};
  return names;
}

template <>
const TEnumNames& EnumNames<TdxDragMode>() {
  static const TEnumNames names{"dxDragManual", "dxDragAutomatic"};
  return names;
}

template <>
const TEnumNames& EnumNames<TdxAlign>() {
  // The names stand in the order of the TdxAlign enumerators, so an alignment added to one list
  // belongs at the same place in the other.
  static const TEnumNames names{"dxNone",       "dxScale",       "dxContents",   "dxTopLeft", "dxTopRight",
                                "dxBottomLeft", "dxBottomRight", "dxTop",        "dxLeft",    "dxRight",
                                "dxBottom",     "dxMostLeft",    "dxMostRight",  "dxClient",  "dxCenter",
                                "dxVertCenter", "dxHorzCenter",  "dxHorizontal", "dxVertical"};
  return names;
}

namespace {
// A NaN never counts as a change, so it is never stored.
bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
}  // namespace

void TdxVisualObject::DescribeClass(TClassBuilder<TdxVisualObject>& c) {
  // The first four have no setter: they can be read by name but not assigned. SetVisible uses the
  // name IsVisible to start trigger animations.
  c.Property("IsDragOver", &TdxVisualObject::IsDragOver);
  c.Property("IsMouseOver", &TdxVisualObject::IsMouseOver);
  c.Property("IsFocused", &TdxVisualObject::IsFocused);
  c.Property("IsVisible", &TdxVisualObject::IsVisible);
  c.Property("Cursor", &TdxVisualObject::Cursor, &TdxVisualObject::SetCursor).Default(crDefault).Idents(CursorIdents);
  c.Property("DragMode", &TdxVisualObject::DragMode, &TdxVisualObject::SetDragMode).NoDefault();
  c.Property("DragDisableHighlight", &TdxVisualObject::DragDisableHighlight, &TdxVisualObject::SetDragDisableHighlight)
      .NoDefault();
  c.Property("Position", &TdxVisualObject::Position, &TdxVisualObject::SetPosition);
  c.Property("Scale", &TdxVisualObject::Scale, &TdxVisualObject::SetScale);
  c.Property("RotateAngle", &TdxVisualObject::RotateAngle, &TdxVisualObject::SetRotateAngle);
  c.Property("Locked", &TdxVisualObject::Locked, &TdxVisualObject::SetLocked).NoDefault();
  c.Property("Width", &TdxVisualObject::Width, &TdxVisualObject::SetWidth).Default(0.0f);
  c.Property("Height", &TdxVisualObject::Height, &TdxVisualObject::SetHeight).Default(0.0f);
  c.Property("Depth", &TdxVisualObject::Depth, &TdxVisualObject::SetDepth).Default(0.0f);
  c.Property("DesignHide", &TdxVisualObject::DesignHide, &TdxVisualObject::SetDesignHide).NoDefault();
  c.Property("Opacity", &TdxVisualObject::Opacity, &TdxVisualObject::SetOpacity).Default(0.0f);
  c.Property("HitTest", &TdxVisualObject::HitTest, &TdxVisualObject::SetHitTest).Default(true);
  c.Property("Hint", &TdxVisualObject::Hint, &TdxVisualObject::SetHint);
  c.Property("ShowHint", &TdxVisualObject::ShowHint, &TdxVisualObject::SetShowHint).Default(false);
  c.Property("TwoSide", &TdxVisualObject::TwoSide, &TdxVisualObject::SetTwoSide).Default(false);
  c.Property("Visible", &TdxVisualObject::Visible, &TdxVisualObject::SetVisible).Default(true);
  c.Property("ZWrite", &TdxVisualObject::ZWrite, &TdxVisualObject::SetZWrite).Default(true);
  c.Event("OnDragEnter", &TdxVisualObject::OnDragEnter);
  c.Event("OnDragLeave", &TdxVisualObject::OnDragLeave);
  c.Event("OnDragOver", &TdxVisualObject::OnDragOver);
  c.Event("OnDragDrop", &TdxVisualObject::OnDragDrop);
  c.Event("OnClick", &TdxVisualObject::OnClick);
  c.Event("OnDblClick", &TdxVisualObject::OnDblClick);
  c.Event("OnMouseDown", &TdxVisualObject::OnMouseDown);
  c.Event("OnMouseMove", &TdxVisualObject::OnMouseMove);
  c.Event("OnMouseUp", &TdxVisualObject::OnMouseUp);
  c.Event("OnMouseWheel", &TdxVisualObject::OnMouseWheel);
  c.Event("OnKeyDown", &TdxVisualObject::OnKeyDown);
  c.Event("OnKeyUp", &TdxVisualObject::OnKeyUp);
  c.Event("OnBeforePaint", &TdxVisualObject::OnBeforePaint);
  c.Event("OnPaint", &TdxVisualObject::OnPaint);
  c.Event("OnCollision", &TdxVisualObject::OnCollision);
}

TdxVisualObject::TdxVisualObject(TComponent* AOwner)
    : TdxObject(AOwner),
      FPosition(std::make_unique<TdxPosition>()),
      FRotateAngle(std::make_unique<TdxPosition>()),
      FScale(std::make_unique<TdxPosition>(TdxPoint{1, 1, 1})),
      FVelocity(std::make_unique<TdxPosition>()),
      FMargins(std::make_unique<TdxBounds>()),
      FPadding(std::make_unique<TdxBounds>()) {
  // Through the virtual slots, so overrides of MatrixChanged receive the changes.
  FPosition->OnChange = [this](TPersistent* S) { MatrixChanged(S); };
  FScale->OnChange = [this](TPersistent* S) { MatrixChanged(S); };
  // A single angle arrives through its own axis handler, all angles at once through OnChange.
  // Velocity gets no handler, because ProcessTick reads it afresh each time.
  FRotateAngle->OnXChange = [this](TPersistent* S) { RotateXChanged(S); };
  FRotateAngle->OnYChange = [this](TPersistent* S) { RotateYChanged(S); };
  FRotateAngle->OnZChange = [this](TPersistent* S) { RotateZChanged(S); };
  FRotateAngle->OnChange = [this](TPersistent*) { RotateAngleChanged(); };
  FMargins->OnChange = [this](TPersistent* S) { MarginsChanged(S); };
  FPadding->OnChange = [this](TPersistent* S) { PaddingChanged(S); };
}

void TdxVisualObject::Teardown() {
  FAbsoluteOpacity = 0;
  // From here on Repaint returns early, so nothing in the teardown asks the scene for a frame. The
  // body goes before the inherited teardown because DestroyBody reaches the engine through
  // Scene().
  FVisible = false;
  DestroyBody();
  inherited::Teardown();
}

// Margins lay out this object's own children again, whereas Padding concerns its place among its
// siblings and so goes to the parent.
void TdxVisualObject::MarginsChanged(TPersistent*) { Realign(); }

void TdxVisualObject::PaddingChanged(TPersistent*) {
  // The parent of the moment: the object may have moved since the handler was bound.
  if (TdxObject* p = Parent())
    if (TdxVisualObject* v = p->AsVisual()) v->Realign();
}

void TdxVisualObject::Loaded() {
  inherited::Loaded();
  // Written layouts carry the orientation itself; a hand-written one may give only the angles.
  if (FAnglesReadWhole && !FOrientationRead) {
    // The angles are already stored, so the starting point noted at the first read is put back as
    // the previous value. With (0,0,0) before and (0,90,0) read, TurnToAngles then turns 90
    // degrees about Y.
    FRotateAngle->SetPrevVector(FAnglesBeforeRead);
    TurnToAngles();
  }
  // Both flags are cleared so that a later load is judged only by what it reads itself.
  FAnglesReadWhole = FOrientationRead = false;
  // Position, scale and orientation are all known now, so the matrix is built from the final
  // values. Realign follows because SizeChanged skips the layout while loading.
  MatrixChanged(this);
  if (GetChildrenCount() > 0) Realign();
  if (IdxHost* s = Scene(); s && s->GetActiveControl() == this) SetFocus();
}

// The text is the three imaginary parts followed by the real part, in brackets; ReadQuanternion
// relies on this order.
std::string TdxVisualObject::WriteQuanternion() const {
  const TdxVector& v = FQuaternion.ImagPart;
  std::string Text = "(";  // appended: see Point3DToString
  Text.append(FloatToText3D(v.X)).append(",").append(FloatToText3D(v.Y)).append(",").append(FloatToText3D(v.Z));
  return Text.append(",").append(FloatToText3D(FQuaternion.RealPart)).append(")");
}

void TdxVisualObject::ReadQuanternion(const std::string& Text) {
  // Set before any number is parsed, so even a text that fails to read keeps Loaded from turning
  // the object by its angles.
  FOrientationRead = true;
  std::string s = Text;
  // Drops the empty token in front of the opening bracket, so that the next one is the X part.
  GetToken3D(s, ",()", "");
  // A number that does not read ends the reading: what was read before it stays.
  try {
    FQuaternion.ImagPart.X = TextToFloat3D(GetToken3D(s, ",()", ""));
    FQuaternion.ImagPart.Y = TextToFloat3D(GetToken3D(s, ",()", ""));
    FQuaternion.ImagPart.Z = TextToFloat3D(GetToken3D(s, ",()", ""));
    FQuaternion.ImagPart.W = 0;
    FQuaternion.RealPart = TextToFloat3D(GetToken3D(s, ",()", ""));
  } catch (const EConvertError&) {
  }
}

void TdxVisualObject::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  const TdxVector& v = FQuaternion.ImagPart;
  // The identity has a real part of 1, so an unturned object writes its orientation as well.
  const bool any = v.X != 0 || v.Y != 0 || v.Z != 0 || FQuaternion.RealPart != 0;
  Filer.DefineProperty(
      "Quanternion", [this](TReader& Reader) { ReadQuanternion(Reader.ReadString()); },
      [this](TWriter& Writer) { Writer.WriteString(WriteQuanternion()); }, any);
}

// Turns the orientation by the change in one angle, not by the angle itself. Going from 30 to 75
// about Y multiplies in a turn of 45 degrees; both the current and the previous Y then become 75,
// so a later 80 turns by only 5 more.
void TdxVisualObject::RotateAxisChanged(int Axis) {
  TdxPosition& r = *FRotateAngle;
  const float current = r.GetVector().V(Axis);
  const float a = NormalizeAngle3D(current - r.PrevVector().V(Axis));
  // A difference that normalizes to 0 leaves the orientation, the matrix and the stored angles
  // alone.
  if (a == 0) return;
  TdxVector axis = Vector3D(0, 0, 0, 1);
  axis.V(Axis) = 1;
  FQuaternion = QuaternionMultiply(FQuaternion, QuaternionFromAxisAngle(axis, -a));
  MatrixChanged(&r);
  const float normal = NormalizeAngle3D(current);
  TdxVector now = r.GetVector();
  TdxVector prev = r.PrevVector();
  // Current and previous must end up equal, or the next change would turn by this difference
  // again. The vector is stored without notification, since a notification would start another
  // turn.
  now.V(Axis) = normal;
  prev.V(Axis) = normal;
  r.SetVectorNoChange(now);
  r.SetPrevVector(prev);
}

void TdxVisualObject::RotateAngleChanged() {
  if (IsLoading()) {
    // Only the first read notes the starting angles; if the angles are set again during the same
    // load, the turn still starts from the original ones.
    if (!FAnglesReadWhole) FAnglesBeforeRead = FRotateAngle->PrevVector();
    FAnglesReadWhole = true;
    return;
  }
  TurnToAngles();
}

// Replays a whole-vector change as three single-axis changes. The angles are first set back to
// their old values so that each setter sees its own difference: from (0,0,0) to (90,45,0) turns 90
// about X, then 45 about Y, and not at all about Z. Rotations do not commute, so the X, Y, Z order
// is part of the result.
void TdxVisualObject::TurnToAngles() {
  TdxPosition& r = *FRotateAngle;
  const TdxVector target = r.GetVector();
  const TdxVector from = r.PrevVector();
  r.SetVectorNoChange(from);
  r.SetPrevVector(from);
  r.SetX(target.X);
  r.SetY(target.Y);
  r.SetZ(target.Z);
}

void TdxVisualObject::RotateXChanged(TPersistent*) { RotateAxisChanged(0); }
void TdxVisualObject::RotateYChanged(TPersistent*) { RotateAxisChanged(1); }
void TdxVisualObject::RotateZChanged(TPersistent*) { RotateAxisChanged(2); }

// Builds the local matrix with the object's axes as rows 0 to 2, each scaled by its own factor,
// and the position as row 3. Unturned, up (0,1,0) crossed with dir (0,0,1) gives right (1,0,0);
// with Scale.X at 2 and Position.X at 5, row 0 is (2,0,0) and row 3 starts with 5.
void TdxVisualObject::MatrixChanged(TPersistent*) {
  TdxVector dir = Vector3D(0, 0, 1, 1);
  TdxVector up = Vector3D(0, 1, 0, 1);
  const TdxPosition& r = *FRotateAngle;
  // The angles only decide whether the object counts as turned; the amount comes from the
  // quaternion.
  if (r.X() != 0 || r.Y() != 0 || r.Z() != 0) {
    const TdxMatrix m = QuaternionToMatrix(FQuaternion);
    dir = Vector3DTransform(dir, m);
    up = Vector3DTransform(up, m);
  } else {
    // All three angles at zero mean no rotation, whatever the quaternion held. This also removes
    // rounding left by many small turns, and the previous angles are zeroed to match.
    FQuaternion = IdentityQuaternion;
    FRotateAngle->SetPrevVector(Vector3D(0, 0, 0, 1));
  }
  const TdxVector right = Vector3DCross(up, dir);
  const float sx = FScale->X(), sy = FScale->Y(), sz = FScale->Z();
  FLocalMatrix.M[0][0] = right.X * sx;
  FLocalMatrix.M[0][1] = right.Y * sx;
  FLocalMatrix.M[0][2] = right.Z * sx;
  FLocalMatrix.M[0][3] = 0;
  FLocalMatrix.M[1][0] = up.X * sy;
  FLocalMatrix.M[1][1] = up.Y * sy;
  FLocalMatrix.M[1][2] = up.Z * sy;
  FLocalMatrix.M[1][3] = 0;
  FLocalMatrix.M[2][0] = dir.X * sz;
  FLocalMatrix.M[2][1] = dir.Y * sz;
  FLocalMatrix.M[2][2] = dir.Z * sz;
  FLocalMatrix.M[2][3] = 0;
  FLocalMatrix.M[3][0] = FPosition->X();
  FLocalMatrix.M[3][1] = FPosition->Y();
  FLocalMatrix.M[3][2] = FPosition->Z();
  RecalcAbsolute();
  IdxHost* s = Scene();
  // A dynamic body is told its new pose at once. This does not echo the engine's own movement,
  // because ProcessTick stores the engine's pose without coming through here.
  if (FDynamic && FBody != 0 && s && s->Physics()) s->Physics()->SetBodyMatrix(FBody, GetAbsoluteMatrix());
  Repaint();
}

// Only marks, computes nothing: several changes before the next read cost one recomputation. An
// override has to keep the walk over the children, or their cached matrices would go on using the
// old parent.
void TdxVisualObject::RecalcAbsolute() {
  FAbsoluteMatrixStale = true;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->RecalcAbsolute();
}

const TdxMatrix& TdxVisualObject::GetAbsoluteMatrix() {
  if (!FAbsoluteMatrixStale) return FAbsoluteMatrix;
  TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
  // Points are row vectors, so the local matrix stands on the left and the parent's on the right.
  // The parent call refreshes stale ancestors first. Without a visual parent the local matrix is
  // already absolute.
  FAbsoluteMatrix = p ? Matrix3DMultiply(FLocalMatrix, p->GetAbsoluteMatrix()) : FLocalMatrix;
  IdxHost* s = Scene();
  // A collider's body follows when the matrix is next read. This also covers a moved ancestor,
  // which marks this cache stale without calling this object's MatrixChanged.
  if (FCollider && FBody != 0 && s && s->Physics()) s->Physics()->SetBodyMatrix(FBody, FAbsoluteMatrix);
  // No frame is asked for here: the change that made the cache stale asked for its own, and a frame reading the
  // matrices would otherwise ask to be drawn again.
  FAbsoluteMatrixStale = false;
  // The reference is to the cache itself, so its contents change with the next recomputation; copy
  // it to keep a pose.
  return FAbsoluteMatrix;
}

TdxVector TdxVisualObject::Row(int R) {
  const TdxMatrix& m = GetAbsoluteMatrix();
  return {m.M[R][0], m.M[R][1], m.M[R][2], m.M[R][3]};
}

// Inverts a copy on every call, with no cache of its own; a caller converting many points does
// better to hold on to the result.
TdxMatrix TdxVisualObject::GetInverseAbsoluteMatrix() {
  TdxMatrix m = GetAbsoluteMatrix();
  Matrix3DInvert(m);
  return m;
}

TdxVector TdxVisualObject::LocalToAbsolute(const TdxVector& V) { return Vector3DTransform(V, GetAbsoluteMatrix()); }

TdxVector TdxVisualObject::AbsoluteToLocal(const TdxVector& V) {
  return Vector3DTransform(V, GetInverseAbsoluteMatrix());
}

TdxPoint TdxVisualObject::LocalToAbsolutePoint(const TdxPoint& P) {
  // W is 1, so the translation applies, unlike for a direction.
  return Point3DFromVector(LocalToAbsolute(Vector3DFromPoint(P, 1)));
}

TdxPoint TdxVisualObject::AbsoluteToLocalPoint(const TdxPoint& P) {
  return Point3DFromVector(AbsoluteToLocal(Vector3DFromPoint(P, 1)));
}

void TdxVisualObject::SizeChanged() {
  // While loading, layout and repainting wait; Loaded lays out the children once all sizes are
  // read.
  if (!IsLoading()) {
    TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
    if (p && FAlign != dxNone) p->Realign();
    if (GetChildrenCount() > 0) Realign();
    Repaint();
  }
  IdxHost* s = Scene();
  // A body takes its size when it is created, so a resize replaces it. An object without a body
  // does not gain one here.
  if (FBody != 0 && s && s->Physics()) RecreateBody();
}

void TdxVisualObject::SetWidth(float Value) {
  if (SameSingle(FWidth, Value)) return;
  FWidth = Value;
  SizeChanged();
}

void TdxVisualObject::SetHeight(float Value) {
  if (SameSingle(FHeight, Value)) return;
  FHeight = Value;
  SizeChanged();
}

void TdxVisualObject::SetDepth(float Value) {
  if (SameSingle(FDepth, Value)) return;
  FDepth = Value;
  SizeChanged();
}

void TdxVisualObject::PutSize(float AWidth, float AHeight, float ADepth) {
  FWidth = AWidth;
  FHeight = AHeight;
  FDepth = ADepth;
}

void TdxVisualObject::SetOpacity(float Value) {
  if (SameSingle(FOpacity, Value)) return;
  // Clamped to 0..1, so 1.7 is stored as 1 and -0.5 as 0.
  FOpacity = Value < 0 ? 0 : Value >= 1 ? 1 : Value;
  RecalcOpacity();
  Repaint();
}

void TdxVisualObject::RecalcOpacity() {
  FAbsoluteOpacityStale = true;
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->RecalcOpacity();
}

float TdxVisualObject::GetAbsoluteOpacity() {
  if (FAbsoluteOpacityStale) {
    TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
    // Opacities multiply down the tree: 0.5 inside a parent of 0.5 gives 0.25. The parent call
    // refreshes stale ancestors on the way.
    FAbsoluteOpacity = p ? FOpacity * p->GetAbsoluteOpacity() : FOpacity;
    FAbsoluteOpacityStale = false;
  }
  return FAbsoluteOpacity;
}

void TdxVisualObject::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // Hiding must ask for the frame while the object still counts as visible; showing, once it does.
  if (!Value) Repaint();
  FVisible = Value;
  // Hiding ends here: the parent is not laid out again and no trigger animation starts.
  if (!Value) return;
  TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
  if (IsDockedLayer() && p && !IsLoading()) p->Realign();
  Repaint();
  StartTriggerAnimation(this, "IsVisible");
}

void TdxVisualObject::SetZWrite(bool Value) {
  if (FZWrite == Value) return;
  FZWrite = Value;
  Repaint();
}

void TdxVisualObject::SetAlign(TdxAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr) p->Realign();
}

void TdxVisualObject::SetProjection(TdxProjection Value) {
  if (FProjection == Value) return;
  FProjection = Value;
  // The projection is pushed down the subtree. A child that already has Value returns at once, so
  // the walk does not go below it.
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->SetProjection(Value);
  Repaint();
}

void TdxVisualObject::Repaint() {
  IdxHost* s = Scene();
  if (!FVisible || !s || IsDestroying() || s->RealTime()) return;
  s->Invalidate();
}

TdxCanvas* TdxVisualObject::GetCanvas() {
  if (FOverrideCanvas) return FOverrideCanvas;
  IdxHost* s = Scene();
  return s ? s->GetCanvas() : nullptr;
}

// The base applies nothing itself and only passes the call on to its visual children, first to
// last.
void TdxVisualObject::ApplyLights() {
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->ApplyLights();
}

void TdxVisualObject::SetDynamic(bool Value) {
  if (FDynamic == Value) return;
  FDynamic = Value;
  // With both Dynamic and Collider off, this only removes the old body, since CreateBody makes one
  // for neither.
  RecreateBody();
}

void TdxVisualObject::SetCollider(bool Value) {
  if (FCollider == Value) return;
  FCollider = Value;
  RecreateBody();
}

// Overwrites FBody without releasing it, so an existing body must be destroyed first, as
// RecreateBody does. Without a scene, or in one invisible at run time, nothing is made.
void TdxVisualObject::CreateBody() {
  IdxHost* s = Scene();
  if (!s || s->InvisibleAtRuntime()) return;
  if (!s->Physics()) s->PhysicsNeeded();
  // The engine is asked for again after PhysicsNeeded, because it stays nil when no physics module
  // is installed.
  if ((FCollider || FDynamic) && s->Physics())
    FBody = CreatePhysicsBody(*s->Physics(), Vector3D(FWidth, FHeight, FDepth, 1));
}

int32_t TdxVisualObject::CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) {
  return APhysics.CreateBoxBody(this, ASize);
}

void TdxVisualObject::DestroyBody() {
  IdxHost* s = Scene();
  if (FBody != 0 && s && s->Physics() && !s->InvisibleAtRuntime()) s->Physics()->DestroyBody(FBody);
  // The handle is cleared even when no engine could be reached, so the object never keeps a number
  // whose body it can no longer manage.
  FBody = 0;
}

void TdxVisualObject::RecreateBody() {
  IdxHost* s = Scene();
  if (!s || s->InvisibleAtRuntime()) return;
  DestroyBody();
  CreateBody();
}

// Makes the bodies of a whole subtree, parents before children; objects that are neither dynamic
// nor colliders are passed over but their children are still visited.
void TdxVisualObject::CreateBodies() {
  CreateBody();
  for (int i = 0; i < GetChildrenCount(); ++i)
    if (TdxVisualObject* v = GetChild(i)->AsVisual()) v->CreateBodies();
}

void TdxVisualObject::DoCollision(TdxVisualObject* CollisionObject, const TdxVector& Point, const TdxVector& Normal) {
  OnCollision(this, CollisionObject, Point, Normal);
}

void TdxVisualObject::ProcessTick(float time, float deltaTime) {
  // The inherited tick may run handlers that free this object. The weak reference then reads as
  // nil, and the method leaves without touching a member.
  TWeak<TdxVisualObject> self(this);
  inherited::ProcessTick(time, deltaTime);
  IdxHost* s = self ? Scene() : nullptr;
  if (!s || s->InvisibleAtRuntime()) return;
  TdxPhysics* physics = s->Physics();
  // Body poses and velocities are absolute; Position lives in the parent's frame, so both go through it.
  TdxVisualObject* p = Parent() ? Parent()->AsVisual() : nullptr;
  auto toParent = [p](const TdxVector& V) { return p ? p->AbsoluteToLocal(V) : V; };
  if (FDynamic && FBody != 0 && physics) {
    TdxMatrix m = physics->GetBodyMatrix(FBody);
    for (int r = 0; r < 3; ++r) {
      // The axes are directions, hence W = 0, while the position below takes W = 1. With an
      // unturned, unscaled parent at (10,0,0), a body at (12,0,0) gives a local position of
      // (2,0,0) and unchanged axes.
      const TdxVector v = toParent(Vector3D(m.M[r][0], m.M[r][1], m.M[r][2], 0));
      m.M[r][0] = v.X;
      m.M[r][1] = v.Y;
      m.M[r][2] = v.Z;
    }
    const TdxVector at = toParent(Vector3D(m.M[3][0], m.M[3][1], m.M[3][2], 1));
    m.M[3][0] = at.X;
    m.M[3][1] = at.Y;
    m.M[3][2] = at.Z;
    FLocalMatrix = m;
    FQuaternion = QuaternionFromMatrix(m);
    // Stored without notification: MatrixChanged would rebuild the matrix from the angles and
    // scale and send the pose back to the engine. RecalcAbsolute is therefore called directly.
    FPosition->SetVectorNoChange(at);
    RecalcAbsolute();
  }
  if (!FVelocity->IsEmpty()) {
    // Velocity is given along the object's own axes, so its rotation and scale apply. With no
    // parent and no rotation, (0,0,2) over 0.5 seconds moves 1 along Z, or 2 when Scale.Z is 2.
    const TdxVector v = LocalToAbsolute(Vector3D(FVelocity->X(), FVelocity->Y(), FVelocity->Z(), 0));
    // A direction (W = 0): the parent's translation is not applied to it.
    TdxVector d = Vector3DScale(v, deltaTime);
    d.W = 0;
    d = toParent(d);
    // This assignment does notify, so MatrixChanged rebuilds the matrix and asks for a frame.
    FPosition->SetPoint(Point3D(FPosition->X() + d.X, FPosition->Y() + d.Y, FPosition->Z() + d.Z));
    if (FColliseTrack && FBody != 0 && physics) {
      // Called for its effect: the move left the cache stale, and reading it puts a collider's
      // body at the new place before contacts are looked for.
      GetAbsoluteMatrix();
      std::vector<TdxVisualObject*> list;
      // The list is discarded; contacts reach the object through DoCollision.
      physics->TrackCollisions(this, list);
    }
  }
}
