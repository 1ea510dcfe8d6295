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

TfrmExport::TfrmExport(TComponent* AOwner) : TForm(AOwner), FMain(dynamic_cast<TfrmMain*>(AOwner)) {}

TfrmExport::~TfrmExport() {
  if (FPutOffIdle) plat::ui::RemoveIdle(FPutOffIdle);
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

void TfrmExport::UpdatePreview() {
  auto& viewer = Viewer();
  const int32_t width = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberWidth").Value());
  const int32_t height = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberHeight").Value());
  // What will be written, at a size the viewer shows whole: the picture itself is rendered once, when saved.
  const TvxPoint shown = PreviewSize(width, height);
  MainForm()->RenderPicture(int32_t(shown.X), int32_t(shown.Y), viewer.Bitmap(),
                            CheckedOf(Need<TComponent>("checkTransparent")));
  FShownWidth = width;
  FShownHeight = height;
  viewer.Realign();
  viewer.Repaint();
  // From the loop once this handler is done, not from inside it.
  if (FPutOff != TPutOff::None && !FPutOffIdle) {
    const TWeak<TfrmExport> self(this);
    FPutOffIdle = plat::ui::InstallIdle([self] {
      if (TfrmExport* dialog = self.Get()) dialog->RunPutOff();
      return false;
    });
  }
}

bool TfrmExport::PutOffWhileRendering(TPutOff Action) {
  if (!FMain || !FMain->RenderingPicture()) return false;
  FPutOff = Action;
  return true;
}

void TfrmExport::RunPutOff() {
  FPutOffIdle = 0;
  const TPutOff action = std::exchange(FPutOff, TPutOff::None);
  // Closed meanwhile: the press goes with the dialog.
  if (ModalResult() != mrNone || !Visible()) return;
  if (action == TPutOff::Save) btnSaveClick(this);
  if (action == TPutOff::Start) btnStartClick(this);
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
  busy.SetEnabled(false);
  busy.SetVisible(false);
}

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
  const float value = Need<TvxTrackBar>("trackScale").Value();
  Viewer().SetBitmapScale(value / 100);
  if (auto* label = Component<TvxValueLabel>("ValueLabel1")) label->SetValue(value);
}

void TfrmExport::btnFitClick(TPersistent*) {
  Viewer().BestFit();
  Need<TvxTrackBar>("trackScale").SetValue(Viewer().BitmapScale() * 100);
}

void TfrmExport::btnOriginalClick(TPersistent*) {
  Viewer().SetBitmapScale(1);
  Need<TvxTrackBar>("trackScale").SetValue(100);
}

void TfrmExport::btnSaveClick(TPersistent*) {
  if (FSaving || PutOffWhileRendering(TPutOff::Save)) return;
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
  if (!codec || !RenderAndSave(*codec, written))
    MessageDlg("The picture could not be written to " + written + ".", mtError, TMsgDlgButtons{mbOK});
}

bool TfrmExport::RenderAndSave(TvxFilter& Codec, const std::string& Name) {
  if (FSaving) return false;
  // The sizes and the transparency as the boxes hold them now, whatever the preview shows yet.
  const int32_t width = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberWidth").Value());
  const int32_t height = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberHeight").Value());
  const bool transparent = CheckedOf(Need<TComponent>("checkTransparent"));
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  const bool busyShown = busy.Visible();
  busy.SetVisible(true);
  busy.SetEnabled(true);
  const TWeak<TfrmExport> self(this);
  TfrmMain& main = *MainForm();
  const TWeak<TfrmMain> mainAlive(&main);
  // The render runs the event loop while it takes long: nothing else saves meanwhile, and no preview replaces it.
  FSaving = true;
  auto picture = std::make_unique<TvxBitmap>(1, 1);
  bool rendered = false;
  try {
    rendered = main.RenderPictureAnew(width, height, *picture, transparent);
  } catch (...) {
    if (self) FSaving = false;
    throw;
  }
  // A large render leaves a target as large, which the preview does not need.
  if (mainAlive) main.ReleaseRenderTarget();
  if (!self) return false;
  FSaving = false;
  if (!busyShown && !Need<TTimer>("UpdateTimer").Enabled()) {
    busy.SetEnabled(false);
    busy.SetVisible(false);
  }
  return rendered && SaveAnswering(Codec, Name, *picture);
}

