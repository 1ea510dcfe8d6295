/*
 * Checks the text form of vector paths in both directions, with GetData writing points out and
 * SetData reading them in. A table of texts pins down how the reader treats separators, repeats,
 * relative commands and bad input. Random and extreme coordinates then go through both directions
 * to show what rounding does to them. The last test draws a path that was read from text and
 * probes single pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PathTestUtil.h"
#include "draw/Context.h"
#include "draw/Surface.h"
#include "foundation/NumberText.h"
#include "foundation/PathData.h"

namespace {

using Points = std::vector<TvxPathPoint>;

TEST(PathText, WritesAbsoluteItemsEachEndingInABlank) {
  TvxPathData path;
  EXPECT_EQ(path.GetData(), "");
  // Three curve points in a row form one C command, and 6.5 comes out as 6.500 while whole numbers
  // get no decimals.
  path.Points() = {Move(0, 0), Line(10, 0), Curve(1, 2), Curve(3, 4), Curve(5, 6.5f), Close()};
  EXPECT_EQ(path.GetData(), "M 0,0 L 10,0 C 1,2 3,4 5,6.500 Z ");
}

TEST(PathText, WritingStopsAtAnIncompleteCurveAndSkipsUnknownKinds) {
  TvxPathData path;
  // Kind 12 is passed over and the line after it is still written, but two curve points are one
  // short of a group of three, so the text ends before any C.
  path.Points() = {Move(0, 0), {static_cast<TvxPathPointKind>(12), {4, 4}}, Line(-1.25f, 3), Curve(1, 1), Curve(2, 2)};
  EXPECT_EQ(path.GetData(), "M 0,0 L -1.250,3 ");
}

// Name becomes part of the gtest case name, so it has to be unique in the table and use only
// letters and digits.
struct ReadCase {
  const char* Name;
  std::string Text;
  std::function<void(TvxPathData&)> Expected;
};

class PathTextRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PathTextRead, GivesTheDocumentedPoints) {
  TvxPathData path, expected;
  // The leftover move to 99,99 proves that SetData replaces the old points, even for empty text.
  // It is added before OnChanged is set, so it doesn't count as a change.
  path.MoveTo({99, 99});
  int changes = 0;
  path.OnChanged = [&](TPersistent*) { ++changes; };
  path.SetData(GetParam().Text);
  GetParam().Expected(expected);
  EXPECT_EQ(path.Points(), expected.Points());
  // One SetData call reports one change, however many commands the text holds and even when it
  // yields no points.
  EXPECT_EQ(changes, 1);
}

// The points are captured by value because the callable is stored in the table and runs long after
// the argument is gone.
auto Build(Points P) {
  return [P](TvxPathData& Path) { Path.Points() = P; };
}

// The expected arc comes from AddSvgArc itself, so these cases check how radii, flags and end
// point are read from the text, not the shape of the curve.
auto Arc(TvxPoint From, TvxPoint Radius, float Rotation, bool Large, bool Sweep, TvxPoint To) {
  return [=](TvxPathData& Path) {
    Path.MoveTo(From);
    Path.AddSvgArc(From, Radius, Rotation, Large, Sweep, To);
  };
}

// A command that lacks a number is dropped and reading goes on at the next letter: "M 10 L 5,5"
// leaves just the line. An unknown character ends reading but keeps what came before. The first
// control point of S mirrors the previous one about the current point: after control 5,5 and end
// 6,6 it is 7,7, and the repeated S mirrors 7,7 about 8,8 to give 9,9.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathTextRead,
    ::testing::Values(
        ReadCase{"Empty", "", Build({})},
        ReadCase{"NoSeparatorBeforeLetters", "M10,20L30,40", Build({Move(10, 20), Line(30, 40)})},
        ReadCase{"PairsAfterAMoveAreMoves", "M 0,0 10,10 20,0", Build({Move(0, 0), Move(10, 10), Move(20, 0)})},
        ReadCase{"LastNumberReadOnce", "M 0,0 L 10,10", Build({Move(0, 0), Line(10, 10)})},
        ReadCase{"SingleClose", "M 0,0 L 10,10 Z", Build({Move(0, 0), Line(10, 10), Close()})},
        ReadCase{"RelativeAfterCloseFromOrigin", "M 10,10 L 20,10 Z l 5,5",
                 Build({Move(10, 10), Line(20, 10), Close(), Line(5, 5)})},
        ReadCase{"QuadraticDropped", "M 0 0 Q 1 1 2 2 L 3 3", Build({Move(0, 0), Line(3, 3)})},
        ReadCase{"SmoothQuadraticDropped", "M 0 0 t 5 5 L 1 1", Build({Move(0, 0), Line(1, 1)})},
        ReadCase{"MoveMissingANumberDropped", "M 10 L 5,5", Build({Line(5, 5)})},
        ReadCase{"LineBreaksAndTabsSeparateNumbers", "M 10\n20\r\n\tL 1\t2\rZ",
                 Build({Move(10, 20), Line(1, 2), Close()})},
        ReadCase{"OnePairALine", "L 0,0\n10,0\n10,10\nZ\n", Build({Line(0, 0), Line(10, 0), Line(10, 10), Close()})},
        ReadCase{"ExponentOnX", "M 0,0 L 1e5,0", Build({Move(0, 0), Line(1e5f, 0)})},
        ReadCase{"ExponentOnY", "L 20 1e5", Build({Line(20, 1e5f)})},
        ReadCase{"SignedExponentsBothCases", "M 2.5E-1,1e+2 L -3e1 4E0", Build({Move(0.25f, 100), Line(-30, 4)})},
        ReadCase{"RepeatsAfterExponents", "L 1e1 2 3e0 4", Build({Line(10, 2), Line(3, 4)})},
        ReadCase{"ExponentWithoutDigitsEndsReading", "L 1,1 L 2e,2 L 3,3", Build({Line(1, 1)})},
        ReadCase{"AbsoluteHV", "M 1,2 H 10 V 20", Build({Move(1, 2), Line(10, 2), Line(10, 20)})},
        ReadCase{"Relative", "m 10,10 l 5,0 h 5 v -5 c 1,1 2,2 3,3 s 4,4 5,5",
                 Build({Move(10, 10), Line(15, 10), Line(20, 10), Line(20, 5), Curve(21, 6), Curve(22, 7), Curve(23, 8),
                        Curve(24, 9), Curve(27, 12), Curve(28, 13)})},
        ReadCase{"ImplicitRepeats", "L 1,2 3,4 l 1 1 1 1 C 1 1 2 2 3 3 4 4 5 5 6 6 S 7,7 8,8 9,9 10,10",
                 Build({Line(1, 2), Line(3, 4), Line(4, 5), Line(5, 6), Curve(1, 1), Curve(2, 2), Curve(3, 3),
                        Curve(4, 4), Curve(5, 5), Curve(6, 6), Curve(7, 7), Curve(7, 7), Curve(8, 8), Curve(9, 9),
                        Curve(9, 9), Curve(10, 10)})},
        ReadCase{"MinusSeparates", "M10-5L-3-4-.5-6", Build({Move(10, -5), Line(-3, -4), Line(-0.5f, -6)})},
        ReadCase{"RepeatCannotStartWithAPoint", "L 1,1 .5,.5 L 2,2", Build({Line(1, 1)})},
        ReadCase{"LetterRunsAreEachHandled", "M 3,3 Zm 1,1", Build({Move(3, 3), Close(), Move(1, 1)})},
        ReadCase{"UnknownCharacterEndsReading", "M 1,2 # L 3,4", Build({Move(1, 2)})},
        ReadCase{"BadNumberDropsOnlyItsCommand", "M 1.2.3,4 L 5,6", Build({Line(5, 6)})},
        ReadCase{"BadNumberInARepeatKeepsEarlierPoints", "L 1,1 2,- L 3,3", Build({Line(1, 1), Line(3, 3)})},
        ReadCase{"LoneMinusesEndReading", "M --5,5 L 1,1", Build({})},
        ReadCase{"CurveCutShortAppendsNothing", "M 0,0 C 1,1 2,2", Build({Move(0, 0)})},
        ReadCase{"HMissingItsNumber", "M 1,1 H L 2,2", Build({Move(1, 1), Line(2, 2)})},
        ReadCase{"ArcAbsolute", "M 0,0 A 50,50 0 0,1 100,0", Arc({0, 0}, {50, 50}, 0, false, true, {100, 0})},
        ReadCase{"ArcRelativeEndAbsoluteRadii", "M 10,10 a 50 50 0 0 1 100 0",
                 Arc({10, 10}, {50, 50}, 0, false, true, {110, 10})},
        ReadCase{"ArcLargeFlagOnlyWhenExactlyOne", "M 0,0 A 100,100 30 2,1 100,0",
                 Arc({0, 0}, {100, 100}, 30, false, true, {100, 0})},
        ReadCase{"ArcLarge", "M 0,0 A 100,100 30 1,0 100,0", Arc({0, 0}, {100, 100}, 30, true, false, {100, 0})},
        ReadCase{"ArcDoesNotRepeat", "M 0,0 A 50,50,0,0,1,100,0 200,0",
                 Arc({0, 0}, {50, 50}, 0, false, true, {100, 0})}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Sends a number through the text conversions and back, so expected values carry the rounding that
// the text causes.
float ThroughText(float V) { return TextToFloat(FloatToText(V)); }

// What our writer writes, our reader reads back to three decimals; a second trip changes nothing more.
TEST(PathText, RandomPathsRoundTripToThreeDecimals) {
  // The fixed seed repeats the same paths on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_real_distribution<float> coordinate(-2000, 2000);
  std::uniform_int_distribution<int> kind(0, 3), length(1, 30);
  for (int n = 0; n < 200; ++n) {
    TvxPathData path, expected;
    // Yields a raw point for the path being written and its rounded twin for the expected path,
    // which keeps the two in step.
    auto point = [&] {
      const TvxPoint p{coordinate(random), coordinate(random)};
      return std::pair{p, TvxPoint{ThroughText(p.X), ThroughText(p.Y)}};
    };
    for (int i = length(random); i > 0; --i) {
      switch (kind(random)) {
        case 0: {
          auto [p, q] = point();
          path.MoveTo(p);
          expected.MoveTo(q);
          break;
        }
        case 1: {
          auto [p, q] = point();
          path.LineTo(p);
          expected.LineTo(q);
          break;
        }
        // Curves are added as whole groups of three points, so the writer never meets the
        // incomplete curve that would cut the text short.
        case 2: {
          auto [p1, q1] = point();
          auto [p2, q2] = point();
          auto [p3, q3] = point();
          path.CurveTo(p1, p2, p3);
          expected.CurveTo(q1, q2, q3);
          break;
        }
        default:
          path.ClosePath();
          expected.ClosePath();
      }
    }
    const std::string text = path.GetData();
    TvxPathData read;
    read.SetData(text);
    ASSERT_EQ(read.Points(), expected.Points()) << text;
    // The points in read are already rounded, so writing and reading them again must give exactly
    // the same values.
    TvxPathData again;
    again.SetData(read.GetData());
    EXPECT_EQ(again.Points(), expected.Points());
  }
}

TEST(PathText, ExtremeValuesWriteTextThatReadsBack) {
  TvxPathData path;
  // Covers values near the float limit, values that round to zero (1e-30 and -0.0004), and 0.0005,
  // which rounds up to 0.001.
  path.Points() = {Move(3.4e38f, -3.4e38f), Line(1e-30f, -0.0004f), Line(123456789.0f, 0.0005f)};
  const std::string text = path.GetData();
  TvxPathData read;
  read.SetData(text);
  ASSERT_EQ(read.Count(), 3) << text;
  EXPECT_EQ(read.Points()[0].Point, MakePoint(3.4e38f, -3.4e38f));
  EXPECT_EQ(read.Points()[1].Point, MakePoint(0, 0));
  EXPECT_EQ(read.Points()[2].Point, MakePoint(123456789.0f, 0.001f));
}

// Controls keep outlines as constants in the written form; reading one must draw it.
TEST(PathText, ReadOutlineFillsItsTriangle) {
  TvxPathData path;
  path.SetData("M 327.076,346.113 L 291.667,311.738 L 327.076,277.363 Z ");
  ASSERT_EQ(path.Count(), 4);

  constexpr int W = 360, H = 360;
  // The pixels start at zero, so a spot the fill never touched reads back as 0.
  std::vector<uint32_t> pixels(W * H);
  {
    plat::draw::Surface surface(pixels.data(), W, H);
    plat::draw::Context ctx(surface);
    for (const TvxPathPoint& p : path.Points()) {
      // There is no branch for curves because this outline has just a move, two lines and a close.
      if (p.Kind == vgPathPointMoveTo) ctx.MoveTo(p.Point.X, p.Point.Y);
      if (p.Kind == vgPathPointLineTo) ctx.LineTo(p.Point.X, p.Point.Y);
      if (p.Kind == vgPathPointClose) ctx.ClosePath();
    }
    ctx.SetFillColor({1, 0, 0, 1});
    ctx.Fill();
    // Flushed, and the drawing objects destroyed at the end of the block, before the pixels are
    // read.
    surface.Flush();
  }
  auto at = [&](int X, int Y) { return pixels[Y * W + X]; };
  // Opaque red with alpha in the top byte. The triangle has its tip at x 291.667 and a vertical
  // right side at x 327.076. At x 325 its upper edge lies near y 279, so 325,290 is inside, while
  // 330 is past the right side. At x 300 the upper edge is near y 304, so y 285 is above it, and
  // at x 310 the lower edge is near y 330, so y 345 is below it.
  EXPECT_EQ(at(315, 311), 0xFFFF0000u);
  EXPECT_EQ(at(325, 290), 0xFFFF0000u);
  EXPECT_EQ(at(330, 311), 0u);
  EXPECT_EQ(at(300, 285), 0u);
  EXPECT_EQ(at(310, 345), 0u);
}

}  // namespace
