// Comments on the card: adding a text or a picture, selecting one with the shared frame by pressing it, moving and
// resizing it with the frame, the editor's controls writing to it, the font dialog, and deleting. The card's
// tree is painted by a test host, presses go where the host would send them (the topmost object hit), and the
// editor's controls are the real ones, driven through their own values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MainLayout.h"
#include "PreviewObjects.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/Memo.h"
#include "controls/Panels.h"
#include "foundation/Color.h"
#include "foundation/FilterQuartz.h"
#include "classlib/Stream.h"
#include "controls/TrackBar.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "objects/VisualObject.h"
#include "scene/Dialogs.h"
#include "scene/Scene3D.h"
#include "support/Display.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
#include "support/WaitGuard.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "vglayer/ObjectLayer.h"
#include "visual/Image.h"
#include "visual/Layout.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

// The font dialog as a user answers it: it records the preset it was shown and gives back Answer when confirmed.
class TTestFontDialog : public TFontDialog {
 public:
  using TFontDialog::TFontDialog;
  bool Execute() override {
    ++Shown;
    Preset.SetName(Font().Name());
    Preset.SetHeight(Font().Height());
    Preset.SetStyle(Font().Style());
    Preset.SetColor(Font().Color());
    if (!Confirm) return false;
    SetFont(Answer);
    return true;
  }
  int Shown = 0;
  bool Confirm = true;
  TFont Preset;
  TFont Answer;
};

// A picture of one colour, written as a PNG.
std::string WritePicture(const std::filesystem::path& AFile, int AWidth, int AHeight, TvxColor AColor) {
  TvxBitmap b(AWidth, AHeight);
  std::fill(b.GetScanline(0), b.GetScanline(0) + AWidth * AHeight, AColor);
  b.SaveToFile(AFile.string());
  return AFile.string();
}

// The main window with the card and the comment editor as its layout names them, painted by a host 400 x 300.
class MainComments : public ::testing::Test {
 public:
  void SetUp() override {
    InstallQuartzFilter();
    Form = new TfrmMain(nullptr);
    PreviewRoot = Named(new TvxLayout(Form), "PreviewRoot");
    PreviewRoot->SetBounds(0, 0, 400, 300);
    Host->AddObject(PreviewRoot);
    Preview = Named(new TvxRectangle(Form), "Preview");
    Preview->SetParent(PreviewRoot);
    Preview->SetBounds(20, 20, 360, 260);
    Preview->Fill().SetColor("#FF404040");
    Preview->Stroke().SetStyle(vgBrushNone);
    Preview->OnMouseDown.Bind(Form, &TfrmMain::PreviewMouseDown);

    auto* toolBar = Named(new TvxLayout(Form), "ToolBar1");
    DefaultBitmap = Named(new TvxImage(Form), "DefaultBitmap");
    DefaultBitmap->SetParent(toolBar);
    DefaultBitmap->SetVisible(false);
    DefaultBitmap->Bitmap().SetSize(50, 50);
    std::fill(DefaultBitmap->Bitmap().GetScanline(0), DefaultBitmap->Bitmap().GetScanline(0) + 2500, 0xFF2080C0);
    Delete = Named(new TvxButton(Form), "btnDelete");
    Delete->SetParent(toolBar);
    Delete->SetEnabled(false);

    PropEdit = Named(new TdxVisualObject(Form), "PropEdit");
    PropEdit->SetVisible(false);
    Editor = Named(new TvxPanel(Form), "PropEditor");
    TextLayout = Named(new TvxLayout(Form), "textLayout");
    TextLayout->SetParent(Editor);
    ImageLayout = Named(new TvxLayout(Form), "imageLayout");
    ImageLayout->SetParent(Editor);
    TextComment = Named(new TvxCompoundMemo(Form), "textComment");
    TextComment->SetParent(TextLayout);
    TextComment->SetBindingName("text");
    FontSize = Named(new TvxCompoundTrackBar(Form), "textFontSize");
    FontSize->SetParent(TextLayout);
    FontSize->SetMin(6);
    FontSize->SetMax(72);
    FontSize->SetFrequency(1);
    FontSize->SetValue(22);
    FontSize->SetBindingName("fontsize");
    FontColor = Named(new TvxCompoundColorButton(Form), "textFontColor");
    FontColor->SetParent(TextLayout);
    FontColor->SetColor("#FFE0E0E0");
    Bold = Named(new TvxSpeedButton(Form), "textFontBold");
    Italic = Named(new TvxSpeedButton(Form), "textFontItalic");
    for (TvxSpeedButton* b : {Bold, Italic}) {
      b->SetParent(FontColor);
      b->SetStaysPressed(true);
      b->OnClick.Bind(Form, &TfrmMain::textFontBoldClick);
    }
    ImageEdit = Named(new TvxCompoundImage(Form), "imageEdit");
    ImageEdit->SetParent(ImageLayout);
    ImageEdit->SetBindingName("image");
    ClipArt = Named(new TvxHorzImageListBox(Form), "propImageList");
    ClipArt->SetParent(ImageLayout);
    EditorHost->AddObject(Editor);
    FontDialog = Named(new TTestFontDialog(Form), "FontDialog1");

    TextComment->OnChange.Bind(Form, &TfrmMain::textCommentChange);
    FontSize->OnChange.Bind(Form, &TfrmMain::textFontSizeChange);
    FontColor->OnChange.Bind(Form, &TfrmMain::textFontColorChange);
    ImageEdit->OnChange.Bind(Form, &TfrmMain::imageEditChange);
    ClipArt->OnChange.Bind(Form, &TfrmMain::propImageListChange);

    Form->SetClipArtFolder((ClipArtDir / "imgs").string());
    std::filesystem::create_directory(ClipArtDir / "imgs");
    ClipRed = WritePicture(ClipArtDir / "imgs" / "a-red.png", 30, 20, 0xFFFF0000);
    ClipGreen = WritePicture(ClipArtDir / "imgs" / "b-green.png", 40, 40, 0xFF00FF00);
  }
  void TearDown() override {
    Host->Free();
    EditorHost->Free();
    Form->Free();
  }

