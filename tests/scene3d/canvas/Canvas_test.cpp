/*
 * Checks the geometry and bookkeeping of the 3D canvas without a real renderer. A recording canvas
 * takes the renderer's place and keeps the calls made to it as text, which the tests compare. The
 * projection tests often feed one result into another, such as a camera ray into WorldToScreen, so
 * that the two must agree. The later tests cover state that lasts between calls: render states,
 * the frame reset, the pixel buffer and texture handles, where the order of calls and of freeing
 * matters.
 */
#include "canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "bitmaps/Bitmap.h"
#include "objects/Camera.h"
#include "support/RecordingCanvas3D.h"

using testsupport::TRecordingCanvas3D;

namespace {

// A point through a projection matrix, to normalised device coordinates.
TdxVector ToDevice(const TdxMatrix& M, float X, float Y, float Z) {
  const TdxVector p = Vector3D(X, Y, Z, 1);
  float r[4];
  // The point is a row vector, so component c is the sum down column c, and a translation sits in
  // row 3. The division that follows needs a point whose r[3] is not 0.
  for (int c = 0; c < 4; ++c) r[c] = p.X * M.M[0][c] + p.Y * M.M[1][c] + p.Z * M.M[2][c] + p.W * M.M[3][c];
  return Vector3D(r[0] / r[3], r[1] / r[3], r[2] / r[3], 1);
}

// Lets the smart pointers end components through Free instead of delete.
struct TFreeComponent {
  void operator()(TComponent* C) const { C->Free(); }
};

}  // namespace

TEST(Canvas3D, ScreenMatrixMapsPixelsAtDepthZeroExactlyAndDepthTowardsTheCentre) {
  TRecordingCanvas3D canvas(800, 600);
  const TdxMatrix m = canvas.GetScreenMatrix();
  struct TCase {
    float X, Y, DeviceX, DeviceY;
  };
  // Pixel Y grows downwards and device Y upwards. For (200, 450) on 800 by 600, X is 2 * 200 / 800
  // - 1 = -0.5 and Y is 1 - 2 * 450 / 600 = -0.5.
  for (const TCase& c : {TCase{0, 0, -1, 1}, TCase{800, 600, 1, -1}, TCase{400, 300, 0, 0}, TCase{200, 450, -0.5f, -0.5f}}) {
    const TdxVector d = ToDevice(m, c.X, c.Y, 0);
    EXPECT_NEAR(d.X, c.DeviceX, 1e-4) << c.X << "," << c.Y;
    EXPECT_NEAR(d.Y, c.DeviceY, 1e-4) << c.X << "," << c.Y;
  }
  // The same X and Y at depth 100 must land nearer the centre and get a larger device depth, so
  // positive Z leads away from the viewer.
  const TdxVector flat = ToDevice(m, 100, 50, 0), deep = ToDevice(m, 100, 50, 100);
  EXPECT_LT(std::hypot(deep.X, deep.Y), std::hypot(flat.X, flat.Y));
  EXPECT_GT(deep.Z, flat.Z);
}

TEST(Canvas3D, ProjectionIsA45DegreePerspectiveFollowedByThePostProjection) {
  TRecordingCanvas3D canvas(400, 200);
  const TdxMatrix plain = canvas.GetProjectionMatrix();
  // The 2 is the aspect ratio, 400 / 200.
  EXPECT_EQ(plain, Matrix3DPerspective(std::numbers::pi_v<float> / 4, 2, 1, 1000));
  TdxMatrix post = IdentityMatrix3D;
  // A scale together with a shift makes the order of the product matter, so multiplying the wrong
  // way round would fail the comparison.
  post.M[0][0] = post.M[1][1] = 3;
  post.M[3][0] = 0.5f;
  canvas.PostProjection = post;
  EXPECT_EQ(canvas.GetProjectionMatrix(), Matrix3DMultiply(plain, post));
}

