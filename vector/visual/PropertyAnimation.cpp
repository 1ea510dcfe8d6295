/*
 * Animations that write an interpolated value into a property found by name on their parent.
 * TvxAnimatedProperty follows a dotted path to the object that owns the property, then reads and
 * writes through the class's property table. Start binds the property and may take its current
 * value as the start, before the base start runs; ProcessAnimation then writes the value for the
 * normalized time. Colours and floats are set through the property's setter, while gradients,
 * bounds and bitmaps are changed in the object the property returns. The bitmap animation has no
 * Start of its own and binds in its step.
 */
#include "visual/PropertyAnimation.h"

#include "foundation/Canvas.h"
#include "model/Routines.h"
#include "visual/KeyAnimation.h"
#include "visual/PathAnimation.h"

const TClassInfo& TvxColorAnimation::StaticClassInfo() { return ClassInfoOf<TvxColorAnimation>("TvxColorAnimation"); }
const TClassInfo& TvxGradientAnimation::StaticClassInfo() {
  return ClassInfoOf<TvxGradientAnimation>("TvxGradientAnimation");
}
const TClassInfo& TvxFloatAnimation::StaticClassInfo() { return ClassInfoOf<TvxFloatAnimation>("TvxFloatAnimation"); }
const TClassInfo& TvxRectAnimation::StaticClassInfo() { return ClassInfoOf<TvxRectAnimation>("TvxRectAnimation"); }
const TClassInfo& TvxBitmapAnimation::StaticClassInfo() {
  return ClassInfoOf<TvxBitmapAnimation>("TvxBitmapAnimation");
}

// With "Fill.Color" the part before the dot leads from the parent to the object in Fill, and
// "Color" is kept as the name to look up there. A path without a dot binds to the parent itself.
// Once a target is bound, further calls return at once, so a changed path is not followed while
// that target is held.
void TvxAnimatedProperty::Resolve(TvxObject* AParent, const std::string& APath) {
  if (!AParent || APath.empty() || FTarget) return;
  TPersistent* target = AParent;
  std::string rest = APath;
  while (rest.find('.') != std::string::npos) {
    const std::string part = GetToken(rest, ".");
    const TPropInfo* p = target->ClassInfo().FindProperty(part);
    // A part that names no object or component property is passed over, and the next part is
    // looked up on the same object.
    if (!p || (p->Kind != TPropKind::Object && p->Kind != TPropKind::Component)) continue;
    target = p->Getter(*target).AsObject();
    // An empty link in the path leaves nothing bound; a later call can try again.
    if (!target) {
      FTarget.Reset();
      return;
    }
  }
  FTarget.Reset(target);
  FPropName = rest;
}

// Looked up anew on each use. Without a target, or when the target has no property of that name,
// the result is null, and the reads and writes below do nothing.
const TPropInfo* TvxAnimatedProperty::Prop() const {
  TPersistent* target = Target();
  return target ? target->ClassInfo().FindProperty(FPropName) : nullptr;
}

// Returns false and leaves AColor as it was when the property is neither text nor an integer, so a
// caller's preset value stays in force.
bool TvxAnimatedProperty::ReadColor(TvxColor& AColor) const {
  const TPropInfo* p = Prop();
  if (!p) return false;
  if (p->Kind == TPropKind::String) {
    AColor = StringToColor(p->Getter(*Target()).AsString());
    return true;
  }
  if (p->Kind == TPropKind::Integer) {
    // A signed 32-bit property holds the colour's bits.
    AColor = static_cast<TvxColor>(p->Getter(*Target()).AsInteger());
    return true;
  }
  return false;
}

void TvxAnimatedProperty::WriteColor(TvxColor AColor) const {
  const TPropInfo* p = Prop();
  if (!p || !p->Setter) return;
  if (p->Kind == TPropKind::String)
    p->Setter(*Target(), TVariant(ColorToString(AColor)));
  else if (p->Kind == TPropKind::Integer)
    p->Setter(*Target(), p->MinValue < 0 ? TVariant(static_cast<int32_t>(AColor)) : TVariant(AColor));
}

