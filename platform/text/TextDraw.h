#pragma once
// Text drawn into a context of the draw layer, for the engine's canvas, which never sees cairo.
#include <string_view>

#include "draw/Context.h"
#include "text/Text.h"

namespace plat::text {

// FillText painted with the context's fill source (colour, gradient or image) under its matrix and clip; nothing
// when that source paints nothing. The context's state is left as it was found.
void FillText(plat::draw::Context& AContext, const Font& AFont, const TextBox& ABox, std::u16string_view AText);

}  // namespace plat::text
