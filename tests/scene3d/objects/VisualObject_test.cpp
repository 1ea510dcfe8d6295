/*
 * Exercises TdxVisualObject through a three-level tree held by a scene that counts frame requests.
 * Changes to position, scale, angle or opacity go in on one object, and the tests read the
 * combined result further down, along with which matrix caches went stale and how many frames were
 * asked for. Other tests use standalone objects to pin how angles build up the orientation. The
 * last ones send objects through the text form and back, where a stored orientation and stored
 * angles have to agree. Exact comparison is used where rounding must leave no trace, and a small
 * tolerance elsewhere.
 */
#include "objects/VisualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/TestScene3D.h"
#include "classlib/classlib.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

::testing::AssertionResult Near(const TdxVector& A, const TdxVector& B, float Tol = 1e-5f) {
  // W is compared too, so a position (W 1) cannot match an axis (W 0) with the same X, Y and Z.
  // The tolerance is absolute and applies to each component separately.
  for (int i = 0; i < 4; ++i)
    if (std::fabs(A.V(i) - B.V(i)) > Tol)
      return ::testing::AssertionFailure() << "(" << A.X << "," << A.Y << "," << A.Z << "," << A.W << ") vs (" << B.X
                                           << "," << B.Y << "," << B.Z << "," << B.W << ")";
  return ::testing::AssertionSuccess();
}

// Rows 0 to 2 hold the object's axes and row 3 its position, so callers pass 0 to 2 to compare
// orientation.
TdxVector RowOf(const TdxMatrix& M, int R) { return Vector3D(M.M[R][0], M.M[R][1], M.M[R][2], M.M[R][3]); }

// Root -> mid -> leaf, in a scene that counts frame requests.
class VisualObject3D : public ::testing::Test {
 protected:
  // Runs before each test and is also called again inside one, so it must build a complete new
  // tree each time. Mid and Leaf are then simply pointed at the new objects.
  void SetUp() override {
    RegisterClass(TdxVisualObject::StaticClassInfo());
    Scene.reset(new TTestScene3D(nullptr));
    Root.reset(new TdxVisualObject(nullptr));
    Scene->AddObject(Root.get());
    Mid = new TdxVisualObject(nullptr);
    Mid->SetParent(Root.get());
    Leaf = new TdxVisualObject(nullptr);
    Leaf->SetParent(Mid);
  }
  // Declared before Root, so on destruction Root goes first and the scene it was added to goes
  // after it.
  TOwned<TTestScene3D> Scene;
  TOwned<TdxVisualObject> Root;
  TdxVisualObject* Mid = nullptr;
  TdxVisualObject* Leaf = nullptr;
};

TEST_F(VisualObject3D, ANewObjectHasIdentityMatricesAndPositionIsRowThree) {
  TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
  EXPECT_EQ(o->LocalMatrix(), IdentityMatrix3D);
  EXPECT_EQ(o->GetAbsoluteMatrix(), IdentityMatrix3D);
  o->Position().SetPoint({1, 2, 3});
  EXPECT_EQ(o->GetAbsolutePosition(), Vector3D(1, 2, 3, 1));
}

// One arrangement of the tree and what the leaf must then report. Arrange receives root, middle
// and leaf in that order and starts from an untouched tree.
struct TTreeCase {
  const char* Name;
  std::function<void(TdxVisualObject&, TdxVisualObject&, TdxVisualObject&)> Arrange;
  TdxVector LeafPosition;  // absolute
  TdxVector LeafXAxis;     // absolute
  float LeafOpacity;
};

