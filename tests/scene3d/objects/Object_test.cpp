/*
 * Checks the object tree: who lists and frees a child, which scene an object belongs to, and how
 * ticks, animations and streaming travel through the children. Two helper classes make this
 * visible, one logging its name when it is torn down and one logging the animation calls it
 * receives. The tests then compare the logs, whose order is often the very thing being checked.
 * Many children are created without an owner, and it is their parent that frees them.
 */
#include "objects/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestScene3D.h"
#include "classlib/classlib.h"
#include "objects/VisualObject.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// Points at the running fixture's Freed list and is null between tests. Teardown checks it, so
// logged objects may also be freed when no fixture is listening.
std::vector<std::string>* GFreed = nullptr;

// Logs its name when freed.
class TLoggedObject : public TdxVisualObject {
  DECLARE_CLASS(TLoggedObject, TdxVisualObject)

 public:
  explicit TLoggedObject(TComponent* AOwner, const std::string& AName = "") : TdxVisualObject(AOwner) {
    if (!AName.empty()) SetName(AName);
  }

 protected:
  void Teardown() override {
    // The name is logged before the inherited teardown frees the children, which is why a parent
    // appears ahead of its children in the expected lists.
    if (GFreed) GFreed->push_back(Name());
    inherited::Teardown();
  }
};
const TClassInfo& TLoggedObject::StaticClassInfo() { return ClassInfoOf<TLoggedObject>("TLoggedObject"); }

// An animation child as the object base sees it: records what it is asked.
class TProbeAnimation : public TdxObject, public IdxAnimation {
  DECLARE_CLASS(TProbeAnimation, TdxObject)

 public:
  explicit TProbeAnimation(TComponent* AOwner, const std::string& AName = "", std::string ATrigger = "")
      : TdxObject(AOwner), FTrigger(std::move(ATrigger)) {
    if (!AName.empty()) SetName(AName);
  }
  void Start() override { Log.push_back("start"); }
  void Stop() override { Log.push_back("stop"); }
  void StartTrigger(TPersistent*, const std::string& ATriggerName) override {
    Log.push_back("trigger " + ATriggerName);
  }
  // A fixed answer: starting and stopping the probe only adds to its log.
  bool Running() const override { return false; }
  const std::string& Trigger() const override { return FTrigger; }

  std::vector<std::string> Log;

 private:
  std::string FTrigger;
};
const TClassInfo& TProbeAnimation::StaticClassInfo() { return ClassInfoOf<TProbeAnimation>("TProbeAnimation"); }

// Only the log and the class registration are shared between these tests; a test that needs a
// scene creates its own.
class SceneObject : public ::testing::Test {
 protected:
  void SetUp() override {
    GFreed = &Freed;
    RegisterClasses({&TdxVisualObject::StaticClassInfo(), &TLoggedObject::StaticClassInfo()});
  }
  void TearDown() override { GFreed = nullptr; }
  std::vector<std::string> Freed;
};

TEST_F(SceneObject, AddObjectListsOnceAndTakesTheChildFromItsPreviousParent) {
  TOwned<TLoggedObject> a(new TLoggedObject(nullptr, "a"));
  TOwned<TLoggedObject> b(new TLoggedObject(nullptr, "b"));
  auto* c = new TLoggedObject(nullptr, "c");
  a->AddObject(c);
  // Adding the same child twice must leave one entry, or the parent would hold it in two places.
  a->AddObject(c);
  EXPECT_EQ(a->GetChildrenCount(), 1);
  b->AddObject(c);
  EXPECT_EQ(a->GetChildrenCount(), 0);
  ASSERT_EQ(b->GetChildrenCount(), 1);
  EXPECT_EQ(c->Parent(), b.get());
  // Freed once, by its only parent: a second free would be a use after free.
  b.reset();
  EXPECT_EQ(Freed, (std::vector<std::string>{"b", "c"}));
}

TEST_F(SceneObject, FreeingAParentFreesChildrenFirstToLastAndAChildFreedAloneLeavesTheList) {
  auto* p = new TLoggedObject(nullptr, "p");
  for (const char* n : {"c1", "c2", "c3"}) (new TLoggedObject(nullptr, n))->SetParent(p);
  // The middle child is freed by itself and must drop out of its parent's list at once. Otherwise
  // c3 would not move up to index 1, and freeing p later would reach c2 again.
  p->GetChild(1)->Free();
  ASSERT_EQ(p->GetChildrenCount(), 2);
  EXPECT_EQ(p->GetChild(1)->Name(), "c3");
  p->Free();
  EXPECT_EQ(Freed, (std::vector<std::string>{"c2", "p", "c1", "c3"}));
}

