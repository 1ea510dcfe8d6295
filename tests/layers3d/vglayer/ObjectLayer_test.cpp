// A vector tree on a layer of a 3D scene without a window: the dirty rectangles the layer queues and paints into
// its texture, the pixels that land there, and the input the scene hands the layer reaching the vector objects
// (or passing through the layer to the 3D objects behind it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Engine.h"
#include "VectorBoxes.h"
#include "classlib/ComponentStream.h"
#include "controls/ListBox.h"
#include "dx_vglayer.h"
#include "foundation/CanvasQuartz.h"
#include "model/Registry.h"
#include "objects/Registry.h"
#include "scene/Scene3D.h"
#include "scene3d/scene/Boxes3D.h"
#include "support/RecordingCanvas3D.h"
#include "support/TestScene3D.h"
#include "visual/Effects.h"
#include "visual/Rectangle.h"

namespace {

using scenetest::TLogBox;
using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;
using vglayertest::TVBox;
using vglayertest::TVGrip;
using L = std::vector<std::string>;

constexpr TvxColor Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

// The layer spans control pixels (50, 40) .. (250, 140): buffer point (x, y) is control pixel (50 + x, 40 + y).
class ObjectLayer : public ::testing::Test {
 public:
  static constexpr float LayerLeft = 50, LayerTop = 40;

  void SetUp() override {
    InitSceneModule();
    InitVGLayerModule();
    InstallQuartzCanvas();
    Recording.emplace();
    Scene = new Tdx3DScene(Owner.get());
    Scene->Resize(300, 200);
    Scene->CreateWnd();
    Root = new TLogBox(Owner.get(), Log);
    Root->SetName("root");
    Root->SetProjection(dxProjectionScreen);
    Root->SetHitTest(false);
    Scene->AddObject(Root);
    Behind = new TLogBox(Owner.get(), Log);
    Behind->SetName("behind");
    Place(Behind, 0, 0, 300, 200, 10);
    Layer = new TdxGUIObjectLayer(Owner.get());
    Layer->SetName("layer");
    Place(Layer, LayerLeft, LayerTop, LayerLeft + 200, LayerTop + 100, 0);
    VRoot = new TVBox(Owner.get(), Log, "vroot", 0);
    VRoot->SetHitTest(false);
    Layer->AddObject(VRoot);
    A = Add("a", 10, 10, 60, 40, Red);
    B = Add("b", 80, 10, 130, 40, Blue);
  }
  void TearDown() override {
    Owner.reset();
    Recording.reset();
    DoneSceneModule();
  }

  // A 3D object over the control pixels (L, T) .. (R, B) at depth Z (larger is farther), under the root.
  void Place(TdxVisualObject* O, float Left, float Top, float Right, float Bottom, float Z) {
    O->SetParent(Root);
    O->SetWidth(Right - Left);
    O->SetHeight(Bottom - Top);
    O->Position().SetPoint(Point3D((Left + Right) / 2, (Top + Bottom) / 2, Z));
  }
  TVBox* Add(const std::string& AName, float Left, float Top, float Right, float Bottom, TvxColor AColor,
             TvxObject* AParent = nullptr) {
    auto* b = new TVBox(Owner.get(), Log, AName, AColor);
    b->SetBounds(Left, Top, Right - Left, Bottom - Top);
    b->SetParent(AParent ? AParent : VRoot);
    return b;
  }
  uint32_t Texel(int X, int Y) const { return Layer->Buffer().Scanline(Y)[X]; }
  L Take() {
    L l;
    l.swap(Log);
    return l;
  }
  void Press(float X, float Y, TShiftState Extra = {}) {
    Scene->MouseDown(mbLeft, TShiftState{ssLeft} | Extra, LayerLeft + X, LayerTop + Y);
  }
  void Move(float X, float Y) { Scene->MouseMove({}, LayerLeft + X, LayerTop + Y); }
  void Release(float X, float Y) { Scene->MouseUp(mbLeft, {}, LayerLeft + X, LayerTop + Y); }

