#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "objects/Layer.h"
#include "objects/Registry.h"
#include "support/TestScene3D.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// "(x,y,z) w x h x d"
std::string Box(const TdxVisualObject& O) {
  return Point3DToString(O.Position().GetPoint()) + " " + FloatToText3D(O.Width()) + " x " + FloatToText3D(O.Height()) +
         " x " + FloatToText3D(O.Depth());
}

// A parent of the given size with children made on demand; the parent frees them.
struct TParent {
  TOwned<TdxDummy> Root{new TdxDummy(nullptr)};
  TParent(float W, float H, float D) {
    Root->SetWidth(W);
    Root->SetHeight(H);
    Root->SetDepth(D);
  }
  TdxDummy* Child(float W, float H, float D, const TdxPoint& At = {}) {
    auto* c = new TdxDummy(Root.get());
    c->SetParent(Root.get());
    c->SetWidth(W);
    c->SetHeight(H);
    c->SetDepth(D);
    c->Position().SetPoint(At);
    return c;
  }
};

TEST(Align3D, TopChildrenStackFromTheLowYSideInTheOrderOfTheirY) {
  TParent p(10, 6, 4);
  TdxDummy* first = p.Child(1, 2, 1);
  first->SetAlign(dxTop);
  EXPECT_EQ(Box(*first), "(0,-2,0) 10 x 2 x 4");
  TdxDummy* second = p.Child(1, 1, 1, Point3D(0, 5, 0));
  second->SetAlign(dxTop);
  EXPECT_EQ(Box(*first), "(0,-2,0) 10 x 2 x 4");
  EXPECT_EQ(Box(*second), "(0,-0.5,0) 10 x 1 x 4");
  // Given a smaller Y, the later child takes the first slot.
  second->Position().SetY(-9);
  p.Root->Realign();
  EXPECT_EQ(Box(*second), "(0,-2.5,0) 10 x 1 x 4");
  EXPECT_EQ(Box(*first), "(0,-1,0) 10 x 2 x 4");
}

TEST(Align3D, SideKindsTakeTheirSlotsAndClientFillsWhatIsLeft) {
  TParent p(10, 6, 4);
  // Right children stack inwards, the larger right edge first; the later child first on a tie.
  TdxDummy* right1 = p.Child(2, 1, 1, Point3D(-3, 0, 0));
  TdxDummy* right2 = p.Child(1, 1, 1, Point3D(4, 0, 0));
  TdxDummy* bottom1 = p.Child(1, 1, 1);
  TdxDummy* bottom2 = p.Child(1, 1, 1);
  TdxDummy* left = p.Child(3, 1, 1);
  TdxDummy* client = p.Child(1, 1, 1);
  TdxDummy* hidden = p.Child(5, 1, 1);
  hidden->SetVisible(false);
  for (auto [child, kind] : {std::pair{right1, dxRight},
                             {right2, dxRight},
                             {bottom1, dxBottom},
                             {bottom2, dxBottom},
                             {left, dxLeft},
                             {client, dxClient},
                             {hidden, dxLeft}})
    child->SetAlign(kind);
  // Each pass sorts by where the children are now.
  right1->Position().SetX(-3);
  right2->Position().SetX(4);
  bottom1->Position().SetY(0);
  bottom2->Position().SetY(0);
  p.Root->Realign();
  EXPECT_EQ(Box(*right2), "(4.5,-1,0) 1 x 4 x 4");
  EXPECT_EQ(Box(*right1), "(3,-1,0) 2 x 4 x 4");
  // Bottom comes before left and right: both bottoms span the whole width.
  EXPECT_EQ(Box(*bottom2), "(0,2.5,0) 10 x 1 x 4");
  EXPECT_EQ(Box(*bottom1), "(0,1.5,0) 10 x 1 x 4");
  EXPECT_EQ(Box(*left), "(-3.5,-1,0) 3 x 4 x 4");
  EXPECT_EQ(Box(*client), "(0,-1,0) 4 x 4 x 4");
  // Neither placed nor counted.
  EXPECT_EQ(Box(*hidden), "(0,0,0) 5 x 1 x 1");
}

