#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ClassLibFixtures.h"
#include "classlib/Component_p.h"
#include "support/Allocations.h"

using plat::classlib::detail::ListenerVisits;

TEST(Component, FreeingOwner_FreesOwnedLastFirst_EachLeavingTheList) {
  std::vector<std::string> log;
  auto* owner = new TTestShape(nullptr);
  owner->SetName("Owner");
  owner->Log = &log;
  for (const char* n : {"A", "B", "C"}) {
    auto* s = new TTestShape(owner);
    s->SetName(n);
    s->Log = &log;
  }
  ASSERT_EQ(owner->ComponentCount(), 3);
  owner->Components(1)->Free();
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0)->Name(), "A");
  EXPECT_EQ(owner->Components(1)->Name(), "C");
  // Each owned component leaves the owner's list as it goes; the owner hears of each removal.
  owner->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"free B", "free Owner", "free C", "free A"}));
}

TEST(Component, FreeNotification_ClearsBothSides_WhicheverDiesFirst) {
  for (bool firstDies : {true, false}) {
    auto* a = new TTestShape(nullptr);
    auto* b = new TTestShape(nullptr);
    a->SetBuddy(b);
    b->SetBuddy(a);
    a->FreeNotification(b);
    TTestShape* dying = firstDies ? a : b;
    TTestShape* survivor = firstDies ? b : a;
    dying->Free();
    EXPECT_EQ(survivor->Buddy(), nullptr);
    ASSERT_EQ(survivor->Removed.size(), 1u);
    // The survivor's later death must not reach the freed partner (ASan would catch a stale link).
    survivor->Free();
  }
}

namespace {
// While it is freed with its owner, links a survivor to that owner (as a handler run from teardown might).
class TLateLinker : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* Dying = nullptr;
  TComponent* Survivor = nullptr;

 protected:
  void Teardown() override {
    Survivor->FreeNotification(Dying);
    TComponent::Teardown();
  }
};
}  // namespace

TEST(Component, FreeNotificationAskedDuringTeardown_IsStillSent) {
  auto* owner = new TTestShape(nullptr);
  auto* survivor = new TTestShape(nullptr);
  auto* linker = new TLateLinker(owner);
  linker->Dying = owner;
  linker->Survivor = survivor;
  owner->Free();
  EXPECT_EQ(survivor->Removed, (std::vector<TComponent*>{owner}));
  survivor->Free();  // must not reach the freed owner
}

TEST(Component, RemoveFreeNotification_UnlinksBothSides) {
  auto* a = new TTestShape(nullptr);
  auto* b = new TTestShape(nullptr);
  b->SetBuddy(a);
  b->FreeNotification(a);
  a->RemoveFreeNotification(b);
  a->Free();
  EXPECT_EQ(b->Buddy(), a);  // not told: the link is gone
  EXPECT_TRUE(b->Removed.empty());
  b->Free();
}

TEST(Component, Names_AreIdentifiersUniqueAmongTheOwnersComponents) {
  auto* owner = new TTestShape(nullptr);
  auto* a = new TTestShape(owner);
  auto* b = new TTestShape(owner);
  a->SetName("Button1");
  EXPECT_THROW(b->SetName("BUTTON1"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("");  // empty names are always allowed
  EXPECT_EQ(owner->FindComponent("button1"), a);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  owner->Free();
}

TEST(Component, WeakReference_TurnsNullWhenTheComponentIsFreed) {
  auto* a = new TTestShape(nullptr);
  TWeak<TTestShape> w(a);
  EXPECT_EQ(w.Get(), a);
  a->Free();
  EXPECT_EQ(w.Get(), nullptr);
  EXPECT_FALSE(w);
}

TEST(Component, HandlerBoundByName_GetsSender_AndMayFreeIt) {
  auto* form = new TTestForm(nullptr);
  auto* shape = new TTestShape(form);
  const TMethodInfo* m = form->ClassInfo().FindMethod("shapeclick");
  ASSERT_NE(m, nullptr);
  shape->ClassInfo().FindProperty("OnClick")->MethodSetter(*shape, TMethod{form, m});
  shape->Click();
  ASSERT_EQ(form->Senders.size(), 1u);
  EXPECT_EQ(form->Senders[0], shape);
  // The name is found back for writing.
  EXPECT_EQ(shape->OnClick.Method().Info->Name, "ShapeClick");

  shape->OnClick.Bind(TMethod{form, form->ClassInfo().FindMethod("ShapeClickAndFree")});
  shape->Click();  // frees the shape inside its own event
  EXPECT_EQ(form->ComponentCount(), 0);
  form->Free();
}

TEST(Component, EventBoundToMemberFunction_KnowsItsPublishedName_AndDiesWithItsObject) {
  auto* form = new TTestForm(nullptr);
  auto* shape = new TTestShape(nullptr);
  shape->OnClick.Bind(form, &TTestForm::ShapeClick);
  ASSERT_TRUE(shape->OnClick.Method());
  EXPECT_EQ(shape->OnClick.Method().Info->Name, "ShapeClick");
  form->Free();
  EXPECT_FALSE(shape->OnClick);
  shape->Click();  // nothing is called on the freed form
  shape->Free();
}

TEST(Component, EventBoundToNoObject_IsUnbound_AndFiresNothing) {
  auto* form = new TTestForm(nullptr);
  auto* shape = new TTestShape(nullptr);
  shape->OnClick.Bind(form, &TTestForm::ShapeClick);
  shape->OnClick.Bind(static_cast<TTestForm*>(nullptr), &TTestForm::ShapeClick);
  EXPECT_FALSE(shape->OnClick);
  shape->Click();
  shape->OnClick.Bind(TMethod{nullptr, form->ClassInfo().FindMethod("ShapeClick")});
  EXPECT_FALSE(shape->OnClick);
  shape->Click();
  EXPECT_TRUE(form->Senders.empty());
  shape->Free();
  form->Free();
}

TEST(Component, EventOfWrongSignature_IsRefused) {
  struct TOther : TComponent {
    using TComponent::TComponent;
  };
  auto* shape = new TTestShape(nullptr);
  TMethodInfo fake;
  fake.Name = "Fake";
  fake.Invoker = std::function<void(TPersistent*, int)>([](TPersistent*, int) {});
  EXPECT_THROW(shape->OnClick.Bind(TMethod{shape, &fake}), EPropertyError);
  shape->Free();
}

TEST(Component, ConstructorThatThrows_LeavesNothingInItsOwner) {
  struct TFailing : TComponent {
    explicit TFailing(TComponent* AOwner) : TComponent(AOwner) { throw EConvertError("no"); }
  };
  auto* owner = new TTestShape(nullptr);
  EXPECT_THROW(new TFailing(owner), EConvertError);
  EXPECT_EQ(owner->ComponentCount(), 0);
  owner->Free();  // ASan would see the stale entry here
}

namespace {
// Frees the component it is told is leaving, as an owner that drops its last use of a child might, or hands it to
// another owner instead.
class TFreeOnRemove : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* Victim = nullptr;
  TComponent* MoveTo = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Victim) {
      Victim = nullptr;
      if (MoveTo)
        MoveTo->InsertComponent(AComponent);
      else
        AComponent->Free();
    }
  }
};
}  // namespace

