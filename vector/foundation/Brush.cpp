/*
 * Implements the brush and its parts: gradient, bitmap, resource link and visual reference. The
 * gradient, bitmap and visual parts report through their OnChanged events, which the brush
 * forwards as its own, while the resource link has no such event. Copying a gradient or brush
 * mutes these reports, copies just what the current style needs and then sends one event. A
 * resource link is streamed by name and resolved lazily, so asking a brush for its painted colour
 * may look up and link other brushes along the way.
 */
#include "foundation/Brush.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Values_p.h"
#include "model/Registry.h"

template <>
const TEnumNames& EnumNames<TvxBrushStyle>() {
  // The names follow the order of the enum's values; a new style has to be inserted at the same
  // place in both lists.
  static const TEnumNames names{"vgBrushNone",   "vgBrushSolid",    "vgBrushGradient",
                                "vgBrushBitmap", "vgBrushResource", "vgBrushVisual"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxGradientStyle>() {
  static const TEnumNames names{"vgLinearGradient", "vgRadialGradient"};
  return names;
}

template <>
const TEnumNames& EnumNames<TvxWrapMode>() {
  static const TEnumNames names{"vgWrapTile", "vgWrapTileOriginal", "vgWrapTileStretch"};
  return names;
}

const TClassInfo& TvxGradientPoint::StaticClassInfo() { return ClassInfoOf<TvxGradientPoint>("TvxGradientPoint"); }
const TClassInfo& TvxGradientPoints::StaticClassInfo() { return ClassInfoOf<TvxGradientPoints>("TvxGradientPoints"); }
const TClassInfo& TvxGradient::StaticClassInfo() { return ClassInfoOf<TvxGradient>("TvxGradient"); }
const TClassInfo& TvxBrushBitmap::StaticClassInfo() { return ClassInfoOf<TvxBrushBitmap>("TvxBrushBitmap"); }
const TClassInfo& TvxBrushResource::StaticClassInfo() { return ClassInfoOf<TvxBrushResource>("TvxBrushResource"); }
const TClassInfo& TvxBrush::StaticClassInfo() { return ClassInfoOf<TvxBrush>("TvxBrush"); }

void TvxGradientPoint::DescribeClass(TClassBuilder<TvxGradientPoint>& c) {
  c.Property("Color", &TvxGradientPoint::GetColor, &TvxGradientPoint::SetColor);
  c.Property("Offset", &TvxGradientPoint::Offset, &TvxGradientPoint::SetOffset);
}

void TvxGradientPoint::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxGradientPoint*>(Source)) {
    // Plain field copies: a stop has no event, so the owner of the collection must report the
    // change.
    FColor = s->FColor;
    FOffset = s->FOffset;
    return;
  }
  inherited::Assign(Source);
}

// Streams write the style first, then the stops, then the part the style uses.
void TvxGradient::DescribeClass(TClassBuilder<TvxGradient>& c) {
  c.Property("Style", &TvxGradient::Style, &TvxGradient::SetStyle).NoDefault();
  c.Property("Points", &TvxGradient::Points, &TvxGradient::SetPoints);
  c.Property("StartPosition", &TvxGradient::StartPosition, &TvxGradient::SetStartPosition)
      .Stored(&TvxGradient::IsLinear);
  c.Property("StopPosition", &TvxGradient::StopPosition, &TvxGradient::SetStopPosition).Stored(&TvxGradient::IsLinear);
  c.Property("RadialTransform", &TvxGradient::RadialTransform, &TvxGradient::SetRadialTransform)
      .Stored(&TvxGradient::IsRadial);
}

TvxGradient::TvxGradient()
    : FPoints(std::make_unique<TvxGradientPoints>()),
      FStartPosition(std::make_unique<TvxPosition>(TvxPoint{0, 0})),
      FStopPosition(std::make_unique<TvxPosition>(TvxPoint{0, 1})),
      FRadialTransform(std::make_unique<TvxTransform>()) {
  // All three geometry parts lead to PositionChanged. The stops have no such hook, which is why
  // Change exists for them.
  FStartPosition->OnChange = [this](TPersistent*) { PositionChanged(); };
  FStopPosition->OnChange = [this](TPersistent*) { PositionChanged(); };
  FRadialTransform->OnChanged = [this](TPersistent*) { PositionChanged(); };
  // The cast is valid because the collection was constructed with TvxGradientPoint's class info as
  // its item class.
  auto* first = static_cast<TvxGradientPoint*>(FPoints->Add());
  first->SetColorValue(0xFF000000);
  first->SetOffset(0);
  auto* last = static_cast<TvxGradientPoint*>(FPoints->Add());
  last->SetColorValue(0xFFFFFFFF);
  last->SetOffset(1);
}

TvxGradient::~TvxGradient() = default;

void TvxGradient::SetStyle(TvxGradientStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  OnChanged(this);
}

void TvxGradient::PositionChanged() { OnChanged(this); }

void TvxGradient::Change() { OnChanged(this); }