  template <class T>
  T* Named(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
  }
  TvxNewSelection* Frame() const { return Form->Selection(); }
  // The comments on the card, in their order.
  std::vector<TvxVisualObject*> Comments() const {
    std::vector<TvxVisualObject*> found;
    for (int i = 0; i < Preview->GetChildrenCount(); ++i)
      if (auto* v = Preview->GetChild(i)->GetVisual(); v && v != Frame()) found.push_back(v);
    return found;
  }
  // A left (or other) press at a point of the card's parent, given to the topmost object there, as a host does.
  TvxVisualObject* Press(float X, float Y, TMouseButton Button = mbLeft) {
    const TvxPoint p = PreviewRoot->LocalToAbsolute({X, Y});
    TvxVisualObject* target = PreviewRoot->ObjectAtPoint(p.X, p.Y);
    if (!target) return nullptr;
    const TvxPoint local = target->AbsoluteToLocal(p);
    target->MouseDown(Button, Button == mbLeft ? TShiftState{ssLeft} : TShiftState{ssRight}, local.X, local.Y);
    if (target == Frame()) PressedFrame = true;
    return target;
  }
  // The pointer moved with the left button held, then released; only the frame captures a drag here.
  void DragTo(float X, float Y) {
    const TvxPoint local = Frame()->AbsoluteToLocal(PreviewRoot->LocalToAbsolute({X, Y}));
    Frame()->MouseMove({ssLeft}, local.X, local.Y, 0, 0);
  }
  void Release() {
    if (PressedFrame) Frame()->MouseUp(mbLeft, {}, 0, 0);
    PressedFrame = false;
  }
  TvxText* Text(int Index) const { return dynamic_cast<TvxText*>(Comments().at(size_t(Index))); }
  TvxImage* Picture(int Index) const { return dynamic_cast<TvxImage*>(Comments().at(size_t(Index))); }
  static std::string Bounds(const TvxVisualObject* O) {
    return RectToString(MakeRect(O->Position().X(), O->Position().Y(), O->Position().X() + O->Width(),
                                 O->Position().Y() + O->Height()));
  }
  void Paint(const std::string& Name) {
    std::fill(PaintHost->Screen.GetScanline(0), PaintHost->Screen.GetScanline(0) + 400 * 300, 0u);
    PaintHost->PaintRoot(*PreviewRoot, {0, 0, 400, 300});
    PaintHost->Screen.SaveToFile((testsupport::OutputDir("app") / (Name + ".png")).string());
  }
  // Pixels of exactly AColor inside a rectangle of the painted card.
  int Count(const TvxRect& R, TvxColor AColor) const {
    int n = 0;
    for (int y = int(R.Top); y < int(R.Bottom); ++y)
      for (int x = int(R.Left); x < int(R.Right); ++x) n += PaintHost->At(x, y) == AColor;
    return n;
  }

  testsupport::TPaintScene* PaintHost = new testsupport::TPaintScene(400, 300);
  testsupport::TTestScene* Host = PaintHost;
  testsupport::TTestScene* EditorHost = new testsupport::TTestScene(nullptr);
  testsupport::TempDir ClipArtDir;
  std::string ClipRed, ClipGreen;
  TfrmMain* Form = nullptr;
  TvxLayout* PreviewRoot = nullptr;
  TvxRectangle* Preview = nullptr;
  TvxImage* DefaultBitmap = nullptr;
  TvxButton* Delete = nullptr;
  TdxVisualObject* PropEdit = nullptr;
  TvxPanel* Editor = nullptr;
  TvxLayout* TextLayout = nullptr;
  TvxLayout* ImageLayout = nullptr;
  TvxCompoundMemo* TextComment = nullptr;
  TvxCompoundTrackBar* FontSize = nullptr;
  TvxCompoundColorButton* FontColor = nullptr;
  TvxSpeedButton* Bold = nullptr;
  TvxSpeedButton* Italic = nullptr;
  TvxCompoundImage* ImageEdit = nullptr;
  TvxHorzImageListBox* ClipArt = nullptr;
  TTestFontDialog* FontDialog = nullptr;
  bool PressedFrame = false;
};

TEST_F(MainComments, AddText_PutsTheDefaultTextOnTheCard_FramedAndInTheEditor) {
  Form->btnAddTextClick(nullptr);
  ASSERT_EQ(Comments().size(), 1u);
  TvxText* t = Text(0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Owner(), Form);
  EXPECT_EQ(t->Text(), u"Lumitrope");
  EXPECT_EQ(t->Fill().GetColor(), "#FFE0E0E0");
  EXPECT_FLOAT_EQ(t->Font().Size(), 22);
  EXPECT_EQ(Bounds(t), "(40,40,240,130)");
  EXPECT_EQ(t->BindingName(), "text");
  EXPECT_TRUE(t->HitTest());
  // Framed: the frame lies on the comment, over it, and names it.
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(Frame()->Visible());
  EXPECT_EQ(Bounds(Frame()), Bounds(t));
  EXPECT_FLOAT_EQ(Frame()->GripSize(), 7);
  EXPECT_EQ(Frame()->TagObject(), t);
  EXPECT_EQ(Preview->GetChild(Preview->GetChildrenCount() - 1), Frame());
  EXPECT_EQ(Form->SelectedComment(), t);
  // The editor shows the text part with the comment's values.
  EXPECT_TRUE(PropEdit->Visible());
  EXPECT_TRUE(Delete->Enabled());
  EXPECT_TRUE(TextLayout->Visible());
  EXPECT_FALSE(ImageLayout->Visible());
  EXPECT_EQ(TextComment->Memo()->Text(), u"Lumitrope");
  EXPECT_FLOAT_EQ(FontSize->Value(), 22);
  EXPECT_EQ(FontColor->Color(), "#FFE0E0E0");
  EXPECT_FALSE(Bold->IsPressed() || Italic->IsPressed());

  // The card shows the light text inside the comment and the frame's blue outline around it; outside it, only
  // the card.
  Paint("comment-text-added");
  const TvxRect onCard = MakeRect(60 + 20, 40 + 20, 240 + 20 - 20, 130 + 20);
  EXPECT_GT(Count(onCard, 0xFFE0E0E0), 30);
  EXPECT_GT(Count(MakeRect(60, 59, 260, 61), 0xFF1072C5), 40) << "the dashed top edge";
  EXPECT_EQ(Count(MakeRect(270, 160, 370, 270), 0xFFE0E0E0), 0);
}

