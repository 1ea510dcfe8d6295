#pragma once
// The cairo side of the text layer, for platform/ code only: the draw layer hands its context over through these.
#include <cairo.h>

#include "text/Text.h"

namespace plat::text {

inline Target* AsTarget(cairo_t* Cr) { return reinterpret_cast<Target*>(Cr); }
inline cairo_t* AsCairo(Target* ATarget) { return reinterpret_cast<cairo_t*>(ATarget); }

// FillText with Cr's current source as the paint, so a fill set up by the draw layer (solid, gradient, bitmap)
// colours the text. Cr's state is left as it was found; its current path is cleared.
void FillTextWithSource(cairo_t* Cr, const Font& AFont, const TextBox& ABox, std::u16string_view AText);

}  // namespace plat::text
