#include "ExportForm.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "ControlValues.h"
#include "ExportBatch.h"
#include "ExportWrite.h"
#include "canvas/Canvas.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/AniIndicator.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageViewer.h"
#include "controls/Labels.h"
#include "controls/Resources.h"
#include "controls/TextBox.h"
#include "controls/TrackBar.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/NumberText.h"
#include "foundation/WideStrings.h"
#include "scene/Application.h"
#include "scene/Dialogs.h"
#include "scene/Scene.h"
#include "scene/Timer.h"
#include "ui/EventLoop.h"
#include "ui/Keys.h"
#include "ui/Window.h"
#include "visual/Layout.h"

namespace {

// The size boxes' and the format box's captions are at least this wide, and leave this much room after their text.
constexpr float CaptionWidth = 84;
constexpr float CaptionGap = 6;
// The options panel slides in and out over this many seconds.
constexpr float OptionsSlide = 0.6f;
// A save that takes longer than this says on the status line what it writes.
constexpr int SayingAfterMs = 1000;
// What a stop or a batch's end came to stays on the status line this long, unless the next action clears it first.
constexpr int PassingSayingMs = 8000;
// The memory of the last render, save or batch is kept this long after it for the next, which often follows.
constexpr int KeepAfterWorkMs = 3000;

std::string Utf8(const std::u16string& Text) { return Utf16ToUtf8(Text); }
std::u16string Wide(const std::string& Text) { return Utf8ToUtf16(Text); }

}  // namespace

const TClassInfo& TfrmExport::StaticClassInfo() { return ClassInfoOf<TfrmExport>("TfrmExport"); }

void TfrmExport::DescribeClass(TClassBuilder<TfrmExport>& c) {
  using F = TfrmExport;
  c.Method("FormCreate", &F::FormCreate);
  c.Method("UpdateTimerTimer", &F::UpdateTimerTimer);
  c.Method("numberWidthChange", &F::numberWidthChange);
  c.Method("numberHeightChange", &F::numberHeightChange);
  c.Method("checkPropChange", &F::checkPropChange);
  c.Method("checkTransparentChange", &F::checkTransparentChange);
  c.Method("popupExtChange", &F::popupExtChange);
  c.Method("trackScaleChange", &F::trackScaleChange);
  c.Method("btnFitClick", &F::btnFitClick);
  c.Method("btnOriginalClick", &F::btnOriginalClick);
  c.Method("btnSaveClick", &F::btnSaveClick);
  c.Method("btnBatchClick", &F::btnBatchClick);
  c.Method("btnCancelClick", &F::btnCancelClick);
  c.Method("btnSelectDestClick", &F::btnSelectDestClick);
  c.Method("btnStartClick", &F::btnStartClick);
}

TfrmExport::TfrmExport(TComponent* AOwner)
    : TForm(AOwner), FHost(dynamic_cast<IExportHost*>(AOwner)), FBusy(BusyShows(), WorkKeepsMemory()) {
  FHostComponent.Reset(AOwner);
  FHostIsComponent = FHost != nullptr;
}

TfrmExport::TfrmExport(TComponent* AOwner, IExportHost& AHost)
    : TForm(AOwner), FHost(&AHost), FBusy(BusyShows(), WorkKeepsMemory()) {
  if (auto* component = dynamic_cast<TComponent*>(&AHost)) {
    FHostComponent.Reset(component);
    FHostIsComponent = true;
  }
}

TfrmExport::~TfrmExport() {
  if (FPutOffIdle) plat::ui::RemoveIdle(FPutOffIdle);
  if (FOutputIdle) plat::ui::RemoveIdle(FOutputIdle);
  LetGo();
  // The layout's parts have gone already: the view's scopes end showing nothing.
  FPending.reset();
  FView.reset();
  if (IExportHost* host = Host()) host->ExportDialogGone();
}

std::function<void(bool)> TfrmExport::BusyShows() {
  return [this](bool Value) { ShowBusy(Value); };
}

std::function<void(bool)> TfrmExport::WorkKeepsMemory() {
  return [this](bool Working) {
    if (Working)
      BeginWork();
    else
      EndWork();
  };
}

void TfrmExport::BeginWork() {
  if (!FKeepMemory) FKeepMemory.emplace();
  if (FLetGoTimer) FLetGoTimer->SetEnabled(false);
}

