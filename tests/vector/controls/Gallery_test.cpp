// Every ready-made control the engine registers, made by its class name as a window layout makes it, shown in a
// real window in the built-in style and again in a window styled by the main window's light container: the
// screenshots (controls/gallery.png, controls/gallery_light.png) are the galleries, and each control must have
// drawn something of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "Engine.h"
#include "classlib/StrUtils.h"
#include "controls/AngleButton.h"
#include "controls/AniIndicator.h"
#include "controls/BitmapButton.h"
#include "controls/Buttons.h"
#include "controls/ColorButton.h"
#include "controls/Colors.h"
#include "controls/ComboBox.h"
#include "controls/Compound.h"
#include "controls/DesignFrame.h"
#include "controls/Expander.h"
#include "controls/HudWindow.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/ImageViewer.h"
#include "controls/Inspector.h"
#include "controls/IPhoneButton.h"
#include "controls/Labels.h"
#include "controls/ListBox.h"
#include "controls/Memo.h"
#include "controls/PathButton.h"
#include "controls/PathCheckBox.h"
#include "controls/PopupBox.h"
#include "controls/ProgressBar.h"
#include "controls/Resources.h"
#include "controls/RoundButton.h"
#include "controls/ScrollBar.h"
#include "controls/ScrollBox.h"
#include "controls/SpinBox.h"
#include "controls/Splitter.h"
#include "controls/TabControl.h"
#include "controls/TextBox.h"
#include "controls/TextControl.h"
#include "controls/Track.h"
#include "controls/TrackBar.h"
#include "controls/TreeView.h"
#include "model/Registry.h"
#include "scene/Form.h"
#include "scene/Scene.h"
#include "support/Display.h"
#include "ui/Window.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

using testsupport::RunLoopUntil;

// As many rows as the controls take; the window stays on the test display's 1600 x 1200 screen.
constexpr int Columns = 9, CellW = 166, CellH = 84, W = Columns * CellW, MostRows = 14;

bool Contains(const std::string& S, const char* Part) { return S.find(Part) != std::string::npos; }

// The size a user would give each kind of control.
TvxPoint SizeFor(const std::string& AClass) {
  if (Contains(AClass, "AngleButton")) return MakePoint(30, 30);
  if (Contains(AClass, "CircleButton")) return MakePoint(28, 28);
  if (Contains(AClass, "BitmapButton")) return MakePoint(90, 60);
  if (Contains(AClass, "BitmapStateButton")) return MakePoint(120, 40);
  if (Contains(AClass, "IPhoneButton")) return MakePoint(50, 24);
  if (Contains(AClass, "ToolPathButton")) return MakePoint(26, 26);
  if (Contains(AClass, "ColorQuad")) return MakePoint(100, 70);
  if (Contains(AClass, "ColorPicker")) return MakePoint(20, 70);
  if (Contains(AClass, "ColorBox")) return MakePoint(60, 22);
  if (Contains(AClass, "GradientEdit")) return MakePoint(150, 30);
  if (Contains(AClass, "DropTarget")) return MakePoint(100, 60);
  if (Contains(AClass, "SizeGrip")) return MakePoint(16, 16);
  if (Contains(AClass, "CloseButton")) return MakePoint(18, 18);
  if (Contains(AClass, "AniIndicator")) return MakePoint(60, 60);
  if (Contains(AClass, "ScrollBar")) return MakePoint(150, 16);
  if (Contains(AClass, "Track")) return MakePoint(150, 22);
  if (Contains(AClass, "Label")) return MakePoint(150, 20);
  if (Contains(AClass, "Memo")) return MakePoint(150, 70);
  if (Contains(AClass, "TextBox") || Contains(AClass, "NumberBox") || Contains(AClass, "SpinBox"))
    return MakePoint(150, 22);
  if (Contains(AClass, "ComboBox")) return MakePoint(150, 22);
  if (Contains(AClass, "ProgressBar")) return MakePoint(150, 12);
  if (Contains(AClass, "Splitter")) return MakePoint(6, 60);
  if (Contains(AClass, "PopupBox") || Contains(AClass, "Compound")) return MakePoint(150, 22);
  if (Contains(AClass, "PathCheckBox")) return MakePoint(26, 26);
  if (Contains(AClass, "Button") || Contains(AClass, "CheckBox") || Contains(AClass, "RadioButton"))
    return MakePoint(150, 26);
  return MakePoint(150, 70);
}

