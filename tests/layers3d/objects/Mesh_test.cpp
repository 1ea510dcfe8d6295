/*
 * Exercises the solid mesh classes without a GPU: their vertex and index data, the draw call a
 * test canvas records, ray picking, and the physics body each one asks for. SolidCases pairs a
 * factory with the shared table of each solid, and several tests loop over it or look entries up
 * by name. Picking tests pass rays in the object's local space and read the hit back in absolute
 * space. The physics test swaps in a recording class through the process-wide default, with
 * GBodies as its output, and must undo both before its local vector goes away.
 */
#include "objects/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/Layer.h"
#include "objects/Physics.h"
#include "objects/SolidTables.h"
#include "support/TestScene3D.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// W is 0, so this is a direction: a matrix can turn or scale it, but its translation has no
// effect.
TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

// A test scene that also reports a mouse capture.
class TCaptureScene : public TTestScene3D {
 public:
  using TTestScene3D::TTestScene3D;
  TdxVisualObject* GetCaptured() const override { return Holder; }
  // Not owned; a test points it at the object that should count as captured, and null means no
  // capture.
  TdxVisualObject* Holder = nullptr;
};

// Returns the base type so that the factories of all the solids fit the single function type in
// TSolidCase.
template <class T>
TOwned<TdxCustomMesh> Make() {
  return TOwned<TdxCustomMesh>(new T(nullptr));
}

struct TSolidCase {
  const char* Name;
  std::function<TOwned<TdxCustomMesh>()> Make;
  const TdxSolidTable& Table;
};

// The order matters: the physics test expects its bodies in this sequence, and uses the names as
// object names.
const TSolidCase SolidCases[] = {
    {"Plane", Make<TdxPlane>, PlaneTable},         {"Cube", Make<TdxCube>, CubeTable},
    {"Sphere", Make<TdxSphere>, SphereTable},      {"Cylinder", Make<TdxCylinder>, CylinderTable},
    {"RoundCube", Make<TdxRoundCube>, RoundCubeTable}, {"Cone", Make<TdxCone>, ConeTable},
};

TEST(Solids3D, EachCopiesItsTableAndDrawsItScaledToItsSize) {
  for (const TSolidCase& c : SolidCases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
    TOwned<TdxCustomMesh> solid = c.Make();
    scene->AddObject(solid.get());
    // The four-iterator form of std::equal also compares lengths, so a truncated or longer copy
    // fails too.
    EXPECT_TRUE(std::equal(solid->Data().Vertices().begin(), solid->Data().Vertices().end(), c.Table.Vertices.begin(),
                           c.Table.Vertices.end()));
    EXPECT_TRUE(std::equal(solid->Data().Indices().begin(), solid->Data().Indices().end(), c.Table.Indices.begin(),
                           c.Table.Indices.end()));
    EXPECT_EQ(solid->Material().DiffuseColor() >> 24, 0xFFu);
    // Wider is only drawn wider: the mesh stays unit-sized.
    solid->SetWidth(2);
    solid->Material().SetDiffuseColor(0xFF204060);
    // Drops anything recorded so far, since the expected list must hold exactly one FillMesh.
    scene->Canvas.Calls.clear();
    solid->BeforePaint();
    solid->Render();
    // A plane keeps its own thin depth, so at width 2 it is drawn as (2,1,0.01) while the cube is
    // drawn as (2,1,1).
    const std::string depth = std::string(c.Name) == "Plane" ? "0.01" : "1";
    EXPECT_EQ(scene->Canvas.CallsStartingWith("FillMesh"),
              std::vector<std::string>{"FillMesh (0,0,0) (2,1," + depth + ") 1 #FF204060"});
    EXPECT_EQ(solid->Data().Vertices().front(), c.Table.Vertices.front());
    solid.reset();
  }
}

