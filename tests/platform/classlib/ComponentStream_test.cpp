/*
 * Checks that component trees survive being written and read in binary and text form, and that
 * failures leave streams and components in a defined state. Most tests build a tree in code or
 * from text, turn it into bytes with ToBinary or FromText, read it into a fresh root and compare.
 * Nested components are created by class name, so their classes must be registered before the
 * read. Tests of errors pass TReadHooks, whose OnError decides whether reading goes on. Roots are
 * made with new and freed by the test, and TTestNode::LoadLog is shared static state that a test
 * must reset.
 */
#include <gtest/gtest.h>

#include "StreamFixtures.h"
#include "classlib/Cursors.h"
#include "classlib/StreamText.h"

namespace {

struct StreamTest : ::testing::Test {
  // Runs before every test, since gtest constructs a new fixture for each one.
  StreamTest() { RegisterStreamFixtureClasses(); }
};

// A window with two children, one of them with a child of its own, and values of every kind.
TTestWindow* MakeTree() {
  // The window owns every node, as each gets w as its owner, while SetParentComponent decides the
  // nesting. A1 is therefore owned by the window but written inside A, and freeing the returned
  // window frees the whole tree.
  auto* w = new TTestWindow(nullptr);
  w->SetName("Window1");
  w->SetTag(300);
  w->SetKind(tkStar);
  w->SetCorners({tcTopLeft, tcBottomRight});
  w->SetText(u"Caf\u00E9 \u0416");
  w->SetHint("hint's");
  w->SetEnabled(false);
  // 0.5, like 4 and -2.25 below, has an exact binary form, so the tests can compare with plain
  // equality after a round trip.
  w->SetOpacity(0.5);
  w->Position()->SetX(4);
  w->Position()->SetY(-2.25f);
  w->Lines()->Add("one");
  w->Lines()->Add("two");
  auto* s1 = static_cast<TTestStop*>(w->Stops()->Add());
  s1->SetColor("#FF000000");
  auto* s2 = static_cast<TTestStop*>(w->Stops()->Add());
  s2->SetColor("#FFFFFFFF");
  s2->SetOffset(1);
  w->PointText = "(4,4)";
  w->Blob = {1, 2, 3, 0, 255};
  auto* a = new TTestNode(w);
  a->SetName("A");
  a->SetParentComponent(w);
  // 40000 is above the signed 16-bit maximum of 32767, and B's -129 is one below the signed 8-bit
  // minimum of -128, so a value stored too narrowly would come back changed.
  a->SetCount(40000);
  a->OnClick.Bind(w, &TTestWindow::NodeClick);
  auto* a1 = new TTestNode(w);
  a1->SetName("A1");
  a1->SetParentComponent(a);
  a1->SetBuddy(a);
  auto* b = new TTestNode(w);
  b->SetName("B");
  b->SetParentComponent(w);
  b->SetCount(-129);
  return w;
}

std::vector<uint8_t> ToBinary(TComponent& C) {
  TMemoryStream m;
  WriteComponentBinary(m, C);
  return m.Bytes();
}

}  // namespace