TEST_F(MainComments, AddImage_PutsACopyOfTheDefaultPictureOnTheCard_AndTheClipArtListStartsUnselected) {
  Form->btnAddImageCommentClick(nullptr);
  ASSERT_EQ(Comments().size(), 1u);
  TvxImage* p = Picture(0);
  ASSERT_TRUE(p);
  EXPECT_EQ(Bounds(p), "(40,40,140,140)");
  EXPECT_EQ(p->BindingName(), "image");
  EXPECT_NE(&p->Bitmap(), &DefaultBitmap->Bitmap());
  EXPECT_EQ(p->Bitmap().Width(), 50);
  EXPECT_EQ(p->Bitmap().GetScanline(10)[10], 0xFF2080C0u);
  EXPECT_EQ(Bounds(Frame()), "(40,40,140,140)");
  EXPECT_TRUE(ImageLayout->Visible());
  EXPECT_FALSE(TextLayout->Visible());
  // The clip-art folder is listed (first picture selected, as AddFolder does, then nothing) without the first
  // picture reaching the comment.
  EXPECT_EQ(ClipArt->Count(), 2);
  EXPECT_EQ(ClipArt->ItemIndex(), -1);
  EXPECT_EQ(p->Bitmap().GetScanline(10)[10], 0xFF2080C0u);
  EXPECT_EQ(ImageEdit->Image()->Bitmap().GetScanline(10)[10], 0xFF2080C0u) << "the editor shows the comment's";

  // Choosing a clip-art picture replaces the comment's; the card shows it.
  ClipArt->SetItemIndex(1);
  EXPECT_EQ(p->Bitmap().Width(), 40);
  EXPECT_EQ(p->Bitmap().GetScanline(5)[5], 0xFF00FF00u);
  Paint("comment-image-clipart");
  EXPECT_GT(Count(MakeRect(60, 60, 160, 160), 0xFF00FF00), 1000);
}

TEST_F(MainComments, ClipArt_AMissingFolderLeavesTheListEmpty_AndIsSearchedAgainAtTheNextShow) {
  Form->SetClipArtFolder((ClipArtDir / "later").string());
  Form->btnAddTextClick(nullptr);
  EXPECT_EQ(ClipArt->Count(), 0);
  std::filesystem::create_directory(ClipArtDir / "later");
  WritePicture(ClipArtDir / "later" / "x.png", 8, 8, 0xFF0000FF);
  Form->btnAddImageCommentClick(nullptr);
  EXPECT_EQ(ClipArt->Count(), 1);
  // Filled once: a further show does not add the folder again.
  Form->btnAddTextClick(nullptr);
  EXPECT_EQ(ClipArt->Count(), 1);
}

TEST_F(MainComments, EditorControls_WriteToTheSelectedText) {
  Form->btnAddTextClick(nullptr);
  TvxText* t = Text(0);
  TextComment->Memo()->SetText(u"Hello\nthere");
  EXPECT_EQ(t->Text(), u"Hello\nthere");
  FontSize->SetValue(40);
  EXPECT_FLOAT_EQ(t->Font().Size(), 40);
  FontColor->SetColor("#FF10C020");
  EXPECT_EQ(t->Fill().GetColor(), "#FF10C020");
  // Each click turns its button over, as a user's does.
  const struct {
    TvxSpeedButton* Clicked;
    TvxFontStyle Style;
  } clicks[] = {{Bold, vgFontBold}, {Italic, vgFontBoldItalic}, {Bold, vgFontItalic}, {Italic, vgFontRegular}};
  for (const auto& c : clicks) {
    c.Clicked->Click();
    EXPECT_EQ(t->Font().Style(), c.Style) << Bold->IsPressed() << Italic->IsPressed();
  }
  // The card shows the new text, larger and green.
  Paint("comment-text-edited");
  EXPECT_GT(Count(MakeRect(60, 60, 380, 280), 0xFF10C020), 200);
  EXPECT_EQ(Count(MakeRect(60, 60, 380, 280), 0xFFE0E0E0), 0);
}

TEST_F(MainComments, LoadingTheEditor_NeitherClampsNorRewritesTheComment) {
  Form->btnAddTextClick(nullptr);
  TvxText* big = Text(0);
  big->SetBounds(40, 150, 200, 90);
  big->Font().SetSize(100);
  big->Font().SetStyle(vgFontBoldItalic);
  Form->btnAddTextClick(nullptr);
  // Back to the first: the slider shows its limit, but the comment keeps its size.
  Press(20 + 100, 20 + 190);
  ASSERT_EQ(Form->SelectedComment(), big);
  EXPECT_FLOAT_EQ(FontSize->Value(), 72);
  EXPECT_FLOAT_EQ(big->Font().Size(), 100);
  EXPECT_TRUE(Bold->IsPressed() && Italic->IsPressed());
  EXPECT_EQ(big->Font().Style(), vgFontBoldItalic);
  // An underlined comment leaves B and I as they were, and keeps its style.
  Text(1)->Font().SetStyle(vgFontUnderline);
  Press(20 + 100, 20 + 60);
  EXPECT_EQ(Form->SelectedComment(), Text(1));
  EXPECT_TRUE(Bold->IsPressed() && Italic->IsPressed());
  EXPECT_EQ(Text(1)->Font().Style(), vgFontUnderline);
}

