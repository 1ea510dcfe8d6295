// Input through the 3D scene without a window: the pointer, wheel, keys, Tab, hints and drags handed to the objects
// by ray, with the scene's pixels as a recording canvas sees them, and handlers that free what fired them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Boxes3D.h"
#include "classlib/ComponentStream.h"
#include "classlib/PopupMenu.h"
#include "objects/Registry.h"
#include "scene/Scene3D.h"
#include "support/RecordingCanvas3D.h"
#include "support/TestScene.h"
#include "support/TestScene3D.h"

namespace {

using scenetest::TLogBox;
using testsupport::TOwned;
using testsupport::TRecordingCanvas3D;

class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override { Shown.push_back(std::to_string(X) + "," + std::to_string(Y)); }
  std::vector<std::string> Shown;
};

class Scene3DInput : public ::testing::Test {
 public:
  void SetUp() override {
    InitSceneModule();
    Recording.emplace();
    if (!Owner) Owner.reset(new TComponent(nullptr));
    Scene = new Tdx3DScene(Owner.get());
    Scene->Resize(200, 100);
    Scene->CreateWnd();
    Root = new TLogBox(Owner.get(), Log);
    Root->SetName("root");
    Root->SetProjection(dxProjectionScreen);
    Root->SetHitTest(false);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    Owner.reset();
    Recording.reset();
    DoneSceneModule();
  }

  // A screen-aligned box over the pixels (L, T) .. (R, B), at depth Z (larger is farther), under the root.
  TLogBox* Box(const std::string& AName, float L, float T, float R, float B, float Z = 0,
               TdxVisualObject* AParent = nullptr) {
    auto* b = new TLogBox(Owner.get(), Log);
    b->SetName(AName);
    b->SetParent(AParent ? AParent : Root);
    b->SetWidth(R - L);
    b->SetHeight(B - T);
    b->SetDepth(0);
    const TdxVector at = b->Parent()->AsVisual()->GetAbsolutePosition();
    b->Position().SetPoint(Point3D((L + R) / 2 - at.X, (T + B) / 2 - at.Y, Z - at.Z));
    return b;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> l;
    l.swap(Log);
    return l;
  }
  void Click(float X, float Y, TShiftState Extra = {}) {
    Scene->MouseDown(mbLeft, TShiftState{ssLeft} | Extra, X, Y);
    Scene->MouseUp(mbLeft, {}, X, Y);
  }

  std::optional<TRecordingCanvas3D::TScope> Recording;
  TOwned<TComponent> Owner{new TComponent(nullptr)};
  std::vector<std::string> Log;
  Tdx3DScene* Scene = nullptr;
  TLogBox* Root = nullptr;
};

using L = std::vector<std::string>;

TEST_F(Scene3DInput, HoverGoesLeaveBeforeEnter_ThenMove_AndEmptySpaceOnlyLeaves) {
  Box("a", 10, 10, 50, 50);
  Box("b", 60, 10, 100, 50);
  Scene->MouseMove({}, 20, 20);
  EXPECT_EQ(Take(), (L{"a.enter", "a.move"}));
  Scene->MouseMove({}, 25, 20);
  EXPECT_EQ(Take(), (L{"a.move"}));
  Scene->MouseMove({}, 70, 20);
  EXPECT_EQ(Take(), (L{"a.leave", "b.enter", "b.move"}));
  EXPECT_EQ(Scene->GetHovered()->Name(), "b");
  Scene->MouseMove({}, 150, 80);
  EXPECT_EQ(Take(), (L{"b.leave"}));
  EXPECT_EQ(Scene->GetHovered(), nullptr);
}

