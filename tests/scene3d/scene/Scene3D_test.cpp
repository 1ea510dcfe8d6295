// The 3D scene control without a window: its object list and camera rig, its stream, the frame it renders and how
// it shows it, sizes, the real-time loop and picking by ray. The frames are recorded by the test canvas.
#include "scene/Scene3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Boxes3D.h"
#include "classlib/ComponentStream.h"
#include "draw/Surface.h"
#include "objects/Registry.h"
#include "support/RecordingCanvas3D.h"
#include "support/TestScene3D.h"
#include "ui/EventLoop.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;

// A box that rays hit where they meet it, and that reports what the scene asks of it.
class TProbe : public TdxVisualObject {
 public:
  using TdxVisualObject::TdxVisualObject;

  // The helper works out the meeting point and returns it in Intersection, so the picking tests
  // get real hit points to compare. The base class's own test would hit with every ray.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override {
    return scenetest::RayHitsBox(*this, RayPos, RayDir, Intersection);
  }
  // Only counts. The base is not called, so a probe does no aligning of its own and the count is
  // exactly how often it was asked to.
  void Realign() override { ++Realigns; }
  // The hook runs last, because a test may free the scene from it and this probe goes with the
  // scene. Nothing here may touch a member after the call.
  void BeforePaint() override {
    TdxVisualObject::BeforePaint();
    if (OnBefore) OnBefore();
  }

  int Realigns = 0;
  std::function<void()> OnBefore;
};

// Everything a test makes hangs off Owner, directly or through the scene, while Recording decides
// what kind of canvas a scene gets. The helpers are public because the picking cases call them
// from plain lambdas.
class Scene3D : public ::testing::Test {
 public:
  // The recording scope opens before there is a scene, so that a canvas made later by CreateWnd is
  // the recording one that MakeCanvas casts to.
  void SetUp() override {
    InitSceneModule();
    Recording.emplace();
    Scene = new Tdx3DScene(Owner.get());
    Scene->SetName("Scene");
  }
  // The reverse of SetUp: the owner frees the scene and whatever else the test left while the
  // recording scope and the scene module are still in place. A test may free Scene itself, since
  // nothing here uses that pointer.
  void TearDown() override {
    Owner.reset();
    Recording.reset();
    DoneSceneModule();
  }

  // The scene gets its canvas as the display would give it, W x H pixels.
  TRecordingCanvas3D& MakeCanvas(int W = 200, int H = 100) {
    // The size is set before the canvas exists, so this Resize has no canvas to resize and
    // CreateWnd makes one of the right size. The cast is dereferenced unchecked: it relies on
    // Recording being active and on the scene not being invisible at runtime.
    Scene->Resize(W, H);
    Scene->CreateWnd();
    return *dynamic_cast<TRecordingCanvas3D*>(Scene->GetCanvas());
  }
  // Without a parent the object joins the scene's top-level list, with one it is reached only
  // through that parent. The owner is the fixture's unless given. The stream test passes the scene
  // instead, so that its objects are written along with it.
  template <class T = TProbe>
  T* Add(const std::string& AName, TdxObject* AParent = nullptr, TComponent* AOwner = nullptr) {
    T* o = new T(AOwner ? AOwner : Owner.get());
    o->SetName(AName);
    if (AParent)
      o->SetParent(AParent);
    else
      Scene->AddObject(o);
    return o;
  }
  // A screen-aligned box covering the pixels (X, Y) .. (X + W, Y + H), Z its depth (larger is farther).
  TProbe* ScreenBox(const std::string& AName, float X, float Y, float W, float H, float Z = 0,
                    TdxObject* AParent = nullptr) {
    // Position is the box's centre relative to its parent, so the parent's absolute position is
    // taken off. A child at (10, 10), 50 x 50, Z 20 under a parent covering 0 .. 100 at Z -20 gets
    // 10 + 25 - 50 = -15 in X and Y and 20 + 20 = 40 in Z.
    TProbe* b = Add(AName, AParent);
    b->SetProjection(dxProjectionScreen);
    b->SetWidth(W);
    b->SetHeight(H);
    b->SetDepth(0);
    // Placed in the parent's frame, which is only ever moved here.
    TdxVisualObject* p = AParent ? AParent->AsVisual() : nullptr;
    const TdxVector at = p ? p->GetAbsolutePosition() : Vector3D(0, 0, 0);
    b->Position().SetPoint(Point3D(X + W / 2 - at.X, Y + H / 2 - at.Y, Z - at.Z));
    return b;
  }
  // A cube in perspective, Size wide, at the fraction T of the way from the origin to the rig's camera.
  TProbe* Cube(const std::string& AName, float T, float Size, TdxObject* AParent = nullptr) {
    // The rig's camera is 20 units from the origin, so T = 0 puts the cube at the origin and T =
    // 0.3 puts it 6 units towards the camera, 14 away from it. Both lie on the line of sight and
    // meet at the centre of the picture. The parent must sit unturned at the origin, as the point
    // is not converted to its frame.
    TProbe* c = Add(AName, AParent);
    c->SetWidth(Size);
    c->SetHeight(Size);
    c->SetDepth(Size);
    const TdxVector eye = Scene->DesignCamera()->GetAbsolutePosition();
    c->Position().SetPoint(Point3D(eye.X * T, eye.Y * T, eye.Z * T));
    return c;
  }
  // A miss becomes the word "nothing", so that hits and misses compare as strings and a failure
  // prints the name of what was picked instead.
  std::string Picked(float X, float Y) {
    TdxVisualObject* o = Scene->ObjectByPoint(X, Y);
    return o ? o->Name() : "nothing";
  }
  std::string Text() {
    TMemoryStream binary, text;
    WriteComponentBinary(binary, *Scene);
    // Writing leaves the position at the end; the converter reads from the current position, so
    // the stream is rewound first.
    binary.SetPosition(0);
    ObjectBinaryToText(binary, text);
    return text.AsString();
  }

