/*
 * Moves one published property from a start to a stop value as the animation's normalized time
 * advances. Start resolves the property path from the parent and may replace the start value with
 * the property's current one; ProcessAnimation then finds the property, interpolates and writes
 * through its setter. The float and colour animations share TdxAnimatedProperty for the lookup and
 * differ in the property kinds they accept. A path that leads nowhere, or to a property of another
 * kind, raises no error: nothing is written.
 */
#include "animations/FloatAnimation.h"

#include "objects/Registry.h"
#include "values/Math3D.h"
#include "values/Text3D.h"

const TClassInfo& TdxFloatAnimation::StaticClassInfo() {
  return ClassInfoOf<TdxFloatAnimation>("TdxFloatAnimation");
}
const TClassInfo& TdxColorAnimation::StaticClassInfo() {
  return ClassInfoOf<TdxColorAnimation>("TdxColorAnimation");
}

namespace {

bool IsFloatKind(TPropKind K) { return K == TPropKind::Single || K == TPropKind::Double; }
bool IsStringKind(TPropKind K) { return K == TPropKind::String || K == TPropKind::WideString; }
// Booleans, enumerations and sets are ordinals too, but never colours.
bool IsIntegerKind(TPropKind K) { return K == TPropKind::Integer; }
// The kinds Resolve can step through, since their value is another object.
bool IsClassKind(TPropKind K) { return K == TPropKind::Object || K == TPropKind::Component; }
bool IsColorKind(TPropKind K) { return IsStringKind(K) || IsIntegerKind(K); }

// Gives null both for a missing property and for one of the wrong kind, so callers need a single
// test.
const TPropInfo* FindOn(TPersistent& AInstance, const std::string& AName, bool (*AcceptKind)(TPropKind)) {
  const TPropInfo* p = AInstance.ClassInfo().FindProperty(AName);
  return p && AcceptKind(p->Kind) ? p : nullptr;
}

}  // namespace

// For "Position.X" the loop cuts off "Position", moves to the object that property holds, and
// stops with "X" left as the path to look up there.
void TdxAnimatedProperty::Resolve(TdxObject* AParent) {
  if (!AParent || FPropertyName.empty() || FPropertyInstance) return;
  TPersistent* instance = AParent;
  FPropertyPath = FPropertyName;
  while (instance && FPropertyPath.find('.') != std::string::npos) {
    const std::string component = GetToken3D(FPropertyPath, ".", "");
    // An object property that holds null ends the walk with a null instance, so the path stays
    // unresolved and the next Start tries again.
    if (const TPropInfo* p = FindOn(*instance, component, IsClassKind)) instance = p->Getter(*instance).AsObject();
  }
  FPropertyInstance.Reset(instance);
}

// Asks for both a getter and a setter, so Start may read and ProcessAnimation may write without
// further checks. Null also when the instance was freed.
const TPropInfo* TdxAnimatedProperty::Find(bool (*AcceptKind)(TPropKind)) const {
  TPersistent* instance = FPropertyInstance.Get();
  if (!instance) return nullptr;
  const TPropInfo* p = FindOn(*instance, FPropertyPath, AcceptKind);
  return p && p->Getter && p->Setter ? p : nullptr;
}

void TdxFloatAnimation::DescribeClass(TClassBuilder<TdxFloatAnimation>& c) {
  c.Property("StartValue", &TdxFloatAnimation::StartValue, &TdxFloatAnimation::SetStartValue).NoDefault();
  c.Property("StopValue", &TdxFloatAnimation::StopValue, &TdxFloatAnimation::SetStopValue).NoDefault();
  c.Property("PropertyName", &TdxFloatAnimation::PropertyName, &TdxFloatAnimation::SetPropertyName);
  c.Property("StartFromCurrent", &TdxFloatAnimation::StartFromCurrent, &TdxFloatAnimation::SetStartFromCurrent)
      .NoDefault();
}

TdxFloatAnimation::TdxFloatAnimation(TComponent* AOwner) : TdxAnimation(AOwner) { SetDuration(0.2f); }

