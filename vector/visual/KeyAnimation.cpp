/*
 * Drives a colour or float property of the animation's parent through a list of keys. Start
 * resolves the property by name and can put its present value into the first key, so it has to run
 * before ProcessAnimation has a target to write to. Each ProcessAnimation then asks FindKeys for
 * the two keys around the normalized time, blends their values and writes the result. The colour
 * and float classes follow the same steps and differ in key class and value type, so a change in
 * one usually belongs in the other.
 */
#include "visual/KeyAnimation.h"

#include <cmath>

const TClassInfo& TvxKey::StaticClassInfo() { return ClassInfoOf<TvxKey>("TvxKey"); }
const TClassInfo& TvxColorKey::StaticClassInfo() { return ClassInfoOf<TvxColorKey>("TvxColorKey"); }
const TClassInfo& TvxFloatKey::StaticClassInfo() { return ClassInfoOf<TvxFloatKey>("TvxFloatKey"); }
const TClassInfo& TvxKeys::StaticClassInfo() { return ClassInfoOf<TvxKeys>("TvxKeys"); }
const TClassInfo& TvxColorKeyAnimation::StaticClassInfo() {
  return ClassInfoOf<TvxColorKeyAnimation>("TvxColorKeyAnimation");
}
const TClassInfo& TvxFloatKeyAnimation::StaticClassInfo() {
  return ClassInfoOf<TvxFloatKeyAnimation>("TvxFloatKeyAnimation");
}

void TvxKey::DescribeClass(TClassBuilder<TvxKey>& c) { c.Property("Key", &TvxKey::Key, &TvxKey::SetKey).NoDefault(); }

void TvxKey::SetKey(float Value) {
  // NaN fails both comparisons below and would be stored, after which no pair with this key could
  // ever match.
  if (std::isnan(Value)) return;
  FKey = Value < 0 ? 0 : Value > 1 ? 1 : Value;
}

// Copies the position for any kind of key; other sources are left to the base class.
void TvxKey::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxKey*>(Source)) {
    FKey = s->FKey;
    return;
  }
  inherited::Assign(Source);
}

void TvxColorKey::DescribeClass(TClassBuilder<TvxColorKey>& c) {
  c.Property("Value", &TvxColorKey::Value, &TvxColorKey::SetValue);
}

// The inherited call copies the position. The colour follows only from another colour key, so a
// float key passes on its position alone.
void TvxColorKey::Assign(const TPersistent* Source) {
  inherited::Assign(Source);
  if (auto* s = dynamic_cast<const TvxColorKey*>(Source)) FValue = s->FValue;
}

void TvxFloatKey::DescribeClass(TClassBuilder<TvxFloatKey>& c) {
  c.Property("Value", &TvxFloatKey::Value, &TvxFloatKey::SetValue).NoDefault();
}

void TvxFloatKey::Assign(const TPersistent* Source) {
  inherited::Assign(Source);
  if (auto* s = dynamic_cast<const TvxFloatKey*>(Source)) FValue = s->FValue;
}

// With keys at 0, 0.25 and 1, progress 0.5 gives index 1 and local (0.5 - 0.25) / 0.75, about
// 0.33. At 0.25 the first pair wins with local 1. Fewer than two keys, or a progress outside them,
// gives false and leaves both outputs untouched; a pair in falling order never matches.
bool TvxKeys::FindKeys(float AProgress, int& AIndex, float& ALocal) const {
  for (int i = 0; i + 1 < Count(); ++i) {
    const float from = GetKey(i)->Key(), to = GetKey(i + 1)->Key();
    if (from <= AProgress && AProgress <= to) {
      // Two keys at one position would divide by zero below.
      if (to - from == 0) return false;
      AIndex = i;
      ALocal = (AProgress - from) / (to - from);
      return true;
    }
  }
  return false;
}

void TvxColorKeyAnimation::DescribeClass(TClassBuilder<TvxColorKeyAnimation>& c) {
  using A = TvxColorKeyAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).NoDefault();
  c.Property("Keys", &A::Keys, &A::SetKeys);
}

// The collection is made for TvxColorKey items, which the static_casts in Start and
// ProcessAnimation rely on.
TvxColorKeyAnimation::TvxColorKeyAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner), FKeys(std::make_unique<TvxKeys>(TvxColorKey::StaticClassInfo())) {}

TvxColorKeyAnimation::~TvxColorKeyAnimation() = default;

void TvxColorKeyAnimation::Start() {
  // Resolving comes first because ReadColor reads through the resolved property. The first key is
  // then overwritten for good, its position kept, before the base class starts the run.
  FProperty.Resolve(Parent(), FPropertyName);
  TvxColor current = 0;
  if (FStartFromCurrent && FKeys->Count() > 0 && FProperty.ReadColor(current))
    static_cast<TvxColorKey*>(FKeys->GetKey(0))->SetValue(ColorToString(current));
  inherited::Start();
}

void TvxColorKeyAnimation::ProcessAnimation() {
  if (!FProperty.Target()) return;
  int i = 0;
  float local = 0;
  // Without a pair the property keeps its last value: with keys at 0 and 0.5, nothing is written
  // at 0.75.
  if (!FKeys->FindKeys(NormalizedTime(), i, local)) return;
  const auto* from = static_cast<TvxColorKey*>(FKeys->GetKey(i));
  const auto* to = static_cast<TvxColorKey*>(FKeys->GetKey(i + 1));
  // The key texts are parsed at each step, so an edited key counts from the next one.
  FProperty.WriteColor(InterpolateColor(StringToColor(from->Value()), StringToColor(to->Value()), local));
}

void TvxFloatKeyAnimation::DescribeClass(TClassBuilder<TvxFloatKeyAnimation>& c) {
  using A = TvxFloatKeyAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).NoDefault();
  c.Property("Keys", &A::Keys, &A::SetKeys);
}

TvxFloatKeyAnimation::TvxFloatKeyAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner), FKeys(std::make_unique<TvxKeys>(TvxFloatKey::StaticClassInfo())) {}

TvxFloatKeyAnimation::~TvxFloatKeyAnimation() = default;

// Works as the colour version does, but the value read goes into the first key as a number, with
// no conversion to text.
void TvxFloatKeyAnimation::Start() {
  FProperty.Resolve(Parent(), FPropertyName);
  float current = 0;
  if (FStartFromCurrent && FKeys->Count() > 0 && FProperty.ReadFloat(current))
    static_cast<TvxFloatKey*>(FKeys->GetKey(0))->SetValue(current);
  inherited::Start();
}

void TvxFloatKeyAnimation::ProcessAnimation() {
  // There is no target before Start has run, or if the name did not resolve.
  if (!FProperty.Target()) return;
  int i = 0;
  float local = 0;
  if (!FKeys->FindKeys(NormalizedTime(), i, local)) return;
  const auto* from = static_cast<TvxFloatKey*>(FKeys->GetKey(i));
  const auto* to = static_cast<TvxFloatKey*>(FKeys->GetKey(i + 1));
  FProperty.WriteFloat(InterpolateSingle(from->Value(), to->Value(), local));
}