TEST(Solids3D, AUserMeshStreamsItsDataAndRepaintsWhenItChanges) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxMesh> mesh(new TdxMesh(nullptr));
  scene->AddObject(mesh.get());
  // Only the user mesh publishes Data as a property; the cube's data comes from its table, so
  // there is nothing for it to stream.
  EXPECT_NE(mesh->ClassInfo().FindProperty("Data"), nullptr);
  EXPECT_EQ(TdxCube::StaticClassInfo().FindProperty("Data"), nullptr);
  // Taken after AddObject, so that only a repaint caused by SetData can raise the count above it.
  const int frames = scene->Invalidated;
  TdxMeshData triangle;
  triangle.Vertices() = {MeshVertex(-0.5f, -0.5f, 0, 0, 0, 1, 0, 0), MeshVertex(0.5f, -0.5f, 0, 0, 0, 1, 1, 0),
                         MeshVertex(-0.5f, 0.5f, 0, 0, 0, 1, 0, 1)};
  triangle.Indices() = {0, 2, 1};
  mesh->SetData(triangle);
  EXPECT_GT(scene->Invalidated, frames);
  EXPECT_EQ(mesh->Data().Vertices().size(), 3u);
  mesh.reset();
}

TEST(Solids3D, PlanesKeepTheirDepthAndACapturedPlaneIsHitTenSizesAway) {
  TOwned<TCaptureScene> scene(new TCaptureScene(nullptr));
  TOwned<TdxPlane> plane(new TdxPlane(nullptr));
  scene->AddObject(plane.get());
  EXPECT_FLOAT_EQ(plane->Depth(), 0.01f);
  plane->SetDepth(5);
  EXPECT_FLOAT_EQ(plane->Depth(), 0.01f);
  plane->SetWidth(2);
  TdxVector hit;
  // The plane is 2 wide, reaching 1 from its centre: uncaptured, only 0.5 hits. Captured it
  // reaches 10, so 0.5 and 9 hit and 12 misses.
  for (float x : {0.5f, 9.f, 12.f}) {
    // The previous pass left the plane captured, so the capture must be cleared before the
    // uncaptured check.
    scene->Holder = nullptr;
    EXPECT_EQ(plane->RayCastIntersect(Vector3D(x, 0, 5), Along(0, 0, -1), hit), x < 1.002f) << x;
    scene->Holder = plane.get();
    // Ten times 2 wide: up to 10.02 from the centre.
    EXPECT_EQ(plane->RayCastIntersect(Vector3D(x, 0, 5), Along(0, 0, -1), hit), x < 10.02f) << x;
  }
  // The last x, 12, misses both times, so this also requires a miss to leave the caller's hit
  // point untouched.
  EXPECT_FLOAT_EQ(hit.X, 9);
  // Half of the 0.01 depth: capture widens the plane but does not thicken it.
  EXPECT_NEAR(hit.Z, 0.005f, 1e-6f);
  plane.reset();
}

