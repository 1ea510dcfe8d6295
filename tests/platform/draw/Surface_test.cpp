/*
 * Checks how a surface relates to the caller's pixel memory: which sizes it takes, that drawing
 * and direct stores land in that memory, and that copies, contexts and fill sources share it. The
 * caller owns the pixels throughout, so they must stay alive until the last user is gone or Detach
 * has cut all of them off. Where a test reads or writes the memory directly, Flush comes before
 * and MarkDirty after a direct write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "PixelCanvas.h"

using namespace plat::draw;
using namespace drawtest;

TEST(Surface, UnusableSizes_GiveInvalidSurfacesThatDrawNothing) {
  uint32_t pixel = 0x12345678;
  struct Case {
    uint32_t* Pixels;
    int W, H;
  } cases[] = {{nullptr, 4, 4},    {&pixel, 0, 1},     {&pixel, 1, -3},
               {&pixel, 70000, 1}, {&pixel, 1, 70000}, {&pixel, std::numeric_limits<int>::max(), 1}};
  // All the drawing calls must do nothing, not fail: the sizes claim far more than the single word
  // behind them, and that word is compared at the end.
  for (const Case& c : cases) {
    Surface s(c.Pixels, c.W, c.H);
    EXPECT_FALSE(s.Valid()) << c.W << "x" << c.H;
    Context ctx(s);
    EXPECT_FALSE(ctx.Valid());
    ctx.SetFillColor(Red_);
    ctx.AddRect({0, 0, 1, 1});
    ctx.Fill();
    ctx.DrawImage(s, {0, 0, 1, 1}, {0, 0, 1, 1}, 1, ImageQuality::Smooth);
    s.StorePixels(0, 0, 1, 1, 0);
    EXPECT_FALSE(ctx.Restore());
  }
  EXPECT_EQ(pixel, 0x12345678u);
}

// Bitmaps go up to 65535 a side, cairo to 32767: a larger surface is a picture to draw from, never a target.
TEST(Surface, BeyondTheTargetLimit_IsOnlyASourceOfDrawImage) {
  // Either side alone beyond 32767 is enough to rule out drawing into the surface.
  for (auto [w, h] : {std::pair{40000, 2}, std::pair{2, 40000}}) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF00FF00u);
    Surface big(pixels.data(), w, h);
    EXPECT_TRUE(big.Valid());
    EXPECT_FALSE(big.IsTarget());
    Context into(big);
    EXPECT_FALSE(into.Valid());
    into.SetFillColor(Red_);
    into.AddRect({0, 0, 2, 2});
    into.Fill();
    // Storing pixels directly still works where a context does not.
    big.StorePixels(0, 0, 1, 1, 0xFF0000FFu);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[1], 0xFF00FF00u);
    PixelCanvas c(4, 4);
    c.Ctx.DrawImage(big, {0, 0, double(w), double(h)}, {0, 0, 4, 4}, 1, ImageQuality::Smooth);
    // Pixel (2, 2) samples the far half of the long side, well away from the one blue pixel stored
    // at the start.
    EXPECT_EQ(c.At(2, 2), 0xFF00FF00u) << w << "x" << h;
  }
}

TEST(Surface, Drawing_LandsInTheCallersOwnMemory) {
  PixelCanvas c(8, 4);
  EXPECT_EQ(c.Target.Pixels(), c.Pixels.data());
  c.Ctx.SetFillColor(Red_);
  // Right and bottom are exclusive, so this is the single pixel x = 2, y = 1, at index 1 * 8 + 2 =
  // 10.
  c.FillRect({2, 1, 3, 2});
  c.Target.Flush();
  EXPECT_EQ(c.Pixels[1 * 8 + 2], 0xFFFF0000u);
  // Memory order on little-endian is B, G, R, A.
  unsigned char bytes[4];
  std::memcpy(bytes, &c.Pixels[1 * 8 + 2], 4);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST(Surface, StorePixels_StoresTheWordUnchangedAndCutsToTheSurface) {
  PixelCanvas c(8, 5, 0xFF000000);
  // Full red with alpha 0 is no valid premultiplied colour, so blending or converting it would
  // show. Columns -5 to 10 are cut to 0 to 7, and rows 2 and 3 are written.
  c.Target.StorePixels(-5, 2, 10, 4, 0x00FF0000);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.At(x, y), (y == 2 || y == 3) ? 0x00FF0000u : 0xFF000000u) << x << "," << y;
  c.Target.StorePixels(6, 4, 2, 5, 0);  // empty: right before left
  EXPECT_EQ(c.At(4, 4), 0xFF000000u);
}

TEST(Surface, Copies_ShareThePixelsAndOutliveTheOriginal) {
  std::vector<uint32_t> pixels(16, 0);
  // Starts on an empty surface so that it can be assigned in the block below and still draw after
  // every Surface there is gone.
  Context second{Surface()};
  {
    Surface s(pixels.data(), 4, 4);
    Surface copy = s;
    Context first(copy);
    first.SetFillColor(Green_);
    first.AddRect({0, 0, 1, 1});
    first.Fill();
    second = Context(s);
  }
  second.SetFillColor(Blue_);
  second.AddRect({3, 3, 4, 4});
  second.Fill();
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  EXPECT_EQ(pixels[15], 0xFF0000FFu);
}

TEST(Surface, DirectWritesMarkedDirty_AreWhatLaterDrawsRead) {
  std::vector<uint32_t> image(4, 0xFFFF0000);
  Surface src(image.data(), 2, 2);
  PixelCanvas c(4, 4);
  // Set before the image changes: the fill below must read the pixels as they are when it draws,
  // not as they were here.
  c.Ctx.SetFillImage(src, ImageFill::Stretch, {0, 0, 4, 4}, ImageQuality::Nearest);
  src.Flush();
  std::fill(image.begin(), image.end(), 0xFF0000FF);
  src.MarkDirty();
  c.FillRect({0, 0, 4, 4});
  EXPECT_EQ(c.At(1, 1), 0xFF0000FFu);
}

TEST(Surface, Detach_StopsEveryCopyContextAndSourceFromTouchingFreedPixels) {
  auto target = std::make_unique<uint32_t[]>(16);
  auto image = std::make_unique<uint32_t[]>(4);
  std::fill_n(image.get(), 4, 0xFFFF0000);
  Surface t(target.get(), 4, 4), i(image.get(), 2, 2);
  Context ctx(t);
  PixelCanvas other(4, 4);
  other.Ctx.SetFillImage(i, ImageFill::Stretch, {0, 0, 4, 4});

  Surface copy = t;
  // Detaching one copy is enough: t and the context made from it lose the pixels too. Both
  // detaches must come before the memory is freed.
  copy.Detach();
  i.Detach();
  target.reset();  // with the sanitizer on, any later touch of these pixels fails the test
  image.reset();

  EXPECT_FALSE(t.Valid());
  EXPECT_FALSE(ctx.Valid());
  EXPECT_EQ(t.Pixels(), nullptr);
  ctx.SetFillColor(Red_);
  ctx.AddRect({0, 0, 4, 4});
  ctx.Fill();
  ctx.ClearRect({0, 0, 4, 4});
  t.StorePixels(0, 0, 4, 4, 0);
  t.Flush();
  // This canvas is still a valid target; only its fill image is gone, so the fill paints nothing
  // and the pixel keeps its initial 0.
  other.FillRect({0, 0, 4, 4});
  other.Ctx.DrawImage(i, {0, 0, 2, 2}, {0, 0, 4, 4}, 1, ImageQuality::Nearest);
  EXPECT_EQ(other.At(1, 1), 0u);
  EXPECT_FALSE(ctx.Restore());
}