TEST(Canvas3D, ScreenRaysStartAtTheViewerAndPassThroughThePixel) {
  TRecordingCanvas3D canvas(800, 600);
  TdxVector pos, dir;
  canvas.ScreenToRay(dxProjectionScreen, 400, 300, pos, dir);
  // Half the height over the tangent of 15 degrees, half of a 30 degree view: 300 / 0.268 is about
  // 1120 units in front of the screen. From there the plane at depth 0 is 600 units high, one per
  // pixel.
  const float viewer = -600 / (2 * std::tan(std::numbers::pi_v<float> / 12));
  EXPECT_NEAR(pos.X, 400, 1e-3);
  EXPECT_NEAR(pos.Y, 300, 1e-3);
  EXPECT_NEAR(pos.Z, viewer, 0.05);
  EXPECT_NEAR(dir.X, 0, 1e-6);
  EXPECT_NEAR(dir.Y, 0, 1e-6);
  EXPECT_NEAR(dir.Z, 1, 1e-6);
  EXPECT_EQ(dir.W, 0);

  canvas.ScreenToRay(dxProjectionScreen, 100, 500, pos, dir);
  // Solves pos.Z + t * dir.Z = 0, the place where the ray meets the plane at depth 0. It must be
  // the pixel the ray was asked for.
  const float t = -pos.Z / dir.Z;
  EXPECT_NEAR(pos.X + t * dir.X, 100, 0.01);
  EXPECT_NEAR(pos.Y + t * dir.Y, 500, 0.01);
}

TEST(Canvas3D, CameraRaysWithoutACameraStayInEyeSpace) {
  TRecordingCanvas3D canvas(800, 600);
  TdxVector pos, dir;
  canvas.ScreenToRay(dxProjectionCamera, 400, 300, pos, dir);
  // In eye space the ray starts at the origin and straight ahead is -Z, while the screen
  // projection above looks along +Z.
  EXPECT_EQ(pos, Vector3D(0, 0, 0, 1));
  EXPECT_NEAR(dir.X, 0, 1e-6);
  EXPECT_NEAR(dir.Y, 0, 1e-6);
  EXPECT_NEAR(dir.Z, -1, 1e-6);
  EXPECT_EQ(dir.W, 0);
  // Left of and above the centre the ray leans left and up.
  canvas.ScreenToRay(dxProjectionCamera, 100, 50, pos, dir);
  EXPECT_LT(dir.X, 0);
  EXPECT_GT(dir.Y, 0);
}

TEST(Canvas3D, WorldToScreenInvertsTheCameraRayThroughAnyPixel) {
  std::unique_ptr<TdxCamera, TFreeComponent> camera(new TdxCamera(nullptr));
  camera->Position().SetPoint(Point3D(3, -20, 5));
  camera->RotateAngle().SetPoint(Point3D(10, 0, 25));
  TRecordingCanvas3D canvas(640, 480);
  canvas.SetCamera(*camera);
  EXPECT_EQ(canvas.Camera(), camera.get());
  struct TCase {
    float X, Y, Distance;
  };
  for (const TCase& c : {TCase{320, 240, 10}, TCase{0, 0, 50}, TCase{600, 100, 3}, TCase{17, 470, 200}}) {
    TdxVector pos, dir;
    canvas.ScreenToRay(dxProjectionCamera, c.X, c.Y, pos, dir);
    // Walks Distance units along the ray. Wherever it stops, the point must project back to the
    // pixel the ray came from, to within 0.05 pixels.
    const TdxVector world = Vector3DAdd(pos, Vector3DScale(dir, c.Distance));
    const TdxPoint s = canvas.WorldToScreen(dxProjectionCamera, Point3D(world.X, world.Y, world.Z));
    EXPECT_NEAR(s.X, c.X, 0.05) << c.X << "," << c.Y;
    EXPECT_NEAR(s.Y, c.Y, 0.05) << c.X << "," << c.Y;
    // What lies in front of the eye comes back with a negative Z.
    EXPECT_LT(s.Z, 0);
  }
  // A screen point is already in pixels; a point at eye depth 0 comes back in eye space.
  EXPECT_EQ(canvas.WorldToScreen(dxProjectionScreen, Point3D(5, 6, 7)), Point3D(5, 6, 7));
  TRecordingCanvas3D eye(640, 480);
  // At depth 0 there is nothing to divide by, so the point is returned as it is.
  EXPECT_EQ(eye.WorldToScreen(dxProjectionCamera, Point3D(5, 6, 0)), Point3D(5, 6, 0));
}