  std::optional<TRecordingCanvas3D::TScope> Recording;
  TOwned<TComponent> Owner{new TComponent(nullptr)};
  L Log;
  Tdx3DScene* Scene = nullptr;
  TLogBox* Root = nullptr;
  TLogBox* Behind = nullptr;
  TdxGUIObjectLayer* Layer = nullptr;
  TVBox* VRoot = nullptr;
  TVBox* A = nullptr;
  TVBox* B = nullptr;
};

TEST_F(ObjectLayer, Queue_WidensToWholePixelsTowardZero_KeepsWhatMeetsTheBufferUnclipped) {
  Scene->RenderScene();
  ASSERT_TRUE(Layer->QueuedRects().empty());
  const struct {
    TvxRect In;
    bool Kept;
    TvxRect Out;
  } cases[] = {
      {{10.6f, 5.2f, 20.1f, 7.9f}, true, {10, 5, 21, 8}},
      {{10, 5, 20, 8}, true, {10, 5, 21, 9}},
      {{-3.7f, -1.2f, 4, 4}, true, {-3, -1, 5, 5}},
      // Touching the right edge counts; a pixel beyond does not.
      {{200, 0, 210, 10}, true, {200, 0, 211, 11}},
      {{201, 0, 210, 10}, false, {}},
      {{0, -20, 10, -2}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.In.Left) + "," + std::to_string(c.In.Top));
    const size_t before = Layer->QueuedRects().size();
    Layer->AddUpdateRect(c.In);
    ASSERT_EQ(Layer->QueuedRects().size(), before + (c.Kept ? 1 : 0));
    if (c.Kept) {
      EXPECT_EQ(Layer->QueuedRects().back(), c.Out);
    }
  }
  // Far outside on every side, it stays a rectangle over the whole buffer, with no integer overflow.
  Layer->AddUpdateRect({-1e30f, -1e30f, 1e30f, 1e30f});
  const TvxRect huge = Layer->QueuedRects().back();
  EXPECT_LE(huge.Left, 0);
  EXPECT_GE(huge.Right, 200);
  // The lock drops requests; its end paints what was queued before it at once.
  Layer->BeginUpdate();
  const size_t queued = Layer->QueuedRects().size();
  Layer->AddUpdateRect({0, 0, 5, 5});
  EXPECT_EQ(Layer->QueuedRects().size(), queued);
  Layer->EndUpdate();
  EXPECT_TRUE(Layer->QueuedRects().empty());
  EXPECT_FALSE(Layer->GetDisableUpdate());
}

TEST_F(ObjectLayer, Paint_OnlyTheDirtyPixelsChangeInTheTexture_OnTheBackgroundTheFillAsks) {
  Scene->RenderScene();
  ASSERT_EQ(Layer->Buffer().Width(), 200);
  ASSERT_EQ(Layer->Buffer().Height(), 100);
  // The canvas draws into the texture's pixels: the layer's picture is held once.
  ASSERT_EQ(Layer->GetCanvas()->Buffer(), Layer->Buffer().Scanline(0));
  EXPECT_EQ(Texel(20, 20), Red);
  EXPECT_EQ(Texel(100, 20), Blue);
  // Fill none: the background is cleared; a pixel of alpha 0 keeps no colour, or the premultiplied blend would
  // add it to what lies behind.
  EXPECT_EQ(Texel(5, 5), 0u);

  struct TCase {
    const char* Fill;
    void (*Set)(TvxBrush&);
    uint32_t Background;
  };
  const TCase cases[] = {
      {"solid opaque",
       [](TvxBrush& F) {
         F.SetStyle(vgBrushSolid);
         F.SetColorValue(0xFF102030);
       },
       0xFF102030},
      {"solid transparent",
       [](TvxBrush& F) {
         F.SetStyle(vgBrushSolid);
         F.SetColorValue(0x00112233);
       },
       0},
      {"none",
       [](TvxBrush& F) {
         F.SetStyle(vgBrushNone);
         F.SetColorValue(0xFF505050);
       },
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fill);
    c.Set(Layer->Fill());
    Scene->RenderScene();
    // Poke every pixel, then repaint one object: only its widened rectangle is painted again, the rest stays as
    // it was.
    constexpr uint32_t Poked = 0x12345678;
    uint32_t* canvas = Layer->GetCanvas()->Buffer();
    std::fill(canvas, canvas + 200 * 100, Poked);
    A->Color = Green;
    A->Repaint();
    TvxRect dirty;
    ASSERT_TRUE(TvxSceneHost::WidenUpdateRect(A->GetUpdateRect(), 200, 100, dirty));
    Scene->RenderScene();
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool inside = x >= dirty.Left && x < dirty.Right && y >= dirty.Top && y < dirty.Bottom;
        if ((Texel(x, y) == Poked) == inside) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Texel(20, 20), Green);
    // The widened edge lies outside the object: the background shows there.
    EXPECT_EQ(Texel(int(dirty.Right) - 1, int(dirty.Bottom) - 1), c.Background);
    A->Color = Red;
  }
  // A frame with nothing queued paints nothing.
  Layer->GetCanvas()->Buffer()[0] = 0xFFABCDEF;
  Scene->RenderScene();
  EXPECT_EQ(Texel(0, 0), 0xFFABCDEFu);
}

// What is drawn from the layer's pixels before the layer itself (a shadow cast from them) is drawn from this
// frame's pixels: a change shows in both in the same frame.
TEST_F(ObjectLayer, Paint_BeforePaintHandlersReadThisFramesPixels) {
  Scene->RenderScene();
  std::vector<uint32_t> seen;
  Layer->OnBeforePaint = [&](TPersistent*, TdxCanvas*) { seen.push_back(Texel(20, 20)); };
  A->Color = Green;
  A->Repaint();
  Scene->RenderScene();
  EXPECT_EQ(seen, (std::vector<uint32_t>{Green}));
  EXPECT_EQ(Texel(20, 20), Green);
  // A layer that grows is painted whole at its new size before the handlers run.
  Layer->SetWidth(Layer->Width() * 2);
  Scene->RenderScene();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Layer->Buffer().Width(), 400);
  EXPECT_EQ(seen[1], Green);
}