TEST(Component, RemoveNotificationThatFreesTheComponent_LeavesTheFreedComponentUntouched) {
  // ASan reports any touch of the freed component after its owner's notification freed it.
  struct TCase {
    const char* Path;
    void (*Remove)(TFreeOnRemove& Owner, TComponent* Victim);
    int CountAfter;
  };
  const TCase cases[] = {
      {"RemoveComponent", [](TFreeOnRemove& O, TComponent* V) { O.RemoveComponent(V); }, 1},
      // The victim is the last owned component, so it is the first one removed.
      {"DestroyComponents", [](TFreeOnRemove& O, TComponent*) { O.DestroyComponents(); }, 0},
      // Taken by another owner: the old owner's notification frees it before the new owner lists it.
      {"InsertComponent elsewhere",
       [](TFreeOnRemove&, TComponent* V) {
         auto* other = new TTestShape(nullptr);
         other->InsertComponent(V);
         EXPECT_EQ(other->ComponentCount(), 0);
         other->Free();
       },
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    auto* owner = new TFreeOnRemove(nullptr);
    new TTestShape(owner);
    auto* victim = new TTestShape(owner);
    owner->Victim = victim;
    TWeak<TTestShape> watch(victim);
    c.Remove(*owner, victim);
    EXPECT_FALSE(watch);
    EXPECT_EQ(owner->ComponentCount(), c.CountAfter);
    owner->Free();
  }
}

// The old owner's removal notification hands the component to a third owner while another owner is taking it: the
// component stays where the notification put it, listed by that owner alone, and each owner frees only its own.
TEST(Component, RemoveNotificationThatMovesTheComponent_DuringAnInsertElsewhere_LeavesItWithOneOwner) {
  std::vector<std::string> log;
  auto* owner = new TFreeOnRemove(nullptr);
  auto* taker = new TTestShape(nullptr);
  auto* keeper = new TTestShape(nullptr);
  auto* moved = new TTestShape(owner);
  moved->SetName("Moved");
  moved->Log = &log;
  owner->Victim = moved;
  owner->MoveTo = keeper;
  taker->InsertComponent(moved);
  EXPECT_EQ(moved->Owner(), keeper);
  EXPECT_EQ(keeper->ComponentCount(), 1);
  EXPECT_EQ(taker->ComponentCount(), 0);
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(keeper->FindComponent("Moved"), moved);
  EXPECT_EQ(taker->FindComponent("Moved"), nullptr);
  taker->Free();
  owner->Free();
  EXPECT_TRUE(log.empty()) << "freed with an owner that does not hold it";
  keeper->Free();
  EXPECT_EQ(log, std::vector<std::string>{"free Moved"});
}

namespace {
// A value object, not a component, that handles an event.
class TTestListener : public TPersistent {
  DECLARE_CLASS(TTestListener, TPersistent)
  static void DescribeClass(TClassBuilder<TTestListener>& c) { c.Method("Heard", &TTestListener::Heard); }

 public:
  void Heard(TPersistent* Sender) { Senders.push_back(Sender); }
  std::vector<TPersistent*> Senders;
};

const TClassInfo& TTestListener::StaticClassInfo() { return ClassInfoOf<TTestListener>("TTestListener"); }
}  // namespace

TEST(Component, EventBoundToAValueObject_CallsNothingOnceTheObjectIsDeleted) {
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "bound by published name" : "bound to a member function");
    auto* shape = new TTestShape(nullptr);
    auto* listener = new TTestListener;
    if (byName)
      shape->OnClick.Bind(TMethod{listener, listener->ClassInfo().FindMethod("Heard")});
    else
      shape->OnClick.Bind(listener, &TTestListener::Heard);
    shape->Click();
    EXPECT_EQ(listener->Senders, (std::vector<TPersistent*>{shape}));
    delete listener;
    EXPECT_FALSE(shape->OnClick);
    shape->Click();  // would append to the deleted listener's vector (ASan)
    shape->Free();
  }
}

