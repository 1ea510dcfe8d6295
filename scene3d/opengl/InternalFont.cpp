/*
 * Finds or makes the glyph atlas for a font and a text. GetInternalFont looks for an entry of the
 * same family, size and style, marks the text's characters in it, and has BuildAtlas lay out and
 * draw the whole set again when one is new. The work is done on a separate entry that replaces or
 * joins the list once the atlas is complete.
 */
#include "opengl/InternalFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"

namespace {

constexpr int32_t FirstAtlasSide = 64;

// Ignores case for A to Z; other bytes must match exactly. The sizes are compared first because
// std::equal reads as many characters from B as A has.
bool SameFamily(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
           return Lower(X) == Lower(Y);
         });
}

// Marks the text's characters; true when one was not marked before.
bool MarkCharacters(std::vector<TCharCoord>& Chars, std::u16string_view AText) {
  bool added = false;
  for (char16_t c : AText) {
    // Codes below 32 have no slot, and subtracting 32 would wrap round to a huge index. 'A' (65)
    // goes to slot 33; slots that resize adds on the way stay unused.
    if (c < 32) continue;
    const size_t index = size_t(c) - 32;
    if (Chars.size() <= index) Chars.resize(index + 1);
    if (Chars[index].Used == 0) {
      Chars[index].Used = 1;
      added = true;
    }
  }
  return added;
}

// A lone surrogate half is no character of its own: it shows as the replacement character.
std::u16string GlyphText(size_t Index) {
  const char16_t c = char16_t(Index + 32);
  return std::u16string(1, c >= 0xD800 && c <= 0xDFFF ? char16_t(0xFFFD) : c);
}

void SetCanvasFont(TvxCanvas& C, const TdxFont& AFont) {
  TvxFont& f = C.Font();
  f.SetFamily(AFont.Family());
  f.SetSize(AFont.Size());
  static const TvxFontStyle Styles[] = {vgFontRegular, vgFontBold, vgFontItalic, vgFontBoldItalic};
  // The style's numeric value is the index, so the table's order must follow TdxFontStyle.
  f.SetStyle(Styles[AFont.Style()]);
  C.FontChanged(&f);
}

