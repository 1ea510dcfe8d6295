// The plot grid: lines Frequency apart counted from the centre, every multiple of Marks stronger, drawn one pixel
// wide with LineFill; the count of lines stays bounded whatever the size.
#include "controls/PlotGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "BuiltInStyle.h"

namespace {

class PlotGridTest : public testsupport::TPaintedStyleTest {};

TEST_F(PlotGridTest, LinesStartAtTheCentre_EveryMarkStronger) {
  auto* grid = new TvxPlotGrid(nullptr);
  grid->SetFrequency(20);
  grid->SetMarks(40);
  std::vector<std::pair<float, bool>> lines;
  grid->Lines(101, lines);
  // The centre line is a mark, and so are the lines 40 from it.
  EXPECT_EQ(lines, (std::vector<std::pair<float, bool>>{
                       {10.5f, true}, {30.5f, false}, {50.5f, true}, {70.5f, false}, {90.5f, true}}));
  grid->Lines(100, lines);
  EXPECT_EQ(lines, (std::vector<std::pair<float, bool>>{
                       {10, true}, {30, false}, {50, true}, {70, false}, {90, true}}));
  // Values that cannot be a grid change nothing; no marks at 0.
  for (float bad : {0.5f, -3.0f, std::numeric_limits<float>::infinity()}) grid->SetFrequency(bad);
  grid->SetMarks(-1);
  EXPECT_EQ(grid->Frequency(), 20);
  EXPECT_EQ(grid->Marks(), 40);
  grid->SetMarks(0);
  grid->Lines(100, lines);
  for (const auto& l : lines) EXPECT_FALSE(l.second);
  // A grid far wider than any screen draws a bounded count.
  grid->SetFrequency(1);
  grid->Lines(1e9f, lines);
  EXPECT_EQ(lines.size(), 2u * 4096 + 1);
  grid->Free();
}

TEST_F(PlotGridTest, DrawsItsLinesOnePixelWide_TheMarksStronger) {
  auto* grid = new TvxPlotGrid(nullptr);
  grid->SetBounds(0, 0, 100, 100);
  grid->SetFrequency(10);
  grid->SetMarks(50);
  grid->LineFill().SetColorValue(0xFFFFFFFF);
  Scene->AddObject(grid);
  Scene->Screen.Clear(0xFF000000);
  Scene->PaintRoot(*grid, {0, 0, 240, 240});
  auto red = [&](int X, int Y) { return int((Scene->At(X, Y) >> 16) & 0xFF); };
  // Along the row y = 5: marks at 0 and 50, lines at 10, 20, ...; nothing between.
  EXPECT_EQ(red(50, 5), 255);
  EXPECT_EQ(red(0, 5), 255);
  EXPECT_GT(red(10, 5), 40);
  EXPECT_LT(red(10, 5), 160);
  EXPECT_EQ(red(90, 5), red(10, 5));
  EXPECT_EQ(red(5, 5), 0);
  EXPECT_EQ(red(51, 5), 0);
  // The same down a column.
  EXPECT_EQ(red(5, 50), 255);
  EXPECT_EQ(red(5, 60), red(10, 5));
  Scene->RemoveObject(grid);
  grid->Free();
}

}  // namespace