  std::optional<TRecordingCanvas3D::TScope> Recording;
  TOwned<TComponent> Owner{new TComponent(nullptr)};
  // Owned by Owner. It dangles once a test frees the scene, and must then be replaced before any
  // helper is used again.
  Tdx3DScene* Scene = nullptr;
};

TEST_F(Scene3D, ANewSceneHoldsOnlyItsCameraRig_WhichIsNeitherRootNorStored) {
  // Only top-level objects count: the rig's dummy Z is listed, while its dummy X and camera hang
  // below it.
  EXPECT_EQ(Scene->GetCount(), 1);
  EXPECT_EQ(Scene->GetObject(0), Scene->DesignDummyZ());
  EXPECT_EQ(Scene->SceneRoot(), nullptr);
  EXPECT_EQ(Scene->Width(), 100);
  EXPECT_EQ(Scene->Height(), 100);
  EXPECT_EQ(Scene->FillColorText(), "#FF303030");
  EXPECT_EQ(Scene->AmbientColorText(), "#FF202020");
  EXPECT_EQ(Scene->GetCanvas(), nullptr);
  // Dummy Z holds dummy X (turned 20 degrees about X), which holds the camera 20 units out.
  ASSERT_EQ(Scene->DesignDummyX()->Parent(), Scene->DesignDummyZ());
  ASSERT_EQ(Scene->DesignCamera()->Parent(), Scene->DesignDummyX());
  EXPECT_FLOAT_EQ(Scene->DesignDummyX()->RotateAngle().X(), 20);
  EXPECT_FLOAT_EQ(Scene->DesignCamera()->Position().Y(), -20);
  // Turning dummy X moves the camera round the origin without changing its distance, so the 20
  // units survive the 20 degrees.
  EXPECT_NEAR(Vector3DLength(Scene->DesignCamera()->GetAbsolutePosition()), 20, 1e-4);
  for (TdxVisualObject* o :
       std::initializer_list<TdxVisualObject*>{Scene->DesignDummyZ(), Scene->DesignDummyX(), Scene->DesignCamera()}) {
    EXPECT_EQ(o->Tag(), SceneInternalTag);
    EXPECT_TRUE(o->Locked());
    EXPECT_FALSE(o->Stored());
    EXPECT_EQ(o->Owner(), Scene);
  }
  TProbe* root = Add("Root");
  Add("Child", root);
  EXPECT_EQ(Scene->SceneRoot(), root);
  // An object added twice is listed once; one that takes a parent leaves the top level.
  Scene->AddObject(root);
  // The two are the rig's dummy Z and Root. Child is not counted, and a second entry for Root
  // would make it three.
  EXPECT_EQ(Scene->GetCount(), 2);
  TProbe* other = Add("Other");
  // Root is still listed before it, so of several unlocked top-level objects the later one is the
  // root.
  EXPECT_EQ(Scene->SceneRoot(), other);
  other->SetParent(root);
  EXPECT_EQ(Scene->GetCount(), 2);
  EXPECT_EQ(other->Scene(), Scene);
  // A locked top-level object is never the root.
  TProbe* locked = Add("Locked");
  // Locked is now the last in the list and would be the root but for the lock. Other has become a
  // child, so the choice falls back to Root.
  locked->SetLocked(true);
  EXPECT_EQ(Scene->SceneRoot(), root);
}