// A picture in four colours with a white diagonal, so a picture shown whole, cut or stretched tells itself.
std::unique_ptr<TvxBitmap> Picture(int AWidth, int AHeight) {
  auto p = std::make_unique<TvxBitmap>(AWidth, AHeight);
  TvxBitmap& b = *p;
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) {
      const bool right = x * 2 >= AWidth, low = y * 2 >= AHeight;
      uint32_t c = low ? (right ? 0xFFD0B030 : 0xFF3060D0) : (right ? 0xFF30A050 : 0xFFD04030);
      if (std::abs(x * AHeight - y * AWidth) < 2 * AWidth) c = 0xFFFFFFFF;
      b.GetScanline(y)[x] = c;
    }
  return p;
}

// The chain of the path buttons' icons: two links, as the export dialog's proportion lock shows.
std::unique_ptr<TvxPathData> Chain() {
  auto chain = std::make_unique<TvxPathData>();
  chain->SetData("M 0 6 L 6 0 L 10 4 L 7 7 L 6 6 L 8 4 L 6 2 L 2 6 L 4 8 L 3 9 Z M 14 8 L 8 14 L 4 10 L 7 7 L 8 8 "
                "L 6 10 L 8 12 L 12 8 L 10 6 L 11 5 Z");
  return chain;
}

// Fills a cell of a layout with a coloured rectangle that names its place.
TvxRectangle* Block(TvxVisualObject* AParent, uint32_t AColor) {
  auto* r = new TvxRectangle(AParent);
  r->Fill().SetColorValue(AColor);
  r->SetParent(AParent);
  return r;
}

// Gives each layout children to place: blocks in cells, scaled down, or two parts with a bar between.
void DressLayout(TvxVisualObject* L) {
  static const uint32_t Colors[] = {0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFD0B030, 0xFF9050C0, 0xFF30B0B0};
  if (auto* g = dynamic_cast<TvxGridLayout*>(L)) {
    g->SetItemWidth(36);
    g->SetItemHeight(34);
    for (uint32_t c : Colors) Block(g, c)->Padding().SetRect({2, 2, 2, 2});
  }
  if (auto* s = dynamic_cast<TvxScaledLayout*>(L)) {
    // Laid out at twice the cell's size and shown at the cell's.
    s->SetOriginalWidth(300);
    s->SetOriginalHeight(140);
    for (int i = 0; i < 3; ++i) {
      TvxRectangle* r = Block(s, Colors[i]);
      r->SetAlign(vaLeft);
      r->SetWidth(90);
      r->Padding().SetRect({5, 5, 5, 5});
    }
  }
  if (auto* s = dynamic_cast<TvxSplitLayout*>(L)) {
    Block(s, Colors[0])->SetWidth(60);
    Block(s, Colors[2]);
  }
}