void TfrmExport::EndWork() {
  if (!FLetGoTimer) {
    auto* timer = new TTimer(this);
    timer->SetEnabled(false);
    timer->SetInterval(KeepAfterWorkMs);
    timer->SetOnTimer(this, &TfrmExport::LetGoTimerTimer);
    FLetGoTimer.Reset(timer);
  }
  // The whole while from the last work's end.
  FLetGoTimer->SetEnabled(false);
  FLetGoTimer->SetEnabled(true);
}

void TfrmExport::LetGoTimerTimer(TPersistent*) {
  if (FLetGoTimer) FLetGoTimer->SetEnabled(false);
  if (!FBusy.Working()) LetGo();
}

void TfrmExport::LetGo() {
  if (!FKeepMemory) return;
  // The target's textures first: the C library's freed memory goes back with the kept blocks. (A dialog freed from
  // the loop a render runs leaves that render its target.)
  if (IExportHost* host = Host(); host && !host->RenderingPicture()) host->ReleaseRenderTarget();
  FKeepMemory.reset();
}

void TfrmExport::MissingComponent(std::string_view Name) {
  throw EComponentError("The export dialog's layout has no component \"" + std::string(Name) + "\"");
}

IExportHost* TfrmExport::Host() const { return FHostIsComponent && !FHostComponent ? nullptr : FHost; }

IExportHost& TfrmExport::NeedHost() const {
  if (IExportHost* host = Host()) return *host;
  throw EComponentError("The export dialog has no window to render");
}

TvxImageViewer& TfrmExport::Viewer() const { return Need<TvxImageViewer>("Preview"); }

TExportView& TfrmExport::View() {
  if (!FView)
    FView = std::make_unique<TExportView>(Viewer(), Need<TvxTrackBar>("trackScale"),
                                          Component<TvxValueLabel>("ValueLabel1"), FBusy, *this, [this] { ShowView(); });
  return *FView;
}

void TfrmExport::ShowBusy(bool Value) {
  auto* busy = Component<TvxAniIndicator>("UpdateAni");
  if (!busy) return;
  if (Value) {
    busy->SetVisible(true);
    busy->SetEnabled(true);
  } else {
    busy->SetEnabled(false);
    busy->SetVisible(false);
  }
}

void TfrmExport::FormCreate(TPersistent*) {
  auto& format = Need<TvxCompoundPopupBox>("popupExt");
  format.Items().Add(u"JP2");
  IExportHost* host = Host();
  if (TvxResources* skin = host ? host->ExportStyle() : nullptr) Need<TvxScene>("vxScene1").SetStyle(skin);
  // The compounds' captions are narrower than this dialog's texts: each is made as wide as its text in its own
  // font, whatever font that is, and "Transparent" lines up under the format box.
  const auto fit = [](TvxLabel* Label) {
    if (Label) Label->SetWidth(std::max(CaptionWidth, std::ceil(GetLineWidth(Label->Font(), Label->Text())) + CaptionGap));
  };
  for (const char* box : {"numberWidth", "numberHeight"}) fit(Need<TvxCompoundNumberBox>(box).Label());
  // The sizes reach as far as the renderer can draw in one piece, which is never below the stored limit.
  for (const char* box : {"numberWidth", "numberHeight"}) {
    auto& size = Need<TvxCompoundNumberBox>(box);
    size.SetMax(std::max(size.Max(), float(MaxTextureSize())));
  }
  auto& scene = Need<TvxScene>("vxScene1");
  TEvent<TPersistent*, uint16_t&, TShiftState> keyDown;
  keyDown = [this](TPersistent* Sender, uint16_t& Key, TShiftState Shift) { SceneKeyDown(Sender, Key, Shift); };
  scene.OnKeyDown = keyDown;
  fit(format.TextLabel());
  if (TvxLabel* label = format.TextLabel())
    Need<TvxVisualObject>("checkTransparent").Position().SetX(format.Position().X() + label->Width());
  const bool pictures = host && !host->ExportSources().empty();
  Need<TvxVisualObject>("btnSave").SetEnabled(pictures);
  Need<TvxVisualObject>("btnBatch").SetEnabled(pictures);

  // The viewer shows transparency over a checkerboard of two light greys.
  TvxBrush& back = Viewer().BackgroundFill();
  TvxBitmap tile(16, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) tile.GetScanline(y)[x] = ((x < 8) == (y < 8)) ? 0xFFFFFFFF : 0xFFCCCCCC;
  back.Bitmap().Bitmap().Assign(&tile);
  back.Bitmap().SetWrapMode(vgWrapTile);
  back.SetStyle(vgBrushBitmap);
  View();
}