TEST_F(ObjectLayer, Paint_TwentyRectanglesSeparately_TwentyOneAsTheirUnion_ARootOnce_EachAreaOnce) {
  Scene->RenderScene();
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    const int paints = VRoot->Paints;
    for (int i = 0; i < n; ++i) Layer->AddUpdateRect({float(i * 9), 50, float(i * 9 + 2), 52});
    Scene->RenderScene();
    EXPECT_EQ(VRoot->Paints, paints + 1);
    if (n == 20) {
      EXPECT_EQ(VRoot->SeenRects.size(), 20u);
    } else {
      ASSERT_EQ(VRoot->SeenRects.size(), 1u);
      EXPECT_EQ(VRoot->SeenRects[0], (TvxRect{0, 50, 183, 53}));
    }
  }
  // A rectangle asked for twice, or inside another, is painted (and cleared) once.
  for (const TvxRect& r : {TvxRect{10, 10, 40, 30}, TvxRect{0, 0, 50, 40}, TvxRect{10, 10, 40, 30},
                           TvxRect{60, 0, 90, 20}, TvxRect{0, 0, 50, 40}})
    Layer->AddUpdateRect(r);
  Scene->RenderScene();
  EXPECT_EQ(VRoot->SeenRects, (std::vector<TvxRect>{{0, 0, 51, 41}, {60, 0, 91, 21}}));
  // Outside a paint the count is that of the queue.
  Layer->AddUpdateRect({0, 0, 1, 1});
  EXPECT_EQ(Layer->GetUpdateRectsCount(), 1);
}

TEST_F(ObjectLayer, Paint_ARootRunsNoAfterPaintHook_ItsChildrenDo) {
  Scene->RenderScene();
  ASSERT_GT(VRoot->Paints, 0);
  ASSERT_GT(A->Paints, 0);
  EXPECT_EQ(VRoot->AfterPaints, 0);
  EXPECT_EQ(A->AfterPaints, A->Paints);
}

TEST_F(ObjectLayer, Paint_ARepaintAskedDuringAPaintIsPaintedInTheNextFrame_NotLost) {
  Scene->RenderScene();
  int asks = 1;
  A->OnPainting = [&] {
    if (asks-- > 0) {
      B->Color = Green;
      B->Repaint();
    }
  };
  A->Repaint();
  Scene->RenderScene();
  // B's rectangle came while A painted: it waits in the queue, and the texture shows B's old colour.
  EXPECT_FALSE(Layer->QueuedRects().empty());
  EXPECT_EQ(Texel(100, 20), Blue);
  Scene->RenderScene();
  EXPECT_EQ(Texel(100, 20), Green);
  // Once nothing asks any more, frames stop painting.
  EXPECT_TRUE(Layer->QueuedRects().empty());
  const int paints = A->Paints;
  Scene->RenderScene();
  EXPECT_EQ(A->Paints, paints);
}

// An export paints a large buffer a band at a time, running the event loop between bands: the bands together give
// what one paint gives, and the queue, which reaches a row below the buffer, runs out.
TEST_F(ObjectLayer, PaintQueuedPart_PaintsTheTopRowsAndLeavesTheRestQueued_TheBandsMakeTheWholePaint) {
  // Round and glowing across the bands' edges: antialiased and blurred pixels cross them.
  TVBox* disc = Add("disc", 30, 15, 170, 90, Green);
  disc->Round = true;
  auto* glow = new TvxGlowEffect(Owner.get());
  glow->SetParent(disc);
  Scene->RenderScene();
  const std::vector<uint32_t> whole(Layer->Buffer().Scanline(0), Layer->Buffer().Scanline(0) + 200 * 100);
  // The glow is made again, band by band.
  disc->UpdateEffects();
  constexpr uint32_t Poked = 0x12345678;
  uint32_t* canvas = Layer->GetCanvas()->Buffer();
  std::fill(canvas, canvas + 200 * 100, Poked);
  Layer->AddUpdateRect({0, 0, 200, 100});
  ASSERT_GT(Layer->QueuedRects().back().Bottom, 100);

  constexpr int Rows = 7;
  EXPECT_TRUE(Layer->PaintQueuedPart(200 * Rows));
  for (int y : {0, Rows - 1, Rows, 99}) {
    const uint32_t* row = Layer->Buffer().Scanline(y);
    const bool painted = std::equal(row, row + 200, whole.begin() + y * 200);
    EXPECT_EQ(painted, y < Rows) << "row " << y;
    EXPECT_EQ(std::count(row, row + 200, Poked) == 200, y >= Rows) << "row " << y;
  }
  ASSERT_FALSE(Layer->QueuedRects().empty());
  for (const TvxRect& r : Layer->QueuedRects()) EXPECT_GE(r.Top, Rows);

  int steps = 1;
  while (Layer->PaintQueuedPart(200 * Rows)) ASSERT_LE(++steps, 100 / Rows + 1) << "the queue never runs out";
  EXPECT_TRUE(Layer->QueuedRects().empty());
  EXPECT_FALSE(Layer->PaintQueuedPart(200 * Rows));
  int differ = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) differ += Texel(x, y) != whole[size_t(y) * 200 + x];
  EXPECT_EQ(differ, 0);
}

