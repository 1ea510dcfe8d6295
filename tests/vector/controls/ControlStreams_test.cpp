// Every control and layout of the lists, trees, tabs, text edits and layout rows, made by its class name as a layout
// makes it, given a state of its own, written to a binary component stream and read back: what it writes names that
// state (numbers are written in full, so by their names), and the copy read back writes the same again. Long lists
// of tabs, tree items, list items and strings read, painted and freed at a cost in proportion to their items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"
#include "controls/ComboBox.h"
#include "controls/ListBox.h"
#include "controls/ProgressBar.h"
#include "controls/SpinBox.h"
#include "controls/Splitter.h"
#include "controls/TabControl.h"
#include "controls/TreeView.h"
#include "model/Registry.h"
#include "support/Allocations.h"
#include "support/CpuClock.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"

namespace {

class ControlStreamsTest : public testsupport::TPaintedStyleTest {};

// A wrong class is recorded as a failure naming the real class, and null is returned. O itself
// must not be null, since the message asks it for its name.
template <class T>
T* As(TvxObject* O) {
  auto* t = dynamic_cast<T*>(O);
  EXPECT_NE(t, nullptr) << O->ClassName();
  return t;
}

// AParent becomes both owner and parent, so the block is freed and streamed with it. The width is
// what tells one block from another.
TvxRectangle* Block(TvxObject* AParent, float W) {
  auto* r = new TvxRectangle(AParent);
  r->SetWidth(W);
  r->SetParent(AParent);
  return r;
}

TEST_F(ControlStreamsTest, EachClassWritesItsStateAndReadsBackTheSame) {
  // Class is the registered name, Dress gives the new object a state that differs from a fresh
  // one, and Says lists pieces of text that must appear in what it writes.
  struct Case {
    const char* Class;
    std::function<void(TvxObject*)> Dress;
    std::vector<const char*> Says;
  };
  // The combo box and the list box keep their strings in separate classes, so both casts are tried
  // and the one that does not fit is skipped.
  auto strings = [](TvxObject* O) {
    if (auto* b = dynamic_cast<TvxStringComboBox*>(O)) b->Items().SetText(u"one\ntwo\nthree");
    if (auto* l = dynamic_cast<TvxStringListBox*>(O)) l->Items().SetText(u"one\ntwo\nthree");
  };
  auto combo = [](TvxObject* O) {
    auto* b = As<TvxComboBox>(O);
    // Block returns the rectangle inside the new item, so Parent() leads back to the item, which
    // is then put into the combo box already filled.
    for (int i = 0; i < 3; ++i) Block(new TvxListBoxItem(b), 10)->Parent()->SetParent(b);
    b->SetItemHeight(18);
    // The index comes after the items, so that 1 names one that exists, the middle of three.
    b->SetItemIndex(1);
  };
  // The leaf hangs below the branch, not the tree, so the stream has to carry two levels of
  // nesting as well as the expanded state.
  auto tree = [](TvxObject* O) {
    auto* t = As<TvxTreeView>(O);
    auto* a = new TvxTreeViewItem(t);
    a->SetText(u"branch");
    a->SetParent(t);
    auto* leaf = new TvxTreeViewItem(t);
    leaf->SetText(u"leaf");
    leaf->SetParent(a);
    a->SetIsExpanded(true);
    t->SetItemHeight(22);
  };
  auto tabs = [](TvxObject* O) {
    auto* c = As<TvxTabControl>(O);
    for (const char16_t* caption : {u"first", u"second"}) {
      auto* tab = new TvxTabItem(c);
      tab->SetText(caption);
      tab->SetParent(c);
      Block(tab, 33);
    }
    // Both tabs exist by now, and the second is chosen so that the index written is not zero.
    c->SetTabIndex(1);
  };
  auto spin = [](TvxObject* O) {
    auto* s = As<TvxSpinBox>(O);
    // The upper limit is raised first, so that 321 is within the range when it is set.
    s->SetMax(500);
    s->SetValue(321);
    s->SetHorzIncrement(3);
  };
  // The Hud classes share the functions of their plain counterparts, because the casts ask for the
  // base class.
  const std::vector<Case> cases = {
      {"TvxComboBox", combo, {"ItemIndex = 1", "TvxListBoxItem"}},
      {"TvxHudComboBox", combo, {"ItemIndex = 1", "TvxListBoxItem"}},
      {"TvxStringComboBox",
       [&](TvxObject* O) {
         strings(O);
         As<TvxComboBox>(O)->SetItemIndex(2);
       },
       {"'three'", "ItemIndex = 2"}},
      {"TvxHudStringComboBox",
       [&](TvxObject* O) {
         strings(O);
         As<TvxComboBox>(O)->SetItemIndex(2);
       },
       {"'three'", "ItemIndex = 2"}},
      {"TvxStringListBox",
       [&](TvxObject* O) {
         strings(O);
         As<TvxListBox>(O)->SetItemIndex(2);
       },
       {"'three'", "ItemIndex = 2"}},
      {"TvxHudStringListBox",
       [&](TvxObject* O) {
         strings(O);
         As<TvxListBox>(O)->SetItemIndex(2);
       },
       {"'three'", "ItemIndex = 2"}},
      {"TvxTreeView", tree, {"'leaf'", "IsExpanded = True"}},
      {"TvxTreeViewItem", [](TvxObject* O) { As<TvxTreeViewItem>(O)->SetText(u"alone"); }, {"'alone'"}},
      {"TvxTabControl", tabs, {"TabIndex = 1", "'second'"}},
      {"TvxHudTabControl", tabs, {"TabIndex = 1", "'second'"}},
      {"TvxTabItem",
       [](TvxObject* O) {
         As<TvxTabItem>(O)->SetText(u"tab");
         Block(O, 44);
       },
       {"'tab'", "TvxRectangle"}},
      {"TvxHudTabItem", [](TvxObject* O) { As<TvxTabItem>(O)->SetText(u"tab"); }, {"'tab'"}},
      {"TvxRoundTextBox", [](TvxObject* O) { As<TvxTextBox>(O)->SetText(u"round"); }, {"'round'"}},
      {"TvxHudRoundTextBox", [](TvxObject* O) { As<TvxTextBox>(O)->SetText(u"round"); }, {"'round'"}},
      {"TvxSpinBox", spin, {"Value = ", "HorzIncrement = "}},
      {"TvxHudSpinBox", spin, {"Value = ", "HorzIncrement = "}},
      {"TvxProgressBar",
       [](TvxObject* O) {
         auto* p = As<TvxProgressBar>(O);
         p->SetMax(40);
         p->SetValue(12);
         p->SetOrientation(vgVertical);
       },
       {"Max = ", "Value = ", "vgVertical"}},
      {"TvxSplitter", [](TvxObject* O) { As<TvxSplitter>(O)->SetMinSize(44); }, {"MinSize = "}},
      {"TvxScaledLayout",
       [](TvxObject* O) {
         As<TvxScaledLayout>(O)->SetOriginalWidth(640);
         Block(O, 20)->SetAlign(vaLeft);
       },
       {"OriginalWidth = "}},
      {"TvxGridLayout",
       [](TvxObject* O) {
         auto* g = As<TvxGridLayout>(O);
         g->SetItemWidth(20);
         g->SetOrientation(vgVertical);
         Block(O, 5);
         Block(O, 5);
       },
       {"ItemWidth = ", "vgVertical"}},
      {"TvxSplitLayout",
       [](TvxObject* O) {
         // The blocks are given no alignment here. The layout assigns it: with a vertical
         // orientation one goes to the top and the other fills the rest, and the stream must show
         // both.
         As<TvxSplitLayout>(O)->SetOrientation(vgVertical);
         Block(O, 30);
         Block(O, 30);
       },
       {"vgVertical", "vaTop", "vaClient"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Class);
    const TClassInfo* info = FindClass(c.Class);
    ASSERT_NE(info, nullptr);
    auto* made = dynamic_cast<TvxVisualObject*>(info->Create(nullptr));
    ASSERT_NE(made, nullptr);
    made->SetBounds(0, 0, 160, 90);
    Scene->AddObject(made);
    c.Dress(made);
    // The style is installed before writing, on the original here and on the copy below, so both
    // are written in the same condition.
    made->ApplyResource();
    TMemoryStream out;
    WriteComponentBinary(out, *made);
    // The bytes are turned into text for the checks, so that a failure shows readable properties.
    const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the class name.
    EXPECT_EQ(text.rfind("object " + std::string(c.Class), 0), 0u) << text;
    for (const char* said : c.Says) EXPECT_NE(text.find(said), std::string::npos) << said << " in\n" << text;
    TMemoryStream in(out.Bytes());
    auto* read = dynamic_cast<TvxVisualObject*>(CreateObjectFromStream(nullptr, in));
    ASSERT_NE(read, nullptr);
    Scene->AddObject(read);
    read->ApplyResource();
    TMemoryStream again;
    WriteComponentBinary(again, *read);
    EXPECT_EQ(plat::classlib::ObjectBinaryToText(again.Bytes()), text);
  }
}

// Read from a stream, painted once and freed, eight times the items cost about eight times the thread time (each
// item told of every other, or the tabs laid out by looking each up among all, made it several times that), every
// item holds a few kilobytes (a tab took 37 with a copy of its look, made for tabs far outside the view), and only
// the items in view take a copy of their look.
TEST_F(ControlStreamsTest, LongLists_ReadPaintedAndFreed_CostInProportionToTheirItems) {
  // The result is a function of the item count, so one description yields both the short and the
  // long document.
  const auto items = [](const char* AClass, const char* AItem, const char* AExtra) {
    return [=](int N) {
      std::string t = std::string("object ") + AClass + "\n  Width = 240\n  Height = 240\n" + AExtra;
      for (int i = 0; i < N; ++i)
        t += std::string("  object ") + AItem + "\n    Text = 'Item " + std::to_string(i) + "'\n  end\n";
      return t + "end\n";
    };
  };
  const auto strings = [](const char* AClass, const char* ASize) {
    return [=](int N) {
      std::string t = std::string("object ") + AClass + "\n" + ASize + "  ItemIndex = 0\n  Items.Strings = (";
      for (int i = 0; i < N; ++i) t += "\n    'Item " + std::to_string(i) + "'";
      return t + ")\nend\n";
    };
  };
  struct Case {
    const char* What;
    std::function<std::string(int)> Text;
  };
  const Case cases[] = {
      {"tabs", items("TvxTabControl", "TvxTabItem", "")},
      {"tree items", items("TvxTreeView", "TvxTreeViewItem", "")},
      {"list items",
       [](int N) {
         // Items 20 high in a box of 240 leave room for about 12 in view, whether there are 500 or
         // 4000.
         std::string t = "object TvxListBox\n  Width = 240\n  Height = 240\n  ItemHeight = 20\n";
         for (int i = 0; i < N; ++i) t += "  object TvxListBoxItem\n  end\n";
         return t + "end\n";
       }},
      {"combo strings", strings("TvxStringComboBox", "  Width = 200\n  Height = 24\n")},
      {"list strings", strings("TvxStringListBox", "  Width = 240\n  Height = 240\n")},
  };
  // Held stays at -1 where the heap cannot be measured, and the check of the bytes is then left
  // out.
  struct TCost {
    double Seconds = 0;
    int64_t Held = -1;
    int Styled = 0;
  };
  // A lambda cannot name itself, so it receives itself as Self. It counts the styled controls at
  // all depths below AObject, but not AObject itself.
  const auto styledIn = [](auto& Self, TvxObject* AObject) -> int {
    int n = 0;
    for (int i = 0; i < AObject->GetChildrenCount(); ++i) {
      TvxObject* c = AObject->GetChild(i);
      if (auto* control = dynamic_cast<TvxControl*>(c); control && control->StyleObject()) ++n;
      n += Self(Self, c);
    }
    return n;
  };
  const auto run = [&](const Case& C, int N) {
    // The text is converted before the clock and the heap reading start, so neither the conversion
    // nor the binary document counts towards the cost.
    const plat::classlib::Bytes binary = plat::classlib::ObjectTextToBinary(C.Text(N));
    TCost cost;
    const int64_t heldBefore = testsupport::HeapBytesHeld();
    const auto start = testsupport::ThreadCpuTime();
    TMemoryStream in(binary);
    auto* root = dynamic_cast<TvxVisualObject*>(CreateObjectFromStream(nullptr, in));
    // A failed read returns a time of zero, which the check for a positive time below turns into a
    // failure for the small run.
    if (!root) return cost;
    Scene->AddObject(root);
    Scene->PaintRoot(*root, MakeRect(0, 0, 240, 240));
    const auto painted = testsupport::ThreadCpuTime();
    // The heap is read while the whole tree is alive and painted. The root's own share is spread
    // over the N items.
    if (heldBefore >= 0) cost.Held = (testsupport::HeapBytesHeld() - heldBefore) / N;
    cost.Styled = styledIn(styledIn, root);
    // The clock is read again after the heap reading and the walk over the tree, so the sum below
    // holds reading, painting and freeing, but not the measuring itself.
    const auto counted = testsupport::ThreadCpuTime();
    Scene->RemoveObject(root);
    root->Free();
    cost.Seconds = std::chrono::duration<double>(testsupport::ThreadCpuTime() - counted + (painted - start)).count();
    return cost;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The least of two runs each: the bound must hold on a busy machine.
    const TCost small = run(c, 500), large = run(c, 4000);
    // Only the times take the better of two runs. The held bytes and the styled count come from
    // the first pair.
    const double smallSeconds = std::min(small.Seconds, run(c, 500).Seconds);
    const double largeSeconds = std::min(large.Seconds, run(c, 4000).Seconds);
    ASSERT_GT(smallSeconds, 0);
    std::printf("%s: 500 in %.0f ms, 4000 in %.0f ms (%.1fx); %lld bytes held for each of 4000\n", c.What,
                smallSeconds * 1e3, largeSeconds * 1e3, largeSeconds / smallSeconds,
                static_cast<long long>(large.Held));
    // Eight times the items may take up to twelve times as long. If 500 take 10 ms, proportional
    // cost gives 80 ms for 4000 and the bound is 120 ms, while cost growing with the square would
    // reach 640 ms.
    EXPECT_LT(largeSeconds, 12 * smallSeconds);
    // The view is the same size in both runs, so the number of styled controls must not grow with
    // the list.
    EXPECT_EQ(large.Styled, small.Styled) << "only the items in view are styled";
    if (large.Held >= 0) {
      EXPECT_LT(large.Held, 16 << 10) << "bytes held for each item";
    }
  }
}

}  // namespace