void TvxGradient::SetFirstPointColor(const std::string& Value) {
  // With the stops removed there is nothing to recolour, and GetPoint(0) would raise.
  if (FPoints->Count() > 0) FPoints->GetPoint(0)->SetColor(Value);
}

TvxColor TvxGradient::GetColorAt(float T) const {
  const int count = FPoints->Count();
  if (count < 2) return 0;
  const TvxGradientPoints& p = *FPoints;
  // A NaN offset matches no segment; it then reads as the start of the gradient.
  if (std::isnan(T)) T = 0;
  T = T < 0 ? 0 : (T > 1 ? 1 : T);
  // Stop offsets need not reach 0 or 1. With the first stop at 0.2, a T of 0.1 gets that stop's
  // plain colour. These two exits also guarantee that the first segment matches below and that T
  // never lies past the last stop.
  if (T < p.GetPoint(0)->Offset()) return p.GetPoint(0)->ColorValue();
  if (T > p.GetPoint(count - 1)->Offset()) return p.GetPoint(count - 1)->ColorValue();
  TvxColor result = p.GetPoint(0)->ColorValue();
  // The loop runs on without a break, so later matches overwrite earlier ones. With stops at 0,
  // 0.5 and 1, a T of 0.75 first yields a ratio of 1.5 in segment one, then the final 0.25 / 0.5 =
  // 0.5 in segment two.
  for (int i = 0; i < count - 1; ++i) {
    const TvxGradientPoint* a = p.GetPoint(i);
    const TvxGradientPoint* b = p.GetPoint(i + 1);
    if (!(T >= a->Offset())) continue;
    const float span = b->Offset() - a->Offset();
    // Two stops at one offset make a hard edge and would divide by zero. With stops at 0, 0.5, 0.5
    // and 1, a T of 0.5 ends in the last segment at ratio 0, the colour of the second stop of the
    // pair.
    if (span <= 0)
      result = a->ColorValue();
    else
      result = InterpolateColor(a->ColorValue(), b->ColorValue(), (T - a->Offset()) / span);
  }
  return result;
}

void TvxGradient::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TvxGradient*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  {
    // Each position or transform copied below fires even when its value is unchanged. The inner
    // block ends the muting before the single OnChanged at the bottom.
    TMutedEvent muted(OnChanged);
    FPoints->Assign(s->FPoints.get());
    FStyle = s->FStyle;
    // Just the geometry of the copied style is taken over; the other style's geometry keeps the
    // target's earlier values.
    if (FStyle == vgRadialGradient) {
      FRadialTransform->Assign(s->FRadialTransform.get());
    } else {
      FStopPosition->Assign(s->FStopPosition.get());
      FStartPosition->Assign(s->FStartPosition.get());
    }
  }
  OnChanged(this);
}

void TvxBrushBitmap::DescribeClass(TClassBuilder<TvxBrushBitmap>& c) {
  c.Property("Bitmap", &TvxBrushBitmap::Bitmap, &TvxBrushBitmap::SetBitmap);
  c.Property("WrapMode", &TvxBrushBitmap::WrapMode, &TvxBrushBitmap::SetWrapMode).Default(vgWrapTile);
}

// Starts with a 0 by 0 bitmap rather than none, so Bitmap() has an object to dereference from the
// start.
TvxBrushBitmap::TvxBrushBitmap() : FBitmap(std::make_unique<TvxBitmap>(0, 0)) {}

TvxBrushBitmap::~TvxBrushBitmap() = default;

void TvxBrushBitmap::SetWrapMode(TvxWrapMode Value) {
  if (Value == FWrapMode) return;
  FWrapMode = Value;
  OnChanged(this);
}

void TvxBrushBitmap::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TvxBrushBitmap*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  FWrapMode = s->FWrapMode;
  FBitmap->Assign(s->FBitmap.get());
  OnChanged(this);
}

void TvxBrushResource::DescribeClass(TClassBuilder<TvxBrushResource>& c) {
  // The pointer itself is not streamed. ResourceName is, and GetBrush finds the object again after
  // loading.
  c.Property("Resource", &TvxBrushResource::Resource, &TvxBrushResource::SetResource).Stored(false);
  c.Property("ResourceName", &TvxBrushResource::ResourceName, &TvxBrushResource::SetResourceName);
}

TvxBrushResource::~TvxBrushResource() { RelinkResource(this, FResource, nullptr); }

void TvxBrushResource::SetResource(TvxObject* Obj) {
  if (Obj == FResource) return;
  RelinkResource(this, FResource, Obj);
  // Clearing the resource keeps the name, so a later GetBrush can look the object up again.
  if (Obj) FResourceName = Obj->ResourceName();
}

void TvxBrushResource::SetResourceName(const std::string& Value) { FResourceName = Value; }

namespace {
TvxBrush* BrushOf(TvxObject* AObject) {
  // A null object, or one that does not implement IvxBrushObject, gives null here.
  auto* holder = dynamic_cast<IvxBrushObject*>(AObject);
  return holder ? holder->GetBrush() : nullptr;
}
}  // namespace

