#include "ExportForm.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "MainForm.h"
#include "canvas/Canvas.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/AniIndicator.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageListBox.h"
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
#include "ui/Window.h"
#include "visual/Layout.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November",
                                                    "December"};
constexpr std::array<const char*, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
// The size boxes' and the format box's captions are at least this wide, and leave this much room after their text.
constexpr float CaptionWidth = 84;
constexpr float CaptionGap = 6;
// How long the batch waits for a picture to reach the card before rendering what it shows.
constexpr int PictureWaitMs = 60000;
// The options panel slides in and out over this many seconds.
constexpr float OptionsSlide = 0.6f;
// A save that takes longer than this shows the busy indicator.
constexpr auto BusyDelay = std::chrono::milliseconds(150);
// A save that takes longer than this says on the status line what it writes.
constexpr auto SayingAfter = std::chrono::seconds(1);
// The memory of the last render, save or batch is kept this long after it for the next, which often follows.
constexpr int KeepAfterWorkMs = 3000;

std::string Utf8(const std::u16string& Text) { return Utf16ToUtf8(Text); }
std::u16string Wide(const std::string& Text) { return Utf8ToUtf16(Text); }

std::string Digits(int Value, int Width) {
  std::string s = std::to_string(Value);
  if (int(s.size()) < Width) s.insert(0, size_t(Width - int(s.size())), '0');
  return s;
}

// Where the file-name part of a path starts.
size_t FileNameStart(const std::string& Name) {
  const size_t slash = Name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool CheckedOf(TComponent& Control) { return GetPropValue(Control, "IsChecked").AsBoolean(); }

// An entry of any kind (a dangling link too) takes the name. A name that cannot be looked up (too long, a folder
// that loops or may not be searched) is not taken but sets Error: nothing could be written there either.
bool NameTaken(const std::string& Name, std::error_code& Error) {
  const fs::file_status status = fs::symlink_status(Name, Error);
  if (status.type() == fs::file_type::not_found) {
    Error.clear();
    return false;
  }
  return !Error;
}

// Why no file can be written into Folder (made first when missing), in the system's words; empty when it takes
// files. An entry made and removed there tells what its permissions and its disk allow.
std::string FolderProblem(const std::string& Folder) {
  fs::path folder = Folder.empty() ? fs::path(".") : fs::path(Folder);
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.message();
  if (!fs::is_directory(folder, error)) return std::make_error_code(std::errc::not_a_directory).message();
  const fs::path probe = UniqueFileName((folder / ".lumitrope-write-test").string(), error);
  if (error) return error.message();
  if (!fs::create_directory(probe, error))
    return (error ? error : std::make_error_code(std::errc::file_exists)).message();
  fs::remove(probe, error);
  // Some disks take a folder entry and no data.
  const fs::space_info space = fs::space(folder, error);
  if (!error && space.available == 0) return std::make_error_code(std::errc::no_space_on_device).message();
  return {};
}

bool LocalModificationTime(const std::string& Path, std::tm& Time) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(Path, error);
  if (error) return false;
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
  return localtime_r(&t, &Time) != nullptr;
}

}  // namespace

std::string RemoveExtension(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  if (dot == std::string::npos || dot < FileNameStart(Name)) return Name;
  return Name.substr(0, dot);
}

std::string SanitizeFileName(const std::string& Text) {
  std::string out = Text;
  for (char& c : out)
    if (c == '"' || c == '\'' || c == ',' || c == '/' || c == '\\') c = '-';
  return out;
}

std::string FormatDateTime(const std::string& Pattern, const std::tm& Time) {
  std::string out;
  const int month = std::clamp(Time.tm_mon, 0, 11), weekday = std::clamp(Time.tm_wday, 0, 6);
  for (size_t i = 0; i < Pattern.size();) {
    const char letter = char(std::toupper(static_cast<unsigned char>(Pattern[i])));
    size_t run = 1;
    while (i + run < Pattern.size() && std::toupper(static_cast<unsigned char>(Pattern[i + run])) == letter) ++run;
    const int n = int(std::min<size_t>(run, 4));
    switch (letter) {
      case 'Y':
        out += n <= 2 ? Digits((Time.tm_year + 1900) % 100, 2) : Digits(Time.tm_year + 1900, 4);
        break;
      case 'M':
        out += n == 1   ? std::to_string(month + 1)
               : n == 2 ? Digits(month + 1, 2)
               : n == 3 ? std::string(MonthNames[size_t(month)]).substr(0, 3)
                        : std::string(MonthNames[size_t(month)]);
        break;
      case 'D':
        out += n == 1   ? std::to_string(Time.tm_mday)
               : n == 2 ? Digits(Time.tm_mday, 2)
               : n == 3 ? std::string(DayNames[size_t(weekday)]).substr(0, 3)
                        : std::string(DayNames[size_t(weekday)]);
        break;
      default: out.append(Pattern, i, run); break;
    }
    i += run;
  }
  return out;
}

std::string UniqueFileName(const std::string& Name, std::error_code& Error) {
  const std::string stem = RemoveExtension(Name);
  const std::string extension = Name.substr(stem.size());
  std::string candidate = Name;
  for (int k = 1; NameTaken(candidate, Error); ++k) candidate = stem + "-" + std::to_string(k) + extension;
  return Error ? std::string() : candidate;
}

