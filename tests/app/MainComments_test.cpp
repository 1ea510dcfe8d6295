// Comments on the card: adding a text or a picture, selecting one with the shared frame by pressing it, moving and
// resizing it with the frame, the editor's controls writing to it, the font dialog, and deleting. The card's
// tree is painted by a test host, presses go where the host would send them (the topmost object hit), and the
// editor's controls are the real ones, driven through their own values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/Memo.h"
#include "controls/Panels.h"
#include "foundation/Color.h"
#include "foundation/FilterQuartz.h"
#include "objects/VisualObject.h"
#include "scene/Dialogs.h"
#include "support/PaintScene.h"
#include "support/TempDir.h"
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

}  // namespace
