// Path buttons in the program's built-in style: the icon goes into the look's path part, also in a new copy of
// the look; an empty path leaves the look's own icon.
#include "controls/PathButton.h"

#include <gtest/gtest.h>

#include "BuiltInStyle.h"
#include "visual/Path.h"

namespace {

class PathButtonTest : public testsupport::TPaintedStyleTest {};

TEST_F(PathButtonTest, PathButtons_ShowTheirPathInTheLooksPathPart) {
  auto* b = AddRoot<TvxPathButton>(10, 10, 80, 26);
  auto* tool = AddRoot<TvxToolPathButton>(10, 10, 26, 26);
  for (TvxControl* c : {static_cast<TvxControl*>(b), static_cast<TvxControl*>(tool)}) {
    SCOPED_TRACE(c->ClassName());
    auto* part = dynamic_cast<TvxPath*>(c->FindResource("path"));
    ASSERT_NE(part, nullptr);
    const std::string own = part->Data().GetData();
    TvxPathData icon;
    icon.SetData("M 0 0 L 10 0 L 5 8 Z");
    if (auto* p = dynamic_cast<TvxPathButton*>(c)) p->SetPath(icon);
    if (auto* p = dynamic_cast<TvxToolPathButton*>(c)) p->SetPath(icon);
    EXPECT_EQ(part->Data().GetData(), icon.GetData());
    EXPECT_NE(own, icon.GetData());
    // A new copy of the look shows it too.
    c->SetResource(c->Resource());
    part = dynamic_cast<TvxPath*>(c->FindResource("path"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Data().GetData(), icon.GetData());
  }
  FreeRoot(b);
  FreeRoot(tool);
}

}  // namespace