TEST_F(SceneObject, ChildrenOwnedByAnotherComponentAreFreedOnceWhoeverGoesFirst) {
  TOwned<TComponent> owner(new TComponent(nullptr));
  auto* p = new TLoggedObject(owner.get(), "p");
  (new TLoggedObject(owner.get(), "c"))->SetParent(p);
  owner.reset();
  // Which of the two goes first is left open, so the names are sorted. What matters is that each
  // appears once although both an owner and a parent could free the child.
  std::sort(Freed.begin(), Freed.end());
  EXPECT_EQ(Freed, (std::vector<std::string>{"c", "p"}));
}

// Detaching leaves the scene pointer as it was; only a new parent replaces it. The change must
// also reach the grandchild, which is never moved itself.
TEST_F(SceneObject, DetachingKeepsTheSceneAndReattachingCopiesTheNewOne) {
  TOwned<TTestScene3D> s1(new TTestScene3D(nullptr)), s2(new TTestScene3D(nullptr));
  TOwned<TdxVisualObject> r1(new TdxVisualObject(nullptr)), r2(new TdxVisualObject(nullptr));
  s1->AddObject(r1.get());
  s2->AddObject(r2.get());
  auto* child = new TdxVisualObject(nullptr);
  auto* grandchild = new TdxVisualObject(nullptr);
  grandchild->SetParent(child);
  child->SetParent(r1.get());
  EXPECT_EQ(grandchild->Scene(), s1.get());
  child->SetParent(nullptr);
  EXPECT_EQ(child->Scene(), s1.get());
  child->SetParent(r2.get());
  EXPECT_EQ(child->Scene(), s2.get());
  EXPECT_EQ(grandchild->Scene(), s2.get());
}

// The child is detached before the scene is freed, so it still points at the scene but can no
// longer be found by walking down from the root. The scene has to clear its pointer all the same.
TEST_F(SceneObject, AnObjectOutlivingItsSceneForgetsIt) {
  auto* scene = new TTestScene3D(nullptr);
  TOwned<TdxVisualObject> root(new TdxVisualObject(nullptr));
  scene->AddObject(root.get());
  auto* child = new TdxVisualObject(nullptr);
  child->SetParent(root.get());
  child->SetParent(nullptr);
  scene->Free();
  EXPECT_EQ(child->Scene(), nullptr);
  EXPECT_EQ(root->Scene(), nullptr);
  // Neither may call the freed scene now.
  child->Position().SetX(3);
  // It has no parent or owner left, so the test frees it by hand.
  child->Free();
}

TEST_F(SceneObject, ReorderingMovesWithinTheParentOnly) {
  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  auto* a = new TdxVisualObject(nullptr);
  auto* b = new TdxVisualObject(nullptr);
  a->SetParent(p.get());
  b->SetParent(p.get());
  // The front is the end of the child list and the back is index 0.
  a->BringToFront();
  EXPECT_EQ(p->GetChild(1), a);
  a->SendToBack();
  EXPECT_EQ(p->GetChild(0), a);
  TOwned<TdxVisualObject> top(new TdxVisualObject(nullptr));
  // Without a parent there is no list to move in, so the call must simply do nothing.
  top->BringToFront();
  EXPECT_EQ(top->GetChildrenCount(), 0);
  std::vector<TdxObject*> list;
  p->AddObjectsToList(list);
  // The object lists itself first and then its children in their order.
  EXPECT_EQ(list, (std::vector<TdxObject*>{p.get(), a, b}));
}