TEST_F(Scene3DInput, AClickIsAPressAndReleaseOverTheObject_ADoubleClickMakesNoSecondClick) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  Scene->MouseMove({}, 20, 20);
  Take();
  Click(20, 20);
  Click(20, 20, {ssDouble});
  Click(20, 20);
  // Local points are the pixel in the box's own frame: around its centre (30, 30).
  EXPECT_EQ(Take(), (L{"a.down -10,-10", "a.up -10,-10", "a.click", "a.down double -10,-10", "a.dblclick",
                       "a.up -10,-10", "a.down -10,-10", "a.up -10,-10", "a.click"}));
  EXPECT_FALSE(a->Pressed());
  EXPECT_FALSE(a->DoubleClicked());
  // Pressed, moved back over it after leaving: the release reports the last move's point, not its own, and clicks.
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  Scene->MouseMove({ssLeft}, 150, 80);
  Scene->MouseMove({ssLeft}, 35, 30);
  Take();
  Scene->MouseUp(mbLeft, {}, 190, 90);
  EXPECT_EQ(Take(), (L{"a.up 5,0", "a.click"}));
  // Released off it, the press ends without a click; a later release over it without a press makes none either.
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  Scene->MouseMove({ssLeft}, 150, 80);
  Scene->MouseUp(mbLeft, {}, 150, 80);
  EXPECT_FALSE(a->Pressed());
  Scene->MouseMove({}, 20, 20);
  Scene->MouseUp(mbLeft, {}, 20, 20);
  EXPECT_EQ(Take(), (L{"a.down -10,-10", "a.leave", "a.enter", "a.move", "a.up -10,-10"}));
}

TEST_F(Scene3DInput, ACapturedObjectGetsTheMovesAndTheRelease_ButAPressGoesUnderThePointer) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  Box("b", 60, 10, 100, 50);
  a->SetAutoCapture(true);
  Scene->MouseMove({}, 20, 20);
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  EXPECT_EQ(Scene->GetCaptured(), a);
  Take();
  // Moves go to the captured object, in its own frame, and leave the hover alone.
  Scene->MouseMove({ssLeft}, 80, 30);
  EXPECT_EQ(Take(), (L{"a.move"}));
  EXPECT_EQ(Scene->GetHovered(), a);
  Scene->MouseDown(mbLeft, {ssLeft}, 80, 30);
  EXPECT_EQ(Take(), (L{"b.down 0,0"}));
  // The release goes to the captured object at the last move's point, and ends the capture.
  Scene->MouseUp(mbLeft, {}, 0, 0);
  EXPECT_EQ(Take(), (L{"a.up 50,0", "a.click"}));
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  // A lost capture forgets the object.
  a->SetCapture();
  EXPECT_EQ(Scene->GetCaptured(), a);
  Scene->CaptureLost();
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
}

TEST_F(Scene3DInput, ARightPressFiresItsEventAndPopsUpTheMenu_NeverCapturing) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  a->SetAutoCapture(true);
  auto* menu = new TRecordingMenu(Owner.get());
  a->SetPopupMenu(menu);
  int downs = 0;
  a->OnMouseDown = [&](TPersistent*, TMouseButton B, TShiftState, float, float, TdxVector, TdxVector) {
    downs += B == mbRight;
  };
  Scene->MouseMove({}, 20.7f, 30.2f);
  Scene->MouseDown(mbRight, {ssRight}, 20.7f, 30.2f);
  EXPECT_EQ(downs, 1);
  // Without a window the control's pixels are the screen's: the point truncated to whole pixels.
  EXPECT_EQ(menu->Shown, (std::vector<std::string>{"20,30"}));
  EXPECT_EQ(menu->PopupComponent(), a);
  EXPECT_EQ(Scene->GetCaptured(), nullptr);
  Take();
  Scene->MouseUp(mbRight, {}, 20, 30);
  EXPECT_EQ(Take(), (L{"a.up -9,0"}));
}

TEST_F(Scene3DInput, TheWheelClimbsTheParentsUntilOneTakesIt_TheCapturedObjectGetsItWherever) {
  TLogBox* outer = Box("outer", 0, 0, 100, 100, 5);
  TLogBox* inner = Box("inner", 10, 10, 50, 50, 0, outer);
  outer->TakesWheel = true;
  Scene->MouseMove({}, 20, 20);
  Take();
  // The control's own handler runs first, with the pointer's position; it may take the wheel too.
  int seen = 0;
  Scene->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t, TvxPoint P, bool&) { seen += P.X == 20 && P.Y == 20; };
  EXPECT_TRUE(Scene->MouseWheel({}, 120));
  EXPECT_EQ(Take(), (L{"inner.wheel 120", "outer.wheel 120"}));
  EXPECT_EQ(seen, 1);
  outer->TakesWheel = false;
  EXPECT_FALSE(Scene->MouseWheel({}, -120));
  EXPECT_EQ(Take(), (L{"inner.wheel -120", "outer.wheel -120", "root.wheel -120"}));
  inner->SetCapture();
  Scene->MouseMove({}, 150, 80);
  Take();
  Scene->MouseWheel({}, 240);
  EXPECT_EQ(Take(), (L{"inner.wheel 240"}));
}