// A handler may free the component whose event it is, or rebind or clear that event, and still use what it
// captured; a copy of an event keeps calling what it was given whatever happens to the original.
TEST(Component, EventHandlerThatFreesOrRebindsItsOwnEvent_FinishesItsCall_AndCopiesStayApart) {
  struct TCase {
    const char* Name;
    std::function<void(TTestShape*)> Then;
  };
  const TCase cases[] = {
      {"frees the sender", [](TTestShape* S) { S->Free(); }},
      {"rebinds the event", [](TTestShape* S) { S->OnClick = [](TPersistent*) {}; }},
      {"clears the event", [](TTestShape* S) { S->OnClick.Clear(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* shape = new TTestShape(nullptr);
    std::vector<std::string> heard;
    // Captures larger than any small-buffer slot: the handler's state lives on the heap with it.
    const std::string word = "heard after the change, a word too long to be kept inline";
    shape->OnClick = [&heard, &c, word, shape](TPersistent*) {
      c.Then(shape);
      heard.push_back(word);  // ASan: a use of the freed handler's captures
    };
    const TNotifyEvent copy = shape->OnClick;
    const bool freed = c.Name == std::string("frees the sender");
    shape->Click();
    EXPECT_EQ(heard, std::vector<std::string>{word});
    if (freed) continue;
    shape->Click();  // the new handler, or none
    EXPECT_EQ(heard.size(), 1u);
    copy(nullptr);  // still the first handler; it changes the original again
    EXPECT_EQ(heard.size(), 2u);
    shape->Free();
  }
}

// Long lists find names through an index: it must follow every insert, rename, removal and move.
TEST(Component, ManyComponents_KeepNamesUniqueIgnoringCaseThroughRenamesRemovalsAndMoves) {
  auto* form = new TTestForm(nullptr);
  auto* other = new TTestForm(nullptr);
  std::vector<TTestShape*> shapes;
  for (int i = 0; i < 200; ++i) {
    shapes.push_back(new TTestShape(form));
    shapes.back()->SetName("Shape" + std::to_string(i));
  }
  EXPECT_EQ(form->FindComponent("SHAPE150"), shapes[150]);
  EXPECT_THROW(shapes[1]->SetName("shape150"), EComponentError);
  EXPECT_NO_THROW((new TTestShape(other))->SetName("Shape7")) << "names are unique within one owner only";
  shapes[150]->SetName("Renamed");
  EXPECT_EQ(form->FindComponent("Shape150"), nullptr);
  EXPECT_EQ(form->FindComponent("renamed"), shapes[150]);
  shapes[1]->SetName("Shape150");  // the old name is free again
  EXPECT_EQ(form->FindComponent("shape150"), shapes[1]);
  shapes[2]->Free();
  EXPECT_EQ(form->FindComponent("Shape2"), nullptr);
  other->InsertComponent(shapes[3]);
  EXPECT_EQ(form->FindComponent("Shape3"), nullptr);
  EXPECT_NO_THROW(shapes[4]->SetName("Shape3")) << "a name that moved away is free again";
  shapes[4]->SetName("Shape4");
  EXPECT_EQ(other->FindComponent("Shape3"), shapes[3]);
  auto* clash = new TTestShape(nullptr);
  clash->SetName("Shape4");
  EXPECT_THROW(form->InsertComponent(clash), EComponentError);
  clash->Free();
  shapes[5]->SetName("");
  EXPECT_EQ(form->FindComponent("Shape5"), nullptr);
  other->Free();
  form->Free();
}

namespace {
// Hears notifications and logs the removals it hears; may free another component on hearing one.
class TRemovalLog : public TComponent {
  DECLARE_CLASS(TRemovalLog, TComponent)

 public:
  using TComponent::TComponent;
  static inline std::vector<std::string>* Log = nullptr;
  TComponent* FreeOnHearing = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (Log) Log->push_back(Name() + " hears " + AComponent->Name());
    if (TComponent* c = FreeOnHearing) {
      FreeOnHearing = nullptr;
      c->Free();
    }
  }
};

// Neither overrides Notification nor is asked for free notification: the kind an owner may stop telling.
class TQuietItem : public TComponent {
  DECLARE_CLASS(TQuietItem, TComponent)

 public:
  using TComponent::TComponent;
};

// No class information of its own, so only its exact type shows that it listens.
class TUndeclaredHearer : public TQuietItem {
 public:
  using TQuietItem::TQuietItem;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TQuietItem::Notification(AComponent, Operation);
    if (Operation == opRemove && TRemovalLog::Log) TRemovalLog::Log->push_back(Name() + " hears " + AComponent->Name());
  }
};

// Streams every owned component under it.
class TListRoot : public TComponent {
  DECLARE_CLASS(TListRoot, TComponent)

 public:
  using TComponent::TComponent;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
};

enum class TFill { ByCode, FromStream };

// N quiet items named Item<i>, with a TRemovalLog at each index of Hearers (Item<i> as well).
TListRoot* MakeList(int N, const std::vector<int>& Hearers, TFill Fill) {
  RegisterClasses({&TRemovalLog::StaticClassInfo(), &TQuietItem::StaticClassInfo(), &TListRoot::StaticClassInfo()});
  auto* root = new TListRoot(nullptr);
  for (int i = 0; i < N; ++i) {
    const bool hears = std::find(Hearers.begin(), Hearers.end(), i) != Hearers.end();
    TComponent* c = hears ? static_cast<TComponent*>(new TRemovalLog(root)) : new TQuietItem(root);
    c->SetName("Item" + std::to_string(i));
  }
  if (Fill == TFill::ByCode) return root;
  TMemoryStream s;
  WriteComponentBinary(s, *root);
  root->Free();
  auto* copy = new TListRoot(nullptr);
  s.SetPosition(0);
  ReadComponentBinary(s, *copy);
  TMemoryStream again;
  WriteComponentBinary(again, *copy);
  EXPECT_EQ(again.Bytes(), s.Bytes()) << "the list reads back as it was written";
  return copy;
}
}  // namespace

const TClassInfo& TRemovalLog::StaticClassInfo() { return ClassInfoOf<TRemovalLog>("TRemovalLog"); }
const TClassInfo& TQuietItem::StaticClassInfo() { return ClassInfoOf<TQuietItem>("TQuietItem"); }
const TClassInfo& TListRoot::StaticClassInfo() { return ClassInfoOf<TListRoot>("TListRoot"); }

// An owner may skip the components that cannot act, never one that can: a hearer among many quiet siblings hears
// every removal while it lives, whether the list was made by code or read from a stream.
TEST(Component, HearerAmongManyQuietSiblings_HearsEveryRemoval_WhenSiblingsAndOwnerAreFreed) {
  const int N = 120;
  for (TFill fill : {TFill::ByCode, TFill::FromStream})
    for (int h : {0, 57, N - 1}) {
      SCOPED_TRACE(testing::Message() << "fill " << int(fill) << ", hearer at " << h);
      std::vector<std::string> log;
      TRemovalLog::Log = &log;
      TListRoot* root = MakeList(N, {h}, fill);
      log.clear();  // the written original was freed
      const std::string me = "Item" + std::to_string(h) + " hears ";
      root->Components(h == 0 ? 1 : 0)->Free();
      std::vector<std::string> expected{me + (h == 0 ? "Item1" : "Item0")};
      EXPECT_EQ(log, expected);
      root->Free();
      // Freed last first: the hearer hears each later sibling go, then itself.
      for (int i = N - 1; i >= h; --i)
        if (h != 0 || i != 1) expected.push_back(me + "Item" + std::to_string(i));
      EXPECT_EQ(log, expected);
      TRemovalLog::Log = nullptr;
    }
}

TEST(Component, QuietComponentThatGainsAnOwnedComponentOrAFreeLink_IsToldAgain) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  {
    // Forwarding: a hearer owned by a once quiet item hears its owner's siblings go.
    TListRoot* root = MakeList(40, {}, TFill::FromStream);
    log.clear();
    auto* inner = new TRemovalLog(root->Components(10));
    inner->SetName("Inner");
    root->Components(30)->Free();
    EXPECT_EQ(log, std::vector<std::string>{"Inner hears Item30"});
    root->Free();
  }
  // A free link is dropped when its partner leaves the owner: the once quiet item must hear that, or freeing it
  // later would still tell the departed partner. The link makes it listen whichever of the two asked for it.
  for (const bool QuietAsks : {true, false}) {
    SCOPED_TRACE(QuietAsks ? "the quiet item asked" : "the partner asked");
    log.clear();
    TListRoot* root = MakeList(40, {25}, TFill::FromStream);
    TComponent* quiet = root->Components(5);
    auto* partner = static_cast<TRemovalLog*>(root->Components(25));
    if (QuietAsks)
      quiet->FreeNotification(partner);
    else
      partner->FreeNotification(quiet);
    auto* elsewhere = new TListRoot(nullptr);
    elsewhere->InsertComponent(partner);
    log.clear();
    quiet->Free();
    EXPECT_EQ(log, std::vector<std::string>{}) << "the link went when the partner moved away";
    elsewhere->Free();
    root->Free();
  }
  TRemovalLog::Log = nullptr;
}

