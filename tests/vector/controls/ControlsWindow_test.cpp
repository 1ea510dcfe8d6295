// A real window under the X server holding a tool bar of tool buttons, a panel with labels and a status bar, all
// in the built-in style: the screenshot shows their icons, texts and grip where the controls are.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "classlib/StrUtils.h"
#include "controls/Labels.h"
#include "controls/Panels.h"
#include "controls/ToolBars.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace {

using testsupport::RunLoopUntil;

constexpr int W = 480, H = 260;

// A square icon of one colour with a dark cross, so a stretched or missing icon shows.
void DrawIcon(TvxBitmap& b, uint32_t AColor) {
  b.SetSize(36, 36);
  b.Clear(AColor);
  for (int i = 0; i < 36; ++i) {
    b.GetScanline(i)[i] = 0xFF000000;
    b.GetScanline(i)[35 - i] = 0xFF000000;
  }
}

class ControlsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    InstallQuartzCanvas();
    Form = new TCustomForm(nullptr, true);
    Form->SetBounds(100, 80, W, H);
    Scene = new TvxScene(Form);
    Scene->SetParentForm(Form);
    Scene->Fill().SetStyle(vgBrushSolid);
    Scene->Fill().SetColorValue(0xFF2B2B2B);
    Root = new TvxLayout(Scene);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    if (Form) Form->Free();
    testsupport::DropBuiltInStyle();
  }
  template <class T>
  T* Add(TvxObject* AParent, TvxAlign AAlign, float AWidth, float AHeight) {
    auto* c = new T(Scene);
    c->SetAlign(AAlign);
    c->SetWidth(AWidth);
    c->SetHeight(AHeight);
    c->SetParent(AParent);
    return c;
  }
  // How many pixels of the shot inside AControl's rectangle answer APick.
  int Count(const TvxVisualObject* AControl, const std::function<bool(uint32_t)>& APick) const {
    const TvxRect r = const_cast<TvxVisualObject*>(AControl)->GetAbsoluteRect();
    int n = 0;
    for (int y = std::max(0, int(r.Top)); y < std::min(Shot.Height, int(r.Bottom)); ++y)
      for (int x = std::max(0, int(r.Left)); x < std::min(Shot.Width, int(r.Right)); ++x)
        n += APick(Shot.Pixels[size_t(y) * Shot.Width + x]);
    return n;
  }
  static int R(uint32_t P) { return (P >> 16) & 255; }
  static int G(uint32_t P) { return (P >> 8) & 255; }
  static int B(uint32_t P) { return P & 255; }
  static bool Light(uint32_t P) { return R(P) > 0xA0 && G(P) > 0xA0 && B(P) > 0xA0; }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  TCustomForm* Form = nullptr;
  TvxScene* Scene = nullptr;
  TvxLayout* Root = nullptr;
  testsupport::Screenshot Shot;
};

