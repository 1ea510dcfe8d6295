/*
 * Holds small persistent value objects whose edits travel upward through event callbacks. The side
 * and coordinate setters skip values that count as equal, store the rest and then call the
 * object's event. The transform listens to its own positions, so a change in one of them rebuilds
 * the matrix and is passed on as the transform's event. A rectangle or point is streamed as one
 * text property and read back through the ordinary setter, so loading notifies just as editing
 * does. The visual reference is a bare pointer that depends on FreeNotify to drop an object being
 * destroyed.
 */
#include "foundation/Bounds.h"

#include "foundation/Values_p.h"
#include "model/Registry.h"

const TClassInfo& TvxBounds::StaticClassInfo() { return ClassInfoOf<TvxBounds>("TvxBounds"); }
const TClassInfo& TvxPosition::StaticClassInfo() { return ClassInfoOf<TvxPosition>("TvxPosition"); }
const TClassInfo& TvxTransform::StaticClassInfo() { return ClassInfoOf<TvxTransform>("TvxTransform"); }
const TClassInfo& TvxVisual::StaticClassInfo() { return ClassInfoOf<TvxVisual>("TvxVisual"); }

// The sides are reachable by name (animations, bindings) but travel only together, in "Rect".
void TvxBounds::DescribeClass(TClassBuilder<TvxBounds>& c) {
  c.Property("Left", &TvxBounds::Left, &TvxBounds::SetLeft).Stored(false);
  c.Property("Top", &TvxBounds::Top, &TvxBounds::SetTop).Stored(false);
  c.Property("Right", &TvxBounds::Right, &TvxBounds::SetRight).Stored(false);
  c.Property("Bottom", &TvxBounds::Bottom, &TvxBounds::SetBottom).Stored(false);
}

// ADefault is both the starting value and the yardstick for streaming. A stream leaves out a
// rectangle equal to it, so the reading side must construct with the same default to get the same
// sides back.
TvxBounds::TvxBounds(const TvxRect& ADefault)
    : FRight(ADefault.Right),
      FBottom(ADefault.Bottom),
      FTop(ADefault.Top),
      FLeft(ADefault.Left),
      FDefaultValue(ADefault) {}

void TvxBounds::SetLeft(float Value) {
  if (SameSingle(FLeft, Value)) return;
  FLeft = Value;
  OnChange(this);
}

void TvxBounds::SetTop(float Value) {
  if (SameSingle(FTop, Value)) return;
  FTop = Value;
  OnChange(this);
}

void TvxBounds::SetRight(float Value) {
  if (SameSingle(FRight, Value)) return;
  FRight = Value;
  OnChange(this);
}

void TvxBounds::SetBottom(float Value) {
  if (SameSingle(FBottom, Value)) return;
  FBottom = Value;
  OnChange(this);
}

void TvxBounds::SetRect(const TvxRect& R) {
  // The merged rectangle is built in full before the comparison, so a call that changes several
  // sides still ends in a single event.
  const TvxRect r{KeepIfNaN(FLeft, R.Left), KeepIfNaN(FTop, R.Top), KeepIfNaN(FRight, R.Right),
                  KeepIfNaN(FBottom, R.Bottom)};
  if (r == GetRect()) return;
  FLeft = r.Left;
  FTop = r.Top;
  FRight = r.Right;
  FBottom = r.Bottom;
  OnChange(this);
}

// Right and bottom margins are subtracted: R {0, 0, 100, 50} with sides {5, 5, 10, 10} gives {5,
// 5, 90, 40}. Nothing is clamped, so margins wider than R return a rectangle whose right lies left
// of its left.
TvxRect TvxBounds::MarginRect(const TvxRect& R) const {
  return {R.Left + FLeft, R.Top + FTop, R.Right - FRight, R.Bottom - FBottom};
}

bool TvxBounds::IsEmpty() const { return FLeft == 0 && FTop == 0 && FRight == 0 && FBottom == 0; }

bool TvxBounds::IsRectEmpty() const { return ::IsRectEmpty(GetRect()); }

void TvxBounds::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxBounds*>(Source)) {
    // Copies the sides but not FDefaultValue, so the target goes on judging by its own default
    // whether "Rect" is written.
    SetRect(s->GetRect());
    return;
  }
  inherited::Assign(Source);
}

void TvxBounds::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineProperty(
      "Rect", [this](TReader& Reader) { SetRect(StringToRect(Reader.ReadString())); },
      [this](TWriter& Writer) { Writer.WriteString(RectToString(GetRect())); }, GetRect() != FDefaultValue);
}

void TvxPosition::DescribeClass(TClassBuilder<TvxPosition>& c) {
  c.Property("X", &TvxPosition::X, &TvxPosition::SetX).Stored(false);
  c.Property("Y", &TvxPosition::Y, &TvxPosition::SetY).Stored(false);
}

TvxPosition::TvxPosition(const TvxPoint& ADefault) : FY(ADefault.Y), FX(ADefault.X), FDefaultValue(ADefault) {}

void TvxPosition::SetX(float Value) {
  if (SameSingle(FX, Value)) return;
  FX = Value;
  OnChange(this);
}