TEST(Component, UndeclaredSubclassThatOverridesNotification_StillHears) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  TListRoot* root = MakeList(30, {}, TFill::FromStream);
  log.clear();
  auto* hidden = new TUndeclaredHearer(root);
  hidden->SetName("Hidden");
  for (int i = 0; i < 30; ++i) (new TQuietItem(root))->SetName("Late" + std::to_string(i));
  root->Components(3)->Free();
  EXPECT_EQ(log, std::vector<std::string>{"Hidden hears Item3"});
  log.clear();
  root->Free();
  EXPECT_EQ(log.size(), 31u) << "the 30 later siblings, then itself";
  TRemovalLog::Log = nullptr;
}

// A hearer that frees other hearers while a removal is being told: every hearer still alive hears it exactly once.
TEST(Component, ListenerFreedDuringANotificationWalk_OthersHearOnce) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  for (TFill fill : {TFill::ByCode, TFill::FromStream}) {
    SCOPED_TRACE(int(fill));
    TListRoot* root = MakeList(50, {2, 10, 20, 30, 40}, fill);
    auto hearer = [&](int i) { return static_cast<TRemovalLog*>(root->FindComponent("Item" + std::to_string(i))); };
    hearer(30)->FreeOnHearing = hearer(10);  // below: not yet told
    hearer(20)->FreeOnHearing = hearer(40);  // above: already told
    log.clear();
    root->FindComponent("Item45")->Free();
    auto count = [&](const std::string& Entry) { return std::count(log.begin(), log.end(), Entry); };
    EXPECT_EQ(count("Item40 hears Item45"), 1);
    EXPECT_EQ(count("Item30 hears Item45"), 1);
    EXPECT_EQ(count("Item20 hears Item45"), 1);
    EXPECT_EQ(count("Item2 hears Item45"), 1);
    EXPECT_EQ(count("Item10 hears Item45"), 0) << "freed before its turn";
    EXPECT_EQ(count("Item2 hears Item10"), 1);
    EXPECT_EQ(count("Item2 hears Item40"), 1);
    EXPECT_EQ(root->ComponentCount(), 47);
    root->Free();
  }
  TRemovalLog::Log = nullptr;
}

// The first hearer told of a removal frees the component leaving: that free tells every hearer of its going, and
// the walk that was under way touches the freed component no more (ASan reports any touch).
TEST(Component, HearerThatFreesTheComponentItIsToldIsLeaving_EachOtherHearerHearsOnce) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "taken by another owner" : "removed by its owner");
    TListRoot* root = MakeList(8, {2, 4}, TFill::ByCode);
    auto* leaving = root->FindComponent("Item6");
    // The walk goes from the last component down: Item4 is told first.
    static_cast<TRemovalLog*>(root->FindComponent("Item4"))->FreeOnHearing = leaving;
    const TWeak<TComponent> watch(leaving);
    auto* taker = new TQuietItem(nullptr);
    log.clear();
    if (moved)
      taker->InsertComponent(leaving);
    else
      root->RemoveComponent(leaving);
    EXPECT_FALSE(watch);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Item2 hears Item6"), 1);
    EXPECT_EQ(root->ComponentCount(), 7);
    EXPECT_EQ(taker->ComponentCount(), 0);
    taker->Free();
    root->Free();
  }
  TRemovalLog::Log = nullptr;
}

// A hearer frees the owner whose walk is telling it something: the walk ends with its owner, and the component it
// told of is left whole.
TEST(Component, HearerThatFreesTheOwnerTellingIt_EndsThatOwnersWalk) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  TListRoot* root = MakeList(6, {1, 3}, TFill::ByCode);
  auto* partner = new TRemovalLog(nullptr);
  partner->SetName("Partner");
  root->FreeNotification(partner);
  static_cast<TRemovalLog*>(root->FindComponent("Item3"))->FreeOnHearing = root;
  const TWeak<TComponent> rootAlive(root);
  partner->Free();
  EXPECT_FALSE(rootAlive);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Item3 hears Partner"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Item1 hears Partner"), 0) << "freed with its owner before its turn";
  TRemovalLog::Log = nullptr;
}

