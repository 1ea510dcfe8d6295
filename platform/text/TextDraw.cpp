/*
 * Borrows the cairo context under a draw context, makes its fill the source between save and
 * restore, and passes the text on.
 */
#include "text/TextDraw.h"

#include "draw/Cairo.h"
#include "text/TextCairo.h"

namespace plat::text {

void FillText(plat::draw::Context& AContext, const Font& AFont, const TextBox& ABox, std::u16string_view AText) {
  cairo_t* cr = plat::draw::NativeContext(AContext);
  if (cr == nullptr || AText.empty()) return;
  cairo_save(cr);
  if (plat::draw::UseFillSource(AContext)) FillTextWithSource(cr, AFont, ABox, AText);
  cairo_restore(cr);
}

}  // namespace plat::text