TEST_F(Scene3D, TheSceneFreesItsObjectsFirstToLast_AndAnObjectFreedFirstLeavesIt) {
  TProbe* a = Add("A");
  TProbe* b = Add("B");
  std::vector<std::string> freed;
  // Logs the name of each object that announces its removal. Unnamed ones are left out, which
  // keeps the rest of the rig from the log.
  struct TWatch : TComponent {
    TWatch(TComponent* AOwner, std::vector<std::string>& L) : TComponent(AOwner), Log(L) {}
    void Notification(TComponent* C, TOperation Op) override {
      if (Op == opRemove && !C->Name().empty()) Log.push_back(C->Name());
    }
    std::vector<std::string>& Log;
  };
  // It has no owner, so it outlives the scene and can hear every removal; the test frees it at the
  // end.
  auto* watch = new TWatch(nullptr, freed);
  a->FreeNotification(watch);
  b->FreeNotification(watch);
  Scene->DesignCamera()->SetName("Rig");
  Scene->DesignCamera()->FreeNotification(watch);
  // Freed on its own, B must take itself off the scene's list, or the scene would free it a second
  // time. What remains is the rig's dummy Z and A.
  b->Free();
  EXPECT_EQ(Scene->GetCount(), 2);
  Scene->Free();
  // B went by itself. The scene then frees its list from the front: the rig, in place since
  // construction and taking its camera with it, and after that A.
  EXPECT_EQ(freed, (std::vector<std::string>{"B", "Rig", "A"}));
  // A and B belonged to Owner and not to the scene, yet they are gone too: the scene frees what it
  // lists, whoever owns it.
  EXPECT_EQ(Owner->ComponentCount(), 0);
  watch->Free();
}

