/*
 * Checks how TvxBitmap keeps, changes, shares, streams and releases its 32-bit premultiplied
 * pixels. Most tests write known pixels with SetPixels, run an operation and compare what Pixels
 * copies out with literal values, while a TChangeCounter tells how often OnChange fired. The codec
 * and the default canvas class are process-wide state: a codec is installed for a scope, and a
 * test that sets a canvas class puts it back at its end. This matters because one test starts by
 * requiring that no codec is installed, and another that there is no canvas class.
 */
#include "foundation/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ValueFixtures.h"
#include "foundation/Canvas.h"
#include "foundation/CanvasQuartz.h"
#include "support/OnCpus.h"
#include "support/PixelCompare.h"
#include "support/TempDir.h"
#include "support/TestFiler.h"
#include "support/TestFilter.h"
#include "support/VariedBitmap.h"

namespace {

using testsupport::TRecordingFiler;
using testsupport::TTestFilter;
using testsupport::TTestFilterScope;

// Alpha is the top byte. As these are opaque, premultiplying leaves them as they are, so they
// serve both as colours and as expected pixels.
constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF;

// Gives a copy, which stays valid after the bitmap is resized or written. A bitmap without pixels
// has null Bits() and gives an empty vector.
std::vector<uint32_t> Pixels(const TvxBitmap& B) {
  if (!B.Bits()) return {};
  return std::vector<uint32_t>(B.Bits(), B.Bits() + size_t(B.Width()) * size_t(B.Height()));
}

// The size is checked before the copy, which would otherwise run past the storage. A mismatch
// fails the test but returns from this helper only, so the caller goes on.
void SetPixels(TvxBitmap& B, const std::vector<uint32_t>& P) {
  ASSERT_EQ(P.size(), size_t(B.Width()) * size_t(B.Height()));
  std::copy(P.begin(), P.end(), B.Bits());
}

// A bitmap that never decoded: 0 x 0 and without pixels.
std::unique_ptr<TvxBitmap> EmptyBitmap() {
  // Decoding these three bytes fails and leaves 0 x 0, which the sized constructor can't give
  // because it raises each side to at least 1. The codec scope ends on return, so a caller that
  // needs a codec opens its own afterwards.
  TTestFilterScope codec;
  TMemoryStream bad(std::vector<uint8_t>{1, 2, 3});
  return std::make_unique<TvxBitmap>(bad);
}

TEST(Bitmap, HasAtLeastOnePixelAndKeepsPixelsOnlyForTheSameSize) {
  TvxBitmap b(0, 0);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>{0});
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  b.SetSize(0, 5);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 5);
  b.SetSize(2, 1);
  b.Clear(Red);
  // Setting the size it already has must not clear the red just stored.
  b.SetSize(2, 1);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{Red, Red}));
  // 2 x 1 and 1 x 2 both hold two pixels, yet the new shape starts at 0: it is the sides that must
  // match, not the pixel count.
  b.SetSize(1, 2);
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 0}));
  b.Clear(Blue);
  b.Recreate();
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 0}));
  // SetSize, Clear and Recreate change the bitmap without firing OnChange.
  EXPECT_EQ(changes.Count, 0);
  TvxBitmap negative(-4, 3);
  EXPECT_EQ(negative.Width(), 1);
}

TEST(Bitmap, RefusesSizesBeyondTheLimitAndStaysAsItWas) {
  TvxBitmap b(2, 2);
  b.Clear(Green);
  // The first two break the side limit. 16384 x 16385 keeps to it but is one row over the pixel
  // limit of 16384 * 16384. INT32_MAX squared would wrap to 1 in 32 bits, so a size check done in
  // 32-bit arithmetic would let it through.
  const std::pair<int32_t, int32_t> tooBig[] = {
      {MaxBitmapSide + 1, 1}, {1, MaxBitmapSide + 1}, {16384, 16385}, {INT32_MAX, INT32_MAX}};
  for (auto [w, h] : tooBig) {
    EXPECT_THROW(b.SetSize(w, h), std::bad_alloc) << w << "x" << h;
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 2);
    // The refusal has to come before the old storage is given up, so the green pixels are still
    // there after the throw.
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>(4, Green)));
    EXPECT_THROW(TvxBitmap(w, h), std::bad_alloc);
  }
  b.SetSize(MaxBitmapSide, 1);
  EXPECT_EQ(b.Width(), MaxBitmapSide);
  b.SetSize(16384, 16384);  // exactly the pixel limit
  // The difference counts pixels, not bytes: the last row starts 16383 full rows after the first.
  EXPECT_EQ(b.GetScanline(16383) - b.Bits(), 16383 * 16384);
}

