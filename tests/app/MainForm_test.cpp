// The main window read from the program's own layout, and the program itself: its window, its scene filling the
// client area at the size the GUI layers are laid out for, its menu, and "Exit" ending it.
#include "MainForm.h"
#include "MainLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Stream.h"
#include "controls/Resources.h"
#include "lumi_resources.h"
#include "objects/Camera.h"
#include "scene/Menus.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "ui/Window.h"

namespace {

using testsupport::RunLoopUntil;

TEST(MainForm, Layout_GivesTheWindowItsCaptionMenuAndScene) {
  TfrmMain* form = ReadMainForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->Caption(), "Lumitrope");
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_EQ(form->ClientWidth(), 1079);
  EXPECT_EQ(form->ClientHeight(), 659);

  ASSERT_TRUE(form->Menu());
  const TMainMenu& menu = *form->Menu();
  const std::vector<std::vector<std::string>> expected = {
      {"&File", "&Add Images...", "Clear", "&Save Image", "-", "E&xit"}, {"&Help", "&About..."}};
  ASSERT_EQ(menu.Count(), int(expected.size()));
  for (int i = 0; i < menu.Count(); ++i) {
    EXPECT_EQ(menu.Items(i)->Caption(), expected[i][0]);
    ASSERT_EQ(menu.Items(i)->Count() + 1, int(expected[i].size()));
    for (int j = 0; j < menu.Items(i)->Count(); ++j) EXPECT_EQ(menu.Items(i)->Items(j)->Caption(), expected[i][j + 1]);
  }

  // The scene renders through its own camera rig from the layout, not the design camera.
  auto* scene = form->Component<Tdx3DScene>("dx3DScene1");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->ParentForm(), form);
  EXPECT_FALSE(scene->UsingDesignCamera());
  EXPECT_EQ(scene->Camera(), form->Component<TdxCamera>("Camera1"));
  // The stored black gave way to the transparent background when the window was made.
  EXPECT_EQ(scene->FillColorText(), "#00909090");
  EXPECT_EQ(scene->AmbientColorText(), "#FF202020");
  EXPECT_EQ(scene->SceneRoot(), form->Component<TdxVisualObject>("Root1"));
  auto* light = form->Component<TdxLight>("Light1");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->LightType(), dxLightDirectional);
  EXPECT_FLOAT_EQ(light->Position().Z(), 12);
  EXPECT_NEAR(light->RotateAngle().X(), 18.5597f, 1e-3f);
  EXPECT_FLOAT_EQ(form->Component<TdxVisualObject>("cameraz")->Position().Z(), 0.8f);
  EXPECT_FLOAT_EQ(form->Component<TdxVisualObject>("Camera1")->Position().Y(), -10);
  EXPECT_FLOAT_EQ(form->Component<TdxVisualObject>("PreviewDummy")->Width(), 7);
  // The GUI layers' style tree is the program's own resource.
  auto* skin = form->Component<TvxResources>("skinResource");
  ASSERT_TRUE(skin);
  EXPECT_TRUE(skin->Root());

  // Shown, the scene takes the whole client area.
  form->Show();
  EXPECT_TRUE(RunLoopUntil([&] {
    return scene->PaintCount() > 0 && scene->GetCanvas() && scene->Width() == 1079 && scene->Height() == 659;
  })) << scene->Width()
      << " x " << scene->Height();

  // "Exit" closes the window (a window that is not the program's main one just hides).
  form->Component<TMenuItem>("MenuItem6")->Click();
  EXPECT_FALSE(form->Visible());
  form->Free();
}

// The real program under the X server: its window appears with the menu above a 1079 x 659 scene, and choosing
// File > Exit ends it.
TEST(MainForm, Program_StartsAndExitEndsIt) {
  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  std::string found;
  ASSERT_TRUE(RunLoopUntil(
      [&] {
        found.clear();
        return testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Lumitrope$"}, &found) == 0 &&
               !found.empty();
      },
      20000))
      << "no window titled Lumitrope";
  const uint64_t window = std::stoull(found);
  // The scene fills the window below the menu bar, right to its bottom edge: the status bar lies along that edge
  // and the checkerboard shows between the picture list and the card.
  const testsupport::Screenshot shot = testsupport::GrabWindowUntilPasses(window, [](const testsupport::Screenshot& S) {
    ASSERT_EQ(S.Width, 1079);
    ASSERT_GT(S.Height, 659);
    ASSERT_LT(S.Height, 659 + 60);
    const int top = S.Height - 659;
    auto at = [&](int X, int Y) { return S.Pixels[size_t(top + Y) * S.Width + X]; };
    EXPECT_NE(at(S.Width / 2, 657), 0xFF000000u);
    EXPECT_NE(at(S.Width / 2, 657), at(S.Width / 2, 600));
    EXPECT_NE(at(160, 100), at(168, 100));
    EXPECT_EQ(at(160, 100), at(176, 100));
  });
  // The menu grabs the keyboard once open: Up from the first item wraps to the last, "Exit".
  testsupport::Xdotool({"mousemove", "--window", found.substr(0, found.find('\n')), "20", "10"});
  testsupport::Xdotool({"click", "1"});
  RunLoopUntil([] { return false; }, 500);
  testsupport::Xdotool({"key", "Up"});
  testsupport::Xdotool({"key", "Return"});
  EXPECT_TRUE(RunLoopUntil([&] { return !program.Running(); }, 20000));
  EXPECT_EQ(program.ExitStatus(), 0);
}

}  // namespace
