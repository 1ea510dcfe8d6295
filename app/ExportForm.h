#pragma once
// The export dialog: the decorated card rendered at a chosen pixel size in a viewer, re-rendered half a second
// after the size or the transparency changes, saved to one file, or rendered and saved for every picture of the
// list with names made from a pattern. Made for each use, shown modally over the main window and freed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExportBusy.h"
#include "ExportHost.h"
#include "ExportNames.h"
#include "ExportView.h"
#include "classlib/Input.h"
#include "classlib/Memory.h"
#include "classlib/classlib.h"
#include "scene/Form.h"

class TExportBatch;
class TTimer;
class TvxBitmap;
class TvxImageViewer;

class TfrmExport : public TForm {
  DECLARE_CLASS(TfrmExport, TForm)
  static void DescribeClass(TClassBuilder<TfrmExport>& c);

 public:
  // AOwner is the window whose card the dialog exports (the main window), and its host.
  explicit TfrmExport(TComponent* AOwner);
  // AHost is the window whose card the dialog exports; a host that is a component is no longer asked once it goes.
  TfrmExport(TComponent* AOwner, IExportHost& AHost);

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

 protected:
  ~TfrmExport() override;

 private:
  template <class T>
  T& Need(std::string_view Name) const {
    if (T* c = Component<T>(Name)) return *c;
    MissingComponent(Name);
  }
  [[noreturn]] static void MissingComponent(std::string_view Name);
  // The host while it is there; NeedHost raises an error when it has gone.
  IExportHost* Host() const;
  IExportHost& NeedHost() const;
  TExportView& View();
  void ShowView();
  // Sets the other size box from one box by the shown bitmap's proportions; nothing while it has no area.
  void KeepProportion(bool FromWidth);
  void SetOptionsShown(bool Value);
  void ShowBusy(bool Value);
  TExportView::TOutput WantedOutput() const;

  // The long pieces of work, one at a time: each runs the event loop while it takes long.
  enum class TWork { ViewOutput, Save, Batch };
  // What a long piece of work is told meanwhile: Esc stops it and the dialog stays; a close asked for from the
  // title bar or the main window stops it and then closes. The busy indicator shows while it runs.
  class TLongWork;
  bool StopAsked() const;
  // Nothing runs that a render or a save started now would have to wait for.
  bool Idle() const;

  // The output rendered whole for the view, from the loop once the handler that asked is done.
  void RenderOutputForView();
  // Renders the output itself and keeps it, for the view and for Save: what 1:1 shows is what Save writes. Nil
  // when AStop ended the render, or another render was under way.
  const TvxBitmap* RenderOutput(const TExportView::TOutput& AOutput, const std::function<bool()>& AStop);
  enum class TSaved { Written, Failed, Stopped };
  // Renders the output (unless the view has it already) and writes it; after a second the status line says what is
  // written, and Esc stops it, writing nothing.
  TSaved RenderAndSave(const std::string& Name);
  // The batch's end: what it came to on the status line, the picture chosen before shown again.
  void EndBatch(TExportBatch& Batch, bool Closing, bool Stopped);
  // A batch asked to stop says so at once, naming the picture it ends with (the one being written), whatever it waits
  // for meanwhile.
  void ShowStopping();
  void SceneKeyDown(TPersistent* Sender, uint16_t& Key, TShiftState Shift);
  // The status line while the batch writes the Number-th of Total pictures to FileName.
  std::u16string ProgressText(const std::string& FileName, int Number, int Total);
  // Text made with FileName, the name giving way in its middle until the whole fits the status line.
  std::u16string FitName(const std::function<std::u16string(const std::u16string& Shown)>& Text,
                         const std::u16string& FileName) const;

  // The status line says what runs, or what a piece of work came to: that stays until the next action starts, and
  // a stop's or an end's also goes after a while.
  enum class TSaying { Progress, Outcome, Passing };
  void Say(const std::u16string& Text, TSaying Kind);
  void Unsay();
  // Takes away what runs or waits, leaving what a piece of work came to.
  void UnsayProgress();
  // The next action starts: what the last came to goes from the status line.
  void ActionStarts();
  void SayingTimerTimer(TPersistent* Sender);

  // Save, Save All and Start pressed while a render or a save runs (from the loop it runs) wait for it to end, in
  // the order pressed, the status line saying so: a render started inside it would find the renderer busy, and the
  // batch's panel would cover a save under way.
  enum class TPutOff { Save, Batch, Start };
  // True when Action is put off until the render or the save under way ends.
  bool PutOffWhileBusy(TPutOff Action);
  // What waits, and for what.
  std::u16string WaitingText() const;
  void RunPutOff();
  void RunPutOffLater();

  // What the busy scopes tell: the indicator shows while any lives; and from the first scope of work begun until a
  // few seconds after the last ended, the memory of pictures freed serves the next and the main window keeps its
  // render target and textures; then both go.
  std::function<void(bool)> BusyShows();
  std::function<void(bool)> WorkKeepsMemory();
  void BeginWork();
  void EndWork();
  void LetGoTimerTimer(TPersistent* Sender);
  void LetGo();

  std::optional<plat::classlib::TReuseFreedMemory> FKeepMemory;
  TWeak<TTimer> FLetGoTimer;
  IExportHost* FHost = nullptr;
  // The host as a component, whose going the dialog sees.
  TWeak<TComponent> FHostComponent;
  bool FHostIsComponent = false;
  TExportBusy FBusy;
  std::unique_ptr<TExportView> FView;
  // The long piece of work under way; nil while none is.
  TLongWork* FLongWork = nullptr;
  // The batch under way, and whether it said it stops.
  TExportBatch* FBatch = nullptr;
  bool FStoppingShown = false;
  // A box is being set from the other to keep their proportion.
  bool FAdjusting = false;
  // The re-render delay is running, which the busy indicator shows.
  std::unique_ptr<TExportBusy::TScope> FPending;
  unsigned FOutputIdle = 0;
  // Esc stopped the render the view asked for: it is not asked for again until the view or the output changes.
  bool FOutputRefused = false;
  std::vector<TPutOff> FPutOff;
  unsigned FPutOffIdle = 0;
  TSaying FSaying = TSaying::Progress;
  TWeak<TTimer> FSayingTimer;
};