// A repaint reaching far above the buffer (an object placed a long way off) is painted in as many bands as one
// inside it: the bands start at the buffer's top, not at the rectangle's.
TEST_F(ObjectLayer, PaintQueuedPart_OfARectangleFromFarAbove_TakesTheBandsOfTheBufferAlone) {
  Scene->RenderScene();
  constexpr int Rows = 7;
  for (const float top : {0.0f, -5000.0f, -1e30f}) {
    SCOPED_TRACE(top);
    Layer->AddUpdateRect({0, top, 200, 60});
    ASSERT_FALSE(Layer->QueuedRects().empty());
    int steps = 1;
    while (Layer->PaintQueuedPart(200 * Rows)) ASSERT_LE(++steps, 60 / Rows + 1) << "bands above the buffer";
    EXPECT_TRUE(Layer->QueuedRects().empty());
  }
}

// Each export gives a transparent layer a colour: a fill that clears before and after changes no pixel and must
// not repaint a large buffer; any other change repaints it whole.
TEST_F(ObjectLayer, FillChanges_RepaintTheWholeBufferUnlessTheFillClearsBeforeAndAfter) {
  using TSet = void (*)(TvxBrush&);
  const TSet none = [](TvxBrush& F) { F.SetStyle(vgBrushNone); };
  const TSet clearColour = [](TvxBrush& F) {
    F.SetColorValue(0x00102030);
    F.SetStyle(vgBrushSolid);
  };
  const TSet opaque = [](TvxBrush& F) {
    F.SetColorValue(0xFF102030);
    F.SetStyle(vgBrushSolid);
  };
  const struct {
    const char* Name;
    TSet From, To;
    bool Repaints;
  } cases[] = {
      {"none, another colour", none, [](TvxBrush& F) { F.SetColorValue(0xFF000000); }, false},
      {"none to a colour without alpha", none, clearColour, false},
      {"a colour without alpha to none", clearColour, none, false},
      {"a colour without alpha to another", clearColour, [](TvxBrush& F) { F.SetColorValue(0x00FFFFFF); }, false},
      {"none to an opaque colour", none, opaque, true},
      {"an opaque colour to none", opaque, none, true},
      {"an opaque colour to another", opaque, [](TvxBrush& F) { F.SetColorValue(0xFF000000); }, true},
      {"an opaque colour to one without alpha", opaque, [](TvxBrush& F) { F.SetColorValue(0x00102030); }, true},
      {"a colour without alpha to a half-transparent one", clearColour,
       [](TvxBrush& F) { F.SetColorValue(0x80102030); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.From(Layer->Fill());
    Scene->RenderScene();
    ASSERT_TRUE(Layer->QueuedRects().empty());
    c.To(Layer->Fill());
    if (c.Repaints) {
      ASSERT_FALSE(Layer->QueuedRects().empty());
      EXPECT_EQ(Layer->QueuedRects().front(), (TvxRect{0, 0, 201, 101}));
    } else {
      EXPECT_TRUE(Layer->QueuedRects().empty());
    }
  }
}

TEST_F(ObjectLayer, Detail_IsWhatTheTreesHostAnswers_WithinItsRange_ARepaintOfTheWholeOnAChange) {
  Scene->RenderScene();
  EXPECT_EQ(A->Scene()->GetDetail(), 1);
  Layer->SetDetail(2.5f);
  EXPECT_EQ(A->Scene()->GetDetail(), 2.5f);
  EXPECT_EQ(Layer->QueuedRects(), (std::vector<TvxRect>{{0, 0, 201, 101}}));
  Scene->RenderScene();
  Layer->SetDetail(2.5f);
  EXPECT_TRUE(Layer->QueuedRects().empty());
  for (const float outside : {0.5f, 0.0f, -2.0f, TvxEffect::MaxDetail * 2, std::nanf("")}) {
    Layer->SetDetail(3);
    Layer->SetDetail(outside);
    EXPECT_EQ(Layer->GetDetail(), 1) << outside;
  }
  Layer->SetDetail(TvxEffect::MaxDetail);
  EXPECT_EQ(Layer->GetDetail(), TvxEffect::MaxDetail);
}

// A layer grown before an export's steps: the new buffer, a pass over every pixel, is made in a step of its own,
// and the steps after it paint it whole.
TEST_F(ObjectLayer, PaintQueuedPart_OfAGrownLayer_MakesTheBufferAloneFirst_ThenPaintsItWhole) {
  Scene->RenderScene();
  Layer->SetWidth(Layer->Width() * 2);
  const int paints = VRoot->Paints;
  EXPECT_TRUE(Layer->PaintQueuedPart(400 * 10));
  EXPECT_EQ(Layer->Buffer().Width(), 400);
  EXPECT_EQ(VRoot->Paints, paints) << "painted in the step that made the buffer";
  int steps = 0;
  while (Layer->PaintQueuedPart(400 * 10)) ASSERT_LE(++steps, 20) << "the queue never runs out";
  EXPECT_GT(VRoot->Paints, paints);
  EXPECT_EQ(Texel(20, 20), Red);
}

TEST_F(ObjectLayer, FitRoot_TheFirstRootCoversTheBufferByItsScale_HalvesToEven) {
  VRoot->Scale().SetPoint({2, 2});
  Layer->SetWidth(1001);
  Layer->SetHeight(1403);
  Scene->RenderScene();
  EXPECT_EQ(Layer->GetCanvas()->Width(), 1001);
  EXPECT_FLOAT_EQ(VRoot->Width(), 500);
  EXPECT_FLOAT_EQ(VRoot->Height(), 702);
  // A second root keeps its own bounds.
  auto* second = new TVBox(Owner.get(), Log, "second", 0);
  second->SetBounds(3, 4, 5, 6);
  Layer->AddObject(second);
  EXPECT_FLOAT_EQ(second->Width(), 5);
  EXPECT_FLOAT_EQ(VRoot->Width(), 500);
  // No width: the canvas keeps a pixel, the texture none, and nothing is copied between the two.
  Layer->SetWidth(0);
  A->Repaint();
  Scene->RenderScene();
  EXPECT_EQ(Layer->Buffer().Width(), 0);
  EXPECT_EQ(Layer->GetCanvas()->Width(), 1);
}

TEST_F(ObjectLayer, ATreeBuiltApartAndAddedAsARootRepaintsDownToItsLeaves) {
  auto* tree = new TVBox(Owner.get(), Log, "tree", 0);
  TVBox* leaf = Add("leaf", 150, 60, 190, 90, Red, tree);
  ASSERT_EQ(leaf->Scene(), nullptr);
  Layer->AddObject(tree);
  EXPECT_EQ(leaf->Scene(), static_cast<IvxScene*>(Layer));
  Scene->RenderScene();
  EXPECT_EQ(Texel(170, 70), Red);
  leaf->Color = Green;
  leaf->Repaint();
  Scene->RenderScene();
  EXPECT_EQ(Texel(170, 70), Green);
}

TEST_F(ObjectLayer, Stream_TheDesignFlagsAreAlwaysWritten_GridSnappingOnlyWithoutSnappingToLines) {
  const auto read = [&](const std::string& AName, const std::string& Flags) {
    const std::string text = "object " + AName + ": TdxGUIObjectLayer\n" + Flags + "end\n";
    TMemoryStream in, binary;
    in.WriteBuffer(text.data(), text.size());
    in.SetPosition(0);
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    auto* l = new TdxGUIObjectLayer(Owner.get());
    ReadComponentBinary(binary, *l);
    return l;
  };
  TdxGUIObjectLayer* both =
      read("both", "  DesignSnapGridShow = True\n  DesignSnapToGrid = True\n  DesignSnapToLines = True\n");
  EXPECT_FALSE(both->DesignSnapGridShow());
  EXPECT_FALSE(both->DesignSnapToGrid());
  TdxGUIObjectLayer* grid = read("grid", "  DesignSnapToGrid = True\n  DesignSnapToLines = False\n");
  EXPECT_TRUE(grid->DesignSnapToGrid());
  // Written back whatever their values.
  TMemoryStream binary, text;
  WriteComponentBinary(binary, *both);
  binary.SetPosition(0);
  ObjectBinaryToText(binary, text);
  for (const char* name : {"DesignSnapGridShow = False", "DesignSnapToGrid = False", "DesignSnapToLines = True"})
    EXPECT_NE(text.AsString().find(name), std::string::npos) << text.AsString();
  // A loaded layer paints everything once, about a millisecond later; the timer goes with a layer freed first.
  ASSERT_NE(grid->FirstPaintTimer(), nullptr);
  both->Free();
}

TEST_F(ObjectLayer, Stream_StoredRootsAreWrittenAndReadBackAsRootsWithTheirWholeTrees) {
  InitializeVectorEngine();
  auto* card = new TvxRectangle(Owner.get());
  card->SetName("Card");
  auto* inner = new TvxRectangle(Owner.get());
  inner->SetName("Inner");
  inner->SetParent(card);
  Layer->AddObject(card);
  TMemoryStream binary;
  WriteComponentBinary(binary, *Layer);
  binary.SetPosition(0);
  TOwned<TComponent> other{new TComponent(nullptr)};
  auto* read = new TdxGUIObjectLayer(other.get());
  ReadComponentBinary(binary, *read);
  // The fixture's root first, then the card.
  ASSERT_EQ(read->GetRootCount(), 2);
  TvxObject* readCard = read->GetRootObject(1);
  EXPECT_EQ(readCard->Name(), "Card");
  ASSERT_EQ(readCard->GetChildrenCount(), 1);
  EXPECT_EQ(readCard->GetChild(0)->Scene(), static_cast<IvxScene*>(read));
}

TEST_F(ObjectLayer, GridSnapping_APressAt10_7And3_2ReachesTheObjectAt10And3) {
  const std::string text = "object L: TdxGUIObjectLayer\n  DesignSnapToGrid = True\n  DesignSnapToLines = False\nend\n";
  TMemoryStream in, binary;
  in.WriteBuffer(text.data(), text.size());
  in.SetPosition(0);
  ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  Layer->Free();
  Layer = new TdxGUIObjectLayer(Owner.get());
  ReadComponentBinary(binary, *Layer);
  Place(Layer, LayerLeft, LayerTop, LayerLeft + 200, LayerTop + 100, 0);
  VRoot = new TVBox(Owner.get(), Log, "vroot", 0);
  VRoot->SetHitTest(false);
  Layer->AddObject(VRoot);
  A = Add("a", 5, 1, 60, 40, Red);
  Press(10.7f, 3.2f);
  Scene->MouseUp(mbLeft, {}, LayerLeft + 10.7f, LayerTop + 3.2f);
  EXPECT_EQ(Take(), (L{"a.down 5,2", "a.up 5,2"}));
  EXPECT_EQ(Layer->GetMousePos(), (TvxPoint{10, 3}));
}

TEST_F(ObjectLayer, Press_OnAControlStopsThere_ATransparentPartPassesThrough_AllowDragTakesItAll) {
  Press(20, 25);
  Release(20, 25);
  // The object behind hears nothing of a press on a control.
  EXPECT_EQ(Take(), (L{"a.down 10,15", "a.up 10,15"}));
  EXPECT_EQ(Scene->GetFocused(), Layer);
  Press(150, 80);
  Release(150, 80);
  L log = Take();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log[0].starts_with("behind.down")) << log[0];
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& E) { return E.starts_with("a."); }));
  // Dragging allowed, the empty part takes the press and moves the layer by the pointer's way.
  Layer->SetAllowDrag(true);
  Press(150, 80);
  EXPECT_TRUE(Layer->Moving());
  Move(160, 75);
  EXPECT_FLOAT_EQ(Layer->Position().X(), LayerLeft + 100 + 10);
  EXPECT_FLOAT_EQ(Layer->Position().Y(), LayerTop + 50 - 5);
  Release(160, 75);
  EXPECT_FALSE(Layer->Moving());
  EXPECT_TRUE(std::none_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("behind."); }));
}