// Lays the marked characters out and draws them; false when the atlas would exceed AMaxSide.
bool BuildAtlas(TdxInternalFont& Entry, const TdxFont& AFont, int32_t AMaxSide) {
  TvxBitmap measureBitmap(1, 1);
  TvxCanvas* measure = measureBitmap.Canvas();
  if (!measure) return false;
  SetCanvasFont(*measure, AFont);
  const float lh = std::trunc(AFont.Size());
  std::vector<float> advances(Entry.Characters.size(), 0);
  for (size_t i = 0; i < Entry.Characters.size(); ++i)
    if (Entry.Characters[i].Used) advances[i] = measure->TextWidth(GlyphText(i));

  // Measuring: the atlas doubles while the last row's bottom, not its top, passes the edge.
  int32_t side = FirstAtlasSide;
  for (;;) {
    // Sides run 64, 128, 256 and so on, so with a limit of 100 only 64 is tried.
    if (side > AMaxSide) return false;
    float x = 0, y = 0;
    bool fits = true;
    for (size_t i = 0; i < Entry.Characters.size() && fits; ++i) {
      if (!Entry.Characters[i].Used) continue;
      // Measuring reserves one pixel more per character and per row than drawing uses, so the
      // drawn cells end no lower than the measured rows. With an advance of 8 and lh 12 it counts
      // 10 and 14 where drawing steps 9 and 13; four such rows (56) fit a side of 64, a fifth (70)
      // doubles it.
      const float w = advances[i] + 2;
      if (x + w + 1 > float(side)) {
        x = 0;
        y += lh + 2;
      }
      x += std::round(w);
      fits = y + lh + 2 <= float(side);
    }
    if (fits) break;
    side *= 2;
  }

  TvxBitmap picture(side, side);
  TvxCanvas* canvas = picture.Canvas();
  if (!canvas) return false;
  SetCanvasFont(*canvas, AFont);
  // White on opaque black makes a pixel's low byte its coverage, which the conversion below relies
  // on.
  canvas->Fill().SetColorValue(0xFF000000u);
  canvas->FillRect(MakeRect(-1, -1, 10000, 10000), 0, 0, AllCorners, 1);
  canvas->Fill().SetColorValue(0xFFFFFFFFu);
  float x = 1, y = 1;
  for (size_t i = 0; i < Entry.Characters.size(); ++i) {
    TCharCoord& cell = Entry.Characters[i];
    if (!cell.Used) continue;
    const float w = std::round(advances[i]);
    if (x + 2 + w > float(side)) {
      x = 1;
      y += lh + 1;
    }
    // The line's bottom (baseline plus descent) sits at row y + lh + 1.5, so the glyph fills its cell.
    const float bottom = y + lh + 1.5f;
    const TvxRect box = MakeRect(x, bottom - 4 * lh - 4, x + w + lh + 2, bottom);
    canvas->FillText(box, box, GlyphText(i), false, 1, vgTextAlignNear, vgTextAlignFar);
    cell.Left = x;
    cell.Top = y;
    cell.Right = x + w;
    cell.Bottom = y + lh;
    cell.Before = cell.After = 0;
    x += w + 1;
  }

  // White text on black becomes white glyphs whose alpha is their coverage, unpremultiplied.
  auto atlas = std::make_unique<TdxBitmap>(side, side);
  uint32_t* bits = nullptr;
  if (!atlas->MapBits(bits, true)) return false;
  const uint32_t* source = picture.Bits();
  for (size_t i = 0, n = size_t(side) * size_t(side); i < n; ++i) {
    const uint32_t coverage = source[i] & 0xFF;
    // 0xFF808080 becomes 0x80FFFFFF, and plain black becomes 0.
    bits[i] = source[i] == 0 || coverage == 0 ? 0 : (coverage << 24) | 0x00FFFFFFu;
  }
  atlas->UnmapBits();
  Entry.Atlas = std::move(atlas);
  return true;
}

}  // namespace

int GetInternalFont(std::vector<TdxInternalFont>& AFonts, std::u16string_view AText, const TdxFont& AFont,
                    int32_t AMaxTextureSize) {
  int found = -1;
  for (size_t i = 0; i < AFonts.size() && found < 0; ++i)
    if (SameFamily(AFonts[i].Family, AFont.Family()) && AFonts[i].Size == AFont.Size() &&
        AFonts[i].Style == AFont.Style())
      found = int(i);

  TdxInternalFont entry;
  if (found >= 0) {
    // Marks a copy: if the new atlas cannot be built, the cached entry still matches its old one.
    std::vector<TCharCoord> chars = AFonts[size_t(found)].Characters;
    if (chars.empty() || !MarkCharacters(chars, AText)) return found;
    entry.Family = AFonts[size_t(found)].Family;
    entry.Size = AFonts[size_t(found)].Size;
    entry.Style = AFonts[size_t(found)].Style;
    entry.Characters = std::move(chars);
  } else {
    entry.Family = AFont.Family();
    entry.Size = AFont.Size();
    entry.Style = AFont.Style();
    // Codes 32 to 127 are drawn from the start, so plain ASCII text never causes a rebuild.
    entry.Characters.resize(96);
    for (TCharCoord& c : entry.Characters) c.Used = 1;
    MarkCharacters(entry.Characters, AText);
  }
  if (!BuildAtlas(entry, AFont, AMaxTextureSize)) return -1;
  if (found >= 0) {
    // The index stays valid, but the old atlas is destroyed and cells may have moved, so neither
    // may be held across a call.
    AFonts[size_t(found)] = std::move(entry);
    return found;
  }
  AFonts.push_back(std::move(entry));
  return int(AFonts.size()) - 1;
}
