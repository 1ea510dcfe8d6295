// Comments: texts and clip-art pictures on the card, one shared frame that moves and resizes the selected one,
// and the editor below the card that reaches the comment's values through its bindings "text" and "image".
#include <cmath>
#include <filesystem>
#include <system_error>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/Memo.h"
#include "foundation/Color.h"
#include "foundation/NumberText.h"
#include "objects/VisualObject.h"
#include "scene/Dialogs.h"
#include "visual/Image.h"
#include "visual/Text.h"

namespace {

// While the editor's controls are set from the comment, their change handlers must not write back: the size
// slider would clamp a size beyond its range, and the clip-art list's first selection would replace the picture.
class TEditorLoad {
 public:
  // The earlier value is kept rather than assumed false, so guards can nest: an inner one ending
  // inside an outer one leaves the flag true until the outermost goes.
  explicit TEditorLoad(bool& AFlag) : FFlag(AFlag), FWas(AFlag) { FFlag = true; }
  ~TEditorLoad() { FFlag = FWas; }
  TEditorLoad(const TEditorLoad&) = delete;
  TEditorLoad& operator=(const TEditorLoad&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

// Takes nil, so handlers can pass SelectedComment() straight in. The result is also nil for a
// comment that binds no "text" or binds it to something other than a TvxText, which is how the
// font handlers pass over pictures.
TvxText* TextOf(TvxVisualObject* AComment) {
  return AComment ? dynamic_cast<TvxText*>(AComment->FindBinding("text")) : nullptr;
}

// The font dialog's style for a comment's; underline and strike-out have none of the four.
bool PlatformStyle(TvxFontStyle AStyle, TPlatformFontStyles& AResult) {
  // On false AResult is left as it was, so callers use it only after a true result.
  switch (AStyle) {
    case vgFontRegular: AResult = {}; return true;
    case vgFontBold: AResult = {fsBold}; return true;
    case vgFontItalic: AResult = {fsItalic}; return true;
    case vgFontBoldItalic: AResult = {fsBold, fsItalic}; return true;
    default: return false;
  }
}

// The way back from the two buttons to one style: bold without italic gives vgFontBold, both give
// vgFontBoldItalic, neither gives vgFontRegular.
TvxFontStyle StyleOf(bool ABold, bool AItalic) {
  if (ABold) return AItalic ? vgFontBoldItalic : vgFontBold;
  return AItalic ? vgFontItalic : vgFontRegular;
}

}  // namespace

void TfrmMain::btnAddTextClick(TPersistent*) { AddTextComment(); }

void TfrmMain::btnAddImageCommentClick(TPersistent*) { AddImageComment(); }

// The frame has to exist before the comment is made, since it is dereferenced below without a
// check.
void TfrmMain::AddTextComment() {
  ShowPropEditor();
  EnsureSelection();
  auto* comment = new TvxText(this);
  comment->SetParent(&Need<TvxVisualObject>("Preview"));
  comment->SetBounds(40, 40, 200, 90);
  comment->SetText(u"Lumitrope");
  comment->SetHitTest(true);
  comment->Fill().SetColor("#FFE0E0E0");
  comment->Font().SetSize(22);
  // TextOf and LoadPropEditor find the text by this name; without it the text controls would stay
  // hidden and the font handlers would do nothing.
  comment->SetBindingName("text");
  comment->OnMouseDown.Bind(this, &TfrmMain::CommentMouseDown);
  TvxNewSelection& frame = *FSelection.Get();
  frame.SetVisible(true);
  frame.SetBounds(comment->Position().X(), comment->Position().Y(), comment->Width(), comment->Height());
  frame.SetTagObject(comment);
  // Comes last because SelectedComment answers only once the comment is a child of the card and
  // the frame is visible and tagged with it; any earlier, this would return with the editor
  // unfilled.
  LoadPropEditor();
}

void TfrmMain::AddImageComment() {
  ShowPropEditor();
  EnsureSelection();
  auto* comment = new TvxImage(this);
  comment->SetParent(&Need<TvxVisualObject>("Preview"));
  comment->SetBounds(40, 40, 100, 100);
  comment->SetHitTest(true);
  comment->SetBitmap(Need<TvxImage>("DefaultBitmap").Bitmap());
  // This name makes LoadPropEditor show the picture controls instead of the text ones.
  comment->SetBindingName("image");
  comment->OnMouseDown.Bind(this, &TfrmMain::CommentMouseDown);
  TvxNewSelection& frame = *FSelection.Get();
  frame.SetVisible(true);
  frame.SetBounds(comment->Position().X(), comment->Position().Y(), comment->Width(), comment->Height());
  frame.SetTagObject(comment);
  LoadPropEditor();
}

// One frame serves all comments: it is made at the first need and later only hidden, retagged and
// moved. Until it exists, presses on the card or on a comment are ignored.
void TfrmMain::EnsureSelection() {
  if (FSelection) return;
  auto* frame = new TvxNewSelection(this);
  FSelection = frame;
  frame->SetParent(&Need<TvxVisualObject>("Preview"));
  frame->SetWidth(200);
  frame->SetHeight(80);
  frame->SetGripSize(7);
  frame->OnChange.Bind(this, &TfrmMain::SelectionChange);
  frame->OnTrack.Bind(this, &TfrmMain::SelectionTrack);
}

// The selection is not stored apart: it is whatever the visible frame's tag points to. A hidden
// frame, an empty tag or a tag no longer among the card's children all mean that nothing is
// selected.
TvxVisualObject* TfrmMain::SelectedComment() const {
  TvxNewSelection* frame = FSelection.Get();
  if (!frame || !frame->Visible() || !frame->TagObject()) return nullptr;
  // Only a comment still on the card counts: the frame's tag is a plain reference.
  auto* preview = Part<TvxVisualObject>("Preview");
  if (!preview) return nullptr;
  for (int i = 0; i < preview->GetChildrenCount(); ++i) {
    TvxObject* child = preview->GetChild(i);
    // The tag is compared as an address and not dereferenced, so a comment that has been freed is
    // simply not found. The frame is a child of the card too and is passed over.
    if (child && child != frame && static_cast<TPersistent*>(child) == frame->TagObject()) return child->GetVisual();
  }
  return nullptr;
}

void TfrmMain::ShowPropEditor() {
  const TEditorLoad loading(FLoadingEditor);
  Need<TdxVisualObject>("PropEdit").SetVisible(true);
  auto& clipArt = Need<TvxImageListBox>("propImageList");
  // The folder is read once; later calls find the list filled and keep it. A folder that yields no
  // pictures leaves the count at 0 and is tried again the next time the editor shows.
  if (clipArt.Count() == 0) {
    clipArt.AddFolder(ClipArtFolder());
    clipArt.SetItemIndex(-1);
  }
  Need<TvxVisualObject>("btnDelete").SetEnabled(true);
}

void TfrmMain::HidePropEditor() {
  Need<TvxVisualObject>("btnDelete").SetEnabled(false);
  Need<TdxVisualObject>("PropEdit").SetVisible(false);
}

// Works without a frame as well. It does not repaint the card, which is left to the caller, as
// PreviewMouseDown and ShowComments do.
void TfrmMain::DeselectComment() {
  if (TvxNewSelection* frame = FSelection.Get()) {
    frame->SetVisible(false);
    frame->SetTagObject(nullptr);
  }
  HidePropEditor();
}

// A folder set in FClipArtFolder wins. Otherwise it is "imgs/" beside the running program, which
// /proc/self/exe links to: a program at /opt/app/bin/main gives /opt/app/bin/imgs/. If the link
// cannot be read, the path is relative to the working directory.
std::string TfrmMain::ClipArtFolder() const {
  if (!FClipArtFolder.empty()) return FClipArtFolder;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "imgs/";
  return (program.parent_path() / "imgs/").string();
}

// Values go from the comment to the controls here; the change handlers below carry them the other
// way and stand still while the guard lives.
void TfrmMain::LoadPropEditor() {
  TvxVisualObject* comment = SelectedComment();
  if (!comment) return;
  const TEditorLoad loading(FLoadingEditor);
  // A comment added after the frame would otherwise lie over it and its grips.
  FSelection->BringToFront();
  auto& editor = Need<TvxVisualObject>("PropEditor");
  Need<TvxVisualObject>("imageLayout").SetVisible(comment->FindBinding("image") != nullptr);
  auto& textLayout = Need<TvxVisualObject>("textLayout");
  textLayout.SetVisible(comment->FindBinding("text") != nullptr);
  editor.SetBinding("text", comment->GetBinding("text"));
  if (TvxText* text = TextOf(comment); text && textLayout.Visible()) {
    Need<TvxCompoundTrackBar>("textFontSize").SetValue(text->Font().Size());
    TPlatformFontStyles style;
    if (PlatformStyle(text->Font().Style(), style)) {
      Need<TvxSpeedButton>("textFontBold").SetIsPressed(style.Contains(fsBold));
      Need<TvxSpeedButton>("textFontItalic").SetIsPressed(style.Contains(fsItalic));
    }
    Need<TvxCompoundColorButton>("textFontColor").SetColor(text->Fill().GetColor());
  }
  editor.SetBinding("image", comment->GetBinding("image"));
}

// Only a left press on a comment not yet selected does anything; one on the selected comment
// leaves the editor as it is. The frame takes the comment's bounds here, the reverse of
// SelectionTrack.
void TfrmMain::CommentMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState, float, float) {
  auto* comment = dynamic_cast<TvxVisualObject*>(Sender);
  if (Button != mbLeft || !FSelection || !comment || comment == SelectedComment()) return;
  ShowPropEditor();
  TvxNewSelection& frame = *FSelection.Get();
  frame.SetVisible(true);
  frame.SetTagObject(comment);
  frame.SetBounds(comment->Position().X(), comment->Position().Y(), comment->Width(), comment->Height());
  LoadPropEditor();
  Need<TvxVisualObject>("Preview").UpdateEffects();
  RepaintPreview();
}

// A press reported by the selected comment keeps the selection; one from any other sender drops
// it.
void TfrmMain::PreviewMouseDown(TPersistent* Sender, TMouseButton Button, TShiftState, float, float) {
  if (Button != mbLeft || !FSelection || static_cast<TPersistent*>(SelectedComment()) == Sender) return;
  DeselectComment();
  Need<TvxVisualObject>("Preview").UpdateEffects();
  RepaintPreview();
}

// While the frame is dragged the comment takes its bounds at each step; the effects and the
// repaint are left to SelectionChange.
void TfrmMain::SelectionTrack(TPersistent*) {
  TvxVisualObject* comment = SelectedComment();
  if (!comment) return;
  const TvxNewSelection& frame = *FSelection.Get();
  comment->SetBounds(frame.Position().X(), frame.Position().Y(), frame.Width(), frame.Height());
}

void TfrmMain::SelectionChange(TPersistent*) {
  Need<TvxVisualObject>("Preview").UpdateEffects();
  RepaintPreview();
}

void TfrmMain::btnDeleteClick(TPersistent*) {
  TvxVisualObject* comment = SelectedComment();
  if (!comment) return;
  // The pointer is dead from here on, so the frame's tag is cleared before anything else is done
  // with the card. The frame itself stays for the next selection.
  comment->Free();
  FSelection->SetVisible(false);
  FSelection->SetTagObject(nullptr);
  Need<TvxVisualObject>("Preview").UpdateEffects();
  RepaintPreview();
  HidePropEditor();
}

// The typed text reaches the comment through the binding that LoadPropEditor filled from it.
void TfrmMain::textCommentChange(TPersistent*) {
  TvxVisualObject* comment = SelectedComment();
  if (!comment || FLoadingEditor) return;
  comment->SetBinding("text", Need<TvxVisualObject>("PropEditor").GetBinding("text"));
}

void TfrmMain::textFontSizeChange(TPersistent*) {
  TvxText* text = TextOf(SelectedComment());
  if (!text || FLoadingEditor) return;
  text->Font().SetSize(Need<TvxCompoundTrackBar>("textFontSize").Value());
}

void TfrmMain::textFontColorChange(TPersistent*) {
  TvxText* text = TextOf(SelectedComment());
  if (!text || FLoadingEditor) return;
  text->Fill().SetColor(Need<TvxCompoundColorButton>("textFontColor").Color());
}

void TfrmMain::textFontBoldClick(TPersistent*) {
  TvxText* text = TextOf(SelectedComment());
  if (!text || FLoadingEditor) return;
  // One style value holds both traits, so both buttons are read whichever was clicked; setting
  // bold alone would lose the italic.
  text->Font().SetStyle(
      StyleOf(Need<TvxSpeedButton>("textFontBold").IsPressed(), Need<TvxSpeedButton>("textFontItalic").IsPressed()));
}

void TfrmMain::textFontSelectClick(TPersistent*) {
  TvxText* text = TextOf(SelectedComment());
  if (!text) return;
  auto& dialog = Need<TFontDialog>("FontDialog1");
  TFont& font = dialog.Font();
  font.SetName(text->Font().Family());
  // A negative height is the usual way to give a font's character height, without its line
  // spacing. It is whole: a size of 22.5 goes in as -22 and, if the dialog leaves it alone, comes
  // back below as 22.
  font.SetHeight(-SaturatingTrunc<int>(text->Font().Size()));
  // The comment's colour has red above blue and an alpha byte on top, the dialog's has red lowest
  // and no alpha: #FFFF8000 becomes 0x000080FF.
  font.SetColor(ExchangeRedBlue(StringToColor(text->Fill().GetColor())) & 0x00FFFFFF);
  TPlatformFontStyles style;
  if (PlatformStyle(text->Font().Style(), style)) font.SetStyle(style);
  if (!dialog.Execute()) return;
  // The dialog may have outlived the comment: a handler run while it was open can have deleted it.
  text = TextOf(SelectedComment());
  if (!text) return;
  text->Font().SetFamily(font.Name());
  text->Font().SetSize(float(std::abs(font.Height())));
  // The desktop's font chooser has no colour: the comment keeps its own.
  const TPlatformFontStyles chosen = font.Style();
  // PlatformStyle is searched backwards for the style whose set equals the chosen one exactly. A
  // choice with underline, such as bold and underlined, equals none of the four, and the comment
  // keeps the style it had.
  for (TvxFontStyle s : {vgFontRegular, vgFontBold, vgFontItalic, vgFontBoldItalic})
    if (PlatformStyle(s, style) && style == chosen) text->Font().SetStyle(s);
  // The controls show the result without writing it back: a size beyond the slider's range stays as chosen.
  const TEditorLoad loading(FLoadingEditor);
  Need<TvxCompoundColorButton>("textFontColor").SetColor(text->Fill().GetColor());
  Need<TvxCompoundTrackBar>("textFontSize").SetValue(text->Font().Size());
  const bool bold = text->Font().Style() == vgFontBold || text->Font().Style() == vgFontBoldItalic;
  const bool italic = text->Font().Style() == vgFontItalic || text->Font().Style() == vgFontBoldItalic;
  Need<TvxSpeedButton>("textFontBold").SetIsPressed(bold);
  Need<TvxSpeedButton>("textFontItalic").SetIsPressed(italic);
}

// The file is loaded into the editor's picture control, not into the comment; imageEditChange
// passes it on from there. With no clip-art chosen the name is empty and the picture stays.
void TfrmMain::propImageListChange(TPersistent*) {
  if (!SelectedComment() || FLoadingEditor) return;
  const std::string file = Need<TvxImageListBox>("propImageList").GetSelectedFileName();
  if (file.empty()) return;
  if (TvxImageControl* image = Need<TvxCompoundImage>("imageEdit").Image()) image->Bitmap().LoadFromFile(file, 0);
}

// The counterpart of textCommentChange for pictures. The flag keeps LoadPropEditor's own filling
// of the control from being written back to the comment.
void TfrmMain::imageEditChange(TPersistent*) {
  TvxVisualObject* comment = SelectedComment();
  if (!comment || FLoadingEditor) return;
  comment->SetBinding("image", Need<TvxVisualObject>("PropEditor").GetBinding("image"));
}