void TvxPosition::SetY(float Value) {
  if (SameSingle(FY, Value)) return;
  FY = Value;
  OnChange(this);
}

void TvxPosition::SetPoint(const TvxPoint& P) {
  FX = KeepIfNaN(FX, P.X);
  FY = KeepIfNaN(FY, P.Y);
  OnChange(this);
}

void TvxPosition::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxPosition*>(Source)) {
    SetPoint(s->GetPoint());
    return;
  }
  inherited::Assign(Source);
}

void TvxPosition::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineProperty(
      "Point", [this](TReader& Reader) { SetPoint(StringToPoint(Reader.ReadString())); },
      [this](TWriter& Writer) { Writer.WriteString(PointToString(GetPoint())); }, GetPoint() != FDefaultValue);
}

void TvxTransform::DescribeClass(TClassBuilder<TvxTransform>& c) {
  // FPerspective has no property here, so it does not travel with the published ones.
  c.Property("Position", &TvxTransform::Position, &TvxTransform::SetPosition);
  c.Property("Scale", &TvxTransform::Scale, &TvxTransform::SetScale);
  c.Property("RotateAngle", &TvxTransform::RotateAngle, &TvxTransform::SetRotateAngle).Default(0.0f);
  c.Property("RotateCenter", &TvxTransform::RotateCenter, &TvxTransform::SetRotateCenter);
}

TvxTransform::TvxTransform()
    : FPosition(std::make_unique<TvxPosition>(TvxPoint{0, 0})),
      FScale(std::make_unique<TvxPosition>(TvxPoint{1, 1})),
      FPerspective(std::make_unique<TvxPosition>(TvxPoint{0, 0})),
      FRotateCenter(std::make_unique<TvxPosition>(TvxPoint{0.5f, 0.5f})) {
  // Hooked up after all four positions exist. The callbacks capture this, so the transform must
  // stay at the same address for as long as its positions live.
  for (TvxPosition* p : {FPosition.get(), FScale.get(), FPerspective.get(), FRotateCenter.get()})
    p->OnChange = [this](TPersistent*) { MatrixChanged(); };
}

void TvxTransform::SetRotateAngle(float Value) {
  if (SameSingle(FRotateAngle, Value)) return;
  FRotateAngle = Value;
}

void TvxTransform::MatrixChanged() {
  // Starting from identity keeps repeated rebuilds from piling up on each other.
  FMatrix = IdentityMatrix;
  FMatrix.m31 = FPosition->X();
  FMatrix.m32 = FPosition->Y();
  FMatrix.m13 = FPerspective->X();
  FMatrix.m23 = FPerspective->Y();
  FMatrix.m11 = FScale->X();
  FMatrix.m22 = FScale->Y();
  // The rotation is the left factor, so it acts on a point before scale and translation. With
  // position (10, 0), scale (2, 2) and 180 degrees, (1, 0) turns to (-1, 0), scales to (-2, 0) and
  // lands on (8, 0).
  if (FRotateAngle != 0) FMatrix = MatrixMultiply(RotationMatrix(DegToRad(FRotateAngle)), FMatrix);
  OnChanged(this);
}

void TvxTransform::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxTransform*>(Source)) {
    // Writes the fields directly because SetPoint would fire for each position and rebuild the
    // matrix from a half-copied state; the one MatrixChanged below covers all four.
    auto copy = [](TvxPosition& Dest, const TvxPosition& From) {
      Dest.FX = From.FX;
      Dest.FY = From.FY;
    };
    copy(*FPosition, *s->FPosition);
    copy(*FScale, *s->FScale);
    copy(*FPerspective, *s->FPerspective);
    copy(*FRotateCenter, *s->FRotateCenter);
    MatrixChanged();
    return;
  }
  inherited::Assign(Source);
}

void TvxVisual::DescribeClass(TClassBuilder<TvxVisual>& c) {
  c.Property("VisualObject", &TvxVisual::VisualComponent, &TvxVisual::SetVisualComponent);
}

TvxVisual::~TvxVisual() { RelinkResource(this, FObject, nullptr); }

TvxVisualObject* TvxVisual::VisualObject() const { return FObject ? FObject->GetVisual() : nullptr; }

void TvxVisual::SetVisualObject(TvxVisualObject* Value) { SetObject(ObjectOfVisual(Value)); }

void TvxVisual::SetObject(TvxObject* Value) {
  if (Value == FObject) return;
  RelinkResource(this, FObject, Value);
  OnChanged(this);
}

void TvxVisual::SetVisualComponent(TvxObject* Value) {
  // Checked before anything is touched, so a rejected component leaves the old reference in place.
  // Null passes and clears it.
  if (Value && !Value->IsVisual()) throw EPropertyError("Invalid property value for VisualObject");
  SetObject(Value);
}

void TvxVisual::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxVisual*>(Source)) {
    SetObject(s->FObject);
    return;
  }
  inherited::Assign(Source);
}

void TvxVisual::FreeNotify(TvxObject* AObject) {
  // The comparison ignores notices about objects no longer referenced. Without the reset,
  // VisualObject would call through a dangling pointer.
  if (AObject == FObject) FObject = nullptr;
}