// A hearer of the old owner frees the new one while a component moves between them: the component is left with no
// owner, and nothing touches the freed owner.
TEST(Component, HearerThatFreesTheNewOwnerDuringAMove_LeavesTheComponentWithoutAnOwner) {
  TListRoot* root = MakeList(5, {1}, TFill::ByCode);
  auto* moving = root->FindComponent("Item3");
  auto* taker = new TQuietItem(nullptr);
  static_cast<TRemovalLog*>(root->FindComponent("Item1"))->FreeOnHearing = taker;
  const TWeak<TComponent> takerAlive(taker);
  taker->InsertComponent(moving);
  EXPECT_FALSE(takerAlive);
  EXPECT_EQ(moving->Owner(), nullptr);
  EXPECT_EQ(root->ComponentCount(), 4);
  moving->Free();
  root->Free();
}

// Ownership may run as deep as components are made: freeing a chain of 100,000, each owned by the one before it,
// frees them all without running out of stack.
TEST(Component, FreeingAVeryDeepOwnershipChain_FreesEveryLink) {
  RegisterClasses({&TQuietItem::StaticClassInfo()});
  auto* root = new TQuietItem(nullptr);
  TComponent* last = root;
  TWeak<TComponent> middle;
  for (int i = 0; i < 100000; ++i) {
    last = new TQuietItem(last);
    if (i == 50000) middle.Reset(last);
  }
  const TWeak<TComponent> deepest(last);
  root->Free();
  EXPECT_FALSE(deepest);
  EXPECT_FALSE(middle);
}

// A component that ignores its owner's walks hears no sibling come or go, here or with a later owner, but still
// hears its free-link partners and what it owns itself; its siblings still hear of it.
TEST(Component, ComponentIgnoringItsOwner_HearsOnlyItsFreeLinksAndWhatItOwns_AndIsStillHeardOf) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  TListRoot* root = MakeList(20, {3, 7, 12}, TFill::ByCode);
  auto item = [&](int i) { return root->FindComponent("Item" + std::to_string(i)); };
  TComponent* deaf = item(3);
  deaf->IgnoreOwnerNotifications();
  deaf->FreeNotification(item(7));
  auto* own = new TQuietItem(deaf);
  own->SetName("Own");
  log.clear();
  item(15)->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"Item12 hears Item15", "Item7 hears Item15"}));
  log.clear();
  item(7)->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"Item3 hears Item7", "Item12 hears Item7", "Item7 hears Item7"}));
  log.clear();
  own->Free();
  EXPECT_EQ(log, std::vector<std::string>{"Item3 hears Own"});
  auto* elsewhere = new TListRoot(nullptr);
  auto* neighbour = new TRemovalLog(elsewhere);
  neighbour->SetName("Neighbour");
  elsewhere->InsertComponent(deaf);
  auto* passing = new TQuietItem(elsewhere);
  passing->SetName("Passing");
  log.clear();
  passing->Free();
  EXPECT_EQ(log, std::vector<std::string>{"Neighbour hears Passing"});
  log.clear();
  deaf->Free();
  EXPECT_EQ(log, std::vector<std::string>{"Neighbour hears Item3"});
  elsewhere->Free();
  root->Free();
  TRemovalLog::Log = nullptr;
}

// A quiet item owning only quiet parts is as quiet as they are; a hearer that comes under one of its parts makes the
// part and the item listen again, up to the owner, and they leave its walks again once the hearer is gone.
TEST(Component, HearerBelowAQuietItemsQuietPart_IsToldWhileItLives_AndAgainWhenAnotherComes) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  RegisterClasses({&TRemovalLog::StaticClassInfo(), &TQuietItem::StaticClassInfo(), &TListRoot::StaticClassInfo()});
  auto* root = new TListRoot(nullptr);
  std::vector<TQuietItem*> parts;
  for (int i = 0; i < 30; ++i) {
    auto* item = new TQuietItem(root);
    item->SetName("Item" + std::to_string(i));
    parts.push_back(new TQuietItem(item));
    root->SettleListeners();
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto* hearer = new TRemovalLog(parts[12]);
    hearer->SetName("Hearer");
    log.clear();
    const std::string gone = "Item" + std::to_string(20 + round);
    root->FindComponent(gone)->Free();
    EXPECT_EQ(log, std::vector<std::string>{"Hearer hears " + gone});
    hearer->Free();
    log.clear();
    root->FindComponent("Item" + std::to_string(5 + round))->Free();
    EXPECT_EQ(log, std::vector<std::string>{});
  }
  root->Free();
  TRemovalLog::Log = nullptr;
}

namespace {
// Logs every notification it hears once whole, and may free a component it was given on hearing one: the way a real
// listener changes what is owned in the middle of a walk.
class TWalkHearer : public TComponent {
  DECLARE_CLASS(TWalkHearer, TComponent)

 public:
  using TComponent::TComponent;
  static inline std::vector<std::string>* Log = nullptr;
  // The components whose coming or going is being told: none of them is freed from inside.
  static inline std::vector<TComponent*> Told;
  TWeak<TComponent> FreeOnHearing;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    Told.push_back(AComponent);
    inherited::Notification(AComponent, Operation);
    Log->push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
    TComponent* c = FreeOnHearing.Get();
    if (c && !c->IsDestroying() && std::find(Told.begin(), Told.end(), c) == Told.end()) {
      FreeOnHearing.Reset();
      c->Free();
    }
    Told.pop_back();
  }
};

// Logs like a hearer, with no class information of its own.
class TUndeclaredWalkHearer : public TQuietItem {
 public:
  using TQuietItem::TQuietItem;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TQuietItem::Notification(AComponent, Operation);
    TWalkHearer::Log->push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
  }
};

// What a random program of components should log, worked out by the plain walk: every owned component is told of
// everything, from the last, and only hearers log. Mirrors the component's own steps: teardown order, free links,
// a walk going on below the one just told.
class TWalkModel {
 public:
  enum TKind { Quiet, Leaf, Hearer, Undeclared };
  struct TNode {
    TKind Kind;
    std::string Name;
    int Owner = -1;
    uint64_t OwnedAt = 0, NextOwnedAt = 0;
    std::vector<int> Owned;
    std::vector<int> Links;
    int FreeOnHearing = -1;
    bool Whole = false, Alive = true, Destroying = false, TornDown = false, IgnoresOwner = false;
  };
  std::vector<TNode> Nodes;
  std::vector<std::string> Log;