TEST_F(Scene3D, TheStreamCarriesTheSixDesignValuesInOrder_NoRig_AndReadsBackUnchanged) {
  // Owned by the scene, as a layout's objects are by their form.
  auto* unstored = Add<TdxDummy>("Unstored", nullptr, Scene);
  unstored->SetStored(false);
  auto* root = Add<TdxDummy>("Root", nullptr, Scene);
  root->Position().SetPoint(Point3D(1, 2, 3));
  auto* cam = Add<TdxCamera>("Cam", root, Scene);
  Add<TdxLight>("Lamp", root, Scene);
  Scene->SetCamera(cam);
  Scene->SetFillColorText("#FF102030");
  Scene->SetUsingDesignCamera(false);
  Scene->SetRealTimeSleep(5);
  // The rig's objects are not stored, so these three settings can reach the text only as the
  // scene's own DesignCameraPos, DesignCameraZAngle and DesignCameraXAngle.
  Scene->DesignCamera()->Position().SetY(-35);
  Scene->DesignDummyZ()->RotateAngle().SetZ(30);
  Scene->DesignDummyX()->RotateAngle().SetX(15);
  Scene->SetAlign(alClient);
  Scene->SetLeft(12);
  Scene->SetTop(7);
  Scene->SetSize(640, 480);
  const std::string text = Text();
  for (const char* placed : {"Align = alClient", "Left = 12", "Top = 7", "Width = 640", "Height = 480"})
    EXPECT_NE(text.find(placed), std::string::npos) << placed << "\n" << text;
  EXPECT_EQ(text.find("Unstored"), std::string::npos) << text;
  // The scene, Root, Cam and Lamp: not the rig.
  size_t objects = 0;
  for (size_t at = text.find("object "); at != std::string::npos; at = text.find("object ", at + 1)) ++objects;
  EXPECT_EQ(objects, 4u) << text;
  std::vector<size_t> at;
  // Floats are written with a place for the sign, so -35 follows "= " directly while 30 and 15
  // have a second space before the digits.
  for (const char* name : {"DesignCameraPos = -3.5000000000000000E+0001", "DesignCameraZAngle =  3.0000000000000000E+0001",
                           "DesignCameraXAngle =  1.5000000000000000E+0001", "DesignSnapGridShow = True",
                           "DesignSnapToGrid = False", "DesignSnapToLines = True"}) {
    // The offsets are collected in the order the names are expected, so a sorted list means the
    // text has them in that order.
    at.push_back(text.find(name));
    EXPECT_NE(at.back(), std::string::npos) << name << "\n" << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  EXPECT_NE(text.find("Quality = dxLowQuality"), std::string::npos) << text;  // written at its initial value
  EXPECT_NE(text.find("RealTimeSleep = 5"), std::string::npos) << text;
  EXPECT_NE(text.find("Camera = Cam"), std::string::npos) << text;

  // Read into a new scene under a new owner: the same text comes back, and the rig moved as the values said.
  TOwned<TComponent> owner2{new TComponent(nullptr)};
  auto* copy = new Tdx3DScene(owner2.get());
  TMemoryStream in, binary;
  in.WriteBuffer(text.data(), text.size());
  in.SetPosition(0);
  ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  ReadComponentBinary(binary, *copy);
  // The new scene's own dummy Z and the Root that was read. A stored rig would have added to this.
  EXPECT_EQ(copy->GetCount(), 2);
  ASSERT_NE(copy->SceneRoot(), nullptr);
  EXPECT_EQ(copy->SceneRoot()->Name(), "Root");
  ASSERT_NE(copy->Camera(), nullptr);
  EXPECT_EQ(copy->Camera()->Name(), "Cam");
  EXPECT_FLOAT_EQ(copy->DesignCamera()->Position().Y(), -35);
  EXPECT_FLOAT_EQ(copy->DesignDummyX()->RotateAngle().X(), 15);
  EXPECT_EQ(copy->Align(), alClient);
  EXPECT_EQ(copy->Left(), 12);
  EXPECT_EQ(copy->Top(), 7);
  EXPECT_EQ(copy->Width(), 640);
  EXPECT_EQ(copy->Height(), 480);
  // The grid is never shown once read.
  EXPECT_FALSE(copy->DesignSnapGridShow());
  TMemoryStream binary2, text2;
  WriteComponentBinary(binary2, *copy);
  binary2.SetPosition(0);
  ObjectBinaryToText(binary2, text2);
  std::string expected = text;
  // The one permitted difference. 25 is the length of "DesignSnapGridShow = True", so exactly that
  // setting is swapped and the rest must match character for character.
  expected.replace(expected.find("DesignSnapGridShow = True"), 25, "DesignSnapGridShow = False");
  EXPECT_EQ(text2.AsString(), expected);
}

TEST_F(Scene3D, SnapToLinesClearsSnapToGridWhenLoadingEnds) {
  for (const bool lines : {true, false}) {
    // Both snaps can arrive as True, and the grid comes first, so the conflict is settled after
    // the values are in: lines on clears the grid, lines off leaves it as read.
    const std::string text = std::string("object S: Tdx3DScene\n  DesignSnapToGrid = True\n  DesignSnapToLines = ") +
                             (lines ? "True" : "False") + "\nend\n";
    TMemoryStream in, binary;
    in.WriteBuffer(text.data(), text.size());
    in.SetPosition(0);
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    auto* s = new Tdx3DScene(Owner.get());
    ReadComponentBinary(binary, *s);
    EXPECT_EQ(s->DesignSnapToGrid(), !lines);
    s->Free();
  }
}

TEST_F(Scene3D, AFrameGoesInTheFixedOrder_AndEndsAlsoWhenItCannotBegin) {
  TRecordingCanvas3D& canvas = MakeCanvas();
  auto* root = Add<TdxDummy>("Root");
  auto* lamp = Add<TdxLight>("Lamp", root);
  auto* cam = Add<TdxCamera>("Cam");
  Add<TdxDummy>("Hidden")->SetVisible(false);
  lamp->SetEnabled(true);
  Scene->SetCamera(cam);
  Scene->SetFillColor(0x00112233);
  // Making the canvas and setting up the scene may have been recorded as well; clearing here
  // leaves only the calls of this one frame.
  canvas.Calls.clear();
  Scene->RenderScene();
  // The scene's camera is set first and the rig's after it, so the rig's is the one in force. The
  // rig's camera has no name, hence the bare "SetCamera ". Lights are added before BeginScene, and
  // the render states are applied before the clear.
  const std::vector<std::string> expected{"SetMatrix identity", "SetCamera Cam", "SetCamera ", "SetMatrix identity", "SetMatrix identity",
                                          "AddLight Lamp", "SetMatrix", "BeginScene",
                                          "ApplyRenderState dxRsGouraud", "ApplyRenderState dxRsCameraProjection",
                                          "ApplyRenderState dxRsDepthWriteOn", "ApplyRenderState dxRsLightingOn",
                                          "ApplyRenderState dxRsTexLinear", "ApplyRenderState dxRsCullBack",
                                          "ClearScene #00112233"};
  // The size is checked first because the comparison copies that many calls from the front. What
  // follows the clear is left open, except for the closing EndScene.
  ASSERT_GE(canvas.Calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(canvas.Calls.begin(), canvas.Calls.begin() + expected.size()), expected);
  EXPECT_EQ(canvas.Calls.back(), "EndScene");
  EXPECT_EQ(canvas.CallsStartingWith("SetCamera").size(), 2u);
  // Without the rig only the scene's camera is used.
  Scene->SetUsingDesignCamera(false);
  canvas.Calls.clear();
  Scene->RenderScene();
  EXPECT_EQ(canvas.CallsStartingWith("SetCamera"), (std::vector<std::string>{"SetCamera Cam"}));
  // A frame that cannot begin draws nothing but still ends.
  canvas.CanBegin = false;
  canvas.Calls.clear();
  Scene->RenderScene();
  EXPECT_EQ(canvas.CallsStartingWith("ClearScene").size(), 0u);
  // EndScene must come even here, so code that pairs it with BeginScene cannot skip it when
  // beginning fails.
  EXPECT_EQ(canvas.Calls.back(), "EndScene");
  EXPECT_FALSE(Scene->Rendering());
}

TEST_F(Scene3D, AFrameAskedForInsideAFrameDrawsNothing_AndAPaintThenShowsTheLastFrameAndAsksAgain) {
  TRecordingCanvas3D& canvas = MakeCanvas(40, 20);
  TProbe* probe = Add("Probe");
  std::vector<uint32_t> pixels(40 * 20, 0);
  plat::draw::Surface surface(pixels.data(), 40, 20);
  int nested = 0;
  // Asks for a frame and a paint from the middle of a frame. Were the inner RenderScene to draw,
  // it would reach this probe again and call the hook without end; a count of 1 shows that it
  // returned early.
  probe->OnBefore = [&] {
    ++nested;
    Scene->RenderScene();
    plat::draw::Context c(surface);
    Scene->PaintEvent(c);
  };
  canvas.Calls.clear();
  Scene->RenderScene();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(canvas.CallsStartingWith("BeginScene").size(), 1u);
  EXPECT_EQ(canvas.CallsStartingWith("EndScene").size(), 1u);
  // The paint made inside the frame rendered nothing new, so it does not count as one.
  EXPECT_EQ(Scene->PaintCount(), 0);
  EXPECT_FALSE(Scene->Rendering());
  // A handler that throws leaves the scene ready for the next frame.
  probe->OnBefore = [] { throw std::runtime_error("from a handler"); };
  EXPECT_THROW(Scene->RenderScene(), std::runtime_error);
  // The flag has to be cleared on the way out of an exception too, or every later frame would look
  // nested and draw nothing.
  EXPECT_FALSE(Scene->Rendering());
}

TEST_F(Scene3D, APaintShowsTheFrameUpright_OpaqueOrPremultipliedForATransparentScene) {
  // The test canvas's frame: the fill colour with alpha 0, and red over the top half of the left quarter.
  testsupport::TRecordedPicture picture;
  // Fractions of the frame: a quarter of 8 columns and half of 4 rows, so red belongs at x < 2, y
  // < 2. Sitting in one corner, it would show up elsewhere if the frame were painted upside down.
  picture.Content = TvxRect{0, 0, 0.25f, 0.5f};
  picture.ContentColor = 0x80FF0000;
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    auto* s = new Tdx3DScene(Owner.get());
    s->SetTransparency(transparent);
    s->SetFillColor(0xFF204060);
    s->Resize(8, 4);
    s->CreateWnd();
    auto& canvas = *dynamic_cast<TRecordingCanvas3D*>(s->GetCanvas());
    canvas.Picture = picture;
    EXPECT_EQ(canvas.Buffered, transparent);
    // Filled with a value that neither frame contains, so a pixel the paint missed, or only
    // blended over, is noticed.
    std::vector<uint32_t> pixels(8 * 4, 0x12345678);
    plat::draw::Surface surface(pixels.data(), 8, 4);
    {
      // The context ends with this block, before the surface is flushed and its pixels are read.
      plat::draw::Context c(surface);
      s->PaintEvent(c);
    }
    surface.Flush();
    EXPECT_EQ(s->PaintCount(), 1);
    // An opaque scene ignores the frame's alpha and shows full red. A transparent one multiplies
    // by it: 0xFF * 0x80 / 255 = 0x80, giving 0x80800000. The background has alpha 0 and becomes
    // all zeros, which must replace the old pixels and not blend with them.
    const uint32_t red = transparent ? 0x80800000 : 0xFFFF0000;
    const uint32_t back = transparent ? 0x00000000 : 0xFF204060;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixels[size_t(y) * 8 + x], x < 2 && y < 2 ? red : back) << x << "," << y;
    s->Free();
  }
}