TEST_F(Scene3DInput, EmptySpaceGoesToAHitTestingRoot_OrStartsAWindowMoveWhenDraggingIsAllowed) {
  Root->SetHitTest(true);
  Root->SetWidth(0);
  Box("a", 10, 10, 50, 50);
  Scene->MouseDown(mbLeft, {ssLeft}, 150, 80);
  EXPECT_EQ(Take(), (L{"root.down 150,80"}));
  Scene->MouseUp(mbLeft, {}, 150, 80);
  Take();
  Scene->SetAllowDrag(true);
  Scene->MouseDown(mbLeft, {ssLeft}, 150, 80);
  EXPECT_EQ(Take(), L{});
  EXPECT_TRUE(Scene->Moving());
  Scene->MouseUp(mbLeft, {}, 150, 80);
  EXPECT_FALSE(Scene->Moving());
  // Only the left button moves the window.
  Scene->MouseDown(mbRight, {ssRight}, 150, 80);
  EXPECT_FALSE(Scene->Moving());
}

TEST_F(Scene3DInput, KeysReachTheFocus_CommandShortcutsAsCtrlLetters_TypedCharactersAsPressAndRelease) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  a->SetCanFocused(true);
  a->SetFocus();
  EXPECT_EQ(Take(), (L{"a.focus"}));
  EXPECT_TRUE(a->IsFocused());
  // A typed "a": the key, the character as a press and release with key 0, the key's release.
  uint16_t key = 'A';
  Scene->KeyDown(key, {});
  std::string typed = "a";
  Scene->UTF8KeyPress(typed);
  EXPECT_TRUE(typed.empty());
  key = 'A';
  Scene->KeyUp(key, {});
  EXPECT_EQ(Take(), (L{"a.keydown 65 0", "a.keydown 0 97", "a.keyup 0 97", "a.keyup 65 0"}));
  // Command+C: a Ctrl+c press and release, and nothing of the C key itself; Command+A stays a key.
  for (const uint16_t shortcut : {uint16_t('C'), uint16_t('V'), uint16_t('X'), uint16_t('Z')}) {
    key = shortcut;
    Scene->KeyDown(key, {ssMeta});
    EXPECT_EQ(key, shortcut);
    const std::string c = std::to_string(shortcut - 'A' + 'a');
    EXPECT_EQ(Take(), (L{"a.keydown 0 " + c + " ctrl", "a.keyup 0 " + c + " ctrl"}));
  }
  key = 'A';
  Scene->KeyDown(key, {ssMeta});
  EXPECT_EQ(Take(), (L{"a.keydown 65 0"}));
  // The control code of Ctrl+V arrives as "v" with the shift state of its key, and is left for the platform.
  key = 'V';
  Scene->KeyDown(key, {ssCtrl});
  typed = "\x16";
  Scene->UTF8KeyPress(typed);
  EXPECT_EQ(typed, "\x16");
  EXPECT_EQ(Take(), (L{"a.keydown 86 0 ctrl", "a.keydown 0 118 ctrl", "a.keyup 0 118 ctrl"}));
  // No character, nothing to hand on.
  typed.clear();
  Scene->UTF8KeyPress(typed);
  EXPECT_EQ(Take(), L{});
}

// A layer of vector controls as the tab order sees it: it lists its controls instead of itself and answers its
// focused control as its place in the order.
class TVectorHost : public testsupport::TTestScene {
 public:
  using TTestScene::TTestScene;
  TComponent* GetComponent() override { return Layer; }
  TComponent* Layer = nullptr;
};

