/*
 * Checks cameras, lights, dummies and proxies through what they compute, draw and stream. The
 * fixture gives a test a scene over a recording canvas and an owner for the objects it makes.
 * Drawing is observed through a probe shape that logs its place and size into a list reached by a
 * global pointer, so the probe can be rendered only while a fixture is set up. The last test needs
 * no drawing: it writes a tree to text, reads it back and compares the two texts.
 */
#include "objects/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "classlib/classlib.h"
#include "objects/Registry.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// Points at the running fixture's Rendered list, from SetUp until TearDown sets it back to null.
// TProbeShape::Render uses it without a check, so a probe must not be drawn outside that span.
std::vector<std::string>* GRendered = nullptr;

// Records the matrix and size it is drawn with.
class TProbeShape : public TdxVisualObject {
  DECLARE_CLASS(TProbeShape, TdxVisualObject)

 public:
  explicit TProbeShape(TComponent* AOwner) : TdxVisualObject(AOwner) {}
  void Render() override {
    // The position is read through the absolute matrix at the moment of drawing, which is how a
    // matrix lent by a proxy shows up in the log. X and the width are cut to whole numbers, so the
    // tests use whole values.
    const TdxVector p = GetAbsolutePosition();
    GRendered->push_back(Name() + " at " + std::to_string(int(p.X)) + " size " + std::to_string(int(Width())));
  }
};
const TClassInfo& TProbeShape::StaticClassInfo() { return ClassInfoOf<TProbeShape>("TProbeShape"); }

// The members are destroyed in reverse order after TearDown, so Owner frees its objects last, when
// the scene is already gone and GRendered is null. Objects still owned at that point must not draw
// or reach for the scene.
class SceneParts3D : public ::testing::Test {
 protected:
  void SetUp() override {
    GRendered = &Rendered;
    InitSceneModule();
    Scene.reset(new TTestScene3D(nullptr));
  }
  // The scene is freed before DoneSceneModule, mirroring SetUp, where the module is started before
  // the scene is built.
  void TearDown() override {
    Scene.reset();
    DoneSceneModule();
    GRendered = nullptr;
  }
  // The new object belongs to Owner, so callers keep a plain pointer and free nothing. AParent may
  // be null, which leaves the object outside any tree; the parent is set last, once the name is in
  // place.
  template <class T>
  T* Make(TdxObject* AParent, const std::string& AName) {
    auto* o = new T(Owner.get());
    o->SetName(AName);
    if (AParent) o->SetParent(AParent);
    return o;
  }
  TOwned<TComponent> Owner{new TComponent(nullptr)};
  TOwned<TTestScene3D> Scene;
  std::vector<std::string> Rendered;
};

// A point in the camera's view space: OpenGL looks down -Z.
TdxVector InView(TdxCamera& C, const TdxVector& P) { return Vector3DTransform(P, C.GetViewMatrix()); }

// View space has the viewer at its origin, X to the right, Y up and negative Z ahead. A point the
// camera aims at must therefore come out with X and Y near 0 and Z below 0.
TEST_F(SceneParts3D, ACameraLooksAlongYAndATargetTurnsItButKeepsZUp) {
  auto* camera = Make<TdxCamera>(nullptr, "Camera");
  EXPECT_EQ(camera->GetAbsolutePosition(), Vector3D(0, -10, 0, 1));
  EXPECT_FALSE(camera->HitTest());
  // The camera stands at y = -10 and looks along +Y, so the world origin lies 10 units ahead and
  // its view Z is -10.
  const TdxVector origin = InView(*camera, Vector3D(0, 0, 0));
  EXPECT_NEAR(origin.X, 0, 1e-5);
  EXPECT_NEAR(origin.Y, 0, 1e-5);
  EXPECT_NEAR(origin.Z, -10, 1e-5);
  EXPECT_GT(InView(*camera, Vector3D(0, 0, 1)).Y, 0);  // world Z is up on the screen

  auto* target = Make<TdxDummy>(nullptr, "Target");
  target->Position().SetPoint({5, 0, 0});
  camera->SetTarget(target);
  const TdxVector aimed = InView(*camera, Vector3D(5, 0, 0));
  EXPECT_NEAR(aimed.X, 0, 1e-5);
  EXPECT_NEAR(aimed.Y, 0, 1e-5);
  EXPECT_LT(aimed.Z, 0);
  // One unit above the target must still be higher on the screen: turning towards the target may
  // not roll the camera.
  EXPECT_GT(InView(*camera, Vector3D(5, 0, 1)).Y, 0);
}