TEST_F(Scene3D, WhileHeldAPaintShowsTheLastFrameAndRendersNone_UntilTheLastHoldEnds) {
  MakeCanvas(8, 4);
  Scene->SetFillColor(0xFF204060);
  std::vector<uint32_t> pixels(8 * 4);
  plat::draw::Surface surface(pixels.data(), 8, 4);
  // Each paint starts from pixels the frame cannot hold, so what it shows is what it presents.
  const auto paint = [&] {
    std::fill(pixels.begin(), pixels.end(), 0x12345678u);
    {
      plat::draw::Context c(surface);
      Scene->PaintEvent(c);
    }
    surface.Flush();
    return pixels;
  };
  // The first paint finds no frame and renders one, which is the frame the held paints below keep
  // showing.
  EXPECT_EQ(paint(), std::vector<uint32_t>(8 * 4, 0xFF204060u));
  ASSERT_EQ(Scene->RenderCount(), 1);

  Scene->BeginHold();
  Scene->BeginHold();
  Scene->SetFillColor(0xFF0000FF);
  // The first round runs under two holds and the second under one, so a single EndHold must not
  // release the scene. PaintCount stays at 1 because a repeated frame is not counted.
  for (int ends = 0; ends < 2; ++ends) {
    SCOPED_TRACE(ends);
    EXPECT_TRUE(Scene->Held());
    EXPECT_EQ(paint(), std::vector<uint32_t>(8 * 4, 0xFF204060u));
    EXPECT_EQ(Scene->RenderCount(), 1);
    EXPECT_EQ(Scene->PaintCount(), 1);
    Scene->EndHold();
  }
  EXPECT_FALSE(Scene->Held());
  EXPECT_EQ(paint(), std::vector<uint32_t>(8 * 4, 0xFF0000FFu));
  EXPECT_EQ(Scene->RenderCount(), 2);
  // An end without a hold leaves none owing: the next hold holds.
  Scene->EndHold();
  Scene->BeginHold();
  EXPECT_TRUE(Scene->Held());
  paint();
  EXPECT_EQ(Scene->RenderCount(), 2);
  Scene->EndHold();
}

