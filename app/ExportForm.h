#pragma once
// The export dialog: the decorated card rendered at a chosen pixel size in a viewer, re-rendered half a second
// after the size or the transparency changes, saved to one file, or rendered and saved for every picture of the
// list with names made from a pattern. Made for each use, shown modally over the main window and freed.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "classlib/Memory.h"
#include "classlib/classlib.h"
#include "foundation/Geometry.h"
#include "scene/Form.h"

class TfrmMain;
class TvxBitmap;
class TvxFilter;
class TvxImageViewer;
class TvxTimer;

// The name without what follows the last "." of its file-name part (a dot in a folder name is no extension);
// unchanged when the file name has no ".".
std::string RemoveExtension(const std::string& Name);
// The name with every double quote, apostrophe, comma, "/" and "\" made "-".
std::string SanitizeFileName(const std::string& Text);
// The time in a date pattern: YYYY, YY, MMMM (month name), MMM (its first three letters), MM, M, DDDD (day name),
// DDD (its first three letters), DD and D; anything else is copied. Names are English, whatever the locale.
std::string FormatDateTime(const std::string& Pattern, const std::tm& Time);
// Name, or the first of Name without its extension + "-1", "-2", ... + the extension that names no file yet; ""
// with Error set when a name cannot be looked up (too long, a folder that loops or may not be searched).
std::string UniqueFileName(const std::string& Name, std::error_code& Error);
// The single save's file: the chosen name as typed when its extension names the format in any case ("jpg" and "jpeg"
// for JPEG), else with its extension replaced by the format's name in lower case.
std::string SingleSaveFileName(const std::string& Chosen, const std::string& Format);
// The batch's extension of a format: ".jpg" for "JPEG", else "." and the name in lower case.
std::string BatchExtension(const std::string& Format);
// Text cut to its first and last characters, Keep of them in all, with an ellipsis between; a character outside the
// basic plane (an emoji) is kept or dropped whole.
std::u16string ElideMiddle(const std::u16string& Text, size_t Keep);

class TfrmExport : public TForm {
  DECLARE_CLASS(TfrmExport, TForm)
  static void DescribeClass(TClassBuilder<TfrmExport>& c);

 public:
  // AOwner is the main window, whose picture list, style and renderer the dialog uses.
  explicit TfrmExport(TComponent* AOwner);

  void FormCreate(TPersistent* Sender);
  // Renders at the size the viewer shows the boxes' size at (the output itself is rendered when the view or a
  // save needs its pixels).
  void UpdatePreview();
  // Starts the busy indicator and the re-render delay, which a running delay keeps.
  void ScheduleUpdate();
  void UpdateTimerTimer(TPersistent* Sender);
  void numberWidthChange(TPersistent* Sender);
  void numberHeightChange(TPersistent* Sender);
  void checkPropChange(TPersistent* Sender);
  void checkTransparentChange(TPersistent* Sender);
  void popupExtChange(TPersistent* Sender);
  void trackScaleChange(TPersistent* Sender);
  void btnFitClick(TPersistent* Sender);
  void btnOriginalClick(TPersistent* Sender);
  void btnSaveClick(TPersistent* Sender);
  void btnBatchClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void btnSelectDestClick(TPersistent* Sender);
  void btnStartClick(TPersistent* Sender);

  TvxImageViewer& Viewer() const;
  // The view's scale of the output's own pixels (1 at "1:1"), whatever picture the viewer holds for it.
  float Zoom() const { return FZoom; }
  // The viewer holds the output itself, not the picture rendered at the viewer's size.
  bool ViewShowsOutput() const;
  // While a batch runs; a close asked for meanwhile stops it after the picture in hand.
  bool BatchRunning() const { return FBatchRunning; }
  // The batch's last outcome: how many pictures could not be written, and the first of them.
  int BatchFailures() const { return FBatchFailures; }
  int BatchWritten() const { return FBatchWritten; }

 protected:
  ~TfrmExport() override;

 private:
  template <class T>
  T& Need(std::string_view Name) const {
    if (T* c = Component<T>(Name)) return *c;
    MissingComponent(Name);
  }
  [[noreturn]] static void MissingComponent(std::string_view Name);
  TfrmMain* MainForm() const;
  int PictureCount() const;
  // Sets the other size box from one box by the shown bitmap's proportions; nothing while it has no area.
  void KeepProportion(bool FromWidth);
  void SetOptionsShown(bool Value);

  // The picture the boxes ask for, of the card the main window shows: a render of another is not this one's.
  struct TOutput {
    int32_t Width = 0;
    int32_t Height = 0;
    bool Transparent = false;
    uint64_t Card = 0;
    bool operator==(const TOutput&) const = default;
  };
  TOutput WantedOutput() const;
  // The size the preview of an AWidth x AHeight picture is rendered at: fitted into the viewer, never larger.
  TvxPoint PreviewSize(int32_t AWidth, int32_t AHeight);
  // Shows the output at FZoom: from the preview while it has the pixels that needs, else from the output itself,
  // which is rendered for it first when there is none of it yet.
  void ShowView();
  // The view's zoom asks for more pixels than the preview has.
  bool ViewNeedsOutput() const;
  void ShowInViewer(const TvxBitmap& APicture, float AScale);
  // The output rendered whole for the view, from the loop once the handler that asked is done.
  void RenderOutputForView();
  // The output averaged down to a zoom the viewer would average it to in one step of its paint: made on a worker,
  // the loop running, and kept for that zoom.
  struct TReduction;
  void StartReduction(int32_t AWidth, int32_t AHeight);
  void ReductionTimerTimer(TPersistent* Sender);
  // Renders the output itself and keeps it, for the view and for Save: what 1:1 shows is what Save writes. False
  // when AStop ended the render, or another render was under way.
  bool RenderOutput(const TOutput& AOutput, const std::function<bool()>& AStop);