TEST_F(StreamTest, TreeWrittenAndReadBack_IsTheSameTree_AndWritesTheSameBytes) {
  TTestWindow* w = MakeTree();
  std::vector<uint8_t> bytes = ToBinary(*w);
  auto* copy = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *copy);
  // The reader must stop exactly at the end of the component, with no byte left over or read
  // twice.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(bytes.size()));

  EXPECT_EQ(copy->Name(), "Window1");
  EXPECT_EQ(copy->Tag(), 300);
  EXPECT_EQ(copy->Kind(), tkStar);
  EXPECT_EQ(copy->Corners(), (TSet<TTestCorner>{tcTopLeft, tcBottomRight}));
  EXPECT_EQ(copy->Text(), u"Caf\u00E9 \u0416");
  EXPECT_EQ(copy->Hint(), "hint's");
  EXPECT_FALSE(copy->Enabled());
  EXPECT_EQ(copy->Opacity(), 0.5);
  EXPECT_EQ(copy->Position()->Y(), -2.25f);
  EXPECT_EQ(copy->Lines()->Items(), (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(copy->Stops()->Count(), 2);
  EXPECT_EQ(static_cast<TTestStop*>(copy->Stops()->Items(1))->Offset(), 1.0f);
  EXPECT_EQ(copy->PointText, "(4,4)");
  EXPECT_EQ(copy->Blob, w->Blob);
  ASSERT_EQ(copy->Kids.size(), 2u);
  TTestNode* a = copy->Kids[0];
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(a->Count(), 40000);
  ASSERT_EQ(a->Kids.size(), 1u);
  EXPECT_EQ(a->Kids[0]->Buddy(), a);  // resolved by name after the whole stream
  a->OnClick(a);                      // bound by method name to the root
  // The click has to land in the copy. A handler still bound to the original window would leave
  // this list empty.
  ASSERT_EQ(copy->Clicked.size(), 1u);
  EXPECT_EQ(copy->Kids[1]->Count(), -129);

  // Writing the copy again catches what the checks above don't look at, such as the order of
  // properties or a default that became explicit.
  EXPECT_EQ(ToBinary(*copy), bytes);
  w->Free();
  copy->Free();
}

TEST_F(StreamTest, BinaryToTextAndBack_GivesTheSameBytes) {
  TTestWindow* w = MakeTree();
  std::vector<uint8_t> bytes = ToBinary(*w);
  TMemoryStream bin(bytes), text, again;
  ObjectBinaryToText(bin, text);
  // Writing left the position at the end of the text. Without going back to the start the
  // converter would find nothing to read.
  text.SetPosition(0);
  ObjectTextToBinary(text, again);
  EXPECT_EQ(again.Bytes(), bytes);
  std::string t = text.AsString();
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this line.
  EXPECT_EQ(t.rfind("object Window1: TTestWindow\n", 0), 0u) << t;
  EXPECT_NE(t.find("  OnClick = NodeClick\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  Lines.Strings = (\n    'one'\n    'two'\n  )\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  Position.X =  4.0000000000000000E+0000\n"), std::string::npos) << t;
  w->Free();
}

TEST_F(StreamTest, DefaultsAreNotWritten_CollectionsAlwaysAre) {
  auto* n = new TTestNode(nullptr);
  std::string t = plat::classlib::TreeToText(ComponentToTree(*n));
  // With no name set, the header holds just the class name, without a colon. Stops appears
  // although it is empty, while untouched properties such as Count are left out.
  EXPECT_EQ(t, "object TTestNode\n  Stops = <>\nend\n");
  n->Free();
}

TEST_F(StreamTest, LoadedRuns_RootFirst_ThenInTheOrderReadingFinished) {
  TTestWindow* w = MakeTree();
  std::vector<uint8_t> bytes = ToBinary(*w);
  std::vector<std::string> log;
  // The log is a local vector behind a static pointer, so the pointer is cleared right after the
  // read. Otherwise a later test would append to a destroyed vector.
  TTestNode::LoadLog = &log;
  auto* copy = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *copy);
  TTestNode::LoadLog = nullptr;
  // A1 comes before A because a child is read to its end before its parent's own end is reached. B
  // is the next sibling and so comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"Window1", "A1", "A", "B"}));
  EXPECT_FALSE(copy->IsLoading());
  EXPECT_FALSE(copy->Kids[0]->IsLoading());
  w->Free();
  copy->Free();
}

namespace {
std::vector<uint8_t> FromText(const std::string& Text) { return plat::classlib::ObjectTextToBinary(Text); }
}  // namespace