TExportView::TOutput TfrmExport::WantedOutput() const {
  TExportView::TOutput output;
  output.Width = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberWidth").Value());
  output.Height = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberHeight").Value());
  output.Transparent = CheckedOf(Need<TComponent>("checkTransparent"));
  const IExportHost* host = Host();
  output.Card = host ? host->CardChanges() : 0;
  return output;
}

class TfrmExport::TLongWork {
 public:
  // AName is the file a save writes.
  TLongWork(TfrmExport& ADialog, TWork AKind, std::u16string AName = {})
      : FDialog(&ADialog),
        FOuter(ADialog.FLongWork),
        FBusy(ADialog.FBusy, TExportBusy::TKind::Work),
        FKind(AKind),
        FName(std::move(AName)) {
    ADialog.FLongWork = this;
    TfrmExport* dialog = &ADialog;
    ADialog.Window().SetOnCloseRequest([dialog] {
      if (dialog->FLongWork) {
        dialog->FLongWork->FCloseAsked = true;
        dialog->ShowStopping();
      }
      dialog->Close();
    });
  }
  ~TLongWork() {
    TfrmExport* dialog = FDialog.Get();
    if (!dialog) return;
    dialog->FLongWork = FOuter;
    if (!FOuter) dialog->Window().SetOnCloseRequest([dialog] { dialog->Close(); });
    // What it said it does, or what waited for it, is over.
    dialog->UnsayProgress();
  }
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;
  TWork Kind() const { return FKind; }
  const std::u16string& Name() const { return FName; }
  // "Close" during a batch: it stops as on Esc.
  void AskStop() { FStopAsked = true; }
  bool StopAsked() const { return FStopAsked; }
  // A close was asked for: the dialog closes once the work has ended.
  bool Closing() const { return !FDialog || FCloseAsked || Application().Terminated(); }
  // Esc (or "Close" during a batch) stopped the work: the dialog stays, its result cleared.
  bool Stopped() {
    TfrmExport* dialog = FDialog.Get();
    if (!dialog || Closing()) return false;
    const bool stopped = dialog->ModalResult() != mrNone || FStopAsked;
    dialog->SetModalResult(mrNone);
    FStopAsked = false;
    return stopped;
  }

 private:
  TWeak<TfrmExport> FDialog;
  TLongWork* FOuter;
  TExportBusy::TScope FBusy;
  TWork FKind;
  std::u16string FName;
  bool FStopAsked = false;
  bool FCloseAsked = false;
};

bool TfrmExport::StopAsked() const {
  return ModalResult() != mrNone || (FLongWork && (FLongWork->StopAsked() || FLongWork->Closing())) ||
         Application().Terminated();
}

bool TfrmExport::Idle() const { return !FBusy.Working(); }

void TfrmExport::UpdatePreview() {
  IExportHost& host = NeedHost();
  TExportView& view = View();
  const TExportBusy::TScope busy(FBusy, TExportBusy::TKind::Work);
  TExportView::TOutput output = WantedOutput();
  // What will be written, at a size the viewer shows whole: the output itself is rendered when the view or a save
  // needs its pixels.
  const TvxPoint shown = view.PreviewSize(output.Width, output.Height);
  const TWeak<TfrmExport> self(this);
  host.RenderPicture(int32_t(shown.X), int32_t(shown.Y), view.Preview(), output.Transparent);
  if (!self || !Host()) return;
  // A picture that reached the card meanwhile is the one rendered.
  output.Card = Host()->CardChanges();
  view.PreviewRendered(output);
  FOutputRefused = false;
  ShowView();
  RunPutOffLater();
}

void TfrmExport::ShowView() {
  if (!View().Show() || FOutputRefused || FOutputIdle) return;
  const TWeak<TfrmExport> self(this);
  FOutputIdle = plat::ui::InstallIdle([self] {
    if (TfrmExport* dialog = self.Get()) dialog->RenderOutputForView();
    return false;
  });
}

void TfrmExport::RunPutOffLater() {
  // From the loop once the handler that ended the work is done, not from inside it.
  if (FPutOff.empty() || FPutOffIdle) return;
  const TWeak<TfrmExport> self(this);
  FPutOffIdle = plat::ui::InstallIdle([self] {
    if (TfrmExport* dialog = self.Get()) dialog->RunPutOff();
    return false;
  });
}

