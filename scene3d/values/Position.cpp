/*
 * Implements three small value objects that tell their owners through events when a value changes.
 * Single-value setters compare through SameSingle and stay silent when nothing changes, while
 * SetVector and the Assign methods fire without comparing. A position also keeps its previous
 * value, which a handler can read during the event. Positions and bounds are written as one text
 * property, the bitmap rectangle as four separate numbers.
 */
#include "values/Position.h"

#include <cmath>

#include "foundation/Geometry.h"
#include "foundation/NumberText.h"
#include "values/Text3D.h"

const TClassInfo& TdxPosition::StaticClassInfo() { return ClassInfoOf<TdxPosition>("TdxPosition"); }
const TClassInfo& TdxBounds::StaticClassInfo() { return ClassInfoOf<TdxBounds>("TdxBounds"); }
const TClassInfo& TdxBitmapRect::StaticClassInfo() { return ClassInfoOf<TdxBitmapRect>("TdxBitmapRect"); }

namespace {
// A NaN never counts as a change, so it is never stored.
bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
}  // namespace

// Reachable by name ("Position.X" for animations) but carried in streams only by "Point".
void TdxPosition::DescribeClass(TClassBuilder<TdxPosition>& c) {
  c.Property("X", &TdxPosition::X, &TdxPosition::SetX).Stored(false);
  c.Property("Y", &TdxPosition::Y, &TdxPosition::SetY).Stored(false);
  c.Property("Z", &TdxPosition::Z, &TdxPosition::SetZ).Stored(false);
}

// Current, previous and default value start equal, so a new position shows no move and writes no
// "Point".
TdxPosition::TdxPosition(const TdxPoint& ADefault)
    : FPrevVector{ADefault.X, ADefault.Y, ADefault.Z, 1},
      FY(ADefault.Y),
      FX(ADefault.X),
      FZ(ADefault.Z),
      FDefaultValue(ADefault) {}

void TdxPosition::SetAxis(float& Field, float& Prev, float Value, TNotifyEvent& AxisEvent) {
  // 0 and -0 compare equal here, so the sign of zero is not updated. A NaN that came in through
  // SetVector, which makes no such check, can still be replaced by a number.
  if (SameSingle(Field, Value)) return;
  // Both values are in place before the event: X going from 2 to 5 leaves 2 in FPrevVector.X and 5
  // in FX. The other previous components keep what earlier changes left there.
  Prev = Field;
  Field = Value;
  if (AxisEvent)
    AxisEvent(this);
  else
    OnChange(this);
}

void TdxPosition::SetX(float Value) { SetAxis(FX, FPrevVector.X, Value, OnXChange); }
void TdxPosition::SetY(float Value) { SetAxis(FY, FPrevVector.Y, Value, OnYChange); }
void TdxPosition::SetZ(float Value) { SetAxis(FZ, FPrevVector.Z, Value, OnZChange); }

void TdxPosition::SetPoint(const TdxPoint& P) { SetVector(Vector3DFromPoint(P, 1)); }

void TdxPosition::SetVector(const TdxVector& V) {
  SetVectorNoChange(V);
  OnChange(this);
}

void TdxPosition::SetVectorNoChange(const TdxVector& V) {
  // Must come before the fields are overwritten. The W of V is dropped, since GetVector supplies
  // 1.
  FPrevVector = GetVector();
  FX = V.X;
  FY = V.Y;
  FZ = V.Z;
}

void TdxPosition::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TdxPosition*>(Source)) {
    SetVector(s->GetVector());
    // Handlers called by SetVector still saw the old previous value; now it is set level with the
    // new one, so a copied position shows no move. The default is not copied.
    FPrevVector = GetVector();
    return;
  }
  inherited::Assign(Source);
}

void TdxPosition::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // Reading goes through SetPoint and so fires OnChange, unlike the bounds below. A point equal to
  // the default is left out, so the reading object must be constructed with the same default to
  // get it back.
  Filer.DefineProperty(
      "Point", [this](TReader& Reader) { SetPoint(StringToPoint3D(Reader.ReadString())); },
      [this](TWriter& Writer) { Writer.WriteString(Point3DToString(GetPoint())); }, GetPoint() != FDefaultValue);
}