  int Create(TKind Kind, int Owner) {
    Nodes.emplace_back().Kind = Kind;
    const int id = int(Nodes.size()) - 1;
    if (Owner >= 0) Insert(Owner, id);
    Nodes[id].Whole = true;
    Nodes[id].Name = "C" + std::to_string(id);
    return id;
  }
  void Insert(int O, int C) {
    if (Nodes[C].Owner == O) return;
    if (Nodes[C].Owner >= 0) {
      Remove(Nodes[C].Owner, C);
      if (!Nodes[C].Alive || Nodes[C].Owner >= 0) return;
    }
    Nodes[C].OwnedAt = Nodes[O].NextOwnedAt++;
    Nodes[O].Owned.push_back(C);
    Nodes[C].Owner = O;
    Notify(O, C, opInsert);
  }
  void Remove(int O, int C) {
    if (Nodes[C].Owner != O) return;
    Notify(O, C, opRemove);
    if (!Nodes[C].Alive || Nodes[C].Owner != O) return;
    std::erase(Nodes[O].Owned, C);
    Nodes[C].Owner = -1;
  }
  void Free(int C) {
    if (Nodes[C].TornDown) return;
    Nodes[C].TornDown = true;
    MarkDestroying(C);
    NotifyPartners(C);
    while (!Nodes[C].Owned.empty()) {
      const int c = Nodes[C].Owned.back();
      Remove(C, c);
      if (Nodes[c].Alive) Free(c);
    }
    if (Nodes[C].Owner >= 0) Remove(Nodes[C].Owner, C);
    NotifyPartners(C);
    Nodes[C].Alive = false;
  }
  void Link(int A, int B) {
    if (A == B) return;
    if (std::find(Nodes[A].Links.begin(), Nodes[A].Links.end(), B) == Nodes[A].Links.end()) Nodes[A].Links.push_back(B);
    if (std::find(Nodes[B].Links.begin(), Nodes[B].Links.end(), A) == Nodes[B].Links.end()) Nodes[B].Links.push_back(A);
  }
  void Unlink(int A, int B) {
    EraseFirst(Nodes[A].Links, B);
    EraseFirst(Nodes[B].Links, A);
  }
  void Notify(int C, int About, TOperation Op) {
    TNode& n = Nodes[C];
    const bool hears = n.Whole && n.Kind != Quiet && n.Kind != Leaf;
    if (hears) Told.push_back(About);
    if (Op == opRemove) Unlink(C, About);
    // Owned is in the order of the numbers given.
    for (uint64_t below = UINT64_MAX;;) {
      const std::vector<int>& owned = Nodes[C].Owned;
      auto it = std::lower_bound(owned.begin(), owned.end(), below,
                                 [this](int c, uint64_t At) { return Nodes[c].OwnedAt < At; });
      while (it != owned.begin() && Nodes[*std::prev(it)].IgnoresOwner) --it;
      if (it == owned.begin()) break;
      const int next = *std::prev(it);
      below = Nodes[next].OwnedAt;
      Notify(next, About, Op);
    }
    if (!hears) return;
    Log.push_back(Nodes[C].Name + (Op == opInsert ? " +" : " -") + Nodes[About].Name);
    if (const int t = Nodes[C].FreeOnHearing; Nodes[C].Kind == Hearer && t >= 0 && Nodes[t].Alive &&
                                              !Nodes[t].Destroying &&
                                              std::find(Told.begin(), Told.end(), t) == Told.end()) {
      Nodes[C].FreeOnHearing = -1;
      Free(t);
    }
    Told.pop_back();
  }

 private:
  std::vector<int> Told;
  static void EraseFirst(std::vector<int>& V, int X) {
    if (auto it = std::find(V.begin(), V.end(), X); it != V.end()) V.erase(it);
  }
  void MarkDestroying(int C) {
    if (Nodes[C].Destroying) return;
    Nodes[C].Destroying = true;
    for (int c : Nodes[C].Owned) MarkDestroying(c);
  }
  void NotifyPartners(int C) {
    while (!Nodes[C].Links.empty()) {
      const int p = Nodes[C].Links.back();
      Nodes[C].Links.pop_back();
      EraseFirst(Nodes[p].Links, C);
      Notify(p, C, opRemove);
    }
  }
};
}  // namespace

const TClassInfo& TWalkHearer::StaticClassInfo() { return ClassInfoOf<TWalkHearer>("TWalkHearer"); }

