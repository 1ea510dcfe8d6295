/*
 * Keeps the drawing settings of a surface and the font of 3D text, and tells the owner when they
 * change. A property setter compares, stores and then notifies, so a handler already reads the new
 * value. Assigning copies the fields directly and notifies once at the end, even if nothing
 * differed. The font also converts to and from the vector and platform fonts, which relies on the
 * order of its four styles.
 */
#include "objects/Material.h"

#include <cmath>

#include "bitmaps/BitmapList.h"
#include "foundation/NumberText.h"
#include "values/Text3D.h"

const TClassInfo& TdxMaterial::StaticClassInfo() { return ClassInfoOf<TdxMaterial>("TdxMaterial"); }
const TClassInfo& TdxFont::StaticClassInfo() { return ClassInfoOf<TdxFont>("TdxFont"); }

template <>
const TEnumNames& EnumNames<TdxTexMode>() {
  static const TEnumNames names{"dxTexModulate", "dxTexReplace"};
  return names;
}
template <>
const TEnumNames& EnumNames<TdxShadeMode>() {
  static const TEnumNames names{"dxFlat", "dxGouraud"};
  return names;
}
template <>
const TEnumNames& EnumNames<TdxFillMode>() {
  static const TEnumNames names{"dxSolid", "dxWireframe"};
  return names;
}
template <>
const TEnumNames& EnumNames<TdxFontStyle>() {
  // This order is relied on beyond the names: AssignTo indexes a table by it, and the vector font
  // conversions cast between the two enums.
  static const TEnumNames names{"dxFontRegular", "dxFontBold", "dxFontItalic", "dxFontBoldItalic"};
  return names;
}

namespace {
// NaN counts as no change, so it is never stored by the setters that ask here. It equals nothing,
// itself included, and would otherwise pass as a new value every time.
bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }
}  // namespace

void TdxMaterial::DescribeClass(TClassBuilder<TdxMaterial>& c) {
  c.Property("Diffuse", &TdxMaterial::Diffuse, &TdxMaterial::SetDiffuse).NoDefault();
  c.Property("Ambient", &TdxMaterial::Ambient, &TdxMaterial::SetAmbient).NoDefault();
  // The defaults given here must agree with the initial values of the fields in the header.
  c.Property("Lighting", &TdxMaterial::Lighting, &TdxMaterial::SetLighting).Default(true);
  c.Property("Bitmap", &TdxMaterial::Bitmap, &TdxMaterial::SetBitmap);
  c.Property("BitmapMode", &TdxMaterial::BitmapMode, &TdxMaterial::SetBitmapMode).Default(dxTexModulate);
  c.Property("BitmapTileX", &TdxMaterial::BitmapTileX, &TdxMaterial::SetBitmapTileX).Default(1.0f);
  c.Property("BitmapTileY", &TdxMaterial::BitmapTileY, &TdxMaterial::SetBitmapTileY).Default(1.0f);
  c.Property("BitmapRect", &TdxMaterial::BitmapRect, &TdxMaterial::SetBitmapRect);
  c.Property("FillMode", &TdxMaterial::FillMode, &TdxMaterial::SetFillMode).Default(dxSolid);
  c.Property("ShadeMode", &TdxMaterial::ShadeMode, &TdxMaterial::SetShadeMode).Default(dxGouraud);
}

// The rectangle exists from the start and is not replaced later; BitmapRect and CopyFrom
// dereference it without a check.
TdxMaterial::TdxMaterial() : FBitmapRect(std::make_unique<TdxBitmapRect>()) {}

uint32_t TdxMaterial::StringToColor3DText(const std::string& Value) { return StringToColor3D(Value); }

// Only the number is kept, so two texts that parse to the same colour are no change to SetDiffuse.
std::string TdxMaterial::Diffuse() const { return ColorToString3D(FDiffuse); }
std::string TdxMaterial::Ambient() const { return ColorToString3D(FAmbient); }

void TdxMaterial::SetDiffuseColor(uint32_t Value) {
  if (FDiffuse == Value) return;
  FDiffuse = Value;
  Changed();
}

void TdxMaterial::SetAmbientColor(uint32_t Value) {
  if (FAmbient == Value) return;
  FAmbient = Value;
  Changed();
}

void TdxMaterial::SetLighting(bool Value) {
  if (FLighting == Value) return;
  FLighting = Value;
  Changed();
}

void TdxMaterial::SetBitmap(const std::string& Value) {
  if (FBitmap == Value) return;
  // Only the name is stored; the bitmap behind it is looked up when GetTexture is called.
  FBitmap = Value;
  Changed();
}

void TdxMaterial::SetBitmapMode(TdxTexMode Value) {
  if (FBitmapMode == Value) return;
  FBitmapMode = Value;
  Changed();
}

namespace {
// Limits the value to the allowed range: 0 and -3 both become 0.01, 25 becomes 10. NaN would fail
// both comparisons and go through, which is why the setters filter it first.
void StoreTile(float& Field, float Value) { Field = Value < 0.01f ? 0.01f : Value > 10 ? 10 : Value; }
}  // namespace

void TdxMaterial::SetBitmapTileX(float Value) {
  if (SameSingle(FBitmapTileX, Value)) return;
  StoreTile(FBitmapTileX, Value);
  Changed();
}

void TdxMaterial::SetBitmapTileY(float Value) {
  if (SameSingle(FBitmapTileY, Value)) return;
  StoreTile(FBitmapTileY, Value);
  Changed();
}

void TdxMaterial::SetFillMode(TdxFillMode Value) {
  if (FFillMode == Value) return;
  FFillMode = Value;
  Changed();
}