TEST_F(SceneObject, TicksRunChildrenLastToFirstThenOnTick) {
  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  p->SetName("p");
  std::vector<std::string> order;
  for (const char* n : {"a", "b"}) {
    auto* c = new TdxVisualObject(nullptr);
    c->SetName(n);
    c->SetParent(p.get());
    // The name is captured by value because the loop variable changes; it points at a string
    // literal, so it outlives the loop. The entry joins name, time and step, so a tick of 5 and 2
    // on b is logged as b52.
    c->OnTick = [&order, n](TPersistent*, float t, float dt) {
      order.push_back(std::string(n) + std::to_string(int(t)) + std::to_string(int(dt)));
    };
  }
  p->OnTick = [&order](TPersistent*, float, float) { order.push_back("p"); };
  p->ProcessTick(5, 2);
  // b was added last and ticks first, and the parent's own handler runs after both children.
  EXPECT_EQ(order, (std::vector<std::string>{"b52", "a52", "p"}));
}

TEST_F(SceneObject, AnimationsAreFoundByNameOrResourceNameAmongDirectChildrenOnly) {
  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  auto* byName = new TProbeAnimation(nullptr, "Fade");
  auto* byResource = new TProbeAnimation(nullptr, "Other");
  // The name is Other, so only the resource name can match, and only if case is ignored.
  byResource->SetResourceName("fade");
  auto* child = new TdxVisualObject(nullptr);
  auto* grandchild = new TProbeAnimation(nullptr, "Fade2");
  // It would match the search, but it sits one level below the direct children and must stay
  // untouched.
  grandchild->SetResourceName("FADE");
  for (TdxObject* o : std::vector<TdxObject*>{byName, byResource, child}) o->SetParent(p.get());
  grandchild->SetParent(child);
  p->StartAnimation(u"FADE");
  p->StopAnimation(u"fade");
  EXPECT_EQ(byName->Log, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(byResource->Log, (std::vector<std::string>{"start", "stop"}));
  EXPECT_TRUE(grandchild->Log.empty());
}

TEST_F(SceneObject, TriggerWalksEnterOnlyLockedChildrenThatTakeNoHits) {
  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  auto* own = new TProbeAnimation(nullptr, "own", "IsMouseOver=true");
  own->SetParent(p.get());
  struct TCase {
    bool Locked, HitTest, Entered;
  };
  // A child is entered only if it is locked and takes no hits; failing either condition keeps the
  // walk out. The animation inside each part has the same trigger as the parent's own, so the log
  // differs only by whether its part was entered.
  const TCase cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  std::vector<TProbeAnimation*> inner;
  for (const TCase& c : cases) {
    auto* part = new TdxVisualObject(nullptr);
    part->SetLocked(c.Locked);
    part->SetHitTest(c.HitTest);
    part->SetParent(p.get());
    inner.push_back(new TProbeAnimation(nullptr, "in", "IsMouseOver=true"));
    inner.back()->SetParent(part);
  }
  p->StartTriggerAnimation(p.get(), "IsMouseOver");
  // A matching animation is stopped before it is triggered, and it receives the bare property name
  // without the value part.
  EXPECT_EQ(own->Log, (std::vector<std::string>{"stop", "trigger IsMouseOver"}));
  for (size_t i = 0; i < inner.size(); ++i) EXPECT_EQ(inner[i]->Log.empty(), !cases[i].Entered) << "case " << i;
}

TEST_F(SceneObject, ChildrenNotStoredAreLeftOutOfTheStream) {
  TOwned<TdxVisualObject> p(new TdxVisualObject(nullptr));
  auto* kept = new TdxVisualObject(p.get());
  kept->SetName("Kept");
  kept->SetParent(p.get());
  auto* own = new TdxVisualObject(p.get());
  own->SetName("SceneMade");
  // Leaves the object out of the stream although its owner and parent are the same as those of
  // Kept.
  own->SetStored(false);
  own->SetParent(p.get());
  TMemoryStream bin;
  WriteComponentBinary(bin, *p);
  bin.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(bin, text);
  EXPECT_NE(text.AsString().find("Kept"), std::string::npos);
  EXPECT_EQ(text.AsString().find("SceneMade"), std::string::npos);

  TOwned<TdxVisualObject> back(new TdxVisualObject(nullptr));
  // The conversion to text has read the stream to its end, so it is rewound once more for the
  // component reader.
  bin.SetPosition(0);
  ReadComponentBinary(bin, *back);
  ASSERT_EQ(back->GetChildrenCount(), 1);
  EXPECT_EQ(back->GetChild(0)->Name(), "Kept");
  // Reading must restore the parent link as well as the place in the list.
  EXPECT_EQ(back->GetChild(0)->Parent(), back.get());
}

}  // namespace