// Random programs of adding, moving, taking away and freeing components, free links, settles and components that
// ignore their owner: every hearer hears what the plain walk, telling every owned component of everything, would tell
// it, in the same order, and the components are owned as the plain model says after each step.
TEST(Component, RandomPrograms_TellEachHearerWhatThePlainWalkWould) {
  RegisterClasses({&TQuietItem::StaticClassInfo(), &TWalkHearer::StaticClassInfo()});
  using TKind = TWalkModel::TKind;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto below = [&](size_t N) { return size_t(rng() % N); };
    TWalkModel model;
    std::vector<std::string> log;
    TWalkHearer::Log = &log;
    std::vector<TComponent*> real;
    std::vector<TWeak<TComponent>> alive;
    size_t checkedLog = 0;
    auto pick = [&](auto&& Fits) {
      std::vector<int> fit;
      for (int i = 0; i < int(model.Nodes.size()); ++i)
        if (model.Nodes[i].Alive && Fits(model.Nodes[i])) fit.push_back(i);
      return fit.empty() ? -1 : fit[below(fit.size())];
    };
    auto any = [](const TWalkModel::TNode&) { return true; };
    auto canOwn = [](const TWalkModel::TNode& N) { return N.Kind != TKind::Leaf; };
    // Something owned beside C, by it or its owner: free links and moves between near components reach the walks
    // that could leave one out.
    auto near = [&](int C, auto&& Fits) {
      std::vector<int> fit;
      const int o = model.Nodes[C].Owner;
      for (int x : o >= 0 ? model.Nodes[o].Owned : std::vector<int>{})
        if (Fits(model.Nodes[x])) fit.push_back(x);
      for (int x : model.Nodes[C].Owned)
        if (Fits(model.Nodes[x])) fit.push_back(x);
      if (o >= 0 && Fits(model.Nodes[o])) fit.push_back(o);
      return fit.empty() ? pick(Fits) : fit[below(fit.size())];
    };
    auto within = [&](int C, int Top) {
      for (; C >= 0; C = model.Nodes[C].Owner)
        if (C == Top) return true;
      return false;
    };
    auto create = [&](TKind Kind, int Owner) {
      TComponent* o = Owner >= 0 ? real[Owner] : nullptr;
      TComponent* c = nullptr;
      switch (Kind) {
        case TKind::Quiet:
        case TKind::Leaf:
          c = new TQuietItem(o);
          break;
        case TKind::Undeclared:
          c = new TUndeclaredWalkHearer(o);
          break;
        case TKind::Hearer:
          c = new TWalkHearer(o);
          break;
      }
      const int id = model.Create(Kind, Owner);
      c->SetName(model.Nodes[id].Name);
      real.push_back(c);
      alive.emplace_back(c);
      // Given once whole: its own coming is told while it is still being made.
      if (const int target = pick([](auto& N) { return N.Kind == TKind::Leaf; });
          Kind == TKind::Hearer && below(2) && target >= 0) {
        static_cast<TWalkHearer*>(c)->FreeOnHearing.Reset(real[target]);
        model.Nodes[id].FreeOnHearing = target;
      }
    };
    int living = 0;
    for (int step = 0; step < 150; ++step) {
      const size_t op = living > 120 ? 40 : below(100);
      if (op < 35 || living == 0) {
        const size_t k = below(10);
        const TKind kind = k < 4 ? TKind::Quiet : k < 7 ? TKind::Leaf : k < 9 ? TKind::Hearer : TKind::Undeclared;
        create(kind, below(16) ? pick(canOwn) : -1);
      } else if (op < 37) {
        // Many at once under one owner, as a list fills.
        const int owner = pick(canOwn);
        for (size_t i = 0, n = 40 + below(50); owner >= 0 && i < n; ++i)
          create(below(3) ? TKind::Quiet : TKind::Leaf, owner);
      } else if (op < 52) {
        if (const int c = pick(any); c >= 0) {
          real[c]->Free();
          model.Free(c);
        }
      } else if (op < 62) {
        const int c = pick(any);
        const int o = c < 0 ? -1 : below(2) ? near(c, canOwn) : pick(canOwn);
        if (c >= 0 && o >= 0 && !within(o, c)) {
          real[o]->InsertComponent(real[c]);
          model.Insert(o, c);
        }
      } else if (op < 66) {
        if (const int c = pick([](auto& N) { return N.Owner >= 0; }); c >= 0) {
          real[model.Nodes[c].Owner]->RemoveComponent(real[c]);
          model.Remove(model.Nodes[c].Owner, c);
        }
      } else if (op < 76) {
        // Half of them between a hearer and a component that could otherwise be left out, either asking.
        auto hears = [](const TWalkModel::TNode& N) { return N.Kind == TKind::Hearer || N.Kind == TKind::Undeclared; };
        int a = pick(any), b = a < 0 ? -1 : near(a, any);
        if (below(2)) {
          a = pick(hears);
          b = a < 0 ? -1 : near(a, [&](const TWalkModel::TNode& N) { return !hears(N); });
          if (below(2)) std::swap(a, b);
        }
        if (a >= 0 && b >= 0) {
          real[a]->FreeNotification(real[b]);
          model.Link(a, b);
        }
      } else if (op < 80) {
        if (const int a = pick([](auto& N) { return !N.Links.empty(); }); a >= 0) {
          const int b = model.Nodes[a].Links[below(model.Nodes[a].Links.size())];
          real[a]->RemoveFreeNotification(real[b]);
          model.Unlink(a, b);
        }
      } else if (op < 93) {
        if (const int c = pick(any); c >= 0) real[c]->SettleListeners();
      } else if (op < 95) {
        if (const int c = pick(any); c >= 0) {
          real[c]->IgnoreOwnerNotifications();
          model.Nodes[c].IgnoresOwner = true;
        }
      } else {
        // Told from outside, as a scene tells its objects of one leaving.
        const int o = pick(any), c = pick(any);
        if (o >= 0 && c >= 0) {
          const TOperation what = below(2) ? opInsert : opRemove;
          real[o]->Notification(real[c], what);
          model.Notify(o, c, what);
        }
      }
      living = int(std::count_if(model.Nodes.begin(), model.Nodes.end(), [](auto& N) { return N.Alive; }));
      ASSERT_EQ(log.size(), model.Log.size()) << "at step " << step;
      for (size_t i = checkedLog; i < log.size(); ++i) ASSERT_EQ(log[i], model.Log[i]) << "at step " << step;
      checkedLog = log.size();
      if (step % 10) continue;
      for (size_t i = 0; i < model.Nodes.size(); ++i) {
        const TWalkModel::TNode& n = model.Nodes[i];
        ASSERT_EQ(bool(alive[i]), n.Alive) << n.Name << " at step " << step;
        if (!n.Alive) continue;
        ASSERT_EQ(real[i]->Owner(), n.Owner >= 0 ? real[n.Owner] : nullptr) << n.Name << " at step " << step;
        ASSERT_EQ(real[i]->ComponentCount(), int(n.Owned.size())) << n.Name << " at step " << step;
        for (size_t j = 0; j < n.Owned.size(); ++j) ASSERT_EQ(real[i]->Components(int(j)), real[n.Owned[j]]);
      }
    }
    for (size_t i = 0; i < model.Nodes.size(); ++i)
      if (model.Nodes[i].Alive && model.Nodes[i].Owner < 0) {
        real[i]->Free();
        model.Free(int(i));
      }
    EXPECT_EQ(log, model.Log);
    TWalkHearer::Log = nullptr;
  }
}

