// The screen-aligned objects without a renderer: defaults, registration, the draw calls each wrap mode makes,
// the selection frame's drags, and picking through a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classlib/ComponentStream.h"
#include "classlib/Random.h"
#include "dx_controls.h"
#include "foundation/CanvasQuartz.h"
#include "objects/Registry.h"
#include "scene/Scene3D.h"
#include "support/RecordingCanvas3D.h"
#include "support/TestScene3D.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;
using testsupport::TTestScene3D;

class GUIControls : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSceneModule();
    InitControlsModule();
  }
  void TearDown() override {
    Owner.reset();
    Scene.reset();
    DoneSceneModule();
  }
  // Made under a screen root in the test scene, its top-left corner on pixel (L, T).
  template <class T>
  T* Add(float L = 0, float T0 = 0) {
    if (!Root) {
      Root = new TdxVisualObject(Owner.get());
      Root->SetProjection(dxProjectionScreen);
      Root->SetHitTest(false);
      Scene->AddObject(Root);
    }
    auto* o = new T(Owner.get());
    o->SetParent(Root);
    o->Position().SetPoint(Point3D(L + o->Width() / 2, T0 + o->Height() / 2, 0));
    return o;
  }
  // The quads one Render of O draws on a recording canvas, each as the FillMesh of one quad would be recorded:
  // "FillMesh centre size opacity diffuse". A mesh of several quads gives one each. Calls counts the FillMesh calls.
  std::vector<std::string> Meshes(TdxVisualObject& O, size_t* Calls = nullptr) {
    TRecordingCanvas3D canvas(200, 200);
    O.SetOverrideCanvas(&canvas);
    O.Render();
    O.SetOverrideCanvas(nullptr);
    const std::vector<std::string> calls = canvas.CallsStartingWith("FillMesh");
    if (Calls) *Calls = calls.size();
    std::vector<std::string> quads;
    for (size_t i = 0; i < calls.size() && i < canvas.MeshPoints.size(); ++i) {
      // The opacity and the diffuse colour: the last two words of the call.
      const size_t cut = calls[i].rfind(' ', calls[i].rfind(' ') - 1);
      const std::vector<TdxVector>& p = canvas.MeshPoints[i];
      for (size_t q = 0; q + 4 <= p.size(); q += 4) {
        float l = p[q].X, r = p[q].X, t = p[q].Y, b = p[q].Y;
        for (size_t k = q; k < q + 4; ++k) {
          l = std::min(l, p[k].X);
          r = std::max(r, p[k].X);
          t = std::min(t, p[k].Y);
          b = std::max(b, p[k].Y);
        }
        quads.push_back("FillMesh (" + FloatToText3D((l + r) / 2) + "," + FloatToText3D((t + b) / 2) + ",0) (" +
                        FloatToText3D(r - l) + "," + FloatToText3D(b - t) + ",0)" + calls[i].substr(cut));
      }
    }
    return quads;
  }

  TOwned<TComponent> Owner{new TComponent(nullptr)};
  TOwned<TTestScene3D> Scene{new TTestScene3D(nullptr)};
  TdxVisualObject* Root = nullptr;
};