TvxBrush* TvxBrushResource::GetBrush() {
  // A failed lookup is not remembered: every call searches again until the resource turns up.
  // After FreeNotify the name is still there, so the next call searches for a replacement.
  if (!FResource)
    if (TvxObject* found = FindResourceOffering<IvxBrushObject>(FResourceName)) SetResource(found);
  return BrushOf(FResource);
}

void TvxBrushResource::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxBrushResource*>(Source)) {
    // The resource goes first because SetResource overwrites the name with the object's own; the
    // second call then restores the source's exact name.
    SetResource(s->FResource);
    SetResourceName(s->FResourceName);
    return;
  }
  inherited::Assign(Source);
}

void TvxBrushResource::FreeNotify(TvxObject* AObject) {
  if (AObject == FResource) FResource = nullptr;
}

void TvxBrush::DescribeClass(TClassBuilder<TvxBrush>& c) {
  c.Property("Color", &TvxBrush::GetColor, &TvxBrush::SetColor).Stored(&TvxBrush::IsColorStored);
  c.Property("Bitmap", &TvxBrush::Bitmap, &TvxBrush::SetBitmap).Stored(&TvxBrush::IsBitmapStored);
  // The default style varies from brush to brush, so IsStyleStored compares with FDefStyle instead
  // of a fixed value declared here.
  c.Property("Style", &TvxBrush::Style, &TvxBrush::SetStyle).NoDefault().Stored(&TvxBrush::IsStyleStored);
  c.Property("Gradient", &TvxBrush::Gradient, &TvxBrush::SetGradient).Stored(&TvxBrush::IsGradientStored);
  c.Property("Resource", &TvxBrush::Resource, &TvxBrush::SetResource).Stored(&TvxBrush::IsResourceStored);
  c.Property("Visual", &TvxBrush::Visual, &TvxBrush::SetVisual).Stored(&TvxBrush::IsVisualStored);
}

// Every part is created whatever the style, since the accessors dereference them unchecked and the
// style can change at any time.
TvxBrush::TvxBrush(TvxBrushStyle ADefaultStyle, TvxColor ADefaultColor)
    : FColor(ADefaultColor),
      FStyle(ADefaultStyle),
      FGradient(std::make_unique<TvxGradient>()),
      FVisual(std::make_unique<TvxVisual>()),
      FDefStyle(ADefaultStyle),
      FDefColor(ADefaultColor),
      FResource(std::make_unique<TvxBrushResource>()),
      FBitmap(std::make_unique<TvxBrushBitmap>()) {
  FGradient->OnChanged = [this](TPersistent*) { PartChanged(); };
  FVisual->OnChanged = [this](TPersistent*) { PartChanged(); };
  FBitmap->OnChanged = [this](TPersistent*) { PartChanged(); };
}

TvxBrush::~TvxBrush() = default;

void TvxBrush::PartChanged() { OnChanged(this); }

void TvxBrush::SetColorValue(TvxColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  OnChanged(this);
}

void TvxBrush::SetColor(const std::string& Value) {
  SetColorValue(StringToColor(Value));
  if (FStyle == vgBrushGradient) FGradient->SetFirstPointColor(Value);
}

TvxColor TvxBrush::GetColorValue() const {
  // A chain of resource brushes that leads back into itself stops where it repeats.
  std::vector<const TvxBrush*> seen{this};
  const TvxBrush* brush = this;
  while (brush->FStyle == vgBrushResource) {
    // GetBrush may link the resource it finds, so this const method can change the parts of
    // brushes along the chain. If A leads to B and B back to A, the walk stops at B and returns
    // B's colour; an unresolved name returns the colour of the brush that holds it.
    const TvxBrush* next = brush->FResource->GetBrush();
    if (!next || std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    seen.push_back(next);
    brush = next;
  }
  return brush->FColor;
}

void TvxBrush::SetStyle(TvxBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  OnChanged(this);
}

void TvxBrush::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TvxBrush*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  {
    // The muting spans the part copies, whose events arrive through PartChanged, and ends with the
    // block so that listeners hear of one finished change.
    TMutedEvent muted(OnChanged);
    FDefStyle = s->FDefStyle;
    FDefColor = s->FDefColor;
    // Takes the resolved colour, not the source's own field. Copying a resource brush whose chain
    // ends in a red one leaves red in FColor, and ColorValue returns it without following the
    // chain.
    FColor = s->GetColorValue();
    FStyle = s->FStyle;
    // Parts the style does not use keep their old contents and show up again if the style is
    // switched later.
    switch (FStyle) {
      case vgBrushGradient:
        FGradient->Assign(s->FGradient.get());
        break;
      case vgBrushBitmap:
        FBitmap->Assign(s->FBitmap.get());
        break;
      case vgBrushResource:
        FResource->Assign(s->FResource.get());
        break;
      case vgBrushVisual:
        FVisual->Assign(s->FVisual.get());
        break;
      case vgBrushNone:
      case vgBrushSolid:
        break;
    }
  }
  OnChanged(this);
}