TEST_F(MainComments, Pressing_SelectsACommentDeselectsOnTheCard_AndNeverReachesTheCardBehindAComment) {
  Form->btnAddImageCommentClick(nullptr);
  TvxImage* picture = Picture(0);
  Frame()->SetBounds(200, 150, 100, 100);
  Form->SelectionTrack(Frame());
  Form->btnAddTextClick(nullptr);
  TvxText* text = Text(1);
  ASSERT_EQ(Form->SelectedComment(), text);

  // A press on the other comment goes to it, not to the card: the frame moves there and the editor changes.
  EXPECT_EQ(Press(20 + 250, 20 + 200), picture);
  EXPECT_EQ(Form->SelectedComment(), picture);
  EXPECT_EQ(Bounds(Frame()), "(200,150,300,250)");
  EXPECT_TRUE(ImageLayout->Visible());
  EXPECT_FALSE(TextLayout->Visible());
  // A press on the selected comment meets the frame above it: nothing changes but a drag starting.
  EXPECT_EQ(Press(20 + 250, 20 + 200), Frame());
  Release();
  EXPECT_EQ(Form->SelectedComment(), picture);
  // A right press on the card leaves the selection; a left one deselects and hides the editor.
  EXPECT_EQ(Press(20 + 10, 20 + 240, mbRight), Preview);
  EXPECT_EQ(Form->SelectedComment(), picture);
  EXPECT_EQ(Press(20 + 10, 20 + 240), Preview);
  EXPECT_EQ(Form->SelectedComment(), nullptr);
  EXPECT_FALSE(Frame()->Visible());
  EXPECT_EQ(Frame()->TagObject(), nullptr);
  EXPECT_FALSE(PropEdit->Visible());
  EXPECT_FALSE(Delete->Enabled());
  // A right press on a comment selects nothing.
  EXPECT_EQ(Press(20 + 100, 20 + 60, mbRight), text);
  EXPECT_EQ(Form->SelectedComment(), nullptr);
  EXPECT_EQ(Press(20 + 100, 20 + 60), text);
  EXPECT_EQ(Form->SelectedComment(), text);
  EXPECT_EQ(TextComment->Memo()->Text(), u"Lumitrope");
}

TEST_F(MainComments, DraggingTheFrame_MovesAndResizesTheCommentAlong) {
  Form->btnAddTextClick(nullptr);
  TvxText* t = Text(0);
  // The body: every step carries the comment.
  Press(20 + 100, 20 + 80);
  DragTo(130, 120);
  EXPECT_EQ(Bounds(t), "(50,60,250,150)");
  DragTo(150, 130);
  EXPECT_EQ(Bounds(t), "(70,70,270,160)");
  Release();
  EXPECT_EQ(Bounds(t), Bounds(Frame()));
  // The lower right grip resizes it; the upper left one, pressed 3 inside its corner, moves that corner with
  // the pointer and no jump.
  Press(20 + 270, 20 + 160);
  DragTo(20 + 300, 20 + 200);
  Release();
  EXPECT_EQ(Bounds(t), "(70,70,300,200)");
  Press(20 + 73, 20 + 73);
  DragTo(20 + 73, 20 + 73);
  EXPECT_EQ(Bounds(t), "(70,70,300,200)");
  DragTo(20 + 53, 20 + 63);
  Release();
  EXPECT_EQ(Bounds(t), "(50,60,300,200)");
  Paint("comment-text-moved");
  EXPECT_GT(Count(MakeRect(20 + 50, 20 + 60, 20 + 300, 20 + 200), 0xFFE0E0E0), 30);
  EXPECT_EQ(Count(MakeRect(20, 20, 20 + 45, 20 + 260), 0xFFE0E0E0), 0);
}

TEST_F(MainComments, Delete_RemovesOnlyASelectedComment) {
  // Nothing selected, nothing made yet: nothing happens.
  Form->btnDeleteClick(nullptr);
  Form->btnAddTextClick(nullptr);
  Form->btnAddImageCommentClick(nullptr);
  Press(20 + 10, 20 + 240);
  Form->btnDeleteClick(nullptr);
  EXPECT_EQ(Comments().size(), 2u);
  // The picture, selected, goes; the frame and the editor with it.
  Press(20 + 50, 20 + 50);
  ASSERT_EQ(Form->SelectedComment(), Comments().at(1));
  Form->btnDeleteClick(nullptr);
  ASSERT_EQ(Comments().size(), 1u);
  EXPECT_TRUE(Text(0));
  EXPECT_FALSE(Frame()->Visible());
  EXPECT_EQ(Frame()->TagObject(), nullptr);
  EXPECT_FALSE(PropEdit->Visible());
  EXPECT_FALSE(Delete->Enabled());
  Paint("comment-image-deleted");
  EXPECT_EQ(Count(MakeRect(60, 60, 160, 160), 0xFF2080C0), 0);
}

// Whatever hides the frame (a document being loaded) deselects: the comment can be pressed again, and the
// editor's controls no longer reach it.
TEST_F(MainComments, AHiddenFrame_LeavesNoCommentSelected) {
  Form->btnAddTextClick(nullptr);
  TvxText* t = Text(0);
  Frame()->SetVisible(false);
  EXPECT_EQ(Form->SelectedComment(), nullptr);
  FontSize->SetValue(50);
  TextComment->Memo()->SetText(u"not for it");
  Form->btnDeleteClick(nullptr);
  EXPECT_FLOAT_EQ(t->Font().Size(), 22);
  EXPECT_EQ(t->Text(), u"Lumitrope");
  ASSERT_EQ(Comments().size(), 1u);
  // DeselectComment, as the load calls it, hides the editor too.
  Form->DeselectComment();
  EXPECT_FALSE(PropEdit->Visible());
  EXPECT_EQ(Frame()->TagObject(), nullptr);
  EXPECT_EQ(Press(20 + 60, 20 + 60), t);
  EXPECT_EQ(Form->SelectedComment(), t);
  EXPECT_TRUE(Frame()->Visible());
  EXPECT_TRUE(PropEdit->Visible());
  EXPECT_EQ(TextComment->Memo()->Text(), u"Lumitrope");
}