// Adding and freeing N quiet components under one owner visits a bounded number of listeners for each, whoever settles
// what and when: twice the components take about twice the visits, not four times.
TEST(Component, QuietComponentsAddedAndFreedUnderOneOwner_CostVisitsLinearInTheirNumber) {
  RegisterClasses({&TRemovalLog::StaticClassInfo(), &TQuietItem::StaticClassInfo(), &TListRoot::StaticClassInfo()});
  enum class TFree { FirstToLast, LastToFirst, WithTheOwner };
  struct TCase {
    const char* Name;
    bool SettledBefore;  // the owner settled before the components come
    bool BelowAnItem;    // owned by a quiet item of a settled root rather than by the root
    bool WithParts;      // each component owns a quiet part of its own
    bool AmongHearers;   // a hearer beside them hears each of them come and go
    TFree Free;
  };
  const TCase cases[] = {
      {"never settled, freed first to last", false, false, false, false, TFree::FirstToLast},
      {"never settled, freed last to first", false, false, false, false, TFree::LastToFirst},
      {"settled before, freed first to last", true, false, false, false, TFree::FirstToLast},
      {"settled before, freed with the owner", true, false, false, false, TFree::WithTheOwner},
      {"below a settled root's quiet item", true, true, false, false, TFree::FirstToLast},
      {"below a settled root's quiet item, freed with it", true, true, false, false, TFree::WithTheOwner},
      {"each with a part", false, false, true, false, TFree::LastToFirst},
      {"each with a part, below a settled root's item", true, true, true, false, TFree::FirstToLast},
      {"beside a hearer", true, false, false, true, TFree::FirstToLast},
  };
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto visits = [&](int N) {
      auto* root = new TListRoot(nullptr);
      TComponent* owner = root;
      if (c.BelowAnItem) owner = new TQuietItem(root);
      if (c.AmongHearers) (new TRemovalLog(owner))->SetName("Hearer");
      if (c.SettledBefore) root->SettleListeners();
      log.clear();
      const uint64_t before = ListenerVisits();
      std::vector<TComponent*> added;
      for (int i = 0; i < N; ++i) {
        added.push_back(new TQuietItem(owner));
        if (c.WithParts) new TQuietItem(added.back());
      }
      switch (c.Free) {
        case TFree::FirstToLast:
          for (TComponent* a : added) a->Free();
          break;
        case TFree::LastToFirst:
          for (auto a = added.rbegin(); a != added.rend(); ++a) (*a)->Free();
          break;
        case TFree::WithTheOwner:
          owner->Free();
          break;
      }
      const uint64_t spent = ListenerVisits() - before;
      if (c.AmongHearers) {
        EXPECT_EQ(log.size(), size_t(N)) << "the hearer hears each one go";
      }
      if (c.Free != TFree::WithTheOwner || c.BelowAnItem) root->Free();
      return double(spent);
    };
    const int n = 1000;
    const double once = visits(n), twice = visits(2 * n);
    EXPECT_LT(twice, 3 * std::max(once, 1.0)) << once << " visits for " << n << ", " << twice << " for " << 2 * n;
  }
  TRemovalLog::Log = nullptr;
}

namespace {
// Settles a root whenever it hears of a component coming, while the newcomer is still in its base constructor.
class TSettlesOnInsert : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* Root = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opInsert) Root->SettleListeners();
  }
};
}  // namespace

// A settle that meets a component still in its base constructor sees no class of its own yet: it is left to be
// examined once whole, and a hearer made so hears what comes later.
TEST(Component, HearerSettledWhileItIsBeingMade_IsNotTakenForQuiet) {
  std::vector<std::string> log;
  TRemovalLog::Log = &log;
  for (const bool below : {false, true}) {
    SCOPED_TRACE(below ? "below a part of the root" : "owned by the root");
    auto* root = new TListRoot(nullptr);
    TComponent* owner = root;
    if (below) owner = new TQuietItem(root);
    (new TSettlesOnInsert(owner))->Root = root;
    for (int i = 0; i < 3; ++i) (new TQuietItem(owner))->SetName("Item" + std::to_string(i));
    auto* hearer = new TRemovalLog(owner);
    hearer->SetName("Hearer");
    log.clear();
    owner->FindComponent("Item1")->Free();
    new TQuietItem(owner);
    owner->FindComponent("Item2")->Free();
    EXPECT_EQ(log, (std::vector<std::string>{"Hearer hears Item1", "Hearer hears Item2"}));
    root->Free();
  }
  TRemovalLog::Log = nullptr;
}

// Settling a root reaches what was added below a component it had settled before: the walks there visit nothing.
TEST(Component, SettlingARoot_ReachesComponentsAddedBelowAComponentItSettledBefore) {
  RegisterClasses({&TQuietItem::StaticClassInfo(), &TListRoot::StaticClassInfo()});
  for (const int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    auto* root = new TListRoot(nullptr);
    TComponent* owner = root;
    for (int i = 0; i < depth; ++i) owner = new TQuietItem(owner);
    root->SettleListeners();
    std::vector<TComponent*> parts;
    for (int i = 0; i < 200; ++i) parts.push_back(new TQuietItem(owner));
    new TQuietItem(parts[7]);
    root->SettleListeners();
    const uint64_t before = ListenerVisits();
    parts[100]->Free();
    parts[7]->Free();
    EXPECT_EQ(ListenerVisits() - before, 0u) << "walks visited components the settle should have left out";
    root->Free();
  }
}

// An owner of thousands of components holds little beyond the components themselves: one that owns nothing holds
// no memory for a list of its own (an empty deque took over half a kilobyte).
TEST(Component, ComponentsThatOwnNothing_HoldNoListMemory) {
#if defined(LUMI_UNDER_ASAN)
  RegisterClasses({&TQuietItem::StaticClassInfo(), &TListRoot::StaticClassInfo()});
  auto* root = new TListRoot(nullptr);
  const int64_t before = testsupport::HeapBytesHeld();
  const int n = 2000;
  for (int i = 0; i < n; ++i) new TQuietItem(root);
  root->SettleListeners();
  const int64_t each = (testsupport::HeapBytesHeld() - before) / n;
  EXPECT_LT(each, int64_t(sizeof(TQuietItem)) + 64) << "bytes held for each component";
  root->Free();
#else
  GTEST_SKIP() << "only the sanitizer build can tell the bytes held";
#endif
}