TEST_F(VisualObject3D, AbsoluteMatricesAndOpacitiesOfAThreeLevelTree) {
  const TTreeCase cases[] = {
      {"moves add up",
       [](auto& r, auto& m, auto& l) {
         r.Position().SetPoint({1, 0, 0});
         m.Position().SetPoint({0, 2, 0});
         l.Position().SetPoint({0, 0, 3});
       },
       Vector3D(1, 2, 3, 1), Vector3D(1, 0, 0, 0), 1},
      {"a parent's scale stretches the child's offset and axes",
       [](auto& r, auto& m, auto& l) {
         // The leaf's offset adds to the middle's, (1,0,0) + (0,1,0) = (1,1,0), and the root
         // doubles it to (2,2,0). The X axis is not normalised, so it comes out with length 2.
         // Opacity is 1 * 0.5 * 1.
         r.Scale().SetPoint({2, 2, 2});
         m.Position().SetPoint({1, 0, 0});
         l.Position().SetPoint({0, 1, 0});
         m.SetOpacity(0.5f);
       },
       Vector3D(2, 2, 0, 1), Vector3D(2, 0, 0, 0), 0.5f},
      {"a quarter turn of the root about Z carries the subtree",
       [](auto& r, auto& m, auto& l) {
         // A turn of +90 about Z takes X to -Y and Y to X. The middle's offset becomes (0,-1,0)
         // and the leaf's (1,0,0); with the root at (10,0,0) that gives (11,-1,0). Opacity is 0.5
         // * 1 * 0.5 = 0.25.
         r.Position().SetPoint({10, 0, 0});
         r.RotateAngle().SetZ(90);
         m.Position().SetPoint({1, 0, 0});
         l.Position().SetPoint({0, 1, 0});
         r.SetOpacity(0.5f);
         l.SetOpacity(0.5f);
       },
       Vector3D(11, -1, 0, 1), Vector3D(0, -1, 0, 0), 0.25f},
      {"the middle turns, the root moves, the leaf scales",
       [](auto& r, auto& m, auto& l) {
         // A turn of +90 about X takes Y to -Z, so the leaf's offset becomes (0,0,-1) and the root
         // lifts it to Z 4. The X axis lies on the turning axis and shows just the leaf's scale of
         // 3.
         r.Position().SetPoint({0, 0, 5});
         m.RotateAngle().SetX(90);
         l.Position().SetPoint({0, 1, 0});
         l.Scale().SetPoint({3, 1, 1});
       },
       Vector3D(0, 0, 4, 1), Vector3D(3, 0, 0, 0), 1},
  };
  for (const TTreeCase& c : cases) {
    // Builds a new tree for each case; otherwise the offsets, turns and opacities of the previous
    // case would add to this one.
    SetUp();
    c.Arrange(*Root, *Mid, *Leaf);
    EXPECT_TRUE(Near(Leaf->GetAbsolutePosition(), c.LeafPosition)) << c.Name;
    EXPECT_TRUE(Near(Leaf->GetAbsoluteXAxis(), c.LeafXAxis)) << c.Name;
    EXPECT_FLOAT_EQ(Leaf->GetAbsoluteOpacity(), c.LeafOpacity) << c.Name;
  }
}

TEST_F(VisualObject3D, TheAbsoluteMatrixIsRecomputedOnlyWhenStale) {
  // A mark written into the caches stays until a change makes them stale.
  Leaf->GetAbsoluteMatrix();
  TdxMatrix mark = IdentityMatrix3D;
  // 42 sits in the X of the position row. The later change moves Y alone, so any rebuild that
  // started from a marked cache would show 42 in X.
  mark.M[3][0] = 42;
  for (TdxVisualObject* o : {Root.get(), Mid, Leaf}) o->PutAbsoluteMatrix(mark);
  EXPECT_EQ(Leaf->GetAbsoluteMatrix(), mark);
  EXPECT_FALSE(Leaf->AbsoluteMatrixStale());
  Root->Position().SetY(4);
  // The root's change has to reach the leaf two levels down at once, before anything is read.
  EXPECT_TRUE(Leaf->AbsoluteMatrixStale());
  // The three stale caches of the chain are rebuilt, none from the mark.
  EXPECT_EQ(Leaf->GetAbsolutePosition(), Vector3D(0, 4, 0, 1));
  // Reading the leaf needed its parent's matrix, so the middle was refreshed on the way although
  // nobody asked for it.
  EXPECT_FALSE(Mid->AbsoluteMatrixStale());
  EXPECT_EQ(Root->GetAbsolutePosition(), Vector3D(0, 4, 0, 1));
}