class TTabLayer : public TLogBox {
 public:
  TTabLayer(TComponent* AOwner, std::vector<std::string>& ALog) : TLogBox(AOwner, ALog) {
    Host = new TVectorHost(AOwner);
    Host->Layer = this;
    SetCanFocused(true);
  }
  void GetTabOrderList(std::vector<TPersistent*>& AList) override {
    if (!Visible()) return;
    for (TvxVisualObject* c : Controls) AList.push_back(c);
  }
  TPersistent* FocusedTabEntry() override { return Host->Focused; }
  TvxVisualObject* AddControl(const std::string& AName) {
    auto* c = new TvxVisualObject(Owner());
    c->SetName(AName);
    c->SetCanFocused(true);
    Host->AddObject(c);
    Controls.push_back(c);
    return c;
  }
  TVectorHost* Host;
  std::vector<TvxVisualObject*> Controls;
};

TEST_F(Scene3DInput, TabWalksTheFocusableObjectsAndALayersVectorControls_ShiftTabBack_BothWrap) {
  auto* layer = new TTabLayer(Owner.get(), Log);
  layer->SetName("layer");
  TLogBox* a = Box("a", 10, 10, 50, 50);
  layer->SetParent(Root);
  TLogBox* b = Box("b", 60, 10, 100, 50);
  TLogBox* off = Box("off", 60, 60, 100, 90);
  TLogBox* hidden = Box("hidden", 110, 10, 150, 50);
  TvxVisualObject* c1 = layer->AddControl("c1");
  layer->AddControl("disabled")->SetEnabled(false);
  TvxVisualObject* c2 = layer->AddControl("c2");
  for (TLogBox* x : {a, b, hidden}) x->SetCanFocused(true);
  hidden->SetVisible(false);
  (void)off;
  // The rig stands first among the top-level objects and is never in the order.
  const auto focus = [&]() -> std::string {
    TdxVisualObject* f = Scene->GetFocused();
    if (!f) return "none";
    if (f == layer) return "layer/" + (layer->Host->Focused ? layer->Host->Focused->Name() : std::string("none"));
    return f->Name();
  };
  const auto tab = [&](bool Back) {
    uint16_t key = 9;
    Scene->KeyDown(key, Back ? TShiftState{ssShift} : TShiftState{});
    EXPECT_EQ(key, 0);
    return focus();
  };
  std::vector<std::string> forward, backward;
  for (int i = 0; i < 5; ++i) forward.push_back(tab(false));
  EXPECT_EQ(forward, (std::vector<std::string>{"a", "layer/c1", "layer/c2", "b", "a"}));
  for (int i = 0; i < 5; ++i) backward.push_back(tab(true));
  EXPECT_EQ(backward, (std::vector<std::string>{"b", "layer/c2", "layer/c1", "a", "b"}));
  (void)c1;
  (void)c2;
}

TEST_F(Scene3DInput, TabMovesBetweenJustTwoObjects_AndStartsAtTheEndsWithoutAFocus) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  TLogBox* b = Box("b", 60, 10, 100, 50);
  a->SetCanFocused(true);
  b->SetCanFocused(true);
  uint16_t key = 9;
  Scene->KeyDown(key, {});
  EXPECT_EQ(Scene->GetFocused(), a);
  Scene->KeyDown(key = 9, {});
  EXPECT_EQ(Scene->GetFocused(), b);
  Scene->KeyDown(key = 9, {});
  EXPECT_EQ(Scene->GetFocused(), a);
  Scene->SetFocused(nullptr);
  Scene->KeyDown(key = 9, {ssShift});
  EXPECT_EQ(Scene->GetFocused(), b);
  // The root takes part when it may be focused; a scene without a root hands Tab to the focused object.
  Take();
  Root->SetCanFocused(true);
  Scene->KeyDown(key = 9, {});
  EXPECT_EQ(Scene->GetFocused(), Root);
  Root->SetLocked(true);  // a locked root is none
  Scene->KeyDown(key = 9, {});
  EXPECT_EQ(key, 9);
  EXPECT_EQ(Take(), (L{"b.unfocus", "root.focus", "root.keydown 9 0"}));
}

class THintBox : public TLogBox {
 public:
  using TLogBox::TLogBox;
  bool HintShow(TdxHintInfo& Info) override {
    if (!Own) return false;
    Info.HintStr = u"own";
    Info.CursorRect = TvxRect{0, 0, 1, 1};
    return true;
  }
  bool Own = false;
};

