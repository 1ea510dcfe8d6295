#pragma once
// A window for the export dialog to export, without the main window: its list holds named pictures, each shown on
// the card as one colour, and a test can hold its renders (the event loop running, as a long render runs it) until
// it lets them go or the render is told to stop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ExportHost.h"
#include "foundation/Bitmap.h"
#include "ui/EventLoop.h"

class TFakeExportHost : public IExportHost {
 public:
  struct TPicture {
    std::string FileName;
    uint32_t Color = 0xFFFF0000;
  };
  explicit TFakeExportHost(const std::vector<TPicture>& APictures) {
    for (const TPicture& picture : APictures) FItems.push_back({new TComponent(nullptr), picture});
  }
  ~TFakeExportHost() {
    for (const TItem& item : FItems) item.Item->Free();
  }
  TFakeExportHost(const TFakeExportHost&) = delete;
  TFakeExportHost& operator=(const TFakeExportHost&) = delete;

  // A render of AWidth x AHeight waits, the loop running, while this answers true.
  std::function<bool(int32_t AWidth, int32_t AHeight)> Hold;
  // The picture the card shows; -1 while none.
  int Selected() const { return FSelected; }
  void Select(int Index) {
    FSelected = Index;
    ++FChanges;
  }
  int DialogsGone() const { return FGone; }
  // What the window was told a batch came to as the dialog closed.
  const std::u16string& Outcome() const { return FOutcome; }

  TvxResources* ExportStyle() const override { return nullptr; }
  bool RenderPicture(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                     const std::function<bool()>& AStop) override {
    return Render(AWidth, AHeight, ABitmap, ATransparent, AStop);
  }
  bool RenderPictureAnew(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
                         const std::function<bool()>& AStop, bool) override {
    return !FRendering && Render(AWidth, AHeight, ABitmap, ATransparent, AStop);
  }
  bool RenderingPicture() const override { return FRendering; }
  void ReleaseRenderTarget() override {}
  uint64_t CardChanges() const override { return FChanges; }
  std::vector<TExportSource> ExportSources() const override {
    std::vector<TExportSource> sources;
    for (const TItem& item : FItems) sources.push_back({TWeak<TComponent>(item.Item), item.Picture.FileName, ""});
    return sources;
  }
  TComponent* SelectedSource() const override { return FSelected >= 0 ? FItems[size_t(FSelected)].Item : nullptr; }
  bool ShowSource(TComponent* AItem, int) override {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].Item == AItem) {
        if (int(i) != FSelected) Select(int(i));
        return true;
      }
    return false;
  }
  bool CardShows(const TExportSource& ASource) const override {
    return FSelected >= 0 && ASource.Item.Get() == FItems[size_t(FSelected)].Item &&
           ASource.FileName == FItems[size_t(FSelected)].Picture.FileName;
  }
  void PrefetchPicture(const std::string&, const std::string&) override {}
  void SayExportOutcome(const std::u16string& Text) override { FOutcome = Text; }
  void ExportDialogGone() override { ++FGone; }

 private:
  struct TItem {
    TComponent* Item;
    TPicture Picture;
  };
  bool Render(int32_t AWidth, int32_t AHeight, TvxBitmap& ABitmap, bool ATransparent,
              const std::function<bool()>& AStop) {
    FRendering = true;
    while (Hold && Hold(AWidth, AHeight)) {
      if (AStop && AStop()) {
        FRendering = false;
        return false;
      }
      // A hold may end with the time as well as with what the loop runs.
      if (!plat::ui::IterateMainLoop(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FRendering = false;
    ABitmap.SetSize(AWidth, AHeight);
    ABitmap.Clear(FSelected >= 0 ? FItems[size_t(FSelected)].Picture.Color : (ATransparent ? 0u : 0xFF000000u));
    return true;
  }

  std::vector<TItem> FItems;
  int FSelected = 0;
  uint64_t FChanges = 1;
  bool FRendering = false;
  int FGone = 0;
  std::u16string FOutcome;
};
