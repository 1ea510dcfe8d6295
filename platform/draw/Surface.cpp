/*
 * Wraps caller-owned pixels in a cairo surface held by a shared Impl, so copies see the same
 * memory and the same detachment. An image with a side beyond MaxTargetSide gets pixels but no
 * Native, which makes it valid yet not a target. Direct writes flush cairo first and mark the area
 * dirty afterwards.
 */
#include "draw/Surface.h"

#include <algorithm>

#include "draw/Draw_p.h"

namespace plat::draw {

Surface::Impl::~Impl() {
  if (Native) cairo_surface_destroy(Native);
}

Surface::Surface(uint32_t* Pixels, int Width, int Height) {
  if (!Pixels || Width <= 0 || Height <= 0 || Width > MaxImageSide || Height > MaxImageSide) return;
  auto impl = std::make_shared<Impl>();
  if (Width <= MaxTargetSide && Height <= MaxTargetSide) {
    impl->Native = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels), CAIRO_FORMAT_ARGB32,
                                                       Width, Height, Width * 4);
    // FImpl is still unset here, so a cairo failure leaves the surface invalid, and Impl's
    // destructor releases the failed Native.
    if (cairo_surface_status(impl->Native) != CAIRO_STATUS_SUCCESS) return;
  }
  impl->Pixels = Pixels;
  impl->Width = Width;
  impl->Height = Height;
  FImpl = std::move(impl);
}

Surface::~Surface() = default;

bool Surface::Valid() const { return FImpl && FImpl->Pixels; }
bool Surface::IsTarget() const { return Valid() && FImpl->Native; }

void Surface::Detach() const {
  if (!Valid()) return;
  // Pending drawing must land while the memory still exists; clearing the shared fields then
  // invalidates every copy.
  if (FImpl->Native) cairo_surface_flush(FImpl->Native);
  FImpl->Pixels = nullptr;
  FImpl->Width = 0;
  FImpl->Height = 0;
}

int Surface::Width() const { return FImpl ? FImpl->Width : 0; }
int Surface::Height() const { return FImpl ? FImpl->Height : 0; }
uint32_t* Surface::Pixels() const { return FImpl ? FImpl->Pixels : nullptr; }

void Surface::Flush() const {
  if (IsTarget()) cairo_surface_flush(FImpl->Native);
}

void Surface::MarkDirty() const {
  if (IsTarget()) cairo_surface_mark_dirty(FImpl->Native);
}

void Surface::StorePixels(int Left, int Top, int Right, int Bottom, uint32_t Value) const {
  if (!Valid()) return;
  Left = std::max(Left, 0);
  Top = std::max(Top, 0);
  Right = std::min(Right, FImpl->Width);
  Bottom = std::min(Bottom, FImpl->Height);
  // With Width 100, Left 120 and Right 130 become 120 and 100; std::fill must not get such a
  // reversed range.
  if (Left >= Right || Top >= Bottom) return;
  if (FImpl->Native) cairo_surface_flush(FImpl->Native);
  for (int y = Top; y < Bottom; ++y) {
    // The cast precedes the product: row 40000 at width 65535 starts at pixel 2621400000, beyond a
    // 32-bit int.
    uint32_t* row = FImpl->Pixels + static_cast<size_t>(y) * FImpl->Width;
    std::fill(row + Left, row + Right, Value);
  }
  if (FImpl->Native) cairo_surface_mark_dirty_rectangle(FImpl->Native, Left, Top, Right - Left, Bottom - Top);
}

}  // namespace plat::draw