TEST(Bitmap, ClearStoresThePremultipliedColourInOurPixelLayout) {
  struct Case {
    TvxColor Color;
    uint32_t Pixel;
  };
  // Colour parts are scaled by alpha: 0x80FF0000 stores red as 255 * 128 / 255 = 128, or 0x80.
  // Alpha 0 leaves nothing of white, and an opaque colour is stored unchanged.
  const Case cases[] = {
      {Red, 0xFFFF0000},        {Green, 0xFF00FF00},      {Blue, 0xFF0000FF},       {0x80FF0000, 0x80800000},
      {0x8000FF00, 0x80008000}, {0x800000FF, 0x80000080}, {0x00FFFFFF, 0x00000000}, {0xFF123456, 0xFF123456},
  };
  for (const Case& c : cases) {
    TvxBitmap b(2, 1);
    b.Clear(ColorToPixelOrder(c.Color));
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{c.Pixel, c.Pixel})) << std::hex << c.Color;
  }
}

TEST(Bitmap, ScanlinesAddressRowsAndNothingOutside) {
  TvxBitmap b(3, 2);
  EXPECT_EQ(b.GetScanline(0), b.Bits());
  // Rows follow each other without padding, so row 1 of a 3 wide bitmap starts at pixel 3. Code
  // that walks Bits() as one block, as Pixels does, depends on this.
  EXPECT_EQ(b.GetScanline(1), b.Bits() + 3);
  EXPECT_EQ(b.GetScanline(2), nullptr);
  EXPECT_EQ(b.GetScanline(-1), nullptr);
  EXPECT_EQ(EmptyBitmap()->GetScanline(0), nullptr);
}

TEST(Bitmap, FlipVerticalExchangesRowsAndFires) {
  struct Case {
    int32_t Height;
    std::vector<uint32_t> Before, After;
  };
  // An odd height leaves its middle row in place, and height 1 changes nothing but still fires
  // once. The zeros in the second column of the last case would show a flip that also mirrored the
  // rows.
  const Case cases[] = {
      {1, {Red, Green}, {Red, Green}},
      {2, {Red, Red, Blue, Blue}, {Blue, Blue, Red, Red}},
      {3, {Red, Red, Green, Green, Blue, Blue}, {Blue, Blue, Green, Green, Red, Red}},
      {4, {Red, 0, Green, 0, Blue, 0, 0x80000080, 0}, {0x80000080, 0, Blue, 0, Green, 0, Red, 0}},
  };
  for (const Case& c : cases) {
    TvxBitmap b(2, c.Height);
    SetPixels(b, c.Before);
    TChangeCounter changes;
    changes.Watch(b.OnChange);
    b.FlipVertical();
    EXPECT_EQ(Pixels(b), c.After) << c.Height;
    EXPECT_EQ(changes.Count, 1);
  }
}

TEST(Bitmap, FlipVerticalOfABitmapWithoutPixelsDoesNothing) {
  auto b = EmptyBitmap();
  ASSERT_EQ(b->Bits(), nullptr);
  ASSERT_EQ(b->Height(), 0);
  TChangeCounter changes;
  changes.Watch(b->OnChange);
  b->FlipVertical();
  // With no rows to exchange there is no change to report, unlike the one-row bitmap above, which
  // does fire.
  EXPECT_EQ(changes.Count, 0);
  EXPECT_EQ(b->Bits(), nullptr);
}

TEST(Bitmap, InvertAlphaTurnsCoverageAround) {
  TvxBitmap b(5, 1);
  // Traced for 0x80800000: the new alpha is 255 - 128 = 127, red unpremultiplies to 254, and 254 *
  // 127 / 255 is cut to 126, giving 0x7F7E0000.
  SetPixels(b, {0x00000000, Red, Green, 0x80800000, 0x40004000});
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  b.InvertAlpha();
  // Unpremultiplying truncates (128 / (128/255) reads as 254), so colours drift while alpha comes back exactly.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0xFF000000, 0, 0, 0x7F7E0000, 0xBF00BE00}));
  EXPECT_EQ(changes.Count, 1);
  b.InvertAlpha();
  // Red and green went down to alpha 0, where a premultiplied pixel holds no colour, so they come
  // back as opaque black rather than as themselves.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 0xFF000000, 0xFF000000, 0x807E0000, 0x40003F00}));
}