TEST_F(StreamTest, ReadErrors_AreSkippedWhenHandled_WithoutLosingThePlace) {
  // An unknown property of each value kind, wrong kinds for known ones, an unknown class, a bad name.
  std::string text =
      "object TTestWindow\n"
      "  NoSuch = ( 1 'a' ( 2.5 ) )\n"
      "  Kind = 12\n"
      "  Count = 'text'\n"
      "  Enabled = 1\n"
      "  Corners = [tcNowhere]\n"
      "  Missing = <\n    item\n      A = 1\n    end>\n"
      "  Blobby = {0102}\n"
      "  Position.Z = 1\n"
      "  OnClick = NoSuchHandler\n"
      "  Hint = 'kept'\n"
      "  object X: TNoSuchClass\n    Count = 1\n    object Y: TTestNode\n    end\n  end\n"
      "  object TTestNode\n    Count = 7\n  end\n"
      "end\n";
  std::vector<uint8_t> bytes = FromText(text);
  std::vector<std::string> errors;
  TReadHooks hooks;
  // Setting Handled tells the reader to drop the bad value and carry on with the next one. The
  // messages are collected so that the errors can be counted.
  hooks.OnError = [&](const std::exception& E, bool& Handled) {
    errors.push_back(E.what());
    Handled = true;
  };
  auto* w = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *w, hooks);
  // The nine properties before Hint fail once each, and TNoSuchClass makes ten. Y, nested in the
  // unknown class, adds no error of its own because the whole subtree is passed over.
  EXPECT_EQ(errors.size(), 10u);
  EXPECT_EQ(w->Hint(), "kept");
  EXPECT_EQ(w->Kind(), tkCircle);
  ASSERT_EQ(w->Kids.size(), 1u);  // the unknown class is skipped with its subtree
  EXPECT_EQ(w->Kids[0]->Count(), 7);
  EXPECT_EQ(w->ComponentCount(), 1);  // nothing half-made is left behind
  w->Free();

  // The same bytes without a hook: the first error ends the read with an exception, and the
  // loading state must still be cleared on the way out.
  auto* strict = new TTestWindow(nullptr);
  TMemoryStream again(bytes);
  EXPECT_THROW(ReadComponentBinary(again, *strict), EReadError);
  EXPECT_FALSE(strict->IsLoading());
  strict->Free();
}

TEST_F(StreamTest, NameHook_RenamesNestedComponents) {
  TTestWindow* w = MakeTree();
  std::vector<uint8_t> bytes = ToBinary(*w);
  TReadHooks hooks;
  // An empty name is allowed for any number of siblings, so clearing them all causes no clash.
  hooks.OnSetName = [](TComponent*, std::string& Name) { Name.clear(); };
  auto* copy = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *copy, hooks);
  // The root keeps its name although the hook clears every name it is given. The nesting survives
  // too, since it comes from the structure of the stream and not from names.
  EXPECT_EQ(copy->Name(), "Window1");
  EXPECT_EQ(copy->Kids[0]->Name(), "");
  EXPECT_EQ(copy->Kids[0]->Kids[0]->Buddy(), nullptr);  // no names: references cannot resolve
  w->Free();
  copy->Free();
}

