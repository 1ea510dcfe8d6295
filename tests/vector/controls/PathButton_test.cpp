// Path buttons in the program's built-in style: the icon goes into the look's path part, also in a new copy of
// the look; an empty path leaves the look's own icon.
#include "controls/PathButton.h"

#include <gtest/gtest.h>

#include "BuiltInStyle.h"
#include "visual/Path.h"

namespace {

class PathButtonTest : public testsupport::TPaintedStyleTest {
 protected:
  template <class T>
  T* Add(float AWidth, float AHeight) {
    auto* b = new T(nullptr);
    b->SetBounds(10, 10, AWidth, AHeight);
    Scene->AddObject(b);
    b->ApplyResource();
    return b;
  }
  void Remove(TvxVisualObject* B) {
    Scene->RemoveObject(B);
    B->Free();
  }
};

TEST_F(PathButtonTest, PathButtons_ShowTheirPathInTheLooksPathPart) {
  auto* b = Add<TvxPathButton>(80, 26);
  auto* tool = Add<TvxToolPathButton>(26, 26);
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
  Remove(b);
  Remove(tool);
}

}  // namespace