// Resolve must come first, as Find needs its instance. The current value is read before the
// inherited start, so any step made from there already begins at it. It overwrites StartValue
// itself: with the property at 3, a StartValue of 0 becomes 3 and stays so.
void TdxFloatAnimation::Start() {
  FProperty.Resolve(Parent());
  if (FStartFromCurrent)
    if (const TPropInfo* p = FProperty.Find(IsFloatKind))
      FStartValue = static_cast<float>(p->Getter(*FProperty.PropertyInstance()).AsFloat());
  inherited::Start();
}

// The property is looked up on each step rather than kept, so a target freed in mid-run ends the
// writing instead of leaving a stale pointer.
void TdxFloatAnimation::ProcessAnimation() {
  if (const TPropInfo* p = FProperty.Find(IsFloatKind))
    p->Setter(*FProperty.PropertyInstance(), TVariant(InterpolateSingle3D(FStartValue, FStopValue, NormalizedTime())));
}

void TdxColorAnimation::DescribeClass(TClassBuilder<TdxColorAnimation>& c) {
  c.Property("StartValue", &TdxColorAnimation::StartValue, &TdxColorAnimation::SetStartValue).NoDefault();
  c.Property("StopValue", &TdxColorAnimation::StopValue, &TdxColorAnimation::SetStopValue).NoDefault();
  c.Property("PropertyName", &TdxColorAnimation::PropertyName, &TdxColorAnimation::SetPropertyName);
  c.Property("StartFromCurrent", &TdxColorAnimation::StartFromCurrent, &TdxColorAnimation::SetStartFromCurrent)
      .NoDefault();
}

TdxColorAnimation::TdxColorAnimation(TComponent* AOwner) : TdxAnimation(AOwner) { SetDuration(0.2f); }

// The colour is kept as a number, so the text read back is made from it and may be spelled
// differently from the text that was set.
std::string TdxColorAnimation::StartValue() const { return ColorToString3D(FStartValue); }
void TdxColorAnimation::SetStartValue(const std::string& Value) { FStartValue = StringToColor3D(Value); }
std::string TdxColorAnimation::StopValue() const { return ColorToString3D(FStopValue); }
void TdxColorAnimation::SetStopValue(const std::string& Value) { FStopValue = StringToColor3D(Value); }

void TdxColorAnimation::Start() {
  FProperty.Resolve(Parent());
  if (FStartFromCurrent)
    if (const TPropInfo* p = FProperty.Find(IsColorKind)) {
      const TVariant v = p->Getter(*FProperty.PropertyInstance());
      // The cast undoes the signed form ProcessAnimation may write: -65536 becomes 0xFFFF0000
      // again.
      FStartValue = IsStringKind(p->Kind) ? StringToColor3D(v.AsString()) : static_cast<uint32_t>(v.AsInteger());
    }
  inherited::Start();
}

void TdxColorAnimation::ProcessAnimation() {
  const TPropInfo* p = FProperty.Find(IsColorKind);
  if (!p) return;
  const uint32_t v = InterpolateColor3D(FStartValue, FStopValue, NormalizedTime());
  if (IsStringKind(p->Kind)) {
    p->Setter(*FProperty.PropertyInstance(), TVariant(ColorToString3D(v)));
    return;
  }
  // A signed 32-bit property holds the same bits as a negative number.
  const int64_t value = v > p->MaxValue ? static_cast<int64_t>(static_cast<int32_t>(v)) : static_cast<int64_t>(v);
  // With a MaxValue of 2147483647, opaque red 0xFFFF0000 (4294901760) is written as -65536, while
  // 0x00FF0000 (16711680) fits and goes unchanged.
  p->Setter(*FProperty.PropertyInstance(), TVariant(static_cast<long long>(value)));
}

void InitAnimationsModule() {
  RegisterSceneObjects("Animations", {&TdxColorAnimation::StaticClassInfo(), &TdxFloatAnimation::StaticClassInfo()});
  SetFloatAnimationClass(&TdxFloatAnimation::StaticClassInfo());
}

// Takes back the float animation class alone; the "Animations" registration is not undone here.
void DoneAnimationsModule() { SetFloatAnimationClass(nullptr); }