TEST_F(SceneParts3D, TargetAndSourceAreClearedWhenFreedWhoeverOwnsThem) {
  auto* camera = Make<TdxCamera>(nullptr, "Camera");
  auto* proxy = Make<TdxProxyObject>(nullptr, "Proxy");
  // The first pass gives target and source the same owner as the camera and proxy, the second
  // gives them none. The references must be cleared both ways, so the clearing cannot depend on a
  // shared owner.
  for (bool sameOwner : {true, false}) {
    TComponent* owner = sameOwner ? Owner.get() : nullptr;
    auto* target = new TdxDummy(owner);
    auto* source = new TProbeShape(owner);
    camera->SetTarget(target);
    proxy->SetSourceObject(source);
    target->Free();
    source->Free();
    EXPECT_EQ(camera->Target(), nullptr) << "same owner " << sameOwner;
    EXPECT_EQ(proxy->SourceObject(), nullptr) << "same owner " << sameOwner;
    // The next frame must not reach the freed objects.
    camera->GetViewMatrix();
    proxy->Render();
  }
  // With its source cleared the proxy has nothing to draw, so both passes leave the log empty.
  EXPECT_TRUE(Rendered.empty());
}

TEST_F(SceneParts3D, EnabledLightsAddThemselvesChildrenFirstWhateverTheirVisibility) {
  auto* root = Make<TdxVisualObject>(nullptr, "Root");
  Scene->AddObject(root);
  auto* hiddenRig = Make<TdxDummy>(root, "Rig");
  hiddenRig->SetVisible(false);
  auto* parentLight = Make<TdxLight>(root, "Key");
  Make<TdxLight>(parentLight, "Fill");
  Make<TdxLight>(hiddenRig, "InHidden");
  Make<TdxLight>(root, "Off")->SetEnabled(false);
  Make<TdxLight>(root, "Hidden")->SetVisible(false);
  root->ApplyLights();
  // Root's children are taken in the order they were added. Rig is invisible but its light still
  // counts; Fill comes before Key because a light adds its children first; Off is skipped as
  // disabled; Hidden is added although invisible.
  EXPECT_EQ(Scene->Canvas.CallsStartingWith("AddLight"),
            (std::vector<std::string>{"AddLight InHidden", "AddLight Fill", "AddLight Key", "AddLight Hidden"}));
}

// The ray is given in the proxy's own space and the hit comes back in world space. With the proxy
// at x = 10 and a box one unit wide, a ray coming in from local x = 2 meets the face at 0.5,
// reported as 10.5. A ray along the very edge at 0.5 hits, while one at 0.502 misses.
TEST_F(SceneParts3D, AProxyIsHitOnTheFaceOfItsOwnBoxAndTheOthersNever) {
  auto* proxy = Make<TdxProxyObject>(nullptr, "Proxy");
  proxy->Position().SetPoint({10, 0, 0});
  const struct {
    TdxVector Origin, Direction;
    bool Hit;
    TdxVector At;
  } cases[] = {
      {Vector3D(2, 0, 0), Vector3D(-1, 0, 0, 0), true, Vector3D(10.5f, 0, 0)},
      {Vector3D(0, 0, 2), Vector3D(0, 0, -1, 0), true, Vector3D(10, 0, 0.5f)},
      {Vector3D(0.5f, 0.5f, -3), Vector3D(0, 0, 1, 0), true, Vector3D(10.5f, 0.5f, -0.5f)},
      {Vector3D(2, 0.502f, 0), Vector3D(-1, 0, 0, 0), false, {}},
      {Vector3D(2, 0, 0), Vector3D(1, 0, 0, 0), false, {}},  // pointing away
  };
  for (const auto& c : cases) {
    TdxVector hit;
    ASSERT_EQ(proxy->RayCastIntersect(c.Origin, c.Direction, hit), c.Hit) << c.Origin.Y;
    if (c.Hit) {
      EXPECT_NEAR(hit.X, c.At.X, 1e-5);
      EXPECT_NEAR(hit.Y, c.At.Y, 1e-5);
      EXPECT_NEAR(hit.Z, c.At.Z, 1e-5);
    }
  }
  TdxVector hit;
  // This is the ray that hit the proxy in the first case, so a false result here comes from the
  // kind of object and not from the aim.
  for (TdxVisualObject* o : std::vector<TdxVisualObject*>{Make<TdxCamera>(nullptr, "C"), Make<TdxLight>(nullptr, "L"),
                                                          Make<TdxDummy>(nullptr, "D")})
    EXPECT_FALSE(o->RayCastIntersect(Vector3D(2, 0, 0), Vector3D(-1, 0, 0, 0), hit)) << o->Name();
}

