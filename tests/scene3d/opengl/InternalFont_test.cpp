/*
 * Exercises the cache of font atlases behind GetInternalFont, which returns an entry's index in
 * the caller's vector, or -1 when the atlas would pass the size limit. An entry holds a table of
 * character cells and one square bitmap that they point into. The tests follow when an entry is
 * added, reused, rebuilt or refused, then check the cells and pixels of the atlas itself. They
 * need the vector modules installed first.
 */
#include "opengl/InternalFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "OpenGLFixtures.h"

namespace {

std::unique_ptr<TdxFont> NewFont(const std::string& Family, float Size, TdxFontStyle Style = dxFontRegular) {
  auto F = std::make_unique<TdxFont>();
  F->SetFamily(Family);
  F->SetSize(Size);
  F->SetStyle(Style);
  return F;
}

// The table also has entries for characters nobody asked for, so its size says more than the
// number in use; Used adds 1 or 0.
int UsedCount(const TdxInternalFont& E) {
  int N = 0;
  for (const TCharCoord& C : E.Characters) N += C.Used;
  return N;
}

TEST(InternalFont, NewCharacters_RebuildTheAtlasAndKnownOnesDoNot) {
  InstallVectorModules();
  std::vector<TdxInternalFont> Fonts;
  const auto Font = NewFont("DejaVu Sans", 12);
  ASSERT_EQ(GetInternalFont(Fonts, u"Hello", *Font, 4096), 0);
  // A new entry starts with the 96 codes from 32 to 127, whatever the text asks for.
  EXPECT_EQ(Fonts[0].Characters.size(), 96u);
  EXPECT_EQ(UsedCount(Fonts[0]), 96);
  ASSERT_TRUE(Fonts[0].Atlas);
  EXPECT_EQ(Fonts[0].Atlas->Width(), Fonts[0].Atlas->Height());
  EXPECT_TRUE(Fonts[0].Atlas->TextureDirty());

  ASSERT_EQ(GetInternalFont(Fonts, u"caf\u00E9", *Font, 4096), 0);
  // The table is indexed by code minus 32 and grows to the highest code: 0xE9 is 233, index 201,
  // hence 202 entries. Only that one is newly used, so the count goes from 96 to 97.
  EXPECT_EQ(Fonts[0].Characters.size(), 202u);
  EXPECT_EQ(UsedCount(Fonts[0]), 97);
  EXPECT_GT(Fonts[0].Characters[0xE9 - 32].Right, Fonts[0].Characters[0xE9 - 32].Left);

  // Known characters: the same atlas, still as the canvas last uploaded it.
  const TdxBitmap* Atlas = Fonts[0].Atlas.get();
  // Clearing the flag by hand stands for an upload; a rebuild would set it again, so it must still
  // be clear after the next call.
  Fonts[0].Atlas->SetTextureDirty(false);
  ASSERT_EQ(GetInternalFont(Fonts, u"Hello", *Font, 4096), 0);
  EXPECT_EQ(Fonts[0].Atlas.get(), Atlas);
  EXPECT_FALSE(Fonts[0].Atlas->TextureDirty());
  EXPECT_EQ(Fonts.size(), 1u);
}

TEST(InternalFont, Entries_MatchFamilyWithoutCaseButSizeAndStyleExactly) {
  InstallVectorModules();
  std::vector<TdxInternalFont> Fonts;
  struct Case {
    const char* Family;
    float Size;
    TdxFontStyle Style;
    // Position in Fonts after this row's call. The rows share one vector, so their order matters:
    // a new key is appended, a known one returns its earlier index.
    int Index;
  } Cases[] = {
      {"DejaVu Sans", 12, dxFontRegular, 0},    {"dejavu SANS", 12, dxFontRegular, 0},
      {"DejaVu Sans", 12.5f, dxFontRegular, 1}, {"DejaVu Sans", 12, dxFontBold, 2},
      {"DejaVu Sans", 12, dxFontBoldItalic, 3},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetInternalFont(Fonts, u"A", *NewFont(C.Family, C.Size, C.Style), 4096), C.Index) << C.Family;
  EXPECT_EQ(Fonts.size(), 4u);
}

TEST(InternalFont, Atlas_IsWhiteWithCoverageAlphaAndHoldsEveryCell) {
  InstallVectorModules();
  // The last three: character sets whose last row starts inside the atlas but would end past its edge.
  struct Case {
    float Size;
    int Extra;  // characters from U+00C0 on, beyond the first 96
  } Cases[] = {{7, 0}, {12, 0}, {17, 5}, {40, 0}, {28, 15}, {29, 12}, {26, 36}};
  for (const auto [Size, Extra] : Cases) {
    std::u16string Text;
    // An Extra of 15 gives U+00C0 to U+00CE, so 111 characters need a cell; 0 leaves the text
    // empty and only the first 96 are drawn.
    for (int I = 0; I < Extra; ++I) Text += char16_t(0xC0 + I);
    std::vector<TdxInternalFont> Fonts;
    ASSERT_EQ(GetInternalFont(Fonts, Text, *NewFont("DejaVu Sans", Size), 8192), 0);
    const TdxInternalFont& E = Fonts[0];
    const float Side = float(E.Atlas->Width());
    for (const TCharCoord& C : E.Characters) {
      // Codes between 127 and U+00C0 have entries but no cell.
      if (!C.Used) continue;
      ASSERT_LE(C.Right, Side) << Size;
      // One pixel row below each cell must still lie inside the atlas.
      ASSERT_LE(C.Bottom + 1, Side) << Size;
      EXPECT_EQ(C.Bottom - C.Top, std::trunc(Size));
    }
    int Inked = 0;
    for (int Y = 0; Y < E.Atlas->Height(); ++Y)
      for (int X = 0; X < E.Atlas->Width(); ++X) {
        const uint32_t P = E.Atlas->Scanline(Y)[X];
        if (P == 0) continue;
        ++Inked;
        // Coverage sits in alpha alone. Premultiplied white at half coverage would read 0x80808080
        // and fail here.
        ASSERT_EQ(P & 0xFFFFFFu, 0xFFFFFFu) << "not premultiplied, white";
      }
    EXPECT_GT(Inked, 0);
  }
}

TEST(InternalFont, AtlasBeyondTheLimit_IsNotBuilt) {
  InstallVectorModules();
  std::vector<TdxInternalFont> Fonts;
  // Only two rows of 30-pixel cells fit into 64 pixels, far too few for 96 characters.
  EXPECT_EQ(GetInternalFont(Fonts, u"A", *NewFont("DejaVu Sans", 30), 64), -1);
  EXPECT_TRUE(Fonts.empty());
  ASSERT_EQ(GetInternalFont(Fonts, u"A", *NewFont("DejaVu Sans", 30), 4096), 0);
  // A new character that would need a larger atlas leaves the entry as it was.
  const size_t Before = Fonts[0].Characters.size();
  // U+00E9 lies beyond the first 96 entries and forces a rebuild, while half the present side is a
  // limit even the existing atlas exceeds.
  EXPECT_EQ(GetInternalFont(Fonts, u"\u00E9", *NewFont("DejaVu Sans", 30), Fonts[0].Atlas->Width() / 2), -1);
  EXPECT_EQ(Fonts[0].Characters.size(), Before);
}

}  // namespace