  // What a long piece of work (a render the view asked for, a save, a batch) is told meanwhile: Esc stops it and
  // the dialog stays; a close asked for from the title bar or the main window stops it and then closes.
  class TLongWork;
  bool StopAsked() const;
  // A picture being written on a worker.
  struct TWrite;
  // Starts writing Picture on a worker, so the window repaints and answers meanwhile. Until FinishWrite no other
  // save starts and no render replaces the viewer's picture; Codec and Picture must last until then.
  std::unique_ptr<TWrite> StartWrite(TvxFilter& Codec, const std::string& Name, TvxBitmap& Picture);
  // Waits for the write with the loop running; the busy indicator shows once it takes long. True when the file was
  // written; the writer's exception is raised here. AStop, once it answers true, tells the writer to write
  // nothing, and the wait goes on until it has stopped.
  bool FinishWrite(TWrite& Write, const std::function<bool()>& AStop = {});
  enum class TSaved { Written, Failed, Stopped };
  // Renders the output (unless the view has it already) with the busy indicator showing and writes it; after a
  // second the status line says what is written, and Esc stops it, writing nothing.
  TSaved RenderAndSave(TvxFilter& Codec, const std::string& Name);
  void ShowStatus(const std::u16string& Text);
  void HideStatus();

  // The batch (btnStartClick) in its steps.
  struct TBatch;
  bool BatchSettingsMissing(bool ToFolder, const std::string& Dest, bool ByName, const std::string& Prefix,
                            const std::string& Suffix);
  std::string BatchFileName(TBatch& Batch, int Index, std::error_code& Lookup);
  // Shows, renders and hands to a writer the Index-th picture; false when the batch ends there.
  bool BatchPicture(TBatch& Batch, int Index);
  // Takes the outcome of the picture being written; true when the batch ends on its failure.
  bool SettleBatchWrite(TBatch& Batch);
  // Counts a picture that cannot be written; true when the batch ends there (its folder takes no file).
  bool BatchFailed(TBatch& Batch, const std::string& Name, int Index);
  void EndBatch(TBatch& Batch, bool Closing, bool Stopped);
  // The status line while the batch writes the Number-th of Total pictures to FileName.
  std::u16string ProgressText(const std::string& FileName, int Number, int Total);

  // Save and Start pressed while a render runs (from the loop the render runs) wait for it to end, in the order
  // pressed: a render started inside it would find the renderer busy.
  enum class TPutOff { Save, Start };
  // True when Action is put off until the render or the save under way ends.
  bool PutOffWhileBusy(TPutOff Action);
  void RunPutOff();
  void RunPutOffLater();

  // A render, a save or a batch begins or ends: from the first begun until a few seconds after the last ended, the
  // memory of pictures freed serves the next and the main window keeps its render target and textures; then both go.
  void BeginWork();
  void EndWork();
  void LetGoTimerTimer(TPersistent* Sender);
  void LetGo();

  int FWorking = 0;
  std::optional<plat::classlib::TReuseFreedMemory> FKeepMemory;
  TvxTimer* FLetGoTimer = nullptr;
  TWeak<TfrmMain> FMain;
  bool FAdjusting = false;
  // The size of the picture the preview shows.
  int32_t FShownWidth = 0;
  int32_t FShownHeight = 0;
  // The preview, at the size the viewer shows it, and the output itself once a view or a save needed it.
  std::unique_ptr<TvxBitmap> FPreview;
  std::unique_ptr<TvxBitmap> FOutput;
  TOutput FPreviewOf;
  TOutput FOutputOf;
  float FZoom = 1;
  // The view fits the output into the viewer, whatever its size.
  bool FFitView = true;
  bool FAdjustingZoom = false;
  unsigned FOutputIdle = 0;
  std::unique_ptr<TReduction> FReduction;
  std::unique_ptr<TvxBitmap> FReduced;
  TOutput FReducedOf;
  TvxTimer* FReductionTimer = nullptr;
  // Esc stopped the render the view asked for: it is not asked for again until the view or the output changes.
  bool FOutputRefused = false;
  bool FRenderingOutput = false;
  bool FBatchRunning = false;
  bool FSaving = false;
  int FBatchFailures = 0;
  int FBatchWritten = 0;
  // "Close" was pressed during the batch: it stops after the picture in hand, as Esc does.
  bool FStopAsked = false;
  // The window's close button was pressed during a long piece of work.
  bool FCloseAsked = false;
  std::vector<TPutOff> FPutOff;
  unsigned FPutOffIdle = 0;
};