TEST(Bitmap, ColorizeGivesEveryVisiblePixelTheColourScaledByItsCoverage) {
  TvxBitmap b(5, 1);
  // What counts is the alpha of these pixels, not their colour: opaque red and opaque blue both
  // turn into the same green, and the half covered red into a half covered green.
  SetPixels(b, {0x00000000, Red, 0x80800000, 0xFF0000FF, 0x01010000});
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  b.Colorize(ColorToPixelOrder(Green));
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, Green, 0x80008000, Green, 0x01000100}));
  EXPECT_EQ(changes.Count, 1);
  b.Colorize(ColorToPixelOrder(0x800000FF));  // the colour's own alpha is scaled too
  // Coverage 128 under a colour of alpha 128 gives 128 * 128 / 255, cut to 64 or 0x40. Coverage 1
  // gives 128 / 255, cut to 0, so that pixel disappears.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 0x80000080, 0x40000040, 0x80000080, 0x00000000}));
  b.Colorize(ColorToPixelOrder(Red));
  // Coverage lost in an earlier call doesn't return: opaque red comes out at the 0x80 left by the
  // half transparent blue, and the pixel that fell to 0 stays 0.
  EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0, 0x80800000, 0x40400000, 0x80800000, 0}));
}

TEST(Bitmap, AlphaMaskReadsAlphaAndFadesByTheShiftedMask) {
  TvxBitmap b(4, 2);
  SetPixels(b, {Red, Green, Blue, 0x80800000, Red, Green, Blue, 0});
  EXPECT_EQ(b.GetAlphaMask(), (std::vector<uint8_t>{255, 255, 255, 128, 255, 255, 255, 0}));

  struct Case {
    // The shift moves the mask over the bitmap: mask entry (x, y) acts on pixel (x + DX, y + DY),
    // and pixels that no entry reaches stay. With DX = -3, entry 3, which is 255, lands on column
    // 0 and clears the red there; with DX = 4 the whole mask falls outside.
    int32_t DX, DY;
    std::vector<uint32_t> After;
  };
  // 255 clears, 0 keeps, 128 halves the alpha (truncated).
  const std::vector<uint8_t> mask{255, 0, 128, 255, 0, 0, 0, 0};
  const Case cases[] = {
      {0, 0, {0, Green, 0x7F00007F, 0, Red, Green, Blue, 0}},
      {2, 0, {Red, Green, 0, 0x80800000, Red, Green, Blue, 0}},  // the two leftmost columns stay
      {0, 1, {Red, Green, Blue, 0x80800000, 0, Green, 0x7F00007F, 0}},
      {-3, 0, {0, Green, Blue, 0x80800000, Red, Green, Blue, 0}},
      {4, 0, {Red, Green, Blue, 0x80800000, Red, Green, Blue, 0}},
  };
  for (const Case& c : cases) {
    TvxBitmap t(4, 2);
    // A fresh copy for each case, so that fades don't add up and b keeps its pixels for the checks
    // below.
    SetPixels(t, Pixels(b));
    t.ApplyAlphaMask(mask, c.DX, c.DY);
    EXPECT_EQ(Pixels(t), c.After) << c.DX << "," << c.DY;
  }
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  // Seven entries for eight pixels: a mask that is too short is refused as a whole. Its first
  // entry alone would have cleared pixel 0, which still reads 255.
  const std::vector<uint8_t> shortMask(7, 255);
  b.ApplyAlphaMask(shortMask, 0, 0);
  EXPECT_EQ(b.GetAlphaMask()[0], 255);
  EXPECT_EQ(changes.Count, 0);
}