TEST_F(ObjectLayer, Pointer_HoverLeavesBeforeEnter_CaptureKeepsMovesAndReleaseAtTheLastPoint) {
  A->SetAutoCapture(true);
  Move(20, 20);
  Move(100, 20);
  EXPECT_EQ(Take(), (L{"a.enter", "a.move", "a.leave", "b.enter", "b.move"}));
  EXPECT_EQ(Layer->GetHovered(), B);
  // Off the controls, the hover ends; the layer's empty part is not the scene's hover either.
  Move(150, 80);
  L log = Take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "b.leave");
  // A press captures: moves off the control, even off the layer, stay with it without hover changes, and the
  // release comes at the last move's point.
  Press(20, 20);
  Move(100, 20);
  Move(100, 150);
  Scene->MouseUp(mbLeft, {}, 0, 0);
  log = Take();
  EXPECT_EQ(log, (L{"a.down 10,10", "a.move", "a.move", "a.up 90,140"})) << ::testing::PrintToString(log);
  EXPECT_EQ(Layer->GetCaptured(), nullptr);
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  // Past even the captured layer's wider reach the release still reaches the captured control, at the last point
  // the layer saw.
  Press(20, 20);
  Scene->MouseMove({}, 5000, 5000);
  Scene->MouseUp(mbLeft, {}, 5000, 5000);
  EXPECT_EQ(Take(), (L{"a.down 10,10", "a.up 10,10"}));
  EXPECT_EQ(Layer->GetCaptured(), nullptr);
  // Without a move the release comes at the press point.
  Press(30, 20);
  Scene->MouseUp(mbLeft, {}, LayerLeft + 100, LayerTop + 20);
  EXPECT_EQ(Take(), (L{"a.down 20,10", "a.up 20,10"}));
}

