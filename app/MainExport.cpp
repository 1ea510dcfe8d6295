// The export dialog, made for each use of "Render...", and what it asks of the main window besides its renders: the
// style its scene takes, and the picture list, shown on the card one picture at a time for a batch.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ExportForm.h"
#include "MainForm.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "controls/ImageListBox.h"
#include "controls/Labels.h"
#include "controls/Resources.h"
#include "foundation/Canvas.h"
#include "lumi_resources.h"
#include "scene/Application.h"
#include "scene/Timer.h"

TvxResources* TfrmMain::ExportStyle() const { return Part<TvxResources>("skinResource"); }

std::vector<TExportSource> TfrmMain::ExportSources() const {
  std::vector<TExportSource> sources;
  auto* list = Part<TvxImageListBox>("ImageList");
  for (int i = 0; list && i < list->Count(); ++i)
    if (TvxListBoxItem* item = list->ItemByIndex(i)) sources.push_back({TWeak<TComponent>(item), item->TagString(), item->BindingName()});
  return sources;
}

TComponent* TfrmMain::SelectedSource() const {
  auto* list = Part<TvxImageListBox>("ImageList");
  return list ? list->Selected() : nullptr;
}

bool TfrmMain::ShowSource(TComponent* AItem, int ATimeoutMs) {
  auto* list = Part<TvxImageListBox>("ImageList");
  const int index = list ? list->IndexOf(dynamic_cast<TvxListBoxItem*>(AItem)) : -1;
  if (index < 0) return false;
  const TWeak<TfrmMain> self(this);
  if (index != list->ItemIndex()) list->SetItemIndex(index);
  Application().ProcessMessages();
  // The card takes the picture once it is decoded, off the main thread.
  if (self) WaitForPictures(ATimeoutMs);
  return true;
}

bool TfrmMain::CardShows(const TExportSource& ASource) const {
  auto* list = Part<TvxImageListBox>("ImageList");
  return list && ASource.Item && list->Selected() == ASource.Item.Get() && CardPicture().FileName == ASource.FileName;
}

namespace {
// What a batch came to stays on the status bar this long.
constexpr int OutcomeShownMs = 8000;
}  // namespace

void TfrmMain::SayExportOutcome(const std::u16string& Text) {
  auto* label = Part<TvxLabel>("Label1");
  if (!label) return;
  if (!FOutcomeTimer) {
    FStatusHint = label->Text();
    FStatusHintWidth = label->Width();
    auto* timer = new TTimer(this);
    timer->SetEnabled(false);
    timer->SetInterval(OutcomeShownMs);
    TNotifyEvent back;
    const TWeak<TfrmMain> self(this);
    back = [self](TPersistent* Sender) {
      TfrmMain* form = self.Get();
      if (!form) return;
      if (auto* hint = form->Part<TvxLabel>("Label1")) {
        hint->SetText(form->FStatusHint);
        hint->SetWidth(form->FStatusHintWidth);
      }
      static_cast<TComponent*>(Sender)->Free();
    };
    timer->SetOnTimer(back);
    FOutcomeTimer.Reset(timer);
  }
  label->SetText(Text);
  label->SetWidth(std::max(FStatusHintWidth, std::ceil(GetLineWidth(label->Font(), Text)) + 8));
  auto* timer = static_cast<TTimer*>(FOutcomeTimer.Get());
  timer->SetEnabled(false);
  timer->SetEnabled(true);
}

void TfrmMain::ExportDialogGone() {
  // Kept for the dialog's renders only: a big export's framebuffer and read-back are not kept idle.
  ReleaseRenderTarget();
  ForgetPrefetched();
}

void TfrmMain::Button2Click(TPersistent*) {
  // One dialog at a time: its first render runs the event loop before it is modal, and a second press of
  // "Render..." meanwhile must not open another over it.
  if (FExportDialog) return;
  const auto layout = resources::FindResource("frmexport");
  if (!layout) throw EComponentError("The export dialog's layout is missing from the program");
  auto* dialog = new TfrmExport(this);
  FExportDialog.Reset(dialog);
  const TFreeAtScopeEnd<TfrmExport> freeDialog(dialog);
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  dialog->ReadLayout(stream);
  // A change of the box schedules a render of its own, after the one made here.
  if (auto* transparent = dialog->Component<TComponent>("checkTransparent"))
    SetPropValue(*transparent, "IsChecked", GetPropValue(Need<TComponent>("backTransparent"), "IsChecked").AsBoolean());
  dialog->UpdatePreview();
  dialog->ShowModal();
}