TEST_F(GUIControls, NewObjectsAreScreenAlignedWithTheirDefaults) {
  struct Case {
    const char* ClassName;
    float Width, Height;
    bool ZWrite, HitTest, AutoCapture;
  };
  for (const Case& c :
       {Case{"TdxGUILayout", 256, 256, false, true, false}, Case{"TdxScreenDummy", 256, 256, false, true, false},
        Case{"TdxGUIPlane", 256, 256, false, true, false}, Case{"TdxGUIImage", 256, 256, false, false, false},
        Case{"TdxScreenImage", 256, 256, false, false, false}, Case{"TdxGUIText", 256, 256, false, false, true},
        Case{"TdxGUISelection", 100, 100, true, true, true}}) {
    const TClassInfo* info = FindClass(c.ClassName);
    ASSERT_NE(info, nullptr) << c.ClassName;
    auto* o = dynamic_cast<TdxCustomLayer*>(info->Create(Owner.get()));
    ASSERT_NE(o, nullptr) << c.ClassName;
    EXPECT_EQ(o->Projection(), dxProjectionScreen) << c.ClassName;
    EXPECT_EQ(o->Width(), c.Width) << c.ClassName;
    EXPECT_EQ(o->Height(), c.Height) << c.ClassName;
    EXPECT_EQ(o->ZWrite(), c.ZWrite) << c.ClassName;
    EXPECT_EQ(o->HitTest(), c.HitTest) << c.ClassName;
    EXPECT_EQ(o->AutoCapture(), c.AutoCapture) << c.ClassName;
  }
  auto* image = Add<TdxGUIImage>();
  EXPECT_EQ(image->WrapMode(), vgImageStretch);
  EXPECT_EQ(image->Bitmap().Width(), 1);
  EXPECT_EQ(image->Bitmap().Height(), 1);
  auto* selection = Add<TdxGUISelection>();
  EXPECT_EQ(selection->Depth(), 1);
  EXPECT_EQ(selection->GripSize(), 3);
  EXPECT_EQ(selection->MinSize(), 15);
}

TEST_F(GUIControls, TheGUICategoryListsItsClassesInOrder_TheOldNamesOnlyStream) {
  std::vector<std::string> gui;
  for (const auto& [category, info] : *SceneObjectClassList())
    if (category == "GUI") gui.push_back(info->Name());
  // Newest first: registered as layout, image, plane, text, selection.
  EXPECT_EQ(gui,
            (std::vector<std::string>{"TdxGUISelection", "TdxGUIText", "TdxGUIPlane", "TdxGUIImage", "TdxGUILayout"}));
  EXPECT_TRUE(FindClass("TdxScreenImage")->InheritsFrom(TdxGUIImage::StaticClassInfo()));
  EXPECT_TRUE(FindClass("TdxScreenDummy")->InheritsFrom(TdxGUILayout::StaticClassInfo()));
}

TEST_F(GUIControls, NewPlanesTakeTheirOwnOpaqueColours_RepeatablyOnceSeeded) {
  RandSeed(1234);
  auto* a = Add<TdxGUIPlane>();
  auto* b = Add<TdxGUIPlane>();
  const uint32_t first = a->Material().DiffuseColor();
  EXPECT_EQ(first >> 24, 0xFFu);
  EXPECT_EQ(b->Material().DiffuseColor() >> 24, 0xFFu);
  EXPECT_NE(first, b->Material().DiffuseColor());
  RandSeed(1234);
  EXPECT_EQ(Add<TdxGUIPlane>()->Material().DiffuseColor(), first);
  // Assigning copies into the plane's own material and asks for a frame.
  const int before = Scene->Invalidated;
  TdxMaterial m;
  m.SetDiffuseColor(0xFF102030);
  a->SetMaterial(m);
  EXPECT_EQ(a->Material().DiffuseColor(), 0xFF102030u);
  EXPECT_NE(&a->Material(), &m);
  EXPECT_GT(Scene->Invalidated, before);
}

