/*
 * Draws rectangles, ellipses, paths and text as 3D shapes and compares the canvas calls, read as
 * text, with the expected faces, sizes and colours. A placed object is added to a test scene whose
 * canvas records its calls; Faces() clears that record, runs one paint and keeps a copy, from
 * which FaceColours() then reads the materials. Streaming, ray casts and mouse hooks are checked
 * on the objects directly, without a paint. A drawn box lies corner at zero, so its centre is half
 * its size, while rays are given relative to the shape's centre.
 */
#include "objects/Shape3D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "foundation/CanvasQuartz.h"
#include "objects/ObjectsModule.h"
#include "objects/Registry.h"
#include "support/TestScene3D.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// The fourth component 0 makes this a direction; the ray origins below leave it out.
TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

// A shape in a test scene, drawn as the scene draws it; the FillPolygon calls without their points.
template <class T>
struct TPlaced {
  TOwned<TTestScene3D> Scene{new TTestScene3D(nullptr)};
  TOwned<T> Object{new T(nullptr)};
  TPlaced() { Scene->AddObject(Object.get()); }
  ~TPlaced() {
    // The object goes first, while the scene it was added to still exists.
    Object.reset();
    Scene.reset();
  }
  std::vector<std::string> Calls;
  std::vector<std::string> Faces() {
    // Drops what earlier paints and setters recorded, so that the result holds one paint only.
    Scene->Canvas.Calls.clear();
    Object->BeforePaint();
    Object->Render();
    Object->AfterPaint();
    // FaceColours() and the tests read this copy, so they see the paint of the last Faces() call
    // and nothing before the first one.
    Calls = Scene->Canvas.Calls;
    std::vector<std::string> out;
    for (const std::string& c : Calls) {
      if (!c.starts_with("FillPolygon ")) continue;
      // "FillPolygon centre size [rect] points opacity faces": keep all but the points.
      const size_t rectEnd = c.find("] ");
      // The points contain no space, so the next space after "] " ends them.
      const size_t pointsEnd = c.find(' ', rectEnd + 2);
      // 12 is the length of "FillPolygon ". What stays is centre, size and rect, then opacity and
      // face, as in "(2,2,0) (4,4,1) [0,0,0,0] 0.5 front".
      out.push_back(c.substr(12, rectEnd + 1 - 12) + c.substr(pointsEnd));
    }
    return out;
  }
  // The colour each face was drawn in, from the material changes before it.
  std::vector<std::string> FaceColours() const {
    std::vector<std::string> out;
    std::string colour;
    for (const std::string& c : Calls) {
      // A colour holds until the next material change, so faces drawn without one in between
      // repeat it.
      if (c.starts_with("MaterialChanged ")) colour = c.substr(16);
      if (c.starts_with("FillPolygon ")) out.push_back(colour);
    }
    return out;
  }
};