std::u16string TfrmExport::WaitingText() const {
  std::u16string names;
  for (size_t i = 0; i < FPutOff.size(); ++i) {
    if (i > 0) names += i + 1 == FPutOff.size() ? u" and " : u", ";
    switch (FPutOff[i]) {
      case TPutOff::Save: names += u"Save..."; break;
      case TPutOff::Batch: names += u"Save All..."; break;
      case TPutOff::Start: names += u"Start"; break;
    }
  }
  const std::u16string waits = names + (FPutOff.size() == 1 ? u" waits for " : u" wait for ");
  if (!FLongWork) return waits + u"the render under way.";
  switch (FLongWork->Kind()) {
    case TWork::ViewOutput: return waits + u"the render for the view.";
    case TWork::Batch: return waits + u"the batch.";
    case TWork::Save: break;
  }
  return FitName([&](const std::u16string& Shown) { return waits + u"the save of " + Shown + u"."; }, FLongWork->Name());
}

bool TfrmExport::PutOffWhileBusy(TPutOff Action) {
  if (Idle()) return false;
  // A second press of the same button before the first has run asks for nothing more.
  if (FPutOff.empty() || FPutOff.back() != Action) FPutOff.push_back(Action);
  Say(WaitingText(), TSaying::Progress);
  return true;
}

void TfrmExport::RunPutOff() {
  FPutOffIdle = 0;
  const TWeak<TfrmExport> self(this);
  while (self && !FPutOff.empty()) {
    // Closed meanwhile: the presses go with the dialog.
    if (ModalResult() != mrNone || !Visible()) {
      FPutOff.clear();
      return;
    }
    // Still busy (a render the last one started): the rest waits for its end.
    if (!Idle()) return;
    UnsayProgress();
    const TPutOff action = FPutOff.front();
    FPutOff.erase(FPutOff.begin());
    switch (action) {
      case TPutOff::Save: btnSaveClick(this); break;
      case TPutOff::Batch: btnBatchClick(this); break;
      case TPutOff::Start: btnStartClick(this); break;
    }
  }
}

void TfrmExport::Say(const std::u16string& Text, TSaying Kind) {
  auto& status = Need<TvxLabel>("labelStatus");
  status.SetText(Text);
  status.SetVisible(true);
  FSaying = Kind;
  if (Kind != TSaying::Passing) return;
  if (!FSayingTimer) {
    auto* timer = new TTimer(this);
    timer->SetEnabled(false);
    timer->SetInterval(PassingSayingMs);
    timer->SetOnTimer(this, &TfrmExport::SayingTimerTimer);
    FSayingTimer.Reset(timer);
  }
  // A new saying stays its whole while.
  FSayingTimer->SetEnabled(false);
  FSayingTimer->SetEnabled(true);
}

void TfrmExport::SayingTimerTimer(TPersistent*) {
  if (FSayingTimer) FSayingTimer->SetEnabled(false);
  if (FSaying == TSaying::Passing) Unsay();
}

void TfrmExport::Unsay() {
  if (auto* status = Component<TvxLabel>("labelStatus")) status->SetVisible(false);
  FSaying = TSaying::Progress;
}

void TfrmExport::UnsayProgress() {
  if (FSaying == TSaying::Progress) Unsay();
}

void TfrmExport::ActionStarts() {
  if (FSaying != TSaying::Progress) Unsay();
}

void TfrmExport::ScheduleUpdate() {
  ActionStarts();
  if (!FPending) FPending = std::make_unique<TExportBusy::TScope>(FBusy, TExportBusy::TKind::Waiting);
  Need<TTimer>("UpdateTimer").SetEnabled(true);
}

void TfrmExport::UpdateTimerTimer(TPersistent*) {
  // A save or a batch under way renders and runs the event loop meanwhile: the preview waits for the next tick.
  if (!Idle()) return;
  Need<TTimer>("UpdateTimer").SetEnabled(false);
  const TWeak<TfrmExport> self(this);
  UpdatePreview();
  if (self) FPending.reset();
}

void TfrmExport::RenderOutputForView() {
  FOutputIdle = 0;
  TExportView& view = View();
  const TExportView::TOutput output = WantedOutput();
  // A preview of other boxes is due first, and shows the view again; so does whatever renders now, when it ends.
  if (ModalResult() != mrNone || !(output == view.PreviewOf()) || Need<TTimer>("UpdateTimer").Enabled() || !Idle() ||
      !view.NeedsOutput())
    return;
  if (!view.Output(output)) {
    const TWeak<TfrmExport> self(this);
    bool made = false, stopped = false;
    {
      TLongWork work(*this, TWork::ViewOutput);
      // Until the output comes, the view shows the preview enlarged: the status line says so.
      Say(Wide("Preview enlarged while " + std::to_string(output.Width) + " x " + std::to_string(output.Height) +
               " renders, Esc stops"),
          TSaying::Progress);
      // Ended early too once the view needs it no more (Best Fit pressed meanwhile) or the boxes changed.
      made = RenderOutput(output, [&] {
               return StopAsked() || !self || !View().NeedsOutput() || !(WantedOutput() == output);
             }) != nullptr;
      if (!self || work.Closing()) return;
      stopped = work.Stopped();
    }
    if (stopped) {
      FOutputRefused = true;
      Say(u"Stopped: the view shows the preview enlarged.", TSaying::Passing);
    }
    if (!made) {
      RunPutOffLater();
      return;
    }
  }
  ShowView();
  RunPutOffLater();
}