// Pictures from a million pixels on are worked in bands on several threads: each pass must give what it gives on
// one thread, whatever the shape of the picture.
TEST(Bitmap, PassesOverLargePicturesGiveWhatTheyGiveOnOneThread) {
  struct TSize {
    // The first three have over a million pixels (1237 * 911 = 1126907, 65535 * 17 = 1114095) and
    // are nearly square, very wide and very tall, so bands get many rows or hardly any. 37 x 23 is
    // just 851 pixels and stays below the threshold.
    int32_t W, H;
  } const sizes[] = {{1237, 911}, {65535, 17}, {17, 65535}, {37, 23}};
  for (const TSize& size : sizes) {
    const size_t n = size_t(size.W) * size_t(size.H);
    TvxBitmap source(size.W, size.H);
    testsupport::FillVaried(source, 7);
    std::vector<uint8_t> mask(n);
    std::mt19937 rng(11);
    // About a third of the entries are exactly 0 or 255, so that keeping and clearing a pixel come
    // up often beside partial fades. The fixed seeds make a failure repeatable.
    for (uint8_t& m : mask) m = rng() % 3 == 0 ? uint8_t(rng() % 2 * 255) : uint8_t(rng() % 256);
    struct TPass {
      const char* Name;
      std::function<std::vector<uint32_t>(TvxBitmap&)> Run;
    };
    // Each pass changes the bitmap in place and gives its pixels, or gives what it reads.
    const auto changing = [](std::function<void(TvxBitmap&)> AChange) {
      // AChange is captured by copy because the returned function is kept in a TPass and runs
      // after the outer call, and its parameter, are gone.
      return [AChange](TvxBitmap& B) {
        AChange(B);
        return Pixels(B);
      };
    };
    const TPass passes[] = {
        {"FlipVertical", changing([](TvxBitmap& B) { B.FlipVertical(); })},
        {"InvertAlpha", changing([](TvxBitmap& B) { B.InvertAlpha(); })},
        {"Colorize", changing([](TvxBitmap& B) { B.Colorize(ColorToPixelOrder(0xC0FF8040)); })},
        {"ApplyAlphaMask", changing([&](TvxBitmap& B) { B.ApplyAlphaMask(mask, 0, 0); })},
        {"ApplyAlphaMask shifted", changing([&](TvxBitmap& B) { B.ApplyAlphaMask(mask, -5, 7); })},
        {"ApplyAlphaMask shifted back", changing([&](TvxBitmap& B) { B.ApplyAlphaMask(mask, 9, -size.H / 3); })},
        {"GetAlphaMask",
         [](TvxBitmap& B) {
           const std::vector<uint8_t> m = B.GetAlphaMask();
           // Widened to 32 bits so that a mask can be compared by the same code as pixels.
           return std::vector<uint32_t>(m.begin(), m.end());
         }},
    };
    for (const TPass& pass : passes) {
      SCOPED_TRACE(std::string(pass.Name) + " on " + std::to_string(size.W) + " x " + std::to_string(size.H));
      // Two bitmaps with the same start, since a pass works in place and the second run must not
      // see the result of the first.
      TvxBitmap banded(size.W, size.H), alone(size.W, size.H);
      SetPixels(banded, Pixels(source));
      SetPixels(alone, Pixels(source));
      const std::vector<uint32_t> got = pass.Run(banded);
      std::vector<uint32_t> expected;
      // Just the reference run is held to one CPU; the run on banded above has to stay outside to
      // be free to use several threads.
      testsupport::OnOneCpu([&] { expected = pass.Run(alone); });
      EXPECT_EQ(got.size(), n);
      EXPECT_EQ(testsupport::FirstDifference(got, expected), -1);
      // FirstDifference gives -1 for equal data. A pass that did nothing would agree with itself
      // on any number of threads, so the result must also differ from the source.
      EXPECT_NE(testsupport::FirstDifference(got, Pixels(source)), -1);
    }
  }
}

TEST(Bitmap, StreamsAsPngWhenAnyPixelIsNotOpaque) {
  TTestFilterScope codec;
  TvxBitmap b(3, 2);
  // A single pixel at alpha 0xFE among opaque ones is enough to rule out JPEG, which has no alpha.
  SetPixels(b, {Red, Green, Blue, Red, Green, 0xFE0000FE});
  auto bytes = TRecordingFiler(b).WrittenBinary("PNG");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(TTestFilter::LastType, "png");
  EXPECT_EQ(TTestFilter::LastParams, "");
  ASSERT_GE(bytes->size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->begin() + 8), TTestFilter::PngSignature);

  TvxBitmap back(1, 1);
  TChangeCounter changes;
  changes.Watch(back.OnChange);
  // Size and pixels both change here, yet OnChange fires once for the whole load.
  TRecordingFiler(back).ReadBinary("PNG", *bytes);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(Pixels(back), Pixels(b));
}

TEST(Bitmap, StreamsAsJpegAtFullQualityWhenEveryPixelIsOpaque) {
  TTestFilterScope codec;
  TvxBitmap b(3, 1);
  SetPixels(b, {Red, Green, Blue});
  // The property is called PNG whichever format is written, so a reader has to tell the format
  // from the bytes, as the JPEG start checked below shows.
  auto bytes = TRecordingFiler(b).WrittenBinary("PNG");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(TTestFilter::LastType, "jpeg");
  EXPECT_EQ(TTestFilter::LastParams, "quality=100");
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->begin() + 3), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
  TMemoryStream in(*bytes);
  TvxBitmap back(in);
  // An exact match relies on the test codec giving pixels back unchanged, which real JPEG
  // compression doesn't promise even at full quality.
  EXPECT_EQ(Pixels(back), Pixels(b));
}

TEST(Bitmap, WritesNoPictureWithoutPixels) {
  auto b = EmptyBitmap();
  TTestFilterScope codec;
  TRecordingFiler filer(*b);
  // The property is still defined for such a bitmap; it just has nothing to write, so the data is
  // absent rather than an empty picture.
  ASSERT_TRUE(filer.FindBinary("PNG"));
  EXPECT_FALSE(filer.WrittenBinary("PNG"));
  TMemoryStream out;
  b->SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(TTestFilter::Instances, 0);
}