TEST_F(ControlsWindow, ToolBarPanelLabelsAndStatusBar_ShowTheirIconsTextsAndGrip) {
  auto* toolBar = Add<TvxToolBar>(Root, vaTop, W, 62);
  const struct {
    const char16_t* Text;
    uint32_t Color;
    bool (*IsIcon)(uint32_t);
  } buttons[] = {
      {u"Add...", 0xFF20C020, [](uint32_t p) { return G(p) > 0xA0 && R(p) < 0x60 && B(p) < 0x60; }},
      {u"Clear", 0xFF2060E0, [](uint32_t p) { return B(p) > 0xA0 && R(p) < 0x60 && G(p) < 0x90; }},
      {u"Render...", 0xFFE04020, [](uint32_t p) { return R(p) > 0xA0 && G(p) < 0x60 && B(p) < 0x60; }},
  };
  std::vector<TvxToolButton*> tools;
  for (const auto& b : buttons) {
    auto* t = Add<TvxToolButton>(toolBar, vaLeft, 70, 62);
    t->SetText(b.Text);
    t->Font().SetStyle(vgFontBold);
    t->SetBitmapSize(36);
    t->SetBitmapPadding(2);
    TvxBitmap icon;
    DrawIcon(icon, b.Color);
    t->SetBitmap(icon);
    tools.push_back(t);
  }
  auto* statusBar = Add<TvxStatusBar>(Root, vaBottom, W, 24);
  auto* status = Add<TvxLabel>(statusBar, vaLeft, 160, 24);
  status->SetText(u"Ready");
  status->SetPadding(TvxBounds(MakeRect(6, 0, 0, 0)));
  auto* panel = Add<TvxPanel>(Root, vaClient, 10, 10);
  panel->SetPadding(TvxBounds(MakeRect(10, 10, 10, 10)));
  auto* title = Add<TvxLabel>(panel, vaTop, 100, 40);
  title->SetText(u"Lumitrope");
  title->Font().SetSize(28);
  title->Font().SetStyle(vgFontBold);
  title->SetTextAlign(vgTextAlignCenter);
  auto* hint = Add<TvxLabel>(panel, vaTop, 100, 24);
  hint->SetText(u"Shift+Mouse - Free Camera");
  hint->SetPadding(TvxBounds(MakeRect(10, 0, 0, 0)));
  auto* zoom = Add<TvxValueLabel>(panel, vaBottom, 100, 22);
  zoom->SetDecimalDigits(0);
  zoom->SetSuffix(u"%");
  zoom->SetValue(100);
  zoom->SetPadding(TvxBounds(MakeRect(0, 0, 10, 10)));
  auto* empty = Add<TvxLayout>(panel, vaClient, 10, 10);  // a stretch of bare panel

  Form->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return Scene->DrawCount() > 0 && Form->Window().NativeId() != 0; }));
  // The styles' first paints arrive in their own time: the window is watched until it shows everything.
  testsupport::GrabWindowUntilPasses(Form->Window().NativeId(), [&](const testsupport::Screenshot& AShot) {
    Shot = AShot;
    ASSERT_EQ(Shot.Width, W);
    ASSERT_EQ(Shot.Height, H);
    for (size_t i = 0; i < tools.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(buttons[i].Text));
      // The icon, 36 x 36 less its cross, in this button only.
      const int icon = Count(tools[i], buttons[i].IsIcon);
      EXPECT_GT(icon, 36 * 36 - 3 * 72);
      EXPECT_LE(icon, 36 * 36);
      for (size_t j = 0; j < tools.size(); ++j) {
        if (j != i) {
          EXPECT_EQ(Count(tools[j], buttons[i].IsIcon), 0);
        }
      }
      EXPECT_GT(Count(tools[i], Light), 15) << "no caption";
    }
    for (TvxLabel* l : {title, hint, static_cast<TvxLabel*>(zoom), status}) {
      SCOPED_TRACE(Utf16ToUtf8(l->Text()));
      EXPECT_GT(Count(l, Light), 15) << "no text";
    }
    // The panel's own face shows where nothing lies on it, a lighter grey than the window behind.
    EXPECT_EQ(Count(empty, Light), 0);
    const TvxRect e = empty->GetAbsoluteRect();
    const uint32_t face = Shot.Pixels[size_t(e.Top + e.Bottom) / 2 * W + size_t(e.Left + e.Right) / 2];
    EXPECT_GT(R(face), 0x2B);
    EXPECT_LT(R(face), 0x50);
    // The grip's ridges at the status bar's right end.
    int ridge = 0;
    for (int y = H - 24; y < H; ++y)
      for (int x = W - 20; x < W; ++x) ridge += R(Shot.Pixels[size_t(y) * W + x]) > 0x70;
    EXPECT_GT(ridge, 5);
  });
  if (Shot.Width == W && Shot.Height == H) {
    TvxBitmap view(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) view.GetScanline(y)[x] = Shot.Pixels[size_t(y) * W + x];
    testsupport::SaveForViewing(view, "controls_window");
  }
}

}  // namespace