struct TfrmExport::TWrite {
  std::atomic<bool> Done = false;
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
      w.Written = Codec.SaveToFile(Name, Picture, "");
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

bool TfrmExport::FinishWrite(TWrite& Write) {
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  const TWeak<TfrmExport> self(this);
  while (!Write.Done) {
    if (self && !busy.Visible() && std::chrono::steady_clock::now() - Write.Start > BusyDelay) {
      busy.SetVisible(true);
      busy.SetEnabled(true);
    }
    if (!plat::ui::IterateMainLoop(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

bool TfrmExport::SaveAnswering(TvxFilter& Codec, const std::string& Name, TvxBitmap& Picture) {
  if (FSaving) return false;
  return FinishWrite(*StartWrite(Codec, Name, Picture));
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

void TfrmExport::btnStartClick(TPersistent*) {
  if (FBatchRunning || FSaving || PutOffWhileRendering(TPutOff::Start)) return;
  const bool toFolder = CheckedOf(Need<TComponent>("checkDestFolder"));
  std::string dest = Utf8(Need<TvxTextBox>("textDestFolder").Text());
  const std::string prefix = Utf8(Need<TvxCompoundTextBox>("textPrefix").GetData().AsWideString());
  const std::string suffix = Utf8(Need<TvxCompoundTextBox>("textSuffix").GetData().AsWideString());
  const bool byIndex = CheckedOf(Need<TComponent>("autoRenameIndex"));
  const bool byName = CheckedOf(Need<TComponent>("autoRenameOriginal"));
  if (toFolder && dest.empty()) {
    MessageDlg("Please select destination folder.", mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  if (!toFolder && prefix.empty() && suffix.empty() && byName) {
    MessageDlg("Please type prefix or suffix.", mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  TfrmMain& main = *MainForm();
  auto* list = main.Component<TvxImageListBox>("ImageList");
  auto& root = Need<TvxVisualObject>("Root1");
  auto& busy = Need<TvxAniIndicator>("UpdateAni");
  auto& status = Need<TvxLabel>("labelStatus");
  auto& listFormat = Need<TvxPopupBox>("listFormat");
  const std::string extension = BatchExtension(Utf8(listFormat.Text()));
  const std::string pattern = Utf8(Need<TvxPopupBox>("dateFormat").Text());
  const int32_t width = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberWidth").Value());
  const int32_t height = SaturatingTrunc<int32_t>(Need<TvxCompoundNumberBox>("numberHeight").Value());
  const bool transparent = CheckedOf(Need<TComponent>("checkTransparent"));

  // The pictures as the list holds them when the batch starts: the list may change while the batch runs (a
  // handler, a drop), and no file may then hold another picture.
  struct TSource {
    TWeak<TvxListBoxItem> Item;
    std::string Path;
    std::string Crop;
  };
  std::vector<TSource> sources;
  for (int i = 0; list && i < list->Count(); ++i)
    if (TvxListBoxItem* item = list->ItemByIndex(i)) sources.push_back({TWeak<TvxListBoxItem>(item), item->TagString(), item->BindingName()});
  const int total = int(sources.size());
  const TWeak<TvxListBoxItem> selectedBefore(list ? list->Selected() : nullptr);

  root.SetEnabled(false);
  busy.SetVisible(true);
  busy.SetEnabled(true);
  status.SetVisible(true);
  FBatchRunning = true;
  FBatchFailures = 0;
  FBatchWritten = 0;
  FCloseAsked = false;
  std::string firstFailed;
  if (!dest.empty() && dest.back() != '/') dest += '/';
  // A close asked for from the title bar ends the batch after the picture in hand and then the dialog; Esc ends
  // the batch alone.
  Window().SetOnCloseRequest([this] {
    FCloseAsked = true;
    Close();
  });
  // A folder that takes no file fails every picture bound for it: those are not rendered, and the first such folder
  // is named with the system's reason.
  std::set<std::string> refused;
  std::string refusedFolder, refusal, writable;
  const auto refuses = [&](const std::string& Folder) {
    if (refused.count(Folder)) return true;
    if (Folder == writable) return false;
    const std::string why = FolderProblem(Folder);
    if (why.empty()) {
      writable = Folder;
      return false;
    }
    refused.insert(Folder);
    if (refusedFolder.empty()) {
      refusedFolder = Folder.empty() ? "." : Folder;
      refusal = why;
    }
    return true;
  };

  const TWeak<TfrmExport> self(this);
  const TWeak<TvxImageListBox> liveList(list);
  const TWeak<TfrmMain> liveMain(&main);
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  // A picture that cannot be written: counted, and the first named for the user to look at. The folder may have
  // failed meanwhile (removed, made read-only, filled up); into one folder, no later picture escapes that. True
  // when the batch ends there.
  const auto failed = [&](const std::string& Name, int Index) {
    if (!self) return true;
    if (FBatchFailures++ == 0) firstFailed = Name;
    writable.clear();
    if (refuses(dest) && toFolder) {
      FBatchFailures += total - Index - 1;
      return true;
    }
    return false;
  };
  // Events keep coming between the pictures; a close asked for meanwhile (Esc, the window's close button, the main
  // window's) ends the batch there.
  const auto goOn = [&] {
    return self && liveList && liveMain && ModalResult() == mrNone && !Application().Terminated();
  };
  // The card shows Source's picture, as it did when its render started. (Its crop is the item's own: a crop window
  // shown for it gives an uncropped picture its whole area as crop, and a crop made there shows on the card.)
  const auto shows = [&](const TSource& Source) {
    return liveList && Source.Item && liveList->Selected() == Source.Item.Get() &&
           main.CardPicture().FileName == Source.Path;
  };
  // A picture is written while the next is shown and rendered; at most one is being written, and its outcome is
  // taken before anything else of the batch can fail or end it, so failures are met in the list's order.
  struct TPending {
    std::unique_ptr<TvxBitmap> Picture;
    std::unique_ptr<TWrite> Write;
    std::string Name;
    int Index = -1;
  } pending;
  // True when the batch ends on the pending picture's failure.
  const auto settle = [&] {
    if (!pending.Write) return false;
    const bool written = FinishWrite(*pending.Write);
    pending.Write.reset();
    pending.Picture.reset();
    if (written && self) ++FBatchWritten;
    return !written && failed(pending.Name, pending.Index);
  };
  int done = 0;
  for (int i = 0; i < total && goOn(); ++i) {
    const TSource& source = sources[size_t(i)];
    done = i;
    const std::string& path = source.Path;
    if (!toFolder) dest = path.substr(0, FileNameStart(path));
    // Into one folder, no later picture escapes a refusal.
    if (refuses(dest)) {
      if (settle()) break;
      FBatchFailures += toFolder ? total - i : 1;
      if (toFolder) break;
      continue;
    }
    std::string base;
    if (byName) {
      base = RemoveExtension(path.substr(FileNameStart(path)));
    } else if (byIndex) {
      base = std::to_string(i);
    } else {
      std::tm time{};
      if (LocalModificationTime(path, time)) base = SanitizeFileName(FormatDateTime(pattern, time));
    }
    const std::string wanted = dest + prefix + base + suffix + extension;
    std::error_code lookup;
    std::string name = UniqueFileName(wanted, lookup);
    // The picture being written has no file of its name yet: a name that comes out the same waits for it.
    if (!lookup && pending.Write && name == pending.Name) {
      if (settle()) break;
      name = UniqueFileName(wanted, lookup);
    }
    if (lookup) {
      if (settle() || failed(wanted, i)) break;
      continue;
    }
    status.SetText(ProgressText(name.substr(FileNameStart(name)), i + 1, total));
    Application().ProcessMessages();
    if (!goOn()) break;
    // A picture that left the list is not exported: nothing shows it any more.
    const int index = source.Item ? liveList->IndexOf(source.Item.Get()) : -1;
    if (index < 0) {
      if (settle() || failed(path, i)) break;
      continue;
    }
    liveList->SetItemIndex(index);
    Application().ProcessMessages();
    // The card takes the picture once it is decoded, off the main thread: rendering before would export the last.
    main.WaitForPictures(PictureWaitMs);
    if (!goOn()) break;
    // The next picture is decoded while this one renders.
    if (i + 1 < total) main.PrefetchPicture(sources[size_t(i) + 1].Path, sources[size_t(i) + 1].Crop);
    // Each picture is rendered anew: one with nothing visible must not carry the previous picture's pixels.
    auto picture = std::make_unique<TvxBitmap>(1, 1);
    const uint64_t changes = main.CardChanges();
    const bool ready = shows(source);
    const bool rendered = ready && main.RenderPictureAnew(width, height, *picture, transparent);
    if (settle()) break;
    if (!self || !liveMain) break;
    // The list changed under the render (the card shows another picture, or none): that file is not written.
    if (!rendered || changes != main.CardChanges() || !shows(source) || !codec) {
      if (failed(name, i)) break;
      continue;
    }
    pending.Write = StartWrite(*codec, name, *picture);
    pending.Picture = std::move(picture);
    pending.Name = name;
    pending.Index = i;
    done = i + 1;
  }
  if (self) settle();
  if (!self) return;
  Window().SetOnCloseRequest([this] { Close(); });
  FBatchRunning = false;
  const bool closing = FCloseAsked || Application().Terminated();
  // Esc stopped the batch: the dialog stays, saying how far it went.
  const bool stopped = ModalResult() != mrNone && !closing;
  if (stopped) SetModalResult(mrNone);
  // The picture chosen before the batch is shown again.
  if (liveList && selectedBefore) {
    const int index = liveList->IndexOf(selectedBefore.Get());
    if (index >= 0 && index != liveList->ItemIndex()) liveList->SetItemIndex(index);
  }
  if (!self) return;
  std::string refusedText;
  if (!refusedFolder.empty()) {
    std::string folder = refusedFolder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    refusedText = "The pictures cannot be saved in the folder \u201C" + folder + "\u201D: " + refusal + ".";
    // The status line holds the whole text where it fits, the reason always.
    const std::u16string whole = Wide(refusedText);
    status.SetText(GetLineWidth(status.Font(), whole) <= status.Width()
                       ? whole
                       : Wide("The folder cannot be written: " + refusal + "."));
  } else if (FBatchFailures > 0) {
    status.SetText(Wide(std::to_string(FBatchFailures) + (FBatchFailures == 1 ? " image" : " images") +
                        " could not be written, the first: " + firstFailed));
  } else if (stopped) {
    status.SetText(Wide("Stopped after " + std::to_string(done) + " of " + std::to_string(total) +
                        (total == 1 ? " picture." : " pictures.")));
  } else {
    status.SetVisible(false);
  }
  busy.SetEnabled(false);
  busy.SetVisible(false);
  root.SetEnabled(true);
  if (closing) return;
  if (!refusedText.empty()) {
    MessageDlg(refusedText, mtError, TMsgDlgButtons{mbOK});
    if (!self) return;
  }
  if (!stopped) btnCancelClick(this);
}

std::u16string TfrmExport::ProgressText(const std::string& FileName, int Number, int Total) {
  auto& status = Need<TvxLabel>("labelStatus");
  const std::string count = " (" + std::to_string(Number) + " of " + std::to_string(Total) + "), Esc stops";
  const auto text = [&](const std::string& Name) { return Wide("Processing " + Name + " image" + count); };
  std::u16string whole = text(FileName);
  // A long name gives way in its middle: the count and how to stop always show.
  std::u16string name = Wide(FileName);
  while (name.size() > 8 && GetLineWidth(status.Font(), whole) > status.Width()) {
    name.erase(name.size() / 2 - 1, 2);
    const size_t middle = name.size() / 2;
    std::u16string shown = name.substr(0, middle) + u"\u2026" + name.substr(middle);
    whole = text(Utf8(shown));
  }
  return whole;
}