TEST_F(VisualObject3D, AChangeAsksForItsFrame_ReadingTheMatricesAsAFrameDoesAsksForNone) {
  // A frame reads the matrices a change left stale: a request then would draw the same frame again.
  const int before = Scene->Invalidated;
  Root->RotateAngle().SetZ(30);
  // One change makes one request, even though it leaves three matrices stale.
  EXPECT_EQ(Scene->Invalidated, before + 1);
  EXPECT_TRUE(Leaf->AbsoluteMatrixStale());
  for (TdxVisualObject* o : {Root.get(), Mid, Leaf}) o->GetAbsoluteMatrix();
  EXPECT_EQ(Scene->Invalidated, before + 1);
  // A child placed under a shown object asks for the frame that shows it.
  TdxVisualObject* child = new TdxVisualObject(nullptr);
  child->SetParent(Leaf);
  EXPECT_GT(Scene->Invalidated, before + 1);
}

TEST_F(VisualObject3D, TurningBackToZeroRestoresTheIdentityExactly) {
  TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
  // The expected matrix uses -90: a positive angle property turns the opposite way to a positive
  // angle given to QuaternionFromAxisAngle.
  const TdxMatrix quarter = QuaternionToMatrix(QuaternionFromAxisAngle(Vector3D(1, 0, 0, 1), -90));
  o->RotateAngle().SetX(90);
  for (int r = 0; r < 3; ++r)
    EXPECT_TRUE(Near(Vector3D(o->LocalMatrix().M[r][0], o->LocalMatrix().M[r][1], o->LocalMatrix().M[r][2], 0),
                     Vector3D(quarter.M[r][0], quarter.M[r][1], quarter.M[r][2], 0)))
        << "row " << r;
  // Each set turns by the difference from the last angle: -60, +45, -65, then -10 for the final
  // zero. With the first +90 these sum to nothing, but rounding in the products could leave a
  // near-identity, which the exact comparison rejects.
  for (float a : {30.f, 75.f, 10.f}) o->RotateAngle().SetX(a);
  o->RotateAngle().SetX(0);
  EXPECT_EQ(o->LocalMatrix(), IdentityMatrix3D);
}

TEST_F(VisualObject3D, AngleChangesCountModuloWholeTurns) {
  TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
  o->RotateAngle().SetX(10);
  const TdxMatrix at10 = o->LocalMatrix();
  // From 10 to 370 is a change of 360, which reduces to no turn: the matrix stays bit for bit the
  // same while the angle reads back as 370.
  o->RotateAngle().SetX(370);
  EXPECT_EQ(o->LocalMatrix(), at10);
  EXPECT_EQ(o->RotateAngle().X(), 370);

  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  // From 0 to 450 is one whole turn plus 90, and here the angle itself reads back as 90.
  p->RotateAngle().SetX(450);
  EXPECT_EQ(p->RotateAngle().X(), 90);
  TOwned<TdxVisualObject> q(new TdxVisualObject(nullptr));
  q->RotateAngle().SetX(90);
  EXPECT_TRUE(Near(Vector3D(p->LocalMatrix().M[1][0], p->LocalMatrix().M[1][1], p->LocalMatrix().M[1][2], 0),
                   Vector3D(q->LocalMatrix().M[1][0], q->LocalMatrix().M[1][1], q->LocalMatrix().M[1][2], 0)));
}

