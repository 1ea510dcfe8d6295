/*
 * Drives visual objects through simulated input and checks hit testing, clicks, hover, focus,
 * popup menus, keys, the wheel and drags. The scene turns root coordinates into calls on the
 * object under the pointer or the one holding the capture, and probe objects append what reaches
 * them to the fixture's log. Tests compare that log whole, so the order of entries and the absence
 * of others count as much as their text. Objects live on the heap under a root in the scene, and
 * the fixture frees them and checks that none is left. Since a handler may free its own sender,
 * the scene uses weak references where it goes on with an object after a call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestScene.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

using TLog = std::vector<std::string>;

// Routes pointer events as a window host does: presses to the object under the pointer, moves and releases to
// the captured object when there is one, hover changes on moves; the focus moves through KillFocus and
// EnterFocus. Screen coordinates are host coordinates moved by (1000, 500).
class TInputScene : public TTestScene {
 public:
  using TTestScene::TTestScene;

  // Last pointer position in root coordinates. Press and Move set it before they call any object,
  // so a handler that asks the scene for the pointer sees the current event; Release takes no
  // position and reuses it.
  TvxPoint MousePos{0, 0};
  // Weak because an enter or leave handler may free the hovered object; the reference then reads
  // as null instead of dangling.
  TWeak<TvxVisualObject> Hovered;

  // Asks the first root alone, so a test that builds several roots in turn must remove each one
  // before adding the next. Null means no root, or nothing that can be hit at the point.
  TvxVisualObject* Hit(float X, float Y) {
    if (Roots.empty() || !Roots.front()->GetVisual()) return nullptr;
    return Roots.front()->GetVisual()->ObjectAtPoint(X, Y);
  }
  void Press(TMouseButton Button, float X, float Y, TShiftState Shift = {}) {
    MousePos = {X, Y};
    if (TvxVisualObject* o = Hit(X, Y)) {
      // The local point is computed before the call, as MouseDown may free the object; nothing
      // touches it afterwards.
      const TvxPoint p = o->AbsoluteToLocal(MousePos);
      o->MouseDown(Button, Shift, p.X, p.Y);
    }
  }
  void Move(float X, float Y) {
    MousePos = {X, Y};
    // A captured object gets the move wherever the pointer is, and hover is left alone meanwhile:
    // no enter or leave is sent during a captured drag.
    TvxVisualObject* o = Captured;
    if (!o) {
      o = Hit(X, Y);
      if (o != Hovered.Get()) {
        if (TvxVisualObject* old = Hovered.Get()) old->MouseLeave();
        // Recorded before MouseEnter runs, so that the weak reference can tell afterwards whether
        // the object survived its own enter handler.
        Hovered.Reset(o);
        if (o) o->MouseEnter();
        // Reads back null if the enter handler freed the object, and the move below is then
        // skipped.
        o = Hovered.Get();
      }
    }
    if (o) {
      const TvxPoint p = o->AbsoluteToLocal(MousePos);
      o->MouseMove({}, p.X, p.Y, 0, 0);
    }
  }
  void Release(TMouseButton Button, TShiftState Shift = {}) {
    // Without a capture the release goes to whatever lies under the last position now, which need
    // not be the object that was pressed. If a press handler freed that object, this finds the
    // next one below, or nothing.
    TvxVisualObject* o = Captured ? Captured : Hit(MousePos.X, MousePos.Y);
    if (o) {
      const TvxPoint p = o->AbsoluteToLocal(MousePos);
      o->MouseUp(Button, Shift, p.X, p.Y);
    }
  }
  void SetFocused(TvxVisualObject* Value) override {
    if (Value == Focused) return;
    // Both ends are held weakly because KillFocus and EnterFocus run code that may free either
    // object.
    TWeak<TvxVisualObject> old(Focused), next(Value);
    // Nothing is focused while the old object is told, so code run by KillFocus does not find it
    // still in place.
    Focused = nullptr;
    if (old) old->KillFocus();
    // Taken from the weak reference, not from Value: if KillFocus freed the next object, the focus
    // ends up null.
    Focused = next.Get();
    if (next) next->EnterFocus();
  }
  TvxPoint GetMousePos() override { return MousePos; }
  // The offset differs in x and y, so a test can tell a screen point from a root point and notice
  // swapped axes.
  TvxPoint LocalToScreen(const TvxPoint& P) override { return {P.X + 1000, P.Y + 500}; }
};

// Logs every input operation and handler it sees, under its tag.
class TProbe : public TvxVisualObject {
 public:
  // The handlers are ordinary public members, so a test can replace one; that event then no longer
  // reaches the log.
  TProbe(TComponent* AOwner, TLog* ALog, std::string ATag) : TvxVisualObject(AOwner), Log(ALog), Tag(std::move(ATag)) {
    OnMouseDown = [this](TPersistent*, TMouseButton B, TShiftState, float X, float Y) {
      Say("down " + std::to_string(B) + " " + Num(X) + "," + Num(Y));
    };
    OnMouseMove = [this](TPersistent*, TShiftState, float X, float Y, float, float) {
      Say("move " + Num(X) + "," + Num(Y));
    };
    OnMouseUp = [this](TPersistent*, TMouseButton, TShiftState, float X, float Y) {
      Say("up " + Num(X) + "," + Num(Y));
    };
    OnClick = [this](TPersistent*) { Say("click"); };
    OnDblClick = [this](TPersistent*) { Say("dblclick"); };
    OnMouseEnter = [this](TPersistent*) { Say("enter"); };
    OnMouseLeave = [this](TPersistent*) { Say("leave"); };
  }
  // With a null log Say does nothing, which gives a silent probe.
  explicit TProbe(TComponent* AOwner) : TProbe(AOwner, nullptr, "") {}

  void EnterFocus() override {
    // Logged before the base call, because that call tells the ancestors and may end with this
    // object freed.
    Say("enter focus");
    TvxVisualObject::EnterFocus();
  }
  void KillFocus() override {
    Say("kill focus");
    TvxVisualObject::KillFocus();
  }
  void ChildFocused(TvxVisualObject* AObject) override {
    auto* p = dynamic_cast<TProbe*>(AObject);
    // A focused object that is not a probe is logged as "?". The base method is not called here.
    Say("child focused " + (p ? p->Tag : std::string("?")));
    // Run from a copy: the hook may free this probe.
    if (auto hook = ChildFocusedHook) hook();
  }
  void DialogKey(uint16_t& Key, TShiftState Shift) override {
    Say("dialog key " + std::to_string(Key));
    // The key is zeroed before the base call, so the base already sees it as taken and does not
    // offer it to the children.
    if (TakesKey) Key = 0;
    TvxVisualObject::DialogKey(Key, Shift);
  }
  // Lets a test turn a plain object into a control; hit testing treats a disabled control
  // differently from a disabled plain object.
  bool IsControl() const override { return Control; }

  void Say(const std::string& S) {
    if (Log) Log->push_back(Tag + ": " + S);
  }
  // Tenths as a whole number, to keep float formatting out of the expected logs: 10 becomes "100"
  // and 10.5 becomes "105". Further digits are cut off, not rounded.
  static std::string Num(float V) { return std::to_string(static_cast<int>(V * 10)); }

  TLog* Log;
  std::string Tag;
  bool TakesKey = false;
  bool Control = false;
  std::function<void()> ChildFocusedHook;
};

// Hears the triggers, as an animation child does.
class TTriggerLog : public TvxObject, public IvxAnimationNode {
 public:
  TTriggerLog(TComponent* AOwner, TLog* ALog) : TvxObject(AOwner), Log(ALog) {}
  explicit TTriggerLog(TComponent* AOwner) : TTriggerLog(AOwner, nullptr) {}
  void Start() override {}
  void Stop() override {}
  // Logs the trigger's name without its value, so switching a state on and switching it off give
  // the same line.
  void StartTrigger(TvxObject*, const std::string& T) override {
    if (Log) Log->push_back("trigger " + T);
  }
  bool Running() const override { return false; }
  // Returns a reference, so the string has to be a member; it stays empty here.
  const std::string& Trigger() const override { return FTrigger; }
  TLog* Log;
  std::string FTrigger;
};

// Records where it would open instead of showing anything. Popup takes whole pixels, so the caller
// has already rounded the point.
class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override { Shown.push_back({X, Y}); }
  std::vector<std::pair<int, int>> Shown;
};

// Owns the scene, and with it the objects parented below its roots. Whatever a test creates
// outside that tree must go into Loose or be freed by the test, or the count at the end fails.
struct InputTest : ::testing::Test {
  ~InputTest() override {
    // Freed in the destructor's body, while Log still exists: probes hold a pointer to it and may
    // still write during teardown.
    Scene->Free();
    for (TComponent* c : Loose) c->Free();
    EXPECT_EQ(ObjectListCount(), 0) << "a test left live objects";
  }

  // A 200 x 200 root that is never hit itself.
  TvxVisualObject* Root() {
    auto* o = new TvxVisualObject(nullptr);
    o->SetBounds(0, 0, 200, 200);
    // Keeps empty space empty: a point beside the probes hits nothing instead of the root.
    o->SetHitTest(false);
    Scene->AddObject(o);
    return o;
  }
  // Place gives edges in the parent's coordinates, while SetBounds wants a size: {10, 10, 60, 60}
  // makes an object 50 wide and 50 high at (10, 10).
  TProbe* Probe(TvxObject* Parent, const std::string& Tag, const TvxRect& Place) {
    auto* p = new TProbe(nullptr, &Log, Tag);
    p->SetBounds(Place.Left, Place.Top, Place.Right - Place.Left, Place.Bottom - Place.Top);
    p->SetParent(Parent);
    return p;
  }

  TInputScene* Scene = new TInputScene(nullptr);
  // Components without a parent in the scene. A test that frees one itself must take it out first,
  // or it is freed twice.
  std::vector<TComponent*> Loose;
  TLog Log;
};

// "none" for null and "other" for an object that is no probe, so a failed comparison shows which
// of the two was hit.
std::string TagOf(TvxVisualObject* O) {
  auto* p = dynamic_cast<TProbe*>(O);
  return O ? (p ? p->Tag : "other") : "none";
}

}  // namespace

// Every case builds its own tree, and At is in root coordinates. Children are placed relative to
// their parent: one at (10, 10) in a parent at (10, 10) starts at (20, 20).
TEST_F(InputTest, ObjectAtPoint_FindsTheTopmostHitChild_ByTheirRules) {
  struct TCase {
    const char* Name;
    std::function<void(InputTest&, TvxVisualObject* Root)> Build;
    TvxPoint At;
    const char* Expected;
  };
  const TCase cases[] = {
      {"inside a child",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "a", {10, 10, 60, 60});
       },
       {30, 30},
       "a"},
      {"on a child's edge: strictly inside only",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "a", {10, 10, 60, 60});
       },
       {10, 30},
       "none"},
      {"the later of two overlapping children is on top",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "a", {10, 10, 60, 60});
         // The overlap runs from 40 to 60 both ways, so (50, 50) lies in both and the order alone
         // decides.
         t.Probe(r, "b", {40, 40, 90, 90});
       },
       {50, 50},
       "b"},
      {"an invisible child is passed over",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "a", {10, 10, 60, 60});
         t.Probe(r, "b", {10, 10, 60, 60})->SetVisible(false);
       },
       {30, 30},
       "a"},
      {"a child is found under a parent that is not hit itself, and that parent never is",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* p = t.Probe(r, "p", {10, 10, 110, 110});
         p->SetHitTest(false);
         t.Probe(p, "c", {10, 10, 30, 30});
       },
       {25, 25},
       "c"},
      {"...and beside the child the point falls through",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* p = t.Probe(r, "p", {10, 10, 110, 110});
         p->SetHitTest(false);
         t.Probe(p, "c", {10, 10, 30, 30});
       },
       {80, 80},
       "none"},
      {"a child through a turned parent",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* p = t.Probe(r, "p", {50, 50, 150, 100});
         p->SetRotateAngle(90);  // about its centre (100, 75): now spans x 75..125, y 25..125
         // The child's centre (5, 5) lies (-45, -20) from the parent's centre (50, 25). The
         // quarter turn takes that to (20, -45), which is (120, 30) in the root.
         t.Probe(p, "c", {0, 0, 10, 10});
       },
       {120, 30},
       "c"},
      {"a disabled control and what it holds cannot be hit",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* b = t.Probe(r, "button", {10, 10, 110, 110});
         b->Control = true;
         b->SetEnabled(false);
         // The caption itself is enabled and spans 20 to 40, so it would be hit at (25, 25) if the
         // disabled button did not shut out its whole subtree.
         t.Probe(b, "caption", {10, 10, 30, 30});
       },
       {25, 25},
       "none"},
      {"a disabled plain object can be hit",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "a", {10, 10, 60, 60})->SetEnabled(false);
       },
       {30, 30},
       "a"},
      {"an enabled control can be hit",
       [](InputTest& t, TvxVisualObject* r) {
         t.Probe(r, "button", {10, 10, 60, 60})->Control = true;
       },
       {30, 30},
       "button"},
      {"a child outside a clipping parent cannot be hit",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* p = t.Probe(r, "p", {10, 10, 60, 60});
         p->SetHitTest(false);
         p->SetClipChildren(true);
         // In the root the child spans x 70 to 100 and the parent ends at 60, so the point is
         // inside the child but outside the clip.
         t.Probe(p, "c", {60, 0, 90, 30});
       },
       {85, 20},
       "none"},
      {"...and can without clipping",
       [](InputTest& t, TvxVisualObject* r) {
         TProbe* p = t.Probe(r, "p", {10, 10, 60, 60});
         p->SetHitTest(false);
         t.Probe(p, "c", {60, 0, 90, 30});
       },
       {85, 20},
       "c"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxVisualObject* r = Root();
    c.Build(*this, r);
    EXPECT_EQ(TagOf(r->ObjectAtPoint(c.At.X, c.At.Y)), c.Expected);
    // Taken out before it is freed, so the next case's root becomes the first one in the scene.
    Scene->RemoveObject(r);
    r->Free();
  }
}

TEST_F(InputTest, PressMoveRelease_WithCapture_FollowsThePointerOutAndClicksOnlyInsideWithItsEdges) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  // Makes the press take the capture; the scene then sends moves and the release here even from
  // outside.
  a->SetAutoCapture(true);

  Scene->Press(mbLeft, 20, 20);
  EXPECT_EQ(Scene->Captured, a);
  EXPECT_TRUE(a->ClickPressed());
  // Logged in the object's own coordinates: 150 less its left edge at 10 is 140, printed as 1400.
  Scene->Move(150, 150);
  Scene->Release(mbLeft);
  EXPECT_EQ(Scene->Captured, nullptr);
  EXPECT_FALSE(a->ClickPressed());
  // Released far outside: no click.
  EXPECT_EQ(Log, (TLog{"a: down 0 100,100", "a: move 1400,1400", "a: up 1400,1400"}));

  Log.clear();
  Scene->Press(mbLeft, 20, 20);
  Scene->Move(60, 60);  // the far corner: outside for the hit test, inside for the click
  // The local point (50, 50) equals the object's size. Hit testing excludes that edge and the
  // click test includes it, so the release still clicks.
  EXPECT_EQ(Scene->Hit(60, 60), nullptr);
  Scene->Release(mbLeft);
  EXPECT_EQ(Log, (TLog{"a: down 0 100,100", "a: move 500,500", "a: up 500,500", "a: click"}));
}

TEST_F(InputTest, Hover_RunsTheTriggersBeforeTheHandlers_AndLeavesBeforeEntering) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  Probe(r, "b", {100, 10, 150, 60});
  (new TTriggerLog(nullptr, &Log))->SetParent(a);

  Scene->Move(20, 20);
  EXPECT_TRUE(a->IsMouseOver());
  Scene->Move(120, 20);
  EXPECT_FALSE(a->IsMouseOver());
  // The trigger listener hangs from a alone, so b's enter shows no trigger line. After leaving, a
  // gets no further move.
  EXPECT_EQ(Log, (TLog{"trigger IsMouseOver", "a: enter", "a: move 100,100", "trigger IsMouseOver", "a: leave",
                       "b: enter", "b: move 200,100"}));
}

TEST_F(InputTest, DoubleClick_GivesOneClickThenADoubleClick_AndNoSecondClick) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  Scene->Press(mbLeft, 20, 20);
  Scene->Release(mbLeft);
  // The host marks the second press of a pair with ssDouble. The double click fires during that
  // press, after the down handler, and the release that follows adds no click.
  Scene->Press(mbLeft, 20, 20, {ssLeft, ssDouble});
  EXPECT_TRUE(a->DblClickPressed());
  Scene->Release(mbLeft);
  EXPECT_FALSE(a->DblClickPressed());
  EXPECT_EQ(Log, (TLog{"a: down 0 100,100", "a: up 100,100", "a: click", "a: down 0 100,100", "a: dblclick",
                       "a: up 100,100"}));
  // A middle press makes no click.
  Log.clear();
  Scene->Press(mbMiddle, 20, 20);
  Scene->Release(mbMiddle);
  EXPECT_EQ(Log, (TLog{"a: down 2 100,100", "a: up 100,100"}));
}

TEST_F(InputTest, APress_MovesTheFocus_TellingTheAncestorsAndRunningTheFocusTriggers) {
  TvxVisualObject* r = Root();
  TProbe* panel = Probe(r, "panel", {0, 0, 200, 200});
  panel->SetHitTest(false);
  TProbe* a = Probe(panel, "a", {10, 10, 60, 60});
  TProbe* b = Probe(panel, "b", {100, 10, 150, 60});
  TProbe* plain = Probe(panel, "plain", {10, 100, 60, 150});
  a->SetCanFocused(true);
  b->SetCanFocused(true);
  (new TTriggerLog(nullptr, &Log))->SetParent(a);

  // Drops the repaints caused by building the tree, so the last rect seen below comes from the
  // press.
  Scene->UpdateRects.clear();
  Scene->Press(mbLeft, 20, 20);
  EXPECT_TRUE(a->IsFocused());
  EXPECT_EQ(Scene->Focused, a);
  // A focused object repaints the 5 wider area it draws its focus in.
  ASSERT_FALSE(Scene->UpdateRects.empty());
  EXPECT_EQ(Scene->UpdateRects.back(), (TvxRect{5, 5, 65, 65}));
  Scene->Release(mbLeft);

  Scene->Press(mbLeft, 120, 20);
  EXPECT_FALSE(a->IsFocused());
  EXPECT_TRUE(b->IsFocused());
  // Pressing an object that takes no focus leaves it where it is.
  Scene->Press(mbLeft, 20, 120);
  EXPECT_TRUE(b->IsFocused());
  EXPECT_FALSE(plain->IsFocused());
  // The focus moves before the press handler runs: old object out, new one in, ancestors told,
  // triggers, then "down". The panel is told although it cannot be hit, and b has no trigger
  // listener.
  EXPECT_EQ(Log, (TLog{"a: enter focus", "panel: child focused a", "trigger IsFocused", "a: down 0 100,100",
                       "a: up 100,100", "a: click", "a: kill focus", "trigger IsFocused", "b: enter focus",
                       "panel: child focused b", "b: down 0 200,100", "plain: down 0 100,200"}));

  // Without the focus effect no triggers run.
  Log.clear();
  a->SetDisableFocusEffect(true);
  Scene->Press(mbLeft, 20, 20);
  EXPECT_EQ(Log, (TLog{"b: kill focus", "a: enter focus", "panel: child focused a", "a: down 0 100,100"}));
}

TEST_F(InputTest, ARightPress_FocusesAndOpensTheMenuAtTheScreenPoint_AndNeverClicks) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  a->SetCanFocused(true);
  auto* menu = new TRecordingMenu(nullptr);
  // The menu has neither owner nor parent, so the fixture has to free it.
  Loose.push_back(menu);
  a->SetPopupMenu(menu);

  // Screen point (1020.5, 531.5): halves go to the even pixel.
  Scene->Press(mbRight, 20.5f, 31.5f);
  EXPECT_TRUE(a->IsFocused());
  // Ties go to the even neighbour: 1020.5 drops to 1020 while 531.5 rises to 532. Rounding halves
  // up would give 1021.
  EXPECT_EQ(menu->Shown, (std::vector<std::pair<int, int>>{{1020, 532}}));
  EXPECT_EQ(menu->PopupComponent(), a);
  EXPECT_FALSE(a->ClickPressed());
  Scene->Release(mbRight);
  EXPECT_EQ(Log, (TLog{"a: enter focus", "a: down 1 105,215", "a: up 105,215"}));

  // The context-menu key opens it at the object's centre and is not passed on.
  bool keyHandler = false;
  a->OnKeyDown = [&](uint16_t&, char16_t&, TShiftState) { keyHandler = true; };
  uint16_t key = 93;
  char16_t ch = 0;
  a->KeyDown(key, ch, {});
  // The object spans 10 to 60, so its centre is (35, 35), and the screen offset makes that (1035,
  // 535).
  EXPECT_EQ(menu->Shown.back(), (std::pair<int, int>{1035, 535}));
  EXPECT_FALSE(keyHandler);
  // Set afresh because KeyDown takes the key by reference and may have changed it.
  key = 65;
  a->KeyDown(key, ch, {});
  EXPECT_TRUE(keyHandler);

  // A freed menu is forgotten.
  Loose.clear();
  menu->Free();
  EXPECT_EQ(a->PopupMenu(), nullptr);
  // Carries no expectation: it passes if a right press works without the freed menu.
  Scene->Press(mbRight, 20, 20);
}

TEST_F(InputTest, DialogKey_IsOfferedToVisibleEnabledChildrenUntilOneTakesIt) {
  TvxVisualObject* r = Root();
  Probe(r, "hidden", {0, 0, 10, 10})->SetVisible(false);
  Probe(r, "disabled", {0, 0, 10, 10})->SetEnabled(false);
  TProbe* first = Probe(r, "first", {0, 0, 10, 10});
  Probe(first, "inner", {0, 0, 10, 10});
  Probe(r, "second", {0, 0, 10, 10})->TakesKey = true;
  Probe(r, "third", {0, 0, 10, 10});
  uint16_t key = 27;
  r->DialogKey(key, {});
  EXPECT_EQ(key, 0);
  // The offer goes depth first, with first's child asked before first's sibling. Once second sets
  // the key to 0, third is not asked.
  EXPECT_EQ(Log, (TLog{"first: dialog key 27", "inner: dialog key 27", "second: dialog key 27"}));
}

TEST_F(InputTest, MouseWheel_PassesTheHostsPointerPosition_AndTheHandlersAnswer) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  TvxPoint seen{};
  int32_t delta = 0;
  a->OnMouseWheel = [&](TPersistent*, TShiftState, int32_t D, TvxPoint P, bool& Handled) {
    seen = P;
    delta = D;
    Handled = true;
  };
  Scene->Move(30, 40);
  bool handled = false;
  a->MouseWheel({}, -120, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(delta, -120);
  // The call carries no position, so the object asks the scene. The handler gets the point as the
  // scene gave it, not the local (20, 30).
  EXPECT_EQ(seen, (TvxPoint{30, 40}));
}

TEST_F(InputTest, FindDragTarget_AnswersTheInnermostAcceptingObject_AskingParentsOnlyWhenNoChildTook) {
  TvxVisualObject* r = Root();
  TProbe* panel = Probe(r, "panel", {10, 10, 110, 110});
  TProbe* item = Probe(panel, "item", {10, 10, 40, 40});
  TLog asked;
  // The pointer is captured by value, since the loop variable is gone by the time the handlers
  // run.
  for (TProbe* p : {panel, item})
    p->OnDragOver = [&asked, p](TPersistent*, const TvxDragObject& D, TvxPoint, bool& Accept) {
      asked.push_back(p->Tag);
      Accept = D.Files.size() == 1;
    };
  TvxDragObject files;
  files.Files = {u"/tmp/a.png"};

  EXPECT_EQ(r->FindDragTarget({30, 30}, files), item);
  EXPECT_EQ(asked, (TLog{"item"}));
  asked.clear();
  // Outside the item it is still asked, then its parent takes the drag.
  EXPECT_EQ(r->FindDragTarget({90, 90}, files), panel);
  EXPECT_EQ(asked, (TLog{"item", "panel"}));
  asked.clear();
  TvxDragObject two;
  two.Files = {u"/a", u"/b"};
  // Two files make both handlers refuse, so the search ends with null.
  EXPECT_EQ(r->FindDragTarget({30, 30}, two), nullptr);
  EXPECT_EQ(asked, (TLog{"item", "panel"}));
}

TEST_F(InputTest, DragEnterDropAndLeave_MarkTheObjectRepaintAndRunTheirTriggersBeforeTheHandler) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  (new TTriggerLog(nullptr, &Log))->SetParent(a);
  a->OnDragEnter = [&](TPersistent*, const TvxDragObject&, TvxPoint P) {
    // The suffix shows the mark as the handler sees it: already set on enter, already cleared on
    // drop.
    Log.push_back("drag enter " + PointToString(P) + (a->IsDragOver() ? " over" : ""));
  };
  a->OnDragDrop = [&](TPersistent*, const TvxDragObject& D, TvxPoint) {
    Log.push_back("drop " + std::to_string(D.Files.size()) + (a->IsDragOver() ? " over" : ""));
  };
  a->OnDragLeave = [&](TPersistent*) { Log.push_back("drag leave"); };
  TvxDragObject d;
  d.Files = {u"/x"};
  // Each step repaints the object, so the highlight appears and goes.
  auto repainted = [&](const std::function<void()>& Step) {
    Scene->UpdateRects.clear();
    Step();
    // Compares the last rect, which must be the object's own bounds exactly.
    return !Scene->UpdateRects.empty() && Scene->UpdateRects.back() == TvxRect{10, 10, 60, 60};
  };
  EXPECT_TRUE(repainted([&] { a->DragEnter(d, {20, 20}); }));
  EXPECT_TRUE(a->IsDragOver());
  EXPECT_TRUE(repainted([&] { a->DragDrop(d, {20, 20}); }));
  EXPECT_FALSE(a->IsDragOver());
  // Entered again because the drop ended the first drag, and leaving needs a mark to clear.
  a->DragEnter(d, {20, 20});
  EXPECT_TRUE(repainted([&] { a->DragLeave(); }));
  EXPECT_FALSE(a->IsDragOver());
  EXPECT_EQ(Log, (TLog{"trigger IsDragOver", "drag enter (20,20) over", "trigger IsDragOver", "drop 1",
                       "trigger IsDragOver", "drag enter (20,20) over", "trigger IsDragOver", "drag leave"}));
}

TEST_F(InputTest, AutomaticDrag_StartsThroughTheHost) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  a->BeginAutoDrag();
  EXPECT_EQ(Scene->Calls.back(), "BeginNativeDrag");
}

// Each handler frees the object that fired it, as a close or delete button does; the sanitizer sees any touch of
// the freed object after it.
TEST_F(InputTest, AHandlerThatFreesItsSender_EndsTheOperationWithoutTouchingIt) {
  struct TCase {
    const char* Name;
    std::function<void(TProbe*)> Arm;
    std::function<void(InputTest&, TProbe*)> Run;
  };
  // The parameter pack lets one lambda fit every handler signature. The closure is stored in the
  // object it frees, so nothing may follow Free inside it.
  auto freeSelf = [](TProbe* p) { return [p](auto&&...) { p->Free(); }; };
  const TCase cases[] = {
      {"click", [&](TProbe* p) { p->OnClick = freeSelf(p); },
       [](InputTest& t, TProbe*) {
         t.Scene->Press(mbLeft, 20, 20);
         // When a case's press has already freed the object, a release at the same point finds
         // nothing, as the root cannot be hit.
         t.Scene->Release(mbLeft);
       }},
      {"double click", [&](TProbe* p) { p->OnDblClick = freeSelf(p); },
       [](InputTest& t, TProbe*) {
         t.Scene->Press(mbLeft, 20, 20, {ssDouble});
         t.Scene->Release(mbLeft);
       }},
      {"press", [&](TProbe* p) { p->OnMouseDown = freeSelf(p); },
       [](InputTest& t, TProbe*) { t.Scene->Press(mbLeft, 20, 20); }},
      {"right press", [&](TProbe* p) { p->OnMouseDown = freeSelf(p); },
       [](InputTest& t, TProbe*) { t.Scene->Press(mbRight, 20, 20); }},
      {"release", [&](TProbe* p) { p->OnMouseUp = freeSelf(p); },
       [](InputTest& t, TProbe*) {
         t.Scene->Press(mbLeft, 20, 20);
         t.Scene->Release(mbLeft);
       }},
      {"hover", [&](TProbe* p) { p->OnMouseEnter = freeSelf(p); },
       [](InputTest& t, TProbe*) { t.Scene->Move(20, 20); }},
      {"leave", [&](TProbe* p) { p->OnMouseLeave = freeSelf(p); },
       [](InputTest& t, TProbe*) {
         t.Scene->Move(20, 20);
         t.Scene->Move(150, 150);
       }},
      {"drag over", [&](TProbe* p) { p->OnDragOver = freeSelf(p); },
       [](InputTest& t, TProbe*) {
         // The handler never sets its accept flag, and its object is gone when it returns, so the
         // search must come back empty.
         EXPECT_EQ(t.Scene->Roots.front()->GetVisual()->FindDragTarget({20, 20}, TvxDragObject{}), nullptr);
       }},
      {"drop", [&](TProbe* p) { p->OnDragDrop = freeSelf(p); },
       [](InputTest&, TProbe* p) {
         p->DragDrop(TvxDragObject{}, {20, 20});
       }},
      {"an ancestor told of the focus frees the focused child with itself",
       [&](TProbe* p) {
         // A silent child that takes the press and the focus. Telling its ancestor then frees
         // both, while the child's EnterFocus is still running.
         auto* inner = new TProbe(nullptr);
         inner->SetCanFocused(true);
         inner->SetParent(p);
         p->ChildFocusedHook = [p] { p->Free(); };
       },
       [](InputTest& t, TProbe*) { t.Scene->Press(mbLeft, 20, 20); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxVisualObject* r = Root();
    TProbe* a = Probe(r, "a", {10, 10, 60, 60});
    a->SetAutoCapture(true);
    // Reads as false once the object is freed. Without this check, a case whose handler never ran
    // would pass unnoticed.
    TWeak<TvxVisualObject> alive(a);
    c.Arm(a);
    c.Run(*this, a);
    EXPECT_FALSE(alive) << "the handler ran";
    // The press may have taken the capture or the focus before the object went, and the scene must
    // not keep a pointer to it.
    EXPECT_EQ(Scene->Captured, nullptr);
    EXPECT_EQ(Scene->Focused, nullptr);
    Scene->RemoveObject(r);
    r->Free();
  }
}

TEST_F(InputTest, TheDragTarget_IsForgottenWhenItsObjectIsFreed) {
  TvxVisualObject* r = Root();
  TProbe* a = Probe(r, "a", {10, 10, 60, 60});
  // The target is held outside any scene, so freeing the object itself has to clear it. The last
  // two calls check that setting null clears it too.
  SetSceneDragTarget(a);
  EXPECT_EQ(SceneDragTarget(), a);
  a->Free();
  EXPECT_EQ(SceneDragTarget(), nullptr);
  SetSceneDragTarget(r);
  SetSceneDragTarget(nullptr);
  EXPECT_EQ(SceneDragTarget(), nullptr);
}
