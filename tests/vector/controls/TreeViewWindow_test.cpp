// The tree view in a real window, worked with the display's pointer and keyboard: arrows clicked, rows pressed and
// the arrow keys expand, collapse and select, and the window shows the rows and the selection where they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTest.h"
#include "classlib/StrUtils.h"
#include "controls/Expander.h"
#include "controls/TreeView.h"

namespace {

using testsupport::RunLoopUntil;

// The built-in item entry's selection colour.
constexpr uint32_t Selection = 0xFF2F6DB5;

// Shown and Selected read through Tree, which starts out null, so a test has to place a tree and
// store it there before calling either.
class TreeViewWindow : public testsupport::TWindowTest {
 public:
  // AParent may be the tree itself or another item. Because the new item is returned, calls nest:
  // adding 2023 to the result of adding Family puts it two levels below Pictures.
  TvxTreeViewItem* Add(TvxObject* AParent, const char16_t* AText) {
    auto* item = new TvxTreeViewItem(Scene);
    item->SetText(AText);
    item->SetParent(AParent);
    return item;
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (TvxTreeViewItem* i : Tree->ShownItems()) texts.push_back(Utf16ToUtf8(i->Text()));
    return texts;
  }
  std::string Selected() const { return Tree->Selected() ? Utf16ToUtf8(Tree->Selected()->Text()) : "(none)"; }

  TvxTreeView* Tree = nullptr;
};

// The steps share one tree and run in order, each starting from the expansion and selection the
// last one left. Moving or removing a step changes what the later ones should expect.
TEST_F(TreeViewWindow, ArrowsRowsAndKeysExpandCollapseAndSelect_TheWindowShowingTheSelectedRow) {
  Tree = Place<TvxTreeView>(10, 10, 200, 160);
  TvxTreeViewItem* pictures = Add(Tree, u"Pictures");
  Add(pictures, u"Holiday");
  Add(Add(pictures, u"Family"), u"2023");
  Add(Tree, u"Documents");
  int changes = 0;
  Tree->OnChange = [&](TPersistent*) { ++changes; };
  Show();
  struct Step {
    const char* Does;
    std::function<void(TreeViewWindow*)> Act;
    std::vector<std::string> Shown;
    std::string Selected;
    int Changes;
  };
  // Looks a row up by its text among those shown at the moment of the call. If it is missing, the
  // failure is recorded and the first item returned, so the step goes on without a null pointer.
  auto row = [](TreeViewWindow* t, const char* AText) {
    for (TvxTreeViewItem* i : t->Tree->ShownItems())
      if (Utf16ToUtf8(i->Text()) == AText) return i;
    ADD_FAILURE() << AText << " is not shown";
    return t->Tree->ItemByIndex(0);
  };
  const std::vector<Step> steps = {
      {"clicks the arrow of Pictures",
       [&](TreeViewWindow* t) { t->ClickMiddle(row(t, "Pictures")->Button()); },
       {"Pictures", "Holiday", "Family", "Documents"},
       "(none)",
       0},
      {"clicks the row of Family",
       [&](TreeViewWindow* t) { t->ClickAt(row(t, "Family"), 60, 10); },
       {"Pictures", "Holiday", "Family", "Documents"},
       "Family",
       1},
      {"presses Right: Family opens",
       [](TreeViewWindow* t) { t->Key("Right"); },
       {"Pictures", "Holiday", "Family", "2023", "Documents"},
       "Family",
       0},
      {"presses Right again: into 2023",
       [](TreeViewWindow* t) { t->Key("Right"); },
       {"Pictures", "Holiday", "Family", "2023", "Documents"},
       "2023",
       1},
      {"presses Down",
       [](TreeViewWindow* t) { t->Key("Down"); },
       {"Pictures", "Holiday", "Family", "2023", "Documents"},
       "Documents",
       1},
      {"presses Home, then Left: Pictures folds",
       [](TreeViewWindow* t) {
         // Home moves the selection from Documents to Pictures, which is the one change counted.
         // Left then folds Pictures and leaves the selection there.
         t->Key("Home");
         t->Key("Left");
       },
       {"Pictures", "Documents"},
       "Pictures",
       1},
      {"double-clicks Pictures: it opens again",
       [&](TreeViewWindow* t) {
         // Waits out the double-click time first, so that the pair sent below is not joined to an
         // earlier click.
         testsupport::PauseBeyondDoubleClick();
         t->MoveTo(row(t, "Pictures"), 60, 10);
         // Pictures is selected already, so no change is expected. Family was left open when
         // Pictures folded, which is why 2023 comes back too.
         testsupport::Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
         testsupport::RunLoopAfterInput(150);
       },
       {"Pictures", "Holiday", "Family", "2023", "Documents"},
       "Pictures",
       0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Does);
    // Cleared before the act, so Changes in the table counts one step alone.
    changes = 0;
    s.Act(this);
    EXPECT_EQ(Shown(), s.Shown);
    EXPECT_EQ(Selected(), s.Selected);
    EXPECT_EQ(changes, s.Changes);
    // Each shown row stands at its place; only the selected one shows the selection.
    const std::vector<TvxTreeViewItem*> rows = Tree->ShownItems();
    ExpectPixels([&](const auto& At) {
      for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(Utf16ToUtf8(rows[i]->Text()));
        // Rows are 20 high and start 1 below the tree's top: the fourth (i = 3) stands at 61.
        EXPECT_EQ(rows[i]->GetAbsoluteRect().Top, Tree->GetAbsoluteRect().Top + 1 + 20 * float(i));
        // Ten down is inside the item's own row even when it is expanded and its block also covers
        // the rows of its children.
        const uint32_t p = At(rows[i], rows[i]->Width() - 20, 10);
        // Comparing two truths checks both ways: the selected row must have the colour and the
        // others must not. With "(none)" no row may have it.
        EXPECT_EQ(p == Selection, Utf16ToUtf8(rows[i]->Text()) == s.Selected);
      }
    });
  }
}

}  // namespace