TEST_F(Scene3DInput, HintsComeFromTheObjectUnderThePointer_WhileItShowsThem) {
  auto* h = new THintBox(Owner.get(), Log);
  h->SetParent(Root);
  h->SetWidth(40);
  h->SetHeight(40);
  h->SetDepth(0);
  h->Position().SetPoint(Point3D(30, 30, 0));
  h->SetHint(u"Hello \u00e9");
  std::u16string text;
  TvxRect area{};
  EXPECT_FALSE(Scene->HintShow(30, 30, text, area));
  h->SetShowHint(true);
  ASSERT_TRUE(Scene->HintShow(30, 35, text, area));
  EXPECT_EQ(text, u"Hello \u00e9");
  EXPECT_EQ(area.Left, 20);
  EXPECT_EQ(area.Top, 25);
  EXPECT_EQ(area.Right, 40);
  EXPECT_EQ(area.Bottom, 45);
  EXPECT_FALSE(Scene->HintShow(150, 80, text, area));
  EXPECT_TRUE(text.empty());
  h->Own = true;
  ASSERT_TRUE(Scene->HintShow(30, 35, text, area));
  EXPECT_EQ(text, u"own");
  EXPECT_EQ(area.Right, 1);
  Scene->SetShowHint(false);
  EXPECT_FALSE(Scene->HintShow(30, 35, text, area));
}

TEST_F(Scene3DInput, AnObjectDraggedAutomaticallyGoesToTheAcceptingObjectUnderThePointer_NeverOntoItself) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  TLogBox* b = Box("b", 60, 10, 100, 50);
  a->SetDragMode(dxDragAutomatic);
  a->AcceptsDrops = true;
  b->AcceptsDrops = true;
  int downs = 0;
  a->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, float, float, TdxVector, TdxVector) { ++downs; };
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(Scene->NativeDragObject(), a);
  Take();
  EXPECT_FALSE(Scene->SceneDragOver(25, 25));  // over itself
  EXPECT_FALSE(Scene->SceneDragOver(70, 20));  // the answer is the previous target's, and there was none
  EXPECT_EQ(Take(), (L{"b.dragenter"}));
  EXPECT_TRUE(Scene->SceneDragOver(75, 25));
  Scene->SceneDragDrop(75, 25);
  EXPECT_EQ(Take(), (L{"b.drop -5,-5"}));
  EXPECT_EQ(b->DroppedSource, a);
  EXPECT_EQ(Scene->NativeDragObject(), nullptr);
  EXPECT_EQ(SceneDragTarget3D(), nullptr);
  // A drag whose pointer is taken away ends with a leave, not a drop.
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  Scene->SceneDragOver(70, 20);
  Scene->CaptureLost();
  EXPECT_EQ(Take(), (L{"a.down -10,-10", "b.dragenter", "b.dragleave"}));
  EXPECT_EQ(Scene->NativeDragObject(), nullptr);
  EXPECT_FALSE(b->IsDragOver());
}

TEST_F(Scene3DInput, ADragSearchStopsAtTheNearestObjectHit_EvenWhenItRefuses) {
  TLogBox* back = Box("back", 10, 10, 90, 90, 10);
  TLogBox* front = Box("front", 10, 10, 90, 90, -10);
  back->AcceptsDrops = true;
  TdxDragObject d;
  float distance = PickStartDistance;
  EXPECT_EQ(Root->FindDragTargetByRay(Point3D(50, 50, 0), dxProjectionScreen, d, distance), nullptr);
  front->AcceptsDrops = true;
  distance = PickStartDistance;
  EXPECT_EQ(Root->FindDragTargetByRay(Point3D(50, 50, 0), dxProjectionScreen, d, distance), front);
  // Drawn later but farther, it is found first and then replaced by the nearer one.
  front->SendToBack();
  front->AcceptsDrops = false;
  distance = PickStartDistance;
  EXPECT_EQ(Root->FindDragTargetByRay(Point3D(50, 50, 0), dxProjectionScreen, d, distance), back);
}