TEST_F(GUIControls, EachWrapModeDrawsItsQuads) {
  struct Case {
    const char* Name;
    TvxImageWrap Mode;
    int BW, BH;
    float W, H;
    size_t Quads;
    std::string First, Last;
  };
  // Quads as "FillMesh centre size opacity": the object's centre is the origin.
  const Case cases[] = {
      // At its own size, its top-left corner on the object's.
      {"original", vgImageOriginal, 100, 50, 256, 256, 1, "FillMesh (-78,-103,0) (100,50,0) 1 #FFFFFFFF", ""},
      {"fit shrinks", vgImageFit, 2000, 1000, 800, 600, 1, "FillMesh (0,0,0) (800,400,0) 1 #FFFFFFFF", ""},
      {"fit never grows", vgImageFit, 100, 50, 800, 600, 1, "FillMesh (0,0,0) (100,50,0) 1 #FFFFFFFF", ""},
      {"stretch", vgImageStretch, 3, 7, 120, 80, 1, "FillMesh (0,0,0) (120,80,0) 1 #FFFFFFFF", ""},
      // 7 columns and 4 rows from the top-left, the last ones past the right and bottom edges.
      {"tile", vgImageTile, 16, 16, 100, 50, 28, "FillMesh (-42,-17,0) (16,16,0) 1 #FFFFFFFF",
       "FillMesh (54,31,0) (16,16,0) 1 #FFFFFFFF"},
      {"tile of a line", vgImageTile, 1, 16, 100, 50, 0, "", ""},
      // A whole multiple puts a full column outside.
      {"tile exact", vgImageTile, 10, 10, 20, 10, 6, "FillMesh (-5,0,0) (10,10,0) 1 #FFFFFFFF",
       "FillMesh (15,10,0) (10,10,0) 1 #FFFFFFFF"},
  };
  for (const Case& c : cases) {
    auto* image = Add<TdxGUIImage>();
    image->SetWidth(c.W);
    image->SetHeight(c.H);
    image->Bitmap().SetSize(c.BW, c.BH);
    image->SetWrapMode(c.Mode);
    size_t calls = 0;
    const auto quads = Meshes(*image, &calls);
    ASSERT_EQ(quads.size(), c.Quads) << c.Name;
    // Tiles are drawn in one call, not one a tile.
    EXPECT_EQ(calls, c.Quads == 0 ? 0u : 1u) << c.Name;
    if (c.Quads == 0) continue;
    EXPECT_EQ(quads.front(), c.First) << c.Name;
    if (!c.Last.empty()) {
      EXPECT_EQ(quads.back(), c.Last) << c.Name;
    }
  }
}

TEST_F(GUIControls, TilesStopAt256ASide_AndAnEmptyBitmapDrawsNothing) {
  auto* image = Add<TdxGUIImage>();
  image->SetWrapMode(vgImageTile);
  image->Bitmap().SetSize(2, 2);
  image->SetWidth(100000);
  image->SetHeight(4);
  EXPECT_EQ(Meshes(*image).size(), 256u * 3u);
  image->Bitmap().SetSize(0, 0);
  image->SetWrapMode(vgImageStretch);
  EXPECT_TRUE(Meshes(*image).empty());
}

TEST_F(GUIControls, ImageRender_DrawsTheTextureAloneFadedByTheOpacity_AndGivesTheTextureBack) {
  auto* image = Add<TdxGUIImage>();
  image->Bitmap().SetSize(4, 4);
  image->SetOpacity(0.5f);
  TRecordingCanvas3D canvas(200, 200);
  // A textured, sub-rectangled wireframe material left by the object drawn before.
  TdxMaterial before;
  before.SetFillMode(dxWireframe);
  before.BitmapRect().SetRight(2);
  before.BitmapRect().SetBottom(2);
  canvas.SetMaterial(before);
  image->SetOverrideCanvas(&canvas);
  image->Render();
  image->SetOverrideCanvas(nullptr);
  EXPECT_EQ(canvas.Material().Texture(), nullptr);
  EXPECT_EQ(canvas.Material().BitmapMode(), dxTexReplace);
  EXPECT_FALSE(canvas.Material().Lighting());
  EXPECT_EQ(canvas.Material().DiffuseColor(), 0x7FFFFFFFu);
  EXPECT_TRUE(canvas.Material().BitmapRect().IsEmpty());
  EXPECT_EQ(canvas.Material().FillMode(), dxSolid);
  EXPECT_EQ(canvas.CallsStartingWith("FillMesh"),
            (std::vector<std::string>{"FillMesh (0,0,0) (256,256,0) 0.5 #7FFFFFFF"}));
}

