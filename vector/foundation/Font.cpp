/*
 * Holds a text's font settings, publishes them as properties and converts them to and from the
 * platform's font description. The setters store and fire OnChanged only for a different value,
 * while a completed Assign fires it once whether or not anything differs.
 */
#include "foundation/Font.h"

#include <cmath>

#include "foundation/NumberText.h"
#include "foundation/Values_p.h"

template <>
const TEnumNames& EnumNames<TvxFontStyle>() {
  static const TEnumNames names{"vgFontRegular",    "vgFontBold",      "vgFontItalic",
                                "vgFontBoldItalic", "vgFontUnderline", "vgFontStrikeout"};
  return names;
}

const TClassInfo& TvxFont::StaticClassInfo() { return ClassInfoOf<TvxFont>("TvxFont"); }

// The defaults 11 and vgFontRegular repeat the initial values of FSize and FStyle and must change
// together with them.
void TvxFont::DescribeClass(TClassBuilder<TvxFont>& c) {
  c.Property("Family", &TvxFont::Family, &TvxFont::SetFamily).Stored(&TvxFont::IsFamilyStored);
  c.Property("Size", &TvxFont::Size, &TvxFont::SetSize).Default(11.0f);
  c.Property("Style", &TvxFont::Style, &TvxFont::SetStyle).Default(vgFontRegular);
}

void TvxFont::SetSize(float Value) {
  if (SameSingle(FSize, Value)) return;
  FSize = Value;
  OnChanged(this);
}

void TvxFont::SetFamily(const std::string& Value) {
  if (Value == FFamily) return;
  FFamily = Value;
  OnChanged(this);
}

void TvxFont::SetStyle(TvxFontStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  OnChanged(this);
}

void TvxFont::Assign(const TPersistent* Source) {
  // The fields are copied directly rather than through the setters, so a handler runs once and
  // sees the complete font. A null Source, or one that is no TvxFont, goes to the inherited
  // Assign.
  if (auto* s = dynamic_cast<const TvxFont*>(Source)) {
    FFamily = s->FFamily;
    FSize = s->FSize;
    FStyle = s->FStyle;
    OnChanged(this);
    return;
  }
  inherited::Assign(Source);
}

void TvxFont::Assign(const TPlatformFont& Source) {
  FFamily = Source.Name;
  // Converting to float before dropping the sign matters for the lowest int32_t, whose positive
  // counterpart does not fit the type.
  FSize = std::fabs(static_cast<float>(Source.Height));
  const TPlatformFontStyles s = Source.Style;
  // Sets are compared whole: bold with underline matches no branch.
  if (s.Empty())
    FStyle = vgFontRegular;
  else if (s == TPlatformFontStyles{fsBold})
    FStyle = vgFontBold;
  else if (s == TPlatformFontStyles{fsItalic})
    FStyle = vgFontItalic;
  else if (s == TPlatformFontStyles{fsBold, fsItalic})
    FStyle = vgFontBoldItalic;
  OnChanged(this);
}

void TvxFont::AssignTo(TPlatformFont& Dest) const {
  Dest.Name = FFamily;
  // -round(Size) with ties to even, saturating; rounding the negated size keeps the negation in range.
  Dest.Height = SaturatingRound<int32_t>(-FSize);
  switch (FStyle) {
    case vgFontRegular:
      Dest.Style = {};
      break;
    case vgFontBold:
      Dest.Style = {fsBold};
      break;
    case vgFontItalic:
      Dest.Style = {fsItalic};
      break;
    case vgFontBoldItalic:
      Dest.Style = {fsBold, fsItalic};
      break;
    case vgFontUnderline:
    case vgFontStrikeout:
      break;
  }
}
