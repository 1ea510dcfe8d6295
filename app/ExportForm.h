#pragma once
// The export dialog: the decorated card rendered at a chosen pixel size in a viewer, re-rendered half a second
// after the size or the transparency changes, saved to one file, or rendered and saved for every picture of the
// list with names made from a pattern. Made for each use, shown modally over the main window and freed.
#include <ctime>
#include <memory>
#include <string>
#include <system_error>

#include "classlib/Memory.h"
#include "classlib/classlib.h"
#include "foundation/Geometry.h"
#include "scene/Form.h"

class TfrmMain;
class TvxBitmap;
class TvxFilter;
class TvxImageViewer;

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

class TfrmExport : public TForm {
  DECLARE_CLASS(TfrmExport, TForm)
  static void DescribeClass(TClassBuilder<TfrmExport>& c);

 public:
  // AOwner is the main window, whose picture list, style and renderer the dialog uses.
  explicit TfrmExport(TComponent* AOwner);

  void FormCreate(TPersistent* Sender);
  // Renders at the boxes' size into the viewer's bitmap.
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
  // A picture being written on a worker.
  struct TWrite;
  // Starts writing Picture on a worker, so the window repaints and answers meanwhile. Until FinishWrite no other
  // save starts and no render replaces the viewer's picture; Codec and Picture must last until then.
  std::unique_ptr<TWrite> StartWrite(TvxFilter& Codec, const std::string& Name, TvxBitmap& Picture);
  // Waits for the write with the loop running; the busy indicator shows once it takes long. True when the file was
  // written; the writer's exception is raised here.
  bool FinishWrite(TWrite& Write);
  bool SaveAnswering(TvxFilter& Codec, const std::string& Name, TvxBitmap& Picture);
  // Renders the picture at the boxes' size with the busy indicator showing and writes it; true when written.
  bool RenderAndSave(TvxFilter& Codec, const std::string& Name);
  // The size the preview of an AWidth x AHeight picture is rendered at: fitted into the viewer, never larger.
  TvxPoint PreviewSize(int32_t AWidth, int32_t AHeight);
  // The status line while the batch writes the Number-th of Total pictures to FileName.
  std::u16string ProgressText(const std::string& FileName, int Number, int Total);
  // Save and Start pressed while the preview renders (from the loop the render runs) wait for the render to end:
  // a render started inside it would find the renderer busy.
  enum class TPutOff { None, Save, Start };
  // True when Action is put off until the preview's render ends.
  bool PutOffWhileRendering(TPutOff Action);
  void RunPutOff();

  // While the dialog is open its renders reuse the memory of the last: a batch makes pictures of one size in turn.
  plat::classlib::TReuseFreedMemory FReuseMemory;
  TWeak<TfrmMain> FMain;
  bool FAdjusting = false;
  // The size of the picture the preview shows.
  int32_t FShownWidth = 0;
  int32_t FShownHeight = 0;
  bool FBatchRunning = false;
  bool FSaving = false;
  int FBatchFailures = 0;
  int FBatchWritten = 0;
  // The window's close button was pressed during the batch.
  bool FCloseAsked = false;
  TPutOff FPutOff = TPutOff::None;
  unsigned FPutOffIdle = 0;
};