TEST(Bitmap, AFailedDecodeLeavesTheBitmapAsItWas) {
  TTestFilterScope codec;
  TvxBitmap source(2, 1);
  source.Clear(0x80FF0000);
  TMemoryStream good;
  source.SaveToStream(good);
  std::vector<uint8_t> truncated = good.Bytes();
  truncated.resize(truncated.size() - 1);
  // An empty stream, a PNG signature cut short, a JPEG start with no picture behind it, and a good
  // picture without its last byte. The last one would expose a load that resized or cleared the
  // bitmap before decoding had succeeded.
  const std::vector<std::vector<uint8_t>> badStreams{{}, {0x89, 0x50}, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, truncated};
  for (const auto& bad : badStreams) {
    TvxBitmap b(3, 3);
    b.Clear(Blue);
    TChangeCounter changes;
    changes.Watch(b.OnChange);
    TRecordingFiler(b).ReadBinary("PNG", bad);
    EXPECT_EQ(changes.Count, 0);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(Pixels(b), std::vector<uint32_t>(9, Blue));
  }
}

TEST(Bitmap, ReadsAPictureFromTheMiddleOfAStream) {
  TTestFilterScope codec;
  TvxBitmap source(2, 2);
  source.Clear(Green);
  TMemoryStream s;
  s.WriteBytes({1, 2, 3});
  source.SaveToStream(s);
  // The picture starts after three unrelated bytes. Loading must read from the current position;
  // going back to the start of the stream would find no picture.
  s.SetPosition(3);
  TvxBitmap b;
  b.LoadFromStream(s);
  EXPECT_EQ(Pixels(b), Pixels(source));
}

TEST(Bitmap, NoCodecMeansNothingLoadsOrSaves) {
  // Holds only if the codec scopes of earlier tests took their codec out again.
  ASSERT_EQ(DefaultFilterClass(), nullptr);
  TvxBitmap b(2, 2);
  b.Clear(Red);
  TMemoryStream out;
  b.SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
  // These bytes begin like a PNG, and with no codec the load must leave the red pixels alone
  // instead of throwing.
  TMemoryStream in(std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47});
  b.LoadFromStream(in);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(4, Red));
}

TEST(Bitmap, SavesAndLoadsFilesThroughTheCodec) {
  TTestFilterScope codec;
  testsupport::TempDir dir;
  TvxBitmap b(2, 2);
  // The transparent pixels make this a PNG; an opaque picture would go out as JPEG in spite of the
  // file name, if files choose the format as streams do.
  SetPixels(b, {Red, 0, Blue, 0x80008000});
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  const std::string png = (dir / "x.png").string();
  b.SaveToFile(png);
  EXPECT_EQ(changes.Count, 0);
  EXPECT_EQ(TTestFilter::LastType, "png");

  TvxBitmap loaded(5, 5);
  TChangeCounter loads;
  loads.Watch(loaded.OnChange);
  // A missing file is passed over without an exception, a change event or a new size.
  loaded.LoadFromFile((dir / "missing.png").string());
  EXPECT_EQ(loads.Count, 0);
  EXPECT_EQ(loaded.Width(), 5);
  loaded.LoadFromFile(png);
  EXPECT_EQ(loads.Count, 1);
  EXPECT_EQ(Pixels(loaded), Pixels(b));

  TvxBitmap thumb;
  // A 2 x 2 picture already fits the 16 x 16 asked for and comes back unscaled.
  thumb.LoadThumbnailFromFile(png, 16, 16, false);
  EXPECT_EQ(Pixels(thumb), Pixels(b));
}