TEST_F(StreamTest, TruncatedAndGarbageStreams_FailCleanly) {
  TTestWindow* w = MakeTree();
  std::vector<uint8_t> bytes = ToBinary(*w);
  w->Free();
  // Cuts at 0, 7, 14 and so on, always short of the full size, so each part lacks at least one
  // byte and none may read successfully. The first part is an empty stream.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    auto* target = new TTestWindow(nullptr);
    TMemoryStream in(part);
    EXPECT_THROW(ReadComponentBinary(in, *target), EReadError) << cut;
    // A failed read does not take the root away from the caller, who still has to free it.
    target->Free();
  }
  TMemoryStream junk(std::vector<uint8_t>{'T', 'P', 'F', '0', 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(ReadRootClassName(junk), EReadError);
}

TEST_F(StreamTest, RootClassName_IsReadFromTheSignatureOn) {
  TTestWindow* w = MakeTree();
  TMemoryStream m;
  uint8_t pad[3] = {9, 9, 9};
  m.WriteBuffer(pad, 3);
  WriteComponentBinary(m, *w);
  // Places the stream just past the three padding bytes. The class name must be read from the
  // current position and not from the beginning of the stream.
  m.SetPosition(3);
  EXPECT_EQ(ReadRootClassName(m), "TTestWindow");
  w->Free();
}

TEST_F(StreamTest, EmptyCollectionValue_KeepsTheExistingItems_OthersReplaceThem) {
  auto* w = new TTestWindow(nullptr);
  w->Stops()->Add();
  w->Stops()->Add();
  TMemoryStream empty(FromText("object TTestWindow\n  Stops = <>\nend\n"));
  ReadComponentBinary(empty, *w);
  EXPECT_EQ(w->Stops()->Count(), 2);
  TMemoryStream one(FromText("object TTestWindow\n  Stops = <\n    item\n      Offset = 0.25\n    end>\nend\n"));
  ReadComponentBinary(one, *w);
  // One item and not three: a value that has items clears the two existing ones before its own are
  // added.
  ASSERT_EQ(w->Stops()->Count(), 1);
  EXPECT_EQ(static_cast<TTestStop*>(w->Stops()->Items(0))->Offset(), 0.25f);
  w->Free();
}

TEST_F(StreamTest, StringKinds_ConvertBetweenByteAndWideProperties) {
  auto* w = new TTestWindow(nullptr);
  // A wide value for a byte property gives the bytes back; raw UTF-8 in a byte string is decoded for a wide one.
  TMemoryStream in(FromText("object TTestWindow\n  Hint = #195#169'x'#1046\n  Text = 'Caf\xC3\xA9'\nend\n"));
  ReadComponentBinary(in, *w);
  // Codes 195 and 169 each fit in a byte and become C3 A9. Code 1046 does not, so it is encoded as
  // UTF-8, giving D0 96.
  EXPECT_EQ(w->Hint(), "\xC3\xA9x\xD0\x96");
  // Here the two bytes C3 A9 are taken as UTF-8 and decoded into the single character U+00E9.
  EXPECT_EQ(w->Text(), u"Caf\u00E9");
  w->Free();
}

namespace {

// A value object holding a component reference.
class TTestLink : public TPersistent {
  DECLARE_CLASS(TTestLink, TPersistent)
  static void DescribeClass(TClassBuilder<TTestLink>& c) {
    c.Property("Target", &TTestLink::Target, &TTestLink::SetTarget);
  }

 public:
  TTestNode* Target() const { return FTarget; }
  void SetTarget(TTestNode* V) { FTarget = V; }

 private:
  TTestNode* FTarget = nullptr;
};

const TClassInfo& TTestLink::StaticClassInfo() { return ClassInfoOf<TTestLink>("TTestLink"); }

// A node whose setter frees it, and whose named property fails with a standard library error.
class TTestVolatile : public TTestNode {
  DECLARE_CLASS(TTestVolatile, TTestNode)
  static void DescribeClass(TClassBuilder<TTestVolatile>& c) {
    c.Property("FreeSelf", &TTestVolatile::FreeSelf, &TTestVolatile::SetFreeSelf);
    c.Property("Link", &TTestVolatile::Link, &TTestVolatile::SetLink);
    c.Property("FailLoaded", &TTestVolatile::FailLoaded, &TTestVolatile::SetFailLoaded);
  }

 public:
  using TTestNode::TTestNode;
  bool FreeSelf() const { return false; }
  void SetFreeSelf(bool V) {
    // Destroys this object inside its own setter, so nothing here may touch a member after the
    // call, and the reader returns to a component that no longer exists.
    if (V) Free();
  }
  void DefineProperties(TFiler& Filer) override {
    inherited::DefineProperties(Filer);
    // The value read is used as an index into two elements: 0 gives 1, 1 gives 2, and anything
    // else makes at() throw std::out_of_range, which is not an exception class of the library.
    Filer.DefineProperty(
        "Tally", [this](TReader& R) { Tally = std::vector<int>{1, 2}.at(static_cast<size_t>(R.ReadInteger())); },
        nullptr, false);
  }
  int Tally = 0;
  bool FailLoaded() const { return FFailLoaded; }
  void SetFailLoaded(bool V) { FFailLoaded = V; }
  void Loaded() override {
    // The inherited call comes first so that the node is already in LoadLog when the exception
    // leaves.
    inherited::Loaded();
    if (FFailLoaded) throw EReadError("Loaded failed");
  }
  TTestLink* Link() const { return FLink.get(); }
  // Copies just the target and keeps the node's own link object. V is dereferenced, so it must not
  // be null.
  void SetLink(const TTestLink* V) { FLink->SetTarget(V->Target()); }

 private:
  std::unique_ptr<TTestLink> FLink = std::make_unique<TTestLink>();
  bool FFailLoaded = false;
};

const TClassInfo& TTestVolatile::StaticClassInfo() { return ClassInfoOf<TTestVolatile>("TTestVolatile"); }

}  // namespace

TEST_F(StreamTest, AComponentFreedWhileItIsRead_IsLeftAlone_WithItsReferences_AndTheRestIsRead) {
  // TTestVolatile is local to these tests, so the fixture's registration doesn't cover it. It must
  // be registered wherever it appears as a nested object, whereas a root that the test creates
  // itself needs no lookup.
  RegisterClass(TTestVolatile::StaticClassInfo());
  // Link.Target leaves a reference to B waiting inside an object that FreeSelf then destroys.
  // Count and the nested node follow the free, so the reader must consume them without applying
  // them, or it would lose its place before B.
  std::vector<uint8_t> bytes = FromText(
      "object TTestWindow\n"
      "  object Gone: TTestVolatile\n    Link.Target = B\n    FreeSelf = True\n    Count = 3\n"
      "    object TTestNode\n    end\n  end\n"
      "  object B: TTestNode\n    Count = 7\n  end\n"
      "end\n");
  std::vector<std::string> log;
  TTestNode::LoadLog = &log;
  auto* w = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *w);
  TTestNode::LoadLog = nullptr;
  ASSERT_EQ(w->Kids.size(), 1u);
  EXPECT_EQ(w->Kids[0]->Count(), 7);
  // The empty entry is the unnamed window. Gone is missing because Loaded must not run on a freed
  // component.
  EXPECT_EQ(log, (std::vector<std::string>{"", "B"}));
  w->Free();
}

