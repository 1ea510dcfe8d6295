#include "objects/Shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/Camera.h"
#include "objects/Grid.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;
using testsupport::TTestScene3D;

TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

// An object placed at the top level of a test scene, drawn as the scene draws it.
template <class T>
struct TPlaced {
  TOwned<TTestScene3D> Scene{new TTestScene3D(nullptr)};
  TOwned<T> Object{new T(nullptr)};
  TPlaced() { Scene->AddObject(Object.get()); }
  ~TPlaced() {
    Object.reset();
    Scene.reset();
  }
  TRecordingCanvas3D& Canvas() { return Scene->Canvas; }
  std::vector<std::string> Draw() {
    Canvas().Calls.clear();
    Object->BeforePaint();
    Object->Render();
    Object->AfterPaint();
    return Canvas().Calls;
  }
};

// The grid's calls as "colour: line", each line by the coordinate it is drawn at.
std::vector<std::string> GridLines(const std::vector<std::string>& Calls) {
  std::vector<std::string> out;
  std::string colour;
  for (const std::string& c : Calls) {
    if (c.starts_with("MaterialChanged ")) colour = c.substr(16);
    if (c.starts_with("DrawLine ")) out.push_back(colour + " " + c.substr(9));
  }
  return out;
}

TEST(Grid3D, StartsAsTheDesignSaysAndKeepsItsValuesInRange) {
  TPlaced<TdxGrid> p;
  TdxGrid& g = *p.Object;
  EXPECT_EQ(g.LineColorText(), "#50505050");
  EXPECT_EQ(g.Frequency(), 1);
  EXPECT_EQ(g.Marks(), 4);
  EXPECT_FLOAT_EQ(g.Depth(), 0.01f);
  g.SetDepth(5);
  EXPECT_FLOAT_EQ(g.Depth(), 0.01f);
  for (float bad : {0.f, -3.f}) {
    g.SetFrequency(2);
    g.SetFrequency(bad);
    EXPECT_FLOAT_EQ(g.Frequency(), 0.01f) << bad;
  }
  // A new colour waits for the next frame: it asks for none.
  const int frames = p.Scene->Invalidated;
  g.SetLineColorText("#FF112233");
  EXPECT_EQ(g.LineColor(), 0xFF112233u);
  EXPECT_EQ(p.Scene->Invalidated, frames);
  g.SetFrequency(0.5f);
  EXPECT_EQ(p.Scene->Invalidated, frames + 1);
}

TEST(Grid3D, DrawsLinePairsUnlitWithMajorLinesOnMultiplesOfMarks) {
  TPlaced<TdxGrid> p;
  TdxGrid& g = *p.Object;
  g.SetWidth(10);
  g.SetHeight(10);
  g.SetOpacity(0.5f);
  const auto calls = p.Draw();
  const auto lines = GridLines(calls);
  // x = 0 .. 4 and y = 0 .. 4, two lines each (the one at 0 twice).
  ASSERT_EQ(lines.size(), 20u);
  // Major lines take alpha A0, the others the colour's own 50; both halved by the opacity.
  EXPECT_EQ(lines[0], "#50505050 (0,-5,0) (0,5,0) 0.5");
  EXPECT_EQ(lines[2], "#28505050 (1,-5,0) (1,5,0) 0.5");
  EXPECT_EQ(lines[3], "#28505050 (-1,-5,0) (-1,5,0) 0.5");
  EXPECT_EQ(lines[8], "#50505050 (4,-5,0) (4,5,0) 0.5");
  EXPECT_EQ(lines[9], "#50505050 (-4,-5,0) (-4,5,0) 0.5");
  EXPECT_EQ(lines[10], "#50505050 (-5,0,0) (5,0,0) 0.5");
  EXPECT_EQ(lines[19], "#50505050 (-5,-4,0) (5,-4,0) 0.5");
  EXPECT_FALSE(p.Canvas().Material().Lighting());

  // With Marks 0 every whole-numbered line is major; half steps are not.
  g.SetMarks(0);
  g.SetFrequency(0.5f);
  g.SetOpacity(1);
  const auto halves = GridLines(p.Draw());
  ASSERT_EQ(halves.size(), 40u);
  EXPECT_EQ(halves[2], "#50505050 (0.5,-5,0) (0.5,5,0) 1");
  EXPECT_EQ(halves[4], "#A0505050 (1,-5,0) (1,5,0) 1");
}