const TvxBitmap* TfrmExport::RenderOutput(const TExportView::TOutput& AOutput, const std::function<bool()>& AStop) {
  IExportHost& host = NeedHost();
  const TWeak<TfrmExport> self(this);
  auto picture = std::make_unique<TvxBitmap>(1, 1);
  const bool rendered = host.RenderPictureAnew(AOutput.Width, AOutput.Height, *picture, AOutput.Transparent, AStop);
  if (!self || !Host()) return nullptr;
  if (!rendered) return nullptr;
  // A picture that reached the card meanwhile is the one rendered.
  TExportView::TOutput of = AOutput;
  of.Card = Host()->CardChanges();
  const TvxBitmap* output = picture.get();
  View().SetOutput(std::move(picture), of);
  return output;
}

void TfrmExport::KeepProportion(bool FromWidth) {
  // The proportion of the size last rendered, which the preview shows reduced; before any render, the viewer's.
  const TvxBitmap& viewed = Viewer().Bitmap();
  const TExportView::TOutput& previewed = View().PreviewOf();
  const int32_t shownWidth = previewed.Width > 0 ? previewed.Width : viewed.Width();
  const int32_t shownHeight = previewed.Width > 0 ? previewed.Height : viewed.Height();
  if (shownWidth <= 0 || shownHeight <= 0) return;
  auto& width = Need<TvxCompoundNumberBox>("numberWidth");
  auto& height = Need<TvxCompoundNumberBox>("numberHeight");
  const double ratio = double(shownHeight) / double(shownWidth);
  // The other box's handler must not answer back: a rounding there would change the box the user set.
  if (FAdjusting) return;
  FAdjusting = true;
  try {
    auto& from = FromWidth ? width : height;
    auto& to = FromWidth ? height : width;
    const double scale = FromWidth ? ratio : 1 / ratio;
    const float wanted = float(std::round(from.Value() * scale));
    to.SetValue(wanted);
    // The other side was cut to its range: the side set follows it, so both show the size rendered.
    if (to.Value() != wanted) from.SetValue(float(std::round(to.Value() / scale)));
  } catch (...) {
    FAdjusting = false;
    throw;
  }
  FAdjusting = false;
}

void TfrmExport::numberWidthChange(TPersistent*) {
  if (CheckedOf(Need<TComponent>("checkProp"))) KeepProportion(true);
  ScheduleUpdate();
}

void TfrmExport::numberHeightChange(TPersistent*) {
  if (CheckedOf(Need<TComponent>("checkProp"))) KeepProportion(false);
  ScheduleUpdate();
}

void TfrmExport::checkPropChange(TPersistent*) {
  if (CheckedOf(Need<TComponent>("checkProp"))) KeepProportion(true);
}

void TfrmExport::checkTransparentChange(TPersistent*) { ScheduleUpdate(); }

void TfrmExport::popupExtChange(TPersistent*) {
  auto& transparent = Need<TvxCheckBox>("checkTransparent");
  const bool png = Need<TvxCompoundPopupBox>("popupExt").ItemIndex() == 0;
  transparent.SetEnabled(png);
  if (!png) transparent.SetIsChecked(false);
}

void TfrmExport::trackScaleChange(TPersistent*) {
  // Nothing to zoom while the layout is still being read.
  if (!FView || FView->SettingTrack()) return;
  TExportView& view = *FView;
  ActionStarts();
  view.SetZoom(Need<TvxTrackBar>("trackScale").Value() / 100);
  FOutputRefused = false;
  ShowView();
}

void TfrmExport::btnFitClick(TPersistent*) {
  ActionStarts();
  View().Fit();
  ShowView();
}

void TfrmExport::btnOriginalClick(TPersistent*) {
  ActionStarts();
  View().SetZoom(1);
  FOutputRefused = false;
  ShowView();
}

