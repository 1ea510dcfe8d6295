/*
 * Holds a text with its font and layout settings, and draws it either laid out in the local
 * rectangle or stretched over it. The setters store a value, mark the effect picture stale and
 * repaint; those that can change the measured size also go through AdjustSize when AutoSize is on.
 * AdjustSize and Paint both load the font into the canvas before they measure or draw, because the
 * canvas is shared with other objects.
 */
#include "visual/Text.h"

#include "foundation/Canvas.h"
#include "text/Text.h"

const TClassInfo& TvxText::StaticClassInfo() { return ClassInfoOf<TvxText>("TvxText"); }

void TvxText::DescribeClass(TClassBuilder<TvxText>& c) {
  using T = TvxText;
  c.Property("AutoSize", &T::AutoSize, &T::SetAutoSize).Default(false);
  DescribeFill(c);
  c.Property("Font", &T::Font, &T::SetFont);
  c.Property("HorzTextAlign", &T::HorzTextAlign, &T::SetHorzTextAlign).Default(vgTextAlignCenter);
  c.Property("VertTextAlign", &T::VertTextAlign, &T::SetVertTextAlign).Default(vgTextAlignCenter);
  c.Property("Text", &T::Text, &T::SetText);
  c.Property("Stretch", &T::Stretch, &T::SetStretch).Default(false);
  c.Property("WordWrap", &T::WordWrap, &T::SetWordWrap).Default(true);
}

TvxText::TvxText(TComponent* AOwner) : TvxShape(AOwner), FFont(std::make_unique<TvxFont>()) {
  FFont->OnChanged.Bind(this, &TvxText::FontChanged);
  // Brushes made with these defaults: black text and no outline are not written to streams.
  TvxBrush black(vgBrushSolid, 0xFF000000);
  black.SetColorValue(0xFF000000);
  Fill().Assign(&black);
  const TvxBrush none(vgBrushNone, Stroke().DefColor());
  Stroke().Assign(&none);
}

TvxText::~TvxText() = default;

void TvxText::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  SetEffectsDirty();
  if (FAutoSize) AdjustSize();
  Repaint();
}

void TvxText::SetFont(const TvxFont& Value) {
  FFont->Assign(&Value);
  if (FAutoSize) AdjustSize();
}

void TvxText::FontChanged(TPersistent* /*Sender*/) {
  SetEffectsDirty();
  if (FAutoSize) AdjustSize();
  Repaint();
}

void TvxText::SetVertTextAlign(TvxTextAlign Value) {
  if (FVertTextAlign == Value) return;
  FVertTextAlign = Value;
  SetEffectsDirty();
  Repaint();
}

void TvxText::SetHorzTextAlign(TvxTextAlign Value) {
  if (FHorzTextAlign == Value) return;
  FHorzTextAlign = Value;
  SetEffectsDirty();
  Repaint();
}

void TvxText::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  // The lines break anew, so a picture an effect keeps of the text is stale too.
  SetEffectsDirty();
  Repaint();
}

void TvxText::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustSize();
}

void TvxText::SetStretch(bool Value) {
  if (FStretch == Value) return;
  SetEffectsDirty();
  FStretch = Value;
  // FStretch is already set here, so the repaint below draws the scaled text.
  if (FStretch) SetAutoSize(false);
  Repaint();
}

void TvxText::AdjustSize() {
  if (DisableAlign()) return;
  // Setting the width or height can lead back to Realign and from there to this method. The lock
  // spans both changes, and the parent is realigned once after it, with the final size.
  LockRealign();
  TvxCanvas* canvas = GetCanvas();
  const bool measure = FAutoSize && canvas && !FText.empty();
  if (measure) {
    canvas->Font().Assign(FFont.get());
    // Wrapped text is measured at the present width, so only its height is open; unwrapped text
    // gets 1000 units each way.
    TvxRect r = FWordWrap ? MakeRect(0, 0, Width(), 1000) : MakeRect(0, 0, 1000, 1000);
    canvas->MeasureText(r, r, FText, FWordWrap, vgTextAlignNear, vgTextAlignNear);
    // Half a font size is added as slack: a text measured 120 wide in size 12 makes the object 126
    // wide.
    if (!FWordWrap) SetWidth(r.Right + FFont->Size() / 2);
    if (FVertTextAlign != vgTextAlignCenter) SetHeight(r.Bottom);
  }
  UnlockRealign();
  if (measure)
    if (TvxObject* p = Parent(); p && p->IsVisual()) p->GetVisual()->Realign();
}

void TvxText::Realign() {
  inherited::Realign();
  // The inherited pass comes first, then the text is measured against the resulting width.
  if (FAutoSize) AdjustSize();
}

TVariant TvxText::GetData() { return TVariant(FText); }

void TvxText::SetData(const TVariant& Value) { SetText(Value.AsWideString()); }

bool TvxText::LayOut(const std::function<void()>& AAnswer) {
  if (FStretch) return true;
  return LayOutText(*FFont, GetLocalRect(), FText, FWordWrap, FHorzTextAlign, FVertTextAlign, AAnswer);
}

TvxRect TvxText::GetInkRect() {
  TvxRect r = inherited::GetInkRect();
  if (FStretch) return r;
  return {r.Left - plat::text::InkBeyondBox, r.Top - plat::text::InkBeyondBox, r.Right + plat::text::InkBeyondBox,
          r.Bottom + plat::text::InkBelowBox};
}

void TvxText::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->Font().Assign(FFont.get());
  const float opacity = GetAbsoluteOpacity();
  if (!FStretch) {
    const TvxRect l = GetLocalRect();
    canvas->FillText(l, l, FText, FWordWrap, opacity, FHorzTextAlign, FVertTextAlign);
    return;
  }
  TvxRect r = MakeRect(0, 0, 1000, 1000);
  canvas->MeasureText(r, r, FText, false, FHorzTextAlign, FVertTextAlign);
  // Moves the measured box to the origin, so that scaling does not shift it. A 100 x 20 text in a
  // 200 x 60 object is then drawn with factors 2 and 3.
  OffsetRect(r, -r.Left, -r.Top);
  TvxMatrix m = IdentityMatrix;
  // An empty measurement keeps the identity matrix, which avoids a division by zero.
  if (!IsRectEmpty(r)) {
    m.m11 = Width() / RectWidth(r);
    m.m22 = Height() / RectHeight(r);
  }
  // Left scaled: the painting walk sets the matrix again before the next object.
  canvas->MultiplyMatrix(m);
  // Room around the glyphs, equal on opposite sides so that a centred text stays in place. It is
  // added after the factors are computed and does not change them.
  InflateRect(r, FFont->Size() / 3, FFont->Size() / 3);
  canvas->FillText(r, r, FText, false, opacity, FHorzTextAlign, FVertTextAlign);
}