TEST_F(Scene3D, RealTimeMakesNoFramesWhileHeld_AndGoesOnAfter) {
  MakeCanvas();
  Add("Root");
  const auto runUntil = [](const std::function<bool()>& Done) {
    // Passes do not wait for events, and their number is capped, so a loop that makes no frames
    // fails the test where it could otherwise hang.
    for (int i = 0; i < 10000 && !Done(); ++i) plat::ui::IterateMainLoop(false);
    return Done();
  };
  Scene->BeginHold();
  Scene->SetRealTime(true);
  for (int i = 0; i < 200; ++i) plat::ui::IterateMainLoop(false);
  EXPECT_EQ(Scene->RenderCount(), 0);
  Scene->EndHold();
  // A single frame could be just the one missed during the hold. Two show that the real-time loop
  // runs again without being switched on anew.
  EXPECT_TRUE(runUntil([&] { return Scene->RenderCount() >= 2; }));
  Scene->SetRealTime(false);
}

TEST_F(Scene3D, ResizingResizesTheCanvasAndRealignsTheRootWhateverAlignRootSays) {
  TProbe* root = Add("Root");
  Scene->SetAlignRoot(false);
  Scene->Resize(300, 150);
  EXPECT_EQ(root->Realigns, 0);  // no canvas yet
  // Resize still finds no canvas here, so the single realign counted below comes from CreateWnd.
  TRecordingCanvas3D& canvas = MakeCanvas(320, 240);
  EXPECT_EQ(canvas.Width(), 320);
  EXPECT_EQ(canvas.Height(), 240);
  EXPECT_EQ(Scene->GetWidth(), 320);
  // The sizes taken before there was a canvas are aligned to once it is there.
  EXPECT_EQ(root->Realigns, 1);
  const int before = root->Realigns;
  Scene->Resize(640, 200);
  EXPECT_EQ(canvas.Width(), 640);
  EXPECT_EQ(canvas.Height(), 200);
  // AlignRoot is off, yet the root is realigned once for this resize.
  EXPECT_EQ(root->Realigns, before + 1);
  EXPECT_EQ(Scene->GetHeight(), 200);
}

TEST_F(Scene3D, InvisibleAtRuntime_MakesNoCanvasDrawsNothingAndRealignsNothing) {
  TProbe* root = Add("Root");
  Scene->SetInvisibleAtRuntime(true);
  Scene->CreateWnd();
  EXPECT_EQ(Scene->GetCanvas(), nullptr);
  Scene->RenderScene();
  Scene->Resize(50, 60);
  EXPECT_EQ(root->Realigns, 0);
  EXPECT_EQ(Scene->RenderCount(), 0);
  // The size is still kept, although there is no canvas to resize and no root to realign.
  EXPECT_EQ(Scene->Width(), 50);
}

// Gives a physics class whose objects do nothing, each creation adding one to Made.
const TdxPhysicsClass* CountingPhysics(int& Made) {
  struct TNone : TdxPhysics {
    using TdxPhysics::TdxPhysics;
    void UpdateWorld(void*, float) override {}
    void TrackCollisions(TdxVisualObject*, std::vector<TdxVisualObject*>&) override {}
    int32_t CreateBoxBody(TdxVisualObject*, const TdxVector&) override { return 0; }
    int32_t CreateSphereBody(TdxVisualObject*, const TdxVector&) override { return 0; }
    int32_t CreateConeBody(TdxVisualObject*, const TdxVector&) override { return 0; }
    int32_t CreateCylinderBody(TdxVisualObject*, const TdxVector&) override { return 0; }
    void DestroyBody(int32_t&) override {}
    void SetBodyMatrix(int32_t, const TdxMatrix&) override {}
    TdxMatrix GetBodyMatrix(int32_t) override { return IdentityMatrix3D; }
  };
  static int* made = nullptr;
  // The class object is built once and its lambda captures nothing, so the counter is reached
  // through a static pointer that every call redirects. Made must live for as long as the class
  // stays installed.
  made = &Made;
  static const TdxPhysicsClass cls{[](IdxHost* S) -> TdxPhysics* {
    ++*made;
    return new TNone(S);
  }};
  return &cls;
}

TEST_F(Scene3D, PhysicsIsMadeOnceFromTheInstalledClass_AndNeverWithoutOne) {
  TProbe* body = Add("Body");
  body->SetCollider(true);
  EXPECT_EQ(Scene->Physics(), nullptr);
  int made = 0;
  SetDefaultPhysicsClass(CountingPhysics(made));
  // Becoming dynamic calls for physics, and the new width touches the body again; the second must
  // reuse what the first one made.
  body->SetDynamic(true);
  body->SetWidth(3);
  EXPECT_NE(Scene->Physics(), nullptr);
  EXPECT_EQ(made, 1);
  // The installed class is shared by all scenes and would outlast this test, leaving later ones
  // counting into a dead local.
  SetDefaultPhysicsClass(nullptr);
}