TEST(Align3D, PaddingKeepsItsDistanceInsideTheSlot) {
  TParent p(10, 6, 4);
  TdxDummy* top = p.Child(1, 2, 1);
  top->Padding().SetLeft(1);
  top->Padding().SetTop(0.5f);
  top->Padding().SetRight(2);
  top->Padding().SetZFar(1);
  top->SetAlign(dxTop);
  EXPECT_EQ(Box(*top), "(-0.5,-1.5,-0.5) 7 x 2 x 3");
  // The slot was 2.5 high: the next top child starts below it.
  TdxDummy* next = p.Child(1, 1, 1, Point3D(0, 9, 0));
  next->SetAlign(dxTop);
  EXPECT_EQ(Box(*next), "(0,0,0) 10 x 1 x 4");
}

TEST(Align3D, CentreTruncatesItsSlotStartAndContentsCoversTheWholeBox) {
  TParent p(10, 6, 4);
  TdxDummy* centred = p.Child(3, 2, 2);
  TdxDummy* left = p.Child(4, 1, 1);
  TdxDummy* contents = p.Child(1, 1, 1);
  contents->Padding().SetLeft(1);
  contents->Padding().SetBottom(2);
  centred->SetAlign(dxCenter);
  left->SetAlign(dxLeft);
  contents->SetAlign(dxContents);
  // In what the left child left (-1 .. 5) the slot starts at -1 + T(1.5) = 0: centred at 1.5, not 2.
  EXPECT_EQ(Box(*centred), "(1.5,0,0) 3 x 2 x 2");
  EXPECT_EQ(Box(*contents), "(0.5,-1,0) 9 x 4 x 4");
  // In the whole box: -5 + T(3.5) = -2, so the centre is -0.5.
  left->SetAlign(dxNone);
  EXPECT_EQ(Box(*centred), "(-0.5,0,0) 3 x 2 x 2");
}

TEST(Align3D, StretchKindsKeepOneAxisAndCentringKindsNeverMove) {
  TParent p(10, 6, 4);
  TdxDummy* horizontal = p.Child(2, 1, 1, Point3D(3, 2, 1));
  TdxDummy* vertical = p.Child(2, 1, 1, Point3D(3, 2, 1));
  TdxDummy* vertCenter = p.Child(2, 1, 1, Point3D(3, 2, 1));
  TdxDummy* horzCenter = p.Child(2, 1, 1, Point3D(3, 2, 1));
  horizontal->SetAlign(dxHorizontal);
  vertical->SetAlign(dxVertical);
  vertCenter->SetAlign(dxVertCenter);
  horzCenter->SetAlign(dxHorzCenter);
  EXPECT_EQ(Box(*horizontal), "(0,2,0) 10 x 1 x 4");
  EXPECT_EQ(Box(*vertical), "(3,0,0) 2 x 6 x 4");
  EXPECT_EQ(Box(*vertCenter), "(3,2,1) 2 x 1 x 1");
  EXPECT_EQ(Box(*horzCenter), "(3,2,1) 2 x 1 x 1");
}

TEST(Align3D, CornerChildrenFollowTheirCornerAndScaleChildrenTheSize) {
  TParent p(4, 3, 2);
  TdxDummy* topLeft = p.Child(1, 1, 1, Point3D(-1, -1, 0));
  TdxDummy* bottomRight = p.Child(1, 1, 1, Point3D(1, 1, 0));
  TdxDummy* scaled = p.Child(1, 0.5f, 2, Point3D(1, 0.5f, -0.25f));
  topLeft->SetAlign(dxTopLeft);
  // The first pass measures from the sizes recorded before it (1 x 1 x 1): the child jumps once.
  EXPECT_EQ(Box(*topLeft), "(-2.5,-2,0) 1 x 1 x 1");
  topLeft->Position().SetPoint(Point3D(-1, -1, 0));
  bottomRight->SetAlign(dxBottomRight);
  scaled->SetAlign(dxScale);
  EXPECT_EQ(Box(*bottomRight), "(1,1,0) 1 x 1 x 1");
  p.Root->SetWidth(6);
  p.Root->SetHeight(4);
  EXPECT_EQ(Box(*topLeft), "(-2,-1.5,0) 1 x 1 x 1");
  EXPECT_EQ(Box(*bottomRight), "(2,1.5,0) 1 x 1 x 1");
  p.Root->SetWidth(8);
  p.Root->SetHeight(6);
  p.Root->SetDepth(4);
  EXPECT_EQ(Box(*scaled), "(2,1,-0.5) 2 x 1 x 4");
}