bool TvxAnimatedProperty::ReadFloat(float& AValue) const {
  const TPropInfo* p = Prop();
  // On any other kind AValue is left alone, and the animation then starts from its configured
  // value.
  if (!p || (p->Kind != TPropKind::Single && p->Kind != TPropKind::Double)) return false;
  AValue = static_cast<float>(p->Getter(*Target()).AsFloat());
  return true;
}

void TvxAnimatedProperty::WriteFloat(float AValue) const {
  const TPropInfo* p = Prop();
  if (!p || !p->Setter || (p->Kind != TPropKind::Single && p->Kind != TPropKind::Double)) return;
  p->Setter(*Target(), TVariant(AValue));
}

// For values that are objects themselves: the caller changes the object returned, and the
// property's setter is not used.
TPersistent* TvxAnimatedProperty::ObjectValue() const {
  const TPropInfo* p = Prop();
  if (!p || p->Kind != TPropKind::Object) return nullptr;
  return p->Getter(*Target()).AsObject();
}

void TvxColorAnimation::DescribeClass(TClassBuilder<TvxColorAnimation>& c) {
  using A = TvxColorAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).Default(false);
  c.Property("StartValue", &A::StartValue, &A::SetStartValue);
  c.Property("StopValue", &A::StopValue, &A::SetStopValue);
}

TvxColorAnimation::TvxColorAnimation(TComponent* AOwner) : TvxAnimation(AOwner) {}

void TvxColorAnimation::Start() {
  FProperty.Resolve(Parent(), FPropertyName);
  // The value read replaces the configured start value. It has to be in place before the base
  // start, which may run a step at once.
  if (FStartFromCurrent) FProperty.ReadColor(FStartColor);
  inherited::Start();
}

void TvxColorAnimation::ProcessAnimation() {
  FProperty.WriteColor(InterpolateColor(FStartColor, FStopColor, NormalizedTime()));
}

void TvxGradientAnimation::DescribeClass(TClassBuilder<TvxGradientAnimation>& c) {
  using A = TvxGradientAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).Default(false);
  c.Property("StartValue", &A::StartValue, &A::SetStartValue);
  c.Property("StopValue", &A::StopValue, &A::SetStopValue);
}

TvxGradientAnimation::TvxGradientAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner), FStartValue(std::make_unique<TvxGradient>()), FStopValue(std::make_unique<TvxGradient>()) {}

TvxGradientAnimation::~TvxGradientAnimation() = default;

void TvxGradientAnimation::Start() {
  FProperty.Resolve(Parent(), FPropertyName);
  if (FStartFromCurrent)
    if (auto* current = dynamic_cast<TvxGradient*>(FProperty.ObjectValue())) FStartValue->Assign(current);
  inherited::Start();
}

void TvxGradientAnimation::ProcessAnimation() {
  // Fetched again at each step, so a gradient that was replaced during the run is picked up and
  // one that is gone ends the step.
  auto* gradient = dynamic_cast<TvxGradient*>(FProperty.ObjectValue());
  if (!gradient) return;
  const float p = NormalizedTime();
  const TvxGradientPoints &from = FStartValue->Points(), &to = FStopValue->Points();
  TvxGradientPoints& points = gradient->Points();
  // Only colours are blended, and only for points that all three gradients have. With 3 points in
  // the target, 2 in the start and 4 in the stop, the first two change and the third keeps its
  // colour.
  for (int i = 0; i < points.Count() && i < from.Count() && i < to.Count(); ++i)
    points.GetPoint(i)->SetColorValue(
        InterpolateColor(from.GetPoint(i)->ColorValue(), to.GetPoint(i)->ColorValue(), p));
  // Reports the change once the loop has set the colours.
  gradient->Change();
}

void TvxFloatAnimation::DescribeClass(TClassBuilder<TvxFloatAnimation>& c) {
  using A = TvxFloatAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).Default(false);
  c.Property("StartValue", &A::StartValue, &A::SetStartValue).NoDefault();
  c.Property("StopValue", &A::StopValue, &A::SetStopValue).NoDefault();
}

TvxFloatAnimation::TvxFloatAnimation(TComponent* AOwner) : TvxAnimation(AOwner) {}

