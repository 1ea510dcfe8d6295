/*
 * Exercises TvxVisualObject against a recording scene: rectangles and matrices, repaint requests,
 * inherited opacity and enabled state, focus loss, triggers and text streaming. The fixture hands
 * out objects either below its scene or outside any host, frees them after the test and then
 * requires that no object is left alive. Tests of cached values follow a fixed order: build, read
 * the value once so that it is stored, change something, then read again, so a missing
 * invalidation shows up as a stale answer. Tests of repaints also clear the scene's recorded
 * rectangles just before the change, which keeps requests made during setup out of the comparison.
 * Table-driven tests make new objects for each case, so no case depends on the one before it.
 */
#include "visual/VisualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/Registry.h"
#include "support/TestScene.h"

using testsupport::TTestScene;

namespace {

// Unequal to everything, itself included, so a setter that only compares old with new would take
// it for a change.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Absolute slack in coordinate units, enough for the float rounding that rotation through sine and
// cosine leaves behind.
constexpr float Tolerance = 1e-3f;

// Input handling sets the focus flag; these tests play that part.
class TFocusableObject : public TvxVisualObject {
 public:
  explicit TFocusableObject(TComponent* AOwner) : TvxVisualObject(AOwner) { SetCanFocused(true); }
  // Writes the field directly and invalidates nothing, so a test that has already read the update
  // rectangle must call InvalidateUpdateRect afterwards.
  void SetFocusedFlag(bool Value) { FIsFocused = Value; }
};

// Keeps every request, also while its updates are off, so that a request made then shows.
class TKeepAllScene : public TTestScene {
 public:
  using TTestScene::TTestScene;
  void AddUpdateRect(const TvxRect& R) override { UpdateRects.push_back(R); }
};

// Records the triggers it hears, as an animation child would.
class TTriggerLog : public TvxObject, public IvxAnimationNode {
 public:
  using TvxObject::TvxObject;
  void Start() override {}
  void Stop() override {}
  // Keeps the trigger text in order of arrival and ignores the instigating object, so tests can
  // compare both the number and the wording.
  void StartTrigger(TvxObject*, const std::string& T) override { Triggers.push_back(T); }
  bool Running() const override { return false; }
  const std::string& Trigger() const override { return FTrigger; }
  std::vector<std::string> Triggers;
  // Nothing writes it, so it stays empty; it exists because Trigger() returns a reference and
  // needs an object that outlives the call.
  std::string FTrigger;
};

// The bound is inclusive. A NaN on either side makes the comparison false, so a broken coordinate
// can never pass as near.
bool Near(float A, float B) { return std::fabs(A - B) <= Tolerance; }

bool Near(const TvxRect& A, const TvxRect& B) {
  return Near(A.Left, B.Left) && Near(A.Top, B.Top) && Near(A.Right, B.Right) && Near(A.Bottom, B.Bottom);
}

::testing::AssertionResult RectNear(const TvxRect& Actual, const TvxRect& Expected) {
  // Returning an AssertionResult instead of a bool lets a failing EXPECT_TRUE print both
  // rectangles.
  if (Near(Actual, Expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << RectToString(Actual) << " is not " << RectToString(Expected);
}

::testing::AssertionResult PointNear(const TvxPoint& Actual, const TvxPoint& Expected) {
  if (Near(Actual.X, Expected.X) && Near(Actual.Y, Expected.Y)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << PointToString(Actual) << " is not " << PointToString(Expected);
}

// Every requested rectangle is the old or the new area, and both were requested.
::testing::AssertionResult OnlyOldAndNew(const std::vector<TvxRect>& Rects, const TvxRect& Old, const TvxRect& New) {
  // Both flags must end up true, so an empty list fails, while repeated requests for the same area
  // are accepted. Old and New must differ by more than the tolerance: a rectangle near both counts
  // as Old only, and sawNew would stay false.
  bool sawOld = false, sawNew = false;
  std::string all;
  // Collected before the check starts, so that a failure at the first odd rectangle still lists
  // the ones after it.
  for (const TvxRect& r : Rects) all += RectToString(r) + " ";
  for (const TvxRect& r : Rects) {
    if (Near(r, Old))
      sawOld = true;
    else if (Near(r, New))
      sawNew = true;
    else
      return ::testing::AssertionFailure() << "unexpected " << RectToString(r) << " among " << all;
  }
  if (!sawOld || !sawNew)
    return ::testing::AssertionFailure() << "old seen " << sawOld << ", new seen " << sawNew << " among " << all;
  return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture for each test, so the scene, its recorded rectangles and the
// loose objects start fresh every time. An object has to end up below Scene, in Loose, or be freed
// by the test itself; otherwise the count in the destructor fails.
struct VisualObjectTest : ::testing::Test {
  VisualObjectTest() { RegisterObjectClasses("test", {&TvxVisualObject::StaticClassInfo()}); }
  ~VisualObjectTest() override {
    // The count comes last because it is only meaningful once both the hosted tree and the loose
    // objects are gone. Objects in Loose must not be freed by a test, or they would be freed twice
    // here.
    Scene->Free();
    for (TvxObject* o : Loose) o->Free();
    EXPECT_EQ(ObjectListCount(), 0) << "a test left live objects";
  }

  // A root of the test host.
  template <class T = TvxVisualObject>
  T* Root() {
    // Created without an owner; being added to the scene is what gets it freed with the fixture.
    auto* o = new T(nullptr);
    Scene->AddObject(o);
    return o;
  }
  template <class T = TvxVisualObject>
  T* Child(TvxObject* Parent) {
    // Has no owner and is not listed in Loose, so its lifetime hangs on the parent. A test that
    // detaches it must attach it again or free it.
    auto* o = new T(nullptr);
    o->SetParent(Parent);
    return o;
  }
  // Outside every host; freed by the fixture.
  TvxVisualObject* Alone() {
    auto* o = new TvxVisualObject(nullptr);
    Loose.push_back(o);
    return o;
  }

  // Initialised before the constructor body runs and released with Free in the destructor, not
  // with delete.
  TTestScene* Scene = new TTestScene(nullptr);
  // Roots of trees without a host; children attached to them are not listed here.
  std::vector<TvxObject*> Loose;
};

}  // namespace

TEST_F(VisualObjectTest, ANewObject_IsFiftyByFiftyAtTheOrigin_WithThePublishedDefaults) {
  TvxVisualObject* o = Alone();
  // Exact comparison is fine here: the defaults are small whole numbers and no rotation has been
  // applied.
  EXPECT_EQ(o->GetLocalRect(), (TvxRect{0, 0, 50, 50}));
  EXPECT_EQ(o->GetAbsoluteRect(), (TvxRect{0, 0, 50, 50}));
  EXPECT_EQ(o->GetUpdateRect(), (TvxRect{0, 0, 50, 50}));
  EXPECT_EQ(o->LocalMatrix(), IdentityMatrix);
  EXPECT_EQ(o->RotateCenter().GetPoint(), (TvxPoint{0.5f, 0.5f}));
  EXPECT_EQ(o->Scale().GetPoint(), (TvxPoint{1, 1}));
  EXPECT_TRUE(o->Visible() && o->Enabled() && o->HitTest() && o->CanClipped());
  EXPECT_EQ(o->GetAbsoluteOpacity(), 1.0f);
  EXPECT_EQ(o->LastWidth(), 50);
  EXPECT_EQ(o->Align(), vaNone);
  EXPECT_EQ(o->GetVisual(), o);
}

// The local, bounds and clip rectangles follow the size alone. The absolute one applies scale and
// position: right is 10 + 30 * 2 = 70 and bottom is 20 + 50 * 3 = 170.
TEST_F(VisualObjectTest, Rectangles_OfAMovedScaledObject) {
  TvxVisualObject* o = Alone();
  o->Position().SetPoint({10, 20});
  o->Scale().SetPoint({2, 3});
  o->SetWidth(30);
  EXPECT_EQ(o->GetLocalRect(), (TvxRect{0, 0, 30, 50}));
  EXPECT_EQ(o->GetBoundsRect(), (TvxRect{0, 0, 30, 50}));
  EXPECT_EQ(o->GetClipRect(), (TvxRect{0, 0, 30, 50}));
  EXPECT_EQ(o->GetParentedRect(), (TvxRect{10, 20, 40, 70}));  // neither scaled nor rotated
  EXPECT_TRUE(RectNear(o->GetAbsoluteRect(), {10, 20, 70, 170}));
}

// One point in two coordinate systems. Centre is a fraction of the size, so 0.5 on a side of 50
// means 25. The objects have no parent, so the parent's coordinates are also the absolute ones.
struct TMatrixCase {
  const char* Name;
  TvxPoint Position, Scale, Centre;
  float Angle;
  TvxPoint Local, Parent;
};

// First case traced: (0, 0) lies at (-25, -25) from the centre, a quarter turn takes that to (25,
// -25), adding the centre back gives (50, 0), and the position (10, 20) makes it (60, 20). The
// second case fixes the order: (0, 10) turns to (-10, 0) and only then doubles to (-20, 0);
// scaling first would have left -10.
TEST_F(VisualObjectTest, LocalMatrix_TurnsAboutTheCentreThenScalesInTheParentsAxesThenMoves) {
  const TMatrixCase cases[] = {
      {"quarter turn about the middle", {10, 20}, {1, 1}, {0.5f, 0.5f}, 90, {0, 0}, {60, 20}},
      {"scale after the turn", {0, 0}, {2, 1}, {0, 0}, 90, {0, 10}, {-20, 0}},
      {"no turn: scale then move", {5, 5}, {2, 3}, {0.5f, 0.5f}, 0, {10, 10}, {25, 35}},
      {"half turn about the middle", {0, 0}, {1, 1}, {0.5f, 0.5f}, 180, {0, 0}, {50, 50}},
      {"negative angle turns counter-clockwise", {0, 0}, {1, 1}, {0, 0}, -90, {10, 0}, {0, -10}},
      {"turn about the far corner, scaled", {100, 0}, {1, 2}, {1, 1}, 90, {50, 0}, {200, 100}},
  };
  for (const TMatrixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxVisualObject* o = Alone();
    o->Position().SetPoint(c.Position);
    o->Scale().SetPoint(c.Scale);
    o->RotateCenter().SetPoint(c.Centre);
    o->SetRotateAngle(c.Angle);
    EXPECT_TRUE(PointNear(o->LocalToAbsolute(c.Local), c.Parent));
    // The way back is checked with the same pair, which works because no case has a zero scale and
    // every matrix can be inverted.
    EXPECT_TRUE(PointNear(o->AbsoluteToLocal(c.Parent), c.Local));
  }
}

TEST_F(VisualObjectTest, RotateAngle_IsStoredNormalised) {
  // Whole turns drop out, as in 725 - 2 * 360 = 5, and -181 comes back as 179. Yet 300 and -90 are
  // both kept as set, so equal directions may be stored as different numbers.
  const std::pair<float, float> cases[] = {{450, 90}, {360, 0}, {-181, 179}, {300, 300}, {-90, -90}, {725, 5}};
  for (auto [set, stored] : cases) {
    TvxVisualObject* o = Alone();
    o->SetRotateAngle(set);
    EXPECT_FLOAT_EQ(o->RotateAngle(), stored) << set;
  }
}

TEST_F(VisualObjectTest, AChild_MapsThroughItsParent) {
  TvxVisualObject* parent = Root();
  parent->Position().SetPoint({100, 0});
  TvxVisualObject* child = Child(parent);
  child->Position().SetPoint({10, 10});
  // Besides checking 100 + 10 = 110, this read stores the child's matrix, without which the check
  // after the parent's change would prove nothing about invalidation.
  EXPECT_TRUE(RectNear(child->GetAbsoluteRect(), {110, 10, 160, 60}));
  // A later change of the parent reaches the child's cached matrix.
  parent->Scale().SetPoint({2, 2});
  // The parent's scale also stretches the child's offset: left is 100 + 2 * 10 = 120, and the side
  // of 50 becomes 100.
  EXPECT_TRUE(RectNear(child->GetAbsoluteRect(), {120, 20, 220, 120}));
  EXPECT_EQ(child->GetAbsoluteScale(), (TvxPoint{2, 2}));
  // A direction loses the translation.
  const TvxVector d = child->LocalToAbsoluteVector({1, 0, 0});
  EXPECT_TRUE(PointNear({d.X, d.Y}, {2, 0}));
  const TvxVector back = child->AbsoluteToLocalVector({2, 0, 0});
  EXPECT_TRUE(PointNear({back.X, back.Y}, {1, 0}));
}

// A scale of zero has no inverse matrix. The point then comes back as given, without even the
// position (7, 7) being subtracted.
TEST_F(VisualObjectTest, AZeroScaledObject_AnswersAbsoluteToLocalUnchanged) {
  TvxVisualObject* o = Alone();
  o->Position().SetPoint({7, 7});
  o->Scale().SetPoint({0, 0});
  EXPECT_EQ(o->AbsoluteToLocal({3, 4}), (TvxPoint{3, 4}));
}

TEST_F(VisualObjectTest, MovingUnderAnotherParentOrNone_LeavesNoStaleAbsoluteValue) {
  TvxVisualObject* a = Root();
  a->Position().SetPoint({100, 0});
  a->SetOpacity(0.5f);
  TvxVisualObject* b = Root();
  b->Position().SetPoint({0, 100});
  TvxVisualObject* child = Child(a);
  // The values are read two levels below the object that moves, so the invalidation has to travel
  // down the tree and not stop at the moved child.
  TvxVisualObject* grandchild = Child(child);
  EXPECT_TRUE(RectNear(grandchild->GetAbsoluteRect(), {100, 0, 150, 50}));
  EXPECT_EQ(grandchild->GetAbsoluteOpacity(), 0.5f);
  child->SetParent(b);
  EXPECT_TRUE(RectNear(grandchild->GetAbsoluteRect(), {0, 100, 50, 150}));
  EXPECT_EQ(grandchild->GetAbsoluteOpacity(), 1.0f);
  // From here the pair hangs under nothing the fixture frees; attaching it to a again below also
  // settles who frees it.
  child->SetParent(nullptr);
  EXPECT_TRUE(RectNear(grandchild->GetAbsoluteRect(), {0, 0, 50, 50}));
  // Values read while an object was on its own do not survive its attachment.
  child->SetParent(a);
  EXPECT_TRUE(RectNear(grandchild->GetAbsoluteRect(), {100, 0, 150, 50}));
  EXPECT_EQ(grandchild->GetAbsoluteOpacity(), 0.5f);
}

// The parent of these cases: 100 x 50 at (200, 100), turned a quarter about its top-left corner and scaled (2, 3),
// so a point (x, y) of the parent lies at (200 - 2y, 100 + 3x) on the host. The child is 20 x 10 at (10, 5), so
// its old area is (170, 130, 190, 190).
struct TUpdateCase {
  const char* Name;
  // Applied to the child only; the parent's transform stays the same in every case.
  std::function<void(TvxVisualObject*)> Change;
  TvxRect New;
};

TEST_F(VisualObjectTest, ChangingAChildInATurnedScaledParent_RepaintsExactlyTheOldAndTheNewArea) {
  const TvxRect old{170, 130, 190, 190};
  // The quarter turn traced: the child's middle is (20, 10), so its 20 x 10 box becomes 10 x 20
  // and covers x 15 to 25 and y 0 to 20 in the parent. On the host that is 200 - 2 * 20 = 160 to
  // 200 across and 100 + 3 * 15 = 145 to 175 down.
  const TUpdateCase cases[] = {
      {"move",
       [](TvxVisualObject* c) {
         // Moving along the parent's X shifts the area down the host: 100 + 3 * 40 = 220 to 100 +
         // 3 * 60 = 280, while the horizontal span stays 170 to 190.
         c->Position().SetPoint({40, 5});
       },
       {170, 220, 190, 280}},
      {"move one axis", [](TvxVisualObject* c) { c->Position().SetY(25); }, {130, 130, 150, 190}},
      {"quarter turn about the middle", [](TvxVisualObject* c) { c->SetRotateAngle(90); }, {160, 145, 200, 175}},
      {"scale",
       [](TvxVisualObject* c) {
         // The child becomes 40 x 5 in the parent, covering x 10 to 50 and y 5 to 10, which gives
         // 130 to 250 down and 180 to 190 across.
         c->Scale().SetPoint({2, 0.5f});
       },
       {180, 130, 190, 250}},
      {"move and resize", [](TvxVisualObject* c) { c->SetBounds(0, 0, 40, 10); }, {180, 100, 200, 220}},
      {"grow wider", [](TvxVisualObject* c) { c->SetWidth(60); }, {170, 130, 190, 310}},
      {"grow taller", [](TvxVisualObject* c) { c->SetHeight(20); }, {150, 130, 190, 190}},
      {"resize in place", [](TvxVisualObject* c) { c->SetBounds(10, 5, 30, 10); }, {170, 130, 190, 220}},
  };
  for (const TUpdateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxVisualObject* parent = Root();
    parent->SetSizeSilent(100, 50);
    parent->Scale().SetPoint({2, 3});
    parent->RotateCenter().SetPoint({0, 0});
    parent->SetRotateAngle(90);
    parent->Position().SetPoint({200, 100});
    TvxVisualObject* child = Child(parent);
    child->SetBounds(10, 5, 20, 10);
    // Confirms the starting area and stops the test if it is off, since every expectation after it
    // builds on this rectangle.
    ASSERT_TRUE(RectNear(child->GetUpdateRect(), old));
    parent->GetUpdateRect();  // as painting reads it
    // Building the parent and child may have requested repaints of its own; only those caused by
    // the change may count.
    Scene->UpdateRects.clear();
    c.Change(child);
    EXPECT_TRUE(OnlyOldAndNew(Scene->UpdateRects, old, c.New));
    EXPECT_TRUE(RectNear(child->GetUpdateRect(), c.New));
    // The parent's area follows its child.
    EXPECT_TRUE(RectNear(parent->GetUpdateRect(), UnionRect(parent->GetAbsoluteRect(), c.New)));
    // Takes the case's objects out of the scene before the next case adds its own.
    parent->Free();
  }
}

TEST_F(VisualObjectTest, UpdateRect_CoversChildrenUnlessClipped_AndClippingAncestorsLimitIt) {
  TvxVisualObject* parent = Root();
  TvxVisualObject* inside = Child(parent);
  inside->Position().SetPoint({40, 40});
  TvxVisualObject* outside = Child(parent);
  outside->Position().SetPoint({100, 100});
  outside->SetVisible(false);  // hidden children count as well
  // The union of 0 to 50, 40 to 90 and 100 to 150 on both axes, the last one coming from the
  // hidden child.
  EXPECT_TRUE(RectNear(parent->GetUpdateRect(), {0, 0, 150, 150}));
  parent->SetClipChildren(true);
  EXPECT_TRUE(RectNear(parent->GetUpdateRect(), {0, 0, 50, 50}));
  // The child's own area is (40, 40, 90, 90); the clipping parent cuts it at 50.
  EXPECT_TRUE(RectNear(inside->GetUpdateRect(), {40, 40, 50, 50}));
  // No overlap: empty, at the child's top-left.
  EXPECT_TRUE(RectNear(outside->GetUpdateRect(), {100, 100, 100, 100}));
  // A grandchild is limited by a clipping grandparent too.
  TvxVisualObject* grandchild = Child(inside);
  grandchild->Position().SetPoint({5, 0});
  // The area (45, 40, 95, 90) is cut by the grandparent, although the direct parent does not clip.
  EXPECT_TRUE(RectNear(grandchild->GetUpdateRect(), {45, 40, 50, 50}));
}

TEST_F(VisualObjectTest, TogglingClipChildren_RepaintsBothTheClippedAndTheFullArea) {
  // Both directions matter: switching clipping on must still repaint the overhang that disappears,
  // and switching it off must repaint the overhang that appears.
  for (bool clipBefore : {true, false}) {
    SCOPED_TRACE(clipBefore);
    TvxVisualObject* parent = Root();
    parent->SetClipChildren(clipBefore);
    Child(parent)->Position().SetPoint({40, 40});
    // Stores the area as it is before the toggle, so the old rectangle is known when the setting
    // changes.
    parent->GetUpdateRect();
    Scene->UpdateRects.clear();
    parent->SetClipChildren(!clipBefore);
    const TvxRect clipped{0, 0, 50, 50}, full{0, 0, 90, 90};
    EXPECT_TRUE(OnlyOldAndNew(Scene->UpdateRects, clipBefore ? clipped : full, clipBefore ? full : clipped));
    parent->Free();
  }
}

TEST_F(VisualObjectTest, UpdateRect_OfAFocusedFocusableObject_IsFiveLargerOnEverySide) {
  struct {
    bool CanFocus, Focused;
    // The margin needs both flags: (10, 20, 60, 70) grows to (5, 15, 65, 75) only when the object
    // can take focus and has it.
    TvxRect Expected;
  } cases[] = {{true, true, {5, 15, 65, 75}}, {true, false, {10, 20, 60, 70}}, {false, true, {10, 20, 60, 70}}};
  for (const auto& c : cases) {
    auto* o = Root<TFocusableObject>();
    o->Position().SetPoint({10, 20});
    o->SetCanFocused(c.CanFocus);
    o->SetFocusedFlag(c.Focused);
    o->InvalidateUpdateRect();
    EXPECT_TRUE(RectNear(o->GetUpdateRect(), c.Expected)) << c.CanFocus << c.Focused;
    o->Free();
  }
}

TEST_F(VisualObjectTest, UpdateRect_WithoutHostOrWithUpdatesDisabled_IsThePlainAbsoluteRect) {
  TvxVisualObject* parent = Root();
  TvxVisualObject* child = Child(parent);
  child->Position().SetPoint({40, 0});
  Scene->BeginUpdate();
  // Drops any stored rectangle, so the next read is worked out while updates are off and leaves
  // the child's overhang out.
  parent->InvalidateUpdateRect();
  EXPECT_TRUE(RectNear(parent->GetUpdateRect(), {0, 0, 50, 50}));
  Scene->EndUpdate();
  // Needed a second time: the plain rectangle read above would otherwise still be stored. With
  // updates on, the child at 40 extends the area to 40 + 50 = 90.
  parent->InvalidateUpdateRect();
  EXPECT_TRUE(RectNear(parent->GetUpdateRect(), {0, 0, 90, 50}));
}

TEST_F(VisualObjectTest, AResizeWithoutHost_LeavesNoStaleUpdateRect) {
  TvxVisualObject* o = Alone();
  // This read stores the 50-wide rectangle, so the check after the resize shows that the stored
  // value is dropped even with no host to notify.
  EXPECT_EQ(o->GetUpdateRect(), (TvxRect{0, 0, 50, 50}));
  o->SetWidth(80);
  EXPECT_EQ(o->GetUpdateRect(), (TvxRect{0, 0, 80, 50}));
}

struct TRepaintCase {
  const char* Name;
  // Puts the tree into the state under test; it gets the scene and the parent as well, since some
  // cases change those and not the object.
  std::function<void(TTestScene*, TvxVisualObject* Parent, TvxVisualObject* O)> Setup;
  bool Sends;
};

TEST_F(VisualObjectTest, Repaint_AsksTheHostOnlyForAVisibleObjectUnderVisibleAncestors) {
  const TRepaintCase cases[] = {
      {"visible", [](TTestScene*, TvxVisualObject*, TvxVisualObject*) {}, true},
      {"hidden", [](TTestScene*, TvxVisualObject*, TvxVisualObject* o) { o->SetVisible(false); }, false},
      {"parent hidden", [](TTestScene*, TvxVisualObject* p, TvxVisualObject*) { p->SetVisible(false); }, false},
      {"updates disabled", [](TTestScene* s, TvxVisualObject*, TvxVisualObject*) { s->SetDisableUpdate(true); }, false},
      {"no host", [](TTestScene*, TvxVisualObject* p, TvxVisualObject*) { p->SetParent(nullptr); }, false},
  };
  for (const TRepaintCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has a scene of its own, because the fixture's scene type might drop a request made
    // while updates are off, and the test would pass without showing anything.
    auto* scene = new TKeepAllScene(nullptr);
    auto* top = new TvxVisualObject(nullptr);
    scene->AddObject(top);
    TvxVisualObject* parent = Child(top);
    TvxVisualObject* o = Child(parent);
    o->Position().SetPoint({5, 5});
    c.Setup(scene, parent, o);
    // Hiding or detaching in Setup may itself request a repaint, so the list is cleared after
    // Setup and not before.
    scene->UpdateRects.clear();
    o->Repaint();
    if (c.Sends) {
      // Asserted before indexing, as reading element 0 of an empty vector is undefined.
      ASSERT_EQ(scene->UpdateRects.size(), 1u);
      EXPECT_TRUE(RectNear(scene->UpdateRects[0], {5, 5, 55, 55}));
    } else {
      EXPECT_TRUE(scene->UpdateRects.empty());
    }
    // In the "no host" case the parent was detached, so freeing the scene does not reach it or the
    // object below it.
    if (!parent->Parent()) parent->Free();
    scene->Free();
  }
}

TEST_F(VisualObjectTest, AbsoluteOpacity_IsInherited) {
  TvxVisualObject* parent = Root();
  TvxVisualObject* child = Child(parent);
  TvxVisualObject* grandchild = Child(child);
  parent->SetOpacity(0.5f);
  child->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(child->GetAbsoluteOpacity(), 0.25f);
  // The grandchild has full opacity of its own, so it shows the product of the levels above: 0.5 *
  // 0.5 = 0.25. The read also stores the value that the parent's change must replace.
  EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.25f);
  // A change high up reaches cached values below.
  parent->SetOpacity(1);
  EXPECT_FLOAT_EQ(grandchild->GetAbsoluteOpacity(), 0.5f);
}

// Each dimmed level multiplies by 0.8, so the third object gets 0.8 and the fourth 0.8 * 0.8 =
// 0.64. Disabling the root or its child gives the same row, because the state is inherited but
// those two levels are not dimmed themselves. Without a host nothing is dimmed.
TEST_F(VisualObjectTest, Disabling_DimsEachLevelBelowTheRootsChildren) {
  // Index of the disabled object in the chain root, child, x, y (-1: none), whether the chain has a host, and the
  // absolute opacities along the chain.
  struct {
    int Disabled;
    bool Hosted;
    float Expected[4];
  } cases[] = {
      {-1, true, {1, 1, 1, 1}},       {2, true, {1, 1, 0.8f, 0.64f}}, {1, true, {1, 1, 0.8f, 0.64f}},
      {0, true, {1, 1, 0.8f, 0.64f}}, {2, false, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Disabled << " hosted " << c.Hosted);
    auto* root = new TvxVisualObject(nullptr);
    if (c.Hosted) Scene->AddObject(root);
    TvxVisualObject* chain[4] = {root, nullptr, nullptr, nullptr};
    for (int i = 1; i < 4; ++i) chain[i] = Child(chain[i - 1]);
    for (TvxVisualObject* o : chain) o->GetAbsoluteOpacity();  // cached before the change
    if (c.Disabled >= 0) chain[c.Disabled]->SetEnabled(false);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(chain[i]->GetAbsoluteOpacity(), c.Expected[i]) << i;
    if (c.Disabled >= 0) {
      // Enabling again must clear the stored values below as well, which the last object in the
      // chain shows.
      chain[c.Disabled]->SetEnabled(true);
      EXPECT_FLOAT_EQ(chain[3]->GetAbsoluteOpacity(), 1.0f);
    }
    // Freed here because in the case without a host neither the scene nor Loose knows this tree.
    root->Free();
  }
}

TEST_F(VisualObjectTest, SetOpacity_ClampsAndIgnoresNaN) {
  // The NaN case expects 1 because that is the opacity a new object starts with, not because NaN
  // is turned into 1.
  const std::pair<float, float> cases[] = {{1.5f, 1}, {-1, 0}, {0.3f, 0.3f}, {NaN, 1}};
  for (auto [set, stored] : cases) {
    TvxVisualObject* o = Alone();
    o->SetOpacity(set);
    EXPECT_EQ(o->Opacity(), stored) << set;
    EXPECT_EQ(o->GetAbsoluteOpacity(), stored) << set;
  }
}

TEST_F(VisualObjectTest, SettingANonNumber_ChangesNothingAndRepaintsNothing) {
  const std::pair<const char*, std::function<void(TvxVisualObject*)>> cases[] = {
      {"width", [](TvxVisualObject* o) { o->SetWidth(NaN); }},
      {"height", [](TvxVisualObject* o) { o->SetHeight(NaN); }},
      {"angle", [](TvxVisualObject* o) { o->SetRotateAngle(NaN); }},
      {"infinite angle", [](TvxVisualObject* o) { o->SetRotateAngle(std::numeric_limits<float>::infinity()); }},
      {"bounds", [](TvxVisualObject* o) { o->SetBounds(NaN, NaN, NaN, NaN); }},
      {"bounds rect",
       [](TvxVisualObject* o) {
         o->SetBoundsRect({0, 0, NaN, 10});
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    TvxVisualObject* o = Root();
    // Position and angle are moved off their defaults, so a setter that falls back to a default on
    // bad input would be noticed too.
    o->Position().SetPoint({10, 20});
    o->SetRotateAngle(30);
    const TvxMatrix matrix = o->LocalMatrix();
    const TvxRect rect = o->GetUpdateRect();
    Scene->UpdateRects.clear();
    change(o);
    EXPECT_EQ(o->LocalMatrix(), matrix);
    EXPECT_EQ(o->Width(), 50);
    EXPECT_EQ(o->Height(), 50);
    EXPECT_EQ(o->RotateAngle(), 30);
    // Forces the rectangle to be worked out again; a NaN that had slipped into the size or the
    // matrix would otherwise hide behind the stored value.
    o->InvalidateUpdateRect();
    EXPECT_EQ(o->GetUpdateRect(), rect);
    for (const TvxRect& r : Scene->UpdateRects) EXPECT_TRUE(RectNear(r, rect));  // "bounds" repaints in place
    o->Free();
  }
}

// With size 50 the turn is about (25, 25), which takes the local origin to (50, 0). Widening to
// 100 moves the middle to (50, 25), but this counts only once the position changes: then the
// origin goes to (75, -25), and the new X of 1 makes it (76, -25).
TEST_F(VisualObjectTest, SetBounds_RebuildsTheMatrixOnlyWhenThePositionChanges) {
  TvxVisualObject* o = Alone();
  o->SetRotateAngle(90);
  const TvxMatrix turnedAt50 = o->LocalMatrix();
  o->SetBounds(0, 0, 100, 50);
  EXPECT_EQ(o->LocalMatrix(), turnedAt50);  // keeps the rotation centre of the former size
  o->SetBounds(1, 0, 100, 50);
  TvxVisualObject* fresh = Alone();
  // The width goes in first, so the matrix built by the later setters already uses the centre of
  // the new size.
  fresh->SetWidth(100);
  fresh->Position().SetX(1);
  fresh->SetRotateAngle(90);
  EXPECT_EQ(o->LocalMatrix(), fresh->LocalMatrix());
}

TEST_F(VisualObjectTest, SetBoundsRect_MakesTheRectangleTheNewExtent_KeepingItsCentreInPlace) {
  TvxVisualObject* parent = Root();
  parent->Position().SetPoint({100, 100});
  parent->Scale().SetPoint({2, 2});
  TvxVisualObject* o = Child(parent);
  o->Position().SetPoint({5, 5});
  o->SetRotateAngle(90);
  // Taken before the call, since SetBoundsRect changes the mapping. The rectangle is in the
  // object's old local coordinates: its middle (50, 40) turns to (10, 50), moves to (15, 55) and
  // lands at (130, 210) through the parent.
  const TvxPoint centre = o->LocalToAbsolute({10 + 0.5f * 80, 20 + 0.5f * 40});
  o->SetBoundsRect({10, 20, 90, 60});
  EXPECT_EQ(o->Width(), 80);
  EXPECT_EQ(o->Height(), 40);
  // The same spot in the new local coordinates: half of 80 and half of 40.
  EXPECT_TRUE(PointNear(o->LocalToAbsolute({40, 20}), centre));
  // A rectangle turned inside out flips the scale instead of storing a negative size.
  o->SetBoundsRect({80, 0, 0, 40});
  EXPECT_EQ(o->Width(), 80);
  // Right minus left is 0 - 80 = -80; the width keeps the 80 and the sign goes into the X scale,
  // which was 1.
  EXPECT_EQ(o->Scale().X(), -1);
}

TEST_F(VisualObjectTest, SetVisible_RepaintsTheAreaStartsTheTriggerAndDropsTheFocus) {
  auto* o = Root<TFocusableObject>();
  auto* log = new TTriggerLog(nullptr);
  log->SetParent(o);
  o->GetUpdateRect();
  Scene->UpdateRects.clear();
  o->SetVisible(true);  // unchanged: nothing
  EXPECT_TRUE(Scene->UpdateRects.empty());
  EXPECT_TRUE(log->Triggers.empty());
  o->SetFocusedFlag(true);
  // The stored rectangle dates from before the focus flag was set. Without this call the repaint
  // would miss the 5-unit focus margin expected below.
  o->InvalidateUpdateRect();
  Scene->Focused = o;
  o->SetVisible(false);
  EXPECT_EQ(Scene->Focused, nullptr);
  ASSERT_EQ(Scene->UpdateRects.size(), 1u);
  EXPECT_TRUE(RectNear(Scene->UpdateRects[0], {-5, -5, 55, 55}));
  EXPECT_TRUE(log->Triggers.empty());  // hiding fires no trigger
  o->SetVisible(true);
  // The list was not cleared in between: one rectangle comes from hiding and one from showing.
  EXPECT_EQ(Scene->UpdateRects.size(), 2u);
  EXPECT_EQ(log->Triggers, (std::vector<std::string>{"IsVisible"}));
}

TEST_F(VisualObjectTest, Disabling_MarksDescendants_AndAFocusedDescendantLosesTheFocusWhenRead) {
  TvxVisualObject* top = Root();
  TvxVisualObject* middle = Child(top);
  auto* focused = Child<TFocusableObject>(middle);
  focused->SetFocusedFlag(true);
  Scene->Focused = focused;
  // Stores the enabled state as true, so the later read shows that disabling an ancestor two steps
  // of the tree away from the top invalidates it.
  EXPECT_TRUE(focused->GetAbsoluteEnabled());
  middle->SetEnabled(false);
  EXPECT_EQ(Scene->Focused, focused);  // not before the state is read
  // The read has a side effect: finding itself disabled through its parent, the object gives up
  // the scene's focus. Code that relies on Focused after disabling a parent must allow for this
  // delay.
  EXPECT_FALSE(focused->GetAbsoluteEnabled());
  EXPECT_EQ(Scene->Focused, nullptr);
  EXPECT_TRUE(top->GetAbsoluteEnabled());
  middle->SetEnabled(true);
  EXPECT_TRUE(focused->GetAbsoluteEnabled());
}

TEST_F(VisualObjectTest, ChildrenRect_UnitesVisibleChildrenUnlessClipped) {
  TvxVisualObject* parent = Alone();
  Child(parent)->Position().SetPoint({40, 0});
  TvxVisualObject* hidden = Child(parent);
  hidden->Position().SetPoint({0, 100});
  hidden->SetVisible(false);
  // The object's own 50 x 50 joined with the child at 40 gives 90 x 50. The hidden child at Y 100
  // is left out, unlike in the update rectangle, where hidden children count.
  EXPECT_TRUE(RectNear(parent->GetChildrenRect(), {0, 0, 90, 50}));
  parent->SetClipChildren(true);
  EXPECT_TRUE(RectNear(parent->GetChildrenRect(), {0, 0, 50, 50}));
  EXPECT_EQ(parent->FindClipParentChild(), nullptr);
  hidden->SetClipParent(true);
  // Found although it is hidden, so this lookup does not depend on visibility.
  EXPECT_EQ(parent->FindClipParentChild(), hidden);
}

TEST_F(VisualObjectTest, Streams_WriteOnlyChangedProperties_AndReadThemBackThroughTheSetters) {
  // Owns both the object written and the one read back, so freeing it at the end is the only
  // cleanup this test needs.
  auto* owner = new TComponent(nullptr);
  auto* o = new TvxVisualObject(owner);
  {
    TMemoryStream text;
    o->SaveToStream(text);
    // An untouched object writes no property at all, so changing a default in the class would
    // change the meaning of text saved earlier.
    EXPECT_EQ(text.AsString(), "object TvxVisualObject\nend\n");
  }
  o->SetAlign(vaClient);
  // Stored as a number but written under its cursor name, crSizeNWSE, and the name must turn back
  // into -8 on reading.
  o->SetCursor(-8);
  o->SetDragMode(vgDragAutomatic);
  o->SetEnabled(false);
  o->Position().SetPoint({10, 20});
  o->SetRotateAngle(45);
  o->SetWidth(80);
  o->Margins().SetRect({1, 2, 3, 4});
  o->SetOpacity(0.5f);
  o->SetHitTest(false);
  o->SetHint(u"tip");
  o->Scale().SetPoint({2, 1});
  o->SetVisible(false);
  TMemoryStream text;
  o->SaveToStream(text);
  const std::string written = text.AsString();
  EXPECT_EQ(written,
            "object TvxVisualObject\n"
            "  Align = vaClient\n"
            "  Cursor = crSizeNWSE\n"
            "  DragMode = vgDragAutomatic\n"
            "  Enabled = False\n"
            "  Position.Point = '(10,20)'\n"
            "  RotateAngle =  4.5000000000000000E+0001\n"
            "  Width =  8.0000000000000000E+0001\n"
            "  Margins.Rect = '(1,2,3,4)'\n"
            "  Opacity =  5.0000000000000000E-0001\n"
            "  HitTest = False\n"
            "  Hint = 'tip'\n"
            "  Scale.Point = '(2,1)'\n"
            "  Visible = False\n"
            "end\n");
  // Saving left the stream at its end, so it has to be rewound before the same text can be read.
  text.SetPosition(0);
  TvxObject* read = CreateObjectFromTextStream(owner, text);
  auto* r = dynamic_cast<TvxVisualObject*>(read);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Align(), vaClient);
  EXPECT_EQ(r->Cursor(), -8);
  EXPECT_EQ(r->Margins().GetRect(), (TvxRect{1, 2, 3, 4}));
  EXPECT_EQ(r->Hint(), u"tip");
  EXPECT_EQ(r->LastWidth(), 80);
  // The matrix is rebuilt once the object is read.
  EXPECT_EQ(r->LocalMatrix(), o->LocalMatrix());
  TMemoryStream again;
  r->SaveToStream(again);
  // Comparing the text of a second save covers the properties that are not checked one by one
  // above, such as the drag mode and the scale.
  EXPECT_EQ(again.AsString(), written);
  owner->Free();
}

TEST_F(VisualObjectTest, ReadOpacity_IsClampedLikeASetOne) {
  const char* text = "object TvxVisualObject\n  Opacity = 1.5\nend\n";
  // The length comes from strlen, so the terminating zero byte does not become part of the stream.
  TMemoryStream in(std::vector<uint8_t>(text, text + strlen(text)));
  TvxObject* made = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<TvxVisualObject*>(made)->Opacity(), 1.0f);
  // Created without an owner and outside the fixture's lists, so the test has to free it.
  made->Free();
}

TEST_F(VisualObjectTest, TriggerWalks_EnterOnlyLockedChildrenThatTakeNoPointer) {
  // All four combinations of the two flags; only a locked child with hit testing off lets the
  // trigger through to the log below it.
  const struct {
    bool Locked, HitTest, Entered;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    TvxVisualObject* parent = Alone();
    TvxVisualObject* part = Child(parent);
    part->SetLocked(c.Locked);
    part->SetHitTest(c.HitTest);
    auto* log = new TTriggerLog(nullptr);
    log->SetParent(part);
    // The walk starts at the parent and must pass through the part to reach the log, so the count
    // shows whether the part was entered.
    parent->StartTriggerAnimation(parent, "IsMouseOver=true");
    EXPECT_EQ(log->Triggers.size(), c.Entered ? 1u : 0u) << c.Locked << c.HitTest;
  }
}