// A frame's work stays bounded whatever the sizes: steps too fine to move a single, or far more lines than pixels.
TEST(Grid3D, HugeOrFineGridsStillEndTheirFrame) {
  TPlaced<TdxGrid> p;
  TdxGrid& g = *p.Object;
  g.SetWidth(1e9f);
  g.SetHeight(4);
  EXPECT_LE(GridLines(p.Draw()).size(), 2u * 4096 + 2 * 2);
  g.SetWidth(4);
  g.SetFrequency(1e-30f);
  EXPECT_LE(GridLines(p.Draw()).size(), 2u * 4096 * 2);
}

TEST(Grid3D, IsPickedOnItsPlaneStrictlyInside) {
  TPlaced<TdxGrid> p;
  TdxGrid& g = *p.Object;
  g.SetWidth(4);
  g.SetHeight(2);
  g.Position().SetPoint(Point3D(10, 0, 0));
  TdxVector hit;
  EXPECT_TRUE(g.RayCastIntersect(Vector3D(1.5f, -0.5f, 3), Along(0, 0, -1), hit));
  EXPECT_EQ(hit, Vector3D(11.5f, -0.5f, 0));
  // The edge is outside; the point is still given.
  EXPECT_FALSE(g.RayCastIntersect(Vector3D(2, 0, 3), Along(0, 0, -1), hit));
  EXPECT_EQ(hit, Vector3D(12, 0, 0));
  // Parallel, or pointing away.
  EXPECT_FALSE(g.RayCastIntersect(Vector3D(0, 0, 3), Along(1, 0, 0), hit));
  EXPECT_FALSE(g.RayCastIntersect(Vector3D(0, 0, 3), Along(0, 0, 1), hit));
}

TEST(Shape3DBase, StartsOpaqueInAColourTheSeedRepeats) {
  RandSeed(1234);
  TOwned<TdxShape> a(new TdxShape(nullptr));
  TOwned<TdxShape> b(new TdxShape(nullptr));
  RandSeed(1234);
  TOwned<TdxShape> again(new TdxShape(nullptr));
  EXPECT_EQ(a->Material().DiffuseColor() >> 24, 0xFFu);
  EXPECT_EQ(again->Material().DiffuseColor(), a->Material().DiffuseColor());
  EXPECT_NE(b->Material().DiffuseColor(), a->Material().DiffuseColor());
  EXPECT_TRUE(a->Material().Lighting());
}

TEST(Shape3DBase, DrawsInItsMaterialScaledByOpacityThenLeavesSolidSmoothShading) {
  TPlaced<TdxStrokeCube> p;
  TdxStrokeCube& c = *p.Object;
  EXPECT_FALSE(c.Material().Lighting());
  c.Material().SetDiffuseColor(0xFF336699);
  c.Material().SetFillMode(dxWireframe);
  c.Material().SetShadeMode(dxFlat);
  c.SetWidth(2);
  c.SetOpacity(0.5f);
  int beforePaints = 0;
  c.OnBeforePaint = [&](TPersistent*, TdxCanvas*) { ++beforePaints; };
  const auto calls = p.Draw();
  EXPECT_EQ(beforePaints, 1);
  const auto cube = std::find(calls.begin(), calls.end(), "DrawCube (0,0,0) (2,1,1) 0.5 #7F336699");
  ASSERT_NE(cube, calls.end());
  // Whatever the material chose, solid and smooth after it.
  EXPECT_NE(std::find(cube, calls.end(), "ApplyRenderState dxRsSolid"), calls.end());
  EXPECT_NE(std::find(cube, calls.end(), "ApplyRenderState dxRsGouraud"), calls.end());
  // The shape's own material is not touched by the opacity.
  EXPECT_EQ(c.Material().DiffuseColor(), 0xFF336699u);
}

TEST(Shape3DBase, AMaterialChangeRepaintsAndTheBoxIsPickedToItsEdges) {
  TPlaced<TdxStrokeCube> p;
  TdxStrokeCube& c = *p.Object;
  const int frames = p.Scene->Invalidated;
  c.Material().SetDiffuseColor(0xFF000001);
  EXPECT_EQ(p.Scene->Invalidated, frames + 1);
  c.SetWidth(2);
  TdxVector hit;
  // The edge itself, and a hair beyond it, count; further out does not.
  EXPECT_TRUE(c.RayCastIntersect(Vector3D(1, 0, 5), Along(0, 0, -1), hit));
  EXPECT_EQ(hit, Vector3D(1, 0, 0.5f));
  EXPECT_TRUE(c.RayCastIntersect(Vector3D(1.0015f, 0, 5), Along(0, 0, -1), hit));
  EXPECT_FALSE(c.RayCastIntersect(Vector3D(1.003f, 0, 5), Along(0, 0, -1), hit));
  // From inside, nothing: the box is hit only where the ray enters it.
  EXPECT_FALSE(c.RayCastIntersect(Vector3D(0, 0, 0), Along(0, 0, -1), hit));
}

}  // namespace
