#pragma once
// The glyph cache of a GL canvas: per font, one atlas bitmap holding every character asked for so far, white with
// the glyph's coverage as alpha (not premultiplied), and each character's cell in it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "objects/Material.h"

struct TCharCoord {
  int32_t Used = 0;
  // The cell in atlas pixels, first row at the top.
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Before = 0, After = 0;
};

struct TdxInternalFont {
  std::string Family;
  float Size = 0;
  TdxFontStyle Style = dxFontRegular;
  // Index = character code - 32.
  std::vector<TCharCoord> Characters;
  std::unique_ptr<TdxBitmap> Atlas;
};

// The index of the entry of AFont holding every character of AText, building or rebuilding its atlas when a
// character is new; -1, with AFonts unchanged, when the atlas would need a side above AMaxTextureSize or no
// vector canvas is installed to draw glyphs with.
int GetInternalFont(std::vector<TdxInternalFont>& AFonts, std::u16string_view AText, const TdxFont& AFont,
                    int32_t AMaxTextureSize);
