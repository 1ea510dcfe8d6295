/*
 * Checks the tree of TvxObject: attaching and moving, hosts, freeing, trigger and animation walks,
 * resources and bindings, streaming and cloning, and texts that refer to live objects. Small probe
 * classes stand in the tree and note what they hear in GLog, GWalkLog or their own counters, and
 * some free themselves or a relative in the middle of a call. The fixture registers the classes
 * that documents name and clears GLog before a test. When a test ends it expects no live object,
 * so a test must free what it made, usually through a root, an owner or a scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

#include "model/Object.h"
#include "model/Registry.h"
#include "support/TestScene.h"

using testsupport::TTestScene;

namespace {

// Cleared by the fixture for each test, unlike GWalkLog, which tests clear themselves just before
// the walk they watch.
std::vector<std::string> GLog;

// Logs its freeing, and answers its data; SetData of "bad" raises.
class TLogObject : public TvxObject {
  DECLARE_CLASS(TLogObject, TvxObject)
  static void DescribeClass(TClassBuilder<TLogObject>& c) {
    c.Property("Value", &TLogObject::Value, &TLogObject::SetValue);
  }

 public:
  using TvxObject::TvxObject;
  int32_t Value() const { return FValue; }
  void SetValue(int32_t V) { FValue = V; }
  TVariant GetData() override { return TVariant(FValue); }
  // The error is raised before the assignment, so a failed write leaves the old value in place.
  void SetData(const TVariant& V) override {
    if (V.AsString() == "bad") throw EConvertError("bad");
    FValue = static_cast<int32_t>(V.AsInteger());
  }
  int ParentChanges = 0;
  int StyleUpdates = 0;
  // Counts first and then passes the call on, since the inherited method is what carries it to the
  // children.
  void UpdateStyle() override {
    ++StyleUpdates;
    inherited::UpdateStyle();
  }

 protected:
  // Logs before the inherited teardown, so an object's entry comes ahead of those of the children
  // it frees. The parent at this moment tells an object freed by itself ("attached") from one its
  // parent let go of first ("detached").
  void Teardown() override {
    GLog.push_back("free " + TagString() + (Parent() ? " attached" : " detached"));
    inherited::Teardown();
  }
  void ChangeParent() override { ++ParentChanges; }

 private:
  int32_t FValue = 0;
};
const TClassInfo& TLogObject::StaticClassInfo() { return ClassInfoOf<TLogObject>("TLogObject"); }

// An animation that only counts its calls. Running is constantly false, so a waiting walk has
// nothing to wait for here, and the trigger text is empty unless a subclass sets it.
class TTestAnimation : public TvxObject, public IvxAnimationNode {
  DECLARE_CLASS(TTestAnimation, TvxObject)

 public:
  using TvxObject::TvxObject;
  void Start() override { ++Starts; }
  void Stop() override { ++Stops; }
  void StartTrigger(TvxObject*, const std::string& T) override { Triggers.push_back(T); }
  bool Running() const override { return false; }
  const std::string& Trigger() const override { return FTrigger; }
  int Starts = 0, Stops = 0;
  std::vector<std::string> Triggers;
  std::string FTrigger;
};
const TClassInfo& TTestAnimation::StaticClassInfo() { return ClassInfoOf<TTestAnimation>("TTestAnimation"); }

// Frees a sibling when it hears a trigger, as handlers run by trigger walks may.
class TFreeingAnimation : public TTestAnimation {
 public:
  using TTestAnimation::TTestAnimation;
  TvxObject* Victim = nullptr;
  void StartTrigger(TvxObject* I, const std::string& T) override {
    TTestAnimation::StartTrigger(I, T);
    // Victim is cleared after the free, so a second trigger does not free it again.
    if (Victim) {
      Victim->Free();
      Victim = nullptr;
    }
  }
};

// Frees itself when it stops or hears its trigger, as a self-freeing animation does when it finishes.
class TSelfFreeingAnimation : public TTestAnimation {
 public:
  // Sets the trigger text the tests use, which the base class leaves empty.
  explicit TSelfFreeingAnimation(TComponent* AOwner) : TTestAnimation(AOwner) { FTrigger = "IsMouseOver=true"; }
  bool FreeOnStop = true;
  void Stop() override {
    // With FreeOnStop false the object outlives a Stop, so it is left to StartTrigger to free it.
    // Nothing may touch a member after Free in either method.
    if (FreeOnStop) Free();
  }
  void StartTrigger(TvxObject*, const std::string&) override { Free(); }
};

// Fails halfway through its construction, after the object part joined the live objects.
class TFailingObject : public TvxObject {
 public:
  explicit TFailingObject(TComponent* AOwner) : TvxObject(AOwner) {
    // The name is set before the throw so that an entry left behind could be found by it. The
    // exception runs the base destructors but not the destructor of this class.
    SetResourceName("Half");
    throw std::runtime_error("constructor failed");
  }
};

// Frees itself as its reading ends when FreeWhenLoaded is set, as a one-shot object may.
class TSelfFreeingRoot : public TLogObject {
  DECLARE_CLASS(TSelfFreeingRoot, TLogObject)
  static void DescribeClass(TClassBuilder<TSelfFreeingRoot>& c) {
    // A published property, so a document can ask for the freeing in its own text and Clone
    // carries the wish to the copy.
    c.Property("FreeWhenLoaded", &TSelfFreeingRoot::FreeWhenLoaded, &TSelfFreeingRoot::SetFreeWhenLoaded);
  }

 public:
  using TLogObject::TLogObject;
  bool FreeWhenLoaded() const { return FFree; }
  void SetFreeWhenLoaded(bool V) { FFree = V; }
  void Loaded() override {
    inherited::Loaded();
    // Has to be the last statement, as the object is gone afterwards.
    if (FFree) Free();
  }

 private:
  bool FFree = false;
};
const TClassInfo& TSelfFreeingRoot::StaticClassInfo() { return ClassInfoOf<TSelfFreeingRoot>("TSelfFreeingRoot"); }

// Frees its parent as its reading ends.
class TParentFreeingChild : public TvxObject {
  DECLARE_CLASS(TParentFreeingChild, TvxObject)

 public:
  using TvxObject::TvxObject;
  void Loaded() override {
    inherited::Loaded();
    if (Parent()) Parent()->Free();  // frees this object too: nothing may follow
  }
};
const TClassInfo& TParentFreeingChild::StaticClassInfo() {
  return ClassInfoOf<TParentFreeingChild>("TParentFreeingChild");
}

// Every instance is built in the same storage, so a new one takes the address of the one freed before it.
template <class T>
class TRecycled : public T {
 public:
  using T::T;
  // Hands out the one buffer of this class without noting that it is in use, so at most one
  // instance per T may live at a time. A type larger than the buffer fails with bad_alloc instead
  // of running over its end.
  static void* operator new(size_t Size) {
    if (Size > sizeof(FStorage)) throw std::bad_alloc();
    return FStorage;
  }
  // Gives nothing back, as the storage is static and the next new simply builds over it.
  static void operator delete(void*) {}

 private:
  alignas(std::max_align_t) static inline unsigned char FStorage[4096];
};

// Records the walk calls it hears as "tag:call"; on its first ActOn call it frees itself or Victim.
std::vector<std::string> GWalkLog;
// Hears both animation and effect calls, so one class serves all the walks. The action is set up
// through ActOn with FreeSelf or Victim, and RunsWhenTriggered makes the probe look busy after its
// trigger.
class TWalkProbe : public TvxObject, public IvxAnimationNode, public IvxEffectNode {
 public:
  TWalkProbe(TvxObject* AParent, const std::string& ATag) : TvxObject(nullptr) {
    SetTagString(ATag);
    // All probes share this name, so a walk by name meets each of them. They have no owner.
    SetName("Fade");
    SetParent(AParent);
  }
  std::string ActOn;
  bool FreeSelf = false;
  TvxObject* Victim = nullptr;
  bool IsRunning = false;
  bool RunsWhenTriggered = false;

  void Start() override { Heard("Start"); }
  void Stop() override {
    // State changes come before Heard here and in StartTrigger, because Heard may free the object.
    IsRunning = false;
    Heard("Stop");
  }
  void StartTrigger(TvxObject*, const std::string&) override {
    IsRunning = RunsWhenTriggered;
    Heard("StartTrigger");
  }
  bool Running() const override { return IsRunning; }
  const std::string& Trigger() const override { return FTrigger; }
  void ApplyTrigger(TvxObject*, const std::string&) override { Heard("ApplyTrigger"); }

 private:
  void Heard(const std::string& ACall) {
    GWalkLog.push_back(TagString() + ":" + ACall);
    if (ACall != ActOn) return;
    // Cleared before anything is freed, so a call caused by the freeing cannot start the action
    // again. Victim is emptied by the exchange for the same reason, and freeing itself comes last
    // because no member may be used after it.
    ActOn.clear();
    if (TvxObject* v = std::exchange(Victim, nullptr)) v->Free();
    if (FreeSelf) Free();
  }
  std::string FTrigger = "IsMouseOver=true";
};

struct ObjectTest : ::testing::Test {
  ObjectTest() {
    GLog.clear();
    // Runs for every test, so the class list grows with repeated registrations. The test of that
    // list compares counts with each other for this reason.
    RegisterObjectClasses(
        "test", {&TvxObject::StaticClassInfo(), &TLogObject::StaticClassInfo(), &TTestAnimation::StaticClassInfo(),
                 &TSelfFreeingRoot::StaticClassInfo(), &TParentFreeingChild::StaticClassInfo()});
  }
  // Runs after the test body, so an object forgotten there fails the test that made it.
  ~ObjectTest() override { EXPECT_EQ(ObjectListCount(), 0) << "a test left live objects"; }

  // Makes an object without an owner. With a parent it is freed along with that parent; with null
  // it is a root the test must free.
  static TLogObject* Make(TvxObject* Parent, const std::string& Tag) {
    auto* o = new TLogObject(nullptr);
    o->SetTagString(Tag);
    if (Parent) o->SetParent(Parent);
    return o;
  }
};

}  // namespace

TEST_F(ObjectTest, FreeingAChild_KeepsSiblingOrder_FreeingTheParentFreesChildrenFirstToLastDetached) {
  TLogObject* root = Make(nullptr, "root");
  TLogObject* a = Make(root, "a");
  Make(root, "b");
  Make(root, "c");
  a->Free();
  ASSERT_EQ(root->GetChildrenCount(), 2);
  EXPECT_EQ(root->GetChild(0)->TagString(), "b");
  EXPECT_EQ(root->GetChild(1)->TagString(), "c");
  // An index past the end answers null and does not raise.
  EXPECT_EQ(root->GetChild(2), nullptr);
  root->Free();
  // "a" was freed while still under root, so it logs as attached. Root logs before b and c, and
  // lets go of them before freeing them.
  EXPECT_EQ(GLog,
            (std::vector<std::string>{"free a attached", "free root detached", "free b detached", "free c detached"}));
}

TEST_F(ObjectTest, AttachRules_OneListingOneParentNoCycles) {
  TLogObject* p1 = Make(nullptr, "p1");
  TLogObject* p2 = Make(nullptr, "p2");
  TLogObject* c = Make(p1, "c");
  TLogObject* g = Make(c, "g");
  p1->AddObject(c);  // twice: still one entry
  EXPECT_EQ(p1->GetChildrenCount(), 1);
  p2->AddObject(c);  // another parent: moved, not shared
  EXPECT_EQ(p1->GetChildrenCount(), 0);
  EXPECT_EQ(p2->GetChildrenCount(), 1);
  EXPECT_EQ(c->Parent(), p2);
  p1->RemoveObject(c);  // not its child: nothing changes
  EXPECT_EQ(c->Parent(), p2);
  // g lies under c, which lies under p2, so this call and the next would close a ring, and the
  // last would make c its own parent. All three leave the tree as it was.
  g->AddObject(p2);  // an ancestor under its descendant: refused
  c->SetParent(g);
  c->SetParent(c);
  EXPECT_EQ(p2->Parent(), nullptr);
  EXPECT_EQ(c->Parent(), p2);
  // Taken as a base because the earlier moves have already raised the counter.
  int before = c->ParentChanges;
  c->SetParent(p2);  // the current parent: nothing at all
  EXPECT_EQ(c->ParentChanges, before);
  c->SetParent(p1);  // a move calls ChangeParent twice: from AddObject and from SetParent
  EXPECT_EQ(c->ParentChanges, before + 2);
  // c and g are under p1 again by now and go with it; p2 is empty.
  p1->Free();
  p2->Free();
}

TEST_F(ObjectTest, HostReference_IsCopiedDown_ClearedOnDetach_AndNeverCounts) {
  auto* scene = new TTestScene(nullptr);
  EXPECT_EQ(scene->GetRoot(), nullptr);
  TLogObject* root = Make(nullptr, "root");
  TLogObject* child = Make(root, "child");
  TLogObject* grand = Make(child, "grand");
  scene->AddObject(root);
  EXPECT_EQ(scene->GetRoot(), root);
  EXPECT_EQ(grand->Scene(), scene);
  // A hundred copies of the host pointer change nothing in the host.
  std::vector<TLogObject*> many;
  for (int i = 0; i < 100; ++i) many.push_back(Make(nullptr, "m"));
  // Setting the host pointer by hand does not enter the object in the host's list, so Roots still
  // has one entry after all of them come and go.
  for (auto* m : many) m->SetScene(scene);
  for (auto* m : many) m->SetScene(nullptr);
  for (auto* m : many) m->Free();
  EXPECT_EQ(scene->Roots.size(), 1u);
  // The detached subtree forgets the host entirely.
  child->SetParent(nullptr);
  EXPECT_EQ(child->Scene(), nullptr);
  EXPECT_EQ(grand->Scene(), nullptr);
  // SetParent(nil) on a root leaves the host.
  root->SetParent(nullptr);
  // The root had no parent to leave, so the call changes nothing and the host still lists it.
  EXPECT_EQ(scene->Roots.size(), 1u);
  TLogObject* other = Make(nullptr, "other");
  scene->AddObject(other);
  other->SetParent(root);  // a root moved under another object leaves the host's roots
  EXPECT_EQ(scene->Roots, (std::vector<TvxObject*>{root}));
  // It left the list of roots but not the host: its pointer now comes from its new parent.
  EXPECT_EQ(other->Scene(), scene);
  // An object freed while hosted tells its host first.
  other->Free();
  // The host is told although the object was no longer one of its roots.
  EXPECT_EQ(scene->Removed.back(), other);
  // The child was detached above, so freeing the scene would not reach it. Its own child goes with
  // it.
  child->Free();
  scene->Free();  // frees its root
}

TEST_F(ObjectTest, FreeingAnObjectUnderAParent_TellsTheHostOfEveryObjectFreedWithIt) {
  auto* scene = new TTestScene(nullptr);
  TLogObject* root = Make(nullptr, "root");
  TLogObject* child = Make(root, "child");
  TLogObject* grand = Make(child, "grand");
  TLogObject* great = Make(grand, "great");
  scene->AddObject(root);
  child->Free();
  // The host hears of them from the top down, each parent before its child, and not just of the
  // one that was freed by name.
  EXPECT_EQ(scene->Removed, (std::vector<TComponent*>{child, grand, great}));
  scene->Free();
}

TEST_F(ObjectTest, ARootMovedUnderAnotherObject_TakesItsWholeSubtreeOutOfTheOldHost) {
  // Both ways of making the same move are tried, since the old host must be left whichever end
  // starts it.
  const std::vector<std::pair<const char*, std::function<void(TvxObject*, TvxObject*)>>> moves{
      {"AddObject", [](TvxObject* Root, TvxObject* Other) { Other->AddObject(Root); }},
      {"SetParent", [](TvxObject* Root, TvxObject* Other) { Root->SetParent(Other); }},
  };
  for (const auto& [name, move] : moves) {
    auto* scene = new TTestScene(nullptr);
    auto* otherScene = new TTestScene(nullptr);
    TLogObject* root = Make(nullptr, "root");
    TLogObject* grand = Make(Make(root, "child"), "grand");
    scene->AddObject(root);
    TLogObject* other = Make(nullptr, "other");
    otherScene->AddObject(other);
    move(root, other);
    EXPECT_TRUE(scene->Roots.empty()) << name;
    EXPECT_EQ(grand->Scene(), otherScene) << name;
    // The old host goes first on purpose: a pointer to it left anywhere in the moved tree would be
    // used when the other host frees that tree.
    scene->Free();
    otherScene->Free();  // frees the moved tree, which must not call the old host
  }
}

TEST_F(ObjectTest, WalksSurviveChildrenRemovedDuringTheWalk) {
  TLogObject* root = Make(nullptr, "root");
  auto* killer = new TFreeingAnimation(nullptr);
  killer->SetParent(root);
  TLogObject* victim = Make(root, "victim");
  auto* last = new TTestAnimation(nullptr);
  last->SetParent(root);
  // The children stand as killer, victim, last. The killer removes its next sibling while the walk
  // is on it, so the walk must neither call the freed object nor pass over the last one.
  killer->Victim = victim;
  root->StartTriggerAnimation(root, "IsMouseOver=true");
  EXPECT_EQ(root->GetChildrenCount(), 2);
  EXPECT_EQ(last->Triggers, (std::vector<std::string>{"IsMouseOver=true"}));
  root->Free();
}

TEST_F(ObjectTest, TriggerWalks_SurviveAChildThatFreesItselfWhenCalled) {
  // With true the child can go at a Stop or at its trigger, with false at its trigger alone.
  // Either way one child has to be left.
  for (bool freeOnStop : {true, false}) {
    TLogObject* root = Make(nullptr, "root");
    auto* a = new TSelfFreeingAnimation(nullptr);
    a->FreeOnStop = freeOnStop;
    a->SetParent(root);
    auto* last = new TTestAnimation(nullptr);
    last->SetParent(root);
    root->StartTriggerAnimation(root, "IsMouseOver=true");
    EXPECT_EQ(root->GetChildrenCount(), 1) << freeOnStop;
    root->Free();
  }
}

TEST_F(ObjectTest, NamedAnimations_StartAmongDirectChildrenOnly_IgnoringCase) {
  TLogObject* root = Make(nullptr, "root");
  auto* a = new TTestAnimation(root);
  a->SetName("fadein");
  a->SetParent(root);
  TLogObject* child = Make(root, "child");
  auto* deep = new TTestAnimation(root);
  deep->SetName("FadeIn2");
  deep->SetParent(child);
  deep->SetName("");
  auto* deepSame = new TTestAnimation(nullptr);
  deepSame->SetParent(child);
  // The name was set as "fadein" and is asked for in two other spellings, here and in
  // StopAnimation.
  root->StartAnimation(u"FADEIN");
  EXPECT_EQ(a->Starts, 1);
  EXPECT_EQ(deepSame->Starts, 0);
  root->StopAnimation(u"FadeIn");
  EXPECT_EQ(a->Stops, 1);
  root->Free();
}

TEST_F(ObjectTest, Bindings_FindTheSubtreeInOrder_AndSwallowWriteErrors) {
  TLogObject* root = Make(nullptr, "root");
  TLogObject* a = Make(root, "a");
  TLogObject* b = Make(a, "b");
  b->SetBindingName("Size");
  // An empty name means the object that is asked, not the first descendant without a binding name.
  EXPECT_EQ(root->FindBinding(""), root);
  // The search passes through a, which has no binding name, to reach b below it.
  EXPECT_EQ(root->FindBinding("size"), b);
  root->SetBinding("SIZE", 42);
  EXPECT_EQ(b->Value(), 42);
  EXPECT_EQ(root->GetBinding("size").AsInteger(), 42);
  // An unknown name gives an empty value here, and writing to one further down does nothing;
  // neither raises.
  EXPECT_EQ(root->GetBinding("nothing").AsString(), "");
  root->SetBinding("size", "bad");  // raises inside SetData: swallowed
  EXPECT_EQ(b->Value(), 42);
  root->SetBinding("nothing", 1);
  root->Free();
}

TEST_F(ObjectTest, SetStored_DescendsUntilAChildAlreadyHoldsTheValue) {
  TLogObject* root = Make(nullptr, "root");
  TLogObject* a = Make(root, "a");
  TLogObject* a1 = Make(a, "a1");
  TLogObject* b = Make(root, "b");
  root->SetStored(false);
  EXPECT_FALSE(a1->Stored());
  root->SetStored(true);
  EXPECT_TRUE(a1->Stored() && a->Stored() && b->Stored());
  // The value spreads down to a1, which is then set back to true by itself. When root is set to
  // false, a already holds that value and the descent ends there, so a1 stays true while b
  // changes. A mixed subtree can therefore keep its exceptions.
  a->SetStored(false);  // a and a1 now false
  a1->SetStored(true);
  root->SetStored(false);  // a already false: its child a1 is not visited
  EXPECT_TRUE(a1->Stored());
  EXPECT_FALSE(b->Stored());
  root->Free();
}

TEST_F(ObjectTest, ResourceSearch_NewestStoredFirst_IgnoringCase_AndRegistrantsHearOfTheFree) {
  TLogObject* older = Make(nullptr, "older");
  older->SetResourceName("Btn");
  TLogObject* newer = Make(nullptr, "newer");
  newer->SetResourceName("btn");
  // Both names match when case is ignored, so the object made last wins.
  EXPECT_EQ(FindResourceObject("BTN"), newer);
  EXPECT_EQ(FindResourceObject("btn"), newer);
  // An object that is not stored is passed over, which uncovers the older one.
  newer->SetStored(false);
  EXPECT_EQ(FindResourceObject("Btn"), older);
  EXPECT_EQ(FindResourceObject(""), nullptr);

  struct THolder : IvxFreeNotify {
    TvxObject* Resource = nullptr;
    void FreeNotify(TvxObject* O) override {
      if (O == Resource) Resource = nullptr;
    }
  } holder;
  holder.Resource = older;
  older->AddFreeNotify(&holder);
  // Registering twice must do no harm when the object is freed.
  older->AddFreeNotify(&holder);
  older->Free();
  EXPECT_EQ(holder.Resource, nullptr);
  // The older one is gone and the newer one is still not stored, so nothing is left to find.
  EXPECT_EQ(FindResourceObject("btn"), nullptr);
  newer->Free();
}

TEST_F(ObjectTest, AnObjectWhoseConstructionFailed_IsNoLiveObject) {
  // No pointer ever reaches the test, so nothing could free a leftover. The fixture's count of
  // live objects would show one too.
  EXPECT_THROW(new TFailingObject(nullptr), std::runtime_error);
  EXPECT_EQ(FindResourceObject("Half"), nullptr);
}

TEST_F(ObjectTest, AnObjectBeingFreed_IsNoLongerFoundAsAResource) {
  // Looks its resource up again by name as soon as it hears of a free, as a holder repainting would.
  struct TRelookingHolder : IvxFreeNotify {
    TvxObject* Resource = nullptr;
    int Told = 0;
    void FreeNotify(TvxObject* O) override {
      // The limit ends the test if the dying object could still be found: each notice would then
      // register the holder again and bring on another.
      if (O != Resource || ++Told > 3) return;
      // Looks up from inside the notice, when the object is half freed. It must already be out of
      // the search, or the holder would keep a pointer to it.
      Resource = FindResourceObject("Accent");
      if (Resource) Resource->AddFreeNotify(this);
    }
  } holder;
  TLogObject* res = Make(nullptr, "res");
  res->SetResourceName("Accent");
  holder.Resource = res;
  res->AddFreeNotify(&holder);
  res->Free();
  EXPECT_EQ(holder.Resource, nullptr);
  EXPECT_EQ(holder.Told, 1);
}

TEST_F(ObjectTest, ObjectRegistrantThatDiesFirst_IsNeverCalled) {
  TLogObject* res = Make(nullptr, "res");
  TLogObject* watcher = Make(nullptr, "watcher");
  // The watcher is itself an object of the tree, and its own freeing has to withdraw the
  // registration.
  res->AddFreeNotify(watcher);
  watcher->Free();
  res->Free();  // ASan would see a call into the freed watcher
}

TEST_F(ObjectTest, SaveToStream_WritesTheRootUnnamed_OnlyStoredDescendants_AndKeepsTheName) {
  auto* owner = new TComponent(nullptr);
  auto* root = new TLogObject(owner);
  root->SetName("X");
  root->SetValue(5);
  auto* kept = new TLogObject(owner);
  kept->SetName("Kept");
  kept->SetParent(root);
  auto* hidden = new TLogObject(owner);
  hidden->SetName("Hidden");
  hidden->SetParent(root);
  auto* under = new TLogObject(owner);
  under->SetName("Under");
  under->SetParent(hidden);
  hidden->SetStored(false);
  // Clearing hidden also cleared the object under it, so that one is set back. It still is not
  // written, because an object that is not stored takes its whole subtree out of the stream.
  under->SetStored(true);
  TMemoryStream text;
  root->SaveToStream(text);
  EXPECT_EQ(text.AsString(), "object TLogObject\n  Value = 5\n  object Kept: TLogObject\n    Value = 0\n  end\nend\n");
  // The root is written without its name, and must have it again afterwards.
  EXPECT_EQ(root->Name(), "X");
  owner->Free();
}

TEST_F(ObjectTest, Clone_IsAnEqualUnattachedCopyWithEmptyNames) {
  auto* scene = new TTestScene(nullptr);
  auto* owner = new TComponent(nullptr);
  auto* root = new TLogObject(owner);
  root->SetName("Root");
  root->SetValue(7);
  scene->AddObject(root);
  for (const char* n : {"A", "B", "C"}) {
    auto* c = new TLogObject(owner);
    c->SetName(n);
    // The letter doubles as the value, so a copied child can still be told after its name has been
    // dropped.
    c->SetValue(n[0]);
    c->SetParent(root);
  }
  // B is left out of the copy, so C moves up from index 2 to index 1.
  static_cast<TvxObject*>(root->GetChild(1))->SetStored(false);
  TvxObject* copy = root->Clone(owner);
  auto* c = dynamic_cast<TLogObject*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name(), "");
  EXPECT_EQ(c->Value(), 7);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->Scene(), nullptr);
  ASSERT_EQ(c->GetChildrenCount(), 2);
  EXPECT_EQ(c->GetChild(0)->Name(), "");
  EXPECT_EQ(static_cast<TLogObject*>(c->GetChild(1))->Value(), 'C');
  EXPECT_TRUE(c->GetChild(0)->Stored());
  // Written, read and written again: the same bytes (the copy's names are already empty).
  TvxObject* again = c->Clone(owner);
  TMemoryStream first, second;
  c->SaveToBinStream(first);
  again->SaveToBinStream(second);
  EXPECT_EQ(first.Bytes(), second.Bytes());
  // Freeing the scene frees the original root, though the owner owns it too. The two copies are
  // then freed by the owner.
  scene->Free();
  owner->Free();
}

TEST_F(ObjectTest, CreateFromText_OfAnUnknownClassOrBadText_GivesNilAndLeavesNothing) {
  int before = ObjectListCount();
  // The texts fail at different depths: an unknown class, a property with no value, and an end
  // that is missing after a nested object was begun.
  for (const char* text : {"object TvxNoSuchClass\n  Value = 1\nend\n", "object TLogObject\n  Value = \n",
                           "object TLogObject\n  object TLogObject\n    Value = 1\n"}) {
    TMemoryStream in(std::vector<uint8_t>(text, text + strlen(text)));
    EXPECT_EQ(CreateObjectFromTextStream(nullptr, in), nullptr) << text;
    EXPECT_EQ(ObjectListCount(), before);
  }
  // An unknown property is skipped without losing the rest, unlike the faults above, which give up
  // the whole document.
  const char* good = "object TLogObject\n  Value = 3\n  Unknown = 'skipped'\n  object TLogObject\n  end\nend\n";
  TMemoryStream in(std::vector<uint8_t>(good, good + strlen(good)));
  TvxObject* made = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<TLogObject*>(made)->Value(), 3);
  EXPECT_EQ(made->GetChildrenCount(), 1);
  made->Free();
}

TEST_F(ObjectTest, ReferenceTexts_ResolveOnlyLiveObjectsAndWrittenMethods) {
  TLogObject* o = Make(nullptr, "o");
  TVariant ref = ObjectToString(o);
  EXPECT_TRUE(IsObjectString(ref));
  EXPECT_EQ(StringToObject(ref), o);
  EXPECT_FALSE(IsObjectString(TVariant()));
  EXPECT_FALSE(IsObjectString(TVariant(" vgobj1")));
  EXPECT_EQ(StringToObject(TVariant("vgobj123456789012")), nullptr);  // names no live object
  EXPECT_EQ(StringToObject(TVariant("vgobj0")), nullptr);
  // A text with the right start but no number after it raises, while a well-formed number that
  // names nothing gives null.
  EXPECT_THROW(StringToObject(TVariant("vgobjxyz")), EConvertError);

  auto* form = new TTestScene(nullptr);
  TMethod m{form, nullptr};
  TVariant ev = EventToString(m);
  // Five characters for "vgmet" and two groups of eight hexadecimal digits: 5 + 8 + 8 = 21.
  EXPECT_EQ(ev.AsString().size(), 21u);
  EXPECT_TRUE(IsEventString(ev));
  EXPECT_EQ(StringToEvent(ev), m);
  EXPECT_EQ(StringToEvent(TVariant("vgmet0000000100000000")), TMethod{});  // a forged handle
  EXPECT_THROW(StringToEvent(TVariant("vgmetZZZZZZZZ00000000")), EConvertError);
  form->Free();
  EXPECT_EQ(StringToEvent(ev), TMethod{});  // its object is gone
  o->Free();
  EXPECT_EQ(StringToObject(ref), nullptr);
}

TEST_F(ObjectTest, ARootTheHostLetGo_KeepsNoHostInItsSubtree_WhateverTheHostClears) {
  // A host that only takes the root out of its list and clears nothing.
  struct TForgetfulScene : TTestScene {
    using TTestScene::TTestScene;
    // Leaves the host pointers in the removed subtree as they were, so they have to be cleared
    // some other way.
    void RemoveObject(TvxObject* AObject) override { std::erase(Roots, AObject); }
  };
  for (bool forgetful : {false, true}) {
    TTestScene* scene = forgetful ? new TForgetfulScene(nullptr) : new TTestScene(nullptr);
    TLogObject* root = Make(nullptr, "root");
    TLogObject* grand = Make(Make(root, "child"), "grand");
    scene->AddObject(root);
    scene->RemoveObject(root);
    // While the forgetful host lives, nothing is expected of the pointers. Once it is freed they
    // must be null in both cases.
    if (!forgetful) {
      EXPECT_EQ(grand->Scene(), nullptr);
    }
    // The root is no longer in Roots here, so the host cannot find the subtree by going through
    // that list.
    scene->Free();
    EXPECT_EQ(root->Scene(), nullptr) << forgetful;
    EXPECT_EQ(grand->Scene(), nullptr) << forgetful;
    root->Free();  // its descendants must not tell the freed host
  }
}

TEST_F(ObjectTest, ADocumentWhoseRootIsFreedWhileLoading_GivesNilAndLeavesNothing) {
  const int before = ObjectListCount();
  // In the first text the root frees itself; in the second a child frees the root above it. The
  // reader must notice both and not return the dead root.
  for (const char* text : {"object TSelfFreeingRoot\n  FreeWhenLoaded = True\n  object TLogObject\n  end\nend\n",
                           "object TLogObject\n  object TParentFreeingChild\n  end\nend\n"}) {
    SCOPED_TRACE(text);
    TMemoryStream in(std::vector<uint8_t>(text, text + strlen(text)));
    EXPECT_EQ(CreateObjectFromTextStream(nullptr, in), nullptr);
    EXPECT_EQ(ObjectListCount(), before);

    // The same document goes through the binary reader as well. The stream has to be rewound
    // because the text reader used it up.
    in.SetPosition(0);
    TMemoryStream bin;
    ObjectTextToBinary(in, bin);
    bin.SetPosition(0);
    EXPECT_EQ(CreateObjectFromStream(nullptr, bin), nullptr);
    EXPECT_EQ(ObjectListCount(), before);
  }
  // A copy that frees itself as it is read.
  auto* original = new TSelfFreeingRoot(nullptr);
  original->SetFreeWhenLoaded(true);
  Make(original, "child");
  EXPECT_EQ(original->Clone(nullptr), nullptr);
  // The two are the original and its child, both still alive; the copy and its child are gone.
  EXPECT_EQ(ObjectListCount(), before + 2);
  // Read into itself.
  TMemoryStream bin;
  original->SaveToBinStream(bin);
  bin.SetPosition(0);
  // A plain pointer could not be tested after the object is gone, so a weak one tells whether it
  // was freed.
  TWeak<TvxObject> watched(original);
  // The stream holds FreeWhenLoaded as true, so the object frees itself inside its own call. The
  // test must not use original after this line.
  original->LoadFromBinStream(bin);
  EXPECT_FALSE(watched);
  EXPECT_EQ(ObjectListCount(), before);
}

TEST_F(ObjectTest, ReferenceTexts_NeverAnswerAnotherObjectAtAFreedOnesAddress) {
  auto* first = new TRecycled<TLogObject>(nullptr);
  const auto firstAddress = reinterpret_cast<uintptr_t>(first);
  const TVariant firstRef = ObjectToString(first);
  first->Free();
  auto* second = new TRecycled<TLogObject>(nullptr);
  // Without the shared address the rest would prove nothing, so the test stops here if it was not
  // reused.
  ASSERT_EQ(reinterpret_cast<uintptr_t>(second), firstAddress);
  EXPECT_EQ(StringToObject(firstRef), nullptr);
  EXPECT_EQ(StringToObject(ObjectToString(second)), second);
  // The texts differ although the addresses are the same, so a text cannot be made from the
  // address alone.
  EXPECT_NE(ObjectToString(second).AsString(), firstRef.AsString());
  second->Free();

  const int tableBefore = EventTableCount();
  // This class has a buffer of its own, apart from the one used for TLogObject above.
  auto* form = new TRecycled<TComponent>(nullptr);
  const TVariant formEvent = EventToString(TMethod{form, nullptr});
  form->Free();
  auto* next = new TRecycled<TComponent>(nullptr);
  const TVariant nextEvent = EventToString(TMethod{next, nullptr});
  EXPECT_EQ(StringToEvent(nextEvent), (TMethod{next, nullptr}));  // a live object, though at a dead one's address
  EXPECT_EQ(StringToEvent(formEvent), TMethod{});
  // Writing the same method of the same live object again gives the same text, so the text is
  // stable while the object lives.
  EXPECT_EQ(EventToString(TMethod{next, nullptr}).AsString(), nextEvent.AsString());
  next->Free();
  EXPECT_EQ(StringToEvent(nextEvent), TMethod{});
  // The handles of dead objects are dropped, so writing events of short-lived forms does not grow the table.
  for (int i = 0; i < 500; ++i) {
    auto* f = new TComponent(nullptr);
    EventToString(TMethod{f, nullptr});
    f->Free();
  }
  // Back to the count taken before any of these events was written, so the entries of form and
  // next were dropped as well as the five hundred.
  EXPECT_EQ(EventTableCount(), tableBefore);
}

TEST_F(ObjectTest, TriggerAndAnimationWalks_VisitEveryChildOnce_WhenAChildFreesItselfOrAnEarlierSibling) {
  struct TWalk {
    const char* Name;
    const char* Call;  // what each child hears from the walk
    std::function<void(TvxObject*)> Run;
  };
  // The last two entries ask for the name "Fade" in other spellings; the others go by trigger.
  // Each names the one call that is counted.
  const TWalk walks[] = {
      {"StartTriggerAnimation", "StartTrigger", [](TvxObject* R) { R->StartTriggerAnimation(R, "IsMouseOver=true"); }},
      {"StartTriggerAnimationWait", "StartTrigger",
       [](TvxObject* R) { R->StartTriggerAnimationWait(R, "IsMouseOver=true"); }},
      {"StopTriggerAnimation", "Stop", [](TvxObject* R) { R->StopTriggerAnimation(R); }},
      {"ApplyTriggerEffect", "ApplyTrigger", [](TvxObject* R) { R->ApplyTriggerEffect(R, "IsMouseOver=true"); }},
      {"StartAnimation", "Start", [](TvxObject* R) { R->StartAnimation(u"fade"); }},
      {"StopAnimation", "Stop", [](TvxObject* R) { R->StopAnimation(u"FADE"); }},
  };
  for (const TWalk& walk : walks) {
    for (bool freesEarlierSibling : {false, true}) {
      SCOPED_TRACE(std::string(walk.Name) + (freesEarlierSibling ? ": b frees a" : ": a frees itself"));
      TLogObject* root = Make(nullptr, "root");
      auto* a = new TWalkProbe(root, "a");
      auto* b = new TWalkProbe(root, "b");
      new TWalkProbe(root, "c");
      new TWalkProbe(root, "d");
      // A walk by plain index would skip a child in both cases. With b at index 1 freeing a, c
      // moves to index 1 and the next step to 2 lands on d. With a freeing itself at 0, b takes
      // its place and the next step lands on c.
      if (freesEarlierSibling) {
        b->ActOn = walk.Call;
        b->Victim = a;
      } else {
        a->ActOn = walk.Call;
        a->FreeSelf = true;
      }
      GWalkLog.clear();
      walk.Run(root);
      std::vector<std::string> heard;
      // Entries read "a:Start", so the call begins at the third character. Other calls that a walk
      // makes on its way are left out of the comparison.
      for (const std::string& e : GWalkLog)
        if (e.substr(2) == walk.Call) heard.push_back(e.substr(0, 1));
      EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c", "d"}));
      // Four were made and one was freed, so the action really took place.
      EXPECT_EQ(root->GetChildrenCount(), 3);
      root->Free();
    }
  }
}

TEST_F(ObjectTest, WaitingTriggerWalk_WaitsThroughTheEventLoop_AndNotAtAllWithoutOne) {
  TLogObject* root = Make(nullptr, "root");
  auto* probe = new TWalkProbe(root, "a");
  probe->RunsWhenTriggered = true;
  new TWalkProbe(root, "b");
  GWalkLog.clear();
  root->StartTriggerAnimationWait(root, "IsMouseOver=true");  // no event loop: nothing could ever stop it
  // The first probe still says it is running, yet the walk went on to b and returned.
  EXPECT_EQ(GWalkLog.back(), "b:StartTrigger");

  int rounds = 0;
  // Each round stands for one turn of the event loop. The probe runs until the third, so the walk
  // has to ask again after every round and stop as soon as the answer changes.
  SetProcessMessagesProc([&] {
    GWalkLog.push_back("loop");
    if (++rounds == 3) probe->IsRunning = false;
  });
  GWalkLog.clear();
  root->StartTriggerAnimationWait(root, "IsMouseOver=true");
  // The callback holds references to locals of this test, so it must not stay installed when they
  // are gone.
  SetProcessMessagesProc(nullptr);
  // Takes the last five entries, so calls made before the triggers do not matter. In them b is not
  // triggered until a has finished.
  const std::vector<std::string> started(GWalkLog.end() - 5, GWalkLog.end());
  EXPECT_EQ(started, (std::vector<std::string>{"a:StartTrigger", "loop", "loop", "loop", "b:StartTrigger"}));
  root->Free();
}

namespace {
std::vector<std::string> TagsOf(const TvxObject* AParent) {
  std::vector<std::string> tags;
  for (int i = 0; i < AParent->GetChildrenCount(); ++i) tags.push_back(AParent->GetChild(i)->TagString());
  return tags;
}
}  // namespace

TEST_F(ObjectTest, OrderOperations_MoveWithinTheParentSortAndDeleteAll) {
  TLogObject* root = Make(nullptr, "root");
  TLogObject* a = Make(root, "a");
  TLogObject* b = Make(root, "b");
  TLogObject* c = Make(root, "c");
  // The front is the end of the list: a, b, c becomes b, c, a. SendToBack goes to index 0.
  a->BringToFront();
  EXPECT_EQ(TagsOf(root), (std::vector<std::string>{"b", "c", "a"}));
  c->SendToBack();
  EXPECT_EQ(TagsOf(root), (std::vector<std::string>{"c", "b", "a"}));
  c->SendToBack();       // already there
  root->BringToFront();  // no parent: nothing to move within
  EXPECT_EQ(TagsOf(root), (std::vector<std::string>{"c", "b", "a"}));
  root->SortChildren([](TvxObject* X, TvxObject* Y) { return CompareText(X->TagString(), Y->TagString()); });
  EXPECT_EQ(TagsOf(root), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(b->Parent(), root);

  GLog.clear();
  root->DeleteChildren();
  // The children log as detached, in list order, and root is not among them because it stays
  // alive.
  EXPECT_EQ(GLog, (std::vector<std::string>{"free a detached", "free b detached", "free c detached"}));
  EXPECT_EQ(root->GetChildrenCount(), 0);
  EXPECT_EQ(root->GetChild(0), nullptr);
  Make(root, "again");  // the list is made anew
  EXPECT_EQ(TagsOf(root), (std::vector<std::string>{"again"}));
  root->Free();
}

TEST_F(ObjectTest, FindResource_SearchesTheSubtreeDepthFirstIgnoringCase_NotTheObjectItself) {
  TLogObject* root = Make(nullptr, "root");
  root->SetResourceName("Panel");
  TLogObject* a = Make(root, "a");
  TLogObject* deep = Make(a, "deep");
  deep->SetResourceName("Glow");
  TLogObject* b = Make(root, "b");
  b->SetResourceName("glow");
  // The search through a subtree finds objects that are not stored, unlike the global one: once
  // deep is freed, b is the answer.
  b->SetStored(false);
  TLogObject* outside = Make(nullptr, "outside");
  outside->SetResourceName("Shine");
  EXPECT_EQ(root->FindResource("GLOW"), deep);  // a's subtree before b
  EXPECT_EQ(b->FindResource("glow"), nullptr);  // itself is not searched
  EXPECT_EQ(root->FindResource("Panel"), nullptr);
  EXPECT_EQ(root->FindResource("Shine"), nullptr);  // only the subtree, unlike the global search
  EXPECT_EQ(root->FindResource(""), nullptr);
  deep->Free();
  EXPECT_EQ(root->FindResource("glow"), b);
  outside->Free();
  root->Free();
}

TEST_F(ObjectTest, UpdateStyle_ReachesEveryDescendantOnce_PassingLoadingSubtreesBy) {
  TLogObject* root = Make(nullptr, "root");
  TLogObject* a = Make(root, "a");
  TLogObject* a1 = Make(a, "a1");
  TLogObject* b = Make(root, "b");
  root->UpdateStyle();
  EXPECT_EQ(a->StyleUpdates, 1);
  EXPECT_EQ(a1->StyleUpdates, 1);
  EXPECT_EQ(b->StyleUpdates, 1);
  // With the root itself loading, the call reaches none of its children, so the counts stay as
  // they were after the first walk.
  root->SetComponentState(csLoading, true);
  root->UpdateStyle();
  root->SetComponentState(csLoading, false);
  EXPECT_EQ(a1->StyleUpdates, 1);
  a->SetComponentState(csLoading, true);  // a loading subtree is passed by, its siblings are not
  root->UpdateStyle();
  a->SetComponentState(csLoading, false);
  EXPECT_EQ(a1->StyleUpdates, 1);
  // One from the first walk and one from this one; the second walk, with root loading, added
  // nothing.
  EXPECT_EQ(b->StyleUpdates, 2);
  root->Free();
}

TEST_F(ObjectTest, LoadFromBinStream_ReadsPropertiesAndAppendsChildrenAfterTheOnesThere) {
  const char* text =
      "object TLogObject\n  Value = 9\n  object First: TLogObject\n    Value = 1\n  end\n"
      "  object Second: TLogObject\n    Value = 2\n    Bad = 'skipped'\n  end\nend\n";
  TMemoryStream in(std::vector<uint8_t>(text, text + strlen(text)));
  TMemoryStream bin;
  ObjectTextToBinary(in, bin);
  bin.SetPosition(0);
  TLogObject* root = Make(nullptr, "root");
  Make(root, "kept");
  root->LoadFromBinStream(bin);
  // The whole document was used up, including the property that was skipped.
  EXPECT_EQ(bin.Position(), bin.Size());
  EXPECT_EQ(root->Value(), 9);
  ASSERT_EQ(root->GetChildrenCount(), 3);
  EXPECT_EQ(root->GetChild(0)->TagString(), "kept");
  // The child that was there keeps index 0, so the read ones stand at 1 and 2, and each value in
  // the text equals its index.
  for (int i : {1, 2}) {
    auto* read = static_cast<TLogObject*>(root->GetChild(i));
    EXPECT_EQ(read->Value(), i);
    EXPECT_EQ(read->Name(), "");  // read names are dropped, so a second read cannot clash
    EXPECT_EQ(read->Owner(), root);
    EXPECT_FALSE(read->IsLoading());
  }
  bin.SetPosition(0);
  root->LoadFromBinStream(bin);  // again: appended once more
  // Three from before and two read again make five; the children of the first read are not
  // replaced.
  EXPECT_EQ(root->GetChildrenCount(), 5);
  root->Free();
}

TEST_F(ObjectTest, ObjectClassList_IsSortedByCategoryIgnoringCase_AndKeepsEveryRegistration) {
  RegisterObjectClass("Shapes", TLogObject::StaticClassInfo());
  RegisterObjectClass("animations", TTestAnimation::StaticClassInfo());
  RegisterObjectClass("Effects", TvxObject::StaticClassInfo());
  RegisterObjectClass("shapes", TLogObject::StaticClassInfo());  // twice: listed twice
  const auto& list = ObjectClassList();
  // Compares neighbours in the whole list, so classes registered by other tests must be in order
  // too.
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_LE(CompareText(list[i - 1].first, list[i].first), 0) << list[i - 1].first << " / " << list[i].first;
  std::vector<std::string> ours;
  for (const auto& [category, cls] : list)
    if (SameText(category, "shapes") || category == "animations" || category == "Effects") {
      ours.push_back(category);
      if (SameText(category, "shapes")) {
        EXPECT_EQ(cls, &TLogObject::StaticClassInfo());
      }
    }
  // Categories in order whatever order they came in, every registration kept.
  const auto count = [&](const std::string& C) {
    return std::count_if(ours.begin(), ours.end(), [&](const std::string& O) { return SameText(O, C); });
  };
  // The list outlives a test, so if this one runs again in the same process its entries add up.
  // The counts are therefore compared with each other: one for each effect, two for shapes, per
  // run.
  EXPECT_GE(count("animations"), 1);
  EXPECT_EQ(count("Effects"), count("animations"));
  EXPECT_EQ(count("shapes"), 2 * count("animations"));
  EXPECT_EQ(ours.front(), "animations");
  EXPECT_TRUE(SameText(ours.back(), "shapes"));
}

TEST_F(ObjectTest, CloneOrSaveOfATreeDeeperThanReadersTake_FailsToWrite_AndLeavesNothingBehind) {
  // Built as one chain of 20000 levels, each object the only child of the one before it.
  std::vector<TvxObject*> chain{new TvxObject(nullptr)};
  for (int i = 1; i < 20000; ++i) chain.push_back(Make(chain.back(), ""));
  auto* owner = new TvxObject(nullptr);
  EXPECT_THROW(chain[0]->Clone(owner), EWriteError);
  // The failed copy must not leave a half-made object with the owner it was meant for.
  EXPECT_EQ(owner->ComponentCount(), 0);
  TMemoryStream text;
  EXPECT_THROW(chain[0]->SaveToStream(text), EWriteError);
  // The stream stays empty, so the failure comes before a part of the text reaches it.
  EXPECT_EQ(text.Size(), 0);
  owner->Free();
  // Leaves first: freeing stays flat.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Free();
}

TEST_F(ObjectTest, MethodTextOfAValueObject_ResolvesToNothingOnceTheObjectIsDeleted) {
  // A list is no component and is freed by plain delete, yet its method text must die with it just
  // as a component's does.
  auto* list = new TStringList;
  TMethod m{list, nullptr};
  TVariant ev = EventToString(m);
  EXPECT_EQ(StringToEvent(ev), m);
  delete list;
  EXPECT_EQ(StringToEvent(ev), TMethod{});
}