void TdxMaterial::SetShadeMode(TdxShadeMode Value) {
  if (FShadeMode == Value) return;
  FShadeMode = Value;
  Changed();
}

void TdxMaterial::SetTexture(TdxBitmap* Value) {
  // The pointers are compared, not the pictures: setting the same bitmap again after drawing on it
  // reports nothing.
  if (FTexture == Value) return;
  FTexture = Value;
  Changed();
}

TdxBitmap* TdxMaterial::GetTexture() const {
  if (FTexture) return FTexture;
  // The lookup is repeated on each call and its result is not kept in FTexture, so the name stays
  // in charge until an explicit texture is set.
  return FindBitmapResource(FBitmap);
}

void TdxMaterial::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TdxMaterial*>(Source);
  if (!s) {
    // A source that is no material goes to the base class, and OnChange is not fired here.
    inherited::Assign(Source);
    return;
  }
  CopyFrom(*s);
  Changed();
}

void TdxMaterial::AssignWithDiffuse(const TdxMaterial& Source, uint32_t Diffuse) {
  CopyFrom(Source);
  // This must follow the copy, which has just overwritten FDiffuse with the source's colour.
  FDiffuse = Diffuse;
  Changed();
}

// Writes the fields without notifying; callers report once afterwards. FTexture is left out
// because whoever set it on the source must clear it before freeing the bitmap, and would not know
// of a second pointer here. A new field has to be added here to take part in Assign.
void TdxMaterial::CopyFrom(const TdxMaterial& Source) {
  FDiffuse = Source.FDiffuse;
  FAmbient = Source.FAmbient;
  FBitmap = Source.FBitmap;
  FBitmapTileX = Source.FBitmapTileX;
  FBitmapTileY = Source.FBitmapTileY;
  // Copies into this material's own rectangle, so later edits of the source's rectangle do not
  // show here.
  FBitmapRect->Assign(Source.FBitmapRect.get());
  FLighting = Source.FLighting;
  FBitmapMode = Source.FBitmapMode;
  FShadeMode = Source.FShadeMode;
  FFillMode = Source.FFillMode;
}

// The fields are written directly because the setters would fire OnChange. Lighting, tiling, the
// rectangle and the modes keep their last values.
void TdxMaterial::ClearForFrame() {
  FDiffuse = 0;
  FAmbient = 0;
  FBitmap.clear();
  ForgetTexture();
}

void TdxFont::DescribeClass(TClassBuilder<TdxFont>& c) {
  // The IsFamilyStored and IsSizeStored tests compare with Tahoma and 12, the initial values of
  // the fields; change them together.
  c.Property("Family", &TdxFont::Family, &TdxFont::SetFamily).Stored(&TdxFont::IsFamilyStored);
  c.Property("Size", &TdxFont::Size, &TdxFont::SetSize).Stored(&TdxFont::IsSizeStored);
  c.Property("Style", &TdxFont::Style, &TdxFont::SetStyle).NoDefault();
}

void TdxFont::SetSize(float Value) {
  // Apart from NaN the size is not limited, unlike the tile factors.
  if (SameSingle(FSize, Value)) return;
  FSize = Value;
  OnChange(this);
}

void TdxFont::SetFamily(const std::string& Value) {
  if (FFamily == Value) return;
  FFamily = Value;
  OnChange(this);
}

void TdxFont::SetStyle(TdxFontStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  OnChange(this);
}

void TdxFont::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TdxFont*>(Source)) {
    FFamily = s->FFamily;
    FSize = s->FSize;
    FStyle = s->FStyle;
  } else if (auto* v = dynamic_cast<const TvxFont*>(Source)) {
    FFamily = v->Family();
    FSize = v->Size();
    // Underline and strike-out have no 3D style; the text renderer only knows the four.
    if (v->Style() <= vgFontBoldItalic) FStyle = static_cast<TdxFontStyle>(v->Style());
  } else {
    inherited::Assign(Source);
    return;
  }
  OnChange(this);
}

void TdxFont::Assign(const TPlatformFont& Source) {
  FFamily = Source.Name;
  // The sign of Height is dropped: -16 and 16 both give size 16.
  FSize = std::fabs(static_cast<float>(Source.Height));
  const TPlatformFontStyles s = Source.Style;
  // The sets are compared whole, not tested for single members, so bold together with underline
  // matches no branch.
  if (s.Empty())
    FStyle = dxFontRegular;
  else if (s == TPlatformFontStyles{fsBold})
    FStyle = dxFontBold;
  else if (s == TPlatformFontStyles{fsItalic})
    FStyle = dxFontItalic;
  else if (s == TPlatformFontStyles{fsBold, fsItalic})
    FStyle = dxFontBoldItalic;
  OnChange(this);
}

void TdxFont::AssignTo(TPlatformFont& Dest) const {
  Dest.Name = FFamily;
  // The fraction is lost here: size 12.4 gives Height -12, which reads back as 12.
  Dest.Height = SaturatingRound<int32_t>(-FSize);
  // Indexed by TdxFontStyle, so the entries must follow that enum, and a fifth style would need a
  // fifth entry.
  static const TPlatformFontStyles Styles[] = {{}, {fsBold}, {fsItalic}, {fsBold, fsItalic}};
  Dest.Style = Styles[FStyle];
}

void TdxFont::AssignTo(TPersistent* Dest) const {
  if (auto* v = dynamic_cast<TvxFont*>(Dest)) {
    v->SetFamily(FFamily);
    v->SetSize(FSize);
    v->SetStyle(static_cast<TvxFontStyle>(FStyle));
    return;
  }
  inherited::AssignTo(Dest);
}
