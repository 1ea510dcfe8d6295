/*
 * Checks materials and fonts: what they write to a stream, how their setters limit and report
 * changes, where a material finds its texture, and how a 3D font converts to and from other fonts.
 * Streaming needs a component around them, so a small holder publishes one of each and is turned
 * into text. The remaining tests work on bare objects and count change events or compare values
 * directly.
 */
#include "objects/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/TestScene3D.h"
#include "bitmaps/BitmapList.h"
#include "classlib/classlib.h"
#include "objects/BitmapObject.h"
#include "objects/Registry.h"
#include "support/TestFiler.h"

namespace {

using testsupport::TOwned;

// Holds a material and a font as published properties, as 3D shapes do.
class TMaterialHolder : public TComponent {
  DECLARE_CLASS(TMaterialHolder, TComponent)
  static void DescribeClass(TClassBuilder<TMaterialHolder>& c) {
    // The setters copy the given value into the holder's own object and do not replace it, so
    // references returned by the getters stay valid for the holder's lifetime.
    c.Property("Material", &TMaterialHolder::Material, &TMaterialHolder::SetMaterial);
    c.Property("Font", &TMaterialHolder::Font, &TMaterialHolder::SetFont);
  }

 public:
  explicit TMaterialHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TdxMaterial& Material() const { return *FMaterial; }
  void SetMaterial(const TdxMaterial& V) { FMaterial->Assign(&V); }
  TdxFont& Font() const { return *FFont; }
  void SetFont(const TdxFont& V) { FFont->Assign(&V); }

 private:
  std::unique_ptr<TdxMaterial> FMaterial = std::make_unique<TdxMaterial>();
  std::unique_ptr<TdxFont> FFont = std::make_unique<TdxFont>();
};
const TClassInfo& TMaterialHolder::StaticClassInfo() { return ClassInfoOf<TMaterialHolder>("TMaterialHolder"); }

std::string ToText(TComponent& C) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, C);
  // The converter reads from the current position, which is at the end after writing.
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TEST(Material3D, AFreshMaterialStreamsOnlyItsColoursAndTheFontOnlyItsStyle) {
  TOwned<TMaterialHolder> h(new TMaterialHolder(nullptr));
  // The two colours and the font style appear even on an untouched holder, while other properties
  // stay out until they are changed.
  EXPECT_EQ(ToText(*h),
            "object TMaterialHolder\n  Material.Diffuse = '#FF707070'\n  Material.Ambient = '#FF303030'\n"
            "  Font.Style = dxFontRegular\nend\n");
  h->Font().SetFamily("tahoma");
  h->Font().SetSize(12);
  h->Material().SetShadeMode(dxFlat);
  const std::string text = ToText(*h);
  EXPECT_NE(text.find("Font.Family = 'tahoma'"), std::string::npos) << text;
  // Size was set to 12 above and is still left out, unlike the family name.
  EXPECT_EQ(text.find("Font.Size"), std::string::npos) << text;
  EXPECT_NE(text.find("Material.ShadeMode = dxFlat"), std::string::npos) << text;

  RegisterClass(TMaterialHolder::StaticClassInfo());
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), bin;
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  TOwned<TMaterialHolder> back(new TMaterialHolder(nullptr));
  ReadComponentBinary(bin, *back);
  EXPECT_EQ(ToText(*back), text);
}

