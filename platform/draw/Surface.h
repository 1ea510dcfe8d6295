#pragma once
// A drawable image over pixels the caller owns: one uint32_t 0xAARRGGBB premultiplied per pixel, rows top to
// bottom, exactly 4 × Width bytes each. Drawing writes straight into that memory; nothing is copied.
#include <cstdint>
#include <memory>

namespace plat::draw {

// The largest side cairo draws into or reads in one piece. Larger images (up to MaxImageSide) can still be drawn
// from, in pieces; nothing draws into them.
inline constexpr int MaxTargetSide = 32767;
inline constexpr int MaxImageSide = 65535;

class Surface {
 public:
  // An invalid surface: contexts over it draw nothing.
  Surface() = default;
  // Pixels must stay alive and unmoved while any copy of this surface or a context over it exists. Sizes ≤ 0 or
  // above MaxImageSide give an invalid surface; above MaxTargetSide a surface is only a source for DrawImage.
  Surface(uint32_t* Pixels, int Width, int Height);

  // Copies share one surface, so several contexts can draw into the same pixels.
  Surface(const Surface&) = default;
  Surface& operator=(const Surface&) = default;
  Surface(Surface&&) noexcept = default;
  Surface& operator=(Surface&&) noexcept = default;
  ~Surface();

  bool Valid() const;
  // Whether a context can draw into it, or a fill take it as a pattern: valid and within MaxTargetSide.
  bool IsTarget() const;
  int Width() const;
  int Height() const;
  uint32_t* Pixels() const;

  // Call before reading or writing the pixels directly, and MarkDirty after writing them.
  void Flush() const;
  void MarkDirty() const;

  // Sets every pixel x in [Left, Right), y in [Top, Bottom) to Value exactly as given (no premultiplying);
  // the rectangle is cut to the surface.
  void StorePixels(int Left, int Top, int Right, int Bottom, uint32_t Value) const;

  // Call before the pixels are freed or moved: every copy of this surface turns invalid, and contexts and sources
  // over it stop touching the memory (they draw nothing) however long they live on.
  void Detach() const;

  struct Impl;

 private:
  friend struct Access;
  std::shared_ptr<Impl> FImpl;
};

}  // namespace plat::draw