TEST_F(GUIControls, SelectionDrags) {
  struct Step {
    bool Down;  // a left press, else a move
    float X, Y;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    float Left, Top, Width, Height;
  };
  // Layer coordinates run from the frame's own top-left corner, which moves along with a left or top edge.
  const Case cases[] = {
      {"right-bottom grip", {{true, 100, 100}, {false, 120, 110}}, 0, 0, 120, 110},
      {"right-bottom grip in steps", {{true, 101, 99}, {false, 111, 104}, {false, 121, 109}}, 0, 0, 120, 110},
      {"left-top grip", {{true, 1, 2}, {false, -9, -8}}, -10, -10, 110, 110},
      // The width would drop below 15: it and the left edge stay, while the height still follows.
      {"left-top grip past the minimum", {{true, 0, 0}, {false, 90, 5}}, 0, 5, 100, 95},
      {"right-top grip", {{true, 100, 0}, {false, 110, 20}}, 0, 20, 110, 80},
      {"left-bottom grip", {{true, 0, 100}, {false, 30, 70}}, 30, 0, 70, 70},
      {"body", {{true, 50, 50}, {false, 55, 47}}, 5, -3, 100, 100},
      {"no press", {{false, 55, 47}}, 0, 0, 100, 100},
  };
  for (const Case& c : cases) {
    auto* s = Add<TdxGUISelection>();
    for (const Step& step : c.Steps)
      if (step.Down)
        s->LayerMouseDown(mbLeft, {ssLeft}, step.X, step.Y);
      else
        s->LayerMouseMove({ssLeft}, step.X, step.Y);
    EXPECT_FLOAT_EQ(s->Position().X() - s->Width() / 2, c.Left) << c.Name;
    EXPECT_FLOAT_EQ(s->Position().Y() - s->Height() / 2, c.Top) << c.Name;
    EXPECT_FLOAT_EQ(s->Width(), c.Width) << c.Name;
    EXPECT_FLOAT_EQ(s->Height(), c.Height) << c.Name;
    s->Free();
  }
}

TEST_F(GUIControls, SelectionGripsLightUpUnderThePointer_AndAnyReleaseEndsTheDrag) {
  auto* s = Add<TdxGUISelection>();
  int repaints = Scene->Invalidated;
  s->LayerMouseMove({}, 99, 102);
  EXPECT_TRUE(s->Hot(3));
  EXPECT_FALSE(s->Hot(0) || s->Hot(1) || s->Hot(2));
  EXPECT_GT(Scene->Invalidated, repaints);
  // A press on a small frame can flag several grips: the first in order decides.
  s->SetMinSize(1);
  s->SetWidth(4);
  s->SetHeight(4);
  s->LayerMouseDown(mbLeft, {ssLeft}, 2, 2);
  EXPECT_TRUE(s->Pressed());
  EXPECT_TRUE(s->Resizing(0) && s->Resizing(1) && s->Resizing(2) && s->Resizing(3));
  // A right press adds nothing; the right release ends the left drag all the same.
  s->LayerMouseDown(mbRight, {ssRight}, 50, 50);
  repaints = Scene->Invalidated;
  s->LayerMouseUp(mbRight, {}, 2, 2);
  EXPECT_FALSE(s->Pressed());
  EXPECT_FALSE(s->Resizing(0) || s->Resizing(1) || s->Resizing(2) || s->Resizing(3));
  EXPECT_GT(Scene->Invalidated, repaints);
  s->MouseLeave();
  EXPECT_FALSE(s->Hot(0) || s->Hot(1) || s->Hot(2) || s->Hot(3));
}