void TfrmExport::btnSaveClick(TPersistent*) {
  ActionStarts();
  if (PutOffWhileBusy(TPutOff::Save)) return;
  auto& format = Need<TvxCompoundPopupBox>("popupExt");
  const std::string formatText =
      format.ItemIndex() >= 0 && format.ItemIndex() < format.Items().Count() ? Utf8(format.Items().Strings(format.ItemIndex()))
                                                                              : std::string("PNG");
  auto* dialog = new TSaveDialog(this);
  const TFreeAtScopeEnd<TSaveDialog> freeDialog(dialog);
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  dialog->SetFilter("Images|" + (codec ? codec->GetFileTypes() : std::string("*")));
  dialog->SetOptions(TOpenOptions{ofOverwritePrompt});
  // In lower case, as the file the name becomes: a name given no extension is written as the chooser showed it.
  dialog->SetDefaultExt("." + LowerCase(formatText));
  if (!dialog->Execute() || !freeDialog) return;
  const std::string chosen = dialog->FileName();
  const std::string written = SingleSaveFileName(chosen, formatText);
  // The chooser confirmed the name typed; the file really written is asked for here when it differs.
  // A name that cannot be looked up is not asked about: the write fails and says so.
  std::error_code lookup;
  if (written != chosen && NameTaken(written, lookup) &&
      MessageDlg("A file named \u201C" + FileNamePart(written) + "\u201D already exists. Do you want to replace it?",
                 mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  // A render or a save began while the chooser was open: this one waits for it.
  if (PutOffWhileBusy(TPutOff::Save)) return;
  if (!codec || RenderAndSave(written) == TSaved::Failed)
    MessageDlg("The picture could not be written to " + written + ".", mtError, TMsgDlgButtons{mbOK});
}

TfrmExport::TSaved TfrmExport::RenderAndSave(const std::string& Name) {
  if (FLongWork) return TSaved::Failed;
  // The sizes and the transparency as the boxes hold them now, whatever the preview shows yet.
  const TExportView::TOutput output = WantedOutput();
  const TWeak<TfrmExport> self(this);
  const std::string fileName = FileNamePart(Name);
  TSaved saved = TSaved::Failed;
  bool closing = false;
  {
    // The render and the write run the event loop while they take long: nothing else saves meanwhile, and no
    // preview replaces the picture.
    TLongWork work(*this, TWork::Save, Wide(fileName));
    // After a second the status line says what is being written, unless it says what waits for it.
    auto* saying = new TTimer(this);
    const TFreeAtScopeEnd<TTimer> freeSaying(saying);
    saying->SetEnabled(false);
    saying->SetInterval(SayingAfterMs);
    TNotifyEvent say;
    say = [this, saying, fileName](TPersistent*) {
      saying->SetEnabled(false);
      auto& status = Need<TvxLabel>("labelStatus");
      if (!status.Visible() || FSaying != TSaying::Progress)
        Say(FitName([](const std::u16string& Shown) { return u"Saving " + Shown + u", Esc stops"; }, Wide(fileName)),
            TSaying::Progress);
    };
    saying->SetOnTimer(say);
    saying->SetEnabled(true);
    const auto stop = [&] { return !self || StopAsked(); };
    const TvxBitmap* picture = View().Output(output);
    if (!picture) picture = RenderOutput(output, stop);
    if (picture && self) {
      // Shares the output's pixels: the view may show another picture meanwhile, the writer keeps these.
      TPictureWrite write(Name, *picture);
      saved = write.Finish(stop) ? TSaved::Written : TSaved::Failed;
    }
    if (!self) return saved;
    closing = work.Closing();
    if (saved != TSaved::Written && !closing && work.Stopped()) saved = TSaved::Stopped;
  }
  if (saved == TSaved::Stopped)
    Say(FitName([](const std::u16string& Shown) { return u"Stopped: " + Shown + u" was not written."; }, Wide(fileName)),
        TSaying::Passing);
  if (closing) return saved == TSaved::Written ? saved : TSaved::Stopped;
  // The view may show the output now that there is one.
  ShowView();
  RunPutOffLater();
  return saved;
}

namespace {
// What rests behind the batch's panel. The status bar's controls, not the bar: its status line says what the batch
// does, and reads as active.
constexpr const char* BehindThePanel[] = {"ToolBar1", "Preview", "btnFit", "btnOriginal", "trackScale", "ValueLabel1"};
}  // namespace

void TfrmExport::SetOptionsShown(bool Value) {
  for (const char* name : BehindThePanel) Need<TvxVisualObject>(name).SetEnabled(!Value);
}

void TfrmExport::btnBatchClick(TPersistent*) {
  ActionStarts();
  if (PutOffWhileBusy(TPutOff::Batch)) return;
  auto& options = Need<TvxVisualObject>("layoutOptions");
  auto& root = Need<TvxVisualObject>("Root1");
  const float toolBarHeight = Need<TvxVisualObject>("ToolBar1").Height();
  SetOptionsShown(true);
  // The panel covers everything below the tool bar, so its back catches every press there.
  options.SetWidth(root.Width());
  options.SetHeight(std::max(0.0f, root.Height() - toolBarHeight));
  options.Position().SetY(-options.Height());
  options.SetVisible(true);
  options.AnimateFloatWait("Position.Y", toolBarHeight, OptionsSlide, vgAnimationOut, vgInterpolationQuartic);
}

void TfrmExport::btnCancelClick(TPersistent*) {
  // During a batch "Close" stops it after the picture in hand, as Esc does; the panel stays, saying how far it went.
  if (FLongWork && FLongWork->Kind() == TWork::Batch) {
    FLongWork->AskStop();
    ShowStopping();
    return;
  }
  auto& options = Need<TvxVisualObject>("layoutOptions");
  const TWeak<TfrmExport> self(this);
  options.AnimateFloatWait("Position.Y", -options.Height(), OptionsSlide, vgAnimationIn, vgInterpolationQuartic);
  if (!self) return;
  options.SetVisible(false);
  SetOptionsShown(false);
}

void TfrmExport::btnSelectDestClick(TPersistent*) {
  auto* dialog = new TSelectDirectoryDialog(this);
  const TFreeAtScopeEnd<TSelectDirectoryDialog> freeDialog(dialog);
  const bool chosen = dialog->Execute() && freeDialog;
  std::string folder = chosen ? dialog->FileName() : std::string();
  if (!chosen) return;
  if (folder.empty() || folder.back() != '/') folder += '/';
  Need<TvxTextBox>("textDestFolder").SetText(Wide(folder));
}

void TfrmExport::btnStartClick(TPersistent*) {
  if (FLongWork && FLongWork->Kind() == TWork::Batch) return;
  ActionStarts();
  if (PutOffWhileBusy(TPutOff::Start)) return;
  TExportBatch::TSettings settings;
  settings.ToFolder = CheckedOf(Need<TComponent>("checkDestFolder"));
  settings.Dest = Utf8(Need<TvxTextBox>("textDestFolder").Text());
  settings.Prefix = Utf8(Need<TvxCompoundTextBox>("textPrefix").GetData().AsWideString());
  settings.Suffix = Utf8(Need<TvxCompoundTextBox>("textSuffix").GetData().AsWideString());
  settings.ByIndex = CheckedOf(Need<TComponent>("autoRenameIndex"));
  settings.ByName = CheckedOf(Need<TComponent>("autoRenameOriginal"));
  if (settings.ToFolder && settings.Dest.empty()) {
    MessageDlg("Please select destination folder.", mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  if (!settings.ToFolder && settings.Prefix.empty() && settings.Suffix.empty() && settings.ByName) {
    MessageDlg("Please type prefix or suffix.", mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  NeedHost();
  settings.Extension = BatchExtension(Utf8(Need<TvxPopupBox>("listFormat").Text()));
  settings.Pattern = Utf8(Need<TvxPopupBox>("dateFormat").Text());
  const TExportView::TOutput output = WantedOutput();
  settings.Width = output.Width;
  settings.Height = output.Height;
  settings.Transparent = output.Transparent;
  if (!settings.Dest.empty() && settings.Dest.back() != '/') settings.Dest += '/';
  const TWeak<TfrmExport> self(this);
  TExportBatch::TDialog dialog;
  dialog.Host = [self] { return self ? self->Host() : nullptr; };
  dialog.Alive = [self] { return bool(self); };
  dialog.StopAsked = [self] {
    if (!self) return true;
    // However the stop came, it shows at the first look.
    if (!self->StopAsked()) return false;
    self->ShowStopping();
    return true;
  };
  dialog.Progress = [self](const std::string& FileName, int Number, int Total) {
    if (!self) return;
    self->Say(self->ProgressText(FileName, Number, Total), TSaying::Progress);
    Application().ProcessMessages();
  };
  TExportBatch batch(std::move(settings), std::move(dialog));

  // The panel's settings and everything behind it rest while the batch runs; its "Close" stops the batch.
  std::vector<std::pair<TvxVisualObject*, bool>> resting;
  std::vector<const char*> rest(std::begin(BehindThePanel), std::end(BehindThePanel));
  rest.insert(rest.end(), {"GroupBox1", "GroupBox2", "GroupBox3", "btnStart"});
  for (const char* name : rest) {
    auto& control = Need<TvxVisualObject>(name);
    resting.emplace_back(&control, control.Enabled());
    control.SetEnabled(false);
  }
  bool closing = false, stopped = false;
  {
    TLongWork work(*this, TWork::Batch);
    FBatch = &batch;
    FStoppingShown = false;
    batch.Run();
    if (!self) return;
    FBatch = nullptr;
    for (const auto& [control, enabled] : resting) control->SetEnabled(enabled);
    closing = work.Closing();
    stopped = work.Stopped();
  }
  EndBatch(batch, closing, stopped);
}

void TfrmExport::EndBatch(TExportBatch& Batch, bool Closing, bool Stopped) {
  const TWeak<TfrmExport> self(this);
  // The picture chosen before the batch is shown again.
  Batch.RestoreSelection();
  if (!self) return;
  std::string refusedText;
  if (!Batch.RefusedFolder().empty()) {
    std::string folder = Batch.RefusedFolder();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    refusedText = "The pictures cannot be saved in the folder \u201C" + folder + "\u201D: " + Batch.Refusal() + ".";
    // The status line holds the whole text where it fits, the reason always.
    auto& status = Need<TvxLabel>("labelStatus");
    const std::u16string whole = Wide(refusedText);
    Say(GetLineWidth(status.Font(), whole) <= status.Width() ? whole
                                                             : Wide("The folder cannot be written: " + Batch.Refusal() + "."),
        TSaying::Outcome);
  } else if (Batch.Failures() > 0) {
    Say(Wide(std::to_string(Batch.Failures()) + (Batch.Failures() == 1 ? " image" : " images") +
             " could not be written, the first: " + Batch.FirstFailed()),
        TSaying::Outcome);
  } else if (Stopped || Closing) {
    Say(Wide("Stopped: " + std::to_string(Batch.Written()) + " of " + std::to_string(Batch.Total()) +
             (Batch.Total() == 1 ? " picture written." : " pictures written.")),
        TSaying::Passing);
  } else {
    Say(Wide("Finished: " + std::to_string(Batch.Written()) +
             (Batch.Written() == 1 ? " picture written." : " pictures written.")),
        TSaying::Passing);
  }
  if (Closing) {
    // The dialog goes: the window it exports from says what the batch came to.
    if (IExportHost* host = Host(); host && !Application().Terminated()) host->SayExportOutcome(Need<TvxLabel>("labelStatus").Text());
    return;
  }
  if (!refusedText.empty()) {
    MessageDlg(refusedText, mtError, TMsgDlgButtons{mbOK});
    if (!self) return;
  }
  if (!Stopped) btnCancelClick(this);
  if (!self) return;
  ShowView();
  RunPutOffLater();
}

void TfrmExport::ShowStopping() {
  if (!FBatch || !FLongWork || FLongWork->Kind() != TWork::Batch || FStoppingShown) return;
  FStoppingShown = true;
  const std::string last = FBatch->InHand();
  Say(last.empty() ? std::u16string(u"Stopping ...")
                   : FitName([](const std::u16string& Shown) { return u"Stopping after " + Shown + u" ..."; }, Wide(last)),
      TSaying::Progress);
}

void TfrmExport::SceneKeyDown(TPersistent*, uint16_t& Key, TShiftState) {
  // Before the scene makes it the modal result: a batch says at once that it stops.
  if (Key == plat::ui::keys::Escape && FLongWork && FLongWork->Kind() == TWork::Batch) {
    FLongWork->AskStop();
    ShowStopping();
  }
}

std::u16string TfrmExport::ProgressText(const std::string& FileName, int Number, int Total) {
  const std::u16string count = Wide(" (" + std::to_string(Number) + " of " + std::to_string(Total) + "), Esc stops");
  return FitName([&](const std::u16string& Shown) { return u"Processing " + Shown + u" image" + count; }, Wide(FileName));
}

std::u16string TfrmExport::FitName(const std::function<std::u16string(const std::u16string& Shown)>& Text,
                                   const std::u16string& FileName) const {
  auto& status = Need<TvxLabel>("labelStatus");
  std::u16string whole = Text(FileName);
  // A long name gives way in its middle: the rest of the text always shows.
  for (size_t keep = FileName.size(); keep > 8 && GetLineWidth(status.Font(), whole) > status.Width(); --keep)
    whole = Text(ElideMiddle(FileName, keep - 1));
  return whole;
}
