/*
 * Checks how a layer turns a pointer ray into coordinates on its own surface, and when it asks its
 * parent to realign. The mouse tests hand the layer a ray and collect what its events report as
 * short texts, so an empty list means no event was raised. Capture is played by a scene whose
 * captured object the test sets directly. The rest covers a new layer's defaults, a handler that
 * frees its sender, and the names used for the alignment values.
 */
#include "objects/Layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/Camera.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// A scene that says which object holds the mouse capture.
class TCaptureScene : public TTestScene3D {
 public:
  TCaptureScene() : TTestScene3D(nullptr) {}
  TdxVisualObject* GetCaptured() const override { return CapturedObject; }
  // Set directly by the test and not owned; null means that nobody holds the capture.
  TdxVisualObject* CapturedObject = nullptr;
};

// What the layer-mouse events report, as "down 2,1", "move -1,0" or "up 128,128".
struct TLayerEvents {
  std::vector<std::string> Seen;
  // The handlers keep a pointer to this recorder, so it must stay alive and in place for as long
  // as the layer receives mouse calls.
  void Watch(TdxCustomLayer& L) {
    L.OnLayerMouseDown = [this](TPersistent*, TMouseButton, TShiftState, int32_t X, int32_t Y) { Add("down", X, Y); };
    L.OnLayerMouseMove = [this](TPersistent*, TShiftState, int32_t X, int32_t Y) { Add("move", X, Y); };
    L.OnLayerMouseUp = [this](TPersistent*, TMouseButton, TShiftState, int32_t X, int32_t Y) { Add("up", X, Y); };
  }
  void Add(const char* What, int32_t X, int32_t Y) {
    Seen.push_back(std::string(What) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
};

// W is 0 because this is a direction: a translation in a matrix must not shift it, as it would
// shift a point with W of 1.
TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

TEST(Layer3D, ANewLayerIsFourByOneByThreeTwoSidedAndDrawsNothing) {
  TOwned<TdxCustomLayer> layer(new TdxCustomLayer(nullptr));
  EXPECT_EQ(layer->Width(), 4);
  EXPECT_EQ(layer->Height(), 1);
  EXPECT_EQ(layer->Depth(), 3);
  EXPECT_TRUE(layer->TwoSide());
  EXPECT_EQ(layer->LayerAlign(), dxLayerNone);
  EXPECT_FALSE(layer->SkipLayerMouse());

  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  layer->SetParent(root.get());
  testsupport::TRecordingCanvas3D canvas(64, 64);
  root->SetOverrideCanvas(&canvas);
  root->RenderChildren();
  // Some calls must have reached the canvas, otherwise the two checks for missing Fill and Draw
  // calls would pass without the layer having been rendered at all.
  EXPECT_FALSE(canvas.Calls.empty());
  EXPECT_TRUE(canvas.CallsStartingWith("Fill").empty());
  EXPECT_TRUE(canvas.CallsStartingWith("Draw").empty());
  // The root is destroyed before this holder, and frees the layer as its child. Without the
  // release the holder would free it a second time.
  layer.release();  // the root frees it
}

// In perspective the layer's x is X + W/2 and its y is D/2 - Z: for the other-side case 1.5 + 2 =
// 3.5 and 1.5 + 1 = 2.5, reported as 3,2. On the screen y is Y + H/2, so 100.5 + 128 = 228.5 gives
// 228. Truncation matters just past the left edge, where -0.01 becomes 0 and rounding down would
// give -1.
TEST(Layer3D, RaysThatHitTheBoxGiveLayerCoordinatesTruncatedTowardZero) {
  struct Case {
    const char* What;
    TdxProjection Projection;
    float W, H, D;
    TdxVector Origin, Direction;
    const char* Reported;  // empty: missed
  };
  const Case cases[] = {
      // In perspective the layer's x runs along +X and its y down from the +Z edge.
      {"centre in perspective: (2, 1.5)", dxProjectionCamera, 4, 1, 3, Vector3D(0, -10, 0), Along(0, 1, 0), "down 2,1"},
      {"near the far left corner", dxProjectionCamera, 4, 1, 3, Vector3D(-1.9f, -10, 1.4f), Along(0, 1, 0), "down 0,0"},
      {"from the other side", dxProjectionCamera, 4, 1, 3, Vector3D(1.5f, 10, -1), Along(0, -1, 0), "down 3,2"},
      {"just past the left edge, inside the tolerance: -0.01 gives 0", dxProjectionCamera, 4, 1, 3,
       Vector3D(-2.01f, -10, 0), Along(0, 1, 0), "down 0,1"},
      {"beyond the tolerance", dxProjectionCamera, 4, 1, 3, Vector3D(-2.02f, -10, 0), Along(0, 1, 0), ""},
      {"along the plane, in through a side face", dxProjectionCamera, 4, 1, 3, Vector3D(-10, 0, 0.2f), Along(1, 0, 0),
       "down 0,1"},
      {"along the plane but outside it", dxProjectionCamera, 4, 1, 3, Vector3D(-10, 0.7f, 0.2f), Along(1, 0, 0), ""},
      {"starting inside the box", dxProjectionCamera, 4, 1, 3, Vector3D(0, 0, 0), Along(0, 1, 0), ""},
      // On the screen its y runs down with +Y.
      {"centre of a 256 x 256 screen layer", dxProjectionScreen, 256, 256, 3, Vector3D(0, 0, -10), Along(0, 0, 1),
       "down 128,128"},
      {"12.9 gives 12", dxProjectionScreen, 256, 256, 3, Vector3D(-115.1f, 100.5f, -10), Along(0, 0, 1), "down 12,228"},
  };
  for (const Case& c : cases) {
    TOwned<TdxCustomLayer> layer(new TdxCustomLayer(nullptr));
    layer->SetProjection(c.Projection);
    layer->SetWidth(c.W);
    layer->SetHeight(c.H);
    layer->SetDepth(c.D);
    TLayerEvents events;
    events.Watch(*layer);
    // The two pointer coordinates are passed as 0 in each case, so the reported numbers can come
    // only from the ray.
    layer->MouseDown(mbLeft, {}, 0, 0, c.Origin, c.Direction);
    EXPECT_EQ(events.Seen,
              std::string(c.Reported).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Reported})
        << c.What;
  }
}

TEST(Layer3D, MovesAndReleasesReportTooUnlessSkipped) {
  TOwned<TdxCustomLayer> layer(new TdxCustomLayer(nullptr));
  TLayerEvents events;
  events.Watch(*layer);
  // Meets the layer at x = 1 + 2 = 3 and y = 1.5 + 1 = 2.5, which is reported as 3,2.
  const TdxVector from = Vector3D(1, -10, -1), up = Along(0, 1, 0);
  layer->MouseMove({}, 0, 0, 0, 0, from, up);
  layer->MouseUp(mbLeft, {}, 0, 0, from, up);
  // From here on the same ray still hits, but neither the press nor the move below may add an
  // entry.
  layer->SetSkipLayerMouse(true);
  layer->MouseDown(mbLeft, {}, 0, 0, from, up);
  layer->MouseMove({}, 0, 0, 0, 0, from, up);
  EXPECT_EQ(events.Seen, (std::vector<std::string>{"move 3,2", "up 3,2"}));
}

TEST(Layer3D, TheHitComesBackInWorldSpace) {
  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  root->Position().SetPoint(Point3D(10, 20, 30));
  auto* layer = new TdxCustomLayer(root.get());
  layer->SetParent(root.get());
  layer->Position().SetX(1);
  TdxVector hit;
  // The ray is in the layer's own space and enters through the face at y = -0.5. The local hit
  // (0.5, -0.5, 0) is moved by the layer's 1 along X and by the root's (10, 20, 30), giving (11.5,
  // 19.5, 30).
  ASSERT_TRUE(layer->RayCastIntersect(Vector3D(0.5f, -10, 0), Along(0, 1, 0), hit));
  EXPECT_NEAR(hit.X, 11.5f, 1e-5f);
  EXPECT_NEAR(hit.Y, 19.5f, 1e-5f);
  EXPECT_NEAR(hit.Z, 30, 1e-5f);
}

TEST(Layer3D, WhileCapturedAPointerBeyondTheEdgeStillGivesCoordinates) {
  TOwned<TCaptureScene> scene(new TCaptureScene);
  TOwned<TdxCustomLayer> layer(new TdxCustomLayer(nullptr));
  scene->AddObject(layer.get());
  TLayerEvents events;
  events.Watch(*layer);
  // Three units left of centre is one unit past the left edge: layer x -1.
  const TdxVector beyond = Vector3D(-3, -10, 0.5f), up = Along(0, 1, 0);
  layer->MouseMove({}, 0, 0, 0, 0, beyond, up);
  EXPECT_TRUE(events.Seen.empty());
  TOwned<TdxCustomLayer> other(new TdxCustomLayer(nullptr));
  // A capture held by another object must not help: the layer has to compare the captured object
  // with itself, not just see that there is one.
  scene->CapturedObject = other.get();
  layer->MouseMove({}, 0, 0, 0, 0, beyond, up);
  EXPECT_TRUE(events.Seen.empty());
  scene->CapturedObject = layer.get();
  layer->MouseMove({}, 0, 0, 0, 0, beyond, up);
  // Ten times the box, and no further.
  layer->MouseMove({}, 0, 0, 0, 0, Vector3D(-21, -100, 0), up);
  // The captured move reports x = -3 + 2 = -1 and y = 1.5 - 0.5 = 1. Ten times the width of 4
  // reaches 20 units either side of the centre, so the last ray at -21 misses even with the
  // capture held.
  EXPECT_EQ(events.Seen, (std::vector<std::string>{"move -1,1"}));
}

// A parent that counts its realignments.
class TCountingDummy : public TdxDummy {
 public:
  TCountingDummy() : TdxDummy(nullptr) {}
  void Realign() override {
    ++Realigns;
    // The inherited work still runs, so the parent behaves as an ordinary dummy apart from the
    // count.
    TdxDummy::Realign();
  }
  int Realigns = 0;
};

TEST(Layer3D, ANewLayerAlignRealignsTheParentOnce) {
  TOwned<TCountingDummy> parent(new TCountingDummy);
  auto* layer = new TdxCustomLayer(parent.get());
  layer->SetParent(parent.get());
  // Cleared here so that realignments caused by attaching the layer do not count.
  parent->Realigns = 0;
  layer->SetLayerAlign(dxLayerTop);
  EXPECT_EQ(parent->Realigns, 1);
  // Setting the value it already has must not reach the parent again.
  layer->SetLayerAlign(dxLayerTop);
  EXPECT_EQ(parent->Realigns, 1);
  // A docked layer shown again asks its parent to dock it; one that is not docked does not.
  layer->SetVisible(false);
  layer->SetVisible(true);
  EXPECT_EQ(parent->Realigns, 2);
  // Leaving the docked state is a change as well and realigns the parent once more; after it,
  // hiding and showing leave the count at 3.
  layer->SetLayerAlign(dxLayerNone);
  EXPECT_EQ(parent->Realigns, 3);
  layer->SetVisible(false);
  layer->SetVisible(true);
  EXPECT_EQ(parent->Realigns, 3);
  // Without a parent nothing is realigned.
  TOwned<TdxCustomLayer> alone(new TdxCustomLayer(nullptr));
  alone->SetLayerAlign(dxLayerClient);
  EXPECT_EQ(alone->LayerAlign(), dxLayerClient);
}

// The handler frees the layer while its MouseDown is still running, so that method must not touch
// its members once the handler has returned. The layer is held by a plain pointer because an
// owning holder would free it again.
TEST(Layer3D, AHandlerThatFreesTheLayerEndsTheMouseCall) {
  auto* layer = new TdxCustomLayer(nullptr);
  int calls = 0;
  layer->OnLayerMouseDown = [&](TPersistent* Sender, TMouseButton, TShiftState, int32_t, int32_t) {
    ++calls;
    static_cast<TdxCustomLayer*>(Sender)->Free();
  };
  layer->MouseDown(mbLeft, {}, 0, 0, Vector3D(0, -10, 0), Along(0, 1, 0));
  EXPECT_EQ(calls, 1);
}

// The position in the list is the value of the enumerator, so inserting or moving a name would
// make the later values stream under the wrong names.
TEST(Layer3D, LayerAlignNamesStreamInTheirOrder) {
  const TEnumNames& names = EnumNames<TdxLayerAlign>();
  const std::vector<std::string> expected = {
      "dxLayerNone",       "dxLayerTop",      "dxLayerLeft",      "dxLayerRight",  "dxLayerBottom", "dxLayerMostTop",
      "dxLayerMostBottom", "dxLayerMostLeft", "dxLayerMostRight", "dxLayerClient", "dxLayerCenter", "dxLayerContents"};
  ASSERT_EQ(names.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]);
  // Indexing by the enumerator ties the list to the enum itself, which the comparison with
  // literals above does not do.
  EXPECT_EQ(names[dxLayerContents], "dxLayerContents");
}

}  // namespace