TEST_F(GUIControls, SelectionMinSizeGrowsASmallerFrameAtOnce_AndItsHitBoxTakesTheOuterGripHalves) {
  auto* s = Add<TdxGUISelection>();
  s->SetMinSize(150);
  EXPECT_EQ(s->Width(), 150);
  EXPECT_EQ(s->Height(), 150);
  s->SetMinSize(15);
  EXPECT_EQ(s->Width(), 150);
  // Rays along +Z in the frame's own space, at a local x of -W/2 minus Out.
  for (auto [out, hit] : {std::pair{2.f, true}, {4.f, false}}) {
    TdxVector at{};
    EXPECT_EQ(s->RayCastIntersect(Vector3D(-75 - out, 0, -10, 1), Vector3D(0, 0, 1, 0), at), hit) << out;
  }
  EXPECT_EQ(s->Width(), 150);
}

TEST_F(GUIControls, TextIsTheLayersOnlyLockedRoot_AndStreamsThroughTheLayersOwnProperties) {
  InstallQuartzCanvas();
  auto* text = new TdxGUIText(Owner.get());
  text->SetName("Caption");
  ASSERT_EQ(text->GetRootCount(), 1);
  EXPECT_EQ(text->GetRootObject(0), &text->TextObject());
  EXPECT_TRUE(text->TextObject().Locked());
  EXPECT_FALSE(text->TextObject().Stored());
  text->SetText(u"Drop pictures here");
  text->Font().SetSize(21);
  text->Fill().SetColorValue(0xFF00FF00);
  // The text's fill, not the layer's background.
  EXPECT_EQ(text->TextObject().Fill().ColorValue(), 0xFF00FF00u);
  EXPECT_NE(text->TextObject().Fill().ColorValue(), text->TdxCustomObjectLayer::Fill().ColorValue());

  TMemoryStream binary, written;
  WriteComponentBinary(binary, *text);
  binary.SetPosition(0);
  ObjectBinaryToText(binary, written);
  EXPECT_NE(written.AsString().find("Text = 'Drop pictures here'"), std::string::npos) << written.AsString();
  EXPECT_EQ(written.AsString().find("TvxText"), std::string::npos) << written.AsString();
  binary.SetPosition(0);
  TOwned<TComponent> other{new TComponent(nullptr)};
  auto* read = new TdxGUIText(other.get());
  ReadComponentBinary(binary, *read);
  ASSERT_EQ(read->GetRootCount(), 1);
  EXPECT_EQ(read->Text(), u"Drop pictures here");
  EXPECT_EQ(read->Font().Size(), 21);
  EXPECT_EQ(read->TextObject().Fill().ColorValue(), 0xFF00FF00u);
}

TEST_F(GUIControls, PickingFindsScreenObjectsBeforeObjectsInPerspective) {
  TRecordingCanvas3D::TScope recording;
  auto* scene = new Tdx3DScene(Owner.get());
  scene->Resize(200, 100);
  scene->CreateWnd();
  // In perspective, a plain visual object is hit by every ray.
  auto* behind = new TdxVisualObject(Owner.get());
  scene->AddObject(behind);
  auto* screen = new TdxGUILayout(Owner.get());
  screen->SetHitTest(false);
  scene->AddObject(screen);
  auto* plane = new TdxGUIPlane(Owner.get());
  plane->SetParent(screen);
  plane->SetWidth(40);
  plane->SetHeight(20);
  plane->Position().SetPoint(Point3D(30 - 100, 20 - 50, 0));
  auto* image = new TdxGUIImage(Owner.get());
  image->SetParent(screen);
  image->SetWidth(40);
  image->SetHeight(20);
  image->Position().SetPoint(Point3D(130 - 100, 20 - 50, 0));
  screen->SetWidth(200);
  screen->SetHeight(100);
  screen->Position().SetPoint(Point3D(100, 50, 0));
  // A frame puts the camera on the canvas: without one nothing in perspective is picked.
  scene->RenderScene();
  EXPECT_EQ(scene->ObjectByPoint(30, 20), plane);
  // The image lets the mouse through, to the object in perspective.
  EXPECT_EQ(scene->ObjectByPoint(130, 20), behind);
  image->SetHitTest(true);
  EXPECT_EQ(scene->ObjectByPoint(130, 20), image);
}

}  // namespace