TEST_F(ObjectLayer, Capture_TakenByAnotherObjectStaysWhenTheLayerLetsGoOfAControlItNoLongerHolds) {
  A->SetAutoCapture(true);
  Behind->SetAutoCapture(true);
  Press(20, 20);
  ASSERT_EQ(Layer->GetCaptured(), A);
  ASSERT_EQ(Scene->GetCaptured(), Layer);
  // A handler hands the scene's capture to the box behind the layer; the layer still names its control, and lets
  // go of the capture when the control goes.
  Behind->SetCapture();
  ASSERT_EQ(Scene->GetCaptured(), Behind);
  Take();
  A->Free();
  EXPECT_EQ(Layer->GetCaptured(), nullptr);
  // The box's drag goes on: its moves and its release reach it, over the layer too.
  EXPECT_EQ(Scene->GetCaptured(), Behind);
  Scene->MouseMove({ssLeft}, LayerLeft + 100, LayerTop + 20);
  Scene->MouseUp(mbLeft, {}, LayerLeft + 100, LayerTop + 20);
  EXPECT_EQ(Take(), (L{"behind.move", "behind.up 0,-40"}));
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
}

TEST_F(ObjectLayer, Wheel_TheDeltaAsItCame_ClimbingTheVisualParentsUntilOneTakesIt) {
  TVBox* inner = Add("inner", 5, 5, 20, 20, Green, A);
  Move(20, 20);
  Take();
  Scene->MouseWheel({}, 120);
  // Unhandled on the layer, it goes on to the layer's 3D parents.
  EXPECT_EQ(Take(), (L{"inner.wheel 120", "a.wheel 120", "vroot.wheel 120", "root.wheel 120"}));
  A->TakesWheel = true;
  Scene->MouseWheel({}, -1);
  EXPECT_EQ(Take(), (L{"inner.wheel -1", "a.wheel -1"}));
  (void)inner;
}