std::string SingleSaveFileName(const std::string& Chosen, const std::string& Format) {
  const std::string format = LowerCase(Format);
  const std::string stem = RemoveExtension(Chosen);
  const std::string typed = stem.size() < Chosen.size() ? LowerCase(Chosen.substr(stem.size() + 1)) : std::string();
  // The names the codec writes in each format besides the format's own.
  struct TOtherName {
    const char* Format;
    const char* Extension;
  };
  static constexpr TOtherName OtherNames[] = {{"jpeg", "jpg"}, {"tiff", "tif"}};
  if (typed == format) return Chosen;
  for (const TOtherName& o : OtherNames)
    if (format == o.Format && typed == o.Extension) return Chosen;
  return stem + "." + format;
}

std::string BatchExtension(const std::string& Format) {
  if (Format == "JPEG") return ".jpg";
  std::string extension = "." + Format;
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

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
    : TForm(AOwner), FMain(dynamic_cast<TfrmMain*>(AOwner)), FPreview(std::make_unique<TvxBitmap>(1, 1)) {}

// A reduction of the output under way on a worker; the worker reads a copy sharing the output's pixels.
struct TfrmExport::TReduction {
  TvxBitmap Source{1, 1};
  TOutput Of;
  int32_t Width = 0, Height = 0;
  std::unique_ptr<TvxBitmap> Result = std::make_unique<TvxBitmap>(1, 1);
  std::atomic<bool> Done = false;
  std::thread Worker;
  ~TReduction() {
    if (Worker.joinable()) Worker.join();
  }
};

TfrmExport::~TfrmExport() {
  if (FPutOffIdle) plat::ui::RemoveIdle(FPutOffIdle);
  if (FOutputIdle) plat::ui::RemoveIdle(FOutputIdle);
  LetGo();
}

void TfrmExport::BeginWork() {
  ++FWorking;
  if (!FKeepMemory) FKeepMemory.emplace();
  if (FLetGoTimer) FLetGoTimer->SetEnabled(false);
}

void TfrmExport::EndWork() {
  if (--FWorking > 0) return;
  if (!FLetGoTimer) {
    FLetGoTimer = new TvxTimer(this);
    FLetGoTimer->SetInterval(KeepAfterWorkMs);
    FLetGoTimer->SetOnTimer(this, &TfrmExport::LetGoTimerTimer);
  }
  FLetGoTimer->SetEnabled(true);
}

void TfrmExport::LetGoTimerTimer(TPersistent*) {
  // A preview render holds the target: it goes at the next tick.
  if (FWorking > 0 || (FMain && FMain->RenderingPicture())) return;
  FLetGoTimer->SetEnabled(false);
  LetGo();
}

void TfrmExport::LetGo() {
  if (!FKeepMemory) return;
  // The target's textures first: the C library's freed memory goes back with the kept blocks.
  if (FMain && !FMain->RenderingPicture()) FMain->ReleaseRenderTarget();
  FKeepMemory.reset();
}


void TfrmExport::MissingComponent(std::string_view Name) {
  throw EComponentError("The export dialog's layout has no component \"" + std::string(Name) + "\"");
}

TfrmMain* TfrmExport::MainForm() const {
  if (!FMain) throw EComponentError("The export dialog has no main window to render");
  return FMain.Get();
}

TvxImageViewer& TfrmExport::Viewer() const { return Need<TvxImageViewer>("Preview"); }

int TfrmExport::PictureCount() const {
  auto* list = FMain ? FMain->Component<TvxImageListBox>("ImageList") : nullptr;
  return list ? list->Count() : 0;
}

void TfrmExport::FormCreate(TPersistent*) {
  auto& format = Need<TvxCompoundPopupBox>("popupExt");
  format.Items().Add(u"JP2");
  if (auto* skin = FMain ? FMain->Component<TvxResources>("skinResource") : nullptr)
    Need<TvxScene>("vxScene1").SetStyle(skin);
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
  fit(format.TextLabel());
  if (TvxLabel* label = format.TextLabel())
    Need<TvxVisualObject>("checkTransparent").Position().SetX(format.Position().X() + label->Width());
  const bool pictures = PictureCount() > 0;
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
}

TvxPoint TfrmExport::PreviewSize(int32_t AWidth, int32_t AHeight) {
  const TvxPoint room = Viewer().Room();
  const double fit = std::min({1.0, double(room.X) / std::max(AWidth, 1), double(room.Y) / std::max(AHeight, 1)});
  if (!(fit > 0)) return {float(AWidth), float(AHeight)};
  return {float(std::max(1, SaturatingRound<int32_t>(AWidth * fit))),
          float(std::max(1, SaturatingRound<int32_t>(AHeight * fit)))};
}

TfrmExport::TOutput TfrmExport::WantedOutput() const {
  TOutput output;
  output.Width = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberWidth").Value());
  output.Height = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberHeight").Value());
  output.Transparent = CheckedOf(Need<TComponent>("checkTransparent"));
  output.Card = FMain ? FMain->CardChanges() : 0;
  return output;
}

class TfrmExport::TLongWork {
 public:
  explicit TLongWork(TfrmExport& ADialog) : FDialog(&ADialog) {
    ADialog.BeginWork();
    ADialog.FCloseAsked = false;
    ADialog.FStopAsked = false;
    TfrmExport* dialog = &ADialog;
    ADialog.Window().SetOnCloseRequest([dialog] {
      dialog->FCloseAsked = true;
      dialog->Close();
    });
  }
  ~TLongWork() {
    TfrmExport* dialog = FDialog.Get();
    if (!dialog) return;
    dialog->Window().SetOnCloseRequest([dialog] { dialog->Close(); });
    dialog->EndWork();
  }
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;
  // A close was asked for: the dialog closes once the work has ended.
  bool Closing() const {
    const TfrmExport* dialog = FDialog.Get();
    return !dialog || dialog->FCloseAsked || Application().Terminated();
  }
  // Esc (or "Close" during a batch) stopped the work: the dialog stays, its result cleared.
  bool Stopped() {
    TfrmExport* dialog = FDialog.Get();
    if (!dialog || Closing()) return false;
    const bool stopped = dialog->ModalResult() != mrNone || dialog->FStopAsked;
    dialog->SetModalResult(mrNone);
    dialog->FStopAsked = false;
    return stopped;
  }

 private:
  TWeak<TfrmExport> FDialog;
};

void TfrmExport::UpdatePreview() {
  const TOutput output = WantedOutput();
  // What will be written, at a size the viewer shows whole: the output itself is rendered when the view or a save
  // needs its pixels.
  const TvxPoint shown = PreviewSize(output.Width, output.Height);
  MainForm()->RenderPicture(int32_t(shown.X), int32_t(shown.Y), *FPreview, output.Transparent);
  FShownWidth = output.Width;
  FShownHeight = output.Height;
  FPreviewOf = output;
  FPreviewOf.Card = FMain ? FMain->CardChanges() : 0;
  // The output of other boxes goes, with its reduction: their memory serves the next render.
  if (FOutput && !(FOutputOf == FPreviewOf)) FOutput.reset();
  if (FReduced && !(FReducedOf == FPreviewOf)) FReduced.reset();
  FOutputRefused = false;
  ShowView();
  RunPutOffLater();
}

void TfrmExport::RunPutOffLater() {
  // From the loop once the handler that ended the render is done, not from inside it.
  if (FPutOff.empty() || FPutOffIdle) return;
  const TWeak<TfrmExport> self(this);
  FPutOffIdle = plat::ui::InstallIdle([self] {
    if (TfrmExport* dialog = self.Get()) dialog->RunPutOff();
    return false;
  });
}

bool TfrmExport::PutOffWhileBusy(TPutOff Action) {
  if (!FSaving && !(FMain && FMain->RenderingPicture())) return false;
  // A second press of the same button before the first has run asks for nothing more.
  if (FPutOff.empty() || FPutOff.back() != Action) FPutOff.push_back(Action);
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
    if (FSaving || (FMain && FMain->RenderingPicture())) return;
    const TPutOff action = FPutOff.front();
    FPutOff.erase(FPutOff.begin());
    if (action == TPutOff::Save) btnSaveClick(this);
    if (action == TPutOff::Start && self) btnStartClick(this);
  }
}

