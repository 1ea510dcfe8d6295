/*
 * Checks the text and picture objects of a 3D scene through the calls a recording canvas keeps, so
 * no pixels are looked at. A test adds an object to a TTestScene3D, runs its paint steps through
 * Draw or by hand, and compares the recorded strings, the state left on the canvas and the scene's
 * Invalidated count. Picking is checked by casting rays along Y, and the picture's quad by reading
 * its vertices and indices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/Image.h"
#include "objects/Text.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// W is 0, so this is a direction and not a point.
TdxVector Along(float X, float Y, float Z) { return Vector3D(X, Y, Z, 0); }

// Clears the recording first, so the result holds the calls of this one pass. The canvas keeps
// them afterwards, and callers filter them there with CallsStartingWith.
std::vector<std::string> Draw(TTestScene3D& Scene, TdxVisualObject& O) {
  Scene.Canvas.Calls.clear();
  O.BeforePaint();
  O.Render();
  O.AfterPaint();
  return Scene.Canvas.Calls;
}

TEST(Text3DObject, IsCentredByItsMeasureAndSizedByItsFontAlone) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxText> text(new TdxText(nullptr));
  scene->AddObject(text.get());
  EXPECT_FLOAT_EQ(text->Height(), 0.1f);
  EXPECT_FALSE(text->Material().Lighting());
  EXPECT_FALSE(text->ZWrite());
  EXPECT_EQ(text->Font().Family(), "Tahoma");
  EXPECT_EQ(text->Font().Size(), 12);

  text->SetText(u"Hi");
  text->Font().SetSize(20);
  // The recording canvas measures half the font size per character and the size as the height.
  EXPECT_EQ(scene->Canvas.CallsStartingWith("FillText").size(), 0u);
  Draw(*scene, *text);
  // At size 20 a character measures 10, so two make a box 20 wide and 20 high; centring it on the
  // origin starts it at -10,-10.
  EXPECT_EQ(scene->Canvas.CallsStartingWith("FillText"), std::vector<std::string>{"FillText 2 chars at -10,-10 1"});
  EXPECT_EQ(scene->Canvas.Font().Size(), 20);
  // The object's own width must leave the drawn text alone, so the same call is expected again.
  text->SetWidth(7);
  Draw(*scene, *text);
  EXPECT_EQ(scene->Canvas.CallsStartingWith("FillText"), std::vector<std::string>{"FillText 2 chars at -10,-10 1"});

  const int frames = scene->Invalidated;
  // Setting the text it already has asks for no new frame; a different text asks for exactly one.
  text->SetText(u"Hi");
  EXPECT_EQ(scene->Invalidated, frames);
  text->SetText(u"Ho");
  EXPECT_EQ(scene->Invalidated, frames + 1);

  // Its box is picked, glyph or not.
  TdxVector hit;
  // The width is 7, so the box reaches 3.5 to each side: X 3.4 hits and 3.6 misses. The hit lies
  // on the near face, at half the 0.1 height towards -Y.
  EXPECT_TRUE(text->RayCastIntersect(Vector3D(3.4f, -5, 0.4f), Along(0, 1, 0), hit));
  EXPECT_NEAR(hit.Y, -0.05f, 1e-6f);
  EXPECT_FALSE(text->RayCastIntersect(Vector3D(3.6f, -5, 0), Along(0, 1, 0), hit));
  text.reset();
}

TEST(Image3DObject, StartsEmptyOnAFourByThreeQuadFacingMinusY) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxImage> image(new TdxImage(nullptr));
  scene->AddObject(image.get());
  EXPECT_EQ(std::make_tuple(image->Width(), image->Height(), image->Depth()), std::make_tuple(4.f, 0.1f, 3.f));
  EXPECT_EQ(image->Bitmap().Width(), 0);
  EXPECT_TRUE(image->Data().Vertices().empty());
  const auto& q = image->Quad();
  ASSERT_EQ(q.Vertices().size(), 4u);
  // Texture V runs against Z: the corner at the lowest Z has V 1 and the one at the highest has V
  // 0.
  EXPECT_EQ(q.Vertices()[0], MeshVertex(-0.5f, 0, -0.5f, 0, -1, 0, 0, 1));
  EXPECT_EQ(q.Vertices()[2], MeshVertex(0.5f, 0, 0.5f, 0, -1, 0, 1, 0));
  EXPECT_EQ(q.Indices(), (std::vector<uint16_t>{0, 3, 1, 3, 2, 1}));
  // Both triangles are clockwise seen from -Y.
  for (size_t t = 0; t < 6; t += 3) {
    const auto& v = q.Vertices();
    const TdxVector a = Vector3D(v[q.Indices()[t]].X, v[q.Indices()[t]].Y, v[q.Indices()[t]].Z);
    const TdxVector b = Vector3D(v[q.Indices()[t + 1]].X, v[q.Indices()[t + 1]].Y, v[q.Indices()[t + 1]].Z);
    const TdxVector c = Vector3D(v[q.Indices()[t + 2]].X, v[q.Indices()[t + 2]].Y, v[q.Indices()[t + 2]].Z);
    // Crossing the last corner's edge with the middle one's gives a vector on the side of the
    // quad's normal, -Y.
    EXPECT_LT(Vector3DCross(Vector3DSubtract(c, a), Vector3DSubtract(b, a)).Y, 0);
  }
  // Without a picture the paint steps still reach the canvas, but no mesh is drawn.
  EXPECT_TRUE(Draw(*scene, *image).size() > 0);
  EXPECT_TRUE(scene->Canvas.CallsStartingWith("FillMesh").empty());
  image.reset();
}

TEST(Image3DObject, DrawsItsPictureUntintedAndGivesTheTextureBack) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxImage> image(new TdxImage(nullptr));
  scene->AddObject(image.get());
  const int frames = scene->Invalidated;
  TdxBitmap picture(2, 1);
  image->SetBitmap(picture);
  EXPECT_EQ(image->Bitmap().Width(), 2);
  uint32_t* bits = nullptr;
  ASSERT_TRUE(image->Bitmap().MapBits(bits, true));
  bits[0] = 0xFFFF0000u;
  image->Bitmap().UnmapBits();
  EXPECT_GT(scene->Invalidated, frames);

  // A green diffuse colour would show in the recorded colour if the picture were tinted by it.
  image->Material().SetDiffuseColor(0xFF00FF00u);
  image->SetOpacity(0.5f);
  TdxBitmap* seen = nullptr;
  bool lit = true;
  TdxTexMode mode = dxTexModulate;
  // The steps are called by hand without AfterPaint, so the material read below is as Render left
  // it.
  scene->Canvas.Calls.clear();
  image->BeforePaint();
  image->Render();
  seen = scene->Canvas.Material().Texture();
  lit = scene->Canvas.Material().Lighting();
  mode = scene->Canvas.Material().BitmapMode();
  // The colour is white despite the green material; its alpha is the opacity, 0.5 of 255, as 7F.
  EXPECT_EQ(scene->Canvas.CallsStartingWith("FillMesh"), std::vector<std::string>{"FillMesh (0,0,0) (4,0,3) 0.5 #7FFFFFFF"});
  // The texture went back as soon as the quad was drawn.
  EXPECT_EQ(seen, nullptr);
  EXPECT_FALSE(lit);
  EXPECT_EQ(mode, dxTexReplace);
  EXPECT_TRUE(scene->Canvas.RenderState(dxRsTexLinear));
  image.reset();
}

TEST(Image3DObject, OnTheScreenItsDepthStaysATenth) {
  TOwned<TdxImage> image(new TdxImage(nullptr));
  // Changing the projection leaves the depth as it is, in both directions. The limit applies when
  // a depth is set: 7 becomes 0.1 on the screen and stays 7 under the camera.
  image->SetProjection(dxProjectionScreen);
  EXPECT_FLOAT_EQ(image->Depth(), 3);
  image->SetDepth(7);
  EXPECT_FLOAT_EQ(image->Depth(), 0.1f);
  image->SetProjection(dxProjectionCamera);
  EXPECT_FLOAT_EQ(image->Depth(), 0.1f);
  image->SetDepth(7);
  EXPECT_FLOAT_EQ(image->Depth(), 7);
  TdxVector hit;
  // Width 4 and depth 7 reach 2 along X and 3.5 along Z, so (1.9, 3.4) is just inside and X 2.1 is
  // outside.
  EXPECT_TRUE(image->RayCastIntersect(Vector3D(1.9f, -4, 3.4f), Along(0, 1, 0), hit));
  EXPECT_FALSE(image->RayCastIntersect(Vector3D(2.1f, -4, 0), Along(0, 1, 0), hit));
}

}  // namespace