TEST_F(StreamTest, AnyErrorOfANamedPropertysReader_GoesToTheErrorHook) {
  // Tally = 9 is out of range for the reader in DefineProperties, and Hint after it shows that
  // reading resumes at the right place.
  std::vector<uint8_t> bytes = FromText("object TTestVolatile\n  Tally = 9\n  Hint = 'kept'\nend\n");
  int errors = 0;
  TReadHooks hooks;
  hooks.OnError = [&](const std::exception&, bool& Handled) {
    ++errors;
    Handled = true;
  };
  auto* v = new TTestVolatile(nullptr);
  TMemoryStream in(bytes);
  EXPECT_NO_THROW(ReadComponentBinary(in, *v, hooks));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(v->Hint(), "kept");
  EXPECT_FALSE(v->IsLoading());
  v->Free();
}

TEST_F(StreamTest, ABadStringListValue_LeavesTheListAsItWas_AndItsChangeEventWorking) {
  auto* w = new TTestWindow(nullptr);
  w->Lines()->Add("kept");
  int changes = 0;
  w->Lines()->OnChange = [&](TPersistent*) { ++changes; };
  TReadHooks hooks;
  hooks.OnError = [](const std::exception&, bool& Handled) { Handled = true; };
  // The second entry is a number where a string is expected, so the value fails after 'one' was
  // already read. The list must not keep that half-read result.
  TMemoryStream in(FromText("object TTestWindow\n  Lines.Strings = (\n    'one'\n    2\n  )\nend\n"));
  ReadComponentBinary(in, *w, hooks);
  EXPECT_EQ(w->Lines()->Items(), (std::vector<std::string>{"kept"}));
  w->Lines()->Add("more");
  // Exactly one change, from Add: the failed value fired none, and it did not leave the event
  // detached or suspended either.
  EXPECT_EQ(changes, 1);
  w->Free();
}