TEST(Bitmap, AssignCopiesPixelsOnceOrTheResourceItShows) {
  TvxBitmap src(2, 1);
  SetPixels(src, {Red, Blue});
  TvxBitmap dst(7, 7);
  TChangeCounter changes;
  changes.Watch(dst.OnChange);
  dst.Assign(&src);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(Pixels(dst), Pixels(src));

  // A source without pixels leaves the smallest bitmap, all 0.
  dst.Assign(EmptyBitmap().get());
  EXPECT_EQ(Pixels(dst), std::vector<uint32_t>{0});

  TFreeLater<TTestBitmapObject> holder(new TTestBitmapObject(nullptr));
  holder->SetResourceName("Photo");
  holder->Bitmap.Clear(Green);
  TvxBitmap named(3, 3);
  // Names are matched without regard to case: "photo" finds the object named "Photo", and
  // ResourceName then gives the object's own spelling.
  named.SetResourceName("photo");
  TvxBitmap copy(1, 1);
  // A source that shows a resource passes on the reference instead of pixels, so the copy stays 1
  // x 1 and doesn't become 3 x 3.
  copy.Assign(&named);
  EXPECT_EQ(named.Resource(), holder.Obj);
  EXPECT_EQ(copy.Resource(), holder.Obj);
  EXPECT_EQ(copy.ResourceName(), "Photo");
  EXPECT_EQ(copy.Width(), 1);  // the pixels stay
  TvxBounds other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

// A brush's copy of a large picture, or the one a canvas keeps with its saved state, costs nothing until one side
// writes: then that side has pixels of its own and the other keeps what it showed.
TEST(Bitmap, AssignSharesThePixelsUntilEitherSideWritesThem) {
  // Kept to be put back at the end, as the default class is shared by the whole process. The
  // Canvas writer below needs a canvas that really draws.
  const TvxCanvasClass* before = DefaultCanvasClass();
  InstallQuartzCanvas();
  const std::vector<uint32_t> original{Red, Blue, Green, Red, Blue, Green};
  // All three ways of writing hit the same pixel: index 4 in a 3 wide picture is row 1, column 1
  // (1 * 3 + 1), and the rectangle from (1, 1) to (2, 2) covers just that one.
  const struct {
    const char* Name;
    std::function<void(TvxBitmap&)> Write;
  } writers[] = {
      {"Bits", [](TvxBitmap& B) { B.Bits()[4] = 0xFF123456; }},
      {"GetScanline", [](TvxBitmap& B) { B.GetScanline(1)[1] = 0xFF123456; }},
      {"Canvas", [](TvxBitmap& B) {
         TvxCanvas* c = B.Canvas();
         ASSERT_NE(c, nullptr);
         c->Fill().SetStyle(vgBrushSolid);
         c->Fill().SetColorValue(0xFF123456);
         c->FillRect(MakeRect(1, 1, 2, 2), 0, 0, AllCorners, 1);
       }},
  };
  for (const auto& w : writers)
    for (const bool writeTheCopy : {true, false}) {
      SCOPED_TRACE(std::string(w.Name) + (writeTheCopy ? ", the copy written" : ", the source written"));
      TvxBitmap source(3, 2);
      SetPixels(source, original);
      TvxBitmap copy(7, 7);
      copy.Assign(&source);
      EXPECT_EQ(copy.Width(), 3);
      EXPECT_EQ(copy.Height(), 2);
      // ConstBits reads without parting the two sides. Bits() counts as a write, so using it here
      // would end the sharing this line checks.
      EXPECT_EQ(copy.ConstBits(), source.ConstBits());
      EXPECT_TRUE(copy.SharesPixels());
      EXPECT_TRUE(source.SharesPixels());
      TvxBitmap& written = writeTheCopy ? copy : source;
      const TvxBitmap& kept = writeTheCopy ? source : copy;
      w.Write(written);
      EXPECT_NE(copy.ConstBits(), source.ConstBits());
      EXPECT_FALSE(written.SharesPixels());
      // The side that wasn't written must show the old pixels whichever side it is: a write to the
      // source may not reach the copy either.
      EXPECT_EQ(std::vector<uint32_t>(kept.ConstBits(), kept.ConstBits() + 6), original);
      std::vector<uint32_t> changed = original;
      changed[4] = 0xFF123456;
      EXPECT_EQ(std::vector<uint32_t>(written.ConstBits(), written.ConstBits() + 6), changed);
    }
  SetDefaultCanvasClass(before);
}

// A canvas draws straight into its bitmap's pixels, so a bitmap with one, on either side, copies.
TEST(Bitmap, AssignCopiesThePixelsWhenEitherSideHasACanvas) {
  const TvxCanvasClass* before = DefaultCanvasClass();
  InstallQuartzCanvas();
  for (const bool sourceDraws : {true, false}) {
    SCOPED_TRACE(sourceDraws ? "the source has a canvas" : "the copy has a canvas");
    TvxBitmap source(2, 1);
    SetPixels(source, {Red, Blue});
    TvxBitmap copy(1, 1);
    (sourceDraws ? source : copy).Canvas();
    // The canvas was asked for but has drawn nothing; having one is enough to make Assign copy,
    // since it could draw at any later time.
    copy.Assign(&source);
    EXPECT_NE(copy.ConstBits(), source.ConstBits());
    EXPECT_FALSE(copy.SharesPixels());
    EXPECT_FALSE(source.SharesPixels());
    EXPECT_EQ(std::vector<uint32_t>(copy.ConstBits(), copy.ConstBits() + 2), (std::vector<uint32_t>{Red, Blue}));
  }
  SetDefaultCanvasClass(before);
}

TEST(Bitmap, TakePixelsMovesThemAndLeavesTheOtherWithoutAny_ASharedSourceKeepsItsSharer) {
  TvxBitmap source(2, 1);
  SetPixels(source, {Red, Blue});
  // Remembered to prove a move: the taker must end up with this very address, where a copy would
  // have another.
  const uint32_t* pixels = source.ConstBits();
  TvxBitmap taker(5, 5);
  taker.TakePixels(source);
  EXPECT_EQ(taker.ConstBits(), pixels);
  EXPECT_EQ(taker.Width(), 2);
  EXPECT_EQ(taker.Height(), 1);
  // The emptied source is 0 x 0, not the 1 x 1 that SetSize would give.
  EXPECT_EQ(source.Width(), 0);
  EXPECT_FALSE(source.HasPixels());

  // Taken from a bitmap sharing them, the pixels are a copy: the other sharer keeps its own.
  TvxBitmap sharer(1, 1);
  sharer.Assign(&taker);
  TvxBitmap second(1, 1);
  second.TakePixels(taker);
  // Had the shared storage itself been handed over, this green would show up in sharer too.
  second.Bits()[0] = Green;
  EXPECT_EQ(std::vector<uint32_t>(sharer.ConstBits(), sharer.ConstBits() + 2), (std::vector<uint32_t>{Red, Blue}));
  EXPECT_EQ(Pixels(second), (std::vector<uint32_t>{Green, Blue}));
  EXPECT_FALSE(taker.HasPixels());
}

// A cut keeps the top left pixels row for row in the storage the picture has, whether it takes columns, rows or
// both; a cut to the whole size or beyond it changes nothing, and a shared picture's sharer keeps its pixels.
TEST(Bitmap, CutTo_KeepsTheTopLeftPixelsInTheirStorage) {
  constexpr int W = 7, H = 5;
  const struct {
    int Width, Height, KeptWidth, KeptHeight;
  } cases[] = {{W, H, W, H}, {4, H, 4, H}, {W, 2, W, 2}, {3, 4, 3, 4}, {1, 1, 1, 1}, {W + 3, H + 9, W, H}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    TvxBitmap b(W, H);
    // Each pixel carries its own position, row in the second lowest byte and column in the lowest:
    // row 2, column 3 holds 0xFF000203. A row moved to the wrong place is then seen at once.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) b.GetScanline(y)[x] = 0xFF000000u | uint32_t(y << 8 | x);
    TvxBitmap sharer(1, 1);
    sharer.Assign(&b);
    // Rows have no padding, so cutting 7 columns to 4 moves row 1 from index 7 to index 4 and
    // overwrites old pixels. While sharer uses the same storage, b must therefore get pixels of
    // its own first.
    b.CutTo(c.Width, c.Height);
    ASSERT_EQ(b.Width(), c.KeptWidth);
    ASSERT_EQ(b.Height(), c.KeptHeight);
    for (int y = 0; y < c.KeptHeight; ++y)
      for (int x = 0; x < c.KeptWidth; ++x) ASSERT_EQ(b.GetScanline(y)[x], 0xFF000000u | uint32_t(y << 8 | x));
    // The last pixel of the uncut picture, 0xFF000406, lies beyond what the smaller cuts keep, so
    // it shows that sharer kept its full size.
    EXPECT_EQ(sharer.GetScanline(H - 1)[W - 1], 0xFF000000u | uint32_t((H - 1) << 8 | (W - 1)));
  }
  // No second picture: the pixels stay where they were.
  TvxBitmap own(W, H);
  const uint32_t* storage = own.ConstBits();
  // Nothing shares these pixels, so the rows can be packed in place and the address stays the
  // same.
  own.CutTo(3, 2);
  EXPECT_EQ(own.ConstBits(), storage);
}

TEST(Bitmap, ResourceIsHeldUntilFreedAndNeverStreamed) {
  auto* holder = new TTestBitmapObject(nullptr);
  holder->SetResourceName("Logo");
  TvxBitmap b;
  TChangeCounter changes;
  changes.Watch(b.OnChange);
  b.SetResource(holder);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(b.ResourceName(), "Logo");
  EXPECT_EQ(b.GetResourceBitmap(), &holder->Bitmap);
  // The resource goes into a stream by its name; the pointer itself would mean nothing to a
  // reader.
  EXPECT_FALSE(b.ClassInfo().FindProperty("Resource")->ShouldWrite(b));
  EXPECT_TRUE(b.ClassInfo().FindProperty("ResourceName")->ShouldWrite(b));
  // Freeing the object must clear the bitmap's reference to it, or the next two lines would read
  // freed memory.
  holder->Free();
  EXPECT_EQ(b.Resource(), nullptr);
  EXPECT_EQ(b.GetResourceBitmap(), nullptr);
  b.SetResourceName("Logo");
  // Still 1: neither the freeing nor setting the name it already had fires. The new name below
  // does, though this test has no object called that.
  EXPECT_EQ(changes.Count, 1);
  b.SetResourceName("logo2");
  EXPECT_EQ(changes.Count, 2);
}

// Stands in for a canvas to show which bitmap one was made for and how many were made and freed.
// The counts are static because the plain factory functions below have no other place for them.
struct TFakeCanvas {
  TvxBitmap* Target;
  static inline int Made = 0, Freed = 0;
};

// The pointer is a TvxCanvas in type only. It may be compared and cast back, but calling a canvas
// method on it would be undefined.
TvxCanvas* MakeFakeCanvas(TvxBitmap& B) {
  ++TFakeCanvas::Made;
  return reinterpret_cast<TvxCanvas*>(new TFakeCanvas{&B});
}

void FreeFakeCanvas(TvxCanvas* C) {
  ++TFakeCanvas::Freed;
  delete reinterpret_cast<TFakeCanvas*>(C);
}

TEST(Bitmap, TheHandleIsDroppedWithThePixels_TheCanvasStaysAndFollowsThem) {
  int handleFrees = 0;  // outlives the bitmap, whose destruction still reports to it
  TvxBitmap b(2, 2);
  // The null result must not be remembered: once a class is installed, the same bitmap makes its
  // canvas on the next call.
  EXPECT_EQ(b.Canvas(), nullptr);  // no canvas class installed yet

  // Static so that it outlives b, which is declared above it and would otherwise be destroyed
  // after it.
  static const TvxCanvasClass fake{&MakeFakeCanvas, &FreeFakeCanvas};
  SetDefaultCanvasClass(&fake);
  TFakeCanvas::Made = TFakeCanvas::Freed = 0;
  b.OnFreeHandle = [&](TPersistent*) { ++handleFrees; };
  {
    TvxCanvas* c = b.Canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<TFakeCanvas*>(c)->Target, &b);
    EXPECT_EQ(b.Canvas(), c);
    // Just an address to recognise the handle by; the bitmap does not look into it.
    int tag = 0;
    b.SetHandle(&tag);
    b.SetSize(2, 2);  // same size: nothing is reallocated
    EXPECT_EQ(b.Handle(), &tag);
    // New storage makes a handle tied to the old pixels useless, so it is reported once and
    // dropped. The canvas is kept, as Recreate below shows again with the same pointer and no
    // second one made.
    b.SetSize(3, 2);
    EXPECT_EQ(b.Handle(), nullptr);
    EXPECT_EQ(handleFrees, 1);
    b.Recreate();
    EXPECT_EQ(b.Canvas(), c);
    EXPECT_EQ(TFakeCanvas::Made, 1);
    EXPECT_EQ(TFakeCanvas::Freed, 0);
  }
  {
    TvxBitmap other(1, 1);
    other.Canvas();
  }
  // The one freed belongs to other, which has just gone out of scope; b still has its own.
  EXPECT_EQ(TFakeCanvas::Freed, 1);
  SetDefaultCanvasClass(nullptr);
}