TEST_F(Scene3DInput, FilesDraggedOverTheSceneGoToTheAcceptingTarget_TheDropToTheLastMovesTarget) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  TLogBox* b = Box("b", 60, 10, 100, 50);
  a->AcceptsDrops = true;
  b->AcceptsDrops = true;
  const std::vector<std::u16string> files{u"/tmp/\u00e9t\u00e9.png", u"/tmp/two.jpg"};
  Scene->DragFilesEnter();
  EXPECT_TRUE(Scene->DragFilesWithin(files, 20, 20));
  EXPECT_TRUE(Scene->DragFilesWithin(files, 25, 20));
  EXPECT_TRUE(Scene->DragFilesWithin(files, 70, 20));
  EXPECT_EQ(Take(), (L{"a.dragenter", "a.dragleave", "b.dragenter"}));
  EXPECT_TRUE(b->IsDragOver());
  // The drop lands where the last move found its target.
  EXPECT_TRUE(Scene->DragFilesDrop(files, 20, 20));
  EXPECT_EQ(Take(), (L{"b.drop -60,-10"}));
  EXPECT_EQ(b->Dropped, files);
  EXPECT_EQ(b->DroppedData, files[0]);
  EXPECT_FALSE(b->IsDragOver());
  // Leaving tells the target; a target freed during the drag is forgotten.
  Scene->DragFilesWithin(files, 20, 20);
  Scene->DragFilesLeave();
  EXPECT_EQ(Take(), (L{"a.dragenter", "a.dragleave"}));
  Scene->DragFilesWithin(files, 20, 20);
  a->Free();
  EXPECT_EQ(SceneDragTarget3D(), nullptr);
  EXPECT_FALSE(Scene->DragFilesDrop(files, 20, 20)) << "a drop nothing took was answered as taken";
  // Where nothing takes the files the drag and its drop are refused, so the source shows it.
  b->AcceptsDrops = false;
  EXPECT_FALSE(Scene->DragFilesWithin(files, 70, 20));
  EXPECT_FALSE(Scene->DragFilesWithin(files, 150, 150));
  EXPECT_FALSE(Scene->DragFilesDrop(files, 150, 150));
  for (const std::string& e : Take()) EXPECT_EQ(e.find(".drop"), std::string::npos) << e;
  // Without a root nothing is offered.
  Root->Free();
  EXPECT_FALSE(Scene->DragFilesWithin(files, 20, 20));
}

TEST_F(Scene3DInput, TheActiveControlTakesTheFocusWhenSet_AndTheCursorNameIsStreamed) {
  TLogBox* a = Box("a", 10, 10, 50, 50);
  a->SetCanFocused(true);
  Scene->SetActiveControl(a);
  EXPECT_EQ(Scene->GetFocused(), a);
  a->SetCursor(crHandPoint);
  const TPropInfo* cursor = a->ClassInfo().FindProperty("Cursor");
  ASSERT_NE(cursor, nullptr);
  ASSERT_FALSE(cursor->Idents.empty());
  int64_t value = 0;
  EXPECT_TRUE(cursor->IdentToInt("crHandPoint", value));
  EXPECT_EQ(value, crHandPoint);
  a->Free();
  EXPECT_EQ(Scene->ActiveControl(), nullptr);
  EXPECT_EQ(Scene->GetFocused(), nullptr);
}

// A window's scene whose layout binds its objects' events to its own published methods.
class TEventScene : public Tdx3DScene {
  DECLARE_CLASS(TEventScene, Tdx3DScene)
  static void DescribeClass(TClassBuilder<TEventScene>& c) {
    c.Method("ButtonDown", &TEventScene::ButtonDown);
    c.Method("ButtonClick", &TEventScene::ButtonClick);
    c.Method("ButtonKeyDown", &TEventScene::ButtonKeyDown);
    c.Method("ButtonWheel", &TEventScene::ButtonWheel);
    c.Method("ButtonDragOver", &TEventScene::ButtonDragOver);
    c.Method("ButtonDragDrop", &TEventScene::ButtonDragDrop);
  }