void TfrmExport::ScheduleUpdate() {
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  busy.SetVisible(true);
  busy.SetEnabled(true);
  Need<TTimer>("UpdateTimer").SetEnabled(true);
}

void TfrmExport::UpdateTimerTimer(TPersistent*) {
  // A save or a batch under way renders and runs the event loop meanwhile: the preview waits for the next tick.
  if (FSaving || FBatchRunning || (FMain && FMain->RenderingPicture())) return;
  Need<TTimer>("UpdateTimer").SetEnabled(false);
  UpdatePreview();
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  if (FRenderingOutput) return;
  busy.SetEnabled(false);
  busy.SetVisible(false);
}

bool TfrmExport::ViewNeedsOutput() const {
  // More of the output's pixels across than the preview has: they are the output's own.
  return FPreviewOf.Width > 0 && double(FZoom) * FPreviewOf.Width > double(FPreview->Width()) + 0.5;
}

bool TfrmExport::ViewShowsOutput() const {
  return FOutput && Viewer().Bitmap().ConstBits() == FOutput->ConstBits() &&
         Viewer().Bitmap().Width() == FOutput->Width() && Viewer().Bitmap().Height() == FOutput->Height();
}

void TfrmExport::ShowView() {
  const TOutput& output = FPreviewOf;
  if (output.Width < 1 || output.Height < 1 || FPreview->Width() < 1) return;
  // Fitted, the view shows the preview as it was rendered to fit.
  if (FFitView) FZoom = float(FPreview->Width()) / float(output.Width);
  if (ViewNeedsOutput() && FOutput && FOutputOf == output && FZoom >= TvxImageViewer::ReducedBelow) {
    ShowInViewer(*FOutput, FZoom);
  } else if (ViewNeedsOutput() && FOutput && FOutputOf == output) {
    const int32_t width = std::max(1, SaturatingRound<int32_t>(FZoom * float(output.Width)));
    const int32_t height = std::max(1, SaturatingRound<int32_t>(FZoom * float(output.Height)));
    if (FReduced && FReducedOf == output && FReduced->Width() == width && FReduced->Height() == height) {
      ShowInViewer(*FReduced, FZoom * float(output.Width) / float(width));
    } else {
      ShowInViewer(*FPreview, FZoom * float(output.Width) / float(FPreview->Width()));
      StartReduction(width, height);
    }
  } else {
    ShowInViewer(*FPreview, FZoom * float(output.Width) / float(FPreview->Width()));
    if (ViewNeedsOutput() && !FOutputRefused && !FOutputIdle) {
      const TWeak<TfrmExport> self(this);
      FOutputIdle = plat::ui::InstallIdle([self] {
        if (TfrmExport* dialog = self.Get()) dialog->RenderOutputForView();
        return false;
      });
    }
  }
  // The track bar and its figure say how large the output shows; the track stops at its ends, the figure does not.
  FAdjustingZoom = true;
  Need<TvxTrackBar>("trackScale").SetValue(FZoom * 100);
  FAdjustingZoom = false;
  if (auto* label = Component<TvxValueLabel>("ValueLabel1")) label->SetValue(std::round(FZoom * 100));
}

