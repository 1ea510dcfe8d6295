/*
 * Checks the font value through what a caller can see: the text of its stored properties, its
 * change notifications, and its conversion to and from the platform font. The change counter is
 * attached just before the calls under test, so setup changes do not enter the count. Both
 * conversions are driven by case tables, with a fresh font for each row.
 */
#include "foundation/Font.h"

#include <gtest/gtest.h>

#include <limits>

#include "ValueFixtures.h"
#include "support/TestFiler.h"

namespace {

using testsupport::StreamProperties;
using testsupport::StreamText;

TEST(Font, StoresOnlyWhatDiffersFromTahoma11Regular) {
  TvxFont f;
  EXPECT_EQ(f.Family(), "Tahoma");
  EXPECT_EQ(f.Size(), 11);
  EXPECT_EQ(f.Style(), vgFontRegular);
  EXPECT_EQ(StreamText(StreamProperties(f)), "");
  f.SetSize(12.5f);
  f.SetStyle(vgFontBoldItalic);
  EXPECT_EQ(StreamText(StreamProperties(f)), "Size = 12.5\nStyle = vgFontBoldItalic\n");
}

// Setting a value that is already held raises no change, while a difference in letter case alone
// counts as one. The family must then be written out too, or loading would bring back the default
// spelling.
TEST(Font, FamilyIsComparedWithCase) {
  TvxFont f;
  TChangeCounter changes;
  changes.Watch(f.OnChanged);
  f.SetFamily("Tahoma");
  f.SetSize(11);
  f.SetStyle(vgFontRegular);
  EXPECT_EQ(changes.Count, 0);
  f.SetFamily("tahoma");
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(StreamText(StreamProperties(f)), "Family = 'tahoma'\n");
  TvxFont back;
  testsupport::LoadStreamProperties(back, StreamProperties(f));
  EXPECT_EQ(back.Family(), "tahoma");
}

TEST(Font, TakesSizeAndStyleFromThePlatformFont) {
  struct Case {
    int32_t Height;
    TPlatformFontStyles Style;
    float Size;
    TvxFontStyle Expected;
  };
  const Case cases[] = {
      {-13, {fsBold}, 13, vgFontBold},
      {13, {}, 13, vgFontRegular},
      {-9, {fsItalic}, 9, vgFontItalic},
      {-20, {fsBold, fsItalic}, 20, vgFontBoldItalic},
      // Underline or strike-out has no style value of its own: the style stays as it was.
      {-10, {fsBold, fsUnderline}, 10, vgFontStrikeout},
      {-10, {fsStrikeOut}, 10, vgFontStrikeout},
      {std::numeric_limits<int32_t>::min(), {}, 2147483648.0f, vgFontRegular},
  };
  for (const Case& c : cases) {
    TvxFont f;
    // Starts from a style that no mapped row expects, so a style left alone can be told from one
    // reset to regular.
    f.SetStyle(vgFontStrikeout);
    TChangeCounter changes;
    changes.Watch(f.OnChanged);
    // The sign of the height is dropped, so -13 and 13 both give size 13. The lowest int32_t has
    // no positive counterpart in 32 bits, so its magnitude needs a wider type.
    f.Assign(TPlatformFont{"DejaVu Sans", c.Height, c.Style});
    EXPECT_EQ(changes.Count, 1);
    EXPECT_EQ(f.Family(), "DejaVu Sans");
    EXPECT_EQ(f.Size(), c.Size) << c.Height;
    EXPECT_EQ(f.Style(), c.Expected) << c.Height;
  }
}

TEST(Font, GivesThePlatformFontANegativeHeightRoundedHalfToEven) {
  struct Case {
    float Size;
    TvxFontStyle Style;
    int32_t Height;
    TPlatformFontStyles Expected;
  };
  const Case cases[] = {
      {12.5f, vgFontRegular, -12, {}},
      {13.5f, vgFontBold, -14, {fsBold}},
      {11, vgFontItalic, -11, {fsItalic}},
      {0.4f, vgFontBoldItalic, 0, {fsBold, fsItalic}},
      {8, vgFontUnderline, -8, {fsStrikeOut}},  // left as it was
      {1e20f, vgFontRegular, std::numeric_limits<int32_t>::min(), {}},
      {std::numeric_limits<float>::quiet_NaN(), vgFontRegular, -11, {}},  // a NaN size is never stored
  };
  for (const Case& c : cases) {
    TvxFont f;
    f.SetSize(c.Size);
    f.SetStyle(c.Style);
    // Height and style are preset so that the test shows which fields AssignTo overwrites. Sizes
    // 12.5 and 13.5 go to the even 12 and 14, and 1e20 saturates.
    TPlatformFont p{"x", 99, {fsStrikeOut}};
    f.AssignTo(p);
    EXPECT_EQ(p.Name, "Tahoma");
    EXPECT_EQ(p.Height, c.Height) << c.Size;
    EXPECT_EQ(p.Style, c.Expected) << c.Size;
  }
}

TEST(Font, AssignsFromAFontOnceAndRefusesOtherClasses) {
  TvxFont a, b;
  a.SetFamily("DejaVu Serif");
  a.SetSize(30);
  a.SetStyle(vgFontItalic);
  TChangeCounter changes;
  changes.Watch(b.OnChanged);
  // Three properties change here, yet the listener hears of it once.
  b.Assign(&a);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(b.Family(), "DejaVu Serif");
  EXPECT_EQ(b.Size(), 30);
  EXPECT_EQ(b.Style(), vgFontItalic);
  TvxBounds other;
  EXPECT_THROW(b.Assign(&other), EConvertError);
}

}  // namespace
