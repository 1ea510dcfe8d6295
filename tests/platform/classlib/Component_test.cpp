#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ClassLibFixtures.h"
#include "support/Allocations.h"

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

// An owner of thousands of components holds little beyond the components themselves: one that owns nothing holds
// no memory for a list of its own (an empty deque took over half a kilobyte).
TEST(Component, ComponentsThatOwnNothing_HoldNoListMemory) {
#if defined(LUMI_WATCH_ALLOCATIONS)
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