// Lower-case names, as layouts store them; the values travel only in "NewRect".
void TdxBounds::DescribeClass(TClassBuilder<TdxBounds>& c) {
  c.Property("left", &TdxBounds::Left, &TdxBounds::SetLeft).Stored(false);
  c.Property("top", &TdxBounds::Top, &TdxBounds::SetTop).Stored(false);
  c.Property("znear", &TdxBounds::ZNear, &TdxBounds::SetZNear).Stored(false);
  c.Property("right", &TdxBounds::Right, &TdxBounds::SetRight).Stored(false);
  c.Property("bottom", &TdxBounds::Bottom, &TdxBounds::SetBottom).Stored(false);
  c.Property("zfar", &TdxBounds::ZFar, &TdxBounds::SetZFar).Stored(false);
}

void TdxBounds::SetSide(float& Field, float Value) {
  if (SameSingle(Field, Value)) return;
  Field = Value;
  OnChange(this);
}

bool TdxBounds::IsEmpty() const {
  return FLeft == 0 && FTop == 0 && FRight == 0 && FBottom == 0 && FZNear == 0 && FZFar == 0;
}

void TdxBounds::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TdxBounds*>(Source)) {
    // Copied straight into the fields so that OnChange fires once, with all six in place, instead
    // of once per changed side.
    FLeft = s->FLeft;
    FTop = s->FTop;
    FRight = s->FRight;
    FBottom = s->FBottom;
    FZNear = s->FZNear;
    FZFar = s->FZFar;
    OnChange(this);
    return;
  }
  inherited::Assign(Source);
}

void TdxBounds::ReadNewRect(const std::string& Text) {
  std::string s = Text;
  // The text must start with a bracket: this call takes off the empty token before it.
  // "(1,2,x,4,5,6)" then sets left to 1 and top to 2 and leaves the other four alone.
  GetToken3D(s, ",()", "");
  for (float* field : {&FLeft, &FTop, &FRight, &FBottom, &FZNear, &FZFar}) {
    try {
      *field = TextToFloat(GetToken3D(s, ",()", ""));
    } catch (const EConvertError&) {
      return;  // the first bad number ends the text; what was read stays
    }
  }
}

void TdxBounds::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // "Rect" has no writer, and its four numbers leave ZNear and ZFar as they were.
  Filer.DefineProperty(
      "Rect",
      [this](TReader& Reader) {
        const TvxRect r = StringToRect(Reader.ReadString());
        FLeft = r.Left;
        FTop = r.Top;
        FRight = r.Right;
        FBottom = r.Bottom;
      },
      nullptr, false);
  Filer.DefineProperty(
      "NewRect", [this](TReader& Reader) { ReadNewRect(Reader.ReadString()); },
      [this](TWriter& Writer) {
        std::string text = "(";
        // The order must match the field list in ReadNewRect. A length above 1 means a number
        // already follows the bracket, so a comma goes before all but the first: "(1,2,3,4,0,0)".
        for (float v : {FLeft, FTop, FRight, FBottom, FZNear, FZFar})
          text.append(text.size() > 1 ? "," : "").append(FloatToText(v));
        Writer.WriteString(text + ")");
      },
      !IsEmpty());
}

void TdxBitmapRect::DescribeClass(TClassBuilder<TdxBitmapRect>& c) {
  // The defaults must equal the zero initial values of the fields, because a side left out of the
  // stream keeps its initial value.
  c.Property("left", &TdxBitmapRect::Left, &TdxBitmapRect::SetLeft).Default(0.0f);
  c.Property("top", &TdxBitmapRect::Top, &TdxBitmapRect::SetTop).Default(0.0f);
  c.Property("right", &TdxBitmapRect::Right, &TdxBitmapRect::SetRight).Default(0.0f);
  c.Property("bottom", &TdxBitmapRect::Bottom, &TdxBitmapRect::SetBottom).Default(0.0f);
}

void TdxBitmapRect::SetSide(float& Field, float Value) {
  if (SameSingle(Field, Value)) return;
  Field = Value;
  OnChange(this);
}

void TdxBitmapRect::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TdxBitmapRect*>(Source)) {
    FLeft = s->FLeft;
    FTop = s->FTop;
    FRight = s->FRight;
    FBottom = s->FBottom;
    OnChange(this);
    return;
  }
  inherited::Assign(Source);
}