TEST_F(StreamTest, AFailingLoaded_IsRaised_AfterEveryOtherComponentIsLoaded) {
  RegisterClass(TTestVolatile::StaticClassInfo());
  std::vector<uint8_t> bytes = FromText(
      "object TTestWindow\n"
      "  object A: TTestVolatile\n    FailLoaded = True\n  end\n"
      "  object B: TTestNode\n  end\n"
      "end\n");
  std::vector<std::string> log;
  TTestNode::LoadLog = &log;
  auto* w = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  EXPECT_THROW(ReadComponentBinary(in, *w), EReadError);
  TTestNode::LoadLog = nullptr;
  // A is logged before it throws, and B is still loaded afterwards. The exception reaches the
  // caller only once the remaining components have had their turn.
  EXPECT_EQ(log, (std::vector<std::string>{"", "A", "B"}));
  ASSERT_EQ(w->Kids.size(), 2u);
  EXPECT_FALSE(w->Kids[1]->IsLoading());
  w->Free();
}

namespace {
// A chain of nodes, each the only child of the one before; owned by nobody, so freeing them stays flat.
std::vector<TTestNode*> MakeChain(int Levels) {
  // The head is a window so that the chain can be read back into a window root. The later nodes
  // are plain ones.
  std::vector<TTestNode*> chain{new TTestWindow(nullptr)};
  for (int i = 1; i < Levels; ++i) {
    chain.push_back(new TTestNode(nullptr));
    // The new node is already at the back, so the one before it is at size() - 2.
    chain.back()->SetParentComponent(chain[chain.size() - 2]);
  }
  return chain;
}

void FreeChain(std::vector<TTestNode*>& Chain) {
  // Works from the deepest node up, so a node has no children left when it is freed and no parent
  // is gone before its child.
  while (!Chain.empty()) {
    Chain.back()->Free();
    Chain.pop_back();
  }
}
}  // namespace

TEST_F(StreamTest, ATreeDeeperThanReadersTake_FailsToWrite_AndLeavesTheStreamAsItWas) {
  std::vector<TTestNode*> deep = MakeChain(20000);
  TMemoryStream out;
  // Four bytes already in the stream make a partial write visible: after the failure both content
  // and position must be what they were here.
  out.WriteBuffer("kept", 4);
  EXPECT_THROW(WriteComponentBinary(out, *deep[0]), EWriteError);
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_EQ(out.Position(), 4);
  EXPECT_FALSE(deep[0]->ComponentState().Contains(csWriting));
  FreeChain(deep);
}

TEST_F(StreamTest, ATreeJustShallowEnough_WritesAndReadsBack_InBothForms) {
  // Every node writes a collection value, one level below the node itself.
  std::vector<TTestNode*> chain = MakeChain(plat::classlib::MaxStreamDepth - 1);
  // Marks the deepest node, so the check at the end proves that the walk reached the real bottom
  // of the chain.
  chain.back()->SetCount(7);
  std::vector<uint8_t> bytes = ToBinary(*chain[0]);
  std::string text = plat::classlib::ObjectBinaryToText(bytes);
  EXPECT_EQ(plat::classlib::ObjectTextToBinary(text), bytes);

  auto* back = new TTestWindow(nullptr);
  TMemoryStream in(bytes);
  ReadComponentBinary(in, *back);
  // Starts at 1 to count the root, then adds one for each step down. A chain of three nodes takes
  // two steps and gives 3.
  int levels = 1;
  TTestNode* n = back;
  for (; !n->Kids.empty(); n = n->Kids[0]) ++levels;
  EXPECT_EQ(levels, plat::classlib::MaxStreamDepth - 1);
  EXPECT_EQ(n->Count(), 7);
  // Nodes created by the reader are owned by the root, so one call frees them all. The chain built
  // by hand has no owners and needs FreeChain.
  back->Free();
  FreeChain(chain);
}

namespace {
class TTestPointer : public TComponent {
  DECLARE_CLASS(TTestPointer, TComponent)
  static void DescribeClass(TClassBuilder<TTestPointer>& c) {
    // Default keeps a cursor equal to crDefault out of the stream, and Idents lets the integer be
    // written and read as a name.
    c.Property("Cursor", &TTestPointer::Cursor, &TTestPointer::SetCursor).Default(crDefault).Idents(CursorIdents);
  }

 public:
  using TComponent::TComponent;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor V) { FCursor = V; }

