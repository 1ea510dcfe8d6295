#include "ExportView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "controls/ImageViewer.h"
#include "controls/Labels.h"
#include "controls/TrackBar.h"
#include "foundation/Bitmap.h"
#include "foundation/NumberText.h"
#include "scene/Timer.h"

namespace {
// How often the view looks whether a reduction has come.
constexpr int ReductionLookMs = 20;
}  // namespace

// A reduction of the output under way on a worker; the worker reads a copy sharing the output's pixels.
struct TExportView::TReduction {
  explicit TReduction(TExportBusy& ABusy) : Busy(ABusy, TExportBusy::TKind::Waiting) {}
  ~TReduction() {
    if (Worker.joinable()) Worker.join();
  }
  TExportBusy::TScope Busy;
  TvxBitmap Source{1, 1};
  TOutput Of;
  int32_t Width = 0, Height = 0;
  std::unique_ptr<TvxBitmap> Result = std::make_unique<TvxBitmap>(1, 1);
  std::atomic<bool> Done = false;
  std::thread Worker;
};

TExportView::TExportView(TvxImageViewer& AViewer, TvxTrackBar& ATrack, TvxValueLabel* AFigure, TExportBusy& ABusy,
                         TComponent& ATimerOwner, std::function<void()> AReshow)
    : FViewer(AViewer),
      FTrack(ATrack),
      FFigure(AFigure),
      FBusy(ABusy),
      FTimerOwner(ATimerOwner),
      FReshow(std::move(AReshow)),
      FPreview(std::make_unique<TvxBitmap>(1, 1)) {}

TExportView::~TExportView() = default;

TvxPoint TExportView::PreviewSize(int32_t AWidth, int32_t AHeight) const {
  const TvxPoint room = FViewer.Room();
  const double fit = std::min({1.0, double(room.X) / std::max(AWidth, 1), double(room.Y) / std::max(AHeight, 1)});
  if (!(fit > 0)) return {float(AWidth), float(AHeight)};
  return {float(std::max(1, SaturatingRound<int32_t>(AWidth * fit))),
          float(std::max(1, SaturatingRound<int32_t>(AHeight * fit)))};
}

void TExportView::PreviewRendered(const TOutput& AOutput) {
  FPreviewOf = AOutput;
  if (FOutput && !(FOutputOf == FPreviewOf)) FOutput.reset();
  if (FReduced && !(FReducedOf == FPreviewOf)) FReduced.reset();
}

const TvxBitmap* TExportView::Output(const TOutput& AOutput) const {
  return FOutput && FOutputOf == AOutput ? FOutput.get() : nullptr;
}

void TExportView::SetOutput(std::unique_ptr<TvxBitmap> APicture, const TOutput& AOutput) {
  FOutput = std::move(APicture);
  FOutputOf = AOutput;
}

void TExportView::SetZoom(float AZoom) {
  FZoom = AZoom;
  FFitView = false;
}

bool TExportView::NeedsOutput() const {
  // More of the output's pixels across than the preview has: they are the output's own.
  return FPreviewOf.Width > 0 && double(FZoom) * FPreviewOf.Width > double(FPreview->Width()) + 0.5;
}

bool TExportView::ShowsPreviewEnlarged() const { return NeedsOutput() && !Output(FPreviewOf); }

bool TExportView::Show() {
  const TOutput& output = FPreviewOf;
  if (output.Width < 1 || output.Height < 1 || FPreview->Width() < 1) return false;
  // Fitted, the view shows the preview as it was rendered to fit.
  if (FFitView) FZoom = float(FPreview->Width()) / float(output.Width);
  const TvxBitmap* whole = Output(output);
  const bool needed = NeedsOutput();
  if (needed && whole && FZoom >= TvxImageViewer::ReducedBelow) {
    ShowInViewer(*whole, FZoom);
  } else if (needed && whole) {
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
  }
  // The track bar and its figure say how large the output shows; the track stops at its ends, the figure does not.
  FSettingTrack = true;
  FTrack.SetValue(FZoom * 100);
  FSettingTrack = false;
  if (FFigure) FFigure->SetValue(std::round(FZoom * 100));
  return needed && !whole;
}

void TExportView::StartReduction(int32_t AWidth, int32_t AHeight) {
  // One at a time: the one under way ends soon, and the view asks for the next when it shows again.
  if (FReduction || !FOutput) return;
  auto reduction = std::make_unique<TReduction>(FBusy);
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
    auto* timer = new TTimer(&FTimerOwner);
    timer->SetEnabled(false);
    timer->SetInterval(ReductionLookMs);
    TNotifyEvent look;
    look = [this](TPersistent* Sender) { ReductionTimerTimer(Sender); };
    timer->SetOnTimer(look);
    FReductionTimer.Reset(timer);
  }
  FReductionTimer->SetEnabled(true);
}

void TExportView::ReductionTimerTimer(TPersistent*) {
  if (!FReduction || !FReduction->Done) return;
  if (FReductionTimer) FReductionTimer->SetEnabled(false);
  if (FReduction->Worker.joinable()) FReduction->Worker.join();
  if (FReduction->Result) {
    FReduced = std::move(FReduction->Result);
    FReducedOf = FReduction->Of;
  }
  FReduction.reset();
  if (FReshow) FReshow();
}

void TExportView::ShowInViewer(const TvxBitmap& APicture, float AScale) {
  TvxImageViewer& viewer = FViewer;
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