 public:
  using Tdx3DScene::Tdx3DScene;
  void ButtonDown(TPersistent*, TMouseButton, TShiftState, float X, float Y, TdxVector, TdxVector RayDir) {
    Heard.push_back("down " + std::to_string(int(X)) + "," + std::to_string(int(Y)) + (RayDir.W == 0 ? "" : " ?"));
  }
  void ButtonClick(TPersistent* Sender) { Heard.push_back(Sender == SceneRoot() ? "click" : "click?"); }
  void ButtonKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState) {
    Heard.push_back("key " + std::to_string(Key) + " " + std::to_string(int(KeyChar)));
  }
  void ButtonWheel(TPersistent*, TShiftState, int32_t Delta, TdxPoint, bool& Handled) {
    Heard.push_back("wheel " + std::to_string(Delta));
    Handled = true;
  }
  void ButtonDragOver(TPersistent*, const TdxDragObject& Data, TdxPoint, bool& Accept) { Accept = !Data.Files.empty(); }
  void ButtonDragDrop(TPersistent*, const TdxDragObject& Data, TdxPoint) {
    Heard.push_back("drop " + Utf16ToUtf8(Data.Files.at(0)));
  }
  std::vector<std::string> Heard;
};

const TClassInfo& TEventScene::StaticClassInfo() { return ClassInfoOf<TEventScene>("TEventScene"); }

// An object that publishes whether it may take the focus, as layers do.
class TFocusBox : public TdxVisualObject {
  DECLARE_CLASS(TFocusBox, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TFocusBox>& c) {
    c.Property("CanFocused", &TFocusBox::CanFocused, &TFocusBox::SetCanFocused).Default(false);
  }

 public:
  using TdxVisualObject::TdxVisualObject;
};

const TClassInfo& TFocusBox::StaticClassInfo() { return ClassInfoOf<TFocusBox>("TFocusBox"); }

TEST_F(Scene3DInput, ALayoutBindsTheObjectsInputEventsToItsWindowsMethods) {
  const std::string text =
      "object S: TEventScene\n"
      "  ActiveControl = Field\n"
      "  object Field: TFocusBox\n"
      "    HitTest = False\n"
      "    CanFocused = True\n"
      "  end\n"
      "  object Button: TdxProxyObject\n"
      "    Cursor = crHandPoint\n"
      "    Width = 4\n"
      "    Height = 4\n"
      "    Depth = 4\n"
      "    OnClick = ButtonClick\n"
      "    OnMouseDown = ButtonDown\n"
      "    OnMouseWheel = ButtonWheel\n"
      "    OnKeyDown = ButtonKeyDown\n"
      "    OnDragOver = ButtonDragOver\n"
      "    OnDragDrop = ButtonDragDrop\n"
      "  end\n"
      "end\n";
  TMemoryStream in, binary;
  in.WriteBuffer(text.data(), text.size());
  in.SetPosition(0);
  ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  RegisterClass(TFocusBox::StaticClassInfo());
  auto* s = new TEventScene(Owner.get());
  ReadComponentBinary(binary, *s);
  // The active control took the focus once it was read.
  ASSERT_NE(s->GetFocused(), nullptr);
  EXPECT_EQ(s->GetFocused()->Name(), "Field");
  s->Resize(200, 100);
  s->CreateWnd();
  s->RenderScene();
  TdxVisualObject* button = s->SceneRoot();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Cursor(), crHandPoint);
  button->SetCanFocused(true);
  // The box sits at the origin the rig looks at: the middle of the control.
  s->MouseMove({}, 100, 50);
  s->MouseDown(mbLeft, {ssLeft}, 100, 50);
  s->MouseUp(mbLeft, {}, 100, 50);
  EXPECT_TRUE(s->MouseWheel({}, 120));
  uint16_t key = 'Q';
  button->SetFocus();
  s->KeyDown(key, {});
  s->DragFilesWithin({u"/tmp/a.png"}, 100, 50);
  s->DragFilesDrop({u"/tmp/a.png"}, 100, 50);
  EXPECT_EQ(s->Heard,
            (std::vector<std::string>{"down 100,50", "click", "wheel 120", "key 81 0", "drop /tmp/a.png"}));
  // The stream writes them back by name.
  TMemoryStream binary2, text2;
  WriteComponentBinary(binary2, *s);
  binary2.SetPosition(0);
  ObjectBinaryToText(binary2, text2);
  EXPECT_NE(text2.AsString().find("OnDragDrop = ButtonDragDrop"), std::string::npos) << text2.AsString();
  EXPECT_NE(text2.AsString().find("Cursor = crHandPoint"), std::string::npos) << text2.AsString();
}