TEST(Align3D, ParentsThinnerThanAFifthAreNotLaidOut) {
  TParent p(0.1f, 6, 4);
  TdxDummy* top = p.Child(1, 2, 1);
  top->SetAlign(dxTop);
  EXPECT_EQ(Box(*top), "(0,0,0) 1 x 2 x 1");
  p.Root->SetWidth(-0.19f);
  EXPECT_EQ(Box(*top), "(0,0,0) 1 x 2 x 1");
  p.Root->SetWidth(10);
  EXPECT_EQ(Box(*top), "(0,-2,0) 10 x 2 x 4");
}

TEST(Align3D, ALayoutReadFromAStreamKeepsItsCornerChildWhereItWasStored) {
  InitSceneModule();
  {
    const std::string text =
        "object Root: TdxDummy\n  Width = 6\n  Height = 4\n  object Corner: TdxDummy\n"
        "    Position.Point = '(-2,-1,0)'\n    Align = dxTopLeft\n  end\nend\n";
    TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), bin;
    ObjectTextToBinary(in, bin);
    bin.SetPosition(0);
    TOwned<TdxDummy> root(new TdxDummy(nullptr));
    ReadComponentBinary(bin, *root);
    auto* corner = dynamic_cast<TdxDummy*>(root->FindComponent("Corner"));
    ASSERT_NE(corner, nullptr);
    // Loading recorded the parent's size, so the first pass sees no change.
    EXPECT_EQ(Box(*corner), "(-2,-1,0) 1 x 1 x 1");
    root->SetWidth(8);
    EXPECT_EQ(Box(*corner), "(-3,-1,0) 1 x 1 x 1");
  }
  DoneSceneModule();
}

// The main window's kind of layout: screen layers docked in the scene's pixels, one panel with docked children of
// its own, and layers that take no part.
struct TDockedWindow {
  TOwned<TTestScene3D> Scene{new TTestScene3D(nullptr)};
  TOwned<TdxDummy> Root{new TdxDummy(nullptr)};
  std::vector<std::pair<std::string, TdxCustomLayer*>> Layers;

  TdxCustomLayer* Add(const std::string& Name, TdxLayerAlign Kind, float W, float H, TdxVisualObject* Parent,
                      const TdxPoint& At = {}, bool Visible = true, TdxProjection Projection = dxProjectionScreen) {
    auto* l = new TdxBufferLayer(Root.get());
    l->SetParent(Parent);
    l->SetProjection(Projection);
    l->SetWidth(W);
    l->SetHeight(H);
    l->Position().SetPoint(At);
    l->SetVisible(Visible);
    l->SetLayerAlign(Kind);
    Layers.emplace_back(Name, l);
    return l;
  }