TEST(Material3D, SettersStoreChangesOnlyAndKeepTilesInRange) {
  TdxMaterial m;
  int changes = 0;
  m.OnChange = [&changes](TPersistent*) { ++changes; };
  // The rows run in order on one material, so each starts from the value the previous one stored.
  // Setting 1 changes nothing, 0 is raised to 0.01, 25 is cut to 10, NAN is ignored and leaves 10,
  // and 0.5 is stored as given. A row that stores nothing new must not raise OnChange.
  const struct {
    float Set, Stored;
    int Changes;
  } tiles[] = {{1, 1, 0}, {0, 0.01f, 1}, {25, 10, 1}, {NAN, 10, 0}, {0.5f, 0.5f, 1}};
  for (const auto& t : tiles) {
    changes = 0;
    m.SetBitmapTileX(t.Set);
    EXPECT_FLOAT_EQ(m.BitmapTileX(), t.Stored) << t.Set;
    EXPECT_EQ(changes, t.Changes) << t.Set;
  }
  changes = 0;
  m.SetDiffuse("#80FF0000");
  EXPECT_EQ(m.DiffuseColor(), 0x80FF0000u);
  m.SetDiffuse("#80FF0000");
  // Two identical assignments give one event.
  EXPECT_EQ(changes, 1);
  m.BitmapRect().SetLeft(3);
  // Editing the rectangle in place does not raise the material's OnChange, so the count is still
  // 1.
  EXPECT_EQ(changes, 1);
}

TEST(Material3D, TheExplicitTextureBeatsTheNameAndIsNotCopied) {
  TOwned<TdxBitmapObject> wood(new TdxBitmapObject(nullptr));
  wood->SetName("Wood");
  TdxBitmap own(2, 2);
  TdxMaterial m;
  // The name is matched without regard to case: the object is called Wood.
  m.SetBitmap("WOOD");
  EXPECT_EQ(m.GetTexture(), &wood->Bitmap());
  m.SetTexture(&own);
  EXPECT_EQ(m.GetTexture(), &own);
  TdxMaterial copy;
  copy.Assign(&m);
  // The copy receives the name but not the explicit pointer, so its GetTexture falls back to the
  // named bitmap.
  EXPECT_EQ(copy.Texture(), nullptr);
  EXPECT_EQ(copy.GetTexture(), &wood->Bitmap());
  m.SetTexture(nullptr);
  EXPECT_EQ(m.GetTexture(), &wood->Bitmap());
  wood.reset();
  // The name is looked up again on each call, so once the bitmap object is gone the result is null
  // and not a stale pointer.
  EXPECT_EQ(m.GetTexture(), nullptr);
  EXPECT_THROW(m.Assign(&own), EConvertError);
}

TEST(Font3D, PlatformAndVectorFontsGiveOnlyTheFourStyles) {
  TdxFont f;
  f.SetStyle(dxFontItalic);
  // A negative height gives its absolute value as the size. Bold with underline matches none of
  // the four styles, so the earlier italic is kept.
  f.Assign(TPlatformFont{"Sans", -16, {fsBold, fsUnderline}});
  EXPECT_EQ(f.Size(), 16);
  EXPECT_EQ(f.Family(), "Sans");
  EXPECT_EQ(f.Style(), dxFontItalic);
  f.Assign(TPlatformFont{"Sans", 9, {fsBold, fsItalic}});
  EXPECT_EQ(f.Style(), dxFontBoldItalic);

  TvxFont v;
  v.SetStyle(vgFontUnderline);
  v.SetSize(20);
  f.Assign(&v);
  EXPECT_EQ(f.Size(), 20);
  EXPECT_EQ(f.Style(), dxFontBoldItalic);  // kept: underline has no 3D style
  v.SetStyle(vgFontBold);
  f.Assign(&v);
  EXPECT_EQ(f.Style(), dxFontBold);

  TPlatformFont out;
  f.SetSize(12.6f);
  f.AssignTo(out);
  // 12.6 is rounded to 13 and written as a negative height.
  EXPECT_EQ(out.Height, -13);
  EXPECT_EQ(out.Style, TPlatformFontStyles{fsBold});
  TvxFont back;
  back.Assign(&f);
  EXPECT_EQ(back.Style(), vgFontBold);
  // Between the 3D and the vector font the size keeps its fraction, unlike the platform font
  // above.
  EXPECT_FLOAT_EQ(back.Size(), 12.6f);
}

}  // namespace