// Rays straight down through points just inside and just outside each solid's outline seen from above.
TEST(Solids3D, EachSolidIsHitJustInsideAndMissedJustOutside) {
  struct TRay {
    float X, Y;
    bool Hit;
  };
  // Points sit close to each outline. For the sphere of radius 0.5, (0.35, 0.35) is 0.495 from the
  // centre and hits, while (0.36, 0.36) is 0.509 away and misses. The cube accepts 0.5005 but not
  // 0.502, which pins a small tolerance at its faces.
  struct TCase {
    const char* Name;
    std::vector<TRay> Rays;
  };
  // The cylinder and cone lie along X; from above the cylinder is a square, the cone a triangle, the round cube a
  // square with rounded corners.
  const std::vector<TCase> cases = {
      {"Plane", {{0.49f, 0.49f, true}, {0.502f, 0, false}, {0, -0.502f, false}}},
      {"Cube", {{0.5f, 0.5f, true}, {0.5005f, 0, true}, {0.502f, 0, false}}},
      {"Sphere", {{0.35f, 0.35f, true}, {0, 0.499f, true}, {0.36f, 0.36f, false}, {0, 0.501f, false}}},
      {"Cylinder", {{0.49f, 0.49f, true}, {-0.49f, -0.49f, true}, {0.5f, 0.51f, false}, {0.51f, 0, false}}},
      {"RoundCube", {{0.49f, 0.41f, true}, {0.46f, 0.46f, true}, {0.48f, 0.48f, false}, {0.495f, 0.495f, false}}},
      // The apex is at x = 0.5: half its width at x = 0.
      {"Cone", {{0, 0.24f, true}, {-0.49f, 0.49f, true}, {0, 0.26f, false}, {0.45f, 0.05f, false}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TdxCustomMesh> solid;
    // The name must match an entry in SolidCases; otherwise solid stays null and the ray loop
    // dereferences it.
    for (const TSolidCase& s : SolidCases)
      if (std::string(s.Name) == c.Name) solid = s.Make();
    for (const TRay& r : c.Rays) {
      TdxVector hit;
      EXPECT_EQ(solid->RayCastIntersect(Vector3D(r.X, r.Y, 3), Along(0, 0, -1), hit), r.Hit) << r.X << "," << r.Y;
      if (r.Hit) {
        // The ray runs parallel to Z, so X and Y must come back unchanged; Z depends on the
        // solid's surface and is not compared.
        EXPECT_NEAR(hit.X, r.X, 1e-5f);
        EXPECT_NEAR(hit.Y, r.Y, 1e-5f);
      }
    }
  }
}

TEST(Solids3D, TheCubeIsHitOnItsExactEdgeAndTheSphereFromInsideAtItsExit) {
  TOwned<TdxCube> cube(new TdxCube(nullptr));
  TdxVector hit;
  // Along the edge where x = 0.5 meets z = 0.5.
  EXPECT_TRUE(cube->RayCastIntersect(Vector3D(0.5f, -3, 0.5f), Along(0, 1, 0), hit));
  EXPECT_EQ(hit, Vector3D(0.5f, -0.5f, 0.5f));

  TOwned<TdxSphere> sphere(new TdxSphere(nullptr));
  // Only X is stretched, making an ellipsoid that reaches 2 along X and 0.5 along Y and Z.
  sphere->SetWidth(4);
  sphere->Position().SetPoint(Point3D(0, 0, 10));
  // The ray starts at the local centre, so the only crossing ahead is the exit at x = 2. The Z of
  // 10 below shows that the hit is absolute although the ray was local.
  EXPECT_TRUE(sphere->RayCastIntersect(Vector3D(0, 0, 0), Along(1, 0, 0), hit));
  EXPECT_NEAR(hit.X, 2, 1e-5f);
  EXPECT_NEAR(hit.Z, 10, 1e-5f);
  // From outside, the near side.
  EXPECT_TRUE(sphere->RayCastIntersect(Vector3D(-5, 0, 0), Along(1, 0, 0), hit));
  EXPECT_NEAR(hit.X, -2, 1e-5f);
  // Both crossings lie behind the start, so neither counts.
  EXPECT_FALSE(sphere->RayCastIntersect(Vector3D(5, 0, 0), Along(1, 0, 0), hit));
  // A flattened ellipsoid has no volume to hit, even for a ray through its centre.
  sphere->SetDepth(0);
  EXPECT_FALSE(sphere->RayCastIntersect(Vector3D(-5, 0, 0), Along(1, 0, 0), hit));
}

// The first triangle in index order wins, which on a closed solid can be its far side.
TEST(Solids3D, AMeshReportsItsFirstTriangleInIndexOrderAndSkipsBrokenTriples) {
  TOwned<TdxMesh> mesh(new TdxMesh(nullptr));
  auto& v = mesh->Data().Vertices();
  // Two squares facing the viewer above: z = -0.5 listed first, z = 0.5 second.
  for (float z : {-0.5f, 0.5f})
    for (auto [x, y] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
      v.push_back(MeshVertex(x, y, z, 0, 0, 1, 0, 0));
  // There are 8 vertices, so the triple (0, 9, 1) names a missing one and is skipped, as is the
  // lone 4 at the end. The point (0.1, 0.2) falls in (0, 3, 2), which comes before the upper
  // square's triangles, so z = -0.5 is reported although z = 0.5 is nearer the ray's start.
  mesh->Data().Indices() = {0, 9, 1, 0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 4};
  TdxVector hit;
  ASSERT_TRUE(mesh->RayCastIntersect(Vector3D(0.1f, 0.2f, 3), Along(0, 0, -1), hit));
  EXPECT_FLOAT_EQ(hit.Z, -0.5f);
  // Outside the box the mesh is not asked.
  EXPECT_FALSE(mesh->RayCastIntersect(Vector3D(0.6f, 0.2f, 3), Along(0, 0, -1), hit));
  // With no triangles the ray still enters the box, but that alone must not count as a hit.
  mesh->Data().Indices().clear();
  EXPECT_FALSE(mesh->RayCastIntersect(Vector3D(0.1f, 0.2f, 3), Along(0, 0, -1), hit));

  // The cylinder seen from -Z: its first triangle on the ray may be on either side; the hit lies on its surface.
  TOwned<TdxCylinder> cylinder(new TdxCylinder(nullptr));
  ASSERT_TRUE(cylinder->RayCastIntersect(Vector3D(0.05f, 0.01f, -3), Along(0, 0, 1), hit));
  // At y = 0.01 a radius of 0.5 puts the surface at about 0.4999; the tolerance leaves room for
  // flat facets.
  EXPECT_NEAR(std::fabs(hit.Z), 0.5f, 0.01f);
}

// A global because the factory in TdxPhysicsClass receives only the host, leaving no way to hand
// the list to the object. It must be set before any body is created.
std::vector<std::string>* GBodies = nullptr;

class TBodyPhysics : public TdxPhysics {
 public:
  using TdxPhysics::TdxPhysics;
  void UpdateWorld(void*, float) override {}
  void TrackCollisions(TdxVisualObject*, std::vector<TdxVisualObject*>&) override {}
  int32_t CreateBoxBody(TdxVisualObject* O, const TdxVector& S) override { return Made("box", O, S); }
  int32_t CreateSphereBody(TdxVisualObject* O, const TdxVector& S) override { return Made("sphere", O, S); }
  int32_t CreateConeBody(TdxVisualObject* O, const TdxVector& S) override { return Made("cone", O, S); }
  int32_t CreateCylinderBody(TdxVisualObject* O, const TdxVector& S) override { return Made("cylinder", O, S); }
  void DestroyBody(int32_t&) override {}
  void SetBodyMatrix(int32_t, const TdxMatrix&) override {}
  TdxMatrix GetBodyMatrix(int32_t) override { return IdentityMatrix3D; }

 private:
  int32_t Made(const char* Kind, TdxVisualObject* O, const TdxVector& S) {
    GBodies->push_back(std::string(Kind) + " " + O->Name() + " " + Point3DToString(Point3DFromVector(S)));
    // The list's new length serves as the handle, so the first body gets 1 and none gets 0.
    return int32_t(GBodies->size());
  }
};

TEST(Solids3D, RoundSolidsAskForBodiesOfTheirOwnShape) {
  std::vector<std::string> bodies;
  GBodies = &bodies;
  static const TdxPhysicsClass physics{[](IdxHost* S) -> TdxPhysics* { return new TBodyPhysics(S); }};
  SetDefaultPhysicsClass(&physics);
  {
    // The inner block destroys the scene while the recording class and GBodies are still in place.
    TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
    for (const TSolidCase& c : SolidCases) {
      TOwned<TdxCustomMesh> solid = c.Make();
      solid->SetName(c.Name);
      scene->AddObject(solid.get());
      // Adding, enabling the collider and removing must together request exactly one body per
      // solid, or the list below gains extra entries.
      solid->SetCollider(true);
      scene->RemoveObject(solid.get());
    }
  }
  SetDefaultPhysicsClass(nullptr);
  GBodies = nullptr;
  // The plane and the round cube have no shape of their own here and ask for boxes; the sizes are
  // the solids' default width, height and depth.
  EXPECT_EQ(bodies, (std::vector<std::string>{"box Plane (1,1,0.01)", "box Cube (1,1,1)", "sphere Sphere (1,1,1)",
                                              "cylinder Cylinder (1,1,1)", "box RoundCube (1,1,1)",
                                              "cone Cone (1,1,1)"}));
}

}  // namespace