TEST_F(MainComments, FontDialog_IsPresetFromTheComment_AndItsChoiceSetsFamilySizeAndStyleButNotTheColour) {
  // Nothing selected: no dialog.
  Form->textFontSelectClick(nullptr);
  EXPECT_EQ(FontDialog->Shown, 0);
  Form->btnAddTextClick(nullptr);
  TvxText* t = Text(0);
  t->Font().SetFamily("DejaVu Sans");
  t->Font().SetSize(22.7f);
  t->Font().SetStyle(vgFontItalic);
  t->Fill().SetColor("#80102030");
  const struct {
    const char* What;
    TPlatformFontStyles Chosen;
    int Height;
    TvxFontStyle Style;
    float Slider;
  } cases[] = {
      {"bold, 30", {fsBold}, -30, vgFontBold, 30},
      {"bold italic, 12", {fsBold, fsItalic}, 12, vgFontBoldItalic, 12},
      {"regular, beyond the slider", {}, -100, vgFontRegular, 72},
      {"underlined: the style stays", {fsUnderline}, -20, vgFontRegular, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    FontDialog->Answer.SetName("DejaVu Serif");
    FontDialog->Answer.SetHeight(c.Height);
    FontDialog->Answer.SetStyle(c.Chosen);
    FontDialog->Answer.SetColor(0x0000FF);
    Form->textFontSelectClick(nullptr);
    EXPECT_EQ(t->Font().Family(), "DejaVu Serif");
    EXPECT_FLOAT_EQ(t->Font().Size(), float(std::abs(c.Height)));
    EXPECT_EQ(t->Font().Style(), c.Style);
    EXPECT_EQ(t->Fill().GetColor(), "#80102030");
    EXPECT_FLOAT_EQ(FontSize->Value(), c.Slider);
    EXPECT_EQ(Bold->IsPressed(), c.Style == vgFontBold || c.Style == vgFontBoldItalic);
  }
  // The first preset was the comment's: family, height from the truncated size, style; red and blue exchanged.
  FontDialog->Shown = 0;
  t->Font().SetSize(22.7f);
  t->Font().SetStyle(vgFontItalic);
  FontDialog->Confirm = false;
  Form->textFontSelectClick(nullptr);
  EXPECT_EQ(FontDialog->Shown, 1);
  EXPECT_EQ(FontDialog->Preset.Name(), "DejaVu Serif");
  EXPECT_EQ(FontDialog->Preset.Height(), -22);
  EXPECT_EQ(FontDialog->Preset.Style(), TPlatformFontStyles{fsItalic});
  EXPECT_EQ(FontDialog->Preset.Color(), 0x302010u);
  // Cancelled: nothing changes.
  EXPECT_FLOAT_EQ(t->Font().Size(), 22.7f);
  EXPECT_EQ(t->Font().Style(), vgFontItalic);
}

// The main window read from the program's layout and shown, its comments made, edited, moved and deleted with
// the display's pointer and keys, and the card on the screen showing each change.

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Screenshot;
using testsupport::Xdotool;

constexpr int SceneWidth = 1079, SceneHeight = 659;

std::vector<uint32_t> ScenePixels(const Screenshot& S) {
  if (S.Width != SceneWidth || S.Height < SceneHeight) return {};
  return {S.Pixels.end() - ptrdiff_t(SceneWidth) * SceneHeight, S.Pixels.end()};
}

// A rectangle of the scene's pixels, right and bottom excluded.
struct TArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// A program's standard output. It is waited for without running the event loop: a dialog opened by events handled
// meanwhile would hold the caller inside its own loop.
std::string OutputOf(const std::string& Command) {
  std::string out;
  if (FILE* pipe = popen(Command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The visible windows' ids, as xdotool lists them.
std::vector<std::string> VisibleWindows() {
  std::vector<std::string> ids;
  std::istringstream lines(OutputOf("xdotool search --onlyvisible --name ''"));
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

// Answers the next dialog to appear (a visible window that was not there when the answer was set up) by giving it
// the keyboard and running each step, xdotool arguments, apart as a hand's keys are. It runs from a timer, as a
// dialog holds the loop until it is answered.
struct TDialogAnswer {
  std::vector<std::string> Before;
  std::vector<std::vector<std::string>> Steps;
  bool Done = false;
};
TDialogAnswer* PendingAnswer = nullptr;

bool AnswerTick(unsigned) {
  TDialogAnswer* a = PendingAnswer;
  if (!a) return false;
  std::string dialog;
  for (const std::string& id : VisibleWindows()) {
    if (std::find(a->Before.begin(), a->Before.end(), id) != a->Before.end()) continue;
    // Tooltips come and go as the pointer rests: only a dialog counts.
    const std::string type = OutputOf("xprop -id " + id + " _NET_WM_WINDOW_TYPE");
    if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) dialog = id;
  }
  if (!dialog.empty()) {
    PendingAnswer = nullptr;
    RunLoopFor(500);  // the chooser fills its views first
    Xdotool({"windowfocus", "--sync", dialog});
    for (const auto& step : a->Steps) {
      Xdotool(step);
      testsupport::RunLoopAfterInput(300);
    }
    a->Done = true;
  }
  return !a->Done;
}

class MainCommentsWindow : public ::testing::Test {
 public:
  void SetUp() override {
    Form = ReadMainForm();
    ASSERT_TRUE(Form);
    Form->SetClipArtFolder((std::filesystem::path(LUMITROPE_PATH).parent_path() / "imgs").string());
    Form->Show();
    Window = Form->Window().NativeId();
    ASSERT_TRUE(RunLoopUntil([&] { return Form->Component<Tdx3DScene>("dx3DScene1")->PaintCount() > 0; }, 20000));
    Start = Settled();
    ASSERT_FALSE(Start.empty());
  }
  void TearDown() override { Form->Free(); }

  template <class T>
  T& Need(const std::string& Name) {
    T* c = Form->Component<T>(Name);
    if (!c) throw std::runtime_error("no component " + Name);
    return *c;
  }
  // The scene once two screenshots in a row are alike: the layers' buffers are drawn in the frames after a change.
  std::vector<uint32_t> Settled() {
    std::vector<uint32_t> before, now;
    RunLoopUntil(
        [&] {
          before = std::move(now);
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && now == before;
        },
        15000);
    return now;
  }
  void Save(const std::string& Name, const std::vector<uint32_t>& Pixels) {
    if (Pixels.empty()) return;
    plat::image::PictureView view{SceneWidth, SceneHeight, Pixels.data()};
    plat::image::EncodeFile(view, plat::image::Format::Png, std::nullopt,
                            (testsupport::OutputDir("app") / ("comments-" + Name + ".png")).string());
  }
  // A screen point of a control on a screen-aligned layer, at (FX, FY) of its size.
  void PointAt(TvxVisualObject& Control, float FX = 0.5f, float FY = 0.5f) {
    auto& layer = dynamic_cast<TdxCustomObjectLayer&>(*Control.Scene());
    const TvxPoint p = layer.LocalToScreen(Control.LocalToAbsolute({Control.Width() * FX, Control.Height() * FY}));
    Xdotool({"mousemove", std::to_string(int(p.X)), std::to_string(int(p.Y))});
  }
  void ClickAt(TvxVisualObject& Control, float FX = 0.5f, float FY = 0.5f) {
    PointAt(Control, FX, FY);
    Xdotool({"click", "1"});
    testsupport::PauseBeyondDoubleClick();
  }
  // The screen point of a scene pixel.
  TvxPoint Screen(float X, float Y) { return Need<Tdx3DScene>("dx3DScene1").LocalToScreen({X, Y}); }
  void MoveTo(float X, float Y) {
    const TvxPoint p = Screen(X, Y);
    Xdotool({"mousemove", std::to_string(int(std::lround(p.X))), std::to_string(int(std::lround(p.Y)))});
    testsupport::RunLoopAfterInput(60);
  }
  // A left press at a scene pixel, moves in steps to another, and the release there.
  void Drag(TvxPoint From, TvxPoint To) {
    MoveTo(From.X, From.Y);
    Xdotool({"mousedown", "1"});
    testsupport::RunLoopAfterInput(100);
    for (int i = 1; i <= 5; ++i) MoveTo(From.X + (To.X - From.X) * i / 5, From.Y + (To.Y - From.Y) * i / 5);
    Xdotool({"mouseup", "1"});
    testsupport::RunLoopAfterInput(100);
    testsupport::PauseBeyondDoubleClick();
  }
  // Opens a dialog with a click on Control and answers it with Steps; true once it was answered.
  // A dialog left unanswered is ended as quitting ends every loop, and the test goes on to fail.
  bool AnswerDialog(TvxVisualObject& Control, std::vector<std::vector<std::string>> Steps) {
    TDialogAnswer answer{VisibleWindows(), std::move(Steps)};
    PendingAnswer = &answer;
    const unsigned timer = plat::ui::InstallTimer(100, AnswerTick);
    bool done = false;
    {
      const testsupport::TWaitGuard guard(60000, "a dialog was left unanswered");
      ClickAt(Control);
      done = RunLoopUntil([&] { return answer.Done; }, 60000);
    }
    PendingAnswer = nullptr;
    plat::ui::RemoveTimer(timer);
    return done;
  }

  // Where the selection frame shows on the card: its blue outline's bounds (grips included), searched within the
  // card's part of the scene; empty when there is none.
  static TArea FrameOnScreen(const std::vector<uint32_t>& Pixels) {
    TArea a{SceneWidth, SceneHeight, 0, 0};
    for (int y = 70; y < SceneHeight - 130; ++y)
      for (int x = 160; x < SceneWidth - 240; ++x) {
        const uint32_t p = Pixels[size_t(y) * SceneWidth + x];
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (b < r + 60 || b < g + 15) continue;
        a = {std::min(a.Left, x), std::min(a.Top, y), std::max(a.Right, x + 1), std::max(a.Bottom, y + 1)};
      }
    return a;
  }
  // Pixels of the area that differ by more than a faint amount.
  static int ChangedIn(const TArea& R, const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    int changed = 0;
    for (int y = R.Top; y < R.Bottom; ++y)
      for (int x = R.Left; x < R.Right; ++x) {
        const uint32_t p = A[size_t(y) * SceneWidth + x], q = B[size_t(y) * SceneWidth + x];
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
          worst = std::max(worst, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
        changed += worst > 24;
      }
    return changed;
  }
  // The card's picture of the frame: scene pixels per card unit and the scene pixel of the card's origin, from the
  // frame's outline on the screen (the card faces the camera at the start, so the mapping is a scale and a shift).
  struct TCardMap {
    float Scale = 0, X0 = 0, Y0 = 0;
    TvxPoint At(float X, float Y) const { return {X0 + X * Scale, Y0 + Y * Scale}; }
  };
  TCardMap MapCard(const TArea& Frame) {
    const TvxNewSelection& f = *Form->Selection();
    // The outline reaches GripSize + 0.5 beyond the frame's corners.
    const float reach = f.GripSize() + 0.5f;
    TCardMap m;
    m.Scale = float(Frame.Right - Frame.Left) / (f.Width() + 2 * reach);
    m.X0 = Frame.Left - (f.Position().X() - reach) * m.Scale;
    m.Y0 = Frame.Top - (f.Position().Y() - reach) * m.Scale;
    return m;
  }
  // Waits for the scene to change in the area and settle; answers the settled scene.
  std::vector<uint32_t> ChangedScene(const TArea& R, const std::vector<uint32_t>& Before, int AtLeast = 30) {
    std::vector<uint32_t> now;
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          now = ScenePixels(testsupport::GrabWindow(Window));
          return !now.empty() && ChangedIn(R, Before, now) >= AtLeast;
        },
        15000))
        << "the card did not change in (" << R.Left << "," << R.Top << ")-(" << R.Right << "," << R.Bottom << ")";
    return Settled();
  }
  static TArea Grown(const TArea& A, int By) { return {A.Left - By, A.Top - By, A.Right + By, A.Bottom + By}; }

  TfrmMain* Form = nullptr;
  uint64_t Window = 0;
  std::vector<uint32_t> Start;
};

TEST_F(MainCommentsWindow, TextComment_IsAddedEditedMovedResizedAndDeletedWithThePointerAndKeys) {
  // "Add Text": the framed comment appears on the card, with the text editor below it.
  ClickAt(Need<TvxVisualObject>("btnAddText"));
  ASSERT_TRUE(RunLoopUntil([&] { return dynamic_cast<TvxText*>(Form->SelectedComment()) != nullptr; }));
  auto& text = dynamic_cast<TvxText&>(*Form->SelectedComment());
  std::vector<uint32_t> shot = ChangedScene({360, 140, 720, 430}, Start);
  Save("text-added", shot);
  TArea frame = FrameOnScreen(shot);
  ASSERT_FALSE(frame.Empty()) << "no frame on the card";
  EXPECT_TRUE(Need<TdxVisualObject>("PropEdit").Visible());
  EXPECT_TRUE(Need<TvxVisualObject>("textLayout").Visible());
  EXPECT_TRUE(Need<TvxVisualObject>("btnDelete").Enabled());

  // Typed text replaces it.
  ClickAt(*Need<TvxCompoundMemo>("textComment").Memo());
  Xdotool({"key", "ctrl+a"});
  Xdotool({"type", "Hello"});
  ASSERT_TRUE(RunLoopUntil([&] { return text.Text() == u"Hello"; })) << "the comment did not take the typed text";
  shot = ChangedScene(frame, shot);
  Save("text-typed", shot);

  // A larger size from the slider, then bold and italic from their buttons.
  auto& size = Need<TvxCompoundTrackBar>("textFontSize");
  TvxTrackBar& track = *size.TrackBar();
  const float half = (track.ThumbRect().Right - track.ThumbRect().Left) / 2 / track.Width();
  ClickAt(track, half + 0.5f * (1 - 2 * half));
  ASSERT_TRUE(RunLoopUntil([&] { return text.Font().Size() > 30; })) << text.Font().Size();
  EXPECT_FLOAT_EQ(text.Font().Size(), size.Value());
  shot = ChangedScene(frame, shot);
  Save("text-larger", shot);
  ClickAt(Need<TvxVisualObject>("textFontBold"));
  ASSERT_TRUE(RunLoopUntil([&] { return text.Font().Style() == vgFontBold; }));
  shot = ChangedScene(frame, shot);
  ClickAt(Need<TvxVisualObject>("textFontItalic"));
  ASSERT_TRUE(RunLoopUntil([&] { return text.Font().Style() == vgFontBoldItalic; }));
  shot = ChangedScene(frame, shot);
  Save("text-bold-italic", shot);

  // A colour from the colour chooser: the second swatch of its palette.
  ASSERT_TRUE(AnswerDialog(*Need<TvxCompoundColorButton>("textFontColor").ColorButton(),
                           {{"key", "Right"}, {"key", "space"}, {"key", "alt+s"}}));
  ASSERT_TRUE(RunLoopUntil([&] { return text.Fill().GetColor() != "#FFE0E0E0"; }));
  EXPECT_EQ(text.Fill().GetColor(), Need<TvxCompoundColorButton>("textFontColor").Color());
  shot = ChangedScene(frame, shot);
  Save("text-coloured", shot);

  // A font from the font chooser: a bold serif face found by its name, at 30 points. The colour stays.
  const std::string colour = text.Fill().GetColor();
  ASSERT_TRUE(AnswerDialog(Need<TvxVisualObject>("textFontSelect"),
                           {{"type", "Serif Bold"},
                            {"key", "Down"},
                            {"key", "Tab"},
                            {"key", "Tab"},
                            {"key", "Tab"},
                            {"key", "ctrl+a"},
                            {"type", "30"},
                            {"key", "Tab"},
                            {"key", "alt+s"}}));
  ASSERT_TRUE(RunLoopUntil([&] { return text.Font().Size() == 30; })) << text.Font().Size();
  EXPECT_NE(text.Font().Family().find("Serif"), std::string::npos) << text.Font().Family();
  EXPECT_EQ(text.Font().Style(), vgFontBold);
  EXPECT_EQ(text.Fill().GetColor(), colour);
  EXPECT_FLOAT_EQ(size.Value(), 30);
  EXPECT_TRUE(Need<TvxSpeedButton>("textFontBold").IsPressed());
  EXPECT_FALSE(Need<TvxSpeedButton>("textFontItalic").IsPressed());
  shot = ChangedScene(frame, shot);
  Save("text-font", shot);

  // The frame's body dragged moves the comment; its lower right grip resizes it.
  const TCardMap card = MapCard(frame);
  ASSERT_GT(card.Scale, 0.2f);
  const TvxPoint moveFrom = card.At(text.Position().X() + text.Width() / 2, text.Position().Y() + text.Height() / 2);
  Drag(moveFrom, {moveFrom.X + 60, moveFrom.Y + 40});
  EXPECT_NEAR(text.Position().X(), 40 + 60 / card.Scale, 4);
  EXPECT_NEAR(text.Position().Y(), 40 + 40 / card.Scale, 4);
  shot = ChangedScene(Grown(frame, 60), shot);
  Save("text-moved", shot);
  const TArea moved = FrameOnScreen(shot);
  EXPECT_NEAR(moved.Left - frame.Left, 60, 3);
  EXPECT_NEAR(moved.Top - frame.Top, 40, 3);
  const float width = text.Width(), height = text.Height();
  const TvxPoint corner = card.At(text.Position().X() + width, text.Position().Y() + height);
  Drag(corner, {corner.X + 40, corner.Y + 20});
  EXPECT_NEAR(text.Width(), width + 40 / card.Scale, 4);
  EXPECT_NEAR(text.Height(), height + 20 / card.Scale, 4);
  EXPECT_EQ(text.Position().X(), Form->Selection()->Position().X());
  shot = ChangedScene(Grown(moved, 60), shot);
  Save("text-resized", shot);
  frame = FrameOnScreen(shot);
  EXPECT_NEAR(frame.Right - moved.Right, 40, 3);
  EXPECT_NEAR(frame.Bottom - moved.Bottom, 20, 3);

  // "Delete": the comment, the frame and the editor go, and the card is as it was at the start.
  ClickAt(Need<TvxVisualObject>("btnDelete"));
  ASSERT_TRUE(RunLoopUntil([&] { return Form->SelectedComment() == nullptr; }));
  shot = ChangedScene(frame, shot);
  Save("text-deleted", shot);
  EXPECT_TRUE(FrameOnScreen(shot).Empty());
  EXPECT_FALSE(Need<TdxVisualObject>("PropEdit").Visible());
  EXPECT_LT(ChangedIn({160, 62, SceneWidth - 240, SceneHeight - 40}, Start, shot), 50);
}

TEST_F(MainCommentsWindow, ImageComment_TakesClipArt_IsSelectedByItsOwnClick_AndDeselectedOnTheCard) {
  ClickAt(Need<TvxVisualObject>("btnAddImageComment"));
  ASSERT_TRUE(RunLoopUntil([&] { return dynamic_cast<TvxImage*>(Form->SelectedComment()) != nullptr; }));
  auto& picture = dynamic_cast<TvxImage&>(*Form->SelectedComment());
  std::vector<uint32_t> shot = ChangedScene({360, 140, 720, 430}, Start);
  Save("image-added", shot);
  const TArea frame = FrameOnScreen(shot);
  ASSERT_FALSE(frame.Empty());
  EXPECT_TRUE(Need<TvxVisualObject>("imageLayout").Visible());
  EXPECT_FALSE(Need<TvxVisualObject>("textLayout").Visible());
  auto& clipArt = Need<TvxHorzImageListBox>("propImageList");
  ASSERT_EQ(clipArt.Count(), 5) << "the pictures of imgs/ beside the program";
  EXPECT_EQ(clipArt.ItemIndex(), -1);

  // The third clip-art picture, clicked in the list, replaces the comment's.
  TvxImage* item = clipArt.GetImage(2);
  ASSERT_TRUE(item);
  ClickAt(*item);
  ASSERT_TRUE(RunLoopUntil([&] { return clipArt.ItemIndex() == 2; }));
  const std::string chosen = clipArt.GetSelectedFileName();
  TvxBitmap expected(1, 1);
  expected.LoadFromFile(chosen);
  ASSERT_TRUE(RunLoopUntil([&] { return picture.Bitmap().Width() == expected.Width(); }));
  EXPECT_TRUE(std::equal(expected.Bits(), expected.Bits() + expected.Width() * expected.Height(),
                         picture.Bitmap().Bits()));
  shot = ChangedScene(frame, shot);
  Save("image-clipart", shot);

  // A press on the card beside it deselects: the frame and the editor go.
  const TCardMap card = MapCard(frame);
  const TvxPoint beside = card.At(picture.Position().X() + 300, picture.Position().Y() + 50);
  MoveTo(beside.X, beside.Y);
  Xdotool({"click", "1"});
  ASSERT_TRUE(RunLoopUntil([&] { return Form->SelectedComment() == nullptr; }));
  EXPECT_FALSE(Need<TdxVisualObject>("PropEdit").Visible());
  shot = ChangedScene(frame, shot);
  EXPECT_TRUE(FrameOnScreen(shot).Empty());
  testsupport::PauseBeyondDoubleClick();

  // A click on the comment selects it, and only it: the card behind does not take the press and deselect again.
  const TvxPoint middle = card.At(picture.Position().X() + 50, picture.Position().Y() + 50);
  MoveTo(middle.X, middle.Y);
  Xdotool({"click", "1"});
  ASSERT_TRUE(RunLoopUntil([&] { return Form->SelectedComment() == &picture; }));
  RunLoopFor(300);
  EXPECT_EQ(Form->SelectedComment(), &picture);
  EXPECT_TRUE(Need<TdxVisualObject>("PropEdit").Visible());
  shot = ChangedScene(frame, shot);
  Save("image-reselected", shot);
  EXPECT_FALSE(FrameOnScreen(shot).Empty());
}

// Comments belong to the card, not to a picture: choosing another picture in the list and then the first again
// leaves them where they were, and the card shows them over either picture.
TEST_F(MainCommentsWindow, Comments_StayOnTheCardWhenAnotherPictureIsChosenAndBack) {
  testsupport::TempDir folder;
  const std::string red = WritePicture(folder / "red.png", 400, 300, 0xFFC03020);
  const std::string blue = WritePicture(folder / "blue.png", 400, 300, 0xFF2040C0);
  auto& list = Need<TvxImageListBox>("ImageList");
  list.AddFile(red);
  list.AddFile(blue);
  ASSERT_EQ(list.Count(), 2);
  ClickAt(*list.GetImage(0));
  ASSERT_TRUE(RunLoopUntil([&] { return list.ItemIndex() == 0; }));
  Settled();
  ClickAt(Need<TvxVisualObject>("btnAddText"));
  ASSERT_TRUE(RunLoopUntil([&] { return dynamic_cast<TvxText*>(Form->SelectedComment()) != nullptr; }));
  TvxText* text = dynamic_cast<TvxText*>(Form->SelectedComment());
  std::vector<uint32_t> shot = Settled();
  ASSERT_FALSE(FrameOnScreen(shot).Empty());
  const std::string bounds = MainComments::Bounds(text);

  for (int item : {1, 0}) {
    SCOPED_TRACE(item);
    ClickAt(*list.GetImage(item));
    ASSERT_TRUE(RunLoopUntil([&] { return list.ItemIndex() == item; }));
    shot = ChangedScene({360, 140, 720, 430}, shot, 1000);
    Save("picture-" + std::to_string(item), shot);
    ASSERT_EQ(text->Parent(), Form->Component<TvxObject>("Preview"));
    EXPECT_EQ(MainComments::Bounds(text), bounds);
    EXPECT_EQ(text->Text(), u"Lumitrope");
    EXPECT_EQ(Form->SelectedComment(), text);
    // Its light letters and the frame's white grips still show over the new picture, which has no light pixels.
    int light = 0;
    for (int y = 140; y < 430; ++y)
      for (int x = 360; x < 720; ++x) {
        const uint32_t p = shot[size_t(y) * SceneWidth + x];
        light += ((p >> 16) & 255) > 190 && ((p >> 8) & 255) > 190 && (p & 255) > 190;
      }
    EXPECT_GT(light, 30);
  }
}

}  // namespace