TEST(Canvas3D, TheCameraLooksAlongItsYAxisOrAtItsTarget) {
  std::unique_ptr<TdxCamera, TFreeComponent> camera(new TdxCamera(nullptr));
  std::unique_ptr<TdxDummy, TFreeComponent> target(new TdxDummy(nullptr));
  TRecordingCanvas3D canvas(100, 100);
  // Default camera at (0, -10, 0) looking along +Y: the origin lies straight ahead, 10 units away.
  canvas.SetCamera(*camera);
  // An eye Z of -10 with X and Y at 0 means 10 units straight ahead.
  TdxVector eye = Vector3DTransform(Vector3D(0, 0, 0, 1), canvas.CameraMatrix());
  EXPECT_NEAR(eye.X, 0, 1e-5);
  EXPECT_NEAR(eye.Y, 0, 1e-5);
  EXPECT_NEAR(eye.Z, -10, 1e-5);
  const TdxVector back = Vector3DTransform(eye, canvas.InvCameraMatrix());
  EXPECT_NEAR(back.X, 0, 1e-5);
  EXPECT_NEAR(back.Y, 0, 1e-5);
  EXPECT_NEAR(back.Z, 0, 1e-5);

  // The target lies 10 units along +X from the camera, off its default +Y direction. It can only
  // come out straight ahead at -10 if the camera turns to it.
  target->Position().SetPoint(Point3D(10, -10, 0));
  camera->SetTarget(target.get());
  canvas.SetCamera(*camera);
  eye = Vector3DTransform(Vector3D(10, -10, 0, 1), canvas.CameraMatrix());
  EXPECT_NEAR(eye.X, 0, 1e-5);
  EXPECT_NEAR(eye.Y, 0, 1e-5);
  EXPECT_NEAR(eye.Z, -10, 1e-5);
  // The canvas does not keep a freed camera.
  camera.reset();
  EXPECT_EQ(canvas.Camera(), nullptr);
}

TEST(Canvas3D, ARenderStateAppliesOncePerFrameAndSwitchesItsGroupOff) {
  TRecordingCanvas3D canvas(10, 10);
  canvas.SetRenderState(dxRsCullBack);
  canvas.SetRenderState(dxRsCullBack);
  EXPECT_EQ(canvas.CallsStartingWith("ApplyRenderState"), std::vector<std::string>{"ApplyRenderState dxRsCullBack"});
  // The reset forgets which states are on, so the same state is applied again and the count
  // reaches 2.
  canvas.ResetScene();
  canvas.SetRenderState(dxRsCullBack);
  EXPECT_EQ(canvas.CallsStartingWith("ApplyRenderState").size(), 2u);

  // Each group: switching on the last member clears the others, and the first applies again after it.
  struct TGroup {
    std::vector<TdxRenderState> Members;
  };
  const TGroup groups[] = {{{dxRsScreenProjection, dxRsCameraProjection}},
                           {{dxRsLightingOn, dxRsLightingOff}},
                           {{dxRsDepthTestOn, dxRsDepthTestOff}},
                           {{dxRsDepthWriteOn, dxRsDepthWriteOff}},
                           {{dxRsCullBack, dxRsCullFront, dxRsCullNone}},
                           {{dxRsBlendAdditive, dxRsBlendNormal}},
                           {{dxRsTexNearest, dxRsTexLinear}},
                           {{dxRsTexDisable, dxRsTexReplace, dxRsTexModulate}},
                           {{dxRsWireframe, dxRsSolid}},
                           {{dxRsFlat, dxRsGouraud}}};
  int total = 0;
  for (const TGroup& g : groups) {
    TRecordingCanvas3D c(10, 10);
    for (TdxRenderState s : g.Members) c.SetRenderState(s);
    // Other groups are untouched by any of these.
    for (int s = 0; s < RenderStateCount; ++s) {
      const bool isLast = s == g.Members.back();
      EXPECT_EQ(c.RenderState(TdxRenderState(s)), isLast) << EnumNames<TdxRenderState>()[s];
    }
    c.SetRenderState(g.Members.front());
    // The members were applied once in turn, and the first once more because a later one had
    // switched it off: 3 + 1 = 4 calls for the culling group.
    EXPECT_EQ(c.CallsStartingWith("ApplyRenderState").size(), g.Members.size() + 1);
    total += static_cast<int>(g.Members.size());
  }
  // The ten groups hold 22 states together. A state added to the enumeration but not to the table
  // makes this fail.
  EXPECT_EQ(total, RenderStateCount);
}