TEST_F(ObjectLayer, Wheel_ANotchMovesAListOnTheLayerOneRow_AsInAWindow) {
  auto* list = new TvxListBox(Owner.get());
  list->SetBounds(140, 0, 60, 100);
  list->SetItemHeight(20);
  list->SetParent(VRoot);
  for (int i = 0; i < 218; ++i) (new TvxListBoxItem(list))->SetParent(list);
  Move(170, 50);
  const struct {
    int32_t Delta;
    float Top;
  } turns[] = {{-120, 20}, {-120, 40}, {-360, 100}, {120, 80}, {-60, 90}};
  for (const auto& t : turns) {
    Scene->MouseWheel({}, t.Delta);
    EXPECT_FLOAT_EQ(list->ViewportPosition().Y, t.Top) << t.Delta;
  }
}

TEST_F(ObjectLayer, Keys_ReachTheFocusedControl_AsTheyAre_TheLayersFocusPicksTheFirstControl) {
  A->SetCanFocused(true);
  B->SetCanFocused(true);
  // The layer taking the scene's focus focuses its first focusable control.
  Layer->SetFocus();
  EXPECT_EQ(Layer->GetFocused(), A);
  Take();
  // No dialog keys: Esc and Return reach the control like any other key.
  for (uint16_t key : {uint16_t(27), uint16_t(13), uint16_t('Q')}) {
    uint16_t k = key;
    Scene->KeyDown(k, {});
  }
  std::string typed = "x";
  Scene->UTF8KeyPress(typed);
  EXPECT_EQ(Take(), (L{"a.keydown 27 0", "a.keydown 13 0", "a.keydown 81 0", "a.keydown 0 120", "a.keyup 0"}));
  // A press on another control moves the focus to it; the layer losing the scene's focus takes it from the control.
  Press(100, 20);
  Release(100, 20);
  EXPECT_EQ(Layer->GetFocused(), B);
  Behind->SetCanFocused(true);
  Behind->SetFocus();
  EXPECT_EQ(Layer->GetFocused(), nullptr);
  L log = Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "b.unfocus"), log.end());
  // Tab walks the layer's controls with the scene's objects.
  uint16_t tab = 9;
  Scene->KeyDown(tab, {});
  EXPECT_EQ(Scene->GetFocused(), Layer);
  EXPECT_EQ(Layer->GetFocused(), A);
}

TEST_F(ObjectLayer, Hint_ComesFromTheVectorObjectUnderThePointer_StayingUpOverItsPixels) {
  A->SetHint(u"Red box");
  A->SetShowHint(true);
  std::u16string text;
  TvxRect area;
  EXPECT_TRUE(Scene->HintShow(LayerLeft + 20, LayerTop + 20, text, area));
  EXPECT_EQ(text, u"Red box");
  // The box's buffer pixels (10, 10) .. (60, 40), in the control.
  EXPECT_NEAR(area.Left, LayerLeft + 10, 1);
  EXPECT_NEAR(area.Top, LayerTop + 10, 1);
  EXPECT_NEAR(area.Right, LayerLeft + 60, 1);
  EXPECT_NEAR(area.Bottom, LayerTop + 40, 1);
  // Over an object without a hint the layer's own (none) stands.
  EXPECT_FALSE(Scene->HintShow(LayerLeft + 100, LayerTop + 20, text, area));
  // A buffer point on the screen: rounded, halves to even, then offset by the layer's corner in the control.
  EXPECT_EQ(Layer->LocalToScreen({10.5f, 3.5f}), Scene->LocalToScreen({LayerLeft + 10, LayerTop + 4}));
}

