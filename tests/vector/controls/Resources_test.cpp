// Style containers: the tree from component text or from a layout's "ResourcesBin", the hosts they re-style, and
// the host list that never outlives a host.
#include <gtest/gtest.h>

#include "StyleFixtures.h"
#include "classlib/StreamTree.h"
#include "model/Registry.h"

using testsupport::TTestScene;

namespace {

// A window layout in small: the root of a stream that owns the non-visual components written with it.
class TTestForm : public TComponent {
  DECLARE_CLASS(TTestForm, TComponent)

 public:
  explicit TTestForm(TComponent* AOwner) : TComponent(AOwner) {}
  // Offers the writer the owned components that have no parent, in the order they were created.
  // Without this override the containers, which the form owns but does not parent, would have no
  // way into its stream.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent()) Proc(Components(i));
  }
};

// The saved bytes of one object tree, so that two trees can be compared whole instead of property
// by property.
std::vector<uint8_t> BinOf(TvxObject* O) {
  TMemoryStream s;
  O->SaveToBinStream(s);
  return s.Bytes();
}

// The same for a component root, with the components its GetChildren reports.
std::vector<uint8_t> BinOf(TComponent& Root) {
  TMemoryStream s;
  WriteComponentBinary(s, Root);
  return s.Bytes();
}

}  // namespace

const TClassInfo& TTestForm::StaticClassInfo() { return ClassInfoOf<TTestForm>("TTestForm"); }

TEST_F(StyleTest, ContainerInALayout_StreamsItsTreeAsANestedStream_AndReadsBackTheSameTree) {
  RegisterClass(TTestForm::StaticClassInfo());
  auto* form = new TTestForm(nullptr);
  // Creation order matters: "Styles" becomes Children[0] of the stream and "Bare" Children[1].
  // "Bare" never gets a resource, to show what an empty container leaves out.
  auto* styles = new TvxResources(form);
  styles->SetName("Styles");
  auto* bare = new TvxResources(form);
  bare->SetName("Bare");
  {
    TStringList lines;
    lines.SetText(StyleText({{"buttonstyle", 10}, {"labelstyle", 12}}));
    styles->SetResource(lines);
  }
  ASSERT_NE(styles->Root(), nullptr);
  const std::vector<uint8_t> tree = BinOf(styles->Root());
  const std::vector<uint8_t> layout = BinOf(*form);

  const plat::classlib::StreamNode node = plat::classlib::BinaryToTree(layout);
  ASSERT_EQ(node.Children.size(), 2u);
  const plat::classlib::StreamProperty* bin = node.Children[0].FindProperty("ResourcesBin");
  ASSERT_NE(bin, nullptr);
  ASSERT_EQ(bin->Value.Type, plat::classlib::ValueType::Binary);
  EXPECT_EQ(bin->Value.BinaryData(), tree);  // "TPF0" and the root with its entries
  EXPECT_EQ(node.Children[1].FindProperty("ResourcesBin"), nullptr);  // no tree, nothing written
  // The source text is written next to the binary tree, not instead of it.
  EXPECT_NE(node.Children[0].FindProperty("Resource.Strings"), nullptr);
  EXPECT_EQ(node.Children[1].FindProperty("Resource.Strings"), nullptr);
  TMemoryStream layoutStream;
  layoutStream.Write(layout.data(), layout.size());
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  layoutStream.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(layoutStream, text);
  EXPECT_NE(text.AsString().find("ResourcesBin = {"), std::string::npos) << text.AsString();

  auto* read = new TTestForm(nullptr);
  TMemoryStream in;
  in.Write(layout.data(), layout.size());
  in.SetPosition(0);
  ReadComponentBinary(in, *read);
  auto* back = dynamic_cast<TvxResources*>(read->FindComponent("Styles"));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Root(), nullptr);
  // Another root with equal bytes: the container that was read built a tree of its own.
  EXPECT_NE(back->Root(), styles->Root());
  EXPECT_EQ(BinOf(back->Root()), tree);
  EXPECT_FALSE(back->Root()->FindResource("labelstyle")->GetVisual()->DesignHide());  // no effect at run time
  // Writing the form that was read gives the same bytes again, so the round trip neither loses nor
  // adds anything.
  EXPECT_EQ(BinOf(*read), layout);
  read->Free();
  form->Free();
}

TEST_F(StyleTest, SettingAContainersResource_RestylesEveryControlOfItsHostsAtOnce_AndEmptyFallsBackToBuiltIn) {
  TvxResources* styles = MakeContainer(StyleText({{"buttonstyle", 10}}));
  auto* second = new TTestScene(nullptr);
  Scene->SetStyle(styles);
  second->SetStyle(styles);
  TvxProbe* a = AddProbe("buttonstyle");
  // A control inside another control, to show that restyling reaches below the roots of a host.
  auto* nested = new TvxProbe(a);
  nested->SetParent(a);
  nested->SetResource("buttonstyle");
  TvxProbe* b = AddProbe("buttonstyle", second);
  // The tag tells which style a control's copy came from: 10 for the first text, 40 for its
  // replacement and 1 for the built-in style.
  for (TvxProbe* p : {a, nested, b}) ASSERT_EQ(StyleTag(p), 10);

  TStringList lines;
  lines.SetText(StyleText({{"buttonstyle", 40}}));
  // Neither host is told to update here; SetResource itself must reach both of them.
  styles->SetResource(lines);
  for (TvxProbe* p : {a, nested, b}) EXPECT_EQ(StyleTag(p), 40);

  lines.Clear();
  styles->SetResource(lines);
  EXPECT_EQ(styles->Root(), nullptr);
  for (TvxProbe* p : {a, nested, b}) EXPECT_EQ(StyleTag(p), 1);
  second->Free();
}