void TvxFloatAnimation::Start() {
  FProperty.Resolve(Parent(), FPropertyName);
  if (FStartFromCurrent) FProperty.ReadFloat(FStartValue);
  inherited::Start();
}

void TvxFloatAnimation::ProcessAnimation() {
  // A property that is missing, has no setter or is not a floating-point number is skipped by
  // WriteFloat.
  FProperty.WriteFloat(InterpolateSingle(FStartValue, FStopValue, NormalizedTime()));
}

void TvxRectAnimation::DescribeClass(TClassBuilder<TvxRectAnimation>& c) {
  using A = TvxRectAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartFromCurrent", &A::StartFromCurrent, &A::SetStartFromCurrent).Default(false);
  c.Property("StartValue", &A::StartValue, &A::SetStartValue);
  c.Property("StopValue", &A::StopValue, &A::SetStopValue);
}

TvxRectAnimation::TvxRectAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner),
      FStartValue(std::make_unique<TvxBounds>()),
      FStopValue(std::make_unique<TvxBounds>()),
      FCurrent(std::make_unique<TvxBounds>()) {}

TvxRectAnimation::~TvxRectAnimation() = default;

void TvxRectAnimation::Start() {
  FProperty.Resolve(Parent(), FPropertyName);
  // Bounds are the one persistent value this animation can take over or hand on.
  if (FStartFromCurrent)
    if (auto* current = dynamic_cast<TvxBounds*>(FProperty.ObjectValue())) FStartValue->Assign(current);
  inherited::Start();
}

void TvxRectAnimation::ProcessAnimation() {
  if (!FProperty.Target()) return;
  const float p = NormalizedTime();
  const TvxRect from = FStartValue->GetRect(), to = FStopValue->GetRect();
  // The four edges are blended apart from each other into FCurrent, and the target then receives
  // them in a single Assign.
  FCurrent->SetRect({InterpolateSingle(from.Left, to.Left, p), InterpolateSingle(from.Top, to.Top, p),
                     InterpolateSingle(from.Right, to.Right, p), InterpolateSingle(from.Bottom, to.Bottom, p)});
  if (auto* bounds = dynamic_cast<TvxBounds*>(FProperty.ObjectValue())) bounds->Assign(FCurrent.get());
}

void TvxBitmapAnimation::DescribeClass(TClassBuilder<TvxBitmapAnimation>& c) {
  using A = TvxBitmapAnimation;
  c.Property("PropertyName", &A::PropertyName, &A::SetPropertyName);
  c.Property("StartValue", &A::StartValue, &A::SetStartValue);
  c.Property("StopValue", &A::StopValue, &A::SetStopValue);
}

TvxBitmapAnimation::TvxBitmapAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner),
      FStartValue(std::make_unique<TvxBitmap>(1, 1)),
      FStopValue(std::make_unique<TvxBitmap>(1, 1)),
      FWork(std::make_unique<TvxBitmap>(1, 1)) {}

TvxBitmapAnimation::~TvxBitmapAnimation() = default;

void TvxBitmapAnimation::ProcessAnimation() {
  if (!Parent() || FPropertyName.empty()) return;
  // Bound here because this class does not override Start; after the first success the call
  // returns at once.
  FProperty.Resolve(Parent(), FPropertyName);
  auto* target = dynamic_cast<TvxBitmap*>(FProperty.ObjectValue());
  if (!target) return;
  // Each step begins again from the start picture, so blends do not pile up from step to step. It
  // also gives the result its size.
  FWork->Assign(FStartValue.get());
  // Without a canvas class there is nothing to blend with, and a half-made picture is worse than none.
  TvxCanvas* canvas = FWork->Canvas();
  if (!canvas) return;
  canvas->SetMatrix(IdentityMatrix);
  // The stop picture is stretched over the whole start picture with the normalized time as its
  // opacity: at 0.25 it covers the start by a quarter.
  canvas->DrawBitmap(FStopValue.get(), MakeRect(0, 0, float(FStopValue->Width()), float(FStopValue->Height())),
                     MakeRect(0, 0, float(FWork->Width()), float(FWork->Height())), NormalizedTime(), false);
  target->Assign(FWork.get());
}
