#pragma once
// The export dialog's view of its output. The zoom is of the output's own pixels: fitted, the view shows the
// preview, rendered at the size the viewer shows; asked for more pixels than the preview has, it shows the output
// itself, which the dialog renders for it; between the fit and the scale the viewer would average in one step of its
// paint, it shows the output averaged down on a worker.
#include <cstdint>
#include <functional>
#include <memory>

#include "ExportBusy.h"
#include "classlib/classlib.h"
#include "foundation/Geometry.h"

class TvxBitmap;
class TvxImageViewer;
class TTimer;
class TvxTrackBar;
class TvxValueLabel;

class TExportView {
 public:
  // The picture the boxes ask for, of the card the host shows: a render of another card is not this one's.
  struct TOutput {
    int32_t Width = 0;
    int32_t Height = 0;
    bool Transparent = false;
    uint64_t Card = 0;
    bool operator==(const TOutput&) const = default;
  };

  // The track bar and the figure show the zoom in percent; AReshow is called when a reduction made for the view has
  // come (the view shows it at its next Show). ATimerOwner owns the timer that looks for it.
  TExportView(TvxImageViewer& AViewer, TvxTrackBar& ATrack, TvxValueLabel* AFigure, TExportBusy& ABusy,
              TComponent& ATimerOwner, std::function<void()> AReshow);
  ~TExportView();
  TExportView(const TExportView&) = delete;
  TExportView& operator=(const TExportView&) = delete;

  // The size the preview of an AWidth x AHeight picture is rendered at: fitted into the viewer, never larger.
  TvxPoint PreviewSize(int32_t AWidth, int32_t AHeight) const;
  // What the preview is rendered into; a render that finds nothing visible leaves what it held.
  TvxBitmap& Preview() { return *FPreview; }
  // The preview now holds AOutput's picture: the output of other boxes goes, with its reduction, and their memory
  // serves the next render.
  void PreviewRendered(const TOutput& AOutput);
  const TOutput& PreviewOf() const { return FPreviewOf; }
  // The output itself, when it was rendered for AOutput; nil otherwise.
  const TvxBitmap* Output(const TOutput& AOutput) const;
  void SetOutput(std::unique_ptr<TvxBitmap> APicture, const TOutput& AOutput);

  // Sets the view's scale of the output's own pixels (1 at "1:1"), leaving the fit.
  void SetZoom(float AZoom);
  // The view fits the output into the viewer, whatever its size.
  void Fit() { FFitView = true; }
  // The zoom asks for more pixels than the preview has.
  bool NeedsOutput() const;
  // The view shows the preview enlarged beyond its own pixels, the output it stands for not rendered yet.
  bool ShowsPreviewEnlarged() const;
  // Shows the output at the zoom, from whatever picture has the pixels that takes, and the zoom on the track bar and
  // the figure. True when it takes the output, which is not there yet: the preview shows enlarged meanwhile.
  bool Show();
  // The view is setting the track bar: its change handler has nothing to answer.
  bool SettingTrack() const { return FSettingTrack; }

 private:
  struct TReduction;
  void ShowInViewer(const TvxBitmap& APicture, float AScale);
  // The output averaged down to AWidth x AHeight on a worker; one at a time.
  void StartReduction(int32_t AWidth, int32_t AHeight);
  void ReductionTimerTimer(TPersistent* Sender);

  TvxImageViewer& FViewer;
  TvxTrackBar& FTrack;
  TvxValueLabel* FFigure;
  TExportBusy& FBusy;
  TComponent& FTimerOwner;
  std::function<void()> FReshow;
  std::unique_ptr<TvxBitmap> FPreview;
  TOutput FPreviewOf;
  std::unique_ptr<TvxBitmap> FOutput;
  TOutput FOutputOf;
  float FZoom = 1;
  bool FFitView = true;
  bool FSettingTrack = false;
  std::unique_ptr<TReduction> FReduction;
  std::unique_ptr<TvxBitmap> FReduced;
  TOutput FReducedOf;
  // Freed with its owner, which may go before the view.
  TWeak<TTimer> FReductionTimer;
};