TEST(Canvas3D, ResetSceneClearsTheFrameButNotTheInverseViewOrTheCamera) {
  std::unique_ptr<TdxCamera, TFreeComponent> camera(new TdxCamera(nullptr));
  std::unique_ptr<TdxLight, TFreeComponent> light(new TdxLight(nullptr));
  TRecordingCanvas3D canvas(10, 10);
  canvas.SetCamera(*camera);
  const TdxMatrix inverse = canvas.InvCameraMatrix();
  canvas.AddLight(*light);
  canvas.SetRenderState(dxRsWireframe);
  TdxMatrix m = IdentityMatrix3D;
  m.M[3][0] = 4;
  canvas.SetMatrix(m);
  TdxMaterial material;
  material.SetBitmap("card");
  canvas.SetMaterial(material);
  // Forgets the calls made while setting up, so that only those of the reset are compared.
  canvas.Calls.clear();

  canvas.ResetScene();
  // The matrix is the only change the reset reports. Render states, lights and material are
  // cleared without a call.
  EXPECT_EQ(canvas.Calls, std::vector<std::string>{"SetMatrix identity"});
  EXPECT_EQ(canvas.Matrix(), IdentityMatrix3D);
  EXPECT_EQ(canvas.CameraMatrix(), IdentityMatrix3D);
  // The view matrix is now the identity but its inverse is kept, so after a reset the two no
  // longer belong together.
  EXPECT_EQ(canvas.InvCameraMatrix(), inverse);
  EXPECT_EQ(canvas.Camera(), camera.get());
  EXPECT_TRUE(canvas.Lights().empty());
  EXPECT_FALSE(canvas.RenderState(dxRsWireframe));
  EXPECT_EQ(canvas.Material().DiffuseColor(), 0u);
  EXPECT_EQ(canvas.Material().AmbientColor(), 0u);
  EXPECT_EQ(canvas.Material().Bitmap(), "");
}

TEST(Canvas3D, MaterialWithOpacityScalesTheCanvasCopyOnly) {
  TRecordingCanvas3D canvas(10, 10);
  TdxMaterial material;
  material.SetDiffuseColor(0xFF204060);
  int changes = 0;
  material.OnChange = [&changes](TPersistent*) { ++changes; };
  canvas.SetMaterialWithOpacity(material, 0.5f);
  // Only alpha is scaled: 255 * 0.5 = 127.5 is cut to 127, which is 0x7F. The colour channels stay
  // as they were.
  EXPECT_EQ(canvas.Material().DiffuseColor(), 0x7F204060u);
  EXPECT_EQ(material.DiffuseColor(), 0xFF204060u);
  EXPECT_EQ(changes, 0);
  // One report with the scaled colour shows that the unscaled material never reached the renderer
  // first.
  EXPECT_EQ(canvas.CallsStartingWith("MaterialChanged"), std::vector<std::string>{"MaterialChanged #7F204060"});
  canvas.SetMaterialWithOpacity(material, 1);
  EXPECT_EQ(canvas.Material().DiffuseColor(), 0xFF204060u);
}

TEST(Canvas3D, ResizeKeepsAtLeastOnePixelAndRebuildsTheBuffer) {
  struct TCase {
    bool Buffered;
    int32_t W, H, ExpectW, ExpectH;
  };
  for (const TCase& c : {TCase{false, 0, -5, 1, 1}, TCase{true, 0, -5, 1, 1}, TCase{true, 30, 20, 30, 20}}) {
    TRecordingCanvas3D canvas(8, 8, c.Buffered);
    EXPECT_EQ(canvas.BufferBits() != nullptr, c.Buffered);
    canvas.ResizeBuffer(c.W, c.H);
    EXPECT_EQ(canvas.Width(), c.ExpectW);
    EXPECT_EQ(canvas.Height(), c.ExpectH);
    EXPECT_EQ(canvas.BufferBits() != nullptr, c.Buffered);
    if (c.Buffered) {
      // The whole buffer is there: ASan sees a write past it.
      canvas.BufferBits()[c.ExpectW * c.ExpectH - 1] = 1;
      uint32_t* before = canvas.BufferBits();
      // Asking for the present size keeps the same memory, so pointers into the buffer stay valid.
      canvas.ResizeBuffer(c.ExpectW, c.ExpectH);
      EXPECT_EQ(canvas.BufferBits(), before);
    }
  }
}

TEST(Canvas3D, TheBufferContextDrawsTopDownIntoBottomUpRows) {
  TRecordingCanvas3D canvas(4, 3, true);
  plat::draw::Context* cx = canvas.BufferContext();
  ASSERT_NE(cx, nullptr);
  cx->SetFillColor({1, 0, 0, 1});
  cx->NewPath();
  cx->MoveTo(0, 0);
  cx->LineTo(4, 0);
  cx->LineTo(4, 1);
  cx->LineTo(0, 1);
  cx->ClosePath();
  cx->Fill();
  // The top row of the picture is the last row of memory.
  for (int x = 0; x < 4; ++x) {
    // Indices 8 to 11 are memory row 2, the last of three rows of four pixels. Indices 0 to 3 hold
    // the bottom of the picture and stay empty.
    EXPECT_EQ(canvas.BufferBits()[2 * 4 + x], 0xFFFF0000u);
    EXPECT_EQ(canvas.BufferBits()[x], 0u);
  }
}