// A drawing surface over the pixels flushes into them when it is released, so the pixels must still be there.
TEST(Bitmap, TheHandleIsReleasedWhileItsPixelsStillLive) {
  TTestFilterScope codec;
  TvxBitmap picture(2, 2);
  picture.Clear(Green);
  TMemoryStream pictureFile;
  picture.SaveToStream(pictureFile);
  // The functions take the owning pointer by reference so that destroying the bitmap can be tested
  // like the other ways of losing its pixels. The stream's picture is 2 x 2, unlike the 3 x 3
  // bitmap it is loaded into.
  const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<TvxBitmap>&)>>> reallocations{
      {"SetSize", [](std::unique_ptr<TvxBitmap>& B) { B->SetSize(5, 5); }},
      {"Recreate", [](std::unique_ptr<TvxBitmap>& B) { B->Recreate(); }},
      {"LoadFromStream",
       [&](std::unique_ptr<TvxBitmap>& B) {
         pictureFile.SetPosition(0);
         B->LoadFromStream(pictureFile);
       }},
      {"destruction", [](std::unique_ptr<TvxBitmap>& B) { B.reset(); }},
  };
  for (const auto& [name, reallocate] : reallocations) {
    // Declared before the bitmap, whose destruction still reports to its handler.
    uint32_t* surfacePixels = nullptr;
    uint32_t flushed = 0;
    bool released = false;
    auto b = std::make_unique<TvxBitmap>(3, 3);
    b->Clear(Red);
    surfacePixels = b->Bits();
    // Plays the surface's flush by reading the last of the nine old pixels. It finds red only if
    // the storage is neither freed nor cleared before the handler is called.
    b->OnFreeHandle = [&](TPersistent*) {
      // Only the first call may read: when b is destroyed at the end of the round the handler can
      // run again, and surfacePixels then points to storage given up earlier.
      if (!released) flushed = surfacePixels[8];
      released = true;
    };
    reallocate(b);
    // No handle was set on b, so this also shows that the handler is called without one.
    EXPECT_EQ(flushed, Red) << name;
  }
}

}  // namespace