TEST_F(StyleTest, UnreadableText_LeavesNoTreeNorHalfReadObjects_AndStillRestylesTheHosts) {
  TvxResources* styles = MakeContainer(StyleText({{"buttonstyle", 10}}));
  Scene->SetStyle(styles);
  TvxProbe* p = AddProbe("buttonstyle");
  ASSERT_EQ(StyleTag(p), 10);
  // The tree's root and entry go, and the one-object copy gives way to the built-in one with its "text" part.
  const int live = ObjectListCount() - 2 - 1 + 2;

  TStringList lines;
  // The first rectangle is complete and the second lacks its "end", as does the root. Reading
  // therefore fails with one finished entry already in the tree, and that entry has to go as well.
  lines.SetText("object TvxBackground\n  object TvxRectangle\n    Tag = 5\n  end\n  object TvxRectangle\n");
  // Drops the calls made during setup, so the count below covers this one SetResource.
  Scene->Calls.clear();
  styles->SetResource(lines);
  EXPECT_EQ(styles->Root(), nullptr);
  EXPECT_EQ(std::count(Scene->Calls.begin(), Scene->Calls.end(), "UpdateStyle"), 1);
  EXPECT_EQ(StyleTag(p), 1);
  // One fewer than before the bad text, as three objects go and two come. Anything left over from
  // the failed read would raise the count.
  EXPECT_EQ(ObjectListCount(), live);
}

TEST_F(StyleTest, UnreadableResourcesBin_LeavesNoTreeNorHalfReadObjects) {
  RegisterClass(TTestForm::StaticClassInfo());
  auto* form = new TTestForm(nullptr);
  auto* styles = new TvxResources(form);
  styles->SetName("Styles");
  TStringList good;
  good.SetText(StyleText({{"a", 1}, {"b", 2}}));
  styles->SetResource(good);
  plat::classlib::StreamNode layout = plat::classlib::BinaryToTree(BinOf(*form));
  // Freed before the baseline count below, so that the objects of the good tree are not part of
  // it.
  form->Free();
  // The nested stream loses its end: both entries read, then the data runs out.
  for (auto& prop : layout.Children.at(0).Properties)
    if (prop.Name == "ResourcesBin") {
      plat::classlib::Bytes cut = prop.Value.BinaryData();
      cut.resize(cut.size() - 3);
      prop.Value = plat::classlib::StreamValue::Binary(cut);
    }
  const int before = ObjectListCount();
  auto* read = new TTestForm(nullptr);
  TreeToComponent(layout, *read);
  auto* back = dynamic_cast<TvxResources*>(read->FindComponent("Styles"));
  // The damage stays inside the one property: the container itself is still read and named, and
  // only its tree is missing.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Root(), nullptr);
  // The form that was read and its container are still alive here and do not count in this list,
  // so a difference could only come from entries left behind by the broken stream.
  EXPECT_EQ(ObjectListCount(), before);
  read->Free();
}

// The host list

TEST_F(StyleTest, HostList_HoldsEachHostOnce_AndAFreedHostLeavesIt) {
  auto* styles = new TvxResources(nullptr);
  auto* host = new TTestScene(nullptr);
  styles->AddScene(host);
  styles->AddScene(host);
  styles->AddScene(Scene);
  // Three calls but two hosts, as adding the same host again changes nothing. One RemoveScene is
  // therefore enough to take it out.
  EXPECT_EQ(styles->SceneCount(), 2);
  styles->RemoveScene(host);
  EXPECT_EQ(styles->SceneCount(), 1);
  styles->AddScene(host);
  host->Free();  // never said goodbye
  EXPECT_EQ(styles->SceneCount(), 1);
  Scene->Calls.clear();
  // Calls into each listed host, so an entry left for the freed one would be a dangling pointer
  // here.
  styles->UpdateScenes();
  EXPECT_EQ(Scene->Calls, std::vector<std::string>{"UpdateStyle"});
  styles->Free();
}

TEST_F(StyleTest, FreedContainer_IsDroppedByItsHosts_WhoseControlsKeepTheirCopies) {
  auto* styles = new TvxResources(nullptr);
  TStringList lines;
  lines.SetText(StyleText({{"buttonstyle", 10}}));
  styles->SetResource(lines);
  Scene->SetStyle(styles);
  TvxProbe* p = AddProbe("buttonstyle");
  styles->Free();
  // The host's pointer is cleared when the container goes, but nothing is restyled: the control
  // keeps its own copy with tag 10 until the next UpdateStyle builds one from the built-in style.
  EXPECT_EQ(Scene->GetStyle(), nullptr);
  EXPECT_EQ(StyleTag(p), 10);
  Scene->UpdateStyle();
  EXPECT_EQ(StyleTag(p), 1);
}

TEST_F(StyleTest, ContainerTree_IsLiveAndStored_SoItsResourceObjectsAreFoundByName) {
  TvxResources* styles = MakeContainer(
      "object TvxBackground\n  object TvxBrushObject\n    ResourceName = 'scrollbtn'\n"
      "    Brush.Color = '#FF112233'\n  end\nend\n");
  TvxObject* found = FindResourceObject("ScrollBtn");
  ASSERT_NE(found, nullptr);
  // The parent shows that the lookup returns the object in the container's own tree, not a copy of
  // it.
  EXPECT_EQ(found->Parent(), styles->Root());
  TvxBrush b(vgBrushResource, 0);
  b.Resource().SetResourceName("scrollbtn");
  EXPECT_EQ(b.GetColorValue(), 0xFF112233u);
  // So are those of the built-in style.
  LoadDefaultStyle();
  // Finding "grad" needs the built-in style loaded first, since its resource objects live in that
  // tree.
  EXPECT_EQ(FindResourceObject("grad")->Parent(), DefaultStyle());
}