TEST_F(SceneParts3D, AProxyDrawsItsSourceInItsOwnPlaceAndPutsItBack) {
  auto* source = Make<TProbeShape>(nullptr, "Source");
  source->Position().SetPoint({3, 0, 0});
  auto* proxy = Make<TdxProxyObject>(nullptr, "Proxy");
  proxy->Position().SetPoint({7, 0, 0});
  proxy->SetWidth(4);
  proxy->SetSourceObject(source);
  proxy->Render();
  source->Render();
  // The first entry has the proxy's x of 7 and width of 4. The second, drawn by the source itself,
  // is back at x = 3 and width 1, which shows that the borrowed matrix and size were restored.
  EXPECT_EQ(Rendered, (std::vector<std::string>{"Source at 7 size 4", "Source at 3 size 1"}));
}

TEST_F(SceneParts3D, AProxyOfItselfOrAnAncestorDrawsOnceWithoutRecursion) {
  auto* root = Make<TdxVisualObject>(nullptr, "Root");
  auto* shape = Make<TProbeShape>(root, "Shape");
  auto* proxy = Make<TdxProxyObject>(root, "Proxy");
  proxy->SetSourceObject(root);
  proxy->Render();  // draws the root's children, the proxy among them, which draws nothing this time
  EXPECT_EQ(Rendered.size(), 1u);
  // As its own source the proxy adds no entry, so the count stays at the 1 left by the previous
  // render.
  proxy->SetSourceObject(proxy);
  proxy->Render();
  EXPECT_EQ(Rendered.size(), 1u);
  (void)shape;
}

std::string ToText(TComponent& C) {
  TMemoryStream bin, text;
  WriteComponentBinary(bin, C);
  // Writing leaves the position at the end of the stream, so it is rewound before the converter
  // reads it.
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  return text.AsString();
}

TEST_F(SceneParts3D, ATreeWithCameraLightDummyAndProxyStreamsToTextAndBackUnchanged) {
  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  root->SetName("Root");
  auto* rig = new TdxDummy(root.get());
  rig->SetName("CameraRig");
  rig->SetParent(root.get());
  rig->RotateAngle().SetZ(30);
  rig->SetAlign(dxClient);
  rig->Padding().SetLeft(0.5f);
  auto* camera = new TdxCamera(root.get());
  camera->SetName("Camera");
  camera->SetParent(rig);
  auto* light = new TdxLight(root.get());
  light->SetName("Light");
  light->SetParent(root.get());
  light->SetLightType(dxLightSpot);
  light->SetEnabled(false);
  light->Position().SetPoint({1, -2, 3});
  auto* card = new TdxDummy(root.get());
  card->SetName("Card");
  card->SetParent(root.get());
  card->SetOpacity(0.5f);
  card->Velocity().SetPoint({0, 0, 1});
  auto* proxy = new TdxProxyObject(root.get());
  proxy->SetName("Proxy");
  proxy->SetParent(root.get());
  proxy->SetSourceObject(card);
  proxy->Scale().SetPoint({2, 2, 2});
  // Target and SourceObject both refer to Card and are written as its name, so reading has to turn
  // that name back into a pointer.
  camera->SetTarget(card);

  const std::string text = ToText(*root);
  for (const char* expected : {"object Camera: TdxCamera", "Target = Card", "LightType = dxLightSpot",
                               "Enabled = False", "SourceObject = Card", "Align = dxClient", "Velocity.Point"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), bin;
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  TOwned<TdxDummy> back(new TdxDummy(nullptr));
  ReadComponentBinary(bin, *back);
  // Comparing the whole texts also covers properties not looked up one by one, such as the
  // rotation, padding and scale.
  EXPECT_EQ(ToText(*back), text);
  auto* backProxy = dynamic_cast<TdxProxyObject*>(back->FindComponent("Proxy"));
  auto* backCamera = dynamic_cast<TdxCamera*>(back->FindComponent("Camera"));
  ASSERT_TRUE(backProxy && backCamera);
  // The references must lead to the Card of the tree just read, not to the one in the original
  // tree, which is still alive here.
  EXPECT_EQ(backProxy->SourceObject(), back->FindComponent("Card"));
  EXPECT_EQ(backCamera->Target(), back->FindComponent("Card"));
  EXPECT_EQ(backCamera->Parent(), back->FindComponent("CameraRig"));
}

}  // namespace