 private:
  TCursor FCursor = crDefault;
};

const TClassInfo& TTestPointer::StaticClassInfo() { return ClassInfoOf<TTestPointer>("TTestPointer"); }
}  // namespace

TEST_F(StreamTest, IntegerWithIdentifiers_WritesTheName_AndReadsNamesAndNumbers) {
  auto* p = new TTestPointer(nullptr);
  p->SetCursor(crHandPoint);
  std::vector<uint8_t> bytes = ToBinary(*p);
  EXPECT_EQ(plat::classlib::ObjectBinaryToText(bytes), "object TTestPointer\n  Cursor = crHandPoint\nend\n");
  p->SetCursor(-5);  // no name: a number
  EXPECT_EQ(plat::classlib::TreeToText(ComponentToTree(*p)), "object TTestPointer\n  Cursor = -5\nend\n");
  p->Free();

  struct TCase {
    const char* Value;
    TCursor Expected;
  };
  // Covers an exact name, a name in another case, the number behind crHandPoint, the default given
  // explicitly and a plain number.
  for (const TCase& c : {TCase{"crHandPoint", crHandPoint}, TCase{"CRSIZEALL", crSizeAll}, TCase{"-21", crHandPoint},
                         TCase{"crDefault", crDefault}, TCase{"7", 7}}) {
    SCOPED_TRACE(c.Value);
    auto* back = new TTestPointer(nullptr);
    // Starts from a value that no case expects, so that even crDefault passes only if the reader
    // really assigns it.
    back->SetCursor(1);
    TMemoryStream in(FromText(std::string("object TTestPointer\n  Cursor = ") + c.Value + "\nend\n"));
    ReadComponentBinary(in, *back);
    EXPECT_EQ(back->Cursor(), c.Expected);
    // The binary form carries the name and gives the same value back.
    TTestPointer* again = new TTestPointer(nullptr);
    TMemoryStream bin(ToBinary(*back));
    ReadComponentBinary(bin, *again);
    // For crDefault the binary form leaves the property out, and the new object already holds that
    // value.
    EXPECT_EQ(again->Cursor(), c.Expected);
    again->Free();
    back->Free();
  }
}

TEST_F(StreamTest, UnknownIdentifierForAnInteger_GoesToTheErrorHook_AndTheValueStays) {
  std::vector<std::string> errors;
  TReadHooks hooks;
  hooks.OnError = [&](const std::exception& E, bool& Handled) {
    errors.push_back(E.what());
    Handled = true;
  };
  auto* p = new TTestPointer(nullptr);
  // Differs from the default, so a value that was kept can be told from one that was reset.
  p->SetCursor(crCross);
  TMemoryStream in(FromText("object TTestPointer\n  Cursor = crPointyFinger\n  Tag = 3\nend\n"));
  ReadComponentBinary(in, *p, hooks);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("crPointyFinger"), std::string::npos);
  EXPECT_EQ(p->Cursor(), crCross);
  EXPECT_EQ(p->Tag(), 3);
  p->Free();
}

// A handler that frees the root mid-read: the reader stops without touching it again and leaves nothing behind.
TEST_F(StreamTest, ARootFreedWhileItIsRead_IsNotTouchedAgain) {
  const std::vector<uint8_t> bytes = FromText(
      "object Window1: TTestWindow\n"
      "  NoSuchProperty = 1\n"
      "  Tag = 5\n"
      "  object A: TTestNode\n"
      "    Count = 2\n"
      "  end\n"
      "end\n");
  auto* root = new TTestWindow(nullptr);
  TWeak<TTestWindow> watched(root);
  TReadHooks hooks;
  hooks.OnError = [&](const std::exception&, bool& Handled) {
    // The weak reference turns null with the first free, so a further error could not free the
    // root a second time.
    if (watched) watched->Free();
    Handled = true;
  };
  TMemoryStream in(bytes);
  EXPECT_NO_THROW(ReadComponentBinary(in, *root, hooks));
  // The hook has already freed the root at NoSuchProperty, before Tag and A were read, so the test
  // itself must not free it again.
  EXPECT_FALSE(watched);
}
