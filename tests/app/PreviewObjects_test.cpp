// The main window's two object classes on a real canvas: the glow rectangle that shows only its glow, and the
// comment frame's wider repaint area.
#include "PreviewObjects.h"

#include <gtest/gtest.h>

#include <string>

#include "MainForm.h"
#include "foundation/FilterQuartz.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "visual/Effects.h"

using testsupport::TPaintScene;

namespace {

constexpr uint32_t Grey = 0xFF808080;

// A 100 x 60 grey rectangle at (50, 50) on a transparent 200 x 160 screen, with or without a red glow.
struct TGlowSetup {
  bool GlowRect;
  bool Effect;
};

class GlowRectTest : public ::testing::TestWithParam<TGlowSetup> {
 protected:
  void SetUp() override {
    Root = new TvxVisualObject(nullptr);
    Root->SetBounds(0, 0, 200, 160);
    Scene->AddObject(Root);
    Rect = GetParam().GlowRect ? new TvxGlowRect(Root) : new TvxRectangle(Root);
    Rect->SetBounds(50, 50, 100, 60);
    Rect->Fill().SetColor("#FF808080");
    Rect->Stroke().SetColor("#FF808080");
    Rect->SetParent(Root);
    if (GetParam().Effect) {
      auto* glow = new TvxGlowEffect(Root);
      glow->SetGlowColor("#FFFF0000");
      glow->SetSoftness(1);
      glow->SetOpacity(1);
      glow->SetParent(Rect);
    }
    Scene->PaintRoot(*Root, {0, 0, 200, 160});
    InstallQuartzFilter();
    const std::string name =
        std::string(GetParam().GlowRect ? "glowrect" : "rectangle") + (GetParam().Effect ? "-glow" : "-plain");
    Scene->Screen.SaveToFile((testsupport::OutputDir("app") / (name + ".png")).string());
  }
  void TearDown() override { Scene->Free(); }

  TPaintScene* Scene = new TPaintScene(200, 160);
  TvxVisualObject* Root = nullptr;
  TvxRectangle* Rect = nullptr;
};

TEST_P(GlowRectTest, TheScreenShowsTheGlowButNeverTheGlowRectangleItself) {
  const auto [glowRect, effect] = GetParam();
  const uint32_t inside = Scene->At(100, 80);
  const uint32_t halo = Scene->At(100, 46);
  // A plain rectangle shows its grey; the glow rectangle leaves its own area untouched.
  EXPECT_EQ(inside, glowRect ? 0u : Grey);
  EXPECT_EQ(Scene->At(55, 55), glowRect ? 0u : Grey);
  if (effect) {
    // Just outside the edge the red halo shows in both cases, drawn from the rectangle's shape.
    EXPECT_GT(halo >> 24, 40u) << std::hex << halo;
    EXPECT_GT((halo >> 16) & 255, 40u) << std::hex << halo;
    EXPECT_EQ(halo & 0xFFFF, 0u) << std::hex << halo;
    EXPECT_EQ(Scene->At(100, 5), 0u);
  } else {
    EXPECT_EQ(halo, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(, GlowRectTest,
                         ::testing::Values(TGlowSetup{true, true}, TGlowSetup{true, false}, TGlowSetup{false, true},
                                           TGlowSetup{false, false}),
                         [](const auto& Info) {
                           return std::string(Info.param.GlowRect ? "GlowRect" : "Rectangle") +
                                  (Info.param.Effect ? "WithGlow" : "Alone");
                         });

TEST(NewSelection, UpdateRectIsTheFramesOwnGrownBy20OnEverySide) {
  auto* scene = new TPaintScene(400, 300);
  auto* root = new TvxVisualObject(nullptr);
  root->SetBounds(0, 0, 400, 300);
  scene->AddObject(root);
  for (const float grip : {3.0f, 8.0f}) {
    auto* plain = new TvxSelection(root);
    auto* wide = new TvxNewSelection(root);
    for (TvxSelection* s : {plain, static_cast<TvxSelection*>(wide)}) {
      s->SetParent(root);
      s->SetBounds(60, 40, 120, 80);
      s->SetGripSize(grip);
    }
    const TvxRect p = plain->GetUpdateRect(), w = wide->GetUpdateRect();
    SCOPED_TRACE(testing::Message() << "grip " << grip);
    // The frame's own: bounds grown past the grips.
    EXPECT_LE(p.Left, 60 - grip);
    EXPECT_GE(p.Right, 180 + grip);
    EXPECT_FLOAT_EQ(w.Left, p.Left - 20);
    EXPECT_FLOAT_EQ(w.Top, p.Top - 20);
    EXPECT_FLOAT_EQ(w.Right, p.Right + 20);
    EXPECT_FLOAT_EQ(w.Bottom, p.Bottom + 20);
    plain->Free();
    wide->Free();
  }
  scene->Free();
}

TEST(ExchangeRedBlue, SwapsBytesZeroAndTwoOnly) {
  EXPECT_EQ(ExchangeRedBlue(0x11223344), 0x11443322u);
  EXPECT_EQ(ExchangeRedBlue(ExchangeRedBlue(0x80FF0001)), 0x80FF0001u);
}

}  // namespace