  TDockedWindow() {
    Scene->AddObject(Root.get());
    // The background first: contents ignores what the others take.
    Add("background", dxLayerContents, 10, 10, Root.get());
    Add("toolbar", dxLayerMostTop, 10, 40, Root.get());
    Add("status", dxLayerMostBottom, 10, 24, Root.get());
    Add("list", dxLayerLeft, 200, 10, Root.get());
    TdxCustomLayer* settings = Add("settings", dxLayerRight, 250, 10, Root.get());
    Add("preview", dxLayerClient, 10, 10, Root.get());
    Add("dialog", dxLayerCenter, 300, 200, Root.get());
    // Of two top tabs the one higher up goes first, whatever the children's order.
    Add("tab 2", dxLayerTop, 10, 20, Root.get(), Point3D(0, 500, 0));
    Add("tab 1", dxLayerTop, 10, 30, Root.get(), Point3D(0, 0, 0));
    // Inside a layer, docking is in the layer's own box around its centre.
    Add("settings title", dxLayerMostTop, 10, 30, settings);
    Add("settings body", dxLayerClient, 10, 10, settings);
    Add("hidden", dxLayerClient, 5, 5, Root.get(), {}, false);
    Add("in perspective", dxLayerClient, 5, 5, Root.get(), {}, true, dxProjectionCamera);
  }
  ~TDockedWindow() { Root.reset(); }

  void Resize(int W, int H) {
    Scene->SetSize(W, H);
    Root->Realign();
  }
  // "left,top,right,bottom" of every layer.
  std::vector<std::string> Rects() const {
    std::vector<std::string> r;
    for (const auto& [name, l] : Layers) {
      const float x = l->Position().X(), y = l->Position().Y(), w = l->Width() / 2, h = l->Height() / 2;
      r.push_back(name + " " + FloatToText3D(x - w) + "," + FloatToText3D(y - h) + "," + FloatToText3D(x + w) + "," +
                  FloatToText3D(y + h));
    }
    return r;
  }
};

TEST(DockLayers, ScreenLayersDockInTheScenesPixelsAsItResizes) {
  TDockedWindow window;
  struct Case {
    int W, H;
    std::vector<std::string> Rects;
  };
  const Case cases[] = {
      {1079,
       659,
       {"background 0,0,1079,659", "toolbar 0,0,1079,40", "status 0,635,1079,659", "list 0,90,200,635",
        "settings 829,90,1079,635", "preview 200,90,829,635", "dialog 364.5,262.5,664.5,462.5", "tab 2 0,70,1079,90",
        "tab 1 0,40,1079,70", "settings title -125,-272.5,125,-242.5", "settings body -125,-242.5,125,272.5",
        "hidden -2.5,-2.5,2.5,2.5", "in perspective -2.5,-2.5,2.5,2.5"}},
      {800,
       600,
       {"background 0,0,800,600", "toolbar 0,0,800,40", "status 0,576,800,600", "list 0,90,200,576",
        "settings 550,90,800,576", "preview 200,90,550,576", "dialog 225,233,525,433", "tab 2 0,70,800,90",
        "tab 1 0,40,800,70", "settings title -125,-243,125,-213", "settings body -125,-213,125,243",
        "hidden -2.5,-2.5,2.5,2.5", "in perspective -2.5,-2.5,2.5,2.5"}},
  };
  for (const Case& c : cases) {
    window.Resize(c.W, c.H);
    EXPECT_EQ(window.Rects(), c.Rects) << c.W << " x " << c.H;
  }
  // Sizes went through the setters, so the buffers follow.
  auto* preview = static_cast<TdxBufferLayer*>(window.Layers[5].second);
  EXPECT_EQ(preview->BufferWidth(), 350);
  EXPECT_EQ(preview->BufferHeight(), 486);
  // A hidden layer shown again is docked at once.
  TdxCustomLayer* hidden = window.Layers[11].second;
  hidden->SetVisible(true);
  EXPECT_EQ(window.Rects()[11], "hidden 200,90,550,576");
}

TEST(DockLayers, ContentsInAScene1079By659CoversItCentredOnItsMiddle) {
  TOwned<TTestScene3D> scene(new TTestScene3D(nullptr));
  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  scene->AddObject(root.get());
  scene->SetSize(1079, 659);
  auto* layer = new TdxCustomLayer(root.get());
  layer->SetParent(root.get());
  layer->SetProjection(dxProjectionScreen);
  layer->Position().SetZ(7);
  layer->SetLayerAlign(dxLayerContents);
  EXPECT_EQ(Box(*layer), "(539.5,329.5,7) 1079 x 659 x 3");
}

}  // namespace
