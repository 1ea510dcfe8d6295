#pragma once
// The pictures painting makes for itself (effect pictures, blurred shapes) share one budget of pixels, counted while
// they live, kept between paints or made during one: a small document can ask for any number of large pictures, and
// what painting holds must follow what is shown.
#include <atomic>
#include <cstdint>
#include <utility>

// Half a gigabyte of pixels across every host, room for a few effects on an exported photo; a picture that would
// pass it is not made.
inline constexpr int64_t MaxPaintPicturePixels = int64_t(1) << 27;

inline std::atomic<int64_t>& PaintPicturePixelsInUse() {
  static std::atomic<int64_t> inUse{0};
  return inUse;
}

// The most held at once since the last reset, for measuring what a paint takes.
inline std::atomic<int64_t>& PaintPicturePixelsPeak() {
  static std::atomic<int64_t> peak{0};
  return peak;
}
inline void ResetPaintPicturePixelsPeak() { PaintPicturePixelsPeak() = PaintPicturePixelsInUse().load(); }

// A share of the budget, given back when released or destroyed.
class TPaintPixels {
 public:
  TPaintPixels() = default;
  // Takes APixels when they fit beside what is held already; Held tells whether they did.
  static TPaintPixels Take(int64_t APixels) {
    TPaintPixels r;
    if (APixels <= 0) return r;
    std::atomic<int64_t>& inUse = PaintPicturePixelsInUse();
    int64_t now = inUse.load();
    do {
      if (APixels > MaxPaintPicturePixels - now) return r;
    } while (!inUse.compare_exchange_weak(now, now + APixels));
    std::atomic<int64_t>& peak = PaintPicturePixelsPeak();
    for (int64_t p = peak.load(); p < now + APixels && !peak.compare_exchange_weak(p, now + APixels);) {
    }
    r.FPixels = APixels;
    return r;
  }
  TPaintPixels(TPaintPixels&& Other) noexcept : FPixels(std::exchange(Other.FPixels, 0)) {}
  TPaintPixels& operator=(TPaintPixels&& Other) noexcept {
    if (this != &Other) {
      Release();
      FPixels = std::exchange(Other.FPixels, 0);
    }
    return *this;
  }
  TPaintPixels(const TPaintPixels&) = delete;
  TPaintPixels& operator=(const TPaintPixels&) = delete;
  ~TPaintPixels() { Release(); }

  bool Held() const { return FPixels > 0; }
  void Release() {
    if (FPixels > 0) PaintPicturePixelsInUse() -= FPixels;
    FPixels = 0;
  }

 private:
  int64_t FPixels = 0;
};