TEST_F(VisualObject3D, OpacityIsClampedAndMultipliedDownTheTree) {
  // The order matters: NaN must leave the opacity untouched, so its row expects the 0.3 stored by
  // the row before it.
  const struct { float Set, Stored; } cases[] = {{1.5f, 1}, {-0.2f, 0}, {0.3f, 0.3f}, {NAN, 0.3f}};
  for (const auto& c : cases) {
    Leaf->SetOpacity(c.Set);
    EXPECT_FLOAT_EQ(Leaf->Opacity(), c.Stored) << c.Set;
  }
  Leaf->SetOpacity(0.5f);
  Mid->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(Leaf->GetAbsoluteOpacity(), 0.25f);
  // The leaf was already read at 0.25, so a product remembered from that read would fail here.
  Root->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(Leaf->GetAbsoluteOpacity(), 0.125f);
}

TEST_F(VisualObject3D, ShowingAndHidingBothAskForAFrame) {
  // Hiding comes first because the leaf starts out visible; showing it first would change nothing
  // and ask for no frame.
  for (bool visible : {false, true}) {
    const int before = Scene->Invalidated;
    Leaf->SetVisible(visible);
    EXPECT_EQ(Scene->Invalidated, before + 1) << "visible " << visible;
  }
  const int before = Scene->Invalidated;
  // The loop left the leaf visible, so both calls set a value that is already there and must ask
  // for nothing.
  Leaf->SetVisible(true);
  Leaf->SetWidth(Leaf->Width());
  EXPECT_EQ(Scene->Invalidated, before);
  // With this flag set, even a real change of visibility adds no request.
  Scene->IsRealTime = true;
  Leaf->SetVisible(false);
  EXPECT_EQ(Scene->Invalidated, before);
}

std::string Written(TdxVisualObject& O) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, O);
  // Writing leaves the stream at its end, so it is rewound before the converter reads it.
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TOwned<TdxVisualObject> ReadFromText(const std::string& Text) {
  TMemoryStream in(std::vector<uint8_t>(Text.begin(), Text.end())), bin;
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  // Reads into a new object outside any scene, so its state comes from the text or from the
  // defaults.
  TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
  ReadComponentBinary(bin, *o);
  return o;
}

