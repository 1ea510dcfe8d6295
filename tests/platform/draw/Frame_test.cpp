// A rendered frame painted into a drawing context: upright whichever way its rows lie, opaque or with its alpha,
// and nothing outside its rectangle touched.
#include "draw/Frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "draw/Context.h"
#include "draw/Surface.h"

using namespace plat::draw;

namespace {

TEST(PaintFrame, PrimariesLandUprightFromEitherRowOrder_OpaqueIgnoringAlphaOrKeepingIt) {
  // Two rows: red (its alpha 0), green / half-transparent blue and grey; rows bottom first when BottomUp.
  const std::vector<uint32_t> topDown{0x00FF0000, 0xFF00FF00, 0x800000FF, 0x80808080};
  const std::vector<uint32_t> bottomUp{0x800000FF, 0x80808080, 0x00FF0000, 0xFF00FF00};
  struct TCase {
    FrameRows Rows;
    bool Opaque;
    std::vector<uint32_t> Expected;
  };
  const TCase cases[] = {
      {FrameRows::TopDown, true, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}},
      {FrameRows::BottomUp, true, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}},
      // Not opaque: the pixels replace the target's exactly, alpha included.
      {FrameRows::BottomUp, false, {0x00FF0000, 0xFF00FF00, 0x800000FF, 0x80808080}},
  };
  for (const TCase& c : cases) {
    // A 4 x 3 target: the frame covers its top-left 2 x 2, the rest keeps its colour.
    std::vector<uint32_t> target(12, 0xFF123456);
    Surface s(target.data(), 4, 3);
    {
      Context ctx(s);
      PaintFrame(ctx, (c.Rows == FrameRows::TopDown ? topDown : bottomUp).data(), 2, 2, c.Rows, c.Opaque);
    }
    s.Flush();
    EXPECT_EQ((std::vector<uint32_t>{target[0], target[1], target[4], target[5]}), c.Expected)
        << int(c.Rows) << c.Opaque;
    for (size_t i : {2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u}) EXPECT_EQ(target[i], 0xFF123456u) << i;
  }
}

TEST(PaintFrame, NothingHappensWithoutPixelsOrASize) {
  std::vector<uint32_t> target(4, 0xFF123456), frame(4, 0xFF000000);
  Surface s(target.data(), 2, 2);
  Context ctx(s);
  PaintFrame(ctx, nullptr, 2, 2, FrameRows::TopDown, true);
  PaintFrame(ctx, frame.data(), 0, 2, FrameRows::TopDown, true);
  PaintFrame(ctx, frame.data(), 2, -1, FrameRows::BottomUp, true);
  Context invalid{Surface()};
  PaintFrame(invalid, frame.data(), 2, 2, FrameRows::TopDown, true);
  s.Flush();
  EXPECT_EQ(target, std::vector<uint32_t>(4, 0xFF123456));
}

}  // namespace