TEST(Canvas3D, TextureHandlesAreKeptPerBitmapAndDroppedLastFirst) {
  std::vector<std::string> journal;
  // The journal lives outside the canvas, so calls made while the canvas is being freed can still
  // be read. It points to a local and must be set back to null before the test ends.
  TRecordingCanvas3D::Journal = &journal;
  auto canvas = std::make_unique<TRecordingCanvas3D>(10, 10);
  TdxBitmap a(2, 2), b(3, 3), empty;
  canvas->AddBitmapHandle(&a, 7);
  canvas->AddBitmapHandle(&b, 9);
  // The bitmap already has handle 7, so 11 is ignored.
  canvas->AddBitmapHandle(&a, 11);
  EXPECT_EQ(canvas->GetBitmapHandle(&a), 7u);
  EXPECT_EQ(canvas->GetBitmapHandle(&b), 9u);
  EXPECT_EQ(canvas->GetBitmapHandle(&empty), 0u);
  canvas->RemoveBitmapHandle(&a);
  EXPECT_EQ(canvas->GetBitmapHandle(&a), 0u);
  EXPECT_EQ(canvas->HandleList(), std::vector<uint32_t>{9});

  // A bitmap without pixels is only marked clean; others join the canvas list once.
  empty.SetTextureDirty(true);
  canvas->UpdateBitmapHandle(&empty);
  canvas->UpdateBitmapHandle(nullptr);
  EXPECT_FALSE(empty.TextureDirty());
  EXPECT_TRUE(empty.Canvases().empty());
  canvas->UpdateBitmapHandle(&a);
  canvas->UpdateBitmapHandle(&a);
  EXPECT_EQ(a.Canvases(), std::vector<TdxCanvas*>{canvas.get()});

  journal.clear();
  canvas.reset();
  // The list held 9 and then 1, the handle bitmap a got from its update after 7 had been removed.
  // They go in reverse order.
  EXPECT_EQ(journal, (std::vector<std::string>{"canvas: DestroyBitmapHandle 1", "canvas: DestroyBitmapHandle 9"}));
  EXPECT_TRUE(a.Canvases().empty());
  EXPECT_TRUE(b.Canvases().empty());
  TRecordingCanvas3D::Journal = nullptr;
}

TEST(Canvas3D, AFreedBitmapLeavesEveryCanvasThatHeldIt) {
  TRecordingCanvas3D canvas(10, 10);
  {
    TdxBitmap bitmap(2, 2);
    canvas.UpdateBitmapHandle(&bitmap);
    EXPECT_NE(canvas.GetBitmapHandle(&bitmap), 0u);
  }
  // The freed bitmap must be gone from the canvas's list, which would otherwise keep a pointer to
  // a dead object. Its texture is destroyed once.
  EXPECT_TRUE(canvas.BitmapList().empty());
  EXPECT_EQ(canvas.CallsStartingWith("DestroyBitmapHandle").size(), 1u);
}

TEST(Canvas3D, AVectorRectangleIsFilledAsAClosedSlab) {
  TRecordingCanvas3D canvas(10, 10);
  canvas.FillVectorPolygon(TvxRect{10, 20, 50, 40}, 5, 0.5f);
  // The centre is (10 + 50) / 2 = 30 and (20 + 40) / 2 = 30, the size 40 by 20 with the depth 5 as
  // third value. The outline repeats its first corner to close the shape.
  EXPECT_EQ(canvas.Calls, std::vector<std::string>{"FillPolygon (30,30,0) (40,20,5) [10,20,50,40] "
                                                   "(10,20)(50,20)(50,40)(10,40)(10,20) 0.5 front back side"});
}

TEST(Canvas3D, ABitmapCanvasIsBufferedLowQualityAtTheBitmapsSizeWithoutABuffer) {
  TRecordingCanvas3D::TScope scope;
  TdxBitmap bitmap(5, 3);
  TdxCanvas* canvas = bitmap.GetCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->Buffered);
  EXPECT_EQ(canvas->Quality(), dxLowQuality);
  EXPECT_EQ(canvas->Bitmap(), &bitmap);
  EXPECT_EQ(canvas->Width(), 5);
  EXPECT_EQ(canvas->Height(), 3);
  // Buffered is true here with no pixel memory behind it, so code that wants the pixels has to
  // test BufferBits and not the flag.
  EXPECT_EQ(canvas->BufferBits(), nullptr);
  EXPECT_EQ(canvas->PostProjection, IdentityMatrix3D);
  EXPECT_EQ(canvas->Font().Family(), "Tahoma");
  EXPECT_EQ(canvas->Font().Size(), 12);
}