std::string ToText(TComponent& C) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, C);
  // Writing left the position at the end; the conversion reads from the current position and would
  // find nothing.
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TEST(Shape3DObjects, ARectangleIsAFourByFourSlabWithEveryFaceInItsOwnMaterial) {
  TPlaced<TdxRectangle3D> p;
  TdxRectangle3D& r = *p.Object;
  EXPECT_EQ(std::make_tuple(r.Width(), r.Height(), r.Depth()), std::make_tuple(4.f, 4.f, 1.f));
  EXPECT_TRUE(r.TwoSide());
  EXPECT_EQ(r.Flatness(), 1);
  EXPECT_EQ(r.Sides(), AllShape3DSides);
  EXPECT_EQ(r.MaterialBack().DiffuseColor(), r.Material().DiffuseColor());
  EXPECT_EQ(r.MaterialLeft().DiffuseColor(), r.Material().DiffuseColor());
  // Three different colours, so that each face can be traced to its own material.
  r.Material().SetDiffuseColor(0xFF0000FFu);
  r.MaterialBack().SetDiffuseColor(0xFF00FF00u);
  r.MaterialLeft().SetDiffuseColor(0xFFFF0000u);
  r.SetOpacity(0.5f);
  EXPECT_EQ(p.Faces(), (std::vector<std::string>{"(2,2,0) (4,4,1) [0,0,0,0] 0.5 front",
                                                 "(2,2,0) (4,4,1) [0,0,0,0] 0.5 back",
                                                 "(2,2,0) (4,4,1) [0,0,0,0] 0.5 side"}));
  // Alpha FF at opacity 0.5 is 127.5 and arrives as 7F; the colour channels stay as set.
  EXPECT_EQ(p.FaceColours(), (std::vector<std::string>{"#7F0000FF", "#7F00FF00", "#7FFF0000"}));
  // The frame puts the box's corner at the origin.
  const TdxMatrix& m = p.Scene->Canvas.Matrices.back();
  // Row 3 holds the translation. Moving by -2, half of 4, brings the drawn centre (2,2,0) back to
  // the object's origin; depth is already centred on z = 0.
  EXPECT_EQ(std::make_tuple(m.M[3][0], m.M[3][1], m.M[3][2]), std::make_tuple(-2.f, -2.f, 0.f));
  // Square corners: four corners and the close.
  const std::string front = *std::find_if(p.Calls.begin(), p.Calls.end(),
                                          [](const std::string& c) { return c.starts_with("FillPolygon"); });
  EXPECT_NE(front.find("(0,0)(4,0)(4,4)(0,4)"), std::string::npos) << front;
}

TEST(Shape3DObjects, SidesChooseTheFacesAndAShapeWithoutFacesIsStillPicked) {
  TPlaced<TdxEllipse3D> p;
  TdxEllipse3D& e = *p.Object;
  e.SetSides(TdxShape3DSides{dxShape3DFront});
  EXPECT_EQ(p.Faces(), std::vector<std::string>{"(2,2,0) (4,4,1) [0,0,0,0] 1 front"});
  e.SetSides({});
  EXPECT_TRUE(p.Faces().empty());
  TdxVector hit;
  // The point (1.9, 1.9) is outside the ellipse, since 1.9² + 1.9² = 7.22 exceeds 2² = 4, but
  // inside the 4 x 4 box. Picking therefore goes by the box, even with no sides to draw.
  EXPECT_TRUE(e.RayCastIntersect(Vector3D(1.9f, 1.9f, 5), Along(0, 0, -1), hit));
  EXPECT_EQ(hit, Vector3D(1.9f, 1.9f, 0.5f));
  EXPECT_FALSE(e.RayCastIntersect(Vector3D(2.1f, 0, 5), Along(0, 0, -1), hit));
  e.SetFlatness(0.01f);
  // Values that are too small are raised to the lower limit, not refused.
  EXPECT_FLOAT_EQ(e.Flatness(), 0.05f);
  // Nothing to draw without area.
  e.SetSides(AllShape3DSides);
  e.SetWidth(0);
  EXPECT_TRUE(p.Faces().empty()) << testing::PrintToString(p.Calls);
}