// Gives each control something to show: its name as caption, a value, a picture, items or content to scroll.
void Dress(TvxVisualObject* V, int AIndex) {
  const std::string name = V->ClassName().substr(3);
  auto* C = dynamic_cast<TvxControl*>(V);
  if (!C) return;
  if (auto* t = dynamic_cast<TvxTextControl*>(C)) t->SetText(Utf8ToUtf16(name));
  if (auto* b = dynamic_cast<TvxBitmapButton*>(C)) b->SetBitmap(*Picture(32, 32));
  if (auto* b = dynamic_cast<TvxBitmapStateButton*>(C)) {
    b->SetText(u"State");
    b->SetBitmapLayout(vgGlyphLeft);
  }
  if (auto* b = dynamic_cast<TvxPathButton*>(C)) b->SetPath(*Chain());
  // A circle holds a short caption.
  if (auto* b = dynamic_cast<TvxCircleButton*>(C)) b->SetText(u"OK");
  if (auto* b = dynamic_cast<TvxToolPathButton*>(C)) b->SetPath(*Chain());
  if (auto* a = dynamic_cast<TvxAngleButton*>(C)) a->SetValue(45);
  if (auto* a = dynamic_cast<TvxCompoundAngleBar*>(C)) {
    a->SetText(u"Angle:");
    a->SetSuffix(u"\u00B0");
    a->SetValue(30);
  }
  if (auto* s = dynamic_cast<TvxIPhoneButton*>(C)) s->SetIsChecked(AIndex % 2 == 0);
  if (auto* q = dynamic_cast<TvxColorQuad*>(C)) {
    q->SetHue(0.6f);
    q->SetSat(0.7f);
    q->SetLum(0.4f);
  }
  if (auto* p = dynamic_cast<TvxColorPicker*>(C)) p->SetHue(0.3f);
  if (auto* b = dynamic_cast<TvxColorBox*>(C)) b->SetColor("#A0E05030");
  if (auto* g = dynamic_cast<TvxGradientEdit*>(C)) {
    TvxGradient gradient;
    gradient.Points().GetPoint(0)->SetColor("#FF2060C0");
    auto* middle = static_cast<TvxGradientPoint*>(gradient.Points().Insert(1));
    middle->SetColor("#80F0C020");
    middle->SetOffset(0.4f);
    gradient.Points().GetPoint(2)->SetColor("#FFD04030");
    g->SetGradient(gradient);
    g->SetCurrentPoint(1);
  }
  if (auto* f = dynamic_cast<TvxDesignFrame*>(C)) {
    auto* r = new TvxRectangle(f);
    r->SetBounds(30, 15, 60, 35);
    r->Fill().SetColorValue(0xFF5080B0);
    r->SetParent(f);
    f->SetSelected(r);
  }
  if (auto* i = dynamic_cast<TvxInspector*>(C)) {
    // A rectangle of its own, outside the tree.
    auto* r = new TvxRectangle(i);
    r->SetName("Card");
    i->SetSelectedObject(r);
    return;
  }
  if (auto* i = dynamic_cast<TvxImageControl*>(C)) i->SetBitmap(*Picture(120, 80));
  if (auto* i = dynamic_cast<TvxCompoundImage*>(C)) {
    i->SetText(u"Image:");
    i->Image()->SetBitmap(*Picture(120, 80));
  }
  if (auto* v = dynamic_cast<TvxImageViewer*>(C)) {
    // As the export dialog shows its picture: framed, at whole size, scrolled.
    v->SetResource("framedscrollboxstyle");
    v->SetBitmap(*Picture(400, 240));
    v->ApplyResource();
    v->ScrollTo(120, 60);
    return;
  }
  if (auto* b = dynamic_cast<TvxCheckBox*>(C)) b->SetIsChecked(AIndex % 2 == 0);
  // Text boxes show their class name, selected in every other one; number boxes a value; memos a few lines.
  if (auto* t = dynamic_cast<TvxTextBox*>(C); t && !dynamic_cast<TvxNumberBox*>(C)) {
    t->SetText(Utf8ToUtf16(name));
    if (AIndex % 2 == 0) t->SetSelection(2, 4);
  }
  if (auto* n = dynamic_cast<TvxNumberBox*>(C)) n->SetValue(42);
  if (auto* p = dynamic_cast<TvxProgressBar*>(C)) p->SetValue(60);
  if (auto* t = dynamic_cast<TvxCompoundTextBox*>(C)) {
    t->SetText(u"Name:");
    t->TextBox()->SetText(u"picture 1");
  }
  if (auto* n = dynamic_cast<TvxCompoundNumberBox*>(C)) {
    n->SetText(u"Width:");
    n->SetMax(4000);
    n->SetValue(640);
  }
  if (auto* m = dynamic_cast<TvxMemo*>(C)) {
    m->SetText(Utf8ToUtf16(name) + u"\nsecond line\nthird line");
    return;
  }
  if (auto* m = dynamic_cast<TvxCompoundMemo*>(C)) {
    m->SetText(u"Comment:");
    m->Memo()->SetText(u"first line\nsecond line");
  }
  if (auto* v = dynamic_cast<TvxValueLabel*>(C)) v->SetValue(42.5f);
  if (auto* s = dynamic_cast<TvxScrollBar*>(C)) {
    s->SetViewportSize(20);
    s->SetValue(30);
  }
  if (auto* t = dynamic_cast<TvxTrack*>(C)) {
    t->SetViewportSize(20);
    t->SetValue(30);
  }
  if (auto* t = dynamic_cast<TvxTrackBar*>(C)) t->SetValue(40);
  if (auto* b = dynamic_cast<TvxColorButton*>(C)) b->SetColor("#FF3080E0");
  if (auto* p = dynamic_cast<TvxPathCheckBox*>(C)) {
    p->SetPath(*Chain());
    p->SetIsChecked(true);
  }
  if (auto* p = dynamic_cast<TvxPopupBox*>(C)) {
    p->Items().SetText(Utf8ToUtf16(name + "\nSecond"));
    p->SetItemIndex(0);
  }
  if (auto* t = dynamic_cast<TvxCompoundTrackBar*>(C)) {
    t->SetText(u"Blur:");
    t->SetValue(40);
  }
  if (auto* b = dynamic_cast<TvxCompoundColorButton*>(C)) {
    b->SetText(u"Color:");
    b->SetColor("#FFE05030");
  }
  if (auto* p = dynamic_cast<TvxCompoundPopupBox*>(C)) {
    p->SetText(u"Format:");
    p->Items().SetText(u"PNG\nJPEG");
    p->SetItemIndex(1);
  }
  if (auto* e = dynamic_cast<TvxExpander*>(C)) {
    auto* inside = new TvxCheckBox(e);
    inside->SetText(u"Inside");
    inside->SetAlign(vaTop);
    inside->SetHeight(20);
    inside->SetParent(e);
  }
  if (auto* l = dynamic_cast<TvxImageListBox*>(C)) {
    for (uint32_t color : {0xFFD04030u, 0xFF30A050u, 0xFF3060D0u, 0xFFD0B030u}) {
      TvxBitmap picture(40, 30);
      picture.Clear(color);
      l->AddBitmap("picture.png", picture);
    }
    return;
  }
  if (auto* t = dynamic_cast<TvxTreeView*>(C)) {
    // A folder open with one of its items selected, the one below it closed.
    auto add = [&](TvxObject* AParent, const char16_t* AText) {
      auto* item = new TvxTreeViewItem(t);
      item->SetText(AText);
      item->SetParent(AParent);
      return item;
    };
    TvxTreeViewItem* pictures = add(t, u"Pictures");
    TvxTreeViewItem* holiday = add(pictures, u"Holiday");
    add(add(pictures, u"Family"), u"2023");
    add(t, u"Documents");
    pictures->SetIsExpanded(true);
    t->SetSelected(holiday);
    return;
  }
  if (auto* tabs = dynamic_cast<TvxTabControl*>(C)) {
    // The second of three tabs shows its page.
    const bool hud = dynamic_cast<TvxHudTabControl*>(C) != nullptr;
    for (const char16_t* caption : {u"One", u"Two", u"Three"}) {
      TvxTabItem* tab = hud ? new TvxHudTabItem(tabs) : new TvxTabItem(tabs);
      tab->SetText(caption);
      tab->SetParent(tabs);
      auto* box = new TvxCheckBox(tab);
      box->SetText(std::u16string(u"On page ") + caption);
      box->SetBounds(4, 4, 120, 20);
      box->SetParent(tab);
    }
    tabs->SetTabIndex(1);
    return;
  }
  if (auto* s = dynamic_cast<TvxStringComboBox*>(C)) {
    s->Items().SetText(Utf8ToUtf16(name + "\nSecond"));
    s->SetItemIndex(0);
    return;
  }
  if (auto* b = dynamic_cast<TvxComboBox*>(C)) {
    // Items of its own making: a swatch and a name each, the second chosen.
    static const std::pair<uint32_t, const char16_t*> Swatches[] = {
        {0xFFD04030, u"Red"}, {0xFF30A050, u"Green"}, {0xFF3060D0, u"Blue"}};
    for (const auto& [color, text] : Swatches) {
      auto* item = new TvxListBoxItem(b);
      item->SetHeight(20);
      auto* swatch = new TvxRectangle(item);
      swatch->SetBounds(6, 4, 12, 12);
      swatch->Fill().SetColorValue(color);
      swatch->SetParent(item);
      auto* label = new TvxText(item);
      label->SetBounds(24, 0, 80, 20);
      // Grey reads on the dark looks and the light ones.
      label->Fill().SetColorValue(0xFF909090);
      label->SetHorzTextAlign(vgTextAlignNear);
      label->SetText(text);
      label->SetParent(item);
      item->SetParent(b);
    }
    b->SetItemIndex(1);
    return;
  }
  if (auto* s = dynamic_cast<TvxStringListBox*>(C)) {
    s->Items().SetText(Utf8ToUtf16(name + "\nSecond\nThird"));
    s->SetItemIndex(1);
    return;
  }
  if (auto* l = dynamic_cast<TvxListBox*>(C)) {
    l->SetItemHeight(16);
    l->SetItemWidth(30);
    for (int i = 0; i < 8; ++i) {
      auto* item = new TvxListBoxItem(l);
      item->SetParent(l);
    }
    l->SetItemIndex(1);
    return;
  }
  if (auto* box = dynamic_cast<TvxScrollBox*>(C)) {
    auto* big = new TvxRectangle(box);
    big->SetBounds(4, 4, 300, 200);
    big->Fill().SetColorValue(0xFF5080B0);
    big->SetParent(box);
  }
}