void TfrmExport::StartReduction(int32_t AWidth, int32_t AHeight) {
  // One at a time: the one under way ends soon, and its timer starts the next the view asks for.
  if (FReduction || !FOutput) return;
  auto reduction = std::make_unique<TReduction>();
  reduction->Source.Assign(FOutput.get());  // shares the output's pixels
  reduction->Of = FOutputOf;
  reduction->Width = AWidth;
  reduction->Height = AHeight;
  TReduction& r = *reduction;
  try {
    r.Worker = std::thread([&r] {
      try {
        ReduceBitmap(r.Source, r.Width, r.Height, *r.Result);
      } catch (const std::exception&) {
        r.Result.reset();  // no memory for it: the view keeps the preview
      }
      r.Done = true;
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the view keeps the preview
  }
  FReduction = std::move(reduction);
  if (!FReductionTimer) {
    FReductionTimer = new TvxTimer(this);
    FReductionTimer->SetInterval(20);
    FReductionTimer->SetOnTimer(this, &TfrmExport::ReductionTimerTimer);
  }
  FReductionTimer->SetEnabled(true);
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  busy.SetVisible(true);
  busy.SetEnabled(true);
}

void TfrmExport::ReductionTimerTimer(TPersistent*) {
  if (!FReduction || !FReduction->Done) return;
  FReductionTimer->SetEnabled(false);
  if (FReduction->Worker.joinable()) FReduction->Worker.join();
  if (FReduction->Result) {
    FReduced = std::move(FReduction->Result);
    FReducedOf = FReduction->Of;
  }
  FReduction.reset();
  if (!FSaving && !FRenderingOutput && !Need<TTimer>("UpdateTimer").Enabled()) {
    auto& busy = Need<TvxAniIndicator>("UpdateAni");
    busy.SetEnabled(false);
    busy.SetVisible(false);
  }
  ShowView();
}

void TfrmExport::ShowInViewer(const TvxBitmap& APicture, float AScale) {
  auto& viewer = Viewer();
  const TvxBitmap& shown = viewer.Bitmap();
  if (shown.ConstBits() == APicture.ConstBits() && shown.Width() == APicture.Width() &&
      shown.Height() == APicture.Height()) {
    viewer.SetBitmapScale(AScale);
    return;
  }
  // The same place of the picture stays in the middle of the view as a picture of other pixels takes its place.
  const auto middle = [&viewer] {
    const TvxRect view = viewer.ViewportRect();
    const TvxPoint at = viewer.ViewportPosition();
    const TvxRect picture = viewer.PictureRect();
    const auto share = [](float Middle, float Low, float Size) {
      return Size > 0 ? std::clamp((Middle - Low) / Size, 0.0f, 1.0f) : 0.5f;
    };
    return TvxPoint{share(at.X + RectWidth(view) / 2, picture.Left, RectWidth(picture)),
                    share(at.Y + RectHeight(view) / 2, picture.Top, RectHeight(picture))};
  };
  const TvxPoint kept = middle();
  viewer.SetBitmap(APicture);  // shares its pixels
  viewer.SetBitmapScale(AScale);
  const TvxRect view = viewer.ViewportRect();
  const TvxRect picture = viewer.PictureRect();
  viewer.ScrollTo(picture.Left + kept.X * RectWidth(picture) - RectWidth(view) / 2,
                  picture.Top + kept.Y * RectHeight(picture) - RectHeight(view) / 2);
}

void TfrmExport::RenderOutputForView() {
  FOutputIdle = 0;
  const TOutput output = WantedOutput();
  // A preview of other boxes is due first, and shows the view again; so does whatever renders now, when it ends.
  if (ModalResult() != mrNone || !(output == FPreviewOf) || Need<TTimer>("UpdateTimer").Enabled() || FSaving ||
      FBatchRunning || FRenderingOutput || (FMain && FMain->RenderingPicture()) || !ViewNeedsOutput())
    return;
  if (!FOutput || !(FOutputOf == output)) {
    auto& busy = Need<TvxAniIndicator>("UpdateAni");
    busy.SetVisible(true);
    busy.SetEnabled(true);
    const TWeak<TfrmExport> self(this);
    TLongWork work(*this);
    FRenderingOutput = true;
    bool made = false;
    try {
      // Ended early too once the view needs it no more (Best Fit pressed meanwhile) or the boxes changed.
      made = RenderOutput(output, [&] { return StopAsked() || !ViewNeedsOutput() || !(WantedOutput() == output); });
    } catch (...) {
      if (self) FRenderingOutput = false;
      throw;
    }
    if (!self) return;
    FRenderingOutput = false;
    if (work.Closing()) return;
    if (work.Stopped()) FOutputRefused = true;
    if (!Need<TTimer>("UpdateTimer").Enabled()) {
      busy.SetEnabled(false);
      busy.SetVisible(false);
    }
    if (!made) {
      RunPutOffLater();
      return;
    }
  }
  ShowView();
  RunPutOffLater();
}

bool TfrmExport::RenderOutput(const TOutput& AOutput, const std::function<bool()>& AStop) {
  TfrmMain& main = *MainForm();
  const TWeak<TfrmExport> self(this);
  const TWeak<TfrmMain> mainAlive(&main);
  auto picture = std::make_unique<TvxBitmap>(1, 1);
  const bool rendered = main.RenderPictureAnew(AOutput.Width, AOutput.Height, *picture, AOutput.Transparent, AStop);
  if (!self || !rendered || !mainAlive) return false;
  FOutput = std::move(picture);
  FOutputOf = AOutput;
  // A picture that reached the card meanwhile is the one rendered.
  FOutputOf.Card = main.CardChanges();
  return true;
}

bool TfrmExport::StopAsked() const {
  return ModalResult() != mrNone || FStopAsked || Application().Terminated();
}

void TfrmExport::ShowStatus(const std::u16string& Text) {
  auto& status = Need<TvxLabel>("labelStatus");
  status.SetText(Text);
  status.SetVisible(true);
}

void TfrmExport::HideStatus() { Need<TvxLabel>("labelStatus").SetVisible(false); }


void TfrmExport::KeepProportion(bool FromWidth) {
  // The proportion of the size last rendered, which the preview shows reduced; before any render, the viewer's.
  const TvxBitmap& viewed = Viewer().Bitmap();
  const int32_t shownWidth = FShownWidth > 0 ? FShownWidth : viewed.Width();
  const int32_t shownHeight = FShownWidth > 0 ? FShownHeight : viewed.Height();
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
  if (FAdjustingZoom) return;
  FZoom = Need<TvxTrackBar>("trackScale").Value() / 100;
  FFitView = false;
  FOutputRefused = false;
  ShowView();
}

void TfrmExport::btnFitClick(TPersistent*) {
  FFitView = true;
  ShowView();
}

void TfrmExport::btnOriginalClick(TPersistent*) {
  FZoom = 1;
  FFitView = false;
  FOutputRefused = false;
  ShowView();
}

void TfrmExport::btnSaveClick(TPersistent*) {
  if (PutOffWhileBusy(TPutOff::Save)) return;
  auto& format = Need<TvxCompoundPopupBox>("popupExt");
  const std::string formatText =
      format.ItemIndex() >= 0 && format.ItemIndex() < format.Items().Count() ? Utf8(format.Items().Strings(format.ItemIndex()))
                                                                              : std::string("PNG");
  auto* dialog = new TSaveDialog(this);
  const TWeak<TSaveDialog> alive(dialog);
  struct TFreeDialog {
    const TWeak<TSaveDialog>& Dialog;
    ~TFreeDialog() {
      if (TSaveDialog* d = Dialog.Get()) d->Free();
    }
  } freeDialog{alive};
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  dialog->SetFilter("Images|" + (codec ? codec->GetFileTypes() : std::string("*")));
  dialog->SetOptions(TOpenOptions{ofOverwritePrompt});
  // In lower case, as the file the name becomes: a name given no extension is written as the chooser showed it.
  dialog->SetDefaultExt("." + LowerCase(formatText));
  if (!dialog->Execute() || !alive) return;
  const std::string chosen = dialog->FileName();
  const std::string written = SingleSaveFileName(chosen, formatText);
  // The chooser confirmed the name typed; the file really written is asked for here when it differs.
  // A name that cannot be looked up is not asked about: the write fails and says so.
  std::error_code lookup;
  if (written != chosen && NameTaken(written, lookup) &&
      MessageDlg("A file named \u201C" + written.substr(FileNameStart(written)) +
                     "\u201D already exists. Do you want to replace it?",
                 mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
    return;
  // A render or a save began while the chooser was open: this one waits for it.
  if (PutOffWhileBusy(TPutOff::Save)) return;
  if (!codec || RenderAndSave(*codec, written) == TSaved::Failed)
    MessageDlg("The picture could not be written to " + written + ".", mtError, TMsgDlgButtons{mbOK});
}

TfrmExport::TSaved TfrmExport::RenderAndSave(TvxFilter& Codec, const std::string& Name) {
  if (FSaving) return TSaved::Failed;
  // The sizes and the transparency as the boxes hold them now, whatever the preview shows yet.
  const TOutput output = WantedOutput();
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  const bool busyShown = busy.Visible();
  busy.SetVisible(true);
  busy.SetEnabled(true);
  const TWeak<TfrmExport> self(this);
  TLongWork work(*this);
  // The render and the write run the event loop while they take long: nothing else saves meanwhile, and no preview
  // replaces the picture. After a second the status line says what is being written.
  FSaving = true;
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  const std::u16string saying = Wide("Saving " + Name.substr(FileNameStart(Name)) + ", Esc stops");
  const auto stop = [&] {
    if (!self) return true;
    if (!said && std::chrono::steady_clock::now() - start >= SayingAfter) {
      said = true;
      ShowStatus(saying);
    }
    return StopAsked();
  };
  TSaved saved = TSaved::Failed;
  try {
    const bool have = (FOutput && FOutputOf == output) || RenderOutput(output, stop);
    if (have && self) {
      // Shares the output's pixels: the view may show another picture meanwhile, the writer keeps these.
      TvxBitmap picture(1, 1);
      picture.Assign(FOutput.get());
      const std::unique_ptr<TWrite> write = StartWrite(Codec, Name, picture);
      saved = FinishWrite(*write, stop) ? TSaved::Written : TSaved::Failed;
    }
  } catch (...) {
    if (self) {
      FSaving = false;
      HideStatus();
    }
    throw;
  }
  if (!self) return saved;
  FSaving = false;
  if (saved != TSaved::Written && !work.Closing() && work.Stopped()) saved = TSaved::Stopped;
  if (saved == TSaved::Stopped)
    ShowStatus(Wide("Stopped: " + Name.substr(FileNameStart(Name)) + " was not written."));
  else if (said)
    HideStatus();
  if (!busyShown && !Need<TTimer>("UpdateTimer").Enabled()) {
    busy.SetEnabled(false);
    busy.SetVisible(false);
  }
  if (work.Closing()) return saved == TSaved::Written ? saved : TSaved::Stopped;
  // The view may show the output now that there is one.
  ShowView();
  RunPutOffLater();
  return saved;
}

struct TfrmExport::TWrite {
  std::atomic<bool> Done = false;
  // Set, the writer writes nothing.
  std::atomic<bool> Stop = false;
  bool Written = false;
  std::exception_ptr Error;
  std::thread Worker;
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  bool BusyShown = false;
  // Whatever ends the wait, the worker is not left running with the picture it writes.
  ~TWrite() {
    if (Worker.joinable()) Worker.join();
  }
};

std::unique_ptr<TfrmExport::TWrite> TfrmExport::StartWrite(TvxFilter& Codec, const std::string& Name,
                                                           TvxBitmap& Picture) {
  auto write = std::make_unique<TWrite>();
  write->BusyShown = Need<TvxAniIndicator>("UpdateAni").Visible();
  FSaving = true;
  TWrite& w = *write;
  const auto save = [&w, &Codec, &Picture, Name] {
    try {
      w.Written = Codec.SaveToFileUnlessStopped(Name, Picture, "", w.Stop);
    } catch (...) {
      w.Error = std::current_exception();
    }
    w.Done = true;
  };
  try {
    w.Worker = std::thread(save);
  } catch (const std::system_error&) {
    save();  // no thread to be had: written here rather than never
  }
  return write;
}

bool TfrmExport::FinishWrite(TWrite& Write, const std::function<bool()>& AStop) {
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  const TWeak<TfrmExport> self(this);
  while (!Write.Done) {
    if (self && !busy.Visible() && std::chrono::steady_clock::now() - Write.Start > BusyDelay) {
      busy.SetVisible(true);
      busy.SetEnabled(true);
    }
    if (!plat::ui::IterateMainLoop(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Write.Stop && AStop && AStop()) Write.Stop = true;
  }
  if (Write.Worker.joinable()) Write.Worker.join();
  if (self) {
    FSaving = false;
    // A render asked for meanwhile keeps the indicator until it is done.
    if (!Write.BusyShown && !Need<TTimer>("UpdateTimer").Enabled()) {
      busy.SetEnabled(false);
      busy.SetVisible(false);
    }
  }
  if (Write.Error) std::rethrow_exception(Write.Error);
  return Write.Written;
}

void TfrmExport::SetOptionsShown(bool Value) {
  for (const char* name : {"ToolBar1", "StatusBar1", "Preview"}) Need<TvxVisualObject>(name).SetEnabled(!Value);
}

void TfrmExport::btnBatchClick(TPersistent*) {
  if (FSaving) return;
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
  if (FBatchRunning) {
    FStopAsked = true;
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
  const TWeak<TSelectDirectoryDialog> alive(dialog);
  const bool chosen = dialog->Execute() && alive;
  std::string folder = chosen ? alive->FileName() : std::string();
  if (alive) alive->Free();
  if (!chosen) return;
  if (folder.empty() || folder.back() != '/') folder += '/';
  Need<TvxTextBox>("textDestFolder").SetText(Wide(folder));
}

// What a batch works from (the settings and the list as they are when it starts: the list may change while it
// runs, and no file may then hold another picture) and how far it has come.
struct TfrmExport::TBatch {
  bool ToFolder = false;
  bool ByIndex = false;
  bool ByName = false;
  std::string Dest, Prefix, Suffix, Extension, Pattern;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Transparent = false;
  struct TSource {
    TWeak<TvxListBoxItem> Item;
    std::string Path;
    std::string Crop;
  };
  std::vector<TSource> Sources;
  TWeak<TvxListBoxItem> SelectedBefore;
  TWeak<TvxImageListBox> List;
  TWeak<TfrmMain> Main;
  std::unique_ptr<TvxFilter> Codec;
  // Folders that take no file fail every picture bound for them: those are not rendered, and the first such folder
  // is named with the system's reason. The last folder that took one is not probed again.
  std::set<std::string> Refused;
  std::string RefusedFolder, Refusal, Writable;
  std::string FirstFailed;
  int Done = 0;
  // A picture is written while the next is shown and rendered; at most one is being written, and its outcome is
  // taken before anything else of the batch can fail or end it, so failures are met in the list's order.
  struct TPending {
    std::unique_ptr<TvxBitmap> Picture;
    std::unique_ptr<TWrite> Write;
    std::string Name;
    int Index = -1;
  } Pending;

  int Total() const { return int(Sources.size()); }
  bool Refuses(const std::string& Folder) {
    if (Refused.count(Folder)) return true;
    if (Folder == Writable) return false;
    const std::string why = FolderProblem(Folder);
    if (why.empty()) {
      Writable = Folder;
      return false;
    }
    Refused.insert(Folder);
    if (RefusedFolder.empty()) {
      RefusedFolder = Folder.empty() ? "." : Folder;
      Refusal = why;
    }
    return true;
  }
};

bool TfrmExport::BatchSettingsMissing(bool ToFolder, const std::string& Dest, bool ByName, const std::string& Prefix,
                                      const std::string& Suffix) {
  if (ToFolder && Dest.empty()) {
    MessageDlg("Please select destination folder.", mtInformation, TMsgDlgButtons{mbOK});
    return true;
  }
  if (!ToFolder && Prefix.empty() && Suffix.empty() && ByName) {
    MessageDlg("Please type prefix or suffix.", mtInformation, TMsgDlgButtons{mbOK});
    return true;
  }
  return false;
}

void TfrmExport::btnStartClick(TPersistent*) {
  if (FBatchRunning || PutOffWhileBusy(TPutOff::Start)) return;
  TBatch batch;
  batch.ToFolder = CheckedOf(Need<TComponent>("checkDestFolder"));
  batch.Dest = Utf8(Need<TvxTextBox>("textDestFolder").Text());
  batch.Prefix = Utf8(Need<TvxCompoundTextBox>("textPrefix").GetData().AsWideString());
  batch.Suffix = Utf8(Need<TvxCompoundTextBox>("textSuffix").GetData().AsWideString());
  batch.ByIndex = CheckedOf(Need<TComponent>("autoRenameIndex"));
  batch.ByName = CheckedOf(Need<TComponent>("autoRenameOriginal"));
  if (BatchSettingsMissing(batch.ToFolder, batch.Dest, batch.ByName, batch.Prefix, batch.Suffix)) return;
  TfrmMain& main = *MainForm();
  auto* list = main.Component<TvxImageListBox>("ImageList");
  batch.Extension = BatchExtension(Utf8(Need<TvxPopupBox>("listFormat").Text()));
  batch.Pattern = Utf8(Need<TvxPopupBox>("dateFormat").Text());
  const TOutput output = WantedOutput();
  batch.Width = output.Width;
  batch.Height = output.Height;
  batch.Transparent = output.Transparent;
  for (int i = 0; list && i < list->Count(); ++i)
    if (TvxListBoxItem* item = list->ItemByIndex(i))
      batch.Sources.push_back({TWeak<TvxListBoxItem>(item), item->TagString(), item->BindingName()});
  batch.SelectedBefore.Reset(list ? list->Selected() : nullptr);
  batch.List.Reset(list);
  batch.Main.Reset(&main);
  batch.Codec = CreateDefaultFilter();
  if (!batch.Dest.empty() && batch.Dest.back() != '/') batch.Dest += '/';

  // The panel's settings and everything behind it rest while the batch runs; its "Close" stops the batch.
  std::vector<std::pair<TvxVisualObject*, bool>> resting;
  for (const char* name : {"ToolBar1", "StatusBar1", "Preview", "GroupBox1", "GroupBox2", "GroupBox3", "btnStart"}) {
    auto& control = Need<TvxVisualObject>(name);
    resting.emplace_back(&control, control.Enabled());
    control.SetEnabled(false);
  }
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  busy.SetVisible(true);
  busy.SetEnabled(true);
  Need<TvxLabel>("labelStatus").SetVisible(true);
  FBatchRunning = true;
  FBatchFailures = 0;
  FBatchWritten = 0;
  const TWeak<TfrmExport> self(this);
  TLongWork work(*this);
  for (int i = 0; i < batch.Total() && self && batch.List && batch.Main && !StopAsked(); ++i)
    if (!BatchPicture(batch, i)) break;
  if (self) SettleBatchWrite(batch);
  if (!self) return;
  for (const auto& [control, enabled] : resting) control->SetEnabled(enabled);
  FBatchRunning = false;
  const bool closing = work.Closing();
  const bool stopped = work.Stopped();
  EndBatch(batch, closing, stopped);
}

std::string TfrmExport::BatchFileName(TBatch& Batch, int Index, std::error_code& Lookup) {
  const std::string& path = Batch.Sources[size_t(Index)].Path;
  std::string base;
  if (Batch.ByName) {
    base = RemoveExtension(path.substr(FileNameStart(path)));
  } else if (Batch.ByIndex) {
    base = std::to_string(Index);
  } else {
    std::tm time{};
    if (LocalModificationTime(path, time)) base = SanitizeFileName(FormatDateTime(Batch.Pattern, time));
  }
  const std::string wanted = Batch.Dest + Batch.Prefix + base + Batch.Suffix + Batch.Extension;
  std::string name = UniqueFileName(wanted, Lookup);
  // The picture being written has no file of its name yet: a name that comes out the same waits for it.
  if (!Lookup && Batch.Pending.Write && name == Batch.Pending.Name) {
    if (SettleBatchWrite(Batch)) return {};
    name = UniqueFileName(wanted, Lookup);
  }
  return Lookup ? wanted : name;
}

bool TfrmExport::BatchPicture(TBatch& Batch, int Index) {
  const TBatch::TSource& source = Batch.Sources[size_t(Index)];
  Batch.Done = Index;
  const std::string& path = source.Path;
  if (!Batch.ToFolder) Batch.Dest = path.substr(0, FileNameStart(path));
  // Into one folder, no later picture escapes a refusal.
  if (Batch.Refuses(Batch.Dest)) {
    if (SettleBatchWrite(Batch)) return false;
    FBatchFailures += Batch.ToFolder ? Batch.Total() - Index : 1;
    return !Batch.ToFolder;
  }
  std::error_code lookup;
  const std::string name = BatchFileName(Batch, Index, lookup);
  if (name.empty()) return false;  // the batch ended on the write it waited for
  if (lookup) return !(SettleBatchWrite(Batch) || BatchFailed(Batch, name, Index));
  const TWeak<TfrmExport> self(this);
  Need<TvxLabel>("labelStatus").SetText(ProgressText(name.substr(FileNameStart(name)), Index + 1, Batch.Total()));
  Application().ProcessMessages();
  if (!self || !Batch.List || !Batch.Main || StopAsked()) return false;
  TfrmMain& main = *Batch.Main.Get();
  // A picture that left the list is not exported: nothing shows it any more.
  const int at = source.Item ? Batch.List->IndexOf(source.Item.Get()) : -1;
  if (at < 0) return !(SettleBatchWrite(Batch) || BatchFailed(Batch, path, Index));
  Batch.List->SetItemIndex(at);
  Application().ProcessMessages();
  if (!self || !Batch.List || !Batch.Main) return false;
  // The card takes the picture once it is decoded, off the main thread: rendering before would export the last.
  main.WaitForPictures(PictureWaitMs);
  if (!self || !Batch.List || !Batch.Main || StopAsked()) return false;
  // The next picture is decoded while this one renders.
  if (Index + 1 < Batch.Total())
    main.PrefetchPicture(Batch.Sources[size_t(Index) + 1].Path, Batch.Sources[size_t(Index) + 1].Crop);
  // The card shows the source's picture, as it did when its render started. (Its crop is the item's own: a crop
  // window shown for it gives an uncropped picture its whole area as crop, and a crop made there shows on the card.)
  const auto shows = [&] {
    return Batch.List && source.Item && Batch.List->Selected() == source.Item.Get() &&
           main.CardPicture().FileName == source.Path;
  };
  // Each picture is rendered anew: one with nothing visible must not carry the previous picture's pixels.
  auto picture = std::make_unique<TvxBitmap>(1, 1);
  const uint64_t changes = main.CardChanges();
  const bool rendered = shows() && main.RenderPictureAnew(Batch.Width, Batch.Height, *picture, Batch.Transparent);
  if (SettleBatchWrite(Batch) || !self || !Batch.Main) return false;
  // The list changed under the render (the card shows another picture, or none): that file is not written.
  if (!rendered || changes != main.CardChanges() || !shows() || !Batch.Codec) return !BatchFailed(Batch, name, Index);
  Batch.Pending.Write = StartWrite(*Batch.Codec, name, *picture);
  Batch.Pending.Picture = std::move(picture);
  Batch.Pending.Name = name;
  Batch.Pending.Index = Index;
  Batch.Done = Index + 1;
  return true;
}

bool TfrmExport::SettleBatchWrite(TBatch& Batch) {
  if (!Batch.Pending.Write) return false;
  const TWeak<TfrmExport> self(this);
  const bool written = FinishWrite(*Batch.Pending.Write);
  Batch.Pending.Write.reset();
  Batch.Pending.Picture.reset();
  if (written && self) ++FBatchWritten;
  return !written && BatchFailed(Batch, Batch.Pending.Name, Batch.Pending.Index);
}

bool TfrmExport::BatchFailed(TBatch& Batch, const std::string& Name, int Index) {
  if (FBatchFailures++ == 0) Batch.FirstFailed = Name;
  // The folder may have failed meanwhile (removed, made read-only, filled up); into one folder, no later picture
  // escapes that.
  Batch.Writable.clear();
  if (Batch.Refuses(Batch.Dest) && Batch.ToFolder) {
    FBatchFailures += Batch.Total() - Index - 1;
    return true;
  }
  return false;
}

void TfrmExport::EndBatch(TBatch& Batch, bool Closing, bool Stopped) {
  const TWeak<TfrmExport> self(this);
  auto& status = Need<TvxLabel>("labelStatus");
  // The picture chosen before the batch is shown again.
  if (Batch.List && Batch.SelectedBefore) {
    const int index = Batch.List->IndexOf(Batch.SelectedBefore.Get());
    if (index >= 0 && index != Batch.List->ItemIndex()) Batch.List->SetItemIndex(index);
  }
  if (!self) return;
  std::string refusedText;
  if (!Batch.RefusedFolder.empty()) {
    std::string folder = Batch.RefusedFolder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    refusedText = "The pictures cannot be saved in the folder \u201C" + folder + "\u201D: " + Batch.Refusal + ".";
    // The status line holds the whole text where it fits, the reason always.
    const std::u16string whole = Wide(refusedText);
    status.SetText(GetLineWidth(status.Font(), whole) <= status.Width()
                       ? whole
                       : Wide("The folder cannot be written: " + Batch.Refusal + "."));
  } else if (FBatchFailures > 0) {
    status.SetText(Wide(std::to_string(FBatchFailures) + (FBatchFailures == 1 ? " image" : " images") +
                        " could not be written, the first: " + Batch.FirstFailed));
  } else if (Stopped) {
    status.SetText(Wide("Stopped after " + std::to_string(Batch.Done) + " of " + std::to_string(Batch.Total()) +
                        (Batch.Total() == 1 ? " picture." : " pictures.")));
  } else {
    status.SetVisible(false);
  }
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  busy.SetEnabled(false);
  busy.SetVisible(false);
  if (Closing) return;
  if (!refusedText.empty()) {
    MessageDlg(refusedText, mtError, TMsgDlgButtons{mbOK});
    if (!self) return;
  }
  if (!Stopped) btnCancelClick(this);
  if (!self) return;
  ShowView();
  RunPutOffLater();
}

std::u16string ElideMiddle(const std::u16string& Text, size_t Keep) {
  // Whole characters: a surrogate pair (an emoji) is kept or dropped whole.
  std::vector<size_t> starts;
  for (size_t i = 0; i < Text.size(); ++i)
    if (!(Text[i] >= 0xDC00 && Text[i] <= 0xDFFF && i > 0 && Text[i - 1] >= 0xD800 && Text[i - 1] <= 0xDBFF))
      starts.push_back(i);
  if (starts.size() <= Keep) return Text;
  const size_t head = (Keep + 1) / 2, tail = Keep - head;
  const size_t headEnd = starts[head];
  const size_t tailStart = starts[starts.size() - tail];
  return Text.substr(0, headEnd) + u"\u2026" + Text.substr(tailStart);
}

std::u16string TfrmExport::ProgressText(const std::string& FileName, int Number, int Total) {
  auto& status = Need<TvxLabel>("labelStatus");
  const std::u16string count = Wide(" (" + std::to_string(Number) + " of " + std::to_string(Total) + "), Esc stops");
  const auto text = [&](const std::u16string& Name) { return u"Processing " + Name + u" image" + count; };
  const std::u16string name = Wide(FileName);
  std::u16string whole = text(name);
  // A long name gives way in its middle: the count and how to stop always show.
  for (size_t keep = name.size(); keep > 8 && GetLineWidth(status.Font(), whole) > status.Width(); --keep)
    whole = text(ElideMiddle(name, keep - 1));
  return whole;
}