TEST(Shape3DObjects, CornersStreamOnlyWhenTheyDifferFromAllCorners) {
  InitSceneModule();
  InitObjectsModule();
  {
    // The enclosing block ends the rectangle's life before DoneSceneModule() runs.
    TOwned<TdxRectangle3D> r(new TdxRectangle3D(nullptr));
    r->SetName("Slab");
    EXPECT_EQ(ToText(*r).find("Corners"), std::string::npos);
    r->SetCorners(AllCorners - TvxCorners{vgCornerTopLeft});
    r->SetXRadius(1);
    const std::string text = ToText(*r);
    EXPECT_NE(text.find("Corners = [vgCornerTopRight, vgCornerBottomLeft, vgCornerBottomRight]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("xRadius =  1.0000000000000000E+0000"), std::string::npos) << text;
    // Sides is written although it still has its initial value, unlike Corners.
    EXPECT_NE(text.find("Sides = [dxShape3DFront, dxShape3DBack, dxShape3DLeft]"), std::string::npos) << text;
  }
  DoneSceneModule();
}

// Wrap modes of a path, its outline 2 x 1 or 2 x 2 or 100 x 50, in the default 4 x 4 box.
TEST(Shape3DObjects, PathsKeepTheirSizeFitStretchOrTileFromTheBoxCorner) {
  TPlaced<TdxPath3D> p;
  TdxPath3D& path = *p.Object;
  EXPECT_EQ(path.Flatness(), 2);
  EXPECT_EQ(path.WrapMode(), vgPathStretch);
  EXPECT_TRUE(p.Faces().empty());
  path.SetSides(TdxShape3DSides{dxShape3DFront});
  path.Path().SetData("M 0 0 L 2 0 L 2 1 Z");
  path.SetWrapMode(vgPathOriginal);
  // The outline keeps its 2 x 1 size but is centred in the box.
  EXPECT_EQ(p.Faces(), std::vector<std::string>{"(2,2,0) (2,1,1) [0,0,0,0] 1 front"});
  path.SetWrapMode(vgPathStretch);
  EXPECT_EQ(p.Faces(), std::vector<std::string>{"(2,2,0) (4,4,1) [0,0,0,0] 1 front"});
  path.Path().SetData("M 0 0 L 100 0 L 100 50 Z");
  path.SetWrapMode(vgPathFit);
  // One scale serves both axes, the smaller of 4 / 100 and 4 / 50: 0.04 gives 4 x 2.
  EXPECT_EQ(p.Faces(), std::vector<std::string>{"(2,2,0) (4,2,1) [0,0,0,0] 1 front"});

  path.Path().SetData("M 0 0 L 2 0 L 2 2 L 0 2 Z");
  path.SetWrapMode(vgPathTile);
  std::vector<std::string> tiles;
  // Indexes 0 to 2 give three tiles per axis, one more than the 4 / 2 = 2 that cover the box.
  // Centres are at 1, 3 and 5, with Y running fastest.
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j)
      tiles.push_back("(" + std::to_string(2 * i + 1) + "," + std::to_string(2 * j + 1) +
                      ",0) (2,2,1) [0,0,0,0] 1 front");
  EXPECT_EQ(p.Faces(), tiles);
  // Every tile after the first sets the front's material again.
  EXPECT_EQ(p.Scene->Canvas.CallsStartingWith("MaterialChanged").size(), 1u + 8u);
}

TEST(Shape3DObjects, ATinyTiledPathDrawsABoundedNumberOfTiles) {
  TPlaced<TdxPath3D> p;
  TdxPath3D& path = *p.Object;
  path.SetSides(TdxShape3DSides{dxShape3DFront});
  path.Path().SetData("M 0 0 L 0.01 0 L 0.01 0.01 Z");
  path.SetWrapMode(vgPathTile);
  // A 0.01 outline in a box of 4 would take about 400 steps per axis. The index stops at
  // MaxPathTiles and starts at 0, hence the + 1.
  EXPECT_EQ(p.Faces().size(), size_t(MaxPathTiles + 1) * size_t(MaxPathTiles + 1));
}

// The shape's hooks with the point of the shape under the pointer.
class TTouchShape : public TdxShape3D {
  DECLARE_CLASS(TTouchShape, TdxShape3D)

 public:
  explicit TTouchShape(TComponent* AOwner) : TdxShape3D(AOwner) {}
  // Hook calls in order of arrival, each as its name and point, such as "down 3,0".
  std::vector<std::string> Seen;
  void ShapeMouseMove(TShiftState, float X, float Y) override { Seen.push_back(Point("move", X, Y)); }
  void ShapeMouseDown(TMouseButton, TShiftState, float X, float Y) override { Seen.push_back(Point("down", X, Y)); }
  void ShapeMouseUp(TMouseButton, TShiftState, float X, float Y) override { Seen.push_back(Point("up", X, Y)); }

 private:
  static std::string Point(const char* What, float X, float Y) {
    return std::string(What) + " " + FloatToText3D(X) + "," + FloatToText3D(Y);
  }
};
// Defines the class record that DECLARE_CLASS declares in the class.
const TClassInfo& TTouchShape::StaticClassInfo() { return ClassInfoOf<TTouchShape>("TTouchShape"); }

TEST(Shape3DObjects, MouseHooksGetThePointOfTheShapeAndAReleaseAlwaysArrives) {
  TOwned<TTouchShape> shape(new TTouchShape(nullptr));
  // The position does not show in the results: the rays below are already in the shape's own
  // space.
  shape->Position().SetPoint(Point3D(10, 0, 0));
  // From above onto the top face (z = 0.5) at local (1, -0.5): X = 2 + 1, Y = 0.5 - 0.5.
  shape->MouseDown(mbLeft, {}, 5, 6, Vector3D(1, -0.5f, 5), Along(0, 0, -1));
  // X is 2 - 1 = 1. Y comes from the height of the hit, not from its y: half the depth minus z,
  // 0.5 - 0.5 = 0.
  shape->MouseMove({}, 5, 6, 0, 0, Vector3D(-1, 0, 5), Along(0, 0, -1));
  // Into the front face (y = -2) at local z = 0.25.
  shape->MouseMove({}, 5, 6, 0, 0, Vector3D(0, -5, 0.25f), Along(0, 1, 0));
  // x = 9 is beyond the half width of 2, so this move misses and reaches no hook.
  shape->MouseMove({}, 5, 6, 0, 0, Vector3D(9, 0, 5), Along(0, 0, -1));
  // A release that misses still arrives, carrying the plain 7, 8 it was called with; the next one
  // hits and gets the shape's point.
  shape->MouseUp(mbLeft, {}, 7, 8, Vector3D(9, 0, 5), Along(0, 0, -1));
  shape->MouseUp(mbLeft, {}, 7, 8, Vector3D(0, 0, 5), Along(0, 0, -1));
  EXPECT_EQ(shape->Seen, (std::vector<std::string>{"down 3,0", "move 1,0", "move 2,0.25", "up 7,8", "up 2,0"}));
}

TEST(Shape3DObjects, TextIsOutlinedInALayoutBoxTenUnitsPerUnitStretchedOrKeptInProportion) {
  InstallQuartzCanvas();
  TPlaced<TdxText3D> p;
  TdxText3D& t = *p.Object;
  EXPECT_EQ(std::make_tuple(t.Width(), t.Height(), t.Depth()), std::make_tuple(3.f, 1.f, 0.3f));
  EXPECT_TRUE(t.ZWrite());
  EXPECT_TRUE(t.WordWrap());
  // No text has been set yet, so there is no outline to fill.
  EXPECT_TRUE(p.Faces().empty());
  t.SetSides(TdxShape3DSides{dxShape3DFront});
  t.Font().SetFamily("DejaVu Sans");
  t.SetText(u"Hi");
  const auto kept = p.Faces();
  ASSERT_EQ(kept.size(), 1u);
  // The mapped box: the measured text joined with the 30 x 10 layout box, a tenth of it across.
  float l, tp, r, b, w, h;
  // Six conversions also prove that the literal centre and the depth 0.3 matched, as they come
  // before the last number.
  ASSERT_EQ(std::sscanf(kept[0].c_str(), "(1.5,0.5,0) (%f,%f,0.3) [%f,%f,%f,%f]", &w, &h, &l, &tp, &r, &b), 6)
      << kept[0];
  // The font decides how far the text reaches past the layout box, so only the bounds of the
  // joined box are certain.
  EXPECT_LE(l, 0);
  EXPECT_LE(tp, 0);
  EXPECT_GE(r, 30);
  EXPECT_GE(b, 10);
  // Ten layout units make one unit of the shape: a box of exactly 30 x 10 would be drawn 3 x 1.
  EXPECT_FLOAT_EQ(w, (r - l) / 10);
  EXPECT_FLOAT_EQ(h, (b - tp) / 10);

  t.SetStretch(true);
  // Stretched, the outline takes the shape's full 3 x 1 and the mapped rect is left at zeros.
  EXPECT_EQ(p.Faces(), std::vector<std::string>{"(1.5,0.5,0) (3,1,0.3) [0,0,0,0] 1 front"});
  // WordWrap waits for the next frame.
  const int frames = p.Scene->Invalidated;
  t.SetWordWrap(false);
  EXPECT_EQ(p.Scene->Invalidated, frames);
}

}  // namespace