// Each event once more, with a handler that frees the object it reached: nothing touches it afterwards.
TEST_F(Scene3DInput, AHandlerThatFreesItsObjectEndsEachDispatchCleanly) {
  struct TCase {
    const char* Step;
    std::function<void(Scene3DInput&)> Before;
    std::function<void(Scene3DInput&)> Act;
  };
  const auto press = [](Scene3DInput& T) { T.Scene->MouseDown(mbLeft, {ssLeft}, 20, 20); };
  const auto hover = [](Scene3DInput& T) { T.Scene->MouseMove({}, 20, 20); };
  const TCase cases[] = {
      {"down", nullptr, press},
      {"down", nullptr, [](Scene3DInput& T) { T.Scene->MouseDown(mbRight, {ssRight}, 20, 20); }},
      {"enter", nullptr, hover},
      {"move", nullptr, hover},
      {"leave", hover, [](Scene3DInput& T) { T.Scene->MouseMove({}, 150, 80); }},
      {"up", hover, [](Scene3DInput& T) { T.Click(20, 20); }},
      {"click", hover, [](Scene3DInput& T) { T.Click(20, 20); }},
      {"dblclick", hover, [](Scene3DInput& T) { T.Click(20, 20, {ssDouble}); }},
      {"wheel", hover, [](Scene3DInput& T) { T.Scene->MouseWheel({}, 120); }},
      {"focus", nullptr, press},
      {"keydown", press,
       [](Scene3DInput& T) {
         std::string a = "a";
         T.Scene->UTF8KeyPress(a);
       }},
      {"keyup", press,
       [](Scene3DInput& T) {
         uint16_t k = 'A';
         T.Scene->KeyUp(k, {});
       }},
      {"unfocus", press,
       [](Scene3DInput& T) {
         uint16_t k = 9;
         T.Scene->KeyDown(k, {});
       }},
      {"dragenter", nullptr, [](Scene3DInput& T) { T.Scene->DragFilesWithin({u"/x"}, 20, 20); }},
      {"dragover", nullptr, [](Scene3DInput& T) { T.Scene->DragFilesWithin({u"/x"}, 20, 20); }},
      {"dragleave", [](Scene3DInput& T) { T.Scene->DragFilesWithin({u"/x"}, 20, 20); },
       [](Scene3DInput& T) { T.Scene->DragFilesWithin({u"/x"}, 150, 80); }},
      {"drop", [](Scene3DInput& T) { T.Scene->DragFilesWithin({u"/x"}, 20, 20); },
       [](Scene3DInput& T) { T.Scene->DragFilesDrop({u"/x"}, 20, 20); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    TearDown();
    SetUp();
    TLogBox* a = Box("a", 10, 10, 50, 50);
    TLogBox* b = Box("b", 60, 10, 100, 50);
    for (TLogBox* x : {a, b}) {
      x->SetCanFocused(true);
      x->SetAutoCapture(true);
      x->AcceptsDrops = true;
      x->SetPopupMenu(new TRecordingMenu(Owner.get()));
    }
    if (c.Before) c.Before(*this);
    const TWeak<TdxVisualObject> alive(a);
    a->HookAt = c.Step;
    a->Hook = [](TLogBox* Self) { Self->Free(); };
    c.Act(*this);
    EXPECT_FALSE(alive);
    EXPECT_NE(Scene->GetCaptured(), a);
    EXPECT_EQ(Scene->GetHovered(), nullptr);
    EXPECT_NE(Scene->GetFocused(), a);
    EXPECT_EQ(SceneDragTarget3D(), nullptr);
    // The scene goes on working.
    Scene->MouseMove({}, 70, 20);
    Click(70, 20);
  }
}

TEST_F(Scene3DInput, ASceneFreedByItsOwnMouseHandlerTouchesNothingMore) {
  Box("a", 10, 10, 50, 50);
  Scene->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState, int32_t, int32_t) { Scene->Free(); };
  Scene->MouseDown(mbLeft, {ssLeft}, 20, 20);
  EXPECT_EQ(Take(), L{});
}

}  // namespace