TEST_F(Scene3D, RealTimeRendersAndTicksFromItsOwnIdleSource_UntilSwitchedOffOrFreed) {
  MakeCanvas();
  TProbe* root = Add("Root");
  int ticks = 0;
  root->OnTick = [&](TPersistent*, float, float Delta) {
    ++ticks;
    EXPECT_GT(Delta, 0);
  };
  Scene->SetRealTime(true);
  EXPECT_TRUE(Scene->Idling());
  const auto runUntil = [](const std::function<bool()>& Done) {
    for (int i = 0; i < 10000 && !Done(); ++i) plat::ui::IterateMainLoop(false);
    return Done();
  };
  // Frames and ticks are both awaited, since either could run without the other. Nothing paints
  // here, so the frames come from the loop alone.
  ASSERT_TRUE(runUntil([&] { return Scene->RenderCount() >= 3 && ticks >= 3; }));
  EXPECT_GT(Scene->DeltaTime(), 0);
  Scene->SetRealTime(false);
  EXPECT_FALSE(Scene->Idling());
  const int frames = Scene->RenderCount();
  for (int i = 0; i < 50; ++i) plat::ui::IterateMainLoop(false);
  EXPECT_EQ(Scene->RenderCount(), frames);

  // Switched on, off and on again, then freed while running: nothing of it runs afterwards.
  Scene->SetRealTime(true);
  Scene->SetRealTime(false);
  Scene->SetRealTime(true);
  ASSERT_TRUE(runUntil([&] { return Scene->RenderCount() > frames; }));
  Scene->Free();
  for (int i = 0; i < 50; ++i) plat::ui::IterateMainLoop(false);
}

TEST_F(Scene3D, ARealTimeTickThatFreesTheSceneEndsTheLoopCleanly) {
  MakeCanvas();
  TProbe* root = Add("Root");
  bool freed = false;
  root->OnTick = [&](TPersistent*, float, float) {
    if (freed) return;
    // Set before the call, because Free destroys the root and with it this handler and its
    // captures.
    freed = true;
    Scene->Free();
  };
  Scene->SetRealTime(true);
  for (int i = 0; i < 100 && !freed; ++i) plat::ui::IterateMainLoop(false);
  EXPECT_TRUE(freed);
  // Further passes would run any idle source the freed scene had left in the loop.
  for (int i = 0; i < 20; ++i) plat::ui::IterateMainLoop(false);
}

TEST_F(Scene3D, APaintHandlerThatFreesTheSceneEndsTheFrameCleanly) {
  MakeCanvas();
  TProbe* probe = Add("Probe");
  // A second object after the probe: once the hook has freed the scene, the frame must not go on
  // to it.
  Add("After");
  probe->OnBefore = [&] { Scene->Free(); };
  std::vector<uint32_t> pixels(200 * 100, 0);
  plat::draw::Surface surface(pixels.data(), 200, 100);
  plat::draw::Context c(surface);
  Scene->PaintEvent(c);
  // The scene, Probe and After are all gone by the time PaintEvent returns, so it may use none of
  // them on its way out.
  EXPECT_EQ(Owner->ComponentCount(), 0);
}

// Picking

struct TPickCase {
  const char* Name;
  // Fills a fresh scene that already has its canvas but has not rendered a frame.
  std::function<void(Scene3D&)> Build;
  // The picked point in pixels of the 200 x 100 canvas; (100, 50) is its centre.
  float X, Y;
  const char* Expected;
};