TEST_F(VisualObject3D, OrientationStreamsAsQuanternionEvenWhenIdentity) {
  TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
  const std::string fresh = Written(*o);
  // The property name is spelled this way in the stream, and reading depends on the same spelling.
  EXPECT_NE(fresh.find("Quanternion = '(0,0,0,1)'"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("Opacity ="), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("DragMode = dxDragManual"), std::string::npos) << fresh;

  o->RotateAngle().SetY(30);
  o->Position().SetPoint({1, 2, 3});
  const std::string turned = Written(*o);
  TOwned<TdxVisualObject> back = ReadFromText(turned);
  // Six digits of text: close, and the same text once read.
  EXPECT_NEAR(back->Quaternion().ImagPart.Y, o->Quaternion().ImagPart.Y, 1e-5f);
  EXPECT_NEAR(back->Quaternion().RealPart, o->Quaternion().RealPart, 1e-5f);
  EXPECT_TRUE(Near(back->GetAbsoluteXAxis(), o->GetAbsoluteXAxis()));
  EXPECT_EQ(back->GetAbsolutePosition(), Vector3D(1, 2, 3, 1));
  // The floats may differ slightly after reading, but writing them again must give identical text,
  // so repeated saving does not drift.
  EXPECT_EQ(Written(*back), turned);
}

TEST_F(VisualObject3D, AReadOrientationWithoutAnglesIsResetAndBadNumbersCutTheReadingShort) {
  const std::string head = "object TdxVisualObject\n  Quanternion = '";
  // This is about a quarter turn around X, but with no angle beside it, the object ends up
  // unturned.
  TOwned<TdxVisualObject> reset = ReadFromText(head + "(0.707107,0,0,0.707106)'\nend\n");
  EXPECT_EQ(reset->Quaternion(), IdentityQuaternion);
  EXPECT_EQ(reset->LocalMatrix(), IdentityMatrix3D);

  // With an angle set the read orientation is kept; X reads, Y does not, so Z and the real part stay as they were.
  TOwned<TdxVisualObject> cut = ReadFromText(
      "object TdxVisualObject\n  RotateAngle.Point = '(0,90,0)'\n  Quanternion = '(0.5,x,0.25,0.75)'\nend\n");
  // Y 0 and real part 1 are the identity's values, not those of the 90 degree turn whose angle was
  // read just before.
  EXPECT_EQ(cut->Quaternion(), (TdxQuaternion{{0.5f, 0, 0, 0}, 1}));
}

// Angles given all at once turn the object as the same angles set one axis after another, X, then Y, then Z;
// a layout's stored orientation still holds over its angles.
TEST_F(VisualObject3D, AnglesSetAllAtOnceTurnAsTheSameAnglesSetAxisByAxis) {
  const TdxPoint angles = Point3D(30, -20, 45);
  TOwned<TdxVisualObject> stepwise(new TdxVisualObject(nullptr));
  stepwise->RotateAngle().SetX(angles.X);
  stepwise->RotateAngle().SetY(angles.Y);
  stepwise->RotateAngle().SetZ(angles.Z);
  // If setting angles did nothing, every comparison below would pass on two identities, so the
  // test stops here.
  ASSERT_NE(stepwise->LocalMatrix(), IdentityMatrix3D);

  struct TCase {
    const char* Name;
    std::function<TOwned<TdxVisualObject>()> Make;
  };
  const TCase cases[] = {
      {"point",
       [&] {
         TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
         o->RotateAngle().SetPoint(angles);
         return o;
       }},
      {"vector",
       [&] {
         TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
         o->RotateAngle().SetVector(Vector3DFromPoint(angles, 1));
         return o;
       }},
      {"assigned",
       [&] {
         TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
         o->SetRotateAngle(stepwise->RotateAngle());
         return o;
       }},
      {"read as point text without an orientation",
       [&] { return ReadFromText("object TdxVisualObject\n  RotateAngle.Point = '(30,-20,45)'\nend\n"); }},
      {"from other angles",
       [&] {
         TOwned<TdxVisualObject> o(new TdxVisualObject(nullptr));
         // Passes through another orientation and back to zero first; anything left over from
         // those turns would show in the compared rows.
         o->RotateAngle().SetPoint(Point3D(90, 10, 0));
         o->RotateAngle().SetPoint(Point3D(0, 0, 0));
         o->RotateAngle().SetPoint(angles);
         return o;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TdxVisualObject> o = c.Make();
    EXPECT_EQ(o->RotateAngle().GetPoint(), stepwise->RotateAngle().GetPoint());
    for (int r = 0; r < 3; ++r)
      EXPECT_TRUE(Near(RowOf(o->GetAbsoluteMatrix(), r), RowOf(stepwise->GetAbsoluteMatrix(), r))) << "row " << r;
  }

  // Back to no angles at all is no turn at all.
  TOwned<TdxVisualObject> back(new TdxVisualObject(nullptr));
  back->RotateAngle().SetPoint(angles);
  back->RotateAngle().SetPoint(Point3D(0, 0, 0));
  EXPECT_EQ(back->LocalMatrix(), IdentityMatrix3D);

  // A written object reads back to the orientation it had, whichever way its angles were set.
  TOwned<TdxVisualObject> turned(new TdxVisualObject(nullptr));
  turned->RotateAngle().SetPoint(angles);
  // Compared with the stepwise object rather than the one written, so this checks both the setting
  // at once and the round trip.
  TOwned<TdxVisualObject> read = ReadFromText(Written(*turned));
  for (int r = 0; r < 3; ++r)
    EXPECT_TRUE(Near(RowOf(read->GetAbsoluteMatrix(), r), RowOf(stepwise->GetAbsoluteMatrix(), r))) << "row " << r;
}

}  // namespace