// Shows every control in a window whose scene takes the main window's container when ALight (else the built-in
// style alone) over Backdrop, a colour no style entry uses; writes the screenshot as AName.png and checks each
// control drew over its own rectangle.
void ShowGallery(const char* AName, bool ALight, uint32_t Backdrop) {
  ASSERT_TRUE(testsupport::OpenTestDisplayOrAbort());
  InitializeVectorEngine();
  TvxResources* container = nullptr;
  if (ALight) {
    container = new TvxResources(nullptr);
    ASSERT_TRUE(container->ReadProgramResource("skinresource"));
  }
  std::vector<std::string> classes;
  std::set<std::string> seen;
  for (const auto& [category, info] : ObjectClassList()) {
    // Pop-ups show nothing where they sit: they are shown open on their own.
    static const std::set<std::string> shown = {"Windows",  "Boxes",      "Controls", "Tool and Status",
                                                "Buttons",  "HUD",        "Lists",    "Ext. Controls",
                                                "Compound", "Text Edits", "Trees",    "Layout",
                                                "Colors",   "Math",       "Design"};
    // A bare layout, a frame without a scene and the style root draw nothing of their own; the selection frame and
    // its dot are the crop window's, not controls.
    static const std::set<std::string> bare = {"TvxBackground", "TvxLayout", "TvxFrame", "TvxSelection",
                                               "TvxSelectionPoint"};
    const std::string name = info->Name();
    if (shown.count(category) && !bare.count(name) && seen.insert(name).second) classes.push_back(name);
  }
  std::sort(classes.begin(), classes.end());
  const int rows = int(classes.size() + Columns - 1) / Columns;
  ASSERT_LE(rows, MostRows) << "the gallery no longer fits the test screen";
  const int H = rows * CellH;

  auto* form = new TCustomForm(nullptr, true);
  form->SetBounds(40, 20, W, H);
  auto* scene = new TvxScene(form);
  scene->SetParentForm(form);
  if (container) scene->SetStyle(container);
  scene->Fill().SetStyle(vgBrushSolid);
  scene->Fill().SetColorValue(Backdrop);
  auto* root = new TvxLayout(scene);
  scene->AddObject(root);
  std::vector<TvxVisualObject*> controls;
  for (size_t i = 0; i < classes.size(); ++i) {
    SCOPED_TRACE(classes[i]);
    const TClassInfo* info = FindClass(classes[i]);
    ASSERT_NE(info, nullptr);
    auto* c = dynamic_cast<TvxVisualObject*>(info->Create(scene));
    ASSERT_NE(c, nullptr);
    const TvxPoint size = SizeFor(classes[i]);
    c->SetBounds(float(int(i) % Columns * CellW + 8), float(int(i) / Columns * CellH + 8), size.X, size.Y);
    c->SetParent(root);
    if (auto* control = dynamic_cast<TvxControl*>(c))
      Dress(control, int(i));
    else
      DressLayout(c);
    controls.push_back(c);
  }

  form->Show();
  ASSERT_TRUE(RunLoopUntil([&] { return scene->DrawCount() > 0 && form->Window().NativeId() != 0; }));
  // For the eye only: the looks a state starts (a selection, an open arrow) have run their course, and switches
  // turned on have slid to their end.
  testsupport::RunLoopFor(400);
  // Thumbnails and first-paint styles arrive in their own time: the window is watched until every control shows.
  const testsupport::Screenshot last =
      testsupport::GrabWindowUntilPasses(form->Window().NativeId(), [&](const testsupport::Screenshot& shot) {
        ASSERT_EQ(shot.Width, W);
        ASSERT_EQ(shot.Height, H);
        for (TvxVisualObject* c : controls) {
          SCOPED_TRACE(c->ClassName());
          const TvxRect r = c->GetAbsoluteRect();
          int drawn = 0;
          for (int y = int(r.Top); y < int(r.Bottom); ++y)
            for (int x = int(r.Left); x < int(r.Right); ++x) drawn += shot.Pixels[size_t(y) * W + x] != Backdrop;
          // A grip is small and sparse, labels and flat buttons at rest are their text, a group box is a frame
          // and its title; everything else covers a good part of its rectangle.
          const std::string& name = c->ClassName();
          const int wanted = Contains(name, "SizeGrip")                                 ? 6
                             : Contains(name, "Label") || Contains(name, "SpeedButton") ||
                                       Contains(name, "ToolPathButton")
                                   ? 40
                             : Contains(name, "AniIndicator")                           ? 200
                             : Contains(name, "GroupBox")                               ? 300
                                                                                        : int(RectWidth(r) * RectHeight(r) / 8);
          EXPECT_GT(drawn, wanted);
        }
      });
  if (last.Width == W && last.Height == H) {
    TvxBitmap view(W, H);
    for (int y = 0; y < H; ++y) std::copy_n(&last.Pixels[size_t(y) * W], W, view.GetScanline(y));
    testsupport::SaveForViewing(view, AName);
  }
  form->Free();
  if (container) container->Free();
  FinalizeVectorEngine();
}

TEST(Gallery, EveryReadyMadeControl_MadeByItsClassName_DrawsItselfInTheBuiltInStyle) {
  ShowGallery("gallery", false, 0xFF102030);
}

// Controls without an entry of their own in the container (the HUD family, among others) keep the built-in look.
TEST(Gallery, EveryReadyMadeControl_DrawsItselfInTheMainWindowsLightContainer) {
  ShowGallery("gallery_light", true, 0xFF8098B0);
}

}  // namespace