TEST_F(Scene3D, PickingByRay_FindsTheNearestObject_ScreenAlignedBeforePerspective) {
  MakeCanvas(200, 100);
  const TPickCase cases[] = {
      {"the nearer of two overlapping screen objects",
       [](Scene3D& T) {
         // An empty root that cannot be hit itself, so only its children compete for the ray.
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         // All three boxes cover (40, 40), and the smallest Z wins. The nearest is added in the
         // middle, so neither the first nor the last child would pass by chance.
         T.ScreenBox("Far", 10, 10, 50, 50, 5, root);
         T.ScreenBox("Near", 30, 30, 50, 50, -5, root);
         T.ScreenBox("Farther", 20, 20, 50, 50, 8, root);
       },
       40, 40, "Near"},
      {"at equal distance the later child",
       [](Scene3D& T) {
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         T.ScreenBox("First", 10, 10, 50, 50, 0, root);
         T.ScreenBox("Second", 10, 10, 50, 50, 0, root);
       },
       20, 20, "Second"},
      {"outside every object",
       [](Scene3D& T) {
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         T.ScreenBox("Box", 10, 10, 50, 50, 0, root);
       },
       150, 80, "nothing"},
      {"a hit child wins over its nearer parent",
       [](Scene3D& T) {
         // The parent lies 40 nearer than the child, so distance alone would pick it: a hit below
         // an object is taken before the object itself.
         TProbe* parent = T.ScreenBox("Parent", 0, 0, 100, 100, -20);
         T.ScreenBox("Child", 10, 10, 50, 50, 20, parent);
       },
       20, 20, "Child"},
      {"a hidden parent hides its subtree",
       [](Scene3D& T) {
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         T.ScreenBox("Behind", 0, 0, 100, 100, 5, root);
         TProbe* hidden = T.ScreenBox("Hidden", 0, 0, 100, 100, -5, root);
         hidden->SetVisible(false);
         // Visible and near enough to win by itself, it is ruled out only by its hidden parent.
         T.ScreenBox("InHidden", 0, 0, 100, 100, -5, hidden);
       },
       20, 20, "Behind"},
      {"a child without hit testing is passed, its own child is not",
       [](Scene3D& T) {
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         T.ScreenBox("Behind", 0, 0, 100, 100, 5, root);
         TProbe* off = T.ScreenBox("Off", 0, 0, 100, 100, -5, root);
         off->SetHitTest(false);
         // It covers only 0 .. 30, so (50, 50) misses it. Off covers the point but cannot be hit,
         // and the ray goes on to Behind.
         T.ScreenBox("Grandchild", 0, 0, 30, 30, -4, off);
       },
       50, 50, "Behind"},
      {"the grandchild under a child without hit testing",
       [](Scene3D& T) {
         TProbe* root = T.ScreenBox("Root", 0, 0, 0, 0);
         root->SetHitTest(false);
         T.ScreenBox("Behind", 0, 0, 100, 100, 5, root);
         TProbe* off = T.ScreenBox("Off", 0, 0, 100, 100, -5, root);
         off->SetHitTest(false);
         // The same scene picked at (10, 10), inside the grandchild: its Z of -4 beats Behind's 5,
         // so turning hit testing off does not close the subtree.
         T.ScreenBox("Grandchild", 0, 0, 30, 30, -4, off);
       },
       10, 10, "Grandchild"},
      {"the nearer of two cubes in perspective",
       [](Scene3D& T) {
         TProbe* root = T.Add("Root");
         root->SetHitTest(false);
         T.Cube("Back", 0, 2, root);
         T.Cube("Front", 0.3f, 1, root);
       },
       100, 50, "Front"},
      {"a screen object before a nearer cube in perspective",
       [](Scene3D& T) {
         TProbe* root = T.Add("Root");
         root->SetHitTest(false);
         T.Cube("Cube", 0.3f, 1, root);
         // It covers 90 .. 110 by 40 .. 60, around the centre. Its Z of 50 is not weighed against
         // the cube's distance: a hit among screen objects settles the pick.
         T.ScreenBox("Screen", 90, 40, 20, 20, 50, root);
       },
       100, 50, "Screen"},
      {"the plain root for empty space",
       [](Scene3D& T) {
         TdxVisualObject* root = T.Add<TdxVisualObject>("Root");
         T.Cube("Cube", 0, 1, root);
       },
       5, 5, "Root"},
      {"nothing for empty space when the window is dragged from it",
       [](Scene3D& T) {
         T.Add<TdxVisualObject>("Root");
         // With dragging allowed, a root hit as empty space counts as no object at all.
         T.Scene->SetAllowDrag(true);
       },
       5, 5, "nothing"},
      {"a hidden root hides everything",
       [](Scene3D& T) {
         TdxVisualObject* root = T.Add<TdxVisualObject>("Root");
         T.Cube("Cube", 0, 1, root);
         root->SetVisible(false);
       },
       100, 50, "nothing"},
  };
  for (const TPickCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A scene of its own each time, at the same size.
    Scene->Free();
    Scene = new Tdx3DScene(Owner.get());
    MakeCanvas(200, 100);
    // The frame sets the camera that camera-projection picking sees through.
    c.Build(*this);
    Scene->RenderScene();
    EXPECT_EQ(Picked(c.X, c.Y), c.Expected);
  }
}

TEST_F(Scene3D, WithoutACameraNothingInPerspectiveIsPicked_AndTheRigNever) {
  MakeCanvas(200, 100);
  TProbe* root = Add("Root");
  root->SetHitTest(false);
  // At the origin, straight ahead of the rig's camera, so it covers the centre as soon as a frame
  // has set that camera.
  Cube("Cube", 0, 2, root);
  // No frame has set a camera yet.
  EXPECT_EQ(Picked(100, 50), "nothing");
  Scene->RenderScene();
  EXPECT_EQ(Picked(100, 50), "Cube");
  // The rig's objects hit every ray in the base test, yet are never picked.
  Scene->DesignDummyZ()->SetHitTest(true);
  Scene->DesignCamera()->SetHitTest(true);
  // Hides Cube along with the root, leaving the rig as the only thing the ray could still hit.
  root->SetVisible(false);
  EXPECT_EQ(Picked(100, 50), "nothing");
}

}  // namespace