TEST_F(ObjectLayer, SizeGrip_GetsNoPress_ItResizesTheLayerFromItsTopLeftCorner) {
  auto* grip = new TVGrip(Owner.get(), Log, "grip", Red);
  grip->SetBounds(180, 80, 20, 20);
  grip->SetParent(VRoot);
  Press(190, 90);
  EXPECT_TRUE(Layer->Resizing());
  Move(210, 120);
  Release(210, 120);
  EXPECT_TRUE(std::none_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("grip."); }));
  EXPECT_FLOAT_EQ(Layer->Width(), 220);
  EXPECT_FLOAT_EQ(Layer->Height(), 130);
  EXPECT_FLOAT_EQ(Layer->Position().X() - Layer->Width() / 2, LayerLeft);
  EXPECT_FLOAT_EQ(Layer->Position().Y() - Layer->Height() / 2, LayerTop);
  EXPECT_FALSE(Layer->Resizing());
}

TEST_F(ObjectLayer, WindowMoveAndResize_GoToTheSceneForALayerDockedToItsContentsOrEdges) {
  Layer->SetAllowDrag(true);
  Layer->SetLayerAlign(dxLayerContents);
  Scene->SetAllowDrag(true);
  Scene->RenderScene();
  ASSERT_EQ(Scene->ObjectByPoint(290, 190), Layer);
  Scene->MouseDown(mbLeft, {ssLeft}, 290, 190);
  EXPECT_TRUE(Scene->Moving());
  EXPECT_TRUE(Layer->Moving());
  Scene->MouseUp(mbLeft, {}, 290, 190);
  EXPECT_FALSE(Layer->Moving());
  // A grip on a layer docked at the bottom sizes the window, whatever the scene's AllowDrag.
  Scene->SetAllowDrag(false);
  Layer->SetLayerAlign(dxLayerBottom);
  Scene->RenderScene();
  const float bw = float(Layer->BufferWidth()), bh = float(Layer->BufferHeight());
  auto* grip = new TVGrip(Owner.get(), Log, "grip", Red);
  grip->SetBounds(bw - 20, bh - 20, 20, 20);
  grip->SetParent(VRoot);
  const float left = Layer->Position().X() - Layer->Width() / 2, top = Layer->Position().Y() - Layer->Height() / 2;
  Scene->MouseDown(mbLeft, {ssLeft}, left + bw - 10, top + bh - 10);
  EXPECT_TRUE(Scene->Resizing());
  EXPECT_TRUE(Layer->Resizing());
  EXPECT_TRUE(std::none_of(Log.begin(), Log.end(), [](const std::string& E) { return E.starts_with("grip."); }));
}

TEST_F(ObjectLayer, FileDrag_LeaveBeforeEnter_LeavingClearsTheHighlight_ADropLeavesThenDrops) {
  A->AcceptDrops = true;
  B->AcceptDrops = true;
  const std::vector<std::u16string> files{u"/tmp/\u00e9t\u00e9.png"};
  Scene->DragFilesEnter();
  EXPECT_TRUE(Scene->DragFilesWithin(files, LayerLeft + 20, LayerTop + 20));
  EXPECT_TRUE(A->IsDragOver());
  Scene->DragFilesWithin(files, LayerLeft + 100, LayerTop + 20);
  EXPECT_EQ(Take(), (L{"a.dragenter", "a.dragleave", "b.dragenter"}));
  // Leaving the window without a drop takes the highlight away.
  Scene->DragFilesLeave();
  EXPECT_EQ(Take(), (L{"b.dragleave"}));
  EXPECT_FALSE(B->IsDragOver());
  EXPECT_EQ(SceneDragTarget(), nullptr);
  // A drop goes to the target of the last move: it leaves, then takes the drop in its own coordinates.
  Scene->DragFilesEnter();
  Scene->DragFilesWithin(files, LayerLeft + 20, LayerTop + 20);
  Take();
  EXPECT_TRUE(Scene->DragFilesDrop(files, LayerLeft + 20, LayerTop + 20));
  EXPECT_EQ(Take(), (L{"a.dragleave", "a.drop 20,20"}));
  EXPECT_EQ(A->Dropped, files);
  EXPECT_EQ(SceneDragTarget(), nullptr);
  // A target freed during the drag is forgotten.
  Scene->DragFilesEnter();
  Scene->DragFilesWithin(files, LayerLeft + 100, LayerTop + 20);
  B->Free();
  EXPECT_EQ(SceneDragTarget(), nullptr);
  Scene->DragFilesDrop(files, LayerLeft + 100, LayerTop + 20);
  Take();
  // Over a control that refuses the files, and over none, the drag and its drop are refused.
  A->AcceptDrops = false;
  Scene->DragFilesEnter();
  EXPECT_FALSE(Scene->DragFilesWithin(files, LayerLeft + 20, LayerTop + 20));
  EXPECT_FALSE(Scene->DragFilesWithin(files, LayerLeft + 180, LayerTop + 90));
  EXPECT_FALSE(Scene->DragFilesDrop(files, LayerLeft + 180, LayerTop + 90));
  EXPECT_EQ(Take(), L{});
}

}  // namespace
